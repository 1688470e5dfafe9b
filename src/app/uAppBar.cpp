/*
 * Keeps a toolbar's buttons in step with a list of records, stores that list in an INI section and
 * starts what a button stands for. FRecords is the truth and the toolbar a picture of it:
 * RebuildToolbar throws the actions away and makes them again, each tied to its record by index,
 * so a change to the list has to be followed by a rebuild. Icons come from AppBarTargetIcon and
 * are kept as .ico files that LoadFromIni reuses or sweeps away. An empty bar is filled by a
 * background job, whose result counts only if no rebuild happened since it started. Clicks and
 * dropped files both end in a launch plan or a desktop entry launch, and the host's callbacks
 * handle folders and selected files.
 */
#include "app/uAppBar.h"
#include "app/uZMFavList.h"
#include "Utils/libShellExecute.h"
#include "Utils/uAssocHandlers.h"
#include "Utils/uCommandLine.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uZMJob.h"
#include "UtilsUI/frmChooseApp.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uEntryBytes.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uThemeIcon.h"
#include "platform/uXdgApps.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFileIconProvider>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QSet>
#include <QToolBar>
#include <QToolTip>

#include <memory>

namespace {

// Pixels of the small size; the large size is derived as twice this, 32, for the toolbar as well
// as for the cached files.
constexpr int SmallIcon = 16;
constexpr QChar LineBreakMark(0x0001); // a line break of a personal hint in the INI file
constexpr int HintPathWidth = 500; // pixels a path may take in a button's tooltip

bool IsDesktopEntry(const QString &path)
{
    return path.endsWith(QLatin1String(".desktop")) && ZMPosix::IsRegularFile(path);
}

// Plain text work, with no look at the disk: "/usr/bin/tool" gives "/usr/bin", while "/tool"
// (slash at 0) and a name without a slash (-1) both give "/".
QString FolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// An icon key that starts with a slash is a file and gives a null icon when that file is missing;
// anything else is looked up as a theme name. Callers test for null to go on to their next choice.
QIcon ThemeOrFile(const QString &key)
{
    if (key.startsWith(u'/'))
        return ZMPosix::IsRegularFile(key) ? QIcon(key) : QIcon();
    return ZMThemeIcon(key);
}

// Both folders hold a file of the same name per icon, so a set merges them. Names are in upper
// case to match GetIconCacheName plus ".ICO", which LoadFromIni strikes off this list.
QStringList CachedIconNames()
{
    QSet<QString> names;
    for (const QString &folder : {TAppBar::SmallIconFolder(), TAppBar::LargeIconFolder()})
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ico")}, QDir::Files))
            names.insert(name.toUpper());
    return QStringList(names.begin(), names.end());
}

} // namespace

QList<QIcon> IconFileImages(const QString &file)
{
    QImageReader reader(file);
    if (!ZMPosix::IsRegularFile(file) || !reader.canRead())
        return {};
    const int count = reader.imageCount();
    if (count <= 1)
        return {QIcon(file)}; // one image: kept scalable (an SVG)
    // The loop ends at the first image that cannot be reached and leaves out one that cannot be
    // decoded, so the list may be shorter than imageCount. A caller must check its index against
    // the list's size.
    QList<QIcon> images;
    for (int i = 0; i < count && reader.jumpToImage(i); ++i)
        if (const QImage image = reader.read(); !image.isNull())
            images << QIcon(QPixmap::fromImage(image));
    return images;
}

// Tries the sources from most to least specific and takes the first that gives an icon. An image
// number outside the file, say 5 in an .ico with 3 images, is no error: the whole file is tried
// next, then the target's own icon.
QIcon AppBarTargetIcon(const QString &path, const QString &iconFilePath, int iconIndex)
{
    if (!iconFilePath.isEmpty()) {
        if (iconIndex >= 0 && iconFilePath.startsWith(u'/'))
            if (const QList<QIcon> images = IconFileImages(iconFilePath); iconIndex < images.size())
                return images[iconIndex];
        const QIcon icon = ThemeOrFile(iconFilePath);
        if (!icon.isNull())
            return icon;
    }
    if (IsDesktopEntry(path))
        if (const auto entry = ZMXdgApps::ReadDesktopEntry(path); entry && !entry->Icon.isEmpty())
            return DesktopEntryIcon(entry->Icon);
    static const QFileIconProvider provider;
    if (ZMPosix::IsFolder(path))
        return ZMThemeIcon(QStringLiteral("folder"), provider.icon(QFileIconProvider::Folder));
    if (IsProgramFile(path))
        return ZMThemeIcon(QStringLiteral("application-x-executable"), provider.icon(QFileIconProvider::File));
    // The type is judged by the file's name alone, without reading its content, so even a target
    // that is gone gets an icon fitting its extension.
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = ZMThemeIcon(type.iconName());
    if (icon.isNull())
        icon = ZMThemeIcon(type.genericIconName(), provider.icon(QFileIconProvider::File));
    return icon;
}

