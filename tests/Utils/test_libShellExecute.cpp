/*
 * Drives the launching code from a file, program, URL or editor setting to the command that is
 * run, and checks the plan, the arguments and the messages on failure. Some tests put RecordPlan
 * in place of the launch runner and read what it noted in the shared LastPlan and
 * StartedArguments; they hand back nullptr at the end so that the next test starts with the
 * default runner. Others start small shell scripts that write their arguments to a file, and wait
 * for that file. The tests on DesktopFixture also replace the XDG folders, PATH and the editor
 * list before they act.
 */
#include "Utils/libShellExecute.h"
#include "Utils/uOpenWithImageViewer.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uUserQuestions.h"
#include "UtilsUI/frmChooseApp.h"
#include "platform/uPosixFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <zmRecorder.h>
#include <zmTestEnv.h>
#include <zmTestProcess.h>

#include <functional>
#include <memory>
#include <vector>

namespace {
using ZMSettings::EditFiles;
using ZMTest::MakeRecorder;
using ZMTest::WaitForLines;

// Holds only the latest plan. Tests empty it before an action, so that an empty Program afterwards
// shows that the runner was not called.
TLaunchPlan LastPlan;
// Gains one entry per start and keeps growing from test to test, so it must be cleared before
// starts are counted.
QList<QStringList> StartedArguments;
// Reports success without starting a process, so the calling code goes on as it would after a real
// start.
int RecordPlan(const TLaunchPlan &plan)
{
    LastPlan = plan;
    StartedArguments << plan.Arguments;
    return seOk;
}
} // namespace

// No recording runner is set here, so a real process starts. The file name holds quotes, blanks, a
// dollar sign, backquotes and a semicolon; it arrives whole only if %f is filled in after the Exec
// line is split and no shell reads the result.
TEST(ShellExecute, DefaultDesktopApplicationGetsAnAwkwardNameAsOneArgument)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("exec"));
    const QString out = folder + QStringLiteral("received.txt");
    const QString recorder = MakeRecorder(folder, out);
    // This variable and XDG_CONFIG_HOME must already be set by the test environment: with an empty
    // value the paths below would start at the root folder.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The program path is quoted in Exec because the temporary folder may hold blanks.
    // QString::arg replaces only numbered markers, so %f stays in the text for the launcher to
    // fill in.
    ZMTest::WriteFile(dataHome + QStringLiteral("/applications/zmtest-recorder.desktop"),
                      QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"%1\" --open %f\nMimeType=text/plain;\n")
                          .arg(recorder).toUtf8());
    // The association refers to the entry by its file name, so both strings must stay the same.
    ZMTest::WriteFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                      "[Default Applications]\ntext/plain=zmtest-recorder.desktop\n");

    const QString document = folder + QStringLiteral("it's \"quoted\" $HOME `x` ; a b.txt");
    ZMTest::WriteFile(document, "hello\n");
    EXPECT_TRUE(ShellExecuteFile(nullptr, document, QString()));
    // The recorder runs as a separate process and may still be writing when ShellExecuteFile
    // returns, hence the wait.
    EXPECT_EQ(WaitForLines(out), (QStringList{QStringLiteral("--open"), document}));
}

TEST(ShellExecute, ProgramsGetSplitParametersAndRunAsGoesThroughPkexec)
{
    SetLaunchRunner(&RecordPlan);
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("prog"));
    const QString program = MakeRecorder(folder, folder + QStringLiteral("unused"));

    LastPlan = {};
    // The parameter string is split at blanks, double quotes keep a group together and are then
    // dropped, and nothing is expanded: three arguments result, with $(id) passed on as plain
    // text.
    EXPECT_TRUE(ShellExecuteFile(nullptr, program, QStringLiteral("-x \"two words\" $(id)")));
    EXPECT_EQ(LastPlan.Program, program);
    EXPECT_EQ(LastPlan.Arguments, (QStringList{"-x", "two words", "$(id)"}));

    // The outcome depends on the machine. Where pkexec is found it becomes the program, and the
    // wanted program moves to the front of its own arguments, giving {program, "-y"}.
    const TLaunchPlan elevated = PlanShellExecute(program, QStringLiteral("-y"), QStringLiteral("runas"));
    if (elevated.Error == seOk) {
        EXPECT_TRUE(elevated.Program.endsWith(QLatin1String("/pkexec")));
        EXPECT_EQ(elevated.Arguments, (QStringList{program, "-y"}));
    } else {
        EXPECT_EQ(elevated.Error, seAccessDenied) << "without pkexec nothing runs unelevated";
    }

    // Checked only where an application for web addresses exists. The blank in the address must
    // not split it into two arguments.
    const TLaunchPlan url = PlanShellExecute(QStringLiteral("https://example.org/a b"), QString());
    if (url.Error == seOk)
        EXPECT_EQ(url.Arguments, QStringList{QStringLiteral("https://example.org/a b")});
    // The runner outlives the test; if it were left in place, later tests that wait for a real
    // process would get no output.
    SetLaunchRunner(nullptr);
}

