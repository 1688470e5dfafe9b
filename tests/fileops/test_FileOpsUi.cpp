// The windows of the file operations, offscreen: the confirmation dialog, the
// progress window driving a real operation (questions, pause, cancel), the
// desktop alert, and the locked-file query against a real child process.
#include "zmFileOpsTestKit.h"
#include "zmPrivateBus.h"
#include "zmTestEnv.h"

#include "fileops/FormLockingProcess.h"
#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/uFileOperationService.h"
#include "fileops/uDesktopAlert.h"
#include "UtilsUI/uElidedLabel.h"
#include "UtilsUI/uTaskDialog.h"
#include "platform/uFileSystem.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/uProcessLocks.h"
#include "platform/uTaskbarProgress.h"
#include "Utils/libFileUtils.h"
#include "Utils/uSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using namespace ZMFileOpsTest;

// What the task bar hears: the launcher-entry signals on the test's bus.
class TLauncherEntryListener : public QObject
{
    Q_OBJECT
public:
    explicit TLauncherEntryListener(QDBusConnection connection)
    {
        connection.connect(QString(), QString(), QLatin1String(TTaskbarProgress::Interface), QStringLiteral("Update"),
                           this, SLOT(Heard(QDBusMessage)));
    }
    QList<QVariantMap> Heard() const { return FHeard; }
    QStringList Uris() const { return FUris; }
    // The last properties heard; empty before the first signal.
    QVariantMap Last() const { return FHeard.isEmpty() ? QVariantMap() : FHeard.last(); }

private slots:
    void Heard(const QDBusMessage &message)
    {
        const QList<QVariant> args = message.arguments();
        if (args.size() != 2)
            return;
        FUris << args[0].toString();
        FHeard << qdbus_cast<QVariantMap>(args[1]);
    }

private:
    QList<QVariantMap> FHeard;
    QStringList FUris;
};

namespace {

// Screenshot hook: with ZM_SCREENSHOT_DIR set, the window is saved as PNG.
void Shoot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("ZM_SCREENSHOT_DIR");
    if (dir.isEmpty() || !w)
        return;
    QTest::qWait(150);
    w->grab().save(dir + '/' + name + ".png");
}

template <class T>
T *WaitForChild(QWidget *parent, int ms = 5000)
{
    T *found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto all = parent->findChildren<T *>();
        for (T *w : all)
            if (w->isVisible())
                found = w;
        return found != nullptr;
    }, ms)) << "no such window shown within " << ms << " ms";
    return found;
}

TEST(ConfirmDialog, ShowsTheButtonsOfTheSetAndTurnsTheApplyBoxIntoToAllAnswers)
{
    struct Case
    {
        TBtnTypes Buttons;
        QList<TBtnType> Shown;
        bool ApplyBox;
    };
    const Case cases[] = {
        {ZMButtons::YesNoCancelAllRename, {btYes, btNo, btCancel, btRename}, true},
        {ZMButtons::CancelRename, {btCancel, btRename}, false},
        {ZMButtons::CancelRetryIgnoreAllElevate, {btCancel, btRetry, btIgnore, btElevate}, true},
        {ZMButtons::Ok, {btOK}, false},
    };
    for (const Case &c : cases) {
        auto *dialog = new TfrmConfirmDialog;
        dialog->Design(c.Buttons, dtConfirmation, QStringLiteral("Tom & Jerry"));
        dialog->open();
        for (TBtnType t : {btYes, btNo, btOK, btCancel, btRetry, btIgnore, btRename, btElevate, btViewLog})
            EXPECT_EQ(dialog->Button(t)->isVisible(), c.Shown.contains(t)) << int(t);
        EXPECT_EQ(dialog->ApplyToAll()->isVisible(), c.ApplyBox);
        EXPECT_EQ(dialog->TextLabel()->text(), QStringLiteral("Tom & Jerry"));
        EXPECT_TRUE(dialog->Button(c.Shown.first())->isDefault()); // Enter: the first button offered
        EXPECT_FALSE(dialog->Button(btElevate)->icon().isNull()) << "the elevation shield";
        dialog->close();
    }
    {
        // Its caption is the application's title, not the program's name before it once more.
        const QString before = ApplicationTitle();
        SetApplicationTitle(QStringLiteral("Zelmarosh 9.8.7"));
        TfrmConfirmDialog titled;
        titled.Design(ZMButtons::Ok, dtInformation, QStringLiteral("text"));
        EXPECT_EQ(titled.windowTitle(), QStringLiteral("Zelmarosh 9.8.7"));
        SetApplicationTitle(before);
    }
    // A question may give Enter to another button (No, for deleting for good).
    {
        auto *dialog = new TfrmConfirmDialog;
        dialog->Design(Btn(btYes) | Btn(btNo), dtConfirmation, QStringLiteral("q"), {}, btNo);
        dialog->open();
        EXPECT_TRUE(dialog->Button(btNo)->isDefault());
        EXPECT_FALSE(dialog->Button(btYes)->isDefault());
        QSignalSpy answered(dialog, &TfrmConfirmDialog::Answered);
        QTest::keyClick(dialog, Qt::Key_Return);
        ASSERT_EQ(answered.size(), 1);
        EXPECT_EQ(answered[0][0].value<TZMAnswer>().Code, int(dmmrNo));
    }
    for (auto [button, expected] : {std::pair{btYes, dmmrYesToAll}, {btNo, dmmrNoToAll}, {btIgnore, dmmrIgnoreAll},
                                    {btCancel, dmmrCancel}}) {
        auto *dialog = new TfrmConfirmDialog;
        dialog->Design(ZMButtons::YesNoCancelAll | Btn(btIgnore), dtConfirmation, QStringLiteral("q"));
        dialog->open();
        QSignalSpy answered(dialog, &TfrmConfirmDialog::Answered);
        dialog->ApplyToAll()->setChecked(true);
        dialog->Button(button)->click();
        ASSERT_EQ(answered.size(), 1);
        EXPECT_EQ(answered[0][0].value<TZMAnswer>().Code, int(expected));
    }
}

// Each kind of question sounds its own system sound as it opens, once; the
// kinds without one the plain beep.
TEST(ConfirmDialog, OpeningPlaysTheSoundOfTheQuestionsKind)
{
    const std::pair<TDlgType, int> cases[] = {
        {dtWarning, tiWarning}, {dtError, tiError}, {dtInformation, tiInformation},
        {dtConfirmation, tiQuestion}, {dtCustom, tiNotUsed}, {dtLockedFile, tiNotUsed},
    };
    QList<int> sounds;
    SetIconSoundPlayer([&](int kind) { sounds << kind; });
    const auto restore = qScopeGuard([] { SetIconSoundPlayer(nullptr); });
    for (const auto &[type, sound] : cases) {
        sounds.clear();
        TfrmConfirmDialog dialog;
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.Design(ZMButtons::Ok, type, QStringLiteral("q"));
        EXPECT_TRUE(sounds.isEmpty()) << "nothing before it shows";
        dialog.open();
        EXPECT_EQ(sounds, QList<int>{sound}) << int(type);
        dialog.close();
    }
}