// Separators are equal whatever their other fields hold. Among buttons, PositionInBar,
// IsExecutable, Hint and Icon are left out, so a difference in those alone does not count as a
// change.
bool SameAppBarSettings(const TRecAppBar &a, const TRecAppBar &b)
{
    if (a.IsSeparator() || b.IsSeparator())
        return a.IsSeparator() == b.IsSeparator();
    return a.FullPidl == b.FullPidl && a.Path == b.Path && a.Parameters == b.Parameters && a.StartDir == b.StartDir
           && a.ShowCmd == b.ShowCmd && a.IconFilePath == b.IconFilePath && a.SysIconID == b.SysIconID
           && a.PersonalHint == b.PersonalHint && a.RunAs == b.RunAs && a.Clickable == b.Clickable
           && a.FileOp == b.FileOp;
}

// The toolbar is used but not owned here, so it must outlive this object's use of it. IniPath gets
// its default now and may be changed before LoadFromIni or SaveToIni.
TAppBar::TAppBar(QToolBar *bar, QObject *parent) : QObject(parent), FBar(bar)
{
    IniPath = FavoritesIniPath();
    FBar->setIconSize(QSize(SmallIcon, SmallIcon));
}

QString TAppBar::SmallIconFolder() { return DataFolder + QStringLiteral("Resources/AppBarIcons/Small/"); }
QString TAppBar::LargeIconFolder() { return DataFolder + QStringLiteral("Resources/AppBarIcons/Large/"); }

// The target's path and icon path are joined and hashed to 32 upper-case hex digits, so buttons
// with the same pair share one cached file. Each UTF-16 unit is two bytes, hence size() * 2. A
// change to this key renames every icon: the next load would make new files and delete the old
// ones as unused.
QString TAppBar::GetIconCacheName(const TRecAppBar &rec)
{
    const QString key = rec.Path + rec.IconFilePath;
    const QByteArray utf16(reinterpret_cast<const char *>(key.utf16()), key.size() * 2); // UTF-16LE here
    return QString::fromLatin1(QCryptographicHash::hash(utf16, QCryptographicHash::Md5).toHex().toUpper());
}

void TAppBar::ExtractAndSaveIcon(TRecAppBar &rec) const
{
    // Set before anything touches the disk, so the button has its picture even when the cache
    // folders cannot be made.
    rec.Icon = AppBarTargetIcon(rec.Path, rec.IconFilePath, rec.SysIconID);
    if (rec.Icon.isNull())
        return;
    if (!ZMPosix::MakePath(SmallIconFolder()) || !ZMPosix::MakePath(LargeIconFolder())) {
        // Shown all the same, only not cached; the user hears why once, not
        // once per button.
        if (!std::exchange(FToldIconCacheFailure, true))
            TaskMessageDlg(ZMText("ZMIniErrWriteCaption").arg(ZMPathForDisplay(DataFolder)), ZMText("ZMIniErrWriteTitle"),
                           CommonButton(cbOK), tiError);
        return;
    }
    const QString name = GetIconCacheName(rec) + QStringLiteral(".ico");
    rec.Icon.pixmap(SmallIcon).toImage().save(SmallIconFolder() + name, "ICO");
    rec.Icon.pixmap(2 * SmallIcon).toImage().save(LargeIconFolder() + name, "ICO");
}

