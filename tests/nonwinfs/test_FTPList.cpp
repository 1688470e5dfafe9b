// What servers list, read into entries: the LIST formats, MLSD facts, and
// the names that must never enter a listing.
#include "nonwinfs/uFTPList.h"
#include "platform/uPathBytes.h"

#include <gtest/gtest.h>

namespace {

// Feeds literal server output to the parsers and checks what comes back, with no server or
// connection involved. ParseLIST and ParseMLSD sort lines into three lists: Entries for what the
// pane may show, Refused for names that must stay out, and Unread for lines that did not fit.
// FTPMonthOfName is checked by itself on month words. The tests share only this fixed moment,
// which ParseLIST takes as the current time, so dates without a year resolve the same on whatever
// day the tests run.
const QDateTime Now(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime);

TEST(FTPList, ListFormats)
{
    struct TCase
    {
        const char *Line;
        const char *Name;
        bool Folder;
        // A folder is expected as 0 even where its line carries a number, such as 4096.
        quint64 Size;
        // A line that gives a year in place of a time yields midnight of that day.
        QDateTime Modified; // local time
    };
    // The month may come before or after the day, in English or French. A two-digit year such as
    // 19 means 2019, and 11:59PM becomes 23:59. Just one space separates the date from the name,
    // so a second one belongs to the name.
    const TCase cases[] = {
        {"-rw-r--r--    1 ftp      ftp          1234 Jan 05 10:30 notes.txt", "notes.txt", false, 1234,
         QDateTime(QDate(2026, 1, 5), QTime(10, 30))},
        {"drwxr-xr-x    2 ftp      ftp          4096 Dec 24  2019 old stuff", "old stuff", true, 0,
         QDateTime(QDate(2019, 12, 24), QTime(0, 0))},
        // A year-less date after today is last year's.
        {"-rw-r--r--    1 ftp      ftp             7 Nov 30 08:00 autumn", "autumn", false, 7,
         QDateTime(QDate(2025, 11, 30), QTime(8, 0))},
        {"-rw-r--r--    1 ftp         42 Feb  1 09:15 nogroup.bin", "nogroup.bin", false, 42,
         QDateTime(QDate(2026, 2, 1), QTime(9, 15))},
        {"-rw-r--r-- 1 ftp ftp 99 2024-07-08 17:45 iso.txt", "iso.txt", false, 99,
         QDateTime(QDate(2024, 7, 8), QTime(17, 45))},
        {"-rw-r--r--    1 ftp      ftp           500 15 févr. 11:11 février.txt", "février.txt", false, 500,
         QDateTime(QDate(2026, 2, 15), QTime(11, 11))},
        {"-rw-r--r--    1 ftp      ftp           501 août 03  2021 vacances", "vacances", false, 501,
         QDateTime(QDate(2021, 8, 3), QTime(0, 0))},
        {"-rw-r--r--    1 ftp      ftp           502 juil. 04  2021 juillet", "juillet", false, 502,
         QDateTime(QDate(2021, 7, 4), QTime(0, 0))},
        {"12-31-19  11:59PM       <DIR>          Windows Folder", "Windows Folder", true, 0,
         QDateTime(QDate(2019, 12, 31), QTime(23, 59))},
        {"01-02-2020  01:05AM                 3456 report.doc", "report.doc", false, 3456,
         QDateTime(QDate(2020, 1, 2), QTime(1, 5))},
        {"-rw-r--r--    1 ftp      ftp             1 Mar 01 00:00  leading space", " leading space", false, 1,
         QDateTime(QDate(2026, 3, 1), QTime(0, 0))},
        // Numeric owner and group: an ls line, not the short form with a year.
        {"-rw-r--r--    1 1000     1000           12 Jan 05 10:30 ids.txt", "ids.txt", false, 12,
         QDateTime(QDate(2026, 1, 5), QTime(10, 30))},
        // The short form: perms, three ignored characters, size, time or year, day, month name.
        {"drwxr-xr-x abc4096 10:30 05 jan projects", "projects", true, 0, QDateTime(QDate(2026, 1, 5), QTime(10, 30))},
        {"-rw-r--r--   x  77 2021 03 déc old notes", "old notes", false, 77, QDateTime(QDate(2021, 12, 3), QTime(0, 0))},
    };
    for (const TCase &c : cases) {
        // Each line is a listing of its own, because formats compete within one listing and the
        // rarer ones would be dropped.
        const TFTPListing listing = ParseLIST(QByteArray(c.Line) + "\r\n", Now);
        // Stops the test here, since first() must not be called on an empty list.
        ASSERT_EQ(listing.Entries.size(), 1) << c.Line;
        const TFTPListEntry &e = listing.Entries.first();
        EXPECT_EQ(e.Name, QString::fromUtf8(c.Name)) << c.Line;
        EXPECT_EQ(e.IsFolder, c.Folder) << c.Line;
        EXPECT_EQ(e.Size, c.Size) << c.Line;
        EXPECT_EQ(e.Modified, c.Modified) << c.Line;
        // Equality of two QDateTime values compares the moment, so a UTC value for the same
        // instant would pass the check above; the time spec needs its own.
        EXPECT_EQ(e.Modified.timeSpec(), Qt::LocalTime) << c.Line;
    }
}

TEST(FTPList, TotalDotsLinksAndUnsafeNamesNeverEnter)
{
    // The lone CR in "bad\rname" must not end the line, or half a name could pass as a whole one.
    // The bytes ff and fe never occur in UTF-8, so the last name tests raw bytes.
    const QByteArray data = "total 12\r\n"
                            "drwxr-xr-x    2 ftp ftp 4096 Jan 01 10:00 .\r\n"
                            "drwxr-xr-x    2 ftp ftp 4096 Jan 01 10:00 ..\r\n"
                            "lrwxrwxrwx    1 ftp ftp    9 Jan 01 10:00 docs -> /srv/docs\r\n"
                            "lrwxrwxrwx    1 ftp ftp   10 Jan 01 10:00 readme -> README.txt\r\n"
                            "-rw-r--r--    1 ftp ftp    3 Jan 01 10:00 a/b\r\n"
                            "-rw-r--r--    1 ftp ftp    3 Jan 01 10:00 ..hidden..\r\n"
                            "-rw-r--r--    1 ftp ftp    3 Jan 01 10:00 bad\rname\r\n"
                            "-rw-r--r--    1 ftp ftp    3 Jan 01 10:00 \xff\xferaw\r\n";
    const TFTPListing listing = ParseLIST(data, Now);
    QStringList names;
    for (const TFTPListEntry &e : listing.Entries)
        names << e.Name;
    // Only the exact names "." and ".." are barred, so "..hidden.." stays. The checks below index
    // the entries in this order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("docs"), QStringLiteral("readme"), QStringLiteral("..hidden.."),
                                  ZMPathFromBytes("\xff\xferaw")}));
    EXPECT_TRUE(listing.Entries[0].IsLink);
    // Both links begin with "l", so that letter cannot tell a link to a folder from a link to a
    // file.
    EXPECT_TRUE(listing.Entries[0].IsFolder);
    EXPECT_EQ(listing.Entries[0].LinkTarget, QByteArray("/srv/docs"));
    EXPECT_TRUE(listing.Entries[1].IsLink);
    EXPECT_FALSE(listing.Entries[1].IsFolder);
    // The name must turn back into the very bytes the server sent, or later commands would name
    // another file.
    EXPECT_EQ(ZMPathToBytes(listing.Entries[3].Name), QByteArray("\xff\xferaw"));
    // The "total" line counts neither as an entry nor as refused: nine lines give four entries and
    // four refusals.
    EXPECT_EQ(listing.Refused.size(), 4); // ".", "..", "a/b", the CR
}