TEST(ConfirmDialog, LongTextWrapsAndShortTextKeepsItsHeight)
{
    TfrmConfirmDialog *dialog = new TfrmConfirmDialog;
    dialog->Design(ZMButtons::Ok, dtError, QString(40, 'w').append(' ').repeated(40));
    dialog->open();
    EXPECT_LE(dialog->TextLabel()->width(), 800);
    EXPECT_GT(dialog->TextLabel()->height(), 100);
    dialog->close();
    dialog = new TfrmConfirmDialog;
    dialog->Design(ZMButtons::Ok, dtError, QStringLiteral("word"));
    dialog->open();
    EXPECT_GE(dialog->TextLabel()->height(), 100);
    dialog->close();
}

// The save dialog a Rename opened, once shown.
QFileDialog *WaitForSaveAs(const TfrmConfirmDialog *question)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return question->SaveAsDialog() && question->SaveAsDialog()->isVisible(); }, 5000));
    return question->SaveAsDialog();
}

// A name typed into the save dialog and Return, as the user chooses a path.
void ChooseInSaveAs(QFileDialog *dialog, const QString &path)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

// The overwrite question shows both files' size and date. Rename opens the
// save dialog in the item's folder proposing a free name there; cancelled, it
// asks whether to ignore the item, cancel, or go back to the save dialog,
// whose choice (in another folder too) answers Rename with that path.
TEST(ConfirmDialog, OverwriteShowsBothFilesAndRenameOpensTheSaveDialogOnAFreeName)
{
    const QString folder = ZMTest::NewTempFolder("ren"), elsewhere = ZMTest::NewTempFolder("else");
    ZMTest::WriteFile(folder + "old.txt", QByteArray(2048, 'o'));
    ZMTest::WriteFile(folder + "old (2).txt", "taken");
    ZMTest::WriteFile(folder + "incoming.txt", QByteArray(10, 'n'));
    QFile old(folder + "old.txt");
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2020, 5, 17), QTime(8, 30)), QFileDevice::FileModificationTime));
    old.close();
    auto *dialog = new TfrmConfirmDialog;
    dialog->SetFileToRename(folder + "old.txt");
    dialog->SetReplacingFile(folder + "incoming.txt");
    dialog->Design(ZMButtons::YesNoCancelAllRename, dtConfirmation, QStringLiteral("exists"));
    dialog->open();
    ASSERT_TRUE(dialog->FilesLabel()->isVisible());
    const QStringList lines = dialog->FilesLabel()->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(FormatFileSize(ZMSettings::FormatSize, 2048))) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].contains(QLocale().toString(QDate(2020, 5, 17), QLocale::ShortFormat)))
        << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].contains(FormatFileSize(ZMSettings::FormatSize, 10))) << qPrintable(lines[1]);
    EXPECT_FALSE(lines[1].contains(QLocale().toString(QDate(2020, 5, 17), QLocale::ShortFormat)));
    EXPECT_FALSE(dialog->NewNameEdit()->isVisible()) << "an item on the disk is renamed in the save dialog";

    QSignalSpy answered(dialog, &TfrmConfirmDialog::Answered);
    dialog->Button(btRename)->click();
    QFileDialog *saveAs = WaitForSaveAs(dialog);
    ASSERT_TRUE(saveAs);
    EXPECT_EQ(saveAs->windowTitle(), ZMText("ZMOpsTrdSaveAs"));
    EXPECT_EQ(QDir(saveAs->directory()).absolutePath() + '/', folder);
    EXPECT_EQ(saveAs->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(), "old (3).txt");
    EXPECT_EQ(saveAs->defaultSuffix(), "txt");
    saveAs->reject();
    EXPECT_TRUE(answered.isEmpty());

    // Cancelled: the second question, whose Rename brings the save dialog back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->SaveAsAbortedQuestion() && dialog->SaveAsAbortedQuestion()->isVisible(); }, 5000));
    TfrmConfirmDialog *again = dialog->SaveAsAbortedQuestion();
    EXPECT_EQ(again->TextLabel()->text(), ZMText("ZMOpsTrdSaveAsAborted"));
    for (TBtnType type : {btYes, btNo, btOK, btCancel, btRetry, btIgnore, btRename, btElevate, btViewLog})
        EXPECT_EQ(again->Button(type)->isVisible(), type == btCancel || type == btIgnore || type == btRename) << int(type);
    again->Button(btRename)->click();
    saveAs = WaitForSaveAs(dialog);
    ASSERT_TRUE(saveAs);
    EXPECT_TRUE(answered.isEmpty());
    ChooseInSaveAs(saveAs, elsewhere + "new.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.isEmpty(); }, 5000));
    ASSERT_EQ(answered.size(), 1);
    const TZMAnswer answer = answered[0][0].value<TZMAnswer>();
    EXPECT_EQ(answer.Code, int(dmmrRename));
    EXPECT_EQ(answer.RenamedPath, elsewhere + "new.txt");

    // A question that replaces nothing shows no files.
    auto *plain = new TfrmConfirmDialog;
    plain->SetFileToRename(folder + "old.txt");
    plain->Design(ZMButtons::CancelRename, dtError, QStringLiteral("a folder of that name"));
    plain->open();
    EXPECT_FALSE(plain->FilesLabel()->isVisible());
    plain->close();
}

// The second question's Ignore and Cancel (and closing it) answer the first.
TEST(ConfirmDialog, AfterACancelledSaveDialogIgnoreOrCancelAnswers)
{
    const QString folder = ZMTest::NewTempFolder("ren2");
    ZMTest::WriteFile(folder + "old.txt", "o");
    const struct
    {
        TBtnType Button;
        bool Closed; // the window closed instead
        int Answer;
    } cases[] = {{btIgnore, false, dmmrIgnore}, {btCancel, false, dmmrCancel}, {btCancel, true, dmmrCancel}};
    for (const auto &c : cases) {
        auto *dialog = new TfrmConfirmDialog;
        dialog->SetFileToRename(folder + "old.txt");
        dialog->Design(ZMButtons::YesNoCancelAllRename, dtConfirmation, QStringLiteral("exists"));
        dialog->open();
        QSignalSpy answered(dialog, &TfrmConfirmDialog::Answered);
        dialog->Button(btRename)->click();
        QFileDialog *saveAs = WaitForSaveAs(dialog);
        ASSERT_TRUE(saveAs);
        saveAs->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->SaveAsAbortedQuestion() && dialog->SaveAsAbortedQuestion()->isVisible(); }, 5000));
        if (c.Closed)
            dialog->SaveAsAbortedQuestion()->close();
        else
            dialog->SaveAsAbortedQuestion()->Button(c.Button)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.isEmpty(); }, 5000)) << int(c.Button);
        EXPECT_EQ(answered[0][0].value<TZMAnswer>().Code, c.Answer) << int(c.Button);
    }
}

// An item that is not on the disk (an entry of an archive) is renamed in a
// name field proposing a free name: it refuses a name that is not one and
// answers once even when Return also reaches the default button.
TEST(ConfirmDialog, AnItemOffTheDiskIsRenamedInTheNameField)
{
    auto *dialog = new TfrmConfirmDialog;
    dialog->SetFileToRename(QStringLiteral("docs/old.txt"));
    dialog->Design(ZMButtons::YesNoCancelAllRename, dtConfirmation, QStringLiteral("exists"));
    dialog->open();
    ASSERT_TRUE(dialog->NewNameEdit()->isVisible());
    EXPECT_EQ(dialog->NewNameEdit()->text(), "old (2).txt");
    QSignalSpy answered(dialog, &TfrmConfirmDialog::Answered);
    for (const char *bad : {"", "..", "a/b"}) {
        dialog->NewNameEdit()->setText(bad);
        dialog->Button(btRename)->click();
        EXPECT_TRUE(answered.isEmpty()) << bad;
    }
    EXPECT_EQ(dialog->SaveAsDialog(), nullptr);
    dialog->NewNameEdit()->setText("new.txt");
    dialog->NewNameEdit()->setFocus();
    QTest::keyClick(dialog->NewNameEdit(), Qt::Key_Return);
    ASSERT_EQ(answered.size(), 1);
    const TZMAnswer answer = answered[0][0].value<TZMAnswer>();
    EXPECT_EQ(answer.Code, int(dmmrRename));
    EXPECT_EQ(answer.RenamedPath, "docs/new.txt");
}

