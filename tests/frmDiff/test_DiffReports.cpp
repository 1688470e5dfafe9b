// The text report is a valid patch: GNU patch applied to the left file gives
// the right file, for a table of pairs; hunk headers and time stamps.
#include "frmDiff/frmDiffText.h"
#include "frmDiff/uDiffReports.h"

#include "zmTestEnv.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

TReportText TextOf(const QByteArray &content, const QString &path)
{
    TReportText text;
    text.Path = path;
    QString body = QString::fromUtf8(content);
    text.FinalLineBreak = body.isEmpty() || body.endsWith(QLatin1Char('\n'));
    if (text.FinalLineBreak && !body.isEmpty())
        body.chop(1);
    if (!content.isEmpty())
        text.Lines = body.split(QLatin1Char('\n'));
    return text;
}

QStringList Body(const QByteArray &report)
{
    QStringList lines = QString::fromUtf8(report).split(QStringLiteral("\r\n"));
    return lines.mid(2, lines.size() - 3); // without the headers and the final empty piece
}

// Applies the report with GNU patch to a copy of the left file; the result.
QByteArray Patched(const QString &folder, const QByteArray &left, const QByteArray &report, QString &log)
{
    const QString target = folder + QStringLiteral("target"), patchFile = folder + QStringLiteral("report.diff");
    EXPECT_TRUE(ZMTest::WriteFile(target, left));
    EXPECT_TRUE(ZMTest::WriteFile(patchFile, report));
    QProcess patch;
    patch.start(QStringLiteral("patch"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-F0"),
                                          QStringLiteral("-i"), patchFile, target});
    EXPECT_TRUE(patch.waitForFinished(10000));
    log = QString::fromLocal8Bit(patch.readAllStandardOutput() + patch.readAllStandardError());
    EXPECT_EQ(patch.exitCode(), 0) << log.toStdString();
    return ZMTest::ReadFile(target);
}

} // namespace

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
    const QByteArray left = "one\ntwo\nthree\nfour", right = "one\n2\nthree\nfour\nfive\n";
    ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("l.txt"), left));
    ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("r.txt"), right));
    TFrameDiffTxt frame;
    frame.OpenFile1(folder + QStringLiteral("l.txt"));
    frame.OpenFile2(folder + QStringLiteral("r.txt"));
    QSignalSpy compared(&frame, &TFrameDiffTxt::OnCompared);
    frame.DoCompare();
    ASSERT_TRUE(compared.wait(10000));
    const QString reportPath = folder + QStringLiteral("DiffReport.txt");
    QString error;
    ASSERT_TRUE(frame.SaveDiffReport(reportPath, error)) << error.toStdString();
    const QByteArray report = ZMTest::ReadFile(reportPath);
    EXPECT_TRUE(report.startsWith("--- " + (folder + QStringLiteral("l.txt")).toUtf8() + ' '));
    QString log;
    EXPECT_EQ(Patched(folder, left, report, log), right) << report.constData();
    EXPECT_FALSE(frame.SaveDiffReport(folder + QStringLiteral("missing/DiffReport.txt"), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DiffReports, TimeStampsCarryTheOffsetOfTheirInstant)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 30, 5, 7), Qt::UTC);
    const QDateTime summer(QDate(2024, 7, 15), QTime(12, 30, 5, 7), Qt::UTC);
    EXPECT_EQ(ReportTimeStamp(winter), QStringLiteral("2024-01-15 13:30:05.007 +0100"));
    EXPECT_EQ(ReportTimeStamp(summer), QStringLiteral("2024-07-15 14:30:05.007 +0200"));
    EXPECT_EQ(ReportTimeStamp(QDateTime()), QStringLiteral("1899-12-30 00:00:00.000 +0000"));
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}
