// The progress window over an archive job: the kind of each operation, and
// the archive's password asked with a masked field.
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "Utils/uMainWindowServices.h"
#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmGetPassWord.h"
#include "fileops/uDesktopAlert.h"
#include "fileops/trdFileOperations.h"
#include "nonwinfs/trdNonFS.h"
#include "nonwinfs/uNonFSProgress.h"
#include "lang/uLang.h"
#include "zmArchiveKit.h"
#include "zmTestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace ZMArchiveKit;

TEST(NonFSProgress, KindsOfTheOperations)
{
    EXPECT_EQ(NonFSOperationKind(opExtract), okExtract);
    EXPECT_EQ(NonFSOperationKind(opInsert), okArcInsert);
    EXPECT_EQ(NonFSOperationKind(opAddToExisting), okArcInsert);
    EXPECT_EQ(NonFSOperationKind(opDeleteItems), okArcDelete);
    EXPECT_EQ(NonFSOperationKind(opRenameItems), okArcRename);
    EXPECT_EQ(NonFSOperationKind(opCreateDir), okArcCreateDir);
    EXPECT_EQ(FTPWindowKind(TFTPOperationKind::Download), okExtract);
    EXPECT_EQ(FTPWindowKind(TFTPOperationKind::Upload), okArcInsert);
    EXPECT_EQ(FTPWindowKind(TFTPOperationKind::Delete), okArcDelete);
    EXPECT_EQ(FTPWindowKind(TFTPOperationKind::Rename), okArcRename);
    EXPECT_EQ(FTPWindowKind(TFTPOperationKind::MakeDir), okArcCreateDir);
}

// Each change of an open archive ends with the alert that names it.
TEST(NonFSProgress, EachArchiveOperationEndsWithItsOwnAlert)
{
    const struct
    {
        const char *Header;
        std::function<bool(TArcSevenZipNonWinFS &, const QString &dir)> Act;
    } cases[] = {
        {"Rename finished",
         [](TArcSevenZipNonWinFS &h, const QString &) {
             for (const auto &item : h.AllItems())
                 if (item->FullPath() == QStringLiteral("a.txt"))
                     return h.RenameItem(item.get(), QStringLiteral("b.txt"), {}, true);
             return false;
         }},
        {"Folder creation finished",
         [](TArcSevenZipNonWinFS &h, const QString &) { return h.CreateDir(QStringLiteral("new"), {}, true); }},
        {"Insertion finished",
         [](TArcSevenZipNonWinFS &h, const QString &dir) {
             return h.PutFiles({dir + QStringLiteral("add.txt")}, dir + QStringLiteral("z.zip"), QString(), {}, {}, true);
         }},
        {"Delete finished",
         [](TArcSevenZipNonWinFS &h, const QString &) {
             QList<PArcZMItem> items;
             for (const auto &item : h.AllItems())
                 if (item->FullPath() == QStringLiteral("a.txt"))
                     items << item.get();
             return h.DeleteItems(items, {}, {}, true);
         }},
        {"Extraction finished",
         [](TArcSevenZipNonWinFS &h, const QString &dir) {
             return h.GetFiles({}, {}, dir + QStringLiteral("out"), {}, {}, {}, true, false);
         }},
    };
    for (const auto &c : cases) {
        const QString dir = ZMTest::NewTempFolder(QStringLiteral("alert"));
        ASSERT_EQ(Shell(dir, QStringLiteral("printf a > a.txt && printf add > add.txt && 7z a -bd -tzip z.zip a.txt >/dev/null")), 0);
        TArcSevenZipNonWinFS handler;
        handler.OpenNonWinFS(dir + QStringLiteral("z.zip"));
        handler.SetPath(QString());
        std::unique_ptr<QSignalSpy> alerts;
        handler.OnOperationStarted = [&](TTrdNonFS *thread) {
            alerts = std::make_unique<QSignalSpy>(ShowNonFSProgress(thread, true), &TfrmFileOpProgr::AlertShown);
        };
        ASSERT_TRUE(c.Act(handler, dir)) << c.Header;
        ASSERT_TRUE(alerts) << c.Header;
        ASSERT_TRUE(alerts->wait(60000)) << c.Header;
        auto *alert = qobject_cast<TZMDesktopAlert *>(alerts->at(0).at(0).value<QWidget *>());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->Header(), ZMText("ZMTitle") + QStringLiteral(" - ") + QString::fromLatin1(c.Header));
        EXPECT_EQ(alert->Message(), ZMText("ZMOpsEndSuccess")) << c.Header;
        alert->close();
    }
}