TEST(ConfirmDialog, FreeNameKeepsTheExtensionAndAHiddenNamesDot)
{
    const QString folder = ZMTest::NewTempFolder("free");
    ZMTest::WriteFile(folder + ".profile (2)", "x");
    const struct
    {
        const char *Path, *Expected;
    } cases[] = {{"a.tar.gz", "a.tar (2).gz"}, {"noext", "noext (2)"}, {".profile", ".profile (3)"}};
    for (const auto &c : cases)
        EXPECT_EQ(FreeNameBeside(folder + c.Path), c.Expected);
}

// The engine on the request, started with its progress window.
QPointer<TfrmFileOpProgr> StartWithWindow(TOperationKind kind, const QStringList &paths, const QString &dest,
                                          bool confirmKill = false)
{
    TZMOperationRequest request;
    request.Kind = kind;
    request.Sources = paths;
    request.Target = dest;
    request.Start = confirmKill ? TZMOperationStart::Foreground : TZMOperationStart::Silent;
    TtrdFileOperations *op = NewOperationFor(request);
    return StartFileOperation(op);
}

TEST(ProgressWindow, AsksTheCollisionAndAnnouncesTheEnd)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{"f", "file:new"}});
    MakeTree(dst, {{"f", "file:old"}});
    // Started from a window away from the screen's corner: the progress
    // window and its question open centred on it.
    QWidget origin;
    origin.setGeometry(60, 40, 680, 520); // inside the 800 x 600 offscreen screen
    origin.show();
    QApplication::setActiveWindow(&origin);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&origin));
    QPointer<TfrmFileOpProgr> window = StartWithWindow(okCopy, {src + "f"}, dst);
    QSignalSpy alerts(window.data(), &TfrmFileOpProgr::AlertShown);
    TfrmConfirmDialog *question = WaitForChild<TfrmConfirmDialog>(window);
    ASSERT_TRUE(question);
    EXPECT_TRUE(window->isVisible()) << "a question shows the window";
    EXPECT_TRUE(question->TextLabel()->text().contains(dst + "f"));
    const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() < 40; };
    EXPECT_TRUE(near(window->frameGeometry().center(), origin.frameGeometry().center()))
        << window->frameGeometry().center().x() << "," << window->frameGeometry().center().y();
    EXPECT_TRUE(near(question->frameGeometry().center(), window->frameGeometry().center()));
    EXPECT_TRUE(question->FilesLabel()->isVisible()) << "an overwrite shows both files";
    Shoot(question, "collision-question");
    question->Button(btYes)->click();
    ASSERT_TRUE(alerts.wait(5000));
    auto *alert = qobject_cast<TZMDesktopAlert *>(alerts[0][0].value<QWidget *>());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->Header().endsWith(QStringLiteral("Copy finished")));
    Shoot(alert, "desktop-alert");
    EXPECT_EQ(alert->Message(), QStringLiteral("The operation completed successfully"));
    EXPECT_EQ(ZMTest::ReadFile(dst + "f"), "new");
    alert->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000)) << "the progress window closes with its alert";
}

// Renaming the incoming file through the save dialog: the path chosen goes
// through the operation's checks as any destination (a name taken there is
// asked about again), and may lie in another folder.
TEST(ProgressWindow, ARenameChosenInTheSaveDialogIsCheckedLikeAnyDestination)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst"),
                  other = ZMTest::NewTempFolder("other");
    MakeTree(src, {{"f.txt", "file:new"}});
    MakeTree(dst, {{"f.txt", "file:old"}});
    MakeTree(other, {{"taken.txt", "file:taken"}});
    QPointer<TfrmFileOpProgr> window = StartWithWindow(okCopy, {src + "f.txt"}, dst);
    QSignalSpy finished(window->Job(), &TZMJob::Finished);
    QPointer<TfrmConfirmDialog> asked;
    const auto nextQuestion = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            auto *open = qobject_cast<TfrmConfirmDialog *>(window->OpenQuestion());
            return open && open != asked && open->isVisible();
        }, 10000));
        asked = qobject_cast<TfrmConfirmDialog *>(window->OpenQuestion());
        return asked.data();
    };
    const QString firstChoice = other + "taken.txt";
    for (const QString &chosen : {firstChoice, other + "renamed.txt"}) {
        TfrmConfirmDialog *question = nextQuestion();
        ASSERT_TRUE(question);
        EXPECT_TRUE(question->TextLabel()->text().contains(chosen == firstChoice ? dst + "f.txt" : firstChoice));
        ASSERT_TRUE(question->Button(btRename)->isVisible());
        question->Button(btRename)->click();
        QFileDialog *saveAs = WaitForSaveAs(question);
        ASSERT_TRUE(saveAs);
        ChooseInSaveAs(saveAs, chosen);
    }
    ASSERT_TRUE(finished.wait(10000) || !finished.isEmpty());
    EXPECT_EQ(ReadTree(other), (TTree{{"taken.txt", "file:taken"}, {"renamed.txt", "file:new"}}));
    EXPECT_EQ(ReadTree(dst), (TTree{{"f.txt", "file:old"}}));
}

// The desktop's service asks nothing on a name that exists: nothing is
// overwritten, and the end alert says which item stopped the copy and why.
TEST(ProgressWindow, TheDesktopServiceRouteNamesWhatStoppedIt)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{"f", "file:new"}});
    MakeTree(dst, {{"f", "file:old"}});
    TZMOperationRequest request;
    request.Kind = okCopy;
    request.Sources = {src + "f"};
    request.Target = dst;
    TtrdFileOperations *op = NewOperationFor(request);
    op->UseSystemForFileOperations = true;
    QPointer<TfrmFileOpProgr> window = StartFileOperation(op);
    QSignalSpy alerts(window.data(), &TfrmFileOpProgr::AlertShown);
    ASSERT_TRUE(alerts.wait(10000));
    auto *alert = qobject_cast<TZMDesktopAlert *>(alerts[0][0].value<QWidget *>());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->Message().startsWith(ZMText("ZMOpsEndError") + "\n")) << alert->Message().toStdString();
    EXPECT_TRUE(alert->Message().contains(dst + "f")) << alert->Message().toStdString();
    EXPECT_EQ(ZMTest::ReadFile(dst + "f"), "old");
    alert->close();
}

// Deleting for good asks first, with No taking Enter; after No nothing
// happened, so no alert announces an end.
TEST(ProgressWindow, AsksBeforeDeletingForGoodAndStaysQuietAfterNo)
{
    const QString root = ZMTest::NewTempFolder("kill");
    MakeTree(root, {{"f", "file:keep"}});
    QPointer<TfrmFileOpProgr> window = StartWithWindow(okKill, {root + "f"}, {}, true);
    QSignalSpy alerts(window.data(), &TfrmFileOpProgr::AlertShown);
    TfrmConfirmDialog *question = WaitForChild<TfrmConfirmDialog>(window);
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->TextLabel()->text().contains(root + "f"));
    EXPECT_TRUE(question->Button(btNo)->isDefault());
    Shoot(question, "kill-question");
    QTest::keyClick(question, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(ZMTest::ReadFile(root + "f"), "keep");
}