TEST(FTPList, MinorityFormatIsDropped)
{
    // The ls form fits two lines and the DOS form one, so the whole listing is read as ls, though
    // the third line would be readable alone.
    const QByteArray data = "-rw-r--r-- 1 ftp ftp 1 Jan 01 10:00 one\r\n"
                            "-rw-r--r-- 1 ftp ftp 2 Jan 01 10:00 two\r\n"
                            "01-02-20  01:05AM                 3 stray\r\n";
    const TFTPListing listing = ParseLIST(data, Now);
    ASSERT_EQ(listing.Entries.size(), 2);
    EXPECT_EQ(listing.Unread.size(), 1);
    // On a tie the format tried first wins: the ls form before the short one.
    const TFTPListing tie = ParseLIST("-rw-r--r-- 1 ftp ftp 2 Jan 01 10:00 long.txt\r\n"
                                      "-rw-r--r-- abc7 10:30 05 jan short.txt\r\n",
                                      Now);
    ASSERT_EQ(tie.Entries.size(), 1);
    EXPECT_EQ(tie.Entries.first().Name, QStringLiteral("long.txt"));
    EXPECT_EQ(tie.Unread, QStringList{QStringLiteral("-rw-r--r-- abc7 10:30 05 jan short.txt")});
}

TEST(FTPList, MLSDFacts)
{
    // The first two lines, the folder itself and its parent, are left out without counting as
    // refused. The name starts after the first space and keeps its own spaces; the fraction .123
    // becomes 123 milliseconds.
    const QByteArray data = "type=cdir;modify=20260101000000; /pub\r\n"
                            "type=pdir;modify=20260101000000; ..\r\n"
                            "type=dir;modify=20250102030405;perm=flcdmpe; folder\r\n"
                            "type=file;size=77;modify=20251231235959.123;UNIX.mode=0644; file name.txt\r\n"
                            "type=OS.unix=slink:/etc;modify=20250101000000; etc-link\r\n"
                            "type=file;size=1; sub/dir\r\n"
                            "type=file;size=1; .\r\n"
                            "no facts here\r\n";
    // No current time is passed, as the modify fact carries its full year.
    const TFTPListing listing = ParseMLSD(data);
    ASSERT_EQ(listing.Entries.size(), 3);
    EXPECT_TRUE(listing.Entries[0].IsFolder);
    EXPECT_EQ(listing.Entries[0].Permissions, QStringLiteral("flcdmpe"));
    const TFTPListEntry &file = listing.Entries[1];
    EXPECT_EQ(file.Name, QStringLiteral("file name.txt"));
    EXPECT_EQ(file.Size, 77u);
    // MLSD times are UTC.
    EXPECT_EQ(file.Modified, QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 123), Qt::UTC));
    // Without a perm fact, the UNIX.mode value fills this field.
    EXPECT_EQ(file.Permissions, QStringLiteral("0644"));
    EXPECT_TRUE(listing.Entries[2].IsLink);
    // The value of this type fact holds a "=" itself, so the fact must be split at its first one;
    // the target follows the colon.
    EXPECT_EQ(listing.Entries[2].LinkTarget, QByteArray("/etc"));
    // These are "sub/dir" and ".", refused under the same rule as in LIST.
    EXPECT_EQ(listing.Refused.size(), 2);
    EXPECT_EQ(listing.Unread, QStringList{QStringLiteral("no facts here")});
}

TEST(FTPList, MonthNames)
{
    // Case and a closing dot do not matter. "jui" begins both juin and juillet and counts as June,
    // so July needs at least "juil" or the English "jul". Unknown or empty text gives 0, which is
    // no month.
    const std::pair<const char *, int> cases[] = {
        {"Jan", 1}, {"feb", 2}, {"DEC", 12}, {"janv.", 1}, {"fév", 2}, {"févr.", 2}, {"mars", 3}, {"avr.", 4},
        {"mai", 5}, {"juin", 6}, {"jui", 6}, {"juil.", 7}, {"jul", 7}, {"août", 8}, {"aoû", 8}, {"sept.", 9}, {"déc.", 12},
        {"xyz", 0}, {"", 0},
    };
    for (const auto &[name, month] : cases)
        EXPECT_EQ(FTPMonthOfName(QString::fromUtf8(name)), month) << name;
}

} // namespace
