/*
 * Tests the message boxes with their remembered answers and sounds, the guess at a text's
 * encoding, and the pruning of old files. A call that blocks in a modal dialog is driven from
 * inside: OnModalDialog is armed first, the call then runs its own event loop, and the armed
 * action presses a button through ClickButton so that the call can return. The order therefore
 * matters, as nothing after a blocking call runs until its dialog is closed. The settings file and
 * the installed icon sound player outlive a single call, so the tests that touch them delete the
 * key or reset the player.
 */
#include "UtilsUI/uZMCommons.h"

#include "Utils/uSettingsFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <zmTestEnv.h>
#include <zmXvfb.h>

#include <xcb/xcb.h>
// The header names a member "explicit", a word of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <functional>
#include <sys/stat.h>
#include <utime.h>

namespace {
// Has to be called before the blocking call. The zero timer fires once an event loop runs, and it
// arms itself again until a modal widget is up, so a dialog that opens late is still caught. The
// action is copied into the timer's lambda and runs once.
void OnModalDialog(std::function<void(QWidget *)> action)
{
    QTimer::singleShot(0, [action] {
        if (QWidget *w = QApplication::activeModalWidget())
            action(w);
        else
            OnModalDialog(action);
    });
}

// Finds a button by its object name, "btn" and the id, so 7 looks for "btn7". A missing button
// ends only this helper, not the test that called it, and a modal box would then stay open.
void ClickButton(QWidget *form, int id)
{
    auto *button = form->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}
} // namespace

// Answers No with the box ticked, asks again without a dialog, then deletes the key and answers
// Yes unticked.
TEST(MessageBoxes, RememberedAnswerIsReturnedWithoutDialogUntilTheKeyIsDeleted)
{
    InitSettingsPaths();
    const QString key = QStringLiteral("Fav_ConfirmRemoveItem");
    int shown = 0;
    auto answerNoAndTick = [&](QWidget *form) {
        ++shown;
        auto *check = form->findChild<QCheckBox *>(QStringLiteral("chkVerification"));
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text(), QStringLiteral("Don't ask again"));
        // Clicks near the left edge, where the check indicator is. The default position is the
        // widget's centre, which can lie outside the clickable area when the check box is wider
        // than its text.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        ClickButton(form, 7);
    };
    const TCommonButtons yesNo = CommonButton(cbYes) | CommonButton(cbNo);
    OnModalDialog(answerNoAndTick);
    EXPECT_EQ(MessageDlgRemembered(key, QStringLiteral("Remove?"), QStringLiteral("Don't ask again"), tiQuestion, yesNo), 7);
    EXPECT_EQ(shown, 1);
    // No action is armed for this call: it has to return 7 from the stored answer alone, and a
    // dialog here would wait with nobody to close it.
    EXPECT_EQ(MessageDlgRemembered(key, QStringLiteral("Remove?"), QStringLiteral("Don't ask again"), tiQuestion, yesNo), 7);
    EXPECT_EQ(shown, 1) << "no dialog for a remembered answer";
    EXPECT_TRUE(ZMTest::ReadFile(SettingsFilePath).contains("Fav_ConfirmRemoveItem=7"));

    // Deleting the key brings the question back; an unticked answer is not kept.
    {
        TZMIniFile ini(SettingsFilePath);
        ini.DeleteKey(QStringLiteral("MsgBoxRemChoices"), key);
        ini.UpdateFile();
    }
    OnModalDialog([&](QWidget *form) { ++shown; ClickButton(form, 6); });
    EXPECT_EQ(MessageDlgRemembered(key, QStringLiteral("Remove?"), QStringLiteral("Don't ask again"), tiQuestion, yesNo), 6);
    EXPECT_EQ(shown, 2);
    // -1 means that no answer is stored for the key, so the unticked 6 was returned but not
    // written.
    EXPECT_EQ(ReadRememberedChoice(key), -1);
}

