/*
 * Builds a small set of desktop entries and association lists, then checks which application opens
 * a type, which command line starts it and what is written when a default changes. The fixture
 * points the XDG variables at temporary folders before each test; a test adds entries or lists and
 * asks again. No cache is cleared in between, so a lookup has to notice changed files and
 * variables by itself. The type hierarchy comes from the machine's shared MIME database, which is
 * linked into the private system folder.
 */
#include "platform/uXdgApps.h"
#include "Utils/libFileUtils.h"

#include "zmTestEnv.h"
#include "zmTestProcess.h"

#include <QDir>
#include <QMimeDatabase>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A private set of applications and association lists, nothing of the system's.
class XdgAppsFixture : public ::testing::Test
{
protected:
    // The user's data folder comes before the system one in lookups, which the tests use to
    // override or hide system entries.
    void SetUp() override
    {
        FData = ZMTest::NewTempFolder(QStringLiteral("data"));
        FSystem = ZMTest::NewTempFolder(QStringLiteral("sysdata"));
        FConfig = ZMTest::NewTempFolder(QStringLiteral("config"));
        // The session's folders come back after each test: later tests of the
        // process (and the processes they start) read the real theme and
        // applications.
        Env("XDG_DATA_HOME", QFile::encodeName(FData));
        Env("XDG_DATA_DIRS", QFile::encodeName(FSystem));
        // The MIME database is found through the same folders.
        QFile::link(QStringLiteral("/usr/share/mime"), FSystem + QStringLiteral("mime"));
        Env("XDG_CONFIG_HOME", QFile::encodeName(FConfig));
        // An empty folder, so no system-wide association list takes part.
        Env("XDG_CONFIG_DIRS", QFile::encodeName(ZMTest::NewTempFolder(QStringLiteral("etc"))));
        // With no desktop named, desktop-specific lists stay out until a test names one.
        Env("XDG_CURRENT_DESKTOP", QByteArray());
        // The commands run "true" because it is found on PATH; an entry whose program is missing
        // is left out of InstalledApplications.
        App(FSystem, "vendor/viewer.desktop", "Viewer", "true --view %U", "text/plain;image/png;");
        App(FSystem, "editor.desktop", "Editor", "true %f", "text/plain;");
        App(FData, "mine.desktop", "My Editor", "\"true\" --new-window %F", "text/markdown;");
    }

    // Writes one entry below root, which must end with a slash. Text in extra lands in the main
    // group and must end its own line, since the action group follows directly. That group's
    // "Name=Other" must not replace the application's name.
    static void App(const QString &root, const char *relative, const char *name, const char *exec, const char *types,
                    const char *extra = "")
    {
        ZMTest::WriteFile(root + QStringLiteral("applications/") + QString::fromLatin1(relative),
                          QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nName[de]=" + name
                              + " DE\nIcon=zm-" + name + "\nExec=" + exec + "\nMimeType=" + types + "\n" + extra
                              + "[Desktop Action x]\nName=Other\n");
    }

    // Writes the user's own list, the one SetDefaultApplication changes too.
    void MimeApps(const QByteArray &body) { ZMTest::WriteFile(FConfig + QStringLiteral("mimeapps.list"), body); }

    // Sets a variable for the rest of the test. The guard is kept in FEnv and goes when gtest
    // destroys the fixture, which it creates anew for each test.
    void Env(const char *name, const QByteArray &value)
    {
        FEnv.push_back(std::make_unique<ZMTest::TScopedEnv>(name, value));
    }

    QString FData, FSystem, FConfig;
    // Held by pointer, so growing the vector moves only pointers and leaves the guards themselves
    // in place.
    std::vector<std::unique_ptr<ZMTest::TScopedEnv>> FEnv;
};

// The marker tells "no default" from an application with an empty id when a comparison fails.
QString DefaultId(const char *type)
{
    const auto app = ZMXdgApps::DefaultApplication(QString::fromLatin1(type));
    return app ? app->Id : QStringLiteral("<none>");
}

} // namespace

