// The text report is a valid patch: GNU patch applied to the left file gives
// the right file, for a table of pairs; hunk headers and time stamps.
#include "frmDiff/frmDiffText.h"
#include "frmDiff/uDiffReports.h"
#include "platform/uPathBytes.h"

#include "zmTestEnv.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Splits file content into the form the report takes: lines without their breaks, plus a flag for
// the last break. "a\nb\n" and "a\nb" both give the lines a and b and differ only in
// FinalLineBreak.
TReportText TextOf(const QByteArray &content, const QString &path)
{
    TReportText text;
    text.Path = path;
    QString body = QString::fromUtf8(content);
    text.FinalLineBreak = body.isEmpty() || body.endsWith(QLatin1Char('\n'));
    // Without removing the last break, split would add an empty line that the file does not have.
    if (text.FinalLineBreak && !body.isEmpty())
        body.chop(1);
    // Tests the content and not the shortened body: a file of just "\n" has one empty line, while
    // an empty file has none, though split would return one empty piece for both.
    if (!content.isEmpty())
        text.Lines = body.split(QLatin1Char('\n'));
    return text;
}

QStringList Body(const QByteArray &report)
{
    QStringList lines = QString::fromUtf8(report).split(QStringLiteral("\r\n"));
    // A report of only two headers splits into three pieces, so the length is 0 and the body comes
    // out empty.
    return lines.mid(2, lines.size() - 3); // without the headers and the final empty piece
}

// Applies the report with GNU patch to a copy of the left file; the result.
QByteArray Patched(const QString &folder, const QByteArray &left, const QByteArray &report, QString &log)
{
    // The folder is joined without a separator, so callers must pass it with its final slash.
    const QString target = folder + QStringLiteral("target"), patchFile = folder + QStringLiteral("report.diff");
    // The checks here are EXPECT because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(ZMTest::WriteFile(target, left));
    EXPECT_TRUE(ZMTest::WriteFile(patchFile, report));
    QProcess patch;
    // -F0 forbids fuzz, so a hunk whose old lines do not match exactly is rejected, and -f keeps
    // patch from asking questions. The target is named on the command line, so the names in the
    // report headers play no part here.
    patch.start(QStringLiteral("patch"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-F0"),
                                          QStringLiteral("-i"), patchFile, target});
    EXPECT_TRUE(patch.waitForFinished(10000));
    log = QString::fromLocal8Bit(patch.readAllStandardOutput() + patch.readAllStandardError());
    EXPECT_EQ(patch.exitCode(), 0) << log.toStdString();
    return ZMTest::ReadFile(target);
}

// Writes a file by its raw name, which QFile cannot take when it is not UTF-8.
void WriteRaw(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GE(fd, 0) << path.constData();
    EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

// Counterpart of WriteRaw for short files: it reads once and returns at most 64 bytes, so longer
// content would come back cut.
QByteArray ReadRaw(const QByteArray &path)
{
    QByteArray content(64, '\0');
    const int fd = ::open(path.constData(), O_RDONLY);
    const ssize_t got = fd >= 0 ? ::read(fd, content.data(), size_t(content.size())) : -1;
    if (fd >= 0)
        ::close(fd);
    // A failed open or read leaves -1 in got, which is raised to 0 and gives an empty result.
    return content.left(qMax<ssize_t>(got, 0));
}

// Runs a program inside the folder, so relative file names, including those in a patch header,
// resolve there. The exit code is not checked; callers judge by the output or the resulting files.
QByteArray RunTool(const QString &program, const QStringList &args, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(10000));
    return process.readAllStandardOutput() + process.readAllStandardError();
}

} // namespace

