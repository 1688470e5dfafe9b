#include "platform/uPosixFiles.h"
#include "zmTestEnv.h"

#include <QHash>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void MakeLink(const QString &text, const QString &link)
{
    ASSERT_EQ(::symlink(text.toUtf8().constData(), link.toUtf8().constData()), 0) << link.toStdString();
}

// A link's target found through the folders its text leads to is what
// realpath(3) gives, whatever the text holds, also the second time, when the
// folders are known.
TEST(CanonicalLinkTarget, IsTheRealPathOfTheLinkForEveryKindOfText)
{
    const QString root = ZMPosix::CanonicalPath(ZMTest::NewTempFolder("links"));
    ASSERT_FALSE(root.isEmpty());
    for (const char *folder : {"/real", "/real/dir", "/real/inner", "/a", "/a/b", "/bin", "/etc", "/etc/alternatives"})
        ASSERT_EQ(::mkdir((root + folder).toUtf8().constData(), 0755), 0);
    for (const char *file : {"/real/file.txt", "/real/inner/x.txt", "/a/z.txt", "/z.txt", "/bin/tool"})
        ASSERT_TRUE(ZMTest::WriteFile(root + file, {})) << file;
    MakeLink("real", root + "/dirlink");
    MakeLink("a/b", root + "/deep");
    MakeLink("bin", root + "/binlink");
    MakeLink("../../real/file.txt", root + "/etc/alternatives/editor");

    struct TCase
    {
        const char *Name, *Text; // Text null: the absolute path of root/real/file.txt
        const char *Expected;    // under root; empty: no target; null: as realpath(3) alone says
    };
    const QString absolute = root + "/real/file.txt";
    const TCase cases[] = {
        {"same-folder", "tool", "/bin/tool"},
        {"up", "../real/file.txt", "/real/file.txt"},
        {"absolute", nullptr, "/real/file.txt"},
        {"chain", "up", "/real/file.txt"},
        {"chain-through-another-folder", "../etc/alternatives/editor", "/real/file.txt"},
        {"loop", "loop", ""},
        {"broken", "../nowhere/x", ""},
        {"to-folder", "../real/dir", "/real/dir"},
        {"trailing-slash", "../real/dir/", "/real/dir"},
        {"dot", ".", "/bin"},
        {"dot-dot", "..", nullptr},
        {"through-a-linked-folder", "../dirlink/inner/x.txt", "/real/inner/x.txt"},
        // The system takes ".." after a linked folder from where that link
        // leads (root/a/b/..), not by cutting the text (root/z.txt).
        {"dot-dot-after-a-linked-folder", "../deep/../z.txt", "/a/z.txt"},
        {"to-the-system-root", "/", nullptr},
    };
    for (const TCase &c : cases)
        MakeLink(c.Text ? QString::fromUtf8(c.Text) : absolute, root + "/bin/" + c.Name);

    QHash<QByteArray, QByteArray> folders;
    for (int pass = 0; pass < 2; ++pass) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (pass ? " (folders known)" : ""));
            for (const QString &via : {QStringLiteral("/bin/"), QStringLiteral("/binlink/")}) {
                const QString link = root + via + c.Name;
                const QString found = ZMPosix::CanonicalLinkTarget(link, folders);
                EXPECT_EQ(found, ZMPosix::CanonicalPath(link));
                if (c.Expected)
                    EXPECT_EQ(found, *c.Expected ? root + c.Expected : QString());
            }
        }
    }
    EXPECT_FALSE(folders.isEmpty());
    // Not a link: its own real path.
    EXPECT_EQ(ZMPosix::CanonicalLinkTarget(root + "/binlink/tool", folders), root + "/bin/tool");
}

// A link's text, read as it is stored: taken whole by a copy, and made an
// absolute path for its target; a path that is no link has none.
TEST(LinkText, ACopiedLinkKeepsItsTextAndTheTargetIsTakenFromTheLinksFolder)
{
    const QString root = ZMPosix::CanonicalPath(ZMTest::NewTempFolder("linktext"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "/sub/file.txt", {}));
    MakeLink("../sub/./file.txt", root + "/sub/link");
    int error = 0;
    ASSERT_TRUE(ZMPosix::CopyEntryNoFollow(root + "/sub/link", root + "/copy", &error)) << error;
    char text[64] = {};
    ASSERT_EQ(::readlink((root + "/copy").toUtf8().constData(), text, sizeof text - 1), 17);
    EXPECT_STREQ(text, "../sub/./file.txt");
    EXPECT_EQ(ZMPosix::SymLinkTarget(root + "/sub/link"), root + "/sub/file.txt");
    EXPECT_EQ(ZMPosix::SymLinkTarget(root + "/sub/link/"), root + "/sub/file.txt");
    EXPECT_TRUE(ZMPosix::SymLinkTarget(root + "/sub/file.txt").isEmpty());
    EXPECT_TRUE(ZMPosix::SymLinkTarget(root + "/sub/none").isEmpty());
}

} // namespace