TEST_F(XdgAppsFixture, DefaultApplicationByPrecedence)
{
    // Declared only: the first in folder order ("vendor-viewer.desktop" lives in a sub-folder).
    EXPECT_EQ(DefaultId("image/png"), QStringLiteral("vendor-viewer.desktop"));
    EXPECT_EQ(DefaultId("application/x-zm-unknown"), QStringLiteral("<none>"));

    // One list exercises three rules: a default that is not installed is passed over, an added
    // association beats a declared one, and a removed one no longer counts.
    MimeApps("[Default Applications]\ntext/plain=missing.desktop;editor.desktop;\n"
             "[Added Associations]\nimage/png=mine.desktop;\n"
             "[Removed Associations]\ntext/markdown=mine.desktop;\n");
    EXPECT_EQ(DefaultId("text/plain"), QStringLiteral("editor.desktop")); // skips the missing one
    EXPECT_EQ(DefaultId("image/png"), QStringLiteral("mine.desktop"));    // added beats declared
    // Removed from markdown: falls back to the parent type text/plain.
    EXPECT_EQ(DefaultId("text/markdown"), QStringLiteral("editor.desktop"));
    // No entry declares C source, but the MIME database makes it a kind of text/plain, so that
    // type's default answers.
    EXPECT_EQ(DefaultId("text/x-csrc"), QStringLiteral("editor.desktop"));

    // A hidden entry in the user's folder hides the system one.
    App(FData, "editor.desktop", "Editor", "true", "text/plain;", "Hidden=true\n");
    // The list still names editor.desktop, yet the id now resolves to the hidden entry. The viewer
    // is the one left that declares text/plain.
    EXPECT_EQ(DefaultId("text/plain"), QStringLiteral("vendor-viewer.desktop"));

    const auto all = ZMXdgApps::ApplicationsFor(QStringLiteral("image/png"));
    // The added association comes first, then the viewer, which declares PNG itself.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].Id, QStringLiteral("mine.desktop"));
}

TEST_F(XdgAppsFixture, DesktopSpecificListComesFirst)
{
    MimeApps("[Default Applications]\ntext/plain=editor.desktop\n");
    ZMTest::WriteFile(FConfig + QStringLiteral("zmdesk-mimeapps.list"),
                      "[Default Applications]\ntext/plain=vendor-viewer.desktop\n");
    // The zmdesk list exists but is not read while no desktop is named.
    EXPECT_EQ(DefaultId("text/plain"), QStringLiteral("editor.desktop"));
    // The first name, in lower case, selects zmdesk-mimeapps.list. SetUp already guards this
    // variable, so a plain qputenv is enough here.
    qputenv("XDG_CURRENT_DESKTOP", "ZMDesk:Other");
    EXPECT_EQ(DefaultId("text/plain"), QStringLiteral("vendor-viewer.desktop"));
}

TEST_F(XdgAppsFixture, ExecLineToArguments)
{
    struct TCase { QString Exec; QStringList Files; QStringList Expected; };
    // %f takes the first file only and %F all of them, each as one argument whatever its
    // characters. %c gives the name, %k the entry's path, %% a percent sign, and %d vanishes. A
    // quote left open makes the whole line invalid, hence the empty list.
    const TCase cases[] = {
        {"prog %f", {"/a b.txt", "/c"}, {"prog", "/a b.txt"}},
        {"prog %F --x", {"/a", "/b"}, {"prog", "/a", "/b", "--x"}},
        {"prog %U", {}, {"prog"}},
        {"prog --file=%f", {"/a"}, {"prog", "--file=/a"}},
        {"prog", {"/a;rm -rf ~"}, {"prog", "/a;rm -rf ~"}},          // appended as one argument
        {"\"/opt/my prog/run\" \"a \\\"q\\\"\" 100%%", {}, {"/opt/my prog/run", "a \"q\"", "100%"}},
        {"prog %c %k %d", {}, {"prog", "Name", "/x.desktop"}},
        {"prog \"unterminated", {"/a"}, {}},
    };
    TZMDesktopEntry entry;
    entry.Name = QStringLiteral("Name");
    entry.FilePath = QStringLiteral("/x.desktop");
    for (const auto &c : cases) {
        entry.Exec = c.Exec;
        EXPECT_EQ(ZMXdgApps::ExecArguments(entry, c.Files), c.Expected) << c.Exec.toStdString();
    }
}