// Returns whether the record ended up with an icon. Path and IconFilePath must already be set, as
// they make the file name. If either size is missing from the cache, both are made again.
bool TAppBar::LoadIconFromDiskAndApply(TRecAppBar &rec) const
{
    const QString name = GetIconCacheName(rec) + QStringLiteral(".ico");
    const QString small = SmallIconFolder() + name, large = LargeIconFolder() + name;
    if (!QFileInfo::exists(small) || !QFileInfo::exists(large)) {
        ExtractAndSaveIcon(rec);
        return !rec.Icon.isNull();
    }
    // A button with its target's own icon shows that icon as it is now (the
    // theme or the file's type may have changed), never the cached copy.
    if (rec.IconFilePath.trimmed().isEmpty()) {
        rec.Icon = AppBarTargetIcon(rec.Path, QString());
        return !rec.Icon.isNull();
    }
    // One icon holds both files, so SetBigIcons can switch between 16 and 32 pixels without
    // loading anything.
    QIcon icon;
    icon.addFile(small, QSize(SmallIcon, SmallIcon));
    icon.addFile(large, QSize(2 * SmallIcon, 2 * SmallIcon));
    rec.Icon = icon;
    return true;
}

// Nothing is written to disk here; CreateRecFromPIDL adds the caching. For a desktop entry the
// hint joins its name and comment, so "Editor" and "Edit text files" become "Editor - Edit text
// files". StartDir stays empty for an item whose path is not absolute.
TRecAppBar TAppBar::RecordFor(const ItemIdList &pidl)
{
    TRecAppBar rec;
    if (pidl.IsNone()) {
        rec.ShowCmd = -1;
        return rec;
    }
    rec.FullPidl = pidl;
    rec.Path = PIDLToPath(pidl);
    rec.Hint = GetPIDLDisplayName(pidl);
    if (IsDesktopEntry(rec.Path)) {
        if (const auto entry = ZMXdgApps::ReadDesktopEntry(rec.Path)) {
            rec.Hint = entry->Comment.isEmpty() ? entry->Name : entry->Name + QStringLiteral(" - ") + entry->Comment;
            rec.IconFilePath = entry->Icon;
        }
    }
    rec.StartDir = rec.Path.startsWith(u'/') ? FolderOf(rec.Path) : QString();
    rec.SysIconID = 0;
    rec.Icon = AppBarTargetIcon(rec.Path, rec.IconFilePath, rec.SysIconID);
    return rec;
}

TRecAppBar TAppBar::RecordForPath(const QString &path)
{
    return RecordFor(ZMPosix::Exists(path) ? PathToPIDL(path) : ItemIdList());
}

TRecAppBar TAppBar::CreateRecFromPIDL(const ItemIdList &pidl) const
{
    TRecAppBar rec = RecordFor(pidl);
    if (!rec.IsSeparator())
        ExtractAndSaveIcon(rec);
    return rec;
}

// Looks at both neighbours of the gap before index. With button, separator, button, a new
// separator is refused at 1 and 2 but allowed at 0 and 3. The index must lie between 0 and the
// number of records; InsertIntoBar clamps it first.
bool TAppBar::CanInsertAt(const ItemIdList &pidl, int index) const
{
    // Two separators in a row say nothing more than one: none next to another.
    if (!pidl.IsNone())
        return true;
    return (index == 0 || !FRecords.at(index - 1).IsSeparator())
           && (index >= FRecords.size() || !FRecords.at(index).IsSeparator());
}

bool TAppBar::AppendAppToBar(const ItemIdList &fullPidl, bool updateButtons)
{
    if (!FRecords.isEmpty() && !CanInsertAt(fullPidl, int(FRecords.size())))
        return false;
    FRecords << CreateRecFromPIDL(fullPidl);
    // With updateButtons false the toolbar lags behind FRecords, so the caller must call
    // RebuildToolbar after its last append.
    if (updateButtons)
        RebuildToolbar();
    return true;
}

bool TAppBar::InsertIntoBar(const ItemIdList &fullPidl, int index)
{
    index = qBound(0, index, int(FRecords.size()));
    if (!CanInsertAt(fullPidl, index))
        return false;
    FRecords.insert(index, CreateRecFromPIDL(fullPidl));
    // Records behind the new one have moved up by one, while the old buttons still carry their
    // former indexes; the rebuild gives them the right ones.
    RebuildToolbar();
    return true;
}

bool TAppBar::AppendApplication(const QString &appPath, bool cacheIcon)
{
    const ItemIdList pidl = PathToPIDL(appPath);
    if (pidl.IsNone())
        return false;
    TRecAppBar rec = cacheIcon ? CreateRecFromPIDL(pidl) : RecordFor(pidl);
    // The caller's spelling of the path is kept, which matters to IsAlreadyInAppBar as it compares
    // paths as exact strings.
    rec.Path = appPath;
    rec.StartDir = FolderOf(rec.Path);
    FRecords << rec;
    return true;
}

