/*
 * Checks how a command line typed as text becomes a program and a list of arguments, and how file
 * names are put into its placeholders. Splitting comes first and filling second, so blanks or
 * quotes in a file name cannot change the number of arguments.
 */
#include "Utils/uCommandLine.h"
#include "Utils/uSettingsLists.h"
#include "zmTestEnv.h"

#include <gtest/gtest.h>

TEST(CommandLine, SplitIntoProgramAndArguments)
{
    struct TCase { const char *Line; TProgramCommand Expected; };
    // Only double quotes group words, and they may start inside one: a"b c"d is "ab cd". Single
    // quotes and shell signs are ordinary text, so 'echo; rm' becomes two arguments.
    const TCase cases[] = {
        {"gedit", {"gedit", {}}},
        {"  /usr/bin/ed -n %1  ", {"/usr/bin/ed", {"-n", "%1"}}},
        {"\"/opt/My Editor/ed\" --new \"%1\"", {"/opt/My Editor/ed", {"--new", "%1"}}},
        {"ed a\"b c\"d", {"ed", {"ab cd"}}},
        {"ed \"\" x", {"ed", {"x"}}},
        {"ed \"unclosed arg", {"ed", {"unclosed arg"}}},
        {"sh -c 'echo; rm' | cat > /tmp/x", {"sh", {"-c", "'echo;", "rm'", "|", "cat", ">", "/tmp/x"}}},
        {"", {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(c.Line)), c.Expected);
    }
}

TEST(CommandLine, UnquotedProgramPathWithBlanks)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("my tools"));
    const QString program = folder + QStringLiteral("the editor");
    // The file must exist, because its existence decides whether the blanks belong to the
    // program's path.
    ASSERT_TRUE(ZMTest::WriteFile(program, "#!/bin/sh\n"));
    EXPECT_EQ(SplitCommandLine(program + QStringLiteral(" -n %1")), (TProgramCommand{program, {"-n", "%1"}}));
    // A path that does not exist is cut at the first blank.
    EXPECT_EQ(SplitCommandLine(QStringLiteral("/no/such dir/ed x")).Program, QStringLiteral("/no/such"));
}

TEST(CommandLine, PlaceholdersAreFilledPerArgument)
{
    // The "%2" inside the first value stays as it is, so inserted text is not scanned again. "%3"
    // has no value and becomes empty; a lone percent sign is kept.
    EXPECT_EQ(SubstitutePlaceholders({"%1", "--right=%2", "%3", "100%"}, {"/a b/left %2.txt", "/r"}),
              (QStringList{"/a b/left %2.txt", "--right=/r", "", "100%"}));
    EXPECT_TRUE(HasPlaceholder({"x", "a%1b"}, 1));
    EXPECT_FALSE(HasPlaceholder({"x", "%2"}, 1));
}

TEST(CommandLine, EditorCommandExpansion)
{
    // Without "%1" the file is appended as its own argument.
    EXPECT_EQ(ExpandEditorCommand(QStringLiteral("/usr/bin/ed"), QStringLiteral("/t/a b.txt")),
              (TProgramCommand{"/usr/bin/ed", {"/t/a b.txt"}}));
    EXPECT_EQ(ExpandEditorCommand(QStringLiteral("ed --file=\"%1\" -x"), QStringLiteral("/t/q\"uote")),
              (TProgramCommand{"ed", {"--file=/t/q\"uote", "-x"}}));
    EXPECT_EQ(ExpandEditorCommand(QStringLiteral("ed %1 %1"), QStringLiteral("f")), (TProgramCommand{"ed", {"f", "f"}}));
}
