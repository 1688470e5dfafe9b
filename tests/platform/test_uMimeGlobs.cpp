// The dotless globs read from the shared MIME database's globs2 files.
#include "platform/uMimeGlobs.h"

#include <gtest/gtest.h>

TEST(MimeGlobs, OnlyGlobsWithoutADotAreKept)
{
    const QByteArray text = "# comment: 50:x/y:skipped\n"
                            "50:text/x-makefile:makefile\n"
                            "50:text/plain:*.txt\n"
                            "50:application/x-core:core:cs\n"
                            "50:application/x-core:core\n"
                            "10:text/x-readme:readme*\n"
                            "broken line\n"
                            "50:application/x-trash:*~\n";
    EXPECT_EQ(ParseGlobsWithoutDot(text), (QStringList{"makefile", "core", "readme*", "*~"}));
}

TEST(MimeGlobs, TheInstalledDatabaseHasTheUsualOnes)
{
    // shared-mime-info is a dependency of the build: its globs are there.
    EXPECT_TRUE(MimeGlobsWithoutDot().contains(QStringLiteral("makefile")));
    for (const QString &glob : MimeGlobsWithoutDot())
        EXPECT_FALSE(glob.contains(u'.')) << glob.toStdString();
}