// Too little space for everything: a task dialog whose two command links
// cancel before anything is written or go on.
TEST(ProgressWindow, TooLittleSpaceAsksWithTwoCommandLinks)
{
    for (const bool goOn : {false, true}) {
        const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
        MakeTree(src, {{"a", "file:" + QByteArray(8192, 'a')}, {"b", "file:" + QByteArray(8192, 'b')}});
        ZMFs::SetAvailableSpaceLimit(4096);
        const auto restore = qScopeGuard([] { ZMFs::ClearFaults(); });
        QPointer<TfrmFileOpProgr> window = StartWithWindow(okCopy, {src + "a", src + "b"}, dst);
        QSignalSpy alerts(window.data(), &TfrmFileOpProgr::AlertShown);
        auto *question = WaitForChild<TZMTaskDialogForm>(window);
        ASSERT_TRUE(question);
        EXPECT_EQ(question->findChild<QLabel *>("lblInstruction")->text(), ZMText("ZMOpsTrdErrDiskFullTitle"));
        EXPECT_EQ(question->findChild<QLabel *>("lblBody")->text(), ZMText("ZMOpsTrdErrDiskFullHint"));
        const QList<QCommandLinkButton *> links = question->findChildren<QCommandLinkButton *>();
        ASSERT_EQ(links.size(), 2);
        auto *cancel = question->findChild<QCommandLinkButton *>("btn100");
        auto *proceed = question->findChild<QCommandLinkButton *>("btn101");
        ASSERT_TRUE(cancel && proceed);
        EXPECT_EQ(cancel->text(), ZMText("ZMOpsTrdErrDiskFullCancelTitle"));
        EXPECT_EQ(cancel->description(), ZMText("ZMOpsTrdErrDiskFullCancelHint"));
        EXPECT_EQ(proceed->text(), ZMText("ZMOpsTrdErrDiskFullContinueTitle"));
        EXPECT_EQ(proceed->description(), ZMText("ZMOpsTrdErrDiskFullContinueHint"));
        Shoot(question, "disk-full-question");
        QTest::mouseClick(goOn ? proceed : cancel, Qt::LeftButton);
        ASSERT_TRUE(alerts.wait(5000));
        auto *alert = qobject_cast<TZMDesktopAlert *>(alerts[0][0].value<QWidget *>());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->Message(), goOn ? ZMText("ZMOpsEndSuccess") : ZMText("ZMOpsEndError"));
        EXPECT_EQ(ReadTree(dst), goOn ? ReadTree(src) : TTree{});
        alert->close();
    }
}

// While the list is gathered, "Volume to do" shows the volume for every
// kind; counting items, deletions show "--" only once they run.
TEST(ProgressWindow, VolumeToDoWhileGatheringForEveryKind)
{
    for (const TOperationKind kind : {okCopy, okRecycle, okKill}) {
        TZMJob job;
        TfrmFileOpProgr window(&job, kind);
        job.SetTotals(3, 3);
        window.RefreshProgress(true);
        EXPECT_TRUE(window.LabelText("volToDo").endsWith("(3 " + ZMText("ZMUnitByte") + ")"))
            << int(kind) << " " << window.LabelText("volToDo").toStdString();
        job.AddProcessed(1, 1);
        window.RefreshProgress(true);
        EXPECT_EQ(window.LabelText("volToDo").endsWith(" --"), kind != okCopy) << int(kind);
    }
}

// While a file is copied the texts change about once a second; a finished
// item shows at once, with the volume it brought.
TEST(ProgressWindow, AFinishedItemShowsInTheTextsAtOnce)
{
    for (const TOperationKind kind : {okCopy, okKill}) {
        TZMJob job;
        TfrmFileOpProgr window(&job, kind);
        job.SetTotals(1000, 2);
        job.AddProcessed(400, 0);
        window.RefreshProgress(true);
        EXPECT_EQ(window.LabelText("itemsDone"), ZMText("ZMOpsTrdDlgItemsDone").replace("%s", "0"));
        job.AddProcessed(100, 1);
        window.RefreshProgress();
        EXPECT_EQ(window.LabelText("itemsDone"), ZMText("ZMOpsTrdDlgItemsDone").replace("%s", "1")) << int(kind);
        EXPECT_EQ(window.windowTitle(), TtrdFileOperations::OperationName(kind) + " 50%");
        if (kind == okCopy)
            EXPECT_TRUE(window.LabelText("volDone").endsWith("(500 " + ZMText("ZMUnitByte") + ")"))
                << window.LabelText("volDone").toStdString();
    }
}

// The file bar counts from where the job named the item, not from the first
// refresh that sees it (bytes may have moved by then).
TEST(ProgressWindow, TheFileBarCountsTheBytesMovedBeforeTheWindowLooked)
{
    TZMJob job;
    TfrmFileOpProgr window(&job, okCopy);
    job.SetTotals(1000, 2);
    job.NameCurrent(QStringLiteral("/a/first"), QStringLiteral("/b/first"), 400);
    job.AddProcessed(400, 1);
    job.NameCurrent(QStringLiteral("/a/second"), QStringLiteral("/b/second"), 600);
    job.AddProcessed(300, 0);
    window.RefreshProgress(true); // the first look at the second item
    auto *fileBar = window.findChild<QProgressBar *>(QStringLiteral("barFile"));
    ASSERT_NE(fileBar, nullptr);
    EXPECT_EQ(fileBar->value(), 50);
    EXPECT_EQ(window.findChild<QProgressBar *>(QStringLiteral("barAll"))->value(), 70);
}

// The caption names the operation and how far it is, also as the overall
// bar's hint; a language chosen meanwhile renames the operation at once, and
// the buttons with it.
TEST(ProgressWindow, TheCaptionFollowsTheLanguageAtOnce)
{
    TZMJob job;
    TfrmFileOpProgr window(&job, okCopy);
    job.SetTotals(100, 1);
    job.AddProcessed(50, 0);
    window.RefreshProgress(true);
    EXPECT_EQ(window.windowTitle(), ZMText("ZMOpsTrdCopy") + " 50%");
    const QList<QProgressBar *> bars = window.findChildren<QProgressBar *>();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars.last()->toolTip(), window.windowTitle());
    const auto builtin = qScopeGuard([] { TZMLanguageTable::Instance().ResetToBuiltin(); });
    TZMLanguageTable::Instance().SetLanguageTexts({{"ZMOpsTrdCopy", "Kopieren"}, {"ZMOpsProgrPause", "&Anhalten"}});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kopieren 50%"));
    EXPECT_EQ(window.PauseButton()->text(), QStringLiteral("&Anhalten"));
}

