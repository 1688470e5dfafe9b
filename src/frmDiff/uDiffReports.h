#pragma once
// The reports of the comparison tool, written as UTF-8 text with every line
// ended by CR LF: a unified diff without context lines for two texts (a valid
// patch: GNU patch applied to the left file gives the right one) and a list
// of the compared pairs with their verdicts for two folders.
#include "frmDiff/trdCompare.h"

#include <QDateTime>
#include <QStringList>

// A text as the report sees it: its lines without their line breaks, and
// whether the last line ends with one.
struct TReportText
{
    QString Path;
    QStringList Lines;
    bool FinalLineBreak = true;
    QDateTime Modified; // invalid: unknown
};

// "yyyy-mm-dd hh:nn:ss.zzz +hhmm" of a local instant, with the zone offset in
// force at that instant; an invalid time gives the zero date.
QString ReportTimeStamp(const QDateTime &time);

// The report of two texts; without a comparison only the two header lines.
QByteArray BuildTextDiffReport(const TReportText &left, const TReportText &right, bool compared);
// The report of a folder comparison, stamped with the given time.
QByteArray BuildFolderDiffReport(const TDirComparison &comparison, const QDateTime &now);

// Writes a report over the file; false with the reason in error.
bool WriteReportFile(const QString &path, const QByteArray &report, QString &error);