// An entry that runs in a terminal is started inside the system's terminal
// emulator; without one it has no command (started bare it would find no
// terminal and end at once).
TEST_F(XdgAppsFixture, ATerminalEntryRunsInsideTheTerminalEmulator)
{
    const QString bin = ZMTest::NewTempFolder(QStringLiteral("bin"));
    for (const char *name : {"prog", "x-terminal-emulator"}) {
        // The files must be executable as well as present, or the search along PATH would pass
        // them over.
        ZMTest::WriteFile(bin + QLatin1String(name), "#!/bin/sh\n");
        QFile::setPermissions(bin + QLatin1String(name), QFile::ReadOwner | QFile::ExeOwner);
    }
    // PATH holds this folder alone, so a terminal emulator installed on the machine cannot be
    // found after the one here is removed.
    Env("PATH", QFile::encodeName(bin));
    TZMDesktopEntry entry;
    entry.Exec = QStringLiteral("prog --edit %F");
    // Unlike ExecArguments, which keeps "prog" as written, this resolves the program to its full
    // path.
    EXPECT_EQ(ZMXdgApps::CommandLine(entry, {"/a"}), (QStringList{bin + "prog", "--edit", "/a"}));
    entry.Terminal = true;
    EXPECT_EQ(ZMXdgApps::CommandLine(entry, {"/a"}),
              (QStringList{bin + "x-terminal-emulator", "-e", bin + "prog", "--edit", "/a"}));
    QFile::remove(bin + "x-terminal-emulator");
    EXPECT_EQ(ZMXdgApps::CommandLine(entry, {"/a"}), QStringList());
}

TEST_F(XdgAppsFixture, AssociatedExecutableOfAFile)
{
    MimeApps("[Default Applications]\ntext/plain=mine.desktop\n");
    // Written again to declare text/plain and to drop the option, so the command is plain "true".
    App(FData, "mine.desktop", "My Editor", "true %F", "text/plain;");
    TAssociatedExececutable record;
    // The flags choose which fields are filled. Prog_ID is not requested and gets an old value, to
    // show that it is cleared and not just left alone.
    record.GetFriendlyAppName = record.GetFriendlyDocName = record.GetApp_ID = true;
    record.Prog_ID = QStringLiteral("stale");
    GetAssociatedExecutable(QStringLiteral("/x/readme.txt"), record);
    // Compared with a search of PATH, because the folder that holds "true" differs between
    // systems.
    EXPECT_EQ(record.ExecutablePath, QStandardPaths::findExecutable(QStringLiteral("true")));
    EXPECT_EQ(record.FriendlyAppName, QStringLiteral("My Editor"));
    EXPECT_FALSE(record.FriendlyDocName.isEmpty());
    EXPECT_EQ(record.App_ID, QStringLiteral("mine.desktop"));
    EXPECT_TRUE(record.Prog_ID.isEmpty()); // not asked for: cleared

    // The same record is used again, so the values of the first call have to go when no
    // application is found.
    GetAssociatedExecutable(QStringLiteral("/x/file.zm-no-such-type-xyz"), record);
    EXPECT_TRUE(record.ExecutablePath.isEmpty());
    EXPECT_TRUE(record.FriendlyAppName.isEmpty());
}

TEST_F(XdgAppsFixture, LocalisedNameAndMalformedFiles)
{
    // The default locale picks the Name[de] line. It is process-wide and must be set back before
    // later tests compare names.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto entry = ZMXdgApps::FindDesktopEntry(QStringLiteral("editor.desktop"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Name, QStringLiteral("Editor DE"));
    QLocale::setDefault(QLocale::c());
    ZMTest::WriteFile(FData + QStringLiteral("applications/broken.desktop"), "no group\nExec=x\n");
    EXPECT_FALSE(ZMXdgApps::FindDesktopEntry(QStringLiteral("broken.desktop")).has_value());
    // Seen from the applications folder this path leads to a real entry, but an id must not climb
    // out of the folder.
    EXPECT_FALSE(ZMXdgApps::FindDesktopEntry(QStringLiteral("../applications/editor.desktop")).has_value());
}

TEST_F(XdgAppsFixture, InstalledApplicationsArePickableOnes)
{
    App(FSystem, "hidden-helper.desktop", "Helper", "true", "", "NoDisplay=true\n");
    App(FSystem, "gone.desktop", "Gone", "zm-no-such-program-anywhere %f", "");
    // A Flatpak export the session's XDG_DATA_DIRS does not name.
    App(FData + QStringLiteral("flatpak/exports/share/"), "org.example.Flat.desktop", "Flat",
        "true run org.example.Flat", "text/plain;");
    QStringList names;
    for (const TZMDesktopEntry &entry : ZMXdgApps::InstalledApplications())
        names << entry.Name;
    // Sorted by name, not by folder. Helper is missing because of NoDisplay, Gone because its
    // program does not exist.
    EXPECT_EQ(names, (QStringList{"Editor", "Flat", "My Editor", "Viewer"}));
    // The export is an application like the others: found by id, offered for its types.
    EXPECT_TRUE(ZMXdgApps::FindDesktopEntry(QStringLiteral("org.example.Flat.desktop")).has_value());
    QStringList forText;
    for (const TZMDesktopEntry &entry : ZMXdgApps::ApplicationsFor(QStringLiteral("text/plain")))
        forText << entry.Id;
    EXPECT_TRUE(forText.contains(QStringLiteral("org.example.Flat.desktop")));
}