// A status line longer than its column is cut at its end, never widening the
// window; and the window reads right to left in a language written so.
TEST(ProgressWindow, StatusLinesAreCutAtTheirEndAndTheLayoutFollowsTheLanguage)
{
    TZMJob job;
    TfrmFileOpProgr window(&job, okCopy);
    window.show();
    window.layout()->activate();
    const int width = window.width();
    const auto builtin = qScopeGuard([] { TZMLanguageTable::Instance().ResetToBuiltin(); });
    TZMLanguageTable::Instance().SetLanguageTexts({{"ZMOpsTrdDlgVolToDo", QString(300, u'W') + " %s"}});
    window.layout()->activate();
    EXPECT_EQ(window.width(), width) << "a long status line widened the window";
    const TZMElidedLabel *line = nullptr;
    for (QLabel *label : window.findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("WWW")))
            line = dynamic_cast<const TZMElidedLabel *>(label);
    ASSERT_TRUE(line) << "the volume line is an elided label";
    EXPECT_TRUE(line->ShownText().endsWith(QChar(0x2026))) << line->ShownText().toStdString();
    EXPECT_LT(line->ShownText().size(), line->text().size());
    EXPECT_EQ(window.layoutDirection(), Qt::LeftToRight);

    const QString folder = ZMTest::NewTempFolder("lng");
    QFile file(folder + "arabic.lng");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Language]\nID=1025\nName=Arabic\n[Texts]\nZMOpsProgrPause=Pause\n");
    file.close();
    ASSERT_TRUE(TZMLanguageTable::Instance().LoadLanguageFile(file.fileName()));
    EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
    TZMLanguageTable::Instance().ResetToBuiltin();
    EXPECT_EQ(window.layoutDirection(), Qt::LeftToRight);
}

TEST(ProgressWindow, ShowsSpeedPausesAndCancelsASlowCopy)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{"big", "file:" + QByteArray(48 << 20, 'x')}});
    ZMFs::SetFaults({{ZMFs::TFsOp::Clone, EOPNOTSUPP, 0, -1, {}}, {ZMFs::TFsOp::CopyRange, EXDEV, 0, -1, {}}});
    ZMFs::SetSlowDown(100000); // 1 MiB blocks every 100 ms: about 5 s in all
    TZMOperationRequest request;
    request.Kind = okCopy;
    request.Sources = {src + "big"};
    request.Target = dst;
    TtrdFileOperations *op = NewOperationFor(request);
    TZMJob *job = &op->Job();
    QPointer<TfrmFileOpProgr> window = StartFileOperation(op);
    QSignalSpy alerts(window.data(), &TfrmFileOpProgr::AlertShown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 3000));
    // The speed is shown once there is a measure of it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (!window)
            return false;
        window->RefreshProgress(true);
        return window->LabelText("speed").contains(QRegularExpression("[1-9]"));
    }, 10000)) << (window ? window->LabelText("speed").toStdString() : std::string("the window closed"));
    ASSERT_TRUE(window);
    // Whole kilobytes per second, grouped by thousands: no decimals.
    EXPECT_FALSE(window->LabelText("speed").contains(QRegularExpression("\\d[.]\\d"))) << window->LabelText("speed").toStdString();
    EXPECT_TRUE(window->LabelText("remaining").contains(':'));
    EXPECT_TRUE(window->LabelText("volToDo").contains("50,331,648"));
    Shoot(window, "progress-window");

    window->PauseButton()->click();
    EXPECT_TRUE(job->IsPaused());
    EXPECT_TRUE(window->ResumeButton()->isVisible());
    const qint64 held = job->Progress().DoneBytes;
    QTest::qWait(200);
    EXPECT_LE(job->Progress().DoneBytes - held, 1 << 20) << "at most the block under way";
    window->ResumeButton()->click();
    EXPECT_FALSE(job->IsPaused());

    window->CancelButton()->click();
    auto *confirm = qobject_cast<TfrmConfirmDialog *>(window->OpenQuestion());
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(job->IsPaused()) << "held while the user decides";
    Shoot(confirm, "confirm-abort");
    confirm->Button(btYes)->click();
    ASSERT_TRUE(alerts.wait(5000));
    ZMFs::SetSlowDown(0);
    ZMFs::ClearFaults();
    auto *alert = qobject_cast<TZMDesktopAlert *>(alerts[0][0].value<QWidget *>());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->Message(), QStringLiteral("The operation has been aborted or has encountered a problem."));
    EXPECT_EQ(ReadTree(dst), TTree{});
    alert->close();
}

// No to the abort question runs the operation on: the one the user had
// paused before pressing Escape too (answering "do not abort" is answering
// "go on"), and the one running when Cancel was pressed.
TEST(ProgressWindow, NoToTheAbortQuestionRunsTheOperationOn)
{
    TZMJob job;
    job.SetTotals(100, 1);
    job.AddProcessed(10, 0);
    QPointer<TfrmFileOpProgr> window = new TfrmFileOpProgr(&job, okCopy);
    window->ShowDesktopAlert = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    const auto answerNo = [&] {
        auto *confirm = qobject_cast<TfrmConfirmDialog *>(window->OpenQuestion());
        if (!confirm)
            return false;
        EXPECT_TRUE(job.IsPaused()) << "held while the user decides";
        confirm->Button(btNo)->click();
        return true;
    };

    window->PauseButton()->click();
    ASSERT_TRUE(job.IsPaused());
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(answerNo());
    EXPECT_FALSE(job.IsPaused());
    EXPECT_TRUE(window->PauseButton()->isVisible());
    EXPECT_FALSE(window->ResumeButton()->isVisible());

    window->CancelButton()->click();
    ASSERT_TRUE(answerNo());
    EXPECT_FALSE(job.IsPaused());
    EXPECT_FALSE(job.IsCancelled());
    job.Finish(TZMJobResult());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

// The task bar's button shows the operations' progress through the
// launcher-entry signal: each window's share while two run, the pause, an
// error question asking for attention, and no bar once the last one ended.
// The remaining time counts whole days beside the hours: 25 hours are not one.
TEST(ProgressWindow, TheRemainingTimeKeepsItsDays)
{
    const struct
    {
        qint64 Seconds;
        const char *Text;
    } cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"}, {86399, "23:59:59"},
                 {86400, "1d 00:00:00"}, {90000, "1d 01:00:00"}, {3 * 86400 + 62, "3d 00:01:02"}};
    for (const auto &c : cases)
        EXPECT_EQ(TfrmFileOpProgr::FormatRemaining(c.Seconds), QString::fromLatin1(c.Text)) << c.Seconds;
}