TEST(ShellExecute, FailuresAreReportedReadably)
{
    struct Case { QString file; int code; };
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("fail"));
    // The first two rows differ in the parent folder: it exists for missing.txt, which gives
    // seFileNotFound, but not for no/such/dir, which gives sePathNotFound. A bare name that
    // matches no program and an empty name both count as a file not found.
    const Case cases[] = {
        {folder + QStringLiteral("missing.txt"), seFileNotFound},
        {folder + QStringLiteral("no/such/dir/file.txt"), sePathNotFound},
        {QStringLiteral("zm-no-such-program-anywhere"), seFileNotFound},
        {QString(), seFileNotFound},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlanShellExecute(c.file, QString()).Error, c.code) << c.file.toStdString();

    QString shown;
    // Queued before the call because the message box is modal and ShellExecuteFile does not return
    // until it is closed. The timer fires inside the box's own event loop, copies both texts and
    // then clicks the button that ends it.
    QTimer::singleShot(0, [&] {
        QWidget *form = QApplication::activeModalWidget();
        ASSERT_NE(form, nullptr);
        shown = form->findChild<QLabel *>(QStringLiteral("lblInstruction"))->text() + u'|' +
                form->findChild<QLabel *>(QStringLiteral("lblBody"))->text();
        form->findChild<QAbstractButton *>(QStringLiteral("btn1"))->click();
    });
    EXPECT_FALSE(ShellExecuteFile(nullptr, folder + QStringLiteral("missing.txt"), QString()));
    // The part before the bar is the heading, the part after it the body, as joined in the timer
    // above.
    EXPECT_EQ(shown, QStringLiteral("Error|File not found"));
    EXPECT_TRUE(ShellExecuteErrorText(42).isEmpty()) << "other values show nothing";
    EXPECT_EQ(ShellExecuteErrorText(seNoAssociation), QStringLiteral("File association not available"));
}

// The placeholder in the Exec line decides how many starts a drop causes: %F takes the two files
// in one start, %f takes one file per start. The dropped names are not created on disk, since only
// their paths are passed on.
TEST(ShellExecute, DropOntoApplicationsOnly)
{
    SetLaunchRunner(&RecordPlan);
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("drop"));
    const QString program = MakeRecorder(folder, folder + QStringLiteral("unused"));
    const QString entry = folder + QStringLiteral("app.desktop");
    ZMTest::WriteFile(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=A\nExec=%1 %F\n").arg(program).toUtf8());
    ZMTest::WriteFile(folder + QStringLiteral("plain.txt"), "x");
    const QStringList files{folder + QStringLiteral("a b.txt"), folder + QStringLiteral("c.txt")};

    LastPlan = {};
    EXPECT_TRUE(DropOnFileViaDropHandler(files, entry));
    EXPECT_EQ(LastPlan.Arguments, files);
    // An application taking one file at a time is started once per file.
    const QString single = folder + QStringLiteral("single.desktop");
    ZMTest::WriteFile(single, QStringLiteral("[Desktop Entry]\nType=Application\nName=S\nExec=%1 --open %f\n").arg(program).toUtf8());
    // LastPlan would show just the second of the two starts, so this part compares the whole list,
    // which also checks the order of the files.
    StartedArguments.clear();
    EXPECT_TRUE(DropOnFileViaDropHandler(files, single));
    EXPECT_EQ(StartedArguments, (QList<QStringList>{{QStringLiteral("--open"), files[0]}, {QStringLiteral("--open"), files[1]}}));
    LastPlan = {};
    EXPECT_FALSE(DropOnFileViaDropHandler(files, folder + QStringLiteral("plain.txt")));
    EXPECT_TRUE(LastPlan.Program.isEmpty()) << "nothing started";
    SetLaunchRunner(nullptr);
}