bool TAppBar::AppendAppToBar(const TAppListRec &app)
{
    if (!AppendApplication(app.AppPath))
        return false;
    RebuildToolbar();
    return true;
}

void TAppBar::RemoveAppFromBar(int index, bool clearCache)
{
    if (index < 0 || index >= FRecords.size())
        return;
    // The cache name is worked out from the record, so the files have to go before the record
    // does.
    if (clearCache && !FRecords[index].IsSeparator()) {
        const QString name = GetIconCacheName(FRecords[index]) + QStringLiteral(".ico");
        QFile::remove(SmallIconFolder() + name);
        QFile::remove(LargeIconFolder() + name);
    }
    FRecords.removeAt(index);
    RebuildToolbar();
}

void TAppBar::ReplaceRecords(const QList<TRecAppBar> &records)
{
    FRecords.clear();
    // Works on a copy of each record, as the icon is written into it. Separators are checked
    // against what has been accepted so far, so of three in a row the first stays.
    for (TRecAppBar rec : records) {
        if (!CanInsertAt(rec.FullPidl, int(FRecords.size())))
            continue;
        if (!rec.IsSeparator())
            ExtractAndSaveIcon(rec);
        FRecords << rec;
    }
    RebuildToolbar();
}

// Goes from the last record to the first, so a removal does not shift those still to come. Each
// removal rebuilds the toolbar and emits BarChanged; a bar that is already empty emits nothing.
void TAppBar::ClearAppBar(bool clearCache)
{
    for (int i = int(FRecords.size()) - 1; i >= 0; --i)
        RemoveAppFromBar(i, clearCache);
}

bool TAppBar::IsAlreadyInAppBar(const QString &path) const
{
    for (const TRecAppBar &rec : FRecords)
        if (!rec.IsSeparator() && rec.Path == path)
            return true;
    return false;
}

void TAppBar::SetBigIcons(bool big)
{
    FBigIcons = big;
    FBar->setIconSize(QSize(big ? 2 * SmallIcon : SmallIcon, big ? 2 * SmallIcon : SmallIcon));
}

// Separators must be skipped before the number is compared: they carry no data, and an empty
// QVariant reads as 0, which would pass for record 0.
QAction *TAppBar::ButtonOf(int index) const
{
    for (QAction *action : FBar->actions())
        if (!action->isSeparator() && action->data().toInt() == index)
            return action;
    return nullptr;
}

// Reads the property rather than the action's data, because separators carry it too: this finds
// the record of a separator as well. An action that is not from this bar, or a null one, gives -1.
int TAppBar::IndexOfButton(const QAction *button) const
{
    return button && button->property("zmAppBarIndex").isValid() ? button->property("zmAppBarIndex").toInt() : -1;
}

// The path, parameter and start folder lines appear only for a target with an absolute path. The
// personal hint follows the description on a line of its own.
QString TAppBar::CreateHint(const TRecAppBar &rec, bool shortenPaths)
{
    QString hint = rec.Hint.isEmpty() ? GetPIDLDisplayName(rec.FullPidl) : rec.Hint;
    if (!rec.PersonalHint.isEmpty())
        hint += u'\n' + rec.PersonalHint;
    if (rec.Path.startsWith(u'/')) {
        // On the bar a long path is cut in its middle to fit a tooltip.
        const auto shown = [shortenPaths](const QString &path) {
            const QString text = ZMPathForDisplay(path);
            return shortenPaths ? QFontMetrics(QToolTip::font()).elidedText(text, Qt::ElideMiddle, HintPathWidth) : text;
        };
        hint += QStringLiteral("\n\n") + ZMText("frmAppBarPath") + u' ' + shown(rec.Path);
        hint += u'\n' + ZMText("frmAppBarParams") + u' ' + rec.Parameters;
        hint += u'\n' + ZMText("frmAppBarStartDir") + u' ' + shown(rec.StartDir);
    }
    if (rec.RunAs)
        hint += u'\n' + ZMText("frmAppBarRunAs");
    return hint;
}