TEST(ProgressWindow, MirrorsTheProgressOnTheTaskBarButton)
{
    if (!ZMTest::BusDaemonAvailable())
        GTEST_SKIP() << "needs dbus-daemon";
    ZMTest::TPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    const QString oldDesktopName = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zelmarosh.Zelmarosh"));
    TTaskbarProgress &taskbar = TTaskbarProgress::Instance();
    taskbar.SetConnection(bus.Connect("zmtest-taskbar-sender"));
    const auto restore = qScopeGuard([&] {
        taskbar.SetConnection(QDBusConnection(QString()));
        QGuiApplication::setDesktopFileName(oldDesktopName);
    });
    TLauncherEntryListener listener(bus.Connect("zmtest-taskbar-listener"));
    const auto heard = [&](double progress, bool visible, bool urgent) {
        return QTest::qWaitFor([&] {
            const QVariantMap last = listener.Last();
            return !last.isEmpty() && qAbs(last.value("progress").toDouble() - progress) < 0.001
                   && last.value("progress-visible").toBool() == visible && last.value("urgent").toBool() == urgent;
        }, 10000);
    };

    // Two operations at once: each window writes its own share.
    struct TOp
    {
        TZMJob Job;
        QPointer<TfrmFileOpProgr> Window;
    };
    TOp first, second;
    for (auto [op, done] : {std::pair{&first, 80}, {&second, 40}}) {
        op->Job.SetTotals(100, 1);
        op->Job.AddProcessed(done, 0);
        op->Window = new TfrmFileOpProgr(&op->Job, okCopy);
        op->Window->ShowDesktopAlert = false;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.Window->isVisible() && second.Window->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return taskbar.Value() == 40 || taskbar.Value() == 20; }, 5000))
        << taskbar.Value() << ": 80 % or 40 % of two running operations";
    ASSERT_TRUE(heard(taskbar.Value() / 100.0, true, false));
    EXPECT_EQ(listener.Uris().last(), QStringLiteral("application://org.zelmarosh.Zelmarosh.desktop"));
    second.Job.Finish(TZMJobResult());
    EXPECT_TRUE(heard(0.8, true, false)) << "one left: its whole progress";

    first.Window->PauseButton()->click();
    EXPECT_EQ(taskbar.State(), TTaskbarProgressState::Paused);
    first.Window->ResumeButton()->click();
    EXPECT_EQ(taskbar.State(), TTaskbarProgressState::Normal);
    first.Job.Finish(TZMJobResult());
    EXPECT_TRUE(heard(0, false, false)) << "no bar once the last operation ended";

    // An error question asks for attention until it is answered.
    const QString root = ZMTest::NewTempFolder("loop");
    MakeTree(root, {{"a/f", "file:x"}});
    QPointer<TfrmFileOpProgr> window = StartWithWindow(okCopy, {root + "a"}, root + "a/");
    auto *question = WaitForChild<TfrmConfirmDialog>(window);
    ASSERT_TRUE(question);
    EXPECT_EQ(taskbar.State(), TTaskbarProgressState::Error);
    EXPECT_TRUE(heard(0, true, true));
    question->Button(btCancel)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_TRUE(heard(0, false, false));
    for (TZMDesktopAlert *alert : TZMDesktopAlert::Stack())
        alert->close();
}

TEST(DesktopAlert, StacksUpwardsAndClosesAfterItsDuration)
{
    // Alerts that operations of earlier tests announced may still be fading
    // out; the places below are about this test's own two.
    for (TZMDesktopAlert *left : TZMDesktopAlert::Stack())
        left->close();
    ASSERT_TRUE(TZMDesktopAlert::Stack().isEmpty());
    auto *first = new TZMDesktopAlert;
    first->SetHeader(QStringLiteral("one"));
    first->SetDisplayDuration(150);
    first->Execute();
    auto *second = new TZMDesktopAlert;
    second->SetHeader(QStringLiteral("two"));
    second->SetDisplayDuration(0);
    second->Execute();
    EXPECT_FALSE(second->isActiveWindow());
    EXPECT_LT(second->geometry().bottom(), first->geometry().top());
    QPointer<TZMDesktopAlert> gone(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 3000));
    // The upper alert moves down into the free place, and stays until closed.
    EXPECT_EQ(TZMDesktopAlert::Stack(), QList<TZMDesktopAlert *>{second});
    EXPECT_EQ(second->geometry().bottom(), QApplication::primaryScreen()->availableGeometry().bottom()) << "it touches the corner";
    second->close();
}

// An alert the mouse rests on keeps its place when one below it goes; an
// alert shown meanwhile goes beyond it, not over it.
TEST(DesktopAlert, AnAlertUnderTheMouseKeepsItsPlaceAndIsNotCovered)
{
    for (TZMDesktopAlert *left : TZMDesktopAlert::Stack())
        left->close();
    const auto shown = [](const char *header) {
        auto *alert = new TZMDesktopAlert;
        alert->SetHeader(QString::fromLatin1(header));
        alert->SetDisplayDuration(0);
        alert->Execute();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(alert)) << header;
        return alert;
    };
    TZMDesktopAlert *lower = shown("lower");
    TZMDesktopAlert *upper = shown("upper");
    const QRect upperPlace = upper->geometry();
    QTest::mouseMove(upper, upper->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return upper->underMouse(); }, 2000));
    lower->close();
    EXPECT_EQ(upper->geometry(), upperPlace) << "it stays under the mouse";
    TZMDesktopAlert *third = shown("third");
    EXPECT_FALSE(third->geometry().intersects(upper->geometry()));
    third->close();
    upper->close();
}

// The user drags an alert by its caption strip: it leaves its corner's stack
// and keeps the place; the body does not drag it unless that is allowed.
TEST(DesktopAlert, DraggedByItsCaptionStripItStaysWhereItIsPut)
{
    auto *alert = new TZMDesktopAlert;
    alert->SetHeader(QStringLiteral("drag me"));
    alert->SetDisplayDuration(0);
    alert->Location().AlwaysResetPosition = false;
    alert->SetOptions(daoAll & ~daoCanMoveAnywhere);
    QSignalSpy moved(alert, &TZMDesktopAlert::UserMoved);
    alert->Execute();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    ASSERT_TRUE(TZMDesktopAlert::Stack().contains(alert));
    const QPoint start = alert->pos();
    const auto drag = [&](QPoint from, QPoint by) {
        QTest::mousePress(alert, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), QPointF(alert->mapToGlobal(from) + by), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(alert, &move);
        QTest::mouseRelease(alert, Qt::LeftButton, {}, from + by);
    };
    // The body, away from any control: not a handle here.
    drag(QPoint(4, alert->height() - 3), QPoint(-120, -60));
    EXPECT_EQ(alert->pos(), start);
    EXPECT_TRUE(moved.isEmpty());
    drag(QPoint(alert->width() / 3, alert->CaptionStrip().center().y()), QPoint(-120, -60));
    EXPECT_EQ(alert->pos(), start + QPoint(-120, -60));
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(alert->Location().Position, dapCustom);
    EXPECT_FALSE(TZMDesktopAlert::Stack().contains(alert)) << "out of the corner's stack";
    alert->close();
}

// Alt+F4 closes an alert that has the focus, unless closing is not offered;
// a click on the message is reported when someone listens, and the alert
// then goes.
TEST(DesktopAlert, ClosesWithAltF4AndReportsMessageClicks)
{
    auto *alert = new TZMDesktopAlert;
    alert->SetDisplayDuration(0);
    alert->SetAutoFocus(true);
    alert->Execute();
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
    QPointer<TZMDesktopAlert> shown(alert);
    QTest::keyClick(alert, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << "closed at once";

    auto *fixed = new TZMDesktopAlert;
    fixed->SetDisplayDuration(0);
    fixed->SetAutoFocus(true);
    fixed->SetOptions(daoAll & ~daoCanClose);
    fixed->Execute();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fixed));
    EXPECT_FALSE(fixed->CloseButton()->isVisible());
    QTest::keyClick(fixed, Qt::Key_F4, Qt::AltModifier);
    QTest::qWait(100);
    EXPECT_TRUE(fixed->isVisible());
    fixed->close();

    auto *clickable = new TZMDesktopAlert;
    clickable->SetMessage(QStringLiteral("open the folder"));
    clickable->SetDisplayDuration(0);
    int clicks = 0;
    QObject::connect(clickable, &TZMDesktopAlert::MessageClicked, [&] { ++clicks; });
    clickable->Execute();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(clickable));
    EXPECT_EQ(clickable->MessageLabel()->cursor().shape(), Qt::PointingHandCursor);
    QPointer<TZMDesktopAlert> clicked(clickable);
    QTest::mouseClick(clickable->MessageLabel(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.isNull(); }, 3000)) << "it goes once its message was clicked";
}

