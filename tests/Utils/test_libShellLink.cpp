/*
 * Creates shortcuts in temporary folders and reads them back through the path, parsing name,
 * item-ID list and info calls, which must agree on the target. A target in the file system becomes
 * a symlink, while a virtual one such as the trash becomes a desktop file of type Link with
 * ".desktop" added to its name. The remaining tests cover names already in use, places that cannot
 * be written, targets that have gone and files that only look like links.
 */
#include "Utils/libShellLink.h"

#include "Utils/uPIDL.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zmTestEnv.h>

TEST(ShellLink, FileSystemTargetsBecomeSymlinksAndResolve)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("links"));
    const QString target = folder + QStringLiteral("doc with spaces.txt");
    ZMTest::WriteFile(target, "x");
    QString created, error;
    // The description has no effect here, because a symlink stores nothing but its target.
    ASSERT_TRUE(CreateShortcut(target, QStringLiteral("ignored"), folder + QStringLiteral("doc link"), &created, &error))
        << error.toStdString();
    EXPECT_EQ(created, folder + QStringLiteral("doc link"));
    EXPECT_TRUE(QFileInfo(created).isSymLink());
    EXPECT_TRUE(IsShellLink(created));
    EXPECT_EQ(GetShellLinkTarget(created), target);
    TShellLinkInfo info;
    ASSERT_TRUE(GetShellLinkInfo(created, info));
    EXPECT_EQ(info.PathName, target);
    EXPECT_EQ(PIDLToPath(info.PIDL), target);

    // The same through the item-ID list of a folder (trailing "/" dropped).
    ASSERT_TRUE(CreateShortcutToPIDL(PathToPIDL(folder), QString(), folder + QStringLiteral("self"), &created));
    EXPECT_EQ(GetShellLinkTargetPIDL(created), PathToPIDL(folder));
    EXPECT_EQ(GetShellLinkTargetPIDLOfItem(PathToPIDL(created)), PathToPIDL(folder));
}

TEST(ShellLink, ExistingFilesAreNeverReplaced)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("noreplace"));
    ZMTest::WriteFile(folder + QStringLiteral("busy"), "keep");
    ZMTest::WriteFile(folder + QStringLiteral("Trash.desktop"), "keep too");
    // This link leads nowhere, so a check that follows links would take the name for free although
    // it is in use.
    QFile::link(folder + QStringLiteral("nowhere"), folder + QStringLiteral("dangling"));
    // Filled beforehand so that the empty string below shows that a failed call clears the result.
    QString created = QStringLiteral("stale"), error;

    EXPECT_FALSE(CreateShortcut(folder, QString(), folder + QStringLiteral("busy"), &created, &error));
    EXPECT_TRUE(created.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ZMTest::ReadFile(folder + QStringLiteral("busy")), "keep");
    EXPECT_FALSE(CreateShortcut(folder, QString(), folder + QStringLiteral("dangling")));
    // The wanted name "Trash" is free, but the link for a virtual target would be written to
    // Trash.desktop, which is taken. The check must therefore use the final name.
    EXPECT_FALSE(CreateShortcut(VirtualParsingName(ShellGuids::Trash), QString(), folder + QStringLiteral("Trash")));
    EXPECT_EQ(ZMTest::ReadFile(folder + QStringLiteral("Trash.desktop")), "keep too");
    // The proc file system lets nobody create files in it, so this fails even when the tests run
    // as root.
    EXPECT_FALSE(CreateShortcut(folder, QString(), QStringLiteral("/proc/zm-cannot-write-here")));
}

TEST(ShellLink, VirtualTargetsBecomeDesktopLinks)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("virtual"));
    const QString trash = VirtualParsingName(ShellGuids::Trash);
    QString created;
    ASSERT_TRUE(CreateShortcut(trash, QStringLiteral("Deleted things"), folder + QStringLiteral("My Trash"), &created));
    EXPECT_EQ(created, folder + QStringLiteral("My Trash.desktop"));
    const QString text = QString::fromUtf8(ZMTest::ReadFile(created));
    EXPECT_TRUE(text.contains(QStringLiteral("Type=Link")));
    EXPECT_TRUE(text.contains(QStringLiteral("URL=trash:///")));

    EXPECT_TRUE(IsShellLink(created));
    EXPECT_TRUE(GetShellLinkTarget(created).isEmpty()) << "a virtual target has no path";
    EXPECT_EQ(GetShellLinkTargetParsingName(created), trash);
    EXPECT_EQ(GetShellLinkTargetPIDL(created), PathToPIDL(trash));
    TShellLinkInfo info;
    ASSERT_TRUE(GetShellLinkInfo(created, info));
    EXPECT_EQ(info.Description, QStringLiteral("Deleted things"));

    ASSERT_TRUE(CreateShortcut(trash, QString(), folder + QStringLiteral("plain.desktop"), &created));
    EXPECT_FALSE(ZMTest::ReadFile(created).contains("Comment=")) << "no description, no comment";

    // A name that is not UTF-8 is the name written, byte for byte.
    const QString rawName = folder + ZMPathFromBytes(QByteArrayLiteral("caf\xE9 link"));
    ASSERT_TRUE(CreateShortcut(trash, QString(), rawName, &created));
    EXPECT_EQ(created, rawName + QStringLiteral(".desktop"));
    // Looks the file up by its raw bytes, which shows that the name on disk is the one returned.
    EXPECT_TRUE(ZMPosix::IsRegularFile(created));
    EXPECT_TRUE(IsShellLink(created));
    EXPECT_EQ(GetShellLinkTargetParsingName(created), trash);

    // A link written by another program, with only a file URL.
    ZMTest::WriteFile(folder + QStringLiteral("other.desktop"),
                      QStringLiteral("[Desktop Entry]\nType=Link\nName=o\nURL=file://%1\n").arg(folder).toUtf8());
    EXPECT_EQ(GetShellLinkTarget(folder + QStringLiteral("other.desktop")), folder);
}

TEST(ShellLink, MissingTargetsAndNonLinks)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("missing"));
    const QString target = folder + QStringLiteral("gone.txt");
    ZMTest::WriteFile(target, "x");
    QString created;
    ASSERT_TRUE(CreateShortcut(target, QString(), folder + QStringLiteral("to gone"), &created));
    // The target is removed only after the link has been made, which leaves a dangling symlink:
    // info, item-ID list and path must then all report no target.
    QFile::remove(target);
    TShellLinkInfo info;
    EXPECT_FALSE(GetShellLinkInfo(created, info));
    EXPECT_TRUE(GetShellLinkTargetPIDL(created).IsNone());
    EXPECT_TRUE(GetShellLinkTarget(created).isEmpty());

    // The content is that of a link but the name ends in .txt, so content alone must not make a
    // file a shortcut.
    ZMTest::WriteFile(folder + QStringLiteral("plain.txt"), "[Desktop Entry]\nType=Link\nURL=/\n");
    EXPECT_FALSE(IsShellLink(folder + QStringLiteral("plain.txt")));
    EXPECT_FALSE(GetShellLinkInfo(folder + QStringLiteral("plain.txt"), info));
}