// Builds the form for each flag set without showing it and compares the button names in order,
// then runs one flag set as a real modal box.
TEST(MessageBoxes, FlagsChooseButtonsAndIcon)
{
    struct Case { unsigned flags; QStringList buttons; int icon; };
    const Case cases[] = {
        {MB_OK, {"btn1"}, tiNone},
        {MB_OKCANCEL | MB_ICONWARNING, {"btn1", "btn2"}, tiWarning},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR, {"btn2", "btn4", "btn8"}, tiError},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {"btn6", "btn7", "btn2"}, tiQuestion},
        {MB_YESNO | MB_ICONINFORMATION, {"btn6", "btn7"}, tiInformation},
        {MB_RETRYCANCEL, {"btn2", "btn4"}, tiNone},
        {MB_CANCELTRYCONTINUE, {"btn6", "btn2", "btn4"}, tiNone},
        {0x0F | 0x80, {"btn1"}, tiNone},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MessageBoxIconKind(c.flags), c.icon) << c.flags;
        TTaskDialog desc;
        TTaskDialogOptions options;
        options.Buttons = MessageBoxButtons(c.flags);
        TZMTaskDialogForm form(desc, options);
        QStringList names;
        // Rows are read from the highest index down to 0, and the expected lists are written in
        // that order.
        for (int row = form.ButtonRowCount() - 1; row >= 0; --row)
            for (QAbstractButton *b : form.ButtonRows(row))
                names << b->objectName();
        EXPECT_EQ(names, c.buttons) << c.flags;
    }
    // Yes/No/Cancel with the question icon answers by the button pressed.
    for (int id : {6, 7, 2}) {
        OnModalDialog([id](QWidget *form) {
            EXPECT_NE(form->findChild<QLabel *>(QStringLiteral("imgMain")), nullptr);
            ClickButton(form, id);
        });
        EXPECT_EQ(TaskMessageBox(QStringLiteral("Save?"), MB_YESNOCANCEL | MB_ICONQUESTION), id);
    }
}

// Each icon kind rings the display's bell named after the kind's sound, as
// another client listening to the keyboard's bells sees it.
TEST(MessageBoxes, EachIconKindRingsTheBellOfItsOwnSound)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    xcb_connection_t *listener = xcb_connect(nullptr, nullptr);
    // Set up before the first ASSERT, so that an early return closes the connection too. A
    // connection that failed also has to be disconnected.
    const auto disconnect = qScopeGuard([listener] { xcb_disconnect(listener); });
    ASSERT_EQ(xcb_connection_has_error(listener), 0);
    // This reply belongs to the connection's own cache: it must not be freed, and it is valid only
    // until the disconnect.
    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(listener, &xcb_xkb_id);
    ASSERT_TRUE(xkb && xkb->present);
    // The server expects a client to announce its XKB version before it makes other XKB requests.
    // The reply is only waited for and freed.
    free(xcb_xkb_use_extension_reply(listener, xcb_xkb_use_extension(listener, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    const xcb_xkb_select_events_details_t none{};
    const uint16_t bells = XCB_XKB_EVENT_TYPE_BELL_NOTIFY;
    // Selects all bell notifications of the core keyboard. Checking the request waits for the
    // server, so the selection is in force before the first sound is played.
    ASSERT_EQ(xcb_request_check(listener, xcb_xkb_select_events_aux_checked(listener, XCB_XKB_ID_USE_CORE_KBD, bells, 0,
                                                                             bells, 0, 0, &none)),
              nullptr);
    // The name of the next bell the listener hears; empty when none comes.
    const auto nextBellName = [&] {
        QByteArray name;
        // Each poll empties the event queue, but only the first bell's name is kept. After five
        // seconds without one the failure is recorded and the empty name returned.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(listener)) {
                const auto *bell = reinterpret_cast<xcb_xkb_bell_notify_event_t *>(event);
                // The mask drops the bit that marks events sent by a client. All XKB events share
                // one event code, so the bell is told apart by its xkbType.
                if ((event->response_type & 0x7F) == xkb->first_event && bell->xkbType == XCB_XKB_BELL_NOTIFY && name.isEmpty()) {
                    xcb_get_atom_name_reply_t *atom = xcb_get_atom_name_reply(listener, xcb_get_atom_name(listener, bell->name), nullptr);
                    // The name in the reply has no terminating zero, so its length has to be
                    // passed.
                    if (atom)
                        name = QByteArray(xcb_get_atom_name_name(atom), xcb_get_atom_name_name_length(atom));
                    free(atom);
                }
                free(event);
            }
            return !name.isEmpty();
        }, 5000)) << "no bell was heard";
        return name;
    };
    const struct { int Kind; QByteArray Sound; } cases[] = {
        {tiWarning, "dialog-warning"}, {tiQuestion, "dialog-question"}, {tiError, "dialog-error"},
        {tiInformation, "dialog-information"}, {tiShield, "dialog-information"},
    };
    for (const auto &c : cases) {
        // Each bell is awaited before the next kind is played, so a name cannot be credited to the
        // wrong kind.
        PlayIconSound(c.Kind);
        EXPECT_EQ(nextBellName(), c.Sound) << c.Kind;
    }
}

