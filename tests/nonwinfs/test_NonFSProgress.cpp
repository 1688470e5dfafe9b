// The progress window of an archive pane's operations, made by the operation
// service for the jobs the archive location performs: each window is titled
// by what its operation does and ends with the alert that names it; it asks
// the archive's password with a masked field and tells a failure with its log.
#include "zmListedRows.h"
#include "frmLV/clsCommonFrmLVModel.h"
#include "nonwinfs/frmLVNonFSModel.h"
#include "Utils/uMainWindowServices.h"
#include "Utils/uPIDL.h"
#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/frmGetPassWord.h"
#include "fileops/uDesktopAlert.h"
#include "lang/uLang.h"
#include "zmArchiveKit.h"
#include "zmOperationServiceScope.h"
#include "zmTestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace ZMArchiveKit;

// An archive open in the pane's model, with the program's operation service.
struct TOpenArchive
{
    explicit TOpenArchive(const QString &archive)
    {
        InitSpecialFolderPIDLs();
        Model.InitFS(nullptr, nullptr);
        Opened = Model.SetPath(AbsoluteListOfPath(archive, true), ItemIdList(), 0)
                 && QTest::qWaitFor([this] { return !Model.IsListingInProgress(); }, 30000);
    }
    ~TOpenArchive() { Model.CloseFS(); }
    int IndexOf(const QString &name) { return ZMTest::ListedRowOfCaption(&Model, name); }
    void Select(const QString &name)
    {
        for (PFSItem item : Model.Items())
            item->Selected = item->DisplayName == name;
    }

    ZMTest::TOperationServiceScope Service;
    TCommonFrmLVModel Model{std::make_unique<TNonFSFolderList>()};
    bool Opened = false;
};

// The progress window made since before was taken (the newest one).
TfrmFileOpProgr *NewProgressWindow(const QSet<QWidget *> &before)
{
    TfrmFileOpProgr *made = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TfrmFileOpProgr *>(widget); window && !before.contains(widget))
            made = window;
    return made;
}

QSet<QWidget *> TopLevels()
{
    const QWidgetList all = QApplication::topLevelWidgets();
    return {all.begin(), all.end()};
}