// Where an alert goes: a given place, the centre or a corner of a window or
// of the work area.
TEST(DesktopAlert, TakesTheCustomAndWindowRelativePositions)
{
    QWidget owner;
    owner.setGeometry(60, 40, 600, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        TDesktopAlertPosition Position;
        std::function<bool(const QRect &)> Holds;
        const char *What;
    };
    const QRect form = owner.frameGeometry();
    const Case cases[] = {
        {dapCustom, [](const QRect &r) { return r.topLeft() == QPoint(100, 50); }, "at the given place"},
        {dapOwnerFormCenter, [&](const QRect &r) { return (r.center() - form.center()).manhattanLength() <= 2; }, "centred on the owner"},
        {dapMainFormTopLeft, [&](const QRect &r) { return r.topLeft() == form.topLeft(); }, "in the main window's corner"},
        {dapOwnerFormBottomRight, [&](const QRect &r) { return r.bottomRight() == form.bottomRight(); }, "in the owner's corner"},
        {dapDesktopCenter, [&](const QRect &r) { return (r.center() - area.center()).manhattanLength() <= 2; }, "centred on the screen"},
    };
    for (const Case &c : cases) {
        auto *alert = new TZMDesktopAlert(&owner);
        alert->SetDisplayDuration(0);
        alert->Location().Position = c.Position;
        alert->Location().Left = 100;
        alert->Location().Top = 50;
        alert->Execute();
        EXPECT_TRUE(c.Holds(alert->geometry())) << c.What;
        alert->close();
    }
}

// The centre-grow style grows the alert from its middle; the colours of its
// settings paint it.
TEST(DesktopAlert, GrowsFromTheCentreInTheColoursItIsGiven)
{
    auto *alert = new TZMDesktopAlert;
    alert->SetDisplayDuration(0);
    alert->SetStyle(asCenterGrow);
    TZMDesktopAlertColors colors;
    colors.WindowFrom = colors.WindowTo = QColor(0, 160, 0);
    colors.CaptionFrom = colors.CaptionTo = QColor(160, 0, 0);
    colors.Frame = QColor(0, 0, 160);
    alert->SetColors(colors);
    alert->Execute();
    const QRect whole = alert->rect();
    EXPECT_LT(alert->VisibleRect().width(), whole.width() / 2) << "starts small";
    EXPECT_EQ(alert->VisibleRect().center(), whole.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->VisibleRect() == whole; }, 2000));
    const QImage painted = alert->grab().toImage();
    EXPECT_EQ(painted.pixelColor(2, alert->height() - 2), colors.WindowFrom);
    EXPECT_EQ(painted.pixelColor(2, 6), colors.CaptionFrom);
    EXPECT_EQ(painted.pixelColor(0, alert->height() / 2), colors.Frame);
    Shoot(alert, "desktop-alert-colours");
    alert->close();
}

// The user buttons stand along the bottom edge, each with its picture, and
// run their handler when clicked; the alert then goes. A drop-down button
// shows only with a menu, left of the close button or in its place; a
// close handler runs instead of closing.
TEST(DesktopAlert, UserButtonsDropDownMenuAndCloseHandler)
{
    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    auto *alert = new TZMDesktopAlert;
    alert->SetDisplayDuration(0);
    alert->SetImages({QIcon(red), QIcon(blue)});
    QStringList ran;
    alert->Buttons() << TZMDesktopAlertButtonItem{1, [&] { ran << QStringLiteral("blue"); }, 7}
                     << TZMDesktopAlertButtonItem{0, [&] { ran << QStringLiteral("red"); }, 8};
    int closeClicks = 0;
    alert->OnCloseButtonClick = [&] { ++closeClicks; };
    QMenu menu;
    menu.addAction(QStringLiteral("more"));
    alert->SetDropDownMenu(&menu);
    alert->Execute();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    const QList<TZMDesktopAlertButton *> buttons = alert->UserButtons();
    ASSERT_EQ(buttons.size(), 2);
    for (int index = 0; index < 2; ++index) {
        EXPECT_EQ(buttons[index]->geometry(), QRect(2 + 22 * index, alert->height() - 23, 21, 21)) << index;
        EXPECT_EQ(buttons[index]->ToolType(), abtImage);
        EXPECT_EQ(buttons[index]->property("tag").toInt(), 7 + index);
    }
    // Each shows its own picture, centred.
    const QImage first = buttons[0]->grab().toImage();
    EXPECT_EQ(first.pixelColor(first.width() / 2, first.height() / 2), QColor(Qt::blue));
    const QImage second = buttons[1]->grab().toImage();
    EXPECT_EQ(second.pixelColor(second.width() / 2, second.height() / 2), QColor(Qt::red));

    // The drop-down stands 16 pixels left of the close button and opens its menu.
    TZMDesktopAlertButton *dropDown = alert->DropDownButton();
    ASSERT_TRUE(dropDown->isVisible());
    EXPECT_EQ(alert->CloseButton()->x() - dropDown->x(), 16);
    const int closeRight = alert->CloseButton()->geometry().right();
    QTimer::singleShot(0, &menu, [&menu] {
        if (QTest::qWaitFor([&menu] { return menu.isVisible(); }, 5000))
            menu.close();
    });
    QTest::mouseClick(dropDown, Qt::LeftButton);
    EXPECT_EQ(alert->EndInterval(), 0) << "once the menu was opened, the alert leaves without fading";

    // The close button runs its handler and the alert stays.
    QTest::mouseClick(alert->CloseButton(), Qt::LeftButton);
    EXPECT_EQ(closeClicks, 1);
    EXPECT_TRUE(alert->isVisible());

    QPointer<TZMDesktopAlert> shown(alert);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(ran, QStringList{QStringLiteral("red")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }, 5000)) << "it goes after a button's command";

    // Without closing offered, the drop-down takes the close button's place;
    // without a menu it does not show.
    for (const bool withMenu : {true, false}) {
        auto *fixed = new TZMDesktopAlert;
        fixed->SetDisplayDuration(0);
        fixed->SetOptions(daoAll & ~daoCanClose);
        if (withMenu)
            fixed->SetDropDownMenu(&menu);
        fixed->Execute();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fixed));
        EXPECT_EQ(fixed->DropDownButton()->isVisible(), withMenu);
        if (withMenu)
            EXPECT_EQ(fixed->DropDownButton()->geometry().right(), closeRight);
        EXPECT_TRUE(fixed->UserButtons().isEmpty());
        fixed->close();
    }
}

