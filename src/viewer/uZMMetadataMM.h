#pragma once
// The info pane's list for one file: per selected group a header line, then
// one indented line per tag with its description and value, from the
// metadata reader's answer.
#include <QList>
#include <QString>

class TExifToolStayOpen;

struct TZMMetadataLine
{
    QString Name;
    QString Value;
    bool IsHeader = false; // a group header: its value is "-"
};
using TZMMetadataList = QList<TZMMetadataLine>;

// Fills the list for the file; false (and one error line) when the reader
// did not answer. The process-wide reader unless another is given.
bool FillMetadataList(const QString &filename, TZMMetadataList &list, TExifToolStayOpen *client = nullptr);
// The list of the reader's current answer; answered false gives the error line.
TZMMetadataList MetadataListOfAnswer(const TExifToolStayOpen &reader, bool answered);

// The process-wide reader as the viewer uses it: exiftool from the
// program's Resources/ExifTool folder, else the system's; the default group
// selection; English descriptions. Configured on first use.
TExifToolStayOpen &ZMMetadataReader();

// The text "Copy selected line" and "Copy all" put on the clipboard.
QString MetadataLineForCopy(const TZMMetadataLine &line, bool oneLine);