// Each change of an open archive, and an extraction, shows a window titled by
// what it does; all but a rename, a deletion and an extraction that is a step
// of another command end with the alert that names them (the first two are
// short, and their window comes after 100 ms).
TEST(NonFSProgress, EachArchiveOperationIsTitledAndAnnouncedAsWhatItDoes)
{
    const struct
    {
        const char *Title;  // key of the operation's name in the window's title
        const char *Header; // the end alert's; none for a rename, a deletion and a step
        std::function<bool(TOpenArchive &, const QString &dir)> Act;
    } cases[] = {
        {"ZMOpsTrdRename", nullptr,
         [](TOpenArchive &a, const QString &) { return a.Model.RenameItem(a.IndexOf(QStringLiteral("a.txt")), QStringLiteral("b.txt")); }},
        {"ZMOpsTrdCreateDir", "Folder creation finished",
         [](TOpenArchive &a, const QString &) { return a.Model.CreateNewDir(QString(), QStringLiteral("new")); }},
        {"ZMOpsTrdArchive", "Insertion finished",
         [](TOpenArchive &a, const QString &dir) {
             return a.Model.MakeJob({.Kind = okCopy,
                                     .Target = a.Model.FullPIDL,
                                     .Items = {AbsoluteListOfPath(dir + QStringLiteral("add.txt"))}});
         }},
        {"ZMOpsTrdKill", nullptr,
         [](TOpenArchive &a, const QString &) {
             a.Select(QStringLiteral("a.txt"));
             return a.Model.MakeJob({.Kind = okRecycle});
         }},
        {"ZMOpsTrdExtract", "Extraction finished",
         [](TOpenArchive &a, const QString &dir) {
             a.Select(QStringLiteral("a.txt"));
             return a.Model.MakeJob({.Kind = okCopy, .Target = AbsoluteListOfPath(dir + QStringLiteral("out"))});
         }},
        // A copy made as one step of another command (a viewer's, a comparison's) ends unannounced.
        {"ZMOpsTrdExtract", nullptr,
         [](TOpenArchive &a, const QString &dir) {
             a.Select(QStringLiteral("a.txt"));
             return a.Model.MakeJob(
                 {.Kind = okCopy, .Target = AbsoluteListOfPath(dir + QStringLiteral("out")), .Silent = true});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        const QString dir = ZMTest::NewTempFolder(QStringLiteral("alert"));
        ASSERT_EQ(Shell(dir, QStringLiteral("mkdir out && printf a > a.txt && printf add > add.txt"
                                            " && 7z a -bd -tzip z.zip a.txt >/dev/null")), 0);
        TOpenArchive archive(dir + QStringLiteral("z.zip"));
        ASSERT_TRUE(archive.Opened);
        const QSet<QWidget *> before = TopLevels();
        ASSERT_TRUE(c.Act(archive, dir)) << archive.Model.LastRefusal.toStdString();
        TfrmFileOpProgr *window = NewProgressWindow(before);
        ASSERT_TRUE(window);
        // Items to do read at least one from the start: archive jobs count theirs as they go.
        EXPECT_NE(window->LabelText("itemsToDo"), ZMText("ZMOpsTrdDlgItemsToDo").replace(QLatin1String("%s"), QStringLiteral("0")));
        QString title;
        QObject::connect(window->Job(), &TZMJob::Finished, window, [&title, window] { title = window->windowTitle(); });
        QSignalSpy alerts(window, &TfrmFileOpProgr::AlertShown);
        if (!c.Header) {
            // The window's own end (and any alert) comes before this test's.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 60000));
            EXPECT_TRUE(title.startsWith(ZMText(c.Title))) << title.toStdString();
            EXPECT_EQ(alerts.count(), 0);
            continue;
        }
        ASSERT_TRUE(alerts.wait(60000));
        EXPECT_TRUE(title.startsWith(ZMText(c.Title))) << title.toStdString();
        auto *alert = qobject_cast<TZMDesktopAlert *>(alerts.at(0).at(0).value<QWidget *>());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->Header(), ZMText("ZMTitle") + QStringLiteral(" - ") + QString::fromLatin1(c.Header));
        EXPECT_EQ(alert->Message(), ZMText("ZMOpsEndSuccess"));
        alert->close();
    }
}

TEST(NonFSProgress, WindowAsksThePasswordMasked)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("progr"));
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir out && head -c 4000000 /dev/urandom > s.bin"
                                        " && 7z a -bd -tzip -mx0 -pSecret z.zip s.bin >/dev/null")), 0);
    TOpenArchive archive(dir + QStringLiteral("z.zip"));
    ASSERT_TRUE(archive.Opened);
    archive.Select(QStringLiteral("s.bin"));
    TZMJobResult result;
    bool finished = false;
    TFileOpCallbacks callbacks;
    callbacks.OnFinished = [&](const TZMJobResult &r) {
        result = r;
        finished = true;
    };
    const QSet<QWidget *> before = TopLevels();
    ASSERT_TRUE(archive.Model.MakeJob({.Kind = okCopy,
                                       .Target = AbsoluteListOfPath(dir + QStringLiteral("out")),
                                       .Silent = true,
                                       .Callbacks = callbacks}));
    QPointer<TfrmFileOpProgr> window = NewProgressWindow(before);
    ASSERT_TRUE(window);
    TformGetPassword *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window && (dialog = window->findChild<TformGetPassword *>()) && dialog->isVisible(); }, 30000));
    EXPECT_EQ(dialog->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->MessageLabel()->text().contains(QStringLiteral("z.zip")));
    EXPECT_TRUE(window->isVisible());
    dialog->PasswordEdit()->setText(QStringLiteral("Secret"));
    dialog->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    EXPECT_EQ(result.Code, TZMJobCode::Done) << result.Text.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(dir + QStringLiteral("out/s.bin")), ZMTest::ReadFile(dir + QStringLiteral("s.bin")));
    // The window goes away after the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
}

// Keeps what the jobs write to the main window's event log.
class TEventLogWindow : public TMainWindowServices
{
public:
    TEventLogWindow() { SetMainWindowServices(this); }
    ~TEventLogWindow() override { SetMainWindowServices(nullptr); }
    QWidget *MainWindowWidget() override { return nullptr; }
    void HandleAppCommand(int) override {}
    bool ExecuteDetailsViewCommand() override { return false; }
    void HandleDriveChange() override {}
    void RefreshPanesAfterElevatedOperation() override {}
    void AppendToEventLog(const QString &entry) override { Entries << entry; }
    QStringList Entries;
};

