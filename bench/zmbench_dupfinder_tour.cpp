// A walk through the duplicate finder window as a new user takes it: scan a
// folder, list duplicate contents, auto-select, recycle the selection, with
// a picture of the window after each step. Run under a real X server:
//   zmbench_dupfinder_tour FOLDER_TO_CREATE PICTURE_FOLDER
#include "Utils/uSettingsFiles.h"
#include "hashdup/frmDupFinder.h"
#include "hashdup/frmDupManage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

// The pixels depend only on the colour and the number of shapes, so two calls with the same values
// save equal files under different names, which is what makes them content duplicates.
void MakePicture(const QString &path, QColor colour, int shapes)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    for (int i = 0; i < shapes; ++i) {
        // Shape 4, for instance, gets hue 188 and its box at x 180, y 90. Six shapes still fit the
        // 320 pixel width: the last one ends at 300.
        painter.setBrush(QColor::fromHsv((i * 47) % 360, 200, 230));
        painter.drawEllipse(20 + i * 40, 40 + (i % 3) * 50, 80, 80);
    }
    // The painter would otherwise stay active on the image until the function returns, after the
    // save.
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path);
}

void Write(const QString &path, const QByteArray &bytes)
{
    // QFile creates no missing parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: zmbench_dupfinder_tour FOLDER PICTURES\n");
        return 2;
    }
    InitSettingsPaths();
    const QString root = QDir::cleanPath(QString::fromLocal8Bit(argv[1]));
    const QString shots = QDir::cleanPath(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(shots);
    // Three equal beach pictures and two equal forest ones give two groups; the city picture has
    // no copy.
    MakePicture(root + "/Photos/2023/beach.png", QColor(70, 130, 200), 5);
    MakePicture(root + "/Photos/Backup/beach.png", QColor(70, 130, 200), 5);
    MakePicture(root + "/Downloads/beach (1).png", QColor(70, 130, 200), 5);
    MakePicture(root + "/Photos/2023/forest.png", QColor(40, 120, 60), 3);
    MakePicture(root + "/Photos/Backup/forest-copy.png", QColor(40, 120, 60), 3);
    MakePicture(root + "/Photos/2023/city.png", QColor(90, 90, 90), 6);
    // A third group, equal in name as well as in content; the two files after it have no copies.
    Write(root + "/Documents/report.txt", QByteArray(5000, 'r'));
    Write(root + "/Documents/Old/report.txt", QByteArray(5000, 'r'));
    Write(root + "/Documents/notes.txt", "different notes");
    Write(root + "/Documents/empty.txt", {});

    TformDupFinder window(root);
    window.resize(1280, 760);
    window.findChild<QCheckBox *>(QStringLiteral("chkInMemDB"))->setChecked(true);
    QStringList asked;
    // Answers in place of a user, since nobody is there to close a question and the timed steps
    // would stall behind it.
    window.Ask = [&](const QString &text, unsigned) {
        asked << text;
        std::printf("asked: %s\n", qPrintable(text));
        return 7; // "No" to the rescan offer
    };
    window.show();

    int step = 0;
    // The counter puts the pictures in the order of the tour: the first is 01-scanned.png.
    auto grab = [&](QWidget *widget, const char *name) {
        const QString file = QStringLiteral("%1/%2-%3.png").arg(shots).arg(++step, 2, 10, QLatin1Char('0')).arg(QLatin1String(name));
        widget->grab().save(file);
        std::printf("%s\n", qPrintable(file));
    };
    // The delay is fixed and doesn't watch the work, so it has to be long enough for the step
    // before it.
    auto after = [](int ms, std::function<void()> fn) { QTimer::singleShot(ms, fn); };
    auto click = [&](const char *name) { window.findChild<QAbstractButton *>(QString::fromLatin1(name))->click(); };

    // Each step arms the next one when it has run, so the delays add up: the scan starts at about
    // 300 ms, the content list at 1800 ms.
    after(300, [&] {
        click("btnScan");
        after(1500, [&] {
            grab(&window, "scanned");
            click("btnShowContent");
            after(1500, [&] {
                auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("VTV"));
                // Needs a listed group with at least one file in it.
                tree->setCurrentItem(tree->topLevelItem(0)->child(0));
                after(1200, [&] {
                    grab(&window, "content-duplicates");
                    window.ChooseAutoSelectMode(asmKeepFirst);
                    click("btnAutoSelApply");
                    after(800, [&] {
                        grab(&window, "auto-selected");
                        // The manage dialog: delete to the Trash, then the report.
                        QTimer::singleShot(600, [&] {
                            auto *dialog = window.findChild<TfrmDupOps *>();
                            dialog->findChild<QRadioButton *>(QStringLiteral("chkDel"))->setChecked(true);
                            grab(dialog, "manage-dialog");
                            // Connected before the operation starts, so its end can't be missed.
                            // The dialog pointer is copied because this local is gone when the
                            // signal arrives.
                            QObject::connect(dialog, &TfrmDupOps::OperationFinished, dialog, [&, dialog] {
                                for (const QString &problem : dialog->Report().Problems)
                                    std::printf("left alone: %s\n", qPrintable(problem));
                                std::printf("done: %d\n", dialog->Report().Done);
                                if (dialog->isVisible())
                                    dialog->BtnOKClick();
                            });
                            dialog->BtnOKClick();
                        });
                        // The click comes after the timer is armed: it returns only when the
                        // dialog has closed, so the timer has to fire while the dialog is open.
                        click("btnManageDups");
                        // Back from the dialog: the refresh question was answered No.
                        after(500, [&] {
                            grab(&window, "after-recycle");
                            std::fflush(stdout);
                            app.quit();
                        });
                    });
                });
            });
        });
    });
    // The steps hold references to locals of main, which stay alive while this call runs.
    return app.exec();
}