// Must run after every change to FRecords or to a record that shows on its button. It renumbers
// the records, refreshes IsExecutable from the disk and advances FBuilds, which makes a running
// gathering out of date. Actions obtained from ButtonOf earlier are no longer on the bar
// afterwards.
void TAppBar::RebuildToolbar()
{
    ++FBuilds;
    FBar->clear();
    for (int i = 0; i < FRecords.size(); ++i) {
        TRecAppBar &rec = FRecords[i];
        rec.PositionInBar = quint32(i);
        if (rec.IsSeparator()) {
            FBar->addSeparator()->setProperty("zmAppBarIndex", i);
            continue;
        }
        rec.IsExecutable = IsDesktopEntry(rec.Path) || IsProgramFile(rec.Path);
        // Written into the record itself, so a later SaveToIni stores the cleared flag too.
        if (!rec.IsExecutable)
            rec.RunAs = false;
        QAction *button = FBar->addAction(rec.Icon, ZMPathForDisplay(rec.Path.section(u'/', -1)));
        button->setData(i);
        button->setProperty("zmAppBarIndex", i);
        button->setObjectName(QStringLiteral("appbar%1").arg(i));
        button->setToolTip(CreateHint(rec, true));
        // The index is captured by value and stays right only until the list changes; the rebuild
        // that follows a change replaces the connection along with its button.
        connect(button, &QAction::triggered, this, [this, i] { ExecuteApp(i); });
    }
    emit BarChanged();
}

// A desktop entry counts as an application here even if its item is reported as a folder, so it is
// started rather than browsed.
bool TAppBar::ItemIsFolder(const TRecAppBar &rec) const
{
    return !rec.IsSeparator() && PIDLIsFolder(rec.FullPidl) && !IsDesktopEntry(rec.Path);
}

// The index must name an existing record; it is not checked here.
QString TAppBar::GetAppDir(int index) const { return FolderOf(FRecords.at(index).Path); }

bool TAppBar::ExecuteApp(int index)
{
    if (index < 0 || index >= FRecords.size() || FRecords[index].IsSeparator())
        return false;
    const TRecAppBar &rec = FRecords[index];
    // Tested before the kind of target, so a drop-type button never starts without files: an empty
    // selection only beeps.
    if (!rec.Clickable) {
        // A drop-type button takes the focused pane's selection.
        const QStringList files = OnAppBarNeedsSelectedFiles ? OnAppBarNeedsSelectedFiles() : QStringList();
        if (files.isEmpty()) {
            QApplication::beep();
            return false;
        }
        ExecuteAppWithParams(index, files);
        return true;
    }
    if (ItemIsFolder(rec)) {
        if (OnFolderToBrowse)
            OnFolderToBrowse(rec.FullPidl, ItemIdList());
        return true;
    }
    int code;
    if (IsDesktopEntry(rec.Path)) {
        code = StartLauncher(rec, {});
    } else {
        // Elevation is asked for through the "runas" verb. The start folder is set on the finished
        // plan, replacing whatever folder the planning chose.
        TLaunchPlan plan = PlanShellExecute(rec.Path, rec.Parameters, rec.RunAs ? QStringLiteral("runas") : QString());
        plan.WorkingFolder = rec.StartDir;
        code = StartLaunchPlan(plan);
    }
    ReportShellExecuteError(nullptr, code);
    return code == seOk;
}

// An application's entry on the bar starts its application (never opened as
// a document), with the button's parameters, then the files.
int TAppBar::StartLauncher(const TRecAppBar &rec, const QStringList &files)
{
    const auto entry = ZMXdgApps::ReadDesktopEntry(rec.Path);
    // The entry is read again at each start, so an edited file takes effect at once; one that can
    // no longer be read gives an error code for the caller to report.
    if (!entry)
        return seAssocIncomplete;
    const QStringList parameters = rec.Parameters.trimmed().isEmpty() ? QStringList() : SplitArguments(rec.Parameters);
    return StartLauncherEntry(*entry, parameters + files, rec.RunAs, rec.StartDir);
}