// A job that fails says why in a question with its log behind View log,
// and writes both to the event log; the question is not left for the alert.
TEST(NonFSProgress, AFailureSaysWhyWithItsLog)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("failures"));
    const QByteArray content(20000, 'z');
    ASSERT_TRUE(ZMTest::WriteFile(dir + QStringLiteral("src/f.txt"), content));
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir out1 out2 && cd src && zip -q -0 ../crc.zip f.txt && mkdir -p docs/inner && printf a > a.txt"
                                        " && zip -q -r ../folder.zip a.txt docs"
                                        " && python3 -c \"import zipfile; z = zipfile.ZipFile('../evil.zip', 'w');"
                                        " z.writestr('../evil.txt', 'x'); z.writestr('ok.txt', 'y'); z.close()\"")),
              0);
    // One byte of the stored data changed: the entry's CRC no longer holds.
    QByteArray bytes = ZMTest::ReadFile(dir + QStringLiteral("crc.zip"));
    const qsizetype at = bytes.indexOf(content.left(64));
    ASSERT_GT(at, 0);
    bytes[at + 100] = 'y';
    ASSERT_TRUE(ZMTest::WriteFile(dir + QStringLiteral("crc.zip"), bytes));

    const struct
    {
        const char *Archive;
        const char *Reason; // key of the text the question gives
        bool Log; // the log behind View log names the reason too
        std::function<bool(TOpenArchive &, const TFileOpCallbacks &)> Start;
    } cases[] = {
        {"crc.zip", "ZMArcErrBadArchive", true,
         [&](TOpenArchive &a, const TFileOpCallbacks &c) {
             a.Select(QStringLiteral("f.txt"));
             return a.Model.MakeJob({.Kind = okCopy,
                                     .Target = AbsoluteListOfPath(dir + QStringLiteral("out1")),
                                     .Silent = true,
                                     .Callbacks = c});
         }},
        {"evil.zip", "ZMArcErrOutsideDest", true,
         [&](TOpenArchive &a, const TFileOpCallbacks &c) {
             for (PFSItem item : a.Model.Items())
                 item->Selected = !item->IsUpDir;
             return a.Model.MakeJob({.Kind = okCopy,
                                     .Target = AbsoluteListOfPath(dir + QStringLiteral("out2")),
                                     .Silent = true,
                                     .Callbacks = c});
         }},
        {"folder.zip", "ZMOpsTrdErrCreateFileCollision", false,
         [&](TOpenArchive &a, const TFileOpCallbacks &) {
             return a.Model.RenameItem(a.IndexOf(QStringLiteral("a.txt")), QStringLiteral("docs"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Archive);
        TEventLogWindow log;
        TOpenArchive archive(dir + QLatin1String(c.Archive));
        ASSERT_TRUE(archive.Opened);
        TZMJobResult result;
        bool finished = false;
        const QSet<QWidget *> before = TopLevels();
        ASSERT_TRUE(c.Start(archive, {})) << archive.Model.LastRefusal.toStdString();
        QPointer<TfrmFileOpProgr> window = NewProgressWindow(before);
        ASSERT_TRUE(window);
        QObject::connect(window->Job(), &TZMJob::Finished, window, [&](const TZMJobResult &r) {
            result = r;
            finished = true;
        });
        TfrmConfirmDialog *question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return window && (question = window->findChild<TfrmConfirmDialog *>()) && question->isVisible();
        }, 60000));
        const QString reason = ZMText(c.Reason).section(QLatin1String("%s"), 0, 0).section(QLatin1String("\r\n"), 0, 0);
        EXPECT_TRUE(question->TextLabel()->text().contains(reason)) << question->TextLabel()->text().toStdString();
        ASSERT_TRUE(question->Button(btOK));
        if (c.Log) {
            ASSERT_TRUE(question->Button(btViewLog));
            question->Button(btViewLog)->click();
            const auto *shown = question->findChild<QPlainTextEdit *>();
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->isVisible());
            EXPECT_TRUE(shown->toPlainText().contains(reason)) << shown->toPlainText().toStdString();
        }
        EXPECT_FALSE(finished); // the job waits for the answer
        question->Button(btOK)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
        EXPECT_EQ(result.Code, TZMJobCode::Error);
        ASSERT_EQ(log.Entries.size(), 1);
        EXPECT_TRUE(log.Entries.first().contains(reason)) << log.Entries.first().toStdString();
        EXPECT_TRUE(log.Entries.first().contains(QLatin1String(c.Archive))) << log.Entries.first().toStdString();
    }
}

} // namespace
