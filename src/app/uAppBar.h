#pragma once
// The application bar: one button per program, document, folder or shell
// item the user placed there, with optional separators, kept in the [AppBar]
// section of "ZMFavorites.ini". A click runs the target (a desktop entry by
// its Exec line, a program with its parameters in its start folder, a
// document with its default application) or opens a folder in the focused
// pane; files dropped on a button run it with them, each one argument.
// Icons are cached as .ico files named by the MD5 of the target and its icon
// path, in a small and a large size. UI thread only.
#include "platform/ItemIdList.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QToolBar;
class TZMIniFile;
class TZMJob;
struct TAppListRec;
struct TZMDesktopEntry;

struct TRecAppBar
{
    quint32 PositionInBar = 0;
    ItemIdList FullPidl; // none: a separator
    QString IconFilePath; // a .desktop Icon key, an icon file, or empty: the target's own icon
    int SysIconID = -1;
    QString FileOp;
    QString Parameters;
    QString StartDir;
    int ShowCmd = 1; // kept and edited only: a started program chooses its window here
    QString Path;
    QString Hint;
    QString PersonalHint;
    bool Clickable = true;
    bool RunAs = false;
    bool IsExecutable = false;
    QIcon Icon;

    bool IsSeparator() const { return FullPidl.IsNone(); }
};

// Whether two records would make the same button (what the user can edit).
bool SameAppBarSettings(const TRecAppBar &a, const TRecAppBar &b);

class TAppBar : public QObject
{
    Q_OBJECT
public:
    explicit TAppBar(QToolBar *bar, QObject *parent = nullptr);

    QToolBar *Bar() const { return FBar; }
    int Count() const { return int(FRecords.size()); }
    const TRecAppBar &Record(int index) const { return FRecords.at(index); }
    TRecAppBar &Record(int index) { return FRecords[index]; }
    // The bar's button of a record (nullptr for a separator or a bad index).
    QAction *ButtonOf(int index) const;
    int IndexOfButton(const QAction *button) const;

    QString IniPath;
    QString IniSection = QStringLiteral("AppBar");
    // An empty bar is filled with the desktop's everyday applications once
    // they are found (on a worker, reading every installed desktop entry),
    // unless the bar changed or was loaded again meanwhile.
    void LoadFromIni();
    // Whether those applications are still being looked for.
    bool GatheringDefaults() const { return !FGathering.isNull(); }
    // Makes them buttons now when the look-up has already ended, before its
    // result arrives through the event loop: the window about to show then
    // shows them in its first picture. Nothing while it is still looking.
    void TakeGatheredApplications();
    // Atomically; false with the system's reason in *error.
    bool SaveToIni(QString *error = nullptr) const;

    // A record made from an item (none: a separator; a separator after a
    // separator is refused). False when nothing was added.
    bool AppendAppToBar(const ItemIdList &fullPidl, bool updateButtons = true);
    bool InsertIntoBar(const ItemIdList &fullPidl, int index);
    // A program chosen in "Add Programs".
    bool AppendAppToBar(const TAppListRec &app);
    void RemoveAppFromBar(int index, bool clearCache);
    // The bar takes these records in their order (a separator after a
    // separator is dropped), each with its icon cached anew; the icons of
    // buttons that went stay cached until the next load.
    void ReplaceRecords(const QList<TRecAppBar> &records);
    void ClearAppBar(bool clearCache);
    bool IsAlreadyInAppBar(const QString &path) const;

    void SetBigIcons(bool big);
    bool BigIcons() const { return FBigIcons; }

    // Runs a button; false when nothing was started (told to the user).
    bool ExecuteApp(int index);
    // Runs a button with files; for a folder button returns its folder (the
    // caller puts the files there) and runs nothing.
    QString ExecuteAppWithParams(int index, const QStringList &files);
    // The folder of the record's target.
    QString GetAppDir(int index) const;

    // Where the icons are cached, and a record's file name there.
    static QString SmallIconFolder();
    static QString LargeIconFolder();
    static QString GetIconCacheName(const TRecAppBar &rec);

    // Folders are opened by the host (the focused pane).
    std::function<void(const ItemIdList &folder, const ItemIdList &preselect)> OnFolderToBrowse;
    // A drop-type button asks the host for the selected files.
    std::function<QStringList()> OnAppBarNeedsSelectedFiles;

    void RebuildToolbar();

    // A record for an item, with its icon, not yet on the bar (none: a
    // separator); an existing file or folder, else a separator.
    static TRecAppBar RecordFor(const ItemIdList &pidl);
    static TRecAppBar RecordForPath(const QString &path);
    // A button's tooltip: its description, info-tip, target and parameters;
    // shortenPaths: long paths cut to fit a tooltip (the bar's own buttons).
    static QString CreateHint(const TRecAppBar &rec, bool shortenPaths = false);

signals:
    void BarChanged();

private:
    static int StartLauncher(const TRecAppBar &rec, const QStringList &files);
    // Appends a button for a program or a .desktop file, without rebuilding;
    // cacheIcon: its icon is written to the icon folders as well.
    bool AppendApplication(const QString &appPath, bool cacheIcon = true);

    TRecAppBar CreateRecFromPIDL(const ItemIdList &pidl) const;
    bool LoadIconFromDiskAndApply(TRecAppBar &rec) const;
    void ExtractAndSaveIcon(TRecAppBar &rec) const;
    // The icon cache's folders could not be made: told once for the bar.
    mutable bool FToldIconCacheFailure = false;
    bool ItemIsFolder(const TRecAppBar &rec) const;
    bool CanInsertAt(const ItemIdList &pidl, int index) const;
    void GatherEverydayApplications();
    void ApplyEverydayApplications(const QList<TZMDesktopEntry> &entries);

    QToolBar *FBar;
    QList<TRecAppBar> FRecords;
    bool FBigIcons = false;
    quint64 FBuilds = 0; // moves on with every rebuild: a gathering for an older bar is dropped
    QPointer<TZMJob> FGathering;
};

// The icon of a target: image number iconIndex of an icon file (the whole
// file for a negative number), a .desktop entry's Icon, a folder's icon, else
// its file type's icon.
QIcon AppBarTargetIcon(const QString &path, const QString &iconFilePath, int iconIndex = -1);
// The images of an icon file (an .ico holds several; .png, .svg, .xpm one);
// none for a file that is no image.
QList<QIcon> IconFileImages(const QString &file);