TEST_F(XdgAppsFixture, DefaultApplicationIsWrittenKeepingOtherLines)
{
    struct TCase { QByteArray Before; QByteArray After; };
    // The new default replaces the old line, while in the added associations it moves to the front
    // without a duplicate: "old;editor;x" becomes "editor;old;x". A missing line goes at the end
    // of its group, before the blank line, and a missing group is added. Comments, other types and
    // the order of groups stay.
    const TCase cases[] = {
        {"", "[Default Applications]\ntext/plain=editor.desktop;\n\n[Added Associations]\ntext/plain=editor.desktop;\n"},
        {"# mine\n[Default Applications]\nimage/png=viewer.desktop\ntext/plain=old.desktop;\n\n"
         "[Added Associations]\ntext/plain=old.desktop;editor.desktop;x.desktop\n[Removed Associations]\na/b=c.desktop\n",
         "# mine\n[Default Applications]\nimage/png=viewer.desktop\ntext/plain=editor.desktop;\n\n"
         "[Added Associations]\ntext/plain=editor.desktop;old.desktop;x.desktop;\n[Removed Associations]\na/b=c.desktop\n"},
        {"[Added Associations]\nimage/png=v.desktop;\n\n[Default Applications]\nimage/png=v.desktop\n",
         "[Added Associations]\nimage/png=v.desktop;\ntext/plain=editor.desktop;\n\n"
         "[Default Applications]\nimage/png=v.desktop\ntext/plain=editor.desktop;\n"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ZMXdgApps::WithDefaultApplication(c.Before, QStringLiteral("text/plain"), QStringLiteral("editor.desktop")),
                  c.After)
            << c.Before.toStdString();

    MimeApps("[Default Applications]\ntext/plain=vendor-viewer.desktop\nimage/png=mine.desktop\n");
    QString error;
    ASSERT_TRUE(ZMXdgApps::SetDefaultApplication(QStringLiteral("text/plain"), QStringLiteral("editor.desktop"), &error))
        << error.toStdString();
    EXPECT_EQ(DefaultId("text/plain"), QStringLiteral("editor.desktop"));
    // The line for the other type survived the rewrite: mine.desktop does not declare PNG, so only
    // the list can give this answer.
    EXPECT_EQ(DefaultId("image/png"), QStringLiteral("mine.desktop"));

    // A folder in place of the file: refused with the system's reason.
    QFile::remove(FConfig + QStringLiteral("mimeapps.list"));
    // A folder of that name makes the write fail for any user, where removed write permission
    // would not stop root.
    QDir().mkpath(FConfig + QStringLiteral("mimeapps.list"));
    EXPECT_FALSE(ZMXdgApps::SetDefaultApplication(QStringLiteral("text/plain"), QStringLiteral("editor.desktop"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(XdgAppsFixture, AFolderIndexNamesItsApplicationsButNeverAWrongOne)
{
    // The system folder's index names the editor for text/plain (it leaves out
    // the viewer, as an index does until it is rebuilt) and, stale, for PNG.
    ZMTest::WriteFile(FSystem + QStringLiteral("applications/mimeinfo.cache"),
                      "[MIME Cache]\ntext/plain=editor.desktop;gone.desktop;\nimage/png=editor.desktop;\n");
    auto ids = [](const char *type) {
        QStringList result;
        for (const TZMDesktopEntry &entry : ZMXdgApps::ApplicationsFor(QString::fromLatin1(type)))
            result << entry.Id;
        return result;
    };
    // The viewer declares text/plain too, but the index decides for its folder and does not name
    // it. The indexed gone.desktop has no file here and is passed over.
    EXPECT_EQ(ids("text/plain"), QStringList{QStringLiteral("editor.desktop")});
    EXPECT_EQ(ids("image/png"), QStringList()) << "the editor does not declare PNG";
    // The user's folder has no index: its entries are read.
    EXPECT_EQ(ids("text/markdown"), (QStringList{"mine.desktop", "editor.desktop"}));
}