TEST(NonFSProgress, WindowAsksThePasswordMasked)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("progr"));
    ASSERT_EQ(Shell(dir, QStringLiteral("head -c 4000000 /dev/urandom > s.bin && 7z a -bd -tzip -mx0 -pSecret z.zip s.bin >/dev/null")), 0);
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(dir + QStringLiteral("z.zip"));
    QPointer<TfrmFileOpProgr> window;
    TZMJobResult result;
    bool finished = false;
    handler.OnOperationStarted = [&](TTrdNonFS *thread) {
        window = ShowNonFSProgress(thread, false);
        QObject::connect(&thread->Job(), &TZMJob::Finished, [&](const TZMJobResult &r) {
            result = r;
            finished = true;
        });
    };
    ASSERT_TRUE(handler.GetFiles({}, {}, dir + QStringLiteral("out"), {}, {}, {}, true, false));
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

TEST(NonFSProgress, ItemsToDoReadAtLeastOneFromTheStart)
{
    auto *thread = new TTrdNonFS(nullptr, opExtract);
    TfrmFileOpProgr *window = ShowNonFSProgress(thread, false);
    EXPECT_EQ(window->LabelText("itemsToDo"), ZMText("ZMOpsTrdDlgItemsToDo").replace(QLatin1String("%s"), QStringLiteral("1")));
    delete window;
    delete thread;
}

// A job that fails says why in a question with its log behind View log,
// and writes both to the event log; the question is not left for the alert.
TEST(NonFSProgress, AFailureSaysWhyWithItsLog)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("failures"));
    const QByteArray content(20000, 'z');
    ASSERT_TRUE(ZMTest::WriteFile(dir + QStringLiteral("src/f.txt"), content));
    ASSERT_EQ(Shell(dir, QStringLiteral("cd src && zip -q -0 ../crc.zip f.txt && mkdir -p docs/inner && printf a > a.txt"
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
        std::function<bool(TArcSevenZipNonWinFS &)> Start;
    } cases[] = {
        {"crc.zip", "ZMArcErrBadArchive", true,
         [&](TArcSevenZipNonWinFS &h) { return h.GetFiles({}, h.CurrentFileDealingWith, dir + QStringLiteral("out1"), {}, {}, {}, true, true); }},
        {"evil.zip", "ZMArcErrOutsideDest", true,
         [&](TArcSevenZipNonWinFS &h) { return h.GetFiles({}, h.CurrentFileDealingWith, dir + QStringLiteral("out2"), {}, {}, {}, true, true); }},
        {"folder.zip", "ZMOpsTrdErrCreateFileCollision", false,
         [&](TArcSevenZipNonWinFS &h) {
             h.SetPath(QString());
             PArcZMItem file = nullptr;
             for (int i = 0; i < h.ItemCount(); ++i)
                 if (h.GetPArcZMItem(i)->DisplayName == QLatin1String("a.txt"))
                     file = h.GetPArcZMItem(i);
             return file && h.RenameItem(file, QStringLiteral("docs"), {}, true);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Archive);
        TEventLogWindow log;
        TArcSevenZipNonWinFS handler;
        handler.OpenNonWinFS(dir + QLatin1String(c.Archive));
        QPointer<TfrmFileOpProgr> window;
        TZMJobResult result;
        bool finished = false;
        handler.OnOperationStarted = [&](TTrdNonFS *thread) {
            window = ShowNonFSProgress(thread, false);
            QObject::connect(&thread->Job(), &TZMJob::Finished, thread, [&](const TZMJobResult &r) {
                result = r;
                finished = true;
            });
        };
        ASSERT_TRUE(c.Start(handler));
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
