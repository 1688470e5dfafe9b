// A file search in a search pane, for a whole-process timer beside find and
// grep, up to the finished list shown in its final order. A probe timer of 2 ms on the UI thread measures the longest stall
// while results arrive.
// Usage: zmbench_search --make ROOT N [BYTES] N files in folders of 500, a line
//                                           of text each (about BYTES each when
//                                           given); one in 50 holds "needle"
//        zmbench_search ROOT name MASK      (masks ignore case, as find -iname)
//        zmbench_search ROOT content PHRASE (case-sensitive, as grep -rlF)
//        zmbench_search ROOT icontent PHRASE (ignoring case, as grep -rliF)
// Prints on stderr: matches, longest UI stall (ms).
// The content search is timed beside grep on the same tree, e.g.
//   zmbench_search --make DIR 200000
//   zmbench_search DIR content needle  vs  grep -rlF needle DIR
// (4,000 files hold the phrase; every file is under 500 bytes, one read).
#include "frmLV/frmFrame2.h"
#include "frmLV/frmSearchFS.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uZMStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

static int MakeTree(const QString &root, int count, qsizetype bytes)
{
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("%1/d%2/e%3").arg(root).arg(i / 5000).arg(i / 500);
        if (i % 500 == 0 && !QDir().mkpath(folder))
            return 1;
        QFile f(QStringLiteral("%1/f%2%3").arg(folder).arg(i).arg(i % 4 == 0 ? ".txt" : ".dat"));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray line = "line of plain text number " + QByteArray::number(i) + " with some words in it\n";
        const QByteArray text = line.repeated(bytes > 0 ? 1 + bytes / line.size() : 1 + i % 8);
        f.write(i % 50 == 0 ? "an old needle here\n" + (bytes > 0 ? text : line) : text);
    }
    return 0;
}

// Runs a function once, in the event loop after the watched widget's first paint.
class TFirstPaint : public QObject
{
public:
    explicit TFirstPaint(std::function<void()> then) : FThen(std::move(then)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && FThen)
            QTimer::singleShot(0, this, std::exchange(FThen, nullptr));
        return false;
    }

private:
    std::function<void()> FThen;
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) // offscreen unless a display is asked for
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("--make"))
        return MakeTree(args[2], args[3].toInt(), args.size() == 5 ? args[4].toLongLong() : 0);
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: zmbench_search ROOT name|content|icontent TEXT  |  --make ROOT N [BYTES]\n");
        return 2;
    }
    InitSpecialFolderPIDLs();
    UseZMStyle(); // the program's own style, as its windows have it
    TFrame2 pane;
    pane.SetSearchMode();
    TFrmLVModelMakers makers;
    makers.RegisterKinds = [](TLocationRegistry &kinds) { kinds.Register(TFrmSearchFS::Kind()); };
    pane.LVInit(QStringLiteral("/dev/null/none.ini"), std::move(makers));
    pane.resize(900, 700);
    pane.show();
    const QStringList folders{QDir(args[1]).absolutePath()};
    pane.SearchShow(nullptr, &folders, slsForceAdvanced);
    TfrmSearchPanel *panel = pane.SearchPanel();
    if (args[2] == QLatin1String("content") || args[2] == QLatin1String("icontent")) {
        panel->cboFileMasks->setEditText(QStringLiteral("*"));
        panel->cboFileContent->setEditText(args[3]);
        panel->chkCaseSensitive->setChecked(args[2] == QLatin1String("content"));
    } else {
        panel->cboFileMasks->setEditText(args[3]);
    }

    qint64 longest = 0, longestEnded = 0;
    QElapsedTimer sinceProbe, sinceStart;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (const qint64 stall = sinceProbe.restart(); stall > longest) {
            longest = stall;
            longestEnded = sinceStart.elapsed();
        }
    });
    TCommonFrmLVModel *model = pane.Controler()->KindModel(QString::fromLatin1(TFrmSearchFS::KindName));
    // The end: the search has finished and its list shows in its final order
    // (a long list is sorted off the UI thread once the last match is in).
    QTimer sorted;
    sorted.setInterval(1);
    QObject::connect(panel, &TfrmSearchPanel::SearchFinishedShown, &sorted, qOverload<>(&QTimer::start));
    QObject::connect(&sorted, &QTimer::timeout, &app, [&] {
        if (model->IsSortPending())
            return;
        sorted.stop();
        probe.stop();
        // The last stall holds the final sort of the list, after every result arrived.
        if (const qint64 last = sinceProbe.elapsed(); last > longest) {
            longest = last;
            longestEnded = sinceStart.elapsed();
        }
        std::fprintf(stderr, "matches %lld, longest UI stall %lld ms, ended at %lld of %lld ms\n", model->Count(), longest,
                     longestEnded, sinceStart.elapsed());
        // Shown: a pane keeps the rows it shows, and their release at the end
        // of the program is no work a user waits for.
        std::fflush(stderr);
        std::_Exit(0);
    });
    // The search starts once the window has painted itself: the probe
    // measures the search, not the start of the program.
    TFirstPaint firstPaint([&] {
        sinceProbe.start();
        sinceStart.start();
        probe.start();
        panel->btnSearch->click();
    });
    pane.installEventFilter(&firstPaint);
    return app.exec();
}