// The modal boxes and the one that does not wait both sound their kind,
// before the box is up.
TEST(MessageBoxes, EveryMessageRoutineSoundsItsKindBeforeItsBoxOpens)
{
    // Counts the visible top-level widgets that hold an "imgMain" label. The visibility test
    // leaves out boxes that are closed but not yet deleted.
    const auto openBoxes = [] {
        int open = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            open += top->isVisible() && top->findChild<QLabel *>(QStringLiteral("imgMain")) ? 1 : 0;
        return open;
    };
    QList<int> sounds;
    SetIconSoundPlayer([&](int kind) {
        EXPECT_EQ(openBoxes(), 0) << "the sound comes first";
        sounds << kind;
    });
    // The player holds sounds and openBoxes by reference. Declared after them, this guard runs
    // before they are destroyed, also when an ASSERT returns early.
    const auto restore = qScopeGuard([] { SetIconSoundPlayer(nullptr); });

    OnModalDialog([](QWidget *form) { ClickButton(form, 1); });
    TaskMessageDlg(QStringLiteral("Waits"), QString(), CommonButton(cbOK), tiWarning);
    OpenTaskMessage(nullptr, QStringLiteral("Does not wait"), tiError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openBoxes() == 1; }, 5000));
    TTaskDialog question;
    question.BodyText = QStringLiteral("Asks and does not wait");
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbYes) | CommonButton(cbNo);
    options.MainIcon = tiQuestion;
    // The box that does not wait is still open, so the player now has to find one box instead of
    // none.
    SetIconSoundPlayer([&](int kind) {
        EXPECT_EQ(openBoxes(), 1) << "the sound comes before the second box";
        sounds << kind;
    });
    OpenTaskDialog(question, options);
    EXPECT_EQ(sounds, QList<int>({tiWarning, tiError, tiQuestion}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openBoxes() == 2; }, 5000));
    // Answered as a user would: a box of Yes and No has no way out but its buttons.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->findChild<QLabel *>(QStringLiteral("imgMain")))
            ClickButton(top, top->findChild<QAbstractButton *>(QStringLiteral("btn7")) ? 7 : 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return openBoxes() == 0; }, 5000));
}

TEST(MessageBoxes, InputQueryKeepsValueOnCancel)
{
    QString value = QStringLiteral("before");
    // Escape goes to the form itself, and the query has to report false and leave the caller's
    // string as it was.
    OnModalDialog([](QWidget *form) { QTest::keyClick(form, Qt::Key_Escape); });
    EXPECT_FALSE(TaskInputQuery(QStringLiteral("Name"), QString(), value, 0));
    EXPECT_EQ(value, QStringLiteral("before"));
}

