// The viewer frame's file list: the files handed over or loaded from a
// playlist, walked by Prev and Next (one file given: the files beside it by
// name), the playlist pane that shows them, and the playlist's dialogs.
#include "viewer/frmViewer.h"
#include "viewer/frmViewerParts.h"

#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uUserQuestions.h"
#include "lang/uLang.h"
#include "platform/uFolderScan.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uZMRemoval.h"
#include "viewer/ZMPlayListsMngr.h"
#include "viewer/frmMetadataPane.h"

#include <QAction>
#include <QBoxLayout>
#include <QCollator>
#include <QDropEvent>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QToolBar>

namespace {

// The limit is in bytes, 50 × 1024 × 1024. LoadPlaylistFile refuses only files larger than this,
// so one of exactly this size is still read.
constexpr qint64 PlaylistSizeLimit = 52428800;

// By name as a person reads them: "2" before "10", letter case aside.
bool NameOrderLess(const QString &a, const QString &b)
{
    // Built once, on the first call, and kept for all later comparisons. A default locale changed
    // after that does not alter the order.
    static const QCollator collator = [] {
        // As the panes sort: the C locale's collation knows no numbers.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(ViewerNameOf(a), ViewerNameOf(b));
    // Names the collator holds equal, such as "a.txt" and "A.TXT", fall back to comparing the full
    // strings. Different paths therefore never tie, which keeps the sorted order the same from one
    // scan to the next and lets OpenBeside search it with the same comparison.
    return order != 0 ? order < 0 : a < b;
}

} // namespace

// The playlist pane, left of the views: its buttons over the list, hidden
// until the list holds several files or the Playlist button shows it.
void TFrmViewer::BuildPlaylistPane()
{
    FPlaylistPane = new QWidget(FSplitter);
    auto *paneLayout = new QVBoxLayout(FPlaylistPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    auto *paneButtons = new QToolBar(FPlaylistPane);
    paneButtons->setObjectName(QStringLiteral("PlaylistButtons"));
    // One row for each button: the object name, the key of its caption and the method it runs. A
    // new button needs only a new row, and the rows' order is the order on the toolbar.
    const struct
    {
        const char *Name, *Key;
        void (TFrmViewer::*Run)();
    } paneCommands[] = {
        {"SpItPlaylistOpen", "ZMViewOpenPlaylist", &TFrmViewer::AskOpenPlaylist},
        {"SpItPlaylistSave", "ZMViewSavePlaylist", &TFrmViewer::AskSavePlaylist},
        {"SpItPlaylistAdd", "ZMViewAddToPlaylist", &TFrmViewer::AskAddToPlaylist},
        {"SpItPlaylistRemove", "ZMViewRemoveFromPlaylist", &TFrmViewer::RemoveSelectedFromPlaylist},
    };
    for (const auto &command : paneCommands)
        paneButtons->addAction(ZMText(command.Key), this, command.Run)->setObjectName(QString::fromLatin1(command.Name));
    paneLayout->addWidget(paneButtons);
    FPlaylistView = new QListView(FPlaylistPane);
    FPlaylistView->setObjectName(QStringLiteral("lvPlaylist"));
    paneLayout->addWidget(FPlaylistView);
    FPlaylistView->setModel(&FPlaylist);
    FPlaylistView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FPlaylistView->setAcceptDrops(true);
    // The filter sits on both objects because PlaylistViewEvent expects drag and drop events from
    // the viewport and key presses from the view itself. Without either one, that half of it would
    // stop working.
    FPlaylistView->viewport()->installEventFilter(this);
    FPlaylistView->installEventFilter(this);
    // The items keep the list's selection (Remove takes the selected ones).
    connect(FPlaylistView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        for (int i = 0; i < FPlaylist.Count(); ++i)
            FPlaylist.SetSelected(i, FPlaylistView->selectionModel()->isRowSelected(i, QModelIndex()));
    });
    FPlaylistPane->hide();
    connect(FPlaylistView, &QListView::activated, this, [this](const QModelIndex &index) {
        const TZMPlayListItem *item = FPlaylist.PlayListItem(index.row());
        if (FPlaylist.Count() >= 2 && item && item->Filename != FLongFileName)
            OpenIndex(index.row());
    });
}

// Lists the regular files in the folder of path, sorted with NameOrderLess. The folder part keeps
// its trailing slash, so each entry name can be appended directly: "/a/b.txt" gives "/a/" and then
// "/a/c.txt". A folder that cannot be opened gives an empty list.
QStringList FilesBeside(const QString &path)
{
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    QStringList files;
    const std::unique_ptr<TZMFolderScan> scan = TZMFolderScan::Open(ZMPathToBytes(folder), true);
    if (!scan)
        return files;
    const char *name = nullptr;
    TZMFolderScan::TKind kind = TZMFolderScan::ekUnknown;
    while (scan->Next(name, kind)) {
        if (name[0] == '.' && !ZMSettings::ShowHiddenSystem)
            continue;
        const QString file = folder + ZMPathFromBytes(QByteArray(name));
        // Links and entries of unknown kind cost an extra look at the file system, so they are
        // checked only when the scan itself cannot settle the matter. A link counts if
        // IsRegularFile accepts it.
        if (kind == TZMFolderScan::ekFile || ((kind == TZMFolderScan::ekLink || kind == TZMFolderScan::ekUnknown)
                                              && ZMPosix::IsRegularFile(file)))
            files << file;
    }
    std::sort(files.begin(), files.end(), NameOrderLess);
    return files;
}

// Deletes those of the paths that lie under the program's temp folder, then the first path's
// folder if that is a subfolder of it. Paths elsewhere, folders and symbolic links are left alone,
// so a list that mixes temp files with others loses only the temp ones.
void DeleteTempFiles(const QStringList &paths)
{
    QString temp = ZMPosix::CanonicalPath(GetProgramTempFolder());
    if (temp.isEmpty() || paths.isEmpty())
        return;
    // The slash makes the prefix test below stop at a folder boundary: with "/tmp/x/" as the temp
    // folder, "/tmp/x/1" matches but "/tmp/xy" does not.
    if (!temp.endsWith(u'/'))
        temp += u'/';
    // The folder resolved, the name itself never followed.
    auto insideTemp = [&](const QString &path) {
        const QString folder = ZMPosix::CanonicalPath(ViewerFolderOf(path));
        return !folder.isEmpty() && (folder + u'/').startsWith(temp) && !ViewerNameOf(path).isEmpty();
    };
    for (const QString &path : paths) {
        const auto st = ZMPosix::EntryStat(path);
        if (st && !st->IsSymLink && !st->IsFolder && insideTemp(path))
            RemoveFileNoFollow(path);
    }
    const QString firstFolder = ViewerFolderOf(paths.first());
    // The temp folder itself passes insideTemp for files lying directly in it, so it is excluded
    // here by name. This runs after the loop because the folder has to be emptied first.
    if (insideTemp(paths.first()) && ZMPosix::CanonicalPath(firstFolder) + u'/' != temp)
        ZMPosix::RemoveEmptyFolder(firstFolder);
}

// Replaces the whole list and opens its first file. With deleteFilesOnDestroy the paths are
// remembered in FHandedOver, and the next call here deletes those in the temp folder. The result
// tells whether the first file opened; a list with no usable path closes the views and returns
// false.
bool TFrmViewer::OpenFileList(const QStringList &paths, bool deleteFilesOnDestroy)
{
    if (!FHandedOver.isEmpty())
        DeleteTempFiles(FHandedOver);
    FHandedOver = deleteFilesOnDestroy ? paths : QStringList();
    FPlaylist.AssignList(paths); // blank paths are left out
    if (FPlaylist.Count() == 0) {
        ForgetShownFile();
        CloseViewersExcept(nullptr);
        return false;
    }
    FPreviousCurrentIdxFromList = -1;
    FCurrentIdxFromList = 0;
    // One file: Prev and Next walk the files beside it.
    const QString first = FPlaylist.PlayListItem(0)->FilePath;
    const bool several = FPlaylist.Count() > 1;
    FWalksFolder = !several && ZMPosix::IsRegularFile(first);
    FPlaylistPane->setVisible(several);
    // The action is set to match the pane, which has already been shown or hidden above. With its
    // signals blocked, the change does not run whatever is connected to the action.
    FActPlaylist->blockSignals(true);
    FActPlaylist->setChecked(several);
    FActPlaylist->blockSignals(false);
    // Comes after FWalksFolder is set, since that flag decides whether Prev and Next are enabled
    // for a single file.
    RefreshPlaylistView();
    return OpenPath(first);
}

// Replaces the list with the contents of a playlist file and opens its first item. True means the
// playlist was read, even if it is empty or its first item could not be opened. On the false
// returns the walk's position and FWalksFolder stay as they were.
bool TFrmViewer::LoadPlaylistFile(const QString &path)
{
    const auto st = ZMPosix::EntryStat(path);
    // Checked before loading, so an oversized file is never read in. If the file's data cannot be
    // had, the loader is left to deal with it.
    if (st && st->Size > PlaylistSizeLimit) {
        AskUser(ZMText("ZMViewMMErrPlaylistTooBig"), QString(), MB_OK | MB_ICONERROR, IDOK);
        return false;
    }
    try {
        if (!FPlaylist.LoadFromAnyFile(path))
            return false;
    } catch (const std::exception &e) {
        AskUser(QString::fromUtf8(e.what()), ZMText("ZMUnexpectedError"), MB_OK | MB_ICONERROR, IDOK);
        return false;
    }
    FWalksFolder = false;
    FPreviousCurrentIdxFromList = -1;
    FCurrentIdxFromList = 0;
    RefreshPlaylistView();
    if (FPlaylist.Count() > 0) {
        OpenPath(FPlaylist.PlayListItem(0)->FilePath);
        FRealPlayListPlaying = true;
        FPlaylistPane->show();
        FPlaylistView->scrollTo(FPlaylistView->currentIndex());
    }
    return true;
}

// A single playlist file replaces the list; anything else is added to it item by item. Two
// playlist files dropped together are therefore added as plain items, not loaded.
void TFrmViewer::DropFiles(const QStringList &paths)
{
    if (paths.size() == 1 && TZMPlaylistManager::DetectPlaylistType(paths.first()) != ptUnk) {
        LoadPlaylistFile(paths.first());
        return;
    }
    // Dropped files are the user's own: they are never deleted with the list.
    for (const QString &path : paths)
        FPlaylist.AddPlaylistItemPath(path);
    // From here on Prev and Next walk the list and not the folder, even when the list holds just
    // one file; in that case RefreshPlaylistView disables both.
    FWalksFolder = false;
    RefreshPlaylistView();
}

// Handles drag enter, drag move and drop alike, and adds files only on the drop. True means the
// event is used up and the list view must not see it, which includes drags without local files:
// they are refused here.
bool TFrmViewer::PlaylistDropEvent(QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // Valid for all three types, because Qt's drag enter and drag move events derive from
    // QDropEvent.
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList paths;
    // The path is taken fully encoded and then decoded to raw bytes, so a file name that is not
    // valid UTF-8 survives: "%FF" becomes the single byte 0xFF. Decoding it straight to text would
    // lose that byte.
    for (const QUrl &url : drop->mimeData()->urls())
        if (url.isLocalFile())
            paths << ZMPathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    if (paths.isEmpty()) {
        drop->ignore();
        return true;
    }
    // Fixed to a copy whatever the source proposes, so the source is not told that its files were
    // moved.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        DropFiles(paths);
    return true;
}

void TFrmViewer::RemoveSelectedFromPlaylist()
{
    const auto selected = [this](int i) {
        const TZMPlayListItem *item = FPlaylist.PlayListItem(i);
        return item && item->Selected;
    };
    const int count = FPlaylist.Count(), current = FCurrentIdxFromList;
    for (int i = 0; i < count; ++i) // as the list shows it now (a reset list selects nothing)
        FPlaylist.SetSelected(i, FPlaylistView->selectionModel()->isRowSelected(i, QModelIndex()));
    const bool currentGoes = selected(current);
    // The shown item's stand-in: the first one kept from it on, else the nearest kept before it.
    int replacement = -1;
    for (int i = current; currentGoes && i < count && replacement < 0; ++i)
        if (!selected(i))
            replacement = i;
    for (int i = current - 1; currentGoes && i >= 0 && replacement < 0; --i)
        if (!selected(i))
            replacement = i;
    int goneBeforeCurrent = 0, goneBeforeReplacement = 0;
    {
        // The items keep their marks while rows go; the list's selection follows after.
        const QSignalBlocker quiet(FPlaylistView->selectionModel());
        // Goes from the end so that a removal does not shift the items still to be checked. Each
        // comparison adds 1 or 0 to its counter.
        for (int i = count - 1; i >= 0; --i)
            if (selected(i)) {
                goneBeforeCurrent += i < current;
                goneBeforeReplacement += i < replacement;
                FPlaylist.RemovePlaylistItem(i);
            }
    }
    FPlaylistView->clearSelection();
    if (!currentGoes) {
        // The same file keeps its place under its new index: shown item 4 with 1 and 2 removed
        // becomes item 2. Nothing is reopened.
        FCurrentIdxFromList = current - goneBeforeCurrent;
        RefreshPlaylistView();
        return;
    }
    RefreshPlaylistView();
    if (replacement >= 0 && OpenIndex(replacement - goneBeforeReplacement))
        return;
    FCurrentIdxFromList = -1;
    CloseViewersExcept(nullptr);
}

// Passes the current index to the list and enables Prev and Next when there is somewhere to go:
// several items, or one item whose folder is being walked. Call it after changing the list,
// FCurrentIdxFromList or FWalksFolder.
void TFrmViewer::RefreshPlaylistView()
{
    FPlaylist.SetCurrentIndex(FCurrentIdxFromList);
    const bool several = FPlaylist.Count() > 1 || (FWalksFolder && FPlaylist.Count() == 1);
    FActPrev->setEnabled(several);
    FActNext->setEnabled(several);
}

// Steps to the neighbouring file by name; step is 1 or -1. The list holds only the file where the
// walk stands and is replaced at each step, while the folder is read anew, so files added or
// removed meanwhile are taken into account.
bool TFrmViewer::OpenBeside(int step)
{
    // From the file the walk stands on: the one shown, or the one that could
    // not be shown (the walk goes on past it).
    const TZMPlayListItem *item = FPlaylist.PlayListItem(0);
    const QString from = item ? item->FilePath : FLongFilePath;
    const QStringList files = FilesBeside(from);
    const qsizetype at = files.indexOf(from);
    if (files.size() < 2)
        return false;
    // A file gone meanwhile: its neighbours by name are where it stood.
    qsizetype target = at + step;
    if (at < 0) {
        // The first file that sorts after the missing one. With "a" and "c" left and "b" gone,
        // this is 1: a step forward opens "c" at 1, a step back opens "a" at 0. The search relies
        // on FilesBeside having sorted with the same comparison.
        const qsizetype after = std::lower_bound(files.begin(), files.end(), from, NameOrderLess) - files.begin();
        target = step > 0 ? after : after - 1;
    }
    if (target < 0 || target >= files.size()) {
        if (!RepeatList())
            return false;
        target = target < 0 ? files.size() - 1 : 0;
    }
    // The list is set directly and not through OpenFileList, so FHandedOver is kept and its files
    // are not deleted by a step through the folder.
    FPlaylist.AssignList({files.at(target)});
    FCurrentIdxFromList = 0;
    RefreshPlaylistView();
    // One that cannot be shown stays where the walk stands: the next step goes
    // past it (back on the file before, the walk met it again and again).
    return OpenPath(files.at(target));
}

bool TFrmViewer::RepeatList() const { return FIni.Bool(QStringLiteral("RepeatMultimediaPlaylist")); }

// Opens the item at index and makes it the current one. The indexes are changed before OpenPath
// runs and put back if it fails, so a failed step leaves the walk on the item it came from, unlike
// OpenBeside.
bool TFrmViewer::OpenIndex(int index)
{
    const TZMPlayListItem *item = FPlaylist.PlayListItem(index);
    if (!item)
        return false;
    const int current = FCurrentIdxFromList, previous = FPreviousCurrentIdxFromList;
    FCurrentIdxFromList = index;
    FPreviousCurrentIdxFromList = current;
    // A copy of the path, so it does not depend on the item while the file is being opened.
    const QString path = item->FilePath;
    if (!OpenPath(path)) {
        FCurrentIdxFromList = current;
        FPreviousCurrentIdxFromList = previous;
        FPlaylist.SetCurrentIndex(current);
        return false;
    }
    return true;
}

// One file with a folder to walk goes to OpenBeside; otherwise the step is within the list. From
// the last of three items next is 3, which wraps to 0 when repeating is on and returns false when
// it is off.
bool TFrmViewer::GoNext()
{
    const int count = FPlaylist.Count();
    if (count == 1 && FWalksFolder)
        return OpenBeside(1);
    if (count < 2)
        return false;
    int next = FCurrentIdxFromList + 1;
    if (next >= count) {
        if (!RepeatList())
            return false;
        next = 0;
    }
    return OpenIndex(next);
}

bool TFrmViewer::GoPrev()
{
    const int count = FPlaylist.Count();
    if (count == 1 && FWalksFolder)
        return OpenBeside(-1);
    if (count < 2)
        return false;
    // The mirror of GoNext: from item 0 this gives -1, which wraps to the last item only when
    // repeating is on.
    int prev = FCurrentIdxFromList - 1;
    if (prev < 0) {
        if (!RepeatList())
            return false;
        prev = count - 1;
    }
    return OpenIndex(prev);
}

// Qt also reports a pane as not visible while the window around it is hidden, whatever the pane's
// own setting.
bool TFrmViewer::PlaylistVisible() const { return FPlaylistPane->isVisible(); }

// The order is part of the contract: SavePlaylistAs takes the position in this list, counted from
// 1, as its format. Each entry must also stay distinct, because AskSavePlaylist finds the position
// by the text.
QStringList TFrmViewer::PlaylistSaveFilters()
{
    const QString simple = ZMText("ZMDialogFiltersSimplePL");
    return {ZMText("ZMDialogFiltersM3U8") + QLatin1String(" (*.m3u8)"),
            ZMText("ZMDialogFiltersM3U8BOM") + QLatin1String(" (*.m3u8)"),
            ZMText("ZMDialogFiltersM3U") + QLatin1String(" (*.m3u)"),
            ZMText("ZMDialogFiltersXSPF") + QLatin1String(" (*.xspf)"),
            simple + QLatin1String(" (*)"),
            simple + QLatin1String(" UTF8 (*)"),
            simple + QLatin1String(" Unicode (*)"),
            simple + QLatin1String(" Unicode Big Endian (*)")};
}

// Saves the list in the format numbered by filter, 1 to 8 as in PlaylistSaveFilters. Only an
// exception fills error; a bad filter, an empty name or a refused overwrite returns false and
// leaves it untouched, so the caller can stay silent about those.
bool TFrmViewer::SavePlaylistAs(const QString &chosen, int filter, QString *error)
{
    static const QString forcedExtensions[] = {QStringLiteral(".m3u8"), QStringLiteral(".m3u8"),
                                               QStringLiteral(".m3u"), QStringLiteral(".xspf")};
    if (filter < 1 || filter > 8 || chosen.isEmpty())
        return false;
    // Formats 1 to 4 have an extension of their own, for example ".xspf" for 4. The plain lists, 5
    // to 8, keep the name exactly as chosen.
    const QString target = filter <= 4 ? PlaylistNameWithExtension(chosen, forcedExtensions[filter - 1]) : chosen;
    // The dialog asked about the name as typed only.
    if (target != chosen && ZMPosix::Exists(target)
        && AskUser(ZMText("ZMViewSaveAsExists").arg(ZMPathForDisplay(target)), QString(), MB_YESNO | MB_ICONQUESTION,
                   IDNO) != IDYES)
        return false;
    try {
        switch (filter) {
        case 1:
        case 2:
            // Formats 1 and 2 differ only in the third argument, which is true for the entry whose
            // caption names the BOM.
            return FPlaylist.SaveToM3U(target, true, filter == 2, true, true);
        case 3:
            return FPlaylist.SaveToM3U(target, false, false, true, true);
        case 4:
            return FPlaylist.SaveToXSPF(target, true);
        default:
            static const TZMListEncoding encodings[] = {leAnsi, leUtf8, leUtf16LE, leUtf16BE};
            // Formats 5 to 8 map to entries 0 to 3, so 7 saves as leUtf16LE. The range check at
            // the top keeps the index within the array.
            return FPlaylist.SaveToFile(target, encodings[filter - 5]);
        }
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

// Shows the save dialog without waiting for it; the saving happens in the handler once a file has
// been chosen.
void TFrmViewer::AskSavePlaylist()
{
    QFileDialog *dialog = NewPlaylistDialog(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(PlaylistSaveFilters());
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString &file) {
        // A filter text that is not found gives -1 + 1 = 0, which SavePlaylistAs refuses.
        const int filter = int(PlaylistSaveFilters().indexOf(dialog->selectedNameFilter())) + 1;
        QString error;
        if (!SavePlaylistAs(file, filter, &error) && !error.isEmpty())
            AskUser(error, ZMText("ZMUnexpectedError"), MB_OK | MB_ICONERROR, IDOK);
    });
    dialog->open();
}

QStringList TFrmViewer::PlaylistOpenFilters()
{
    const QStringList m3u = {"*.m3u", "*.m3u8", "*.bsl"}, asx = {"*.asx", "*.wax", "*.wvx", "*.wmx"},
                      wpl = {"*.wpl", "*.zpl"};
    // Builds the form Qt's dialog expects, the patterns in brackets and separated by spaces: a
    // caption "X" with the wpl patterns gives "X (*.wpl *.zpl)".
    const auto filter = [](const QString &caption, const QStringList &patterns) {
        return caption + QStringLiteral(" (") + patterns.join(u' ') + u')';
    };
    // The first entry joins the patterns of all the playlist formats below it. A new format has to
    // be added both there and as an entry of its own.
    return {filter(ZMText("ZMDialogFiltersPlaylists"),
                   m3u + asx + QStringList{"*.lap", "*.pls", "*.mpcpl"} + wpl + QStringList{"*.xspf"}),
            filter(ZMText("ZMDialogFiltersM3U"), m3u),
            filter(ZMText("ZMDialogFiltersXSPF"), {"*.xspf"}),
            filter(ZMText("ZMDialogFiltersWPL"), wpl),
            filter(ZMText("ZMDialogFiltersASX"), asx),
            filter(ZMText("ZMDialogFiltersPLS"), {"*.pls"}),
            filter(ZMText("ZMDialogFiltersMPCPL"), {"*.mpcpl"}),
            filter(ZMText("ZMDialogFiltersLAP"), {"*.lap"}),
            filter(ZMText("ZMDialogFiltersAllFiles"), {"*"})};
}

QFileDialog *TFrmViewer::NewPlaylistDialog(int mode)
{
    QFileDialog *dialog = NewFileDialog(mode);
    dialog->setObjectName(QStringLiteral("PlaylistDialog"));
    return dialog;
}

void TFrmViewer::AskOpenPlaylist()
{
    QFileDialog *dialog = NewPlaylistDialog(QFileDialog::ExistingFile);
    dialog->setNameFilters(PlaylistOpenFilters());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        LoadPlaylistFile(ZMPathFromDialog(file));
    });
    dialog->open();
}

void TFrmViewer::AskAddToPlaylist()
{
    QFileDialog *dialog = NewPlaylistDialog(QFileDialog::ExistingFiles);
    dialog->setNameFilters({ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)")});
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        for (const QString &file : files)
            FPlaylist.AddPlaylistItemPath(ZMPathFromDialog(file));
        // A folder walk goes on while the list still holds fewer than two files, and ends once
        // there is a real list to step through. A walk already off is not turned on again here.
        FWalksFolder = FWalksFolder && FPlaylist.Count() < 2;
        RefreshPlaylistView();
    });
    dialog->open();
}

// The "." key removes the selected items; files dropped on the list join it.
bool TFrmViewer::PlaylistViewEvent(QObject *watched, QEvent *event)
{
    if (watched == FPlaylistView && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Period) {
        RemoveSelectedFromPlaylist();
        return true;
    }
    if (FPlaylistView && watched == FPlaylistView->viewport() && PlaylistDropEvent(event))
        return true;
    return false;
}
