#pragma once
// The "New" choices: an empty file, a folder, a shortcut, and one document
// type per file of the user's templates folder (XDG_TEMPLATES_DIR). The chosen
// item is created in a folder under a free name; nothing existing is ever
// overwritten.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

enum TCreationMode { cmUnknown, cmNullFile, cmFileName, cmCommand, cmData, cmDataString };

struct TFileNew
{
    QString Extension;      // with its dot (".odt"); empty for a template without one
    QString FileType;       // display name
    int IconeIndex = -1;    // system icon index of the template
    TCreationMode CreationMode = cmUnknown;
    QString CreationMedium; // the template file (cmFileName)
    QByteArray CreationData;
    QString RegistryKey;    // where the type came from: the template file
};

// Choices besides the document types (also the menu tags).
constexpr int ZMNewSimpleFile = -3;
constexpr int ZMNewFolder = -2;
constexpr int ZMNewShortcut = -1;
constexpr int ZMNewSeparatorTag = 99999;

// Collects the document types once per process (later calls do nothing).
void ScanShellNewTypes();
const QList<TFileNew> &ShellNewTypes();
// The types of one templates folder, sorted by name (hidden files, folders
// and unreadable files left out).
QList<TFileNew> ReadTemplateTypes(const QString &templatesFolder);

// "base.ext", then "base (2).ext", "base (3).ext", ...: the first name no entry
// of the folder has.
QString FreeNewItemName(const QString &folder, const QString &base, const QString &extension);

// Creates the chosen item in the folder: ZMNewSimpleFile, ZMNewFolder,
// ZMNewShortcut (to linkTarget, a path or "::{GUID}" name) or the index of a
// type. newPath receives what was created (empty when nothing was). On
// failure the reason goes to errorText and, when window is given, to the user.
bool CreateShellNewItem(QWidget *window, int choice, const QString &folder, QString &newPath,
                        const QString &wantedName = QString(), const QString &linkTarget = QString(),
                        QString *errorText = nullptr);
bool CreateShellNewItemOfType(QWidget *window, const TFileNew &type, const QString &folder, QString &newPath,
                              const QString &wantedName = QString(), QString *errorText = nullptr);