TEST(TextEncoding, DetectionTable)
{
    // Puts 0xC3 at offset 32767 and 0xA9 at 32768, so the two bytes of one character lie on either
    // side of a 32 KiB boundary.
    QByteArray bigUtf8(32767, 'a');
    bigUtf8 += "\xC3\xA9 crosses the block end";
    struct Case { const char *name; QByteArray content; TZMTextEncoding expected; };
    // The UTF-16 rows give their length because the zero bytes inside would otherwise end the
    // array early. Plain ASCII, empty content and a UTF-8 sequence cut off at the end all count as
    // teAnsi.
    const Case cases[] = {
        {"utf8 without mark", "caf\xC3\xA9\n", teUtf8},
        {"ascii", "plain text\n", teAnsi},
        {"utf16le mark", QByteArray("\xFF\xFEh\0i\0", 6), teUtf16LE},
        {"utf16be mark", QByteArray("\xFE\xFF\0h\0i", 6), teUtf16BE},
        {"utf8 mark", "\xEF\xBB\xBFx", teUtf8},
        {"latin1", "caf\xE9\n", teAnsi},
        {"cut at the end", "caf\xC3", teAnsi},
        {"sequence across a block", bigUtf8, teUtf8},
        {"empty", "", teAnsi},
        {"one byte", "\xFF", teAnsi},
    };
    for (const Case &c : cases) {
        QByteArray data = c.content;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(DetectStreamEncoding(buffer), c.expected) << c.name;
    }
    const QString file = ZMTest::NewTempFolder() + QStringLiteral("le.txt");
    ZMTest::WriteFile(file, QByteArray("\xFF\xFEh\0", 4));
    EXPECT_EQ(DetectFileEncoding(file), teUtf16LE);
}

// A link counts by the age of the file it names: an old one goes (the link,
// never its file), a fresh or dangling one stays; a linked folder is not entered.
TEST(DeleteOldFiles, PrunesOnlyOldMatchingFilesAndLinksByTheirFilesAge)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("prune"));
    const QString outside = ZMTest::NewTempFolder(QStringLiteral("outside"));
    // Writes the file, then sets its access and modification times back by whole days of 86400
    // seconds; 8 days is 691200 seconds.
    auto makeFile = [](const QString &path, int daysOld) {
        ZMTest::WriteFile(path, "x");
        const time_t when = time(nullptr) - time_t(daysOld) * 86400;
        struct utimbuf times{when, when};
        utime(QFile::encodeName(path).constData(), &times);
    };
    // The limit below is 7 days: 8 and 30 are over it, 6 is not. The upper-case name shows that
    // the extension matches in either case.
    makeFile(root + QStringLiteral("old.tmp"), 8);
    makeFile(root + QStringLiteral("OLD2.TMP"), 30);
    makeFile(root + QStringLiteral("new.tmp"), 6);
    makeFile(root + QStringLiteral("old.txt"), 30);
    makeFile(root + QStringLiteral("sub/deep.tmp"), 30);
    makeFile(outside + QStringLiteral("victim.tmp"), 30);
    makeFile(outside + QStringLiteral("fresh.txt"), 1);
    QFile::link(outside, root + QStringLiteral("linked"));
    QFile::link(outside + QStringLiteral("victim.tmp"), root + QStringLiteral("link.tmp"));
    QFile::link(outside + QStringLiteral("fresh.txt"), root + QStringLiteral("fresh-link.tmp"));
    QFile::link(outside + QStringLiteral("gone.txt"), root + QStringLiteral("dangling.tmp"));

    // The extension is given without its dot, and the constructor adds it. PruneFolder is called
    // directly on the test's own thread, so the results can be checked without waiting, and the
    // object is deleted by hand.
    auto *thread = new TDeleteOldFilesThread(root, QStringLiteral("tmp"), 7, true, true);
    EXPECT_EQ(thread->FExtension, QStringLiteral(".tmp"));
    thread->PruneFolder(thread->FRootFolder);
    delete thread;

    EXPECT_FALSE(QFile::exists(root + QStringLiteral("old.tmp")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("OLD2.TMP")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("sub/deep.tmp")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("new.tmp")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("old.txt")));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("victim.tmp"))) << "neither the linked folder nor the link's file";
    // Asks for the link itself, because QFile::exists follows links and would report a dangling
    // one as missing even while it is still there.
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("link.tmp")).isSymLink()) << "a link to an old file is old";
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("fresh-link.tmp")).isSymLink());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("dangling.tmp")).isSymLink());
}

TEST(DeleteOldFiles, RunsOnItsOwnThreadAndDeletesItself)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("prune-thread"));
    ZMTest::WriteFile(root + QStringLiteral("a.log"), "x");
    auto *thread = new TDeleteOldFilesThread(root, QStringLiteral(".log"), -1, false);
    // Becomes null when the thread object is destroyed, so the test can watch for the end without
    // touching the raw pointer. The wait keeps events running meanwhile.
    QPointer<TDeleteOldFilesThread> guard(thread);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("a.log"))) << "age -1: everything written before tomorrow";
}
