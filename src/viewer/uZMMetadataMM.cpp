/*
 * Turns the metadata reader's answer for a file into the lines of the info pane. FillMetadataList
 * asks the reader, by default the shared one that ZMMetadataReader sets up, and
 * MetadataListOfAnswer then builds the list from the state that request left in the reader. The
 * list must therefore be built before the same reader is asked about another file.
 */
#include "viewer/uZMMetadataMM.h"

#include "Utils/uSettingsFiles.h"
#include "lang/uLang.h"
#include "platform/uProgramSearch.h"
#include "viewer/ExifTool.h"
#include "Utils/libFileUtils.h"

#include <QCoreApplication>

namespace {

const TETGroupCategoriesArray DefaultGroups = {CatOther, CatAuthor,    CatImage,  CatAudio, CatVideo,
                                               CatLocation, CatDocument, CatCamera, CatTime};

// Prefers the copy in the program's own folder and falls back to a search by bare name. ExeFolder
// has to end in a slash, since the path is appended directly.
QString ExifToolProgram()
{
    const QString folder = ExeFolder.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : ExeFolder;
    const QString bundled = ZMFindProgram(folder + QStringLiteral("Resources/ExifTool/exiftool"));
    return bundled.isEmpty() ? ZMFindProgram(QStringLiteral("exiftool")) : bundled;
}

} // namespace

TExifToolStayOpen &ZMMetadataReader()
{
    TExifToolStayOpen &client = GetExifToolStayOpen();
    // An empty path marks a reader not yet set up. One whose path was set elsewhere keeps its own
    // groups and language too.
    if (client.ExifToolPath().isEmpty()) {
        client.SetExifToolPath(ExifToolProgram());
        client.SetSelectedGroups(DefaultGroups);
        client.SetLanguage(QStringLiteral("en"));
    }
    return client;
}

bool FillMetadataList(const QString &filename, TZMMetadataList &list, TExifToolStayOpen *client)
{
    TExifToolStayOpen &reader = client ? *client : ZMMetadataReader();
    const bool answered = reader.GetExifInfo(filename);
    list = MetadataListOfAnswer(reader, answered);
    return answered;
}

TZMMetadataList MetadataListOfAnswer(const TExifToolStayOpen &reader, bool answered)
{
    TZMMetadataList list;
    if (!answered) {
        list.append({ZMText("ZMUnexpectedError"), ZMText("ZMArcErrERead"), false});
        return list;
    }
    QString group;
    for (const QString &line : reader.TagsSelectedGroups()) {
        const qsizetype equals = line.indexOf(u'=');
        // A line without "=" starts a group, and the tags after it belong to that group.
        if (equals < 0) {
            // The reader's own group name is kept for the record lookup below, even where the pane
            // shows "General" for "Other".
            group = line;
            const bool other = line.compare(QLatin1String("Other"), Qt::CaseInsensitive) == 0;
            list.append({other ? QStringLiteral("General") : line, QStringLiteral("-"), true});
            continue;
        }
        const TDescValNum record = reader.GetExifInfoRecord(group, line.left(equals));
        // The file's size in the units the rest of the program shows sizes in
        // (the reader's own count in thousands would say "210 MB" for 200 MB).
        const bool fileSize = record.InternalName == QLatin1String("FileSize") && record.HasNumericValue;
        const QString value = fileSize ? FormatFileSize(ZMSizeFormatDynamic, record.NumericValue.toLongLong()) : record.Value;
        list.append({QStringLiteral("   ") + record.Description, value, false});
    }
    return list;
}

// A header gives its name and a colon, without the "-" value and whatever oneLine says. A tag line
// has a tab or ": " between name and value, and keeps the name's indentation.
QString MetadataLineForCopy(const TZMMetadataLine &line, bool oneLine)
{
    if (line.IsHeader)
        return line.Name + QStringLiteral(":\r\n");
    return line.Name + (oneLine ? QStringLiteral("\t") : QStringLiteral(": ")) + line.Value + QStringLiteral("\r\n");
}