// Names in the UTF-8 report: as they are when they are plain UTF-8 text, in
// double quotes with C escapes when they hold a blank, a quote, a backslash,
// a control character or a byte that is not UTF-8; GNU patch finds each file
// by the name its header gives.
TEST(DiffReports, NamesAreWrittenAsTextAndEscapedOnlyWhereTheyAreNotText)
{
    // Written is the expected text after "--- ". Bytes without a letter escape become a backslash
    // and three octal digits, as 0xe9 becomes \351. Valid UTF-8 letters stay readable even inside
    // quotes, as the blank in the fifth name shows.
    const struct
    {
        QByteArray Name, Written;
    } cases[] = {
        {"plain-name.txt", "plain-name.txt"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},             // "été"
        {"\xe6\x97\xa5\xf0\x9f\x98\x80", "\xe6\x97\xa5\xf0\x9f\x98\x80"}, // three and four bytes
        {"two words", "\"two words\""},
        {"\xc3\xa9 t\xc3\xa9", "\"\xc3\xa9 t\xc3\xa9\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"cr\rlf\n+++ forged", "\"cr\\rlf\\n+++ forged\""},
        {"tab\tbell\a\x01", "\"tab\\tbell\\a\\001\""},
        {"quote\"back\\slash", "\"quote\\\"back\\\\slash\""},
        {"caf\xe9", "\"caf\\351\""},                             // Latin-1, not UTF-8
        {"c1\xc2\x85x", "\"c1\\302\\205x\""},                    // a control character of UTF-8
        {"over\xc0\xaflong", "\"over\\300\\257long\""},
        {"cut\xe6\x97", "\"cut\\346\\227\""},
        {"del\x7f$*?'", "\"del\\177$*?'\""},
    };
    // The texts carry no time, so their header ends with the stamp of a null date. Searching for
    // it finds the end of the name, which blanks or line breaks cannot do since names may contain
    // them.
    const QByteArray stamp = " " + ReportTimeStamp(QDateTime()).toUtf8() + "\r\n";
    for (const auto &c : cases) {
        // Percent encoding keeps control characters and invalid bytes readable in a failure
        // message.
        SCOPED_TRACE(c.Name.toPercentEncoding().constData());
        const QByteArray ours = BuildTextDiffReport(TextOf("old\n", ZMPathFromBytes(c.Name)),
                                                    TextOf("new\n", ZMPathFromBytes(c.Name + ".new")), true);
        EXPECT_EQ(ours.left(ours.indexOf(stamp)), "--- " + c.Written);
        const QString at = ZMTest::NewTempFolder(QStringLiteral("quoted"));
        WriteRaw(ZMPathToBytes(at) + c.Name, "old\n");
        ASSERT_TRUE(ZMTest::WriteFile(at + QStringLiteral("report.diff"), ours));
        // No target is given, so patch has to find the file through the header. The ".new" name is
        // never created, which leaves the left name as the one to match.
        const QByteArray log = RunTool(QStringLiteral("patch"), {QStringLiteral("-s"), QStringLiteral("-p0"), QStringLiteral("-i"),
                                                                 QStringLiteral("report.diff")}, at);
        EXPECT_EQ(ReadRaw(ZMPathToBytes(at) + c.Name), "new\n") << log.constData();
    }
}

TEST(DiffReports, PatchTargetsTheFileTheReportNamesEvenWithLineBreaksInIt)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("forged"));
    // Written raw, the left name would end its header line and make a second
    // one naming "victim".
    const QByteArray left = "notes 1899-12-30 00:00:00.000 +0000\n+++ victim", right = left + ".new";
    // Both files hold the same text, so the hunk would fit either one and only the name in the
    // header decides which is changed.
    WriteRaw(ZMPathToBytes(folder) + left, "old\n");
    WriteRaw(ZMPathToBytes(folder) + "victim", "old\n");
    const QByteArray report = BuildTextDiffReport(TextOf("old\n", ZMPathFromBytes(left)),
                                                  TextOf("new\n", ZMPathFromBytes(right)), true);
    ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("report.diff"), report));
    // The dry run changes nothing, so the real run below still starts from "old". The left name
    // itself ends in "victim", which is why the check looks for the word directly before a line
    // break.
    const QByteArray dryRun = RunTool(QStringLiteral("patch"), {QStringLiteral("--dry-run"), QStringLiteral("-p0"),
                                                                QStringLiteral("-i"), QStringLiteral("report.diff")}, folder);
    EXPECT_FALSE(dryRun.contains("victim\n")) << dryRun.constData();
    RunTool(QStringLiteral("patch"), {QStringLiteral("-s"), QStringLiteral("-p0"), QStringLiteral("-i"),
                                      QStringLiteral("report.diff")}, folder);
    EXPECT_EQ(ZMTest::ReadFile(folder + QStringLiteral("victim")), "old\n");
    EXPECT_EQ(ZMTest::ReadFile(folder + ZMPathFromBytes(left)), "new\n");
}

TEST(DiffReports, HunkHeadersOfOneChangeEach)
{
    const struct
    {
        QByteArray Left, Right;
        QStringList Body;
    } cases[] = {
        {"a\nb\nc\n", "a\nx\nc\n", {"@@ -2,1 +2,1 @@", "-b", "+x"}},
        {"a\nb\n", "a\nx\nb\n", {"@@ -1,0 +2,1 @@", "+x"}},
        {"a\nb\nc\n", "a\nc\n", {"@@ -2,1 +1,0 @@", "-b"}},
        {"a\nb", "a\nb\n", {"@@ -2,1 +2,1 @@", "-b", "\\ No newline at end of file", "+b"}},
        {"", "", {}},
    };
    for (const auto &c : cases) {
        const QByteArray report = BuildTextDiffReport(TextOf(c.Left, QStringLiteral("L")), TextOf(c.Right, QStringLiteral("R")), true);
        // Body drops the two header lines, so names and time stamps do not matter in this table.
        EXPECT_EQ(Body(report), c.Body) << c.Left.constData() << " | " << c.Right.constData();
    }
    // Before a comparison: only the headers.
    EXPECT_EQ(QString::fromUtf8(BuildTextDiffReport(TextOf("a\n", "L"), TextOf("b\n", "R"), false)).count(QStringLiteral("\r\n")), 2);
}