// The viewer path is read from the settings file by InitOpenWithImageViewer, so each half first
// writes the file and then calls it again; a changed setting has no effect on ImageViewerPresent
// before that.
TEST(ShellExecute, ImageViewerIsASetting)
{
    SetLaunchRunner(&RecordPlan);
    // Has to come before the first use of SettingsFilePath below.
    InitSettingsPaths();
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("viewer"));
    const QString viewer = MakeRecorder(folder, folder + QStringLiteral("unused"));
    {
        // The block ends the life of the ini object before the settings are read again.
        TZMIniFile ini(SettingsFilePath);
        ini.WriteString(QStringLiteral("QuickView"), QStringLiteral("ImageViewerPath"), viewer);
        ini.UpdateFile();
    }
    InitOpenWithImageViewer();
    EXPECT_TRUE(ImageViewerPresent);
    LastPlan = {};
    // The picture does not exist on disk, so its name alone must be enough to recognise it as an
    // image.
    EXPECT_TRUE(OpenWithImageViewer(folder + QStringLiteral("photo 1.png")));
    EXPECT_EQ(LastPlan.Program, viewer);
    EXPECT_EQ(LastPlan.Arguments, QStringList{folder + QStringLiteral("photo 1.png")});
    EXPECT_FALSE(OpenWithImageViewer(folder + QStringLiteral("notes.txt"))) << "only images go to the viewer";

    {
        TZMIniFile ini(SettingsFilePath);
        // A path that leads to no file must switch the viewer off, even though a working one was
        // set up before.
        ini.WriteString(QStringLiteral("QuickView"), QStringLiteral("ImageViewerPath"), folder + QStringLiteral("absent"));
        ini.UpdateFile();
    }
    InitOpenWithImageViewer();
    EXPECT_FALSE(ImageViewerPresent);
    EXPECT_FALSE(OpenWithImageViewer(folder + QStringLiteral("photo 1.png")));
    SetLaunchRunner(nullptr);
}

// A file starts as a program only when its type, from its name and its
// content, is one that runs and it may be executed; the mode bits alone make
// no program, and a document opens with its type's application.
TEST(ShellExecute, OnlyAnExecutableOfAProgramTypeStartsAsAProgram)
{
    SetLaunchRunner(&RecordPlan);
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("types"));
    const QByteArray script = "#!/bin/sh\necho ran > \"$HOME/ran\"\n";
    const QByteArray elf = ZMTest::ReadFile(QStringLiteral("/bin/true"));
    // With empty content the rows that use it would be judged as empty files and prove nothing
    // about binaries.
    ASSERT_FALSE(elf.isEmpty());
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=A\nExec=/bin/true %F\n";
    // Each row gives a name, its content, whether the owner may execute it and whether it should
    // count as a program. For example, run.sh and run-later.sh hold the same script and differ
    // only in the execute bit, while invoice.pdf has script and bit but is kept a document by its
    // name.
    const struct
    {
        const char *Name;
        QByteArray Content;
        bool Executable;
        bool Program;
    } cases[] = {
        {"invoice.pdf", script, true, false}, // a document's name holding a script
        {"report.pdf", elf, true, false},
        {"notes.txt", script, true, false},
        {"run.sh", script, true, true},
        {"run-later.sh", script, false, false},
        {"tool", script, true, true}, // no extension: the content says
        {"true-copy", elf, true, true},
        {"start.desktop", entry, true, true},
        {"start-not-trusted.desktop", entry, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = folder + QLatin1String(c.Name);
        ASSERT_TRUE(ZMTest::WriteFile(path, c.Content));
        // setPermissions replaces the whole mode, so a row with Executable false surely has no
        // execute bit, whatever mode the file was created with.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | (c.Executable ? QFile::ExeOwner : QFile::Permissions()));
        EXPECT_EQ(IsProgramFile(path), c.Program);
        const TLaunchPlan plan = PlanShellExecute(path, QString());
        if (c.Program) {
            // A script or binary is started by its own path, but a desktop entry stands for the
            // command in its Exec line, so start.desktop leads to /bin/true.
            EXPECT_TRUE(plan.Program == path || plan.Program == QLatin1String("/bin/true")) << plan.Program.toStdString();
            continue;
        }
        // A document: its application, when it has one, gets the file; the file itself never runs.
        EXPECT_NE(plan.Program, path);
        // Whether an application for the type exists depends on the machine. Without one the plan
        // holds an error and there are no arguments to check.
        if (plan.Error == seOk)
            EXPECT_TRUE(plan.Arguments.contains(path)) << plan.Arguments.join(u' ').toStdString();
    }
    // A library is no program, whatever its mode bits.
    const QString library = QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1");
    // The path exists only on some systems, so the check is skipped elsewhere instead of failing.
    if (ZMPosix::IsRegularFile(library)) {
        const QString copy = folder + QStringLiteral("libz.so.1");
        ASSERT_TRUE(ZMTest::WriteFile(copy, ZMTest::ReadFile(library)));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_FALSE(IsProgramFile(copy));
    }
    // Dropping files onto a document named like one starts nothing either.
    LastPlan = {};
    // Relies on the loop above, which left invoice.pdf in the folder with a script inside and the
    // execute bit set.
    EXPECT_FALSE(DropOnFileViaDropHandler({folder + QStringLiteral("a.txt")}, folder + QStringLiteral("invoice.pdf")));
    EXPECT_TRUE(LastPlan.Program.isEmpty());
    SetLaunchRunner(nullptr);
}

