#include "platform/uZMRemoval.h"
#include "zmTestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// Removal below a base folder never passes through a linked folder: a
// "Resources" that is a link leaves the files it points to alone.
TEST(Removal, BelowBaseRefusesLinkedIntermediateFolders)
{
    const QString base = ZMTest::NewTempFolder(QStringLiteral("base"));
    const QString outside = ZMTest::NewTempFolder(QStringLiteral("outside"));
    ASSERT_TRUE(ZMTest::WriteFile(outside + QStringLiteral("SSL-TLS/keep.dll"), "x"));
    ASSERT_TRUE(ZMTest::WriteFile(outside + QStringLiteral("old.dll"), "x"));
    ASSERT_TRUE(QFile::link(outside, base + QStringLiteral("Resources")));

    EXPECT_FALSE(RemoveTreeBelowNoFollow(base, QStringLiteral("Resources/SSL-TLS")));
    EXPECT_FALSE(RemoveFileBelowNoFollow(base, QStringLiteral("Resources/old.dll")));
    EXPECT_FALSE(RemoveFileBelowNoFollow(base, QStringLiteral("../outside-1/old.dll")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("SSL-TLS/keep.dll")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("old.dll")));

    // Through real folders the same calls remove what they name.
    ASSERT_TRUE(ZMTest::WriteFile(base + QStringLiteral("Lang/Old/a.lng"), "x"));
    ASSERT_TRUE(ZMTest::WriteFile(base + QStringLiteral("Lang/b.lng"), "x"));
    EXPECT_TRUE(RemoveTreeBelowNoFollow(base, QStringLiteral("Lang/Old")));
    EXPECT_TRUE(RemoveFileBelowNoFollow(base, QStringLiteral("Lang/b.lng")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("Lang/Old")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("Lang/b.lng")));
}
