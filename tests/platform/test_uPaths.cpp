/*
 * Runs a table of paths through both slash helpers: a slash is added only where a non-empty path
 * lacks one, and removal strips repeated trailing slashes but leaves the root's own.
 */
#include "platform/uPaths.h"

#include <gtest/gtest.h>

TEST(TrailingSlash, OneRuleForEveryPath)
{
    struct TCase
    {
        const char *Path, *With, *Without;
    };
    const TCase cases[] = {
        {"", "", ""}, // names nothing: never becomes the root
        {"/", "/", "/"},
        {"//", "//", "/"},
        {"/a", "/a/", "/a"},
        {"/a/", "/a/", "/a"},
        {"/a//", "/a//", "/a"},
        {"a", "a/", "a"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(IncludeTrailingSlash(QString::fromLatin1(c.Path)), QString::fromLatin1(c.With)) << c.Path;
        EXPECT_EQ(ExcludeTrailingSlash(QString::fromLatin1(c.Path)), QString::fromLatin1(c.Without)) << c.Path;
    }
}