namespace {

// A private XDG tree (user and system folders of this test alone, the
// system's MIME database) and a PATH holding only a folder of fake programs,
// so that neither the machine's applications nor its editors take part.
class DesktopFixture : public ::testing::Test
{
protected:
    // The folders are made first and the variables set afterwards, so the launching code finds a
    // complete tree as soon as it looks. The paths end with a slash because the tests append names
    // directly.
    void SetUp() override
    {
        Root = ZMTest::NewTempFolder(QStringLiteral("desk"));
        Config = Root + QStringLiteral("config/");
        Data = Root + QStringLiteral("data/");
        Bin = Root + QStringLiteral("bin/");
        const QString system = Root + QStringLiteral("sysdata/");
        for (const QString &folder : {Config, Data + QStringLiteral("applications"), Bin, system})
            QDir().mkpath(folder);
        // XDG_DATA_DIRS will name only this folder. The link brings in the type definitions
        // without the applications folder that lies beside them in /usr/share.
        QFile::link(QStringLiteral("/usr/share/mime"), system + QStringLiteral("mime"));
        // XDG_CONFIG_DIRS names a folder that is not created and the desktop name is empty, so the
        // only mimeapps.list in the configuration folders is the one a test writes itself.
        const std::pair<const char *, QString> variables[] = {
            {"XDG_CONFIG_HOME", Config}, {"XDG_DATA_HOME", Data},  {"XDG_DATA_DIRS", system},
            {"XDG_CONFIG_DIRS", Root + QStringLiteral("etc")}, {"XDG_CURRENT_DESKTOP", QString()}, {"PATH", Bin},
        };
        // The objects are kept in the fixture because the settings must hold for the whole test,
        // not just for this method.
        for (const auto &[name, value] : variables)
            FEnvironment.emplace_back(std::make_unique<ZMTest::TScopedEnv>(name, QFile::encodeName(value)));
        // One row matches the names used here and has no editor chosen. Tests set an editor
        // through EditFiles[0], so this row must exist.
        EditFiles = {TEditFile{QStringLiteral("*.*"), QString()}};
    }
    // EditFiles is shared with the whole test program, so the row made in SetUp must not stay
    // behind.
    void TearDown() override { ResetSettingsLists(); }