TEST(DiffReports, PatchAppliedToTheLeftFileGivesTheRightFile)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("patch"));
    QByteArray longLeft, longRight;
    for (int i = 0; i < 300; ++i) {
        longLeft += "line " + QByteArray::number(i) + '\n';
        if (i % 37 == 5)
            longRight += "inserted " + QByteArray::number(i) + '\n';
        if (i % 23 != 7)
            longRight += (i % 41 == 3 ? "changed " : "line ") + QByteArray::number(i) + '\n';
    }
    // Covers an empty file on either side and a missing final break on the left, the right or
    // both. The long pair runs in both directions, so its insertions also serve as deletions.
    const QList<QPair<QByteArray, QByteArray>> pairs = {
        {"a\nb\nc\n", "a\nx\nc\n"},
        {"a\nb\n", "a\nx\nb\n"},
        {"a\nb\nc\n", "a\nc\n"},
        {"", "a\nb\n"},
        {"a\nb\n", ""},
        {"a\nb", "a\nb\n"},
        {"a\nb\n", "a\nb"},
        {"a\nb", "a\nc"},
        {"x\n", "y\nz\n"},
        {"1\n2\n3\n4\n5\n", "0\n1\n2b\n3\n5\n6\n"},
        {"same\nSAME  \n", "same\nsame\n"}, // aligned lines that differ in case and blanks
        {longLeft, longRight},
        {longRight, longLeft},
    };
    for (const auto &[left, right] : pairs) {
        // The report ends its lines with CR LF while these files use LF alone, so equality also
        // shows that no CR reaches the patched file.
        const QByteArray report = BuildTextDiffReport(TextOf(left, folder + QStringLiteral("l")),
                                                      TextOf(right, folder + QStringLiteral("r")), true);
        QString log;
        EXPECT_EQ(Patched(folder, left, report, log), right) << left.left(40).constData() << " -> "
                                                              << right.left(40).constData() << "\n"
                                                              << report.constData();
    }
}

TEST(DiffReports, TextFrameSavesAReportThatPatchAccepts)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("framereport"));
    // The left file lacks its final break, so "four" has to be replaced as well as "five" added.
    const QByteArray left = "one\ntwo\nthree\nfour", right = "one\n2\nthree\nfour\nfive\n";
    ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("l.txt"), left));
    ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("r.txt"), right));
    TFrameDiffTxt frame;
    frame.OpenFile1(folder + QStringLiteral("l.txt"));
    frame.OpenFile2(folder + QStringLiteral("r.txt"));
    // The spy must exist before the comparison starts. Its wait counts only signals that arrive
    // while it runs, so the test relies on OnCompared coming through the event loop after
    // DoCompare has returned.
    QSignalSpy compared(&frame, &TFrameDiffTxt::OnCompared);
    frame.DoCompare();
    ASSERT_TRUE(compared.wait(10000));
    const QString reportPath = folder + QStringLiteral("DiffReport.txt");
    QString error;
    ASSERT_TRUE(frame.SaveDiffReport(reportPath, error)) << error.toStdString();
    const QByteArray report = ZMTest::ReadFile(reportPath);
    // The blank after the path separates it from the time stamp; a path that itself held blanks
    // would be quoted and fail this check.
    EXPECT_TRUE(report.startsWith("--- " + (folder + QStringLiteral("l.txt")).toUtf8() + ' '));
    QString log;
    EXPECT_EQ(Patched(folder, left, report, log), right) << report.constData();
    // The folder "missing" was never created, so saving has to return false and fill in the error
    // text.
    EXPECT_FALSE(frame.SaveDiffReport(folder + QStringLiteral("missing/DiffReport.txt"), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DiffReports, TimeStampsCarryTheOffsetOfTheirInstant)
{
    // TZ applies to the whole process, so the old value is kept and put back for later tests. The
    // checks between are EXPECT, which do not leave the test early and skip that step.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed TZ before local times are computed.
    tzset();
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 30, 5, 7), Qt::UTC);
    const QDateTime summer(QDate(2024, 7, 15), QTime(12, 30, 5, 7), Qt::UTC);
    // 12:30 UTC is 13:30 in Berlin in January and 14:30 in July, so the offset must come from the
    // date being written and not from the current one. The 7 milliseconds are padded to three
    // digits.
    EXPECT_EQ(ReportTimeStamp(winter), QStringLiteral("2024-01-15 13:30:05.007 +0100"));
    EXPECT_EQ(ReportTimeStamp(summer), QStringLiteral("2024-07-15 14:30:05.007 +0200"));
    EXPECT_EQ(ReportTimeStamp(QDateTime()), QStringLiteral("1899-12-30 00:00:00.000 +0000"));
    // A null value means TZ was not set at all, which differs from set but empty, so it is removed
    // rather than written back as an empty string.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}