// A non-empty result means the target is a folder and the caller still has to put the files there.
// An empty one means there is nothing left to do, whether the start worked, failed with a message
// or the index named no button.
QString TAppBar::ExecuteAppWithParams(int index, const QStringList &files)
{
    if (index < 0 || index >= FRecords.size() || FRecords[index].IsSeparator())
        return QString();
    const TRecAppBar &rec = FRecords[index];
    if (ItemIsFolder(rec))
        return rec.Path; // the caller drops the files into it
    // Stays in force for a target that is neither a desktop entry nor a program: a plain document
    // cannot take files, so the user is told and nothing runs.
    int code = seNoAssociation;
    if (IsDesktopEntry(rec.Path)) {
        code = StartLauncher(rec, files);
    } else if (IsProgramFile(rec.Path)) {
        // The parameters, then each file as one argument of its own.
        TLaunchPlan plan{rec.Path, SplitArguments(rec.Parameters) + files, seOk, rec.StartDir};
        code = StartLaunchPlan(rec.RunAs ? ElevatedPlan(plan) : plan);
    }
    ReportShellExecuteError(nullptr, code);
    return QString();
}

void TAppBar::LoadFromIni()
{
    // Collected before the records are read: each record strikes off its own name, and what is
    // left at the end belongs to no button. Icons made during this load are not on the list, so
    // they survive the sweep.
    QStringList unused = CachedIconNames();
    FRecords.clear();
    if (std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(IniPath)) {
        const QString &s = IniSection;
        for (int i = 0;; ++i) {
            // Entries are numbered without gaps, separators included, so the first empty one ends
            // the list. An entry that is there but unusable is skipped and the reading goes on.
            const QString text = ReadPIDLPieces(*ini, s, i);
            if (text.isEmpty())
                break;
            // Kept only after a button, so a separator at the very start, or a second one in a
            // row, is dropped.
            if (text == QLatin1String("#")) {
                if (!FRecords.isEmpty() && !FRecords.last().IsSeparator())
                    FRecords << CreateRecFromPIDL(ItemIdList());
                continue;
            }
            const ItemIdList pidl = StringToPIDL(text);
            if (pidl.IsNone())
                continue; // a hand-edited entry that names nothing; the others stay
            TRecAppBar rec;
            rec.FullPidl = pidl;
            // The entry's number is added to each name, so the path of entry 2 is under "Path2".
            auto key = [i](const char *name) { return QLatin1String(name) + QString::number(i); };
            rec.IconFilePath = ini->ReadString(s, key("IconFilePath"), QString());
            rec.SysIconID = ini->ReadInteger(s, key("SysIconID"), -1);
            rec.ShowCmd = ini->ReadInteger(s, key("ShowCmd"), 1);
            rec.FileOp = ini->ReadString(s, key("FileOp"), QString());
            rec.Parameters = ini->ReadString(s, key("Parameters"), QString());
            rec.Hint = ini->ReadString(s, key("Hint"), QString());
            rec.StartDir = ini->ReadString(s, key("StartDir"), QString());
            rec.Path = ini->ReadString(s, key("Path"), QString());
            rec.PersonalHint = ini->ReadString(s, key("PersonalHint"), QString()).replace(LineBreakMark, u'\n');
            rec.Clickable = ini->ReadBool(s, key("Clickable"), true);
            rec.RunAs = ini->ReadBool(s, key("RunAs"), false);
            rec.IsExecutable = ini->ReadBool(s, key("IsExecutable"), false);
            // Has to be settled before the icon is loaded, since the path is part of the cache
            // name.
            if (rec.Path.isEmpty())
                rec.Path = PIDLToPath(pidl);
            LoadIconFromDiskAndApply(rec);
            unused.removeAll(GetIconCacheName(rec) + QStringLiteral(".ICO"));
            FRecords << rec;
        }
    }
    // An empty bar starts with the desktop's everyday applications (where
    // the Send To folder would give them), then a separator; not where the
    // settings cannot be kept, as their icons would be cached there.
    const QString settingsFolder = QFileInfo(IniPath).absolutePath();
    const bool fillWithDefaults = FRecords.isEmpty() && ZMPosix::IsFolder(settingsFolder)
                                  && ZMEntryBytes::FolderWritable(ZMPathToBytes(settingsFolder));
    // Icons no button uses any more.
    for (const QString &name : std::as_const(unused))
        for (const QString &folder : {SmallIconFolder(), LargeIconFolder()})
            for (const QString &file : QDir(folder).entryList({QStringLiteral("*.ico")}, QDir::Files))
                if (file.toUpper() == name)
                    QFile::remove(folder + file);
    // Must come before the gathering starts, which notes the current FBuilds: a rebuild after that
    // would make its result count as out of date.
    RebuildToolbar();
    if (fillWithDefaults)
        GatherEverydayApplications();
    else
        FGathering.clear(); // one still running is for a bar loaded before
}