    // A fake program in the PATH folder: records its arguments into Received
    // (with no PATH of its own to find tools in).
    QString FakeProgram(const QString &name)
    {
        const QString program = Bin + name;
        // The arguments go to a .part file that is then renamed, so a waiting test sees either no
        // file or the full list. The mv command is given with its folder because PATH holds only
        // the fake programs; the rest of the script uses what the shell itself provides.
        ZMTest::WriteFile(program, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.part\"\n"
                                                  "/bin/mv \"%1.part\" \"%1\"\n").arg(Received).toUtf8());
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }
    // Installs an entry and makes it the default for one type. Each call writes mimeapps.list
    // anew, so only the latest association remains.
    void DesktopApp(const QString &id, const QString &exec, const QString &mimeType)
    {
        ZMTest::WriteFile(Data + QStringLiteral("applications/") + id,
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake\nExec=%1\nMimeType=%2;\n")
                              .arg(exec, mimeType).toUtf8());
        ZMTest::WriteFile(Config + QStringLiteral("mimeapps.list"),
                          QStringLiteral("[Default Applications]\n%1=%2\n").arg(mimeType, id).toUtf8());
    }

    // Answers the next message box with the button and returns its body,
    // waiting for it to appear (it may come from a program's early end).
    static QString AnswerMessage(int button, const std::function<void()> &action)
    {
        QString body;
        QTimer poll;
        // Looks for a modal window every 10 ms, since the box may open during the action or some
        // time after it. Once a body has been read the handler does nothing more, so a second box
        // would not be answered.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *form = QApplication::activeModalWidget();
            if (!form || !body.isEmpty())
                return;
            body = form->findChild<QLabel *>(QStringLiteral("lblBody"))->text();
            form->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(button))->click();
        });
        poll.start(10);
        action();
        // A box opened inside the action has already set the body, and the wait ends at once. For
        // a later one, qWaitFor keeps the event loop running for up to ten seconds; the text in
        // angle brackets then makes a missing box visible in the failed comparison.
        return QTest::qWaitFor([&] { return !body.isEmpty(); }, 10000) ? body : QStringLiteral("<no message>");
    }

    QString Root, Config, Data, Bin;
    // Set before SetUp runs and written into each fake program's script, so the fakes of one test
    // share this file and the last one to run determines its content.
    QString Received = ZMTest::NewTempFolder(QStringLiteral("rcv")) + QStringLiteral("args.txt");
    std::vector<std::unique_ptr<ZMTest::TScopedEnv>> FEnvironment;
};

QStringList OpenedWith;
// Takes the place of the chooser window, which would otherwise open as a second window after the
// answer Yes.
void RecordChooser(QWidget *, const QString &file) { OpenedWith << file; }

} // namespace

// A file whose type no application opens starts nothing: the user reads why
// and may pick an application in the chooser.
TEST_F(DesktopFixture, FileWithoutApplicationSaysSoAndOffersTheChooser)
{
    SetLaunchRunner(&RecordPlan);
    FakeProgram(QStringLiteral("xdg-open")); // a launcher at hand is not asked either
    const QString file = Root + QStringLiteral("unknown.zzqq");
    // The length is given explicitly: four bytes and the seven characters of " binary" make 11.
    // The control bytes keep the content from passing as plain text, and the odd ending matches no
    // known type.
    ZMTest::WriteFile(file, QByteArray("\x01\x02\x03\xFE binary", 11));
    EXPECT_EQ(PlanShellExecute(file, QString()).Error, seNoAssociation);

    SetOpenWithChooser(&RecordChooser);
    OpenedWith.clear();
    LastPlan = {};
    // Starts as true so that the false seen below must come from the call.
    bool started = true;
    const QString refused = AnswerMessage(IDNO, [&] { started = ShellExecuteFile(nullptr, file, QString()); });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("File association not available"))) << refused.toStdString();
    EXPECT_FALSE(started);
    EXPECT_TRUE(OpenedWith.isEmpty());
    EXPECT_TRUE(LastPlan.Program.isEmpty()) << "no process started";
    EXPECT_FALSE(QFile::exists(Received)) << "not even the launcher";

    // Yes hands the file to the chooser, and the launch runner is still not called.
    AnswerMessage(IDYES, [&] { ShellExecuteFile(nullptr, file, QString()); });
    EXPECT_EQ(OpenedWith, QStringList{file});
    EXPECT_TRUE(LastPlan.Program.isEmpty());

    // With an application for the type, it opens without a word.
    DesktopApp(QStringLiteral("zz.desktop"), FakeProgram(QStringLiteral("zzview")) + QStringLiteral(" %f"),
               QStringLiteral("application/octet-stream"));
    // The same file is planned again without a restart, so the entry and association just written
    // must be picked up.
    const TLaunchPlan plan = PlanShellExecute(file, QString());
    EXPECT_EQ(plan.Error, seOk);
    EXPECT_EQ(plan.Arguments, QStringList{file});
    // Puts the real chooser back, as later code in this process would otherwise only record the
    // request.
    SetOpenWithChooser(&TfrmChooseApp::ShowForFile);
    SetLaunchRunner(nullptr);
}