// The mouse on the alert is reported, and its leaving; the fade runs in the
// steps it is given, and never in fewer than one.
TEST(DesktopAlert, ReportsTheMouseAndFadesInItsSteps)
{
    QWidget elsewhere;
    elsewhere.setGeometry(0, 0, 200, 200);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    auto *alert = new TZMDesktopAlert;
    alert->SetDisplayDuration(0);
    alert->SetStartSteps(0);
    EXPECT_EQ(alert->StartSteps(), 1);
    alert->SetStartSteps(4);
    alert->SetStartInterval(30);
    QStringList mouse;
    alert->OnMouseEnter = [&] { mouse << QStringLiteral("enter"); };
    alert->OnMouseLeave = [&] { mouse << QStringLiteral("leave"); };
    QList<double> frames;
    alert->Execute();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (frames.isEmpty() || frames.last() != alert->windowOpacity())
            frames << alert->windowOpacity();
        return alert->windowOpacity() >= 1.0;
    }, 5000));
    for (double frame : frames)
        EXPECT_NEAR(frame * 4, std::round(frame * 4), 0.02) << "a frame of four steps: " << frame; // opacity keeps 8 bits
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    QTest::mouseMove(alert, alert->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return mouse.contains(QStringLiteral("enter")); }, 5000));
    QTest::mouseMove(&elsewhere, elsewhere.rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return mouse.contains(QStringLiteral("leave")); }, 5000));
    // Steps of no time: out at once.
    QPointer<TZMDesktopAlert> shown(alert);
    alert->SetEndSteps(1);
    alert->SetEndInterval(0);
    alert->Close(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }, 5000));
}

TEST(LockedFile, FindsTheChildHoldingAFileAndTerminatesIt)
{
    const QString folder = ZMTest::NewTempFolder("lock");
    ASSERT_TRUE(ZMTest::WriteFile(folder + "held.txt", "x"));
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {"-c", "exec 3<\"$0\"; exec sleep 30", folder + "held.txt"});
    ASSERT_TRUE(child.waitForStarted());
    QList<TZMProcessHolding> holders;
    // The shell opens the file before it becomes sleep: wait for the exec too.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        holders = ProcessesHoldingFile(folder + "held.txt");
        return !holders.isEmpty() && holders[0].ProcessName == QStringLiteral("sleep");
    }, 3000)) << "the holder found: " << (holders.isEmpty() ? std::string("none") : holders[0].ProcessName.toStdString());
    ASSERT_EQ(holders.size(), 1);
    EXPECT_EQ(holders[0].ProcessId, int(child.processId()));
    EXPECT_EQ(holders[0].ProcessName, QStringLiteral("sleep"));
    EXPECT_FALSE(holders[0].ProcessUser.isEmpty());
    EXPECT_TRUE(ProcessesHoldingFile(folder + "missing").isEmpty());

    auto *dialog = new TfrmFileInUseDialog(folder + "held.txt");
    dialog->open();
    EXPECT_FALSE(dialog->BringToFrontButton()->isEnabled());
    EXPECT_FALSE(dialog->RequestCloseButton()->toolTip().isEmpty()) << "says why it cannot act: sleep shows no window";
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->TerminateButton()->click();
    Shoot(dialog, "locked-file");
    TfrmConfirmDialog *confirm = WaitForChild<TfrmConfirmDialog>(dialog);
    ASSERT_TRUE(confirm);
    confirm->Button(btYes)->click();
    ASSERT_TRUE(child.waitForFinished(3000));
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(finished[0][0].toInt(), int(dmmrOK)) << "freed: the access is tried again";
}

// A holder that ignores SIGTERM still ends: the window asks, waits a moment
// and kills it, says so, and is then free to retry. It shows the file's and
// the program's icon (that of the desktop entry starting the program), the
// program's kind, and sounds the warning when it opens.
TEST(LockedFile, AProgramThatIgnoresTheRequestToEndIsKilledAndTheWindowSaysSo)
{
    const QString folder = ZMTest::NewTempFolder("lock");
    ASSERT_TRUE(ZMTest::WriteFile(folder + "held.txt", "x"));
    // The desktop entry of the holding program, with a red icon of its own.
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/";
    ASSERT_TRUE(QDir().mkpath(apps));
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder + "sleeper.png"));
    ASSERT_TRUE(ZMTest::WriteFile(apps + "zm-sleeper.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=sleep 60\nIcon="
                                      + (folder + "sleeper.png").toUtf8() + "\n"));
    QProcess child;
    // In a session of its own: no terminal makes it a console program.
    child.start(QStringLiteral("setsid"), {"/bin/sh", "-c", "trap '' TERM; exec 3<\"$0\"; exec sleep 60", folder + "held.txt"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto holders = ProcessesHoldingFile(folder + "held.txt");
        return !holders.isEmpty() && holders[0].ProcessName == QStringLiteral("sleep");
    }, 3000));

    QList<int> sounds;
    SetIconSoundPlayer([&](int kind) { sounds << kind; });
    auto *dialog = new TfrmFileInUseDialog(folder + "held.txt");
    dialog->open();
    EXPECT_EQ(sounds, QList<int>{tiWarning});
    SetIconSoundPlayer(nullptr);
    ASSERT_FALSE(dialog->FileIcon().isNull());
    EXPECT_EQ(dialog->FileIcon().height(), 48);
    const QPixmap program = dialog->ProcessIcon();
    ASSERT_FALSE(program.isNull());
    EXPECT_EQ(program.height(), 48);
    EXPECT_EQ(program.toImage().pixelColor(24, 24), QColor(Qt::red)) << "the desktop entry's icon";
    EXPECT_EQ(dialog->ApplicationTypeText(), QStringLiteral("Application type: Unknown"))
        << "no window, no terminal, not a service";
    Shoot(dialog, "locked-file-ignoring-term");

    QSignalSpy finished(dialog, &QDialog::finished);
    QString report; // read as it closes: it goes away then
    QObject::connect(dialog, &QDialog::finished, [&] { report = dialog->TerminateReport(); });
    dialog->TerminateButton()->click();
    TfrmConfirmDialog *confirm = WaitForChild<TfrmConfirmDialog>(dialog);
    ASSERT_TRUE(confirm);
    confirm->Button(btYes)->click();
    // The event loop runs meanwhile: the window kills after its grace period.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 8000))
        << "SIGTERM alone does not end it";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
    EXPECT_EQ(finished[0][0].toInt(), int(dmmrOK)) << "freed: the access is tried again";
    EXPECT_EQ(report, ZMText("ZMLockKilled"));
}

// Each way ending a process can go, as the platform reports it.
TEST(LockedFile, EndingAProcessReportsHowItWent)
{
    struct Case
    {
        const char *Script;
        TZMProcessEnder::TOutcome Outcome;
    };
    for (const Case &c : {Case{"exec sleep 60", TZMProcessEnder::Ended}, Case{"trap '' TERM; exec sleep 60", TZMProcessEnder::Killed}}) {
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), {"-c", c.Script});
        ASSERT_TRUE(child.waitForStarted());
        // Once the shell became "sleep", its trap (when it has one) is set.
        const QString comm = QStringLiteral("/proc/%1/comm").arg(child.processId());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(comm) == "sleep\n"; }, 5000)) << c.Script;
        auto *ender = TZMProcessEnder::Start(int(child.processId()), nullptr, 300);
        QSignalSpy done(ender, &TZMProcessEnder::Finished);
        ASSERT_TRUE(done.wait(5000)) << c.Script;
        EXPECT_EQ(done[0][0].value<TZMProcessEnder::TOutcome>(), c.Outcome) << c.Script;
        EXPECT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 2000));
    }
    // A process that is gone cannot be signalled, and says so.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    auto *ender = TZMProcessEnder::Start(int(gone));
    QSignalSpy done(ender, &TZMProcessEnder::Finished);
    ASSERT_TRUE(done.wait(2000));
    EXPECT_EQ(done[0][0].value<TZMProcessEnder::TOutcome>(), TZMProcessEnder::NotSignalled);
    EXPECT_EQ(done[0][1].toInt(), ESRCH);
}

} // namespace

#include "test_FileOpsUi.moc"