void TAppBar::GatherEverydayApplications()
{
    // Finding them reads every desktop entry installed: a worker's job, so
    // the window shows without waiting for it.
    auto found = std::make_shared<QList<TZMDesktopEntry>>();
    auto *job = new TZMJob(this);
    // If this is 5 and the user adds a button, the rebuild makes FBuilds 6 and the result is
    // dropped, even if that button has been removed again by then.
    const quint64 build = FBuilds;
    connect(job, &TZMJob::Finished, this, [this, job, found, build] {
        job->deleteLater();
        // A later load has started its own job or cleared the pointer, so this result belongs to
        // an older bar. The job is still disposed of above, by deleteLater because it is the
        // sender of the signal being handled.
        if (FGathering != job)
            return;
        FGathering.clear();
        if (build == FBuilds && FRecords.isEmpty())
            ApplyEverydayApplications(*found);
    });
    FGathering = job;
    job->Start([found](TZMJob &) {
        *found = ZMXdgApps::EverydayApplications();
        return TZMJobResult::Done();
    });
}

// The result passes through the handler set up in GatherEverydayApplications, so the same checks
// for an outdated bar apply.
void TAppBar::TakeGatheredApplications()
{
    if (FGathering)
        FGathering->DeliverFinishedNow();
}

void TAppBar::ApplyEverydayApplications(const QList<TZMDesktopEntry> &entries)
{
    // Not saved until the user changes the bar, so their icons are not
    // cached either: writing them (through the image writers' plug-ins)
    // would cost every start; a saved button without one caches it then.
    for (const TZMDesktopEntry &entry : entries)
        AppendApplication(entry.FilePath, false);
    // Entries that give no item are passed over; if none is left, a lone separator would be
    // pointless.
    if (FRecords.isEmpty())
        return;
    FRecords << CreateRecFromPIDL(ItemIdList());
    RebuildToolbar();
}

bool TAppBar::SaveToIni(QString *error) const
{
    try {
        std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(IniPath);
        if (!ini)
            throw EZMIniFileError(ZMText("ZMIniErrWriteCaption").arg(ZMPathForDisplay(IniPath)).toStdString());
        const QString &s = IniSection;
        // Clears the numbered keys of a longer list: after going from 5 records to 3, entries 3
        // and 4 would otherwise be read back as buttons.
        ini->EraseSection(s);
        for (int i = 0; i < FRecords.size(); ++i) {
            const TRecAppBar &rec = FRecords[i];
            if (rec.IsSeparator()) {
                // A separator takes up a number like a button does: as record 3 it is written as
                // "PIDL3-1" with the value "#", which LoadFromIni recognises.
                ini->WriteString(s, QStringLiteral("PIDL%1-1").arg(i), QStringLiteral("#"));
                continue;
            }
            auto key = [i](const char *name) { return QLatin1String(name) + QString::number(i); };
            WritePIDLPieces(*ini, s, i, PIDLToString(rec.FullPidl));
            ini->WriteString(s, key("IconFilePath"), rec.IconFilePath);
            ini->WriteInteger(s, key("SysIconID"), rec.SysIconID);
            ini->WriteInteger(s, key("ShowCmd"), rec.ShowCmd);
            ini->WriteString(s, key("FileOp"), rec.FileOp);
            ini->WriteString(s, key("Parameters"), rec.Parameters);
            ini->WriteString(s, key("Hint"), rec.Hint);
            ini->WriteString(s, key("StartDir"), rec.StartDir);
            ini->WriteString(s, key("Path"), rec.Path);
            // A copy, as replace() changes the string in place. "\r\n" goes first so that it
            // becomes one mark; the other way round a stray "\r" would stay behind. Loading turns
            // each mark into "\n".
            QString hint = rec.PersonalHint;
            ini->WriteString(s, key("PersonalHint"), hint.replace(QStringLiteral("\r\n"), QString(LineBreakMark)).replace(u'\n', LineBreakMark));
            ini->WriteBool(s, key("Clickable"), rec.Clickable);
            ini->WriteBool(s, key("RunAs"), rec.RunAs);
            ini->WriteBool(s, key("IsExecutable"), rec.IsExecutable);
        }
        ini->UpdateFile();
        return true;
    } catch (const EZMIniFileError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}