// F4's editor: the one chosen in the options, else the desktop's application
// for plain text, else a known editor on PATH; the file is one argument.
TEST_F(DesktopFixture, EditorIsTheChosenOneThenTheDesktopsThenOneOnPath)
{
    const QString file = Root + QStringLiteral("empty $(x).txt");
    ZMTest::WriteFile(file, QByteArray()); // an empty file has no type of its own

    // Neither a chosen editor nor a desktop application exists yet, so the search reaches its last
    // step and finds this name on PATH.
    const QString onPath = FakeProgram(QStringLiteral("mousepad"));
    EXPECT_EQ(GetEditorForFile(file, false), (TProgramCommand{onPath, {file}}));

    // The desktop's application now wins although mousepad is still on PATH. Its own option stays
    // in front: " --new %F" becomes {"--new", file}.
    DesktopApp(QStringLiteral("texted.desktop"), FakeProgram(QStringLiteral("texted")) + QStringLiteral(" --new %F"),
               QStringLiteral("text/plain"));
    EXPECT_EQ(GetEditorForFile(file, false), (TProgramCommand{Bin + QStringLiteral("texted"), {"--new", file}}));
    EditFiles[0].AppForEdition = QStringLiteral("xdg-open"); // the former default chooses nothing
    EXPECT_EQ(GetEditorForFile(file, false).Program, Bin + QStringLiteral("texted"));

    const QString chosen = FakeProgram(QStringLiteral("my editor"));
    // The program name holds a blank, so the setting needs the quotes to tell it from its
    // parameters. %1 is the place for the file here and is not filled in by QString::arg.
    EditFiles[0].AppForEdition = u'"' + chosen + QStringLiteral("\" -w %1");
    EXPECT_TRUE(EditFileWithEditor(nullptr, file, false));
    EXPECT_EQ(ZMTest::WaitForLines(Received), (QStringList{QStringLiteral("-w"), file}));
}

// When no editor can be found, cannot start, or ends at once with an error,
// the user is told why.
TEST_F(DesktopFixture, EditorFailuresAreExplained)
{
    const QString file = Root + QStringLiteral("notes.txt");
    ZMTest::WriteFile(file, "x\n");
    bool started = true;
    // PATH holds an empty folder, there is no desktop entry and the list names no editor, so all
    // three sources fail.
    EXPECT_EQ(AnswerMessage(IDOK, [&] { started = EditFileWithEditor(nullptr, file, false); }),
              QStringLiteral("No text editor was found. Choose the default file editor in the options."));
    EXPECT_FALSE(started);

    // A chosen editor that does not exist is reported by name instead of being replaced by another
    // one.
    EditFiles[0].AppForEdition = Root + QStringLiteral("no-such-editor");
    EXPECT_TRUE(AnswerMessage(IDOK, [&] { started = EditFileWithEditor(nullptr, file, false); })
                    .startsWith(QStringLiteral("The editor %1 cannot be started").arg(Root + QStringLiteral("no-such-editor"))));
    EXPECT_FALSE(started);

    const QString failing = Bin + QStringLiteral("failing-editor");
    // The start itself succeeds and the exit code 3 is known only later, so the message arrives
    // while AnswerMessage runs the event loop, and started is true.
    ZMTest::WriteFile(failing, "#!/bin/sh\nexit 3\n");
    QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EditFiles[0].AppForEdition = failing;
    EXPECT_EQ(AnswerMessage(IDOK, [&] { started = EditFileWithEditor(nullptr, file, false); }),
              QStringLiteral("The editor failing-editor ended at once with the exit code 3."));
    EXPECT_TRUE(started) << "it did start";
}
