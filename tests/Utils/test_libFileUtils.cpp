/*
 * Checks the file helpers for type names and icons, path and size texts, the program's private
 * temporary folder, and the folder dialog and path completion. The text tests are mostly tables of
 * input and expected output that need no files. The temporary folder tests change XDG_RUNTIME_DIR
 * and TMPDIR within a scope and plant links, files and open folders where the program wants its
 * own. They share that folder with the rest of the process, so what they leave there matters. The
 * dialog and completion tests drive real widgets through timers and key clicks.
 */
#include "Utils/libFileUtils.h"
#include "UtilsUI/libFolderPickers.h"
#include "Utils/uPIDL.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/uPaths.h"

#include "zmTestEnv.h"
#include "zmTestProcess.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TTextCase
{
    QString Input;
    QString Expected;
};

// Reads the permission bits of files as well as folders. lstat does not follow a link, so a link
// cannot borrow its target's mode. For a missing path the zeroed struct gives 0, which equals none
// of the modes expected below.
int FolderMode(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(FileUtilsTypes, TypeDescriptionFromSharedMimeInfo)
{
    const QMimeDatabase db;
    // The wording depends on the installed MIME database and the language, so the expected text is
    // read from there and not written out.
    const QString plainText = db.mimeTypeForName(QStringLiteral("text/plain")).comment();
    ASSERT_FALSE(plainText.isEmpty());
    EXPECT_EQ(GetFileTypeDescription(QStringLiteral("txt"), ZM_FILE_ATTRIBUTE_NORMAL), QStringLiteral("[.txt] ") + plainText);
    // The extension may come with or without its dot and in either case; the label shows it as
    // ".txt" each time.
    EXPECT_EQ(GetFileTypeDescription(QStringLiteral(".TXT"), ZM_FILE_ATTRIBUTE_NORMAL), QStringLiteral("[.txt] ") + plainText);
    const QString generic = db.mimeTypeForName(QStringLiteral("application/octet-stream")).comment();
    // Without an extension, or with a lone dot, there is nothing to put in brackets, so only the
    // general text remains.
    EXPECT_EQ(GetFileTypeDescription(QString(), ZM_FILE_ATTRIBUTE_NORMAL), generic);
    EXPECT_EQ(GetFileTypeDescription(QStringLiteral("."), 0), generic);
    // A folder in an archive or on a server reads as a folder of the disk does.
    EXPECT_EQ(GetFileTypeDescription(QStringLiteral("txt"), ZM_FILE_ATTRIBUTE_DIRECTORY), ZMText("ZMShellFileFolder"));
}

TEST(FileUtilsTypes, TypeIconIndexAndDescription)
{
    IconRegistry &icons = IconRegistry::Instance();
    const int text = GetTypeSystemIconIndex(QStringLiteral("txt"), false, ZM_FILE_ATTRIBUTE_NORMAL);
    EXPECT_GE(text, 0);
    EXPECT_EQ(GetTypeSystemIconIndex(QStringLiteral(".txt"), false, ZM_FILE_ATTRIBUTE_NORMAL), text);
    // An index has no fixed value, so it is compared with what the registry gives for a file name
    // of the same type.
    EXPECT_EQ(text, icons.IndexForFileName(QStringLiteral("x.txt")));
    EXPECT_NE(GetTypeSystemIconIndex(QStringLiteral("png"), false, ZM_FILE_ATTRIBUTE_NORMAL), text);
    // The directory attribute alone must lead to the folder icon, even with no extension to go by.
    EXPECT_EQ(GetTypeSystemIconIndex(QString(), false, ZM_FILE_ATTRIBUTE_DIRECTORY),
              icons.IndexForFileName(QString(), true, false));
    EXPECT_EQ(GetFileDescription(QStringLiteral(" /usr/bin/true ")), QStringLiteral("true"));
}

TEST(FileUtilsPaths, ResolveDotSegments)
{
    // This works on the text only; none of these paths need exist. In "/a/b/.././c" the ".." takes
    // away "b" and the "." vanishes, giving "/a/c". A ".." with nothing before it stays in a
    // relative path but is dropped at the root. Backslashes and a final slash are kept.
    const TTextCase cases[] = {
        {"/a/b/.././c", "/a/c"},
        {"C:\\a\\b\\..\\.\\c", "C:\\a\\c"},
        {"../a/./b", "../a/b"},
        {"../../x", "../../x"},
        {"/a/b/c", "/a/b/c"},
        {"a/..", ""},
        {"/..", "/"},
        {"/../etc", "/etc"},
        {"a/b/./", "a/b/"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolveDotSegments(c.Input), c.Expected) << c.Input.toStdString();
}

TEST(FileUtilsPaths, ApplyNameMask)
{
    struct TCase { QString Source, Mask, Expected; };
    const TCase cases[] = {
        {"/a/Report.txt", "/b/*_old.*", "/b/Report_old.txt"},
        {"/a/Report.txt", "/b/?" "?-*.bak", "/b/Re-Report.bak"},
        {"/a/ab.txt", "/b/?????x.*", "/b/abx.txt"},            // extra "?" dropped
        {"/a/noext", "/b/*.*", "/b/noext"},
        {"/a/x.tar.gz", "/b/*-1.*", "/b/x.tar-1.gz"},
        {"/a/w?h*.txt", "/b/*.*", "/b/w?h*.txt"},               // wildcards from the name stay literal
        {"/a/Report.txt", "*.bak", "Report.bak"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApplyNameMask(c.Source, c.Mask), c.Expected) << c.Mask.toStdString();
}

TEST(FileUtilsPaths, InvalidCharactersAndAbsolutePaths)
{
    // The colon after the drive letter and both kinds of slash stay, while the colon inside "a:b"
    // is replaced. Each bad character gives one replacement, so the five after "x" become five
    // underscores.
    EXPECT_EQ(ReplaceInvalidPathChars(QStringLiteral("C:/a:b/\"x*?<>|\\"), u'_'), QStringLiteral("C:/a_b/_x_____\\"));
    // A colon at the very start follows no drive letter and is replaced.
    EXPECT_EQ(ReplaceInvalidPathChars(QStringLiteral(":x"), u'-'), QStringLiteral("-x"));
    EXPECT_EQ(ReplaceInvalidPathChars(QStringLiteral("é€"), u'_'), QStringLiteral("é€"));
    // This is for a single name, not a path, so both slashes and the tab are replaced too.
    EXPECT_EQ(MakeValidFileName(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j\tk.txt")), QStringLiteral("a_b_c_d_e_f_g_h_i_j_k.txt"));
    EXPECT_TRUE(IsAbsolutePath(QStringLiteral("/usr")));
    EXPECT_FALSE(IsAbsolutePath(QStringLiteral("usr/lib")));
    EXPECT_FALSE(IsAbsolutePath(QString()));
}

TEST(FileUtilsPaths, LongAndShortFormsKeepThePath)
{
    const QString folder = ZMTest::NewTempFolder();
    EXPECT_EQ(GetShortPathOf(QStringLiteral("  ") + folder + QStringLiteral(" ")), folder);
    EXPECT_EQ(GetLongPathOf(folder), folder);
    // Blanks around the path are trimmed only for something that exists; a missing path comes back
    // exactly as given.
    EXPECT_EQ(GetShortPathOf(QStringLiteral(" /no/such/thing")), QStringLiteral(" /no/such/thing"));
}

TEST(FileUtilsPaths, ExpandEnvVars)
{
    qputenv("ZMTEST_VAR", "value");
    // One variable is surely set and the other surely not, whatever environment the tests are
    // started in.
    qunsetenv("ZMTEST_UNSET");
    // The forms %NAME%, $NAME and ${NAME} are all replaced. An unknown name stays as typed instead
    // of becoming empty, a single "%" is plain text, and blanks at both ends are cut.
    const TTextCase cases[] = {
        {" %ZMTEST_VAR%/x ", "value/x"},
        {"$ZMTEST_VAR/${ZMTEST_VAR}", "value/value"},
        {"%ZMTEST_UNSET%/$ZMTEST_UNSET", "%ZMTEST_UNSET%/$ZMTEST_UNSET"},
        {"100% sure", "100% sure"},
        {"  plain  ", "plain"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandEnvVars(c.Input), c.Expected) << c.Input.toStdString();
}

TEST(FileUtilsTexts, FormatFileSizeUnitsAndRounding)
{
    // Digit grouping and the decimal point come from the default locale, so it is fixed for the
    // expected texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct TCase { int Format; qint64 Size; QString Expected; };
    // Formats 0 to 4 fix the unit from bytes to TB, and 5 picks it by size. It moves up only while
    // the value is greater than 1024: 1 << 50 is exactly 1,024 TB and stays there, while 3 << 50
    // becomes 3 PB. 1536 / 1024 gives the 1.5 KB.
    const TCase cases[] = {
        {0, 0, "0 B"},
        {0, 1234567, "1,234,567 B"},
        {1, 1536, "1.5 KB"},
        {1, 1024 * 1024, "1,024 KB"},
        {2, 3 * 1024 * 1024 + 1024 * 1024 / 10, "3.1 MB"},
        {3, 5LL << 30, "5 GB"},
        {4, 1LL << 40, "1 TB"},
        {5, 1024, "1,024 B"},       // not greater than 1024: stays in bytes
        {5, 1536, "1.5 KB"},
        {5, 1LL << 50, "1,024 TB"},
        {5, 3LL << 50, "3 PB"},
        {5, 5LL << 60, "5,120 PB"}, // never beyond PB
        {0x80 | 1, 2048, "2 KB"},   // high bit ignored
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatFileSize(c.Format, c.Size), c.Expected) << c.Format << " " << c.Size;
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST(FileUtilsTexts, SizeUnitsFollowTheLanguage)
{
    EXPECT_EQ(SizeUnitText(2), QStringLiteral("MB"));
    EXPECT_EQ(ShellOperationTitle(2), QStringLiteral("Copy"));
    // The texts are looked up at each call, so the new unit shows in the next formatted size
    // without any restart.
    TZMLanguageTable::Instance().SetLanguageTexts({{QStringLiteral("ZMUnitKB"), QStringLiteral("Kio")},
                                                   {QStringLiteral("ZMOpsTrdDelete"), QStringLiteral("Suppression")}});
    EXPECT_EQ(FormatFileSize(1, 2048), QStringLiteral("2 Kio"));
    EXPECT_EQ(ShellOperationTitle(3), QStringLiteral("Suppression"));
    // The language table is shared by the whole process. Left changed, it would alter the texts
    // other tests expect.
    TZMLanguageTable::Instance().ResetToBuiltin();
    EXPECT_EQ(FormatFileSize(1, 2048), QStringLiteral("2 KB"));
}

TEST(FileUtilsTexts, EllipsizeText)
{
    const QFontMetrics metrics(QApplication::font());
    const QString path = QStringLiteral("/home/user/some/rather/long/folder/name/file.txt");
    // No metrics, no width or no text each give an empty string.
    EXPECT_TRUE(EllipsizeText(nullptr, path, 100, 0).isEmpty());
    EXPECT_TRUE(EllipsizeText(&metrics, path, 0, 0).isEmpty());
    EXPECT_TRUE(EllipsizeText(&metrics, QString(), 100, 0).isEmpty());
    EXPECT_EQ(EllipsizeText(&metrics, path, 10000, 0), path);
    // Half of the measured width forces a cut whatever the font is; a fixed number of pixels might
    // not.
    const int width = metrics.horizontalAdvance(path) / 2;
    // With 0 as the last argument the cut is in the middle, so both the start and the file name's
    // ending stay readable. With 1 it is at the end.
    const QString middle = EllipsizeText(&metrics, path, width, 0);
    EXPECT_TRUE(middle.startsWith(u'/') && middle.endsWith(QStringLiteral(".txt")) && middle.contains(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(middle), width);
    const QString end = EllipsizeText(&metrics, path, width, 1);
    EXPECT_TRUE(end.startsWith(QStringLiteral("/home")) && end.endsWith(QChar(0x2026)));
}

TEST(FileUtilsTexts, SystemErrorText)
{
    EXPECT_EQ(GetSystemErrorText(ENOENT), QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_FALSE(GetSystemErrorText(EACCES).isEmpty());
}

// The program's temporary folder is private and files in it are created exclusively.
TEST(FileUtilsTemp, ProgramTempFolderIsPrivateUnderRuntimeFolder)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = GetProgramTempFolder();
    EXPECT_EQ(folder, runtime + QStringLiteral("/ZMTmp/"));
    EXPECT_EQ(FolderMode(folder), 0700);
    EXPECT_EQ(GetProgramTempFolder(), folder);

    const QString first = CreateUniqueTempFolder();
    const QString second = CreateUniqueTempFolder();
    // Tmp0 and Tmp1 are expected by number, so no such folder may have been made here before this
    // test runs. The returned path has no final slash, unlike that of the program folder.
    EXPECT_EQ(first, folder + QStringLiteral("Tmp0"));
    EXPECT_EQ(second, folder + QStringLiteral("Tmp1"));
    EXPECT_TRUE(QFileInfo(second).isDir());

    const QString a = GetUniqueTempFileName(first, QStringLiteral("zmx"));
    // The first call has already made its file, so the same prefix must lead to another name.
    const QString b = GetUniqueTempFileName(first, QStringLiteral("zmx"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(first + QStringLiteral("/zmx")) && a.endsWith(QStringLiteral(".tmp")));
    EXPECT_TRUE(QFileInfo(a).isFile() && QFileInfo(b).isFile());
    EXPECT_EQ(FolderMode(a), 0600);
    // Unwritable folder: a bare name, no folder.
    const QString bare = GetUniqueTempFileName(QStringLiteral("/proc/no-such"), QStringLiteral("zm"));
    EXPECT_TRUE(bare.startsWith(QStringLiteral("zm")) && !bare.contains(u'/'));
}

// The folder is chosen again when the environment it came from changes: a
// process that had one keeps none of it under another runtime folder.
TEST(FileUtilsTemp, ForeignOrOpenRuntimeFolderIsRefused)
{
    // Kept to show at the end that the earlier choice returns together with the earlier
    // environment.
    const QString usual = GetProgramTempFolder();
    {
        // A "ZMTmp" that others can enter (or a link planted there) is not ours.
        const QString runtime = ZMTest::NewTempFolder(QStringLiteral("rt"));
        // Mode 0755 lets others read and enter, which is enough for the folder to be refused
        // although this user owns it.
        ASSERT_EQ(::mkdir(QFile::encodeName(runtime + QStringLiteral("ZMTmp")).constData(), 0755), 0);
        const ZMTest::TScopedEnv runtimeEnv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const QString tmp = ZMTest::NewTempFolder(QStringLiteral("tmp"));
        const ZMTest::TScopedEnv tmpEnv("TMPDIR", QFile::encodeName(tmp));
        const QString folder = GetProgramTempFolder();
        // The open folder is not tightened and used; the choice falls back to a private one under
        // TMPDIR.
        EXPECT_TRUE(folder.startsWith(tmp + QStringLiteral("ZMTmp-"))) << folder.toStdString();
        EXPECT_EQ(FolderMode(folder), 0700);
        EXPECT_TRUE(CreateUniqueTempFolder().startsWith(folder));
    }
    // The scoped variables were restored at the end of the block, so the usual folder must be
    // found again.
    EXPECT_EQ(GetProgramTempFolder(), usual);
}

// Without a runtime folder every process of the user takes the same private
// folder in the temporary folder: a tool started from the main window knows
// the main window's copies. A folder taken away is made again in its place;
// one that is a link, a file, open to others or another user's is refused,
// with a message that names it and says why.
TEST(FileUtilsTemp, NoRuntimeFolderUsesOnePrivateFolderOfTheUser)
{
    ASSERT_FALSE(GetProgramTempFolder().isEmpty()) << "one chosen before the change";
    const ZMTest::TScopedEnv runtimeEnv("XDG_RUNTIME_DIR", QByteArray());
    const QString tmp = ZMTest::NewTempFolder(QStringLiteral("tmp"));
    const ZMTest::TScopedEnv tmpEnv("TMPDIR", QFile::encodeName(tmp));
    // The effective user id in the name gives each user a folder of their own: for id 1000 it is
    // "ZMTmp-1000". It is kept without a final slash because files and links are planted under
    // this very name.
    const QString own = tmp + QStringLiteral("ZMTmp-%1").arg(::geteuid());
    EXPECT_EQ(GetProgramTempFolder(), own + u'/');
    EXPECT_EQ(FolderMode(own), 0700);
    ASSERT_TRUE(QDir(own).removeRecursively());
    EXPECT_EQ(GetProgramTempFolder(), own + u'/') << "made again in its place";
    EXPECT_EQ(FolderMode(own), 0700);
    // After a success the text is only the general one; a refusal adds its reason, as checked
    // further down.
    EXPECT_EQ(TempFolderFailedText(), ZMText("ZMOpsMngrErrTmpFolderFailed"));

    const QString elsewhere = ZMTest::NewTempFolder(QStringLiteral("elsewhere"));
    // The target gets mode 0700 so that it would pass as private by itself. Being reached through
    // a link is then the only ground for refusal.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
    // Plant puts one obstacle at the folder's place and returns false if it could not. The open
    // folder needs the chmod after mkdir, since the umask may have removed bits from the mode
    // given there.
    const struct
    {
        const char *What;
        std::function<bool()> Plant;
    } cases[] = {
        {"a link to a private folder", [&] { return QFile::link(ExcludeTrailingSlash(elsewhere), own); }},
        {"a file", [&] { return ZMTest::WriteFile(own, "not a folder"); }},
        {"a folder open to others", [&] { return ::mkdir(QFile::encodeName(own).constData(), 0777) == 0
                                                 && ::chmod(QFile::encodeName(own).constData(), 0755) == 0; }},
        {"another user's folder", [&] {
             // Only root may give a folder to another user, so for everyone else this case returns
             // false and is passed over below.
             return ::geteuid() == 0 && ::mkdir(QFile::encodeName(own).constData(), 0700) == 0
                    && ::chown(QFile::encodeName(own).constData(), 65534, 65534) == 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // QFile::remove comes first because it takes away a link or file itself, never what a link
        // names. It fails on a folder, and then the recursive removal does the work; that also
        // succeeds if nothing is there.
        ASSERT_TRUE(QFile::remove(own) || QDir(own).removeRecursively());
        if (!c.Plant()) {
            ASSERT_EQ(std::string(c.What), "another user's folder") << "only root can give a folder away";
            continue;
        }
        // A refused folder gives an empty path and no substitute, so callers must check for it
        // before adding a file name.
        EXPECT_EQ(GetProgramTempFolder(), QString());
        EXPECT_EQ(CreateUniqueTempFolder(), QString());
        // Read after the calls above, as the text reports why the last attempt failed.
        const QString told = TempFolderFailedText();
        EXPECT_TRUE(told.startsWith(ZMText("ZMOpsMngrErrTmpFolderFailed"))) << told.toStdString();
        EXPECT_TRUE(told.contains(ZMText("ZMErrPrivateFolderRefused").arg(own))) << told.toStdString();
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing made through the link";
    }
    ASSERT_TRUE(QFile::remove(own) || QDir(own).removeRecursively());
}

// Only what the main window makes for a tool counts as a copy handed over
// and is deleted: a file in a folder of its own, and with folders taken, a
// folder there or such a folder itself; never a link, what lies deeper, or
// anything outside the temporary folder.
TEST(FileUtilsTemp, OnlyCopiesHandedOverAreDeleted)
{
    const QString own = CreateUniqueTempFolder();
    const QString listing = CreateUniqueTempFolder();
    const QString user = ZMTest::NewTempFolder(QStringLiteral("user"));
    // An empty path would turn the names below into paths at the root of the disk, so the test
    // ends here if either folder is missing.
    ASSERT_FALSE(own.isEmpty() || listing.isEmpty());
    ASSERT_TRUE(ZMTest::WriteFile(own + QStringLiteral("/a.txt"), "a"));
    ASSERT_TRUE(ZMTest::WriteFile(own + QStringLiteral("/sub/deep.txt"), "d"));
    ASSERT_TRUE(ZMTest::WriteFile(listing + QStringLiteral("/b.txt"), "b"));
    ASSERT_TRUE(ZMTest::WriteFile(user + QStringLiteral("mine.txt"), "m"));
    // Seen by its place, this link looks like a folder made for a tool, yet it leads to the user's
    // own files.
    ASSERT_TRUE(QFile::link(user, GetProgramTempFolder() + QStringLiteral("linked")));
    ASSERT_TRUE(QFile::link(user + QStringLiteral("mine.txt"), own + QStringLiteral("/link.txt")));
    // Depth decides: "/a.txt" lies directly in a folder of its own and counts, "/sub/deep.txt"
    // lies one level lower and never does. Folders count only when the caller asks for them.
    const struct
    {
        QString Path;
        bool File, Folder; // a copy without folders taken, and with them
    } cases[] = {
        {own + QStringLiteral("/a.txt"), true, true},
        {own + QStringLiteral("/sub"), false, true},
        {own + QStringLiteral("/sub/deep.txt"), false, false},
        {listing, false, true},
        {GetProgramTempFolder() + QStringLiteral("linked"), false, false},
        {user + QStringLiteral("mine.txt"), false, false},
        {user.chopped(1), false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsHandedOverCopy(c.Path), c.File) << qPrintable(c.Path);
        EXPECT_EQ(IsHandedOverCopy(c.Path, true), c.Folder) << qPrintable(c.Path);
    }

    // Without folders taken a copied folder stays; the link goes, never what it names.
    DeleteHandedOverCopies({listing, own + QStringLiteral("/link.txt"), GetProgramTempFolder() + QStringLiteral("linked")});
    // The listing folder was named without folders taken, so it must survive with its content.
    EXPECT_TRUE(QFileInfo::exists(listing + QStringLiteral("/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("mine.txt")));
    // The same listing path is now accepted because folders are taken. The link's target must stay
    // untouched in this mode too, where a recursive removal would do the most harm.
    DeleteHandedOverCopies({own + QStringLiteral("/a.txt"), listing, GetProgramTempFolder() + QStringLiteral("linked")}, true);
    EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/sub/deep.txt"))) << "a folder still holding more stays";
    EXPECT_FALSE(QFileInfo::exists(listing));
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("mine.txt")));
    // The file and the link beside "sub" went in the two calls before, so this removes the last
    // entry and the surrounding folder can go as well.
    DeleteHandedOverCopies({own + QStringLiteral("/sub")}, true);
    EXPECT_FALSE(QFileInfo::exists(own)) << "emptied, the folder of its own goes";
    // The link lies in the folder shared by the whole process, so it is cleared away for later
    // tests.
    QFile::remove(GetProgramTempFolder() + QStringLiteral("linked"));
}

TEST(FileUtilsDialogs, BrowseForFolderAcceptsAndCancels)
{
    const QString start = ZMTest::NewTempFolder(QStringLiteral("pick"));
    QDir().mkpath(start + QStringLiteral("inner"));
    // BrowseForFolder blocks until its dialog closes, so the answer must be queued before the
    // call. The timer then fires inside the dialog's own event loop.
    auto answer = [](bool accept) {
        QTimer::singleShot(50, [accept] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Pick one"));
            // Called by name because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject");
        });
    };
    QString path = start;
    answer(false);
    EXPECT_FALSE(BrowseForFolder(QStringLiteral("Pick one"), path, false));
    // Cancelling must leave the caller's path as it was.
    EXPECT_EQ(path, start);

    answer(true);
    EXPECT_TRUE(BrowseForFolder(QStringLiteral("Pick one"), path, false));
    // Accepting without a choice gives the start folder. Both sides are cleaned because a final
    // slash may differ.
    EXPECT_EQ(QDir::cleanPath(path), QDir::cleanPath(start));

    ItemIdList pidl;
    answer(true);
    EXPECT_TRUE(BrowseForFolderPIDL(QStringLiteral("Pick one"), path, pidl, false));
    EXPECT_FALSE(pidl.IsNone());
    // Path and item list are two results of one choice and must name the same folder.
    EXPECT_EQ(pidl, PathToPIDL(path));
}

TEST(FileUtilsDialogs, AutoCompletionUsesWorkingFolderWithoutChangingProcessFolder)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("ac"));
    QDir().mkpath(root + QStringLiteral("subA/deep"));
    QDir().mkpath(root + QStringLiteral("subB"));
    ZMTest::WriteFile(root + QStringLiteral("subFile.txt"), "x");
    // The current folder belongs to the whole process and all its threads, so completion must
    // resolve relative names without moving it.
    const QString cwd = QDir::currentPath();

    QLineEdit edit;
    edit.show();
    SetEditAutoComplete(&edit, true, root);
    ASSERT_NE(edit.completer(), nullptr);
    // Typed keys are needed: QLineEdit starts its completer on edits by the user, not on text set
    // by code.
    QTest::keyClicks(&edit, QStringLiteral("su"));
    QCompleter *completer = edit.completer();
    QStringList shown;
    // setCurrentRow returns false past the last row, which ends the loop.
    for (int i = 0; completer->setCurrentRow(i); ++i)
        shown << completer->currentCompletion();
    EXPECT_EQ(shown, (QStringList{"subA/", "subB/"})); // folders only
    EXPECT_EQ(QDir::currentPath(), cwd);

    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("subA/d"));
    ASSERT_TRUE(completer->setCurrentRow(0));
    // The part already typed stays in front, so accepting the completion does not lose "subA/".
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("subA/deep/"));

    // Re-binding only moves the working folder.
    SetEditAutoComplete(&edit, true, root + QStringLiteral("subA"));
    // The completer is kept, so the pointer taken above is still valid for the checks that follow.
    EXPECT_EQ(edit.completer(), completer);
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("d"));
    ASSERT_TRUE(completer->setCurrentRow(0));
    // "d" now finds "deep" because names are looked up inside subA.
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("deep/"));

    RemoveEditAutoComplete(&edit);
    EXPECT_EQ(edit.completer(), nullptr);
}

TEST(FileUtilsDialogs, AutoCompletionOfFilesAndAbsolutePaths)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("ac"));
    ZMTest::WriteFile(root + QStringLiteral("notes.txt"), "x");
    ZMTest::WriteFile(root + QStringLiteral(".hidden"), "x");
    // Made on the heap so that it can be destroyed in the middle of the test.
    auto *edit = new QLineEdit;
    // An absolute path needs no working folder, so an empty one is enough. False as the second
    // argument lets files appear besides folders.
    SetEditAutoComplete(edit, false, QString());
    QTest::keyClicks(edit, root + QStringLiteral("n"));
    ASSERT_TRUE(edit->completer()->setCurrentRow(0));
    EXPECT_EQ(edit->completer()->currentCompletion(), root + QStringLiteral("notes.txt"));
    delete edit; // the record goes with the edit
    QLineEdit again;
    SetEditAutoComplete(&again, false, root);
    QTest::keyClicks(&again, QStringLiteral("."));
    ASSERT_TRUE(again.completer()->setCurrentRow(0));
    // Hidden names are offered once the dot has been typed.
    EXPECT_EQ(again.completer()->currentCompletion(), QStringLiteral(".hidden"));
}
