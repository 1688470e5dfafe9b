/*
 * Shows the inside of an archive as the rows of a file pane and turns the pane's commands into
 * archive jobs. OpenFolderID picks a handler from the settings table and opens the archive;
 * navigation, listing and column methods then read from FHandler and FCurrentNonWinFSName.
 * Commands fill a TZMOperationRequest for StartPerformed, and PerformOperation carries such a
 * request out on the handler or on a job with handlers of its own. A job can outlast the handler
 * it came from, so busy handlers are retired rather than destroyed. Copied or dragged entries are
 * unpacked when their data is asked for.
 */
#include "nonwinfs/frmLVNonFSModel.h"

#include "Utils/libShellExecute.h"

#include "Utils/libFileUtils.h"
#include "Utils/libShellNew.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uZMMask.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/uFileClipboard.h"
#include "lang/uLang.h"
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "nonwinfs/clsArcWCXNonWinFS.h"
#include "nonwinfs/trdNonFS.h"
#include "platform/IconRegistry.h"
#include "platform/uOSServices.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uZMRemoval.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace {

const QString HandlerSection = QStringLiteral("NonWinFS");
const QString BuiltInLibrary = QStringLiteral("ZELMAROSH.ZMX");
// ItemText, SortText, SortSize and ColumnKind switch on these numbers. They must stay in step with
// the order of the handler's headers, which BuildColumns adds as 0, 1, 2 and so on.
constexpr int ColumnName = 0, ColumnSize = 1, ColumnType = 2, ColumnPacked = 3, ColumnCrc = 4, ColumnDate = 5,
              ColumnMethod = 6, ColumnAttrs = 7;
constexpr int NameColumnWidth = 300;

// The library name is compared in upper case and wins over the recorded type, so a line naming the
// built-in library gets the built-in handler whatever its PIType says. A line of another kind
// gives nwtNone, for which NewArchiveHandler returns null and the search moves on.
TNonWinFSType HandlerTypeOf(const TNonWinFSIniRecord &record)
{
    if (record.PIType == piZMX || record.PackerPath.toUpper() == BuiltInLibrary)
        return nwtARCZMX;
    return record.PIType == piWCX ? nwtARCWCX : nwtNone;
}

// A new handler of a kind the handler table names, not opened yet; null for
// kinds this program does not load.
std::unique_ptr<TArcBaseNonWinFS> NewArchiveHandler(TNonWinFSType type, const QString &packerPath)
{
    std::unique_ptr<TArcBaseNonWinFS> handler;
    if (type == nwtARCZMX)
        handler = std::make_unique<TArcSevenZipNonWinFS>();
    else if (type == nwtARCWCX)
        handler = std::make_unique<TArcWCXNonWinFS>();
    if (handler)
        handler->SetNonFSPIPath(packerPath);
    return handler;
}

// Blanks around the mask do not count, so " *.* " takes everything just as an empty mask does.
// EntriesMatching relies on this to pass whole folders through without looking at their contents.
bool MaskTakesAll(const QString &mask)
{
    const QString m = mask.trimmed();
    return m.isEmpty() || m == QLatin1String("*") || m == QLatin1String("*.*");
}

// "a" becomes "a/" and "a/" stays as it is. An empty folder becomes "/", the root, so a caller for
// whom empty means "not given" has to test for that first, as StartExtraction does.
QString WithSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// "a/b/../c" -> "a/c"; never climbs above the root.
QString ResolvedInner(const QString &path)
{
    // The slash put in front makes the path absolute for cleanPath, and the last line takes it off
    // again. An empty path therefore becomes "/" and comes back empty, which stands for the root
    // of the archive.
    QString clean = QDir::cleanPath(QStringLiteral("/") + path);
    while (clean.startsWith(QLatin1String("/..")))
        clean = clean.mid(3);
    return clean.mid(1);
}

} // namespace

TNonFSFolderList::TNonFSFolderList() : TLocationRows(this), TLocationExtras(this) {}

// AfterChange gives jobs lambdas that capture this model, so the callbacks are cleared before the
// handler is closed. The list holds guarded pointers: a job that has been deleted meanwhile reads
// as null and is passed over.
TNonFSFolderList::~TNonFSFolderList()
{
    // Jobs still running may end after us: they must not call back.
    for (const QPointer<TTrdNonFS> &job : std::as_const(FRunningJobs))
        if (job) {
            job->EndHandler = nullptr;
            job->ActionToPerformAtTerminate = nullptr;
        }
    CloseNonWinFSHandler();
}

// ---------------------------------------------------------------- choosing and opening

std::unique_ptr<TBaseNonWinFS> TNonFSFolderList::DoYouHandleThisNonFSW(const QString &path, bool force) const
{
    // Only the last suffix counts: "a.tar.gz" gives "gz". A name without a suffix gives an empty
    // string, which is turned down below unless force is set.
    const QString extension = QFileInfo(path).suffix().toLower();
    // The lines are tried in the order of the table and the first handler that accepts the file is
    // returned, so their order decides between two handlers for the same extension. Without force
    // the extension chooses; with force the extension is ignored and the handler is asked about
    // the file itself.
    for (const TNonWinFSIniRecord &record : std::as_const(ZMSettings::NonWinFSHandlers)) {
        std::unique_ptr<TArcBaseNonWinFS> handler = NewArchiveHandler(HandlerTypeOf(record), record.PackerPath);
        if (!handler)
            continue;
        if (!force) {
            // Both sides are wrapped in semicolons so that only a whole extension matches. With
            // the list "7z;zip" the text searched is ";7z;zip;", which contains ";zip;" but not
            // ";z;".
            if (extension.isEmpty()
                || !(u';' + record.Extensions + u';').contains(u';' + extension + u';', Qt::CaseInsensitive))
                continue;
            // A plug-in that does not load leaves the extension to the next line.
            auto *plugin = dynamic_cast<TArcWCXNonWinFS *>(handler.get());
            if (plugin && !plugin->LoadPackerEntryPoints())
                continue;
            return handler;
        }
        // Only handlers whose line claims nwcCanDetect are asked in the forced search; the others
        // know a file by its extension alone and are passed over.
        if (!TBaseNonWinFS::CompareCapsToNonFSCaps(record.Capabilities, nwcCanDetect))
            continue;
        if (handler->CanYouHandleThis(path))
            return handler;
    }
    return nullptr;
}

// Looks for a handler and makes it the current one only when one is found. On false the handler,
// the remembered path and the open archive are as they were, so a pane can test a file without
// losing what it shows.
bool TNonFSFolderList::DoYouHandleThisNonFSAndKeepHandler(const ItemIdList &file, bool force)
{
    const QString path = PathOfAbsoluteList(file);
    if (path.isEmpty() || !ZMPosix::IsRegularFile(path))
        return false;
    // A file no program opens is looked at by its content: an archive named
    // without a known extension still opens as one. A program runs itself.
    if (!force && !IsProgramFile(path)) {
        TAssociatedExececutable program;
        program.GetFriendlyAppName = true;
        GetAssociatedExecutable(path, program);
        // The search by content is switched on only when neither a program path nor a friendly
        // name is known for the file. A file that has a program is still matched by its extension,
        // since force stays false.
        force = program.ExecutablePath.isEmpty() && program.FriendlyAppName.isEmpty();
    }
    std::unique_ptr<TBaseNonWinFS> handler = DoYouHandleThisNonFSW(path, force);
    if (!handler)
        return false;
    // The path and the ID list are remembered together with the handler. OpenFolderID compares the
    // list to see whether this handler already belongs to the file, and the password question
    // names the path.
    ReplaceHandler(std::move(handler));
    FLastNonWinFSTested = path;
    FLastPIDLTested = file;
    return true;
}

// Takes ownership of the new handler, or closes the current one when given null. The rows are
// dropped first because they point to entries that the old handler owns; the other way round the
// list would hold dangling pointers for a moment.
void TNonFSFolderList::ReplaceHandler(std::unique_ptr<TBaseNonWinFS> handler)
{
    // The views are shared with the pane's other models: whoever shows this
    // model next sets their count (SetPath), so they are left alone here.
    if (TLocationHost *host = Host())
        host->DropRows(); // the entries go with their handler
    // A handler with a running job is moved to FRetired instead of being destroyed by the
    // assignment below. The connection made in JobStarted removes it once its job has ended.
    if (FHandler && FHandler->IsOperationThreadRunning())
        FRetired.push_back(std::move(FHandler)); // its jobs still report to it
    FHandler = std::move(handler);
    if (FHandler)
        PrepareHandler(*FHandler);
}

// Connects a new handler to this model: its beep, the news of a started job and the password
// question. ReplaceHandler calls this for every handler it installs, before the archive is opened,
// since opening may already ask for the password.
void TNonFSFolderList::PrepareHandler(TBaseNonWinFS &handler)
{
    handler.OnBeep = [this] {
        if (User.Beep)
            User.Beep();
    };
    if (auto *archive = dynamic_cast<TArcBaseNonWinFS *>(&handler))
        archive->OnOperationStarted = [this](TTrdNonFS *thread) { JobStarted(thread); };
    if (auto *archive = dynamic_cast<TArcSevenZipNonWinFS *>(&handler))
        archive->AskOpenPassword = [this](QString &password) {
            // Without a password callback the answer is false, the same as when the user cancels.
            // The path is read when the question comes up, so it is the one remembered after the
            // handler was installed.
            return User.AskPassword && User.AskPassword(FLastNonWinFSTested, password);
        };
}

// Each job passes through here, whether the handler started it or StartMultiArc did. It is listed
// so that the destructor can cut its callbacks, and the caller waiting in PerformOperation is
// connected to it.
void TNonFSFolderList::JobStarted(TTrdNonFS *thread)
{
    FRunningJobs.append(thread);
    // The connections use FJobContext as their receiver, so they end when that object goes and the
    // lambdas do not run on a destroyed model.
    QObject::connect(&thread->Job(), &TZMJob::Finished, FJobContext.get(), [this, thread] { FRunningJobs.removeAll(thread); });
    // Whoever waits for the job hears of its end also when this model has
    // gone: the service connects them to the job.
    if (const TZMJobAttach *attach = std::exchange(FPendingAttach, nullptr))
        thread->TellFailures = (*attach)(thread->Job(), thread);
    // Handlers replaced while their jobs ran go once those jobs have ended.
    QObject::connect(thread, &QObject::destroyed, FJobContext.get(), [this] {
        std::erase_if(FRetired, [](const auto &old) { return !old->IsOperationThreadRunning(); });
    });
}

// The names are cleared along with the handler, since IsStillAvailable, FolderText and Crumbs
// judge by the name whether an archive is shown. FLastPIDLTested is emptied too, so that the next
// OpenFolderID looks for a handler again.
void TNonFSFolderList::CloseNonWinFSHandler()
{
    ReplaceHandler(nullptr);
    FLastNonWinFSTested.clear();
    FLastPIDLTested = ItemIdList();
    FCurrentNonWinFSName.clear();
}

void TNonFSFolderList::Attach(TLVViewSync *, QObject *)
{
    // The model's own SettingsFile goes before the common one. An exception is swallowed here on
    // purpose, because the check after it fills an empty table with the default line.
    try {
        LoadNonWinFSHandlers(SettingsFile.isEmpty() ? SettingsFilePath : SettingsFile, HandlerSection);
    } catch (const std::exception &) {
        // Settings that cannot be read: the built-in table still opens archives.
    }
    if (ZMSettings::NonWinFSHandlers.isEmpty()) {
        const QString line = DefaultNonWinFSHandlerLine();
        // The default line is cut at its first equals sign only: "a=b=c" would give the name "a"
        // and the value "b=c", so the value may hold further equals signs.
        ZMSettings::NonWinFSHandlers.append(ParseNonWinFSHandlerLine(line.section(u'=', 0, 0), line.section(u'=', 1)));
    }
}

void TNonFSFolderList::Detach() { CloseNonWinFSHandler(); }

bool TNonFSFolderList::OpenFolderID(const ItemIdList &list, ItemIdList &)
{
    // When the list is the one tested last, its handler is kept and no second search is made; this
    // also keeps a password that ReRead has put into it. Otherwise the file is searched by
    // content, as the user has asked to open it whatever its name.
    if ((!FHandler || list != FLastPIDLTested) && !DoYouHandleThisNonFSAndKeepHandler(list, true)) {
        TellUnknownFormat();
        return false;
    }
    const QString archive = FLastNonWinFSTested;
    FCurrentNonWinFSName = archive;
    try {
        FHandler->OpenNonWinFS(archive);
    } catch (const EZMNonWinFSError &e) {
        // A refused password is no failure to report.
        if (!e.Message().isEmpty() && e.Message() != ZMText("ZMArcErrEAborted"))
            Tell(e.Message());
        // The message comes before Leave, while the pane still stands on the archive. The false
        // returned here tells the caller that there is nothing to list.
        Leave();
        return false;
    }
    // The columns come from the opened handler, so they are built only after OpenNonWinFS has
    // succeeded. The empty path then selects the root of the archive.
    BuildColumns();
    FHandler->SetPath(QString());
    return true;
}



QString TNonFSFolderList::ResolveInner(const QString &typed) const
{
    // With "/home/u/x.zip" open, that path itself gives the root, "/home/u/x.zip/a/b" gives "a/b",
    // and "/a/b" gives "a/b" as well. The archive's own name has to be tested before the plain
    // leading slash, because it starts with a slash too. A bare "b" is looked up below the folder
    // shown first, and needs an open handler.
    QString text = typed;
    if (text == FCurrentNonWinFSName)
        return {};
    // The slash is part of the comparison, so "/home/u/x.zip2/a" is not taken for a folder inside
    // "/home/u/x.zip".
    if (text.startsWith(FCurrentNonWinFSName + u'/'))
        return ResolvedInner(text.mid(FCurrentNonWinFSName.size() + 1));
    if (text.startsWith(u'/'))
        return ResolvedInner(text);
    // Relative to the folder shown when it names one from there, else from the root.
    if (!FHandler->Path().isEmpty() && FHandler->FolderIsSubfolderOfThisPath(text))
        text = FHandler->Path() + text;
    return ResolvedInner(text);
}

QString TNonFSFolderList::InnerFolder() const
{
    // The folder shown, without a slash at either end: "/a/b/" becomes "a/b" and the root an empty
    // string. The comparison passed to remove counts as 1 or 0, so one character is cut only when
    // the path starts with a slash.
    return FHandler ? FHandler->RemoveEndPathDelim(FHandler->Path()).remove(0, FHandler->Path().startsWith(u'/')) : QString();
}

TLocationFolderView TNonFSFolderList::FolderView()
{
    TLocationFolderView view;
    view.Address = FolderText();
    view.DisplayName = FolderName(view.Address); // the folder inside, or the archive at its root
    view.Virtual = true;
    // The row that leads up is there at the root of the archive too, since from there it leads out
    // to the folder that holds the archive.
    view.UpRow = FHandler != nullptr;
    return view;
}

TLocationCrumbs TNonFSFolderList::Crumbs()
{
    if (FCurrentNonWinFSName.isEmpty())
        return TLocationSource::Crumbs();
    // For "/home/u/x.zip" showing "a/b" the trail is that of "/home/u", then "x.zip" opening "/",
    // "a" opening "a" and "b" opening "a/b". Each segment carries the whole inner path up to
    // itself, which is why folder grows with every turn of the loop.
    TLocationCrumbs crumbs = TLocationCrumbs::OfFolderID(PathToPIDL(ParentFolderOf(FCurrentNonWinFSName)));
    crumbs.OpenPrefix = FCurrentNonWinFSName + u'/';
    crumbs.IconIndex = IconRegistry::Instance().IndexForPath(FCurrentNonWinFSName);
    crumbs.Segments.append({LastComponentOf(FCurrentNonWinFSName), ItemIdList(), QStringLiteral("/")});
    QString folder;
    for (const QString &name : InnerFolder().split(u'/', Qt::SkipEmptyParts)) {
        folder += (folder.isEmpty() ? QString() : QStringLiteral("/")) + name;
        crumbs.Segments.append({name, ItemIdList(), folder});
    }
    return crumbs;
}

void TNonFSFolderList::BuildColumns()
{
    if (!ColumnHeaders || !FHandler)
        return;
    // The first header is the name column and gets a fixed width in place of the handler's. The
    // listener is told last, when the new columns and their titles are complete.
    THeaderCol headers;
    FHandler->GetHeaders(headers);
    ColumnHeaders->ClearList();
    for (int i = 0; i < headers.size(); ++i)
        ColumnHeaders->AddColumn(headers[i].Caption, i == 0 ? NameColumnWidth : headers[i].Width,
                                 headers[i].Alignment, i, 0);
    ColumnHeaders->ApplyColumnTitles(true);
    if (OnColumnsChanged)
        OnColumnsChanged();
}

// Opens the archive anew and brings the pane back to the same folder, focus and password. The
// answer is true on every path, also when the archive has gone and the pane leaves it.
bool TNonFSFolderList::ReRead()
{
    TLocationHost *host = Host();
    if (!host || !FHandler || FCurrentNonWinFSName.isEmpty())
        return true;
    if (!IsStillAvailable()) {
        Leave();
        return true;
    }
    // All that has to survive is copied before the new handler is installed. Afterwards
    // InnerFolder would give the root, the password would be lost with the old handler, and the
    // focused item would have gone with its row; hence its name is kept, not the pointer.
    const QString folder = InnerFolder();
    const PFSItem focused = host->FocusedItem();
    const QString focusedName = focused && !focused->IsUpDir ? focused->DisplayName : QString();
    const QString password = FHandler->Password;
    const ItemIdList list = host->HostState().FolderID;
    // The archive may have changed on disk: read it again from scratch.
    if (!DoYouHandleThisNonFSAndKeepHandler(list, true)) {
        Leave();
        return true;
    }
    // The password goes in before ShowFolderID, so that opening the archive again finds it and
    // need not ask the user a second time.
    FHandler->Password = password;
    if (!host->ShowFolderID(list, ItemIdList()))
        return true;
    // The slash in front marks a path from the root of the archive. The focus is set last, as the
    // name can be found only in the rows of the folder it belongs to.
    if (!folder.isEmpty())
        host->ShowFolder(u'/' + folder, true);
    if (!focusedName.isEmpty())
        host->FocusItem({}, focusedName);
    return true;
}

const QList<PFSItem> &TNonFSFolderList::ShownItems() const
{
    // The function returns a reference, so the empty list for a missing host has to outlive the
    // call.
    static const QList<PFSItem> none;
    return Host() ? Host()->ShownItems() : none;
}

TActionToEnd TNonFSFolderList::HostFinalAction() const
{
    return Host() ? Host()->AfterOperation() : TActionToEnd();
}

void TNonFSFolderList::FocusShown(const QString &name)
{
    if (Host())
        Host()->FocusItem({}, name);
}

void TNonFSFolderList::Leave()
{
    if (OnLeave)
        OnLeave();
}

void TNonFSFolderList::LeaveRoot()
{
    if (FHandler)
        Leave();
}

TLocationAnswer TNonFSFolderList::Enter(PFSItem item)
{
    // The leading slash given to ShowFolder below matters when names repeat. Inside "a", entering
    // "a/b" without it could be taken as "a/a/b" if such a folder exists, because ResolveInner
    // tries the folder shown first.
    if (!FHandler || !Host())
        return Refused({});
    if (item->IsUpDir)
        Host()->GoUp();
    else if (item->IsFolder)
        Host()->ShowFolder(u'/' + item->FullPath(), false);
    else
        return RunItem(item);
    return TLocationAnswer::Done();
}

bool TNonFSFolderList::IsRelativePath(QString &path, bool mayRewrite)
{
    // A blank names no folder below the one shown.
    if (!FHandler || path.startsWith(u'/') || path.trimmed().isEmpty())
        return false;
    // TypedPathForms gives the spellings to try, and the first that names a folder below the one
    // shown wins. The caller's text is replaced by that spelling only if mayRewrite allows it.
    for (const QString &form : TypedPathForms(path))
        if (FHandler->FolderIsSubfolderOfThisPath(form)) {
            if (mayRewrite)
                path = form;
            return true;
        }
    return false;
}

bool TNonFSFolderList::IsAbsolutePath(QString &path, bool mayRewrite)
{
    if (!FHandler)
        return false;
    // One leading slash is dropped because the handler's paths start without it. An empty form is
    // passed over, so it does not count as a folder, and a rewritten path comes back without the
    // slash.
    const QString inner = path.startsWith(u'/') ? path.mid(1) : path;
    for (const QString &form : TypedPathForms(inner))
        if (!form.isEmpty() && FHandler->FolderIsSubfolderOfThisArc(form)) {
            if (mayRewrite)
                path = form;
            return true;
        }
    return false;
}

bool TNonFSFolderList::IsStillAvailable()
{
    return !FCurrentNonWinFSName.isEmpty() && ZMPosix::IsRegularFile(FCurrentNonWinFSName);
}

bool TNonFSFolderList::EnumeratePaths(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                                      QStringList &paths)
{
    return FHandler && FHandler->EnumerateSubFolders(rootPath, onlyFolder, sorted, showHidden, paths);
}

bool TNonFSFolderList::FolderHasSubFolder(const QString &path) { return FHandler && FHandler->HasSubFolder(path); }

// ---------------------------------------------------------------- the location

bool TNonFSFolderList::OpenFolder(const QString &path)
{
    if (!FHandler || FCurrentNonWinFSName.isEmpty())
        return false;
    // The text goes through ResolveInner, so a full address, a path from the archive's root and a
    // name below the folder shown are all accepted.
    FHandler->SetPath(ResolveInner(path)); // a missing folder shows its nearest existing parent
    return true;
}

QString TNonFSFolderList::FolderText() const
{
    const QString inner = InnerFolder();
    return inner.isEmpty() ? FCurrentNonWinFSName : FCurrentNonWinFSName + u'/' + inner;
}

QString TNonFSFolderList::ParentFolder() const
{
    // Inside "a/b" the parent is "/a", and inside "a" it is "/", the root of the archive. At the
    // root the answer is empty, which tells it apart from "/": there is no parent inside the
    // archive any more.
    const QString inner = InnerFolder();
    return inner.isEmpty() ? QString() : u'/' + inner.section(u'/', 0, -2);
}

TZMJob::TWork TNonFSFolderList::ListingWork(TLocationBatchSink sink)
{
    // The entries belong to the handler on this thread: the list gets copies,
    // which the work only hands over.
    QList<PFSItem> batch;
    if (FHandler)
        for (int i = 0; i < FHandler->ItemCount(); ++i) {
            PArcZMItem entry = FHandler->GetPArcZMItem(i);
            batch << HandlerEntryForListing(*entry, FHandler->GetItemText(entry, ColumnName));
        }
    // The batch is moved into the sink, so the lambda has to be mutable and can deliver its
    // entries only once. It captures nothing of this model, which may therefore change or go while
    // the work waits for its turn.
    return [batch, sink](TZMJob &) mutable {
        sink(std::move(batch));
        return TZMJobResult::Done();
    };
}

bool TNonFSFolderList::HasCap(TNonWinFSCaps cap) const
{
    return FHandler && TBaseNonWinFS::CompareCapsToNonFSCaps(FHandler->NonFSCaps(), cap);
}

TLocationCapabilities TNonFSFolderList::Capabilities() const
{
    TLocationCapabilities caps;
    // The rights follow the capabilities the open handler reports; with no handler HasCap is false
    // and the modifying ones fall away. Making a folder needs both the right to modify and the
    // right to put several entries.
    caps.Rename = caps.Delete = HasCap(nwcCanModify);
    caps.CreateFolder = HasCap(nwcCanModify) && HasCap(nwcCanPutMultiple);
    caps.NewItems = FHandler && caps.CreateFolder;
    caps.CopyOut = HasCap(nwcCanGet);
    caps.Clipboard = FHandler != nullptr; // its entries, unpacked when pasted
    caps.AcceptDrops = HasCap(nwcCanPut);
    caps.RunItems = FHandler != nullptr;
    caps.LocalPaths = caps.MoveToTrash = false; // its entries live inside the archive's file
    caps.PacksFiles = true;                      // with or without an archive open
    return caps;
}

void TNonFSFolderList::PrepareItem(TFSItem &item)
{
    item.Bolded = false;
    if (item.IsUpDir) {
        item.ImageIndex = item.OpenImageIndex = item.ClosedImageIndex = UpDirIconIndex();
        item.ThumbExtractionStatus = tesExtractedIfAny;
    } else {
        const quint32 attributes = item.FileData.dwFileAttributes;
        item.IsGhosted = attributes & FILE_ATTRIBUTE_HIDDEN;
        if (attributes & FILE_ATTRIBUTE_COMPRESSED)
            item.TextColor = ZMSettings::ColorCompressed;
        // A negative LVSize means that no size is filled in yet. For a folder CalcDirSize adds up
        // the contents and leaves the sum in UnpSize, from where it is copied; a folder prepared
        // without a handler keeps its marker. Once filled in, the size is not worked out again.
        if (item.LVSize < 0 && item.IsFolder && FHandler) {
            FHandler->CalcDirSize(&item);
            item.LVSize = item.Extra().UnpSize;
        } else if (item.LVSize < 0 && !item.IsFolder) {
            item.LVSize = item.Extra().UnpSize;
        }
    }
    item.Empty = false;
}



QString NonFSSizeColumnText(const TFSItem &item, int sizeFormat)
{
    // LVSize only decides between nothing, the folder word and a number; the number itself comes
    // from UnpSize. A folder shows the word until its size has been worked out, and the sum after
    // that.
    if (item.IsUpDir || item.LVSize == LVSizeNone)
        return {};
    return item.LVSize == LVSizeFolder ? ZMText("ZMListDirType") : FormatFileSize(sizeFormat, item.Extra().UnpSize);
}

QString TNonFSFolderList::ItemText(PFSItem item, int column, int sizeFormat)
{
    if (item->IsUpDir) {
        if (column == ColumnName)
            return item->DisplayName;
        // The parent row names the handler that reads the archive.
        if (column == ColumnType)
            return ZMText("ZMListUpDirType") + (FHandler ? u' ' + FHandler->GetPluginName() : QString());
        return {};
    }
    switch (column) {
    case ColumnName: return item->DisplayName;
    case ColumnSize: return NonFSSizeColumnText(*item, sizeFormat);
    case ColumnType: return SortText(item, ColumnType);
    case ColumnPacked: return FormatFileSize(sizeFormat, item->Extra().PackSize);
    case ColumnCrc: return item->IsUpDir ? QString() : ArchiveCrcText(*item);
    case ColumnDate: {
        const QDateTime when = FileTimeToLocalDateTime(item->Extra().FileTime);
        return when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : QString();
    }
    case ColumnMethod: return item->Extra().Method;
    case ColumnAttrs: return FindDataAttributesText(item->FileData);
    default: return {};
    }
}

QString TNonFSFolderList::ItemHint(PFSItem item)
{
    if (item->IsUpDir)
        return ZMText("ZMListParentFolder");
    if (!item->Extra().sInfoTip.isEmpty()) {
        // The large details rows show the hint whole: one kept for a tool tip
        // only is made anew for them.
        if (!item->sInfoTipOnlyForToolTip || !Host() || Host()->HostState().ViewMode != vmReportLarge)
            return item->Extra().sInfoTip;
        item->sInfoTipOnlyForToolTip = false;
    }
    QString hint = FHandler ? FHandler->GetHintText(item) : QString();
    if (hint.isEmpty() && item->IsFileSystem && !item->IsFolder)
        hint = item->DisplayName + QStringLiteral("\r\n") + SortText(item, ColumnType) + QStringLiteral("\r\n")
               + FormatFileSize(ZMSizeFormatDynamic, item->Extra().UnpSize);
    // The hint is kept until LanguageChanged clears it. An empty hint counts as none, so it is
    // asked for again the next time.
    item->ExtraToWrite().sInfoTip = hint;
    return hint;
}

int TNonFSFolderList::ItemIconIndex(PFSItem item)
{
    if (item->IsUpDir)
        return UpDirIconIndex();
    // The icon goes by name and kind only, because an entry has no file on disk that could be
    // looked at.
    return IconRegistry::Instance().IndexForFileName(item->DisplayName, item->IsFolder);
}

TLocationColumnKind TNonFSFolderList::ColumnKind(int column)
{
    switch (column) {
    case ColumnDate: return TLocationColumnKind::Date;
    case ColumnSize:
    case ColumnPacked: return TLocationColumnKind::Size;
    // The checksum sorts as a number through SortSize, while ItemText shows it as formatted text.
    case ColumnCrc: return TLocationColumnKind::Number;
    default: return TLocationColumnKind::Text;
    }
}

QString TNonFSFolderList::SortText(PFSItem item, int column)
{
    switch (column) {
    case ColumnName: return item->FileData.cFileName.isEmpty() ? item->DisplayName : item->FileData.cFileName;
    case ColumnType:
        if (!item->GotTypeName && !item->IsUpDir) {
            // The type goes by the last dot: "a.tar.gz" is looked up as ".gz". With no dot, or
            // with the only dot in front as in ".profile", the position is -1 or 0 and the name
            // counts as having no extension. The result is kept in the item, as sorting asks for
            // it many times.
            const qsizetype dot = item->DisplayName.lastIndexOf(u'.');
            item->TypeName = GetFileTypeDescription(dot <= 0 ? QString() : item->DisplayName.mid(dot),
                                                    item->FileData.dwFileAttributes);
            item->GotTypeName = true;
        }
        return item->TypeName;
    case ColumnMethod: return item->Extra().Method;
    case ColumnAttrs: return FindDataAttributesText(item->FileData);
    default: return {};
    }
}

// The raw file time is enough for ordering and needs no conversion to local time. The column is
// ignored because only one column is of the date kind.
quint64 TNonFSFolderList::SortDate(PFSItem item, int) { return item->Extra().FileTime; }

qint64 TNonFSFolderList::SortSize(PFSItem item, int column)
{
    switch (column) {
    case ColumnSize: return item->Extra().UnpSize;
    case ColumnPacked: return item->Extra().PackSize;
    case ColumnCrc: return item->Extra().FileCRC;
    default: return 0;
    }
}

QString TNonFSFolderList::ItemName(PFSItem item, bool fullPath)
{
    if (!item)
        return {};
    // The full form puts the archive in front, "/home/u/x.zip/a/b.txt", which ResolveInner can
    // read back. The parent row has only its display name.
    if (!fullPath || item->IsUpDir)
        return NameReader()(item);
    return FCurrentNonWinFSName + u'/' + item->FullPath();
}

TLocationRows::TNameReader TNonFSFolderList::NameReader() const
{
    // The lambda captures nothing, so whoever keeps the reader does not depend on this model.
    return [](PFSItem item) { return item->DisplayName; };
}

void TNonFSFolderList::LanguageChanged()
{
    // The column titles come from the handler's headers, so they are built anew for the new
    // language. The hints and the type names of folders are thrown away and made again when next
    // asked for.
    BuildColumns();
    for (PFSItem item : ShownItems()) {
        item->ExtraToWrite().sInfoTip.clear();
        if (item->IsFolder)
            item->GotTypeName = false; // "Folder" is the language's
    }
}

// ---------------------------------------------------------------- actions

TLocationAnswer TNonFSFolderList::Refused(const QString &text)
{
    // Refused shows nothing and only carries the reason back, while Tell and Warn also show it to
    // the user. An empty reason is replaced by the general "not supported" text.
    return TLocationAnswer::Refused(text.isEmpty() ? NotSupportedText() : text);
}

TLocationAnswer TNonFSFolderList::Tell(const QString &text)
{
    if (User.Error)
        User.Error(text);
    return TLocationAnswer::Refused(text);
}

void TNonFSFolderList::TellUnknownFormat()
{
    const QString text = ZMText("ZMArcUnkFormatCaption");
    if (User.TitledError)
        User.TitledError(ZMText("ZMArcUnkFormatTitle"), text);
    else if (User.Error)
        User.Error(text);
}

TLocationAnswer TNonFSFolderList::Warn(const QString &text)
{
    if (User.Warning)
        User.Warning(text);
    return TLocationAnswer::Refused(text);
}

QString TNonFSFolderList::NameForRenaming(PFSItem item) { return item->FullPath(); }

TLocationAnswer TNonFSFolderList::Rename(PFSItem item, const QString &newName)
{
    if (!HasCap(nwcCanModify))
        return Refused(ZMText("ZMErrNonFSReadOnly"));
    TZMOperationRequest request;
    request.Kind = okRename;
    request.Sources << item->FullPath();
    request.Destinations << newName;
    return StartPerformed(request, {});
}

// The folder path is ignored: the new folder is made below the one shown. Path() ends with its
// delimiter there, so "a/" and "new" give "a/new" as the destination.
TLocationAnswer TNonFSFolderList::CreateFolder(const QString & /*folderPath*/, const QString &name)
{
    if (!Capabilities().CreateFolder)
        return Refused(ZMText("ZMErrNonFSReadOnly"));
    TZMOperationRequest request;
    request.Kind = okCreateFolder;
    request.Target = FolderText();
    request.Destinations << FHandler->Path() + name;
    return StartPerformed(request, {});
}

TLocationAnswer TNonFSFolderList::CreateNewItem(int senderTag, const QString &filePath, const QString &fileName,
                                                QString &made)
{
    made.clear();
    // A path with a leading slash lies in the file system and not in the archive, so the item is
    // made there directly and no job is needed. A file name that is itself such a path wins over
    // filePath.
    if (filePath.startsWith(u'/') || fileName.startsWith(u'/')) {
        const QString full = fileName.startsWith(u'/') ? fileName : WithSlash(filePath) + fileName;
        QString error;
        if (!CreateShellNewItem(nullptr, senderTag, QFileInfo(full).path(), made, QFileInfo(full).fileName(), {}, &error))
            return Tell(error);
        return TLocationAnswer::Done();
    }
    if (senderTag == ZMNewFolder) {
        const QString name = fileName.isEmpty() ? ZMText("ZMNewFolderName") : fileName;
        const TLocationAnswer answer = CreateFolder(filePath, name);
        if (answer.Ok)
            made = WithSlash(Host() ? Host()->HostState().Path : QString()) + name;
        return answer;
    }
    if (!Capabilities().NewItems)
        return Tell(ZMText("ZMErrNonFSReadOnly"));
    const QList<TFileNew> &types = ShellNewTypes();
    // The tag is either an index into ShellNewTypes or one of the special tags. The range is
    // tested before the list is indexed, since the special tags need not lie inside it.
    const bool ofType = senderTag >= 0 && senderTag < types.size();
    if (!ofType && senderTag != ZMNewSimpleFile)
        return Refused({}); // a link inside an archive would point nowhere
    const QString extension = ofType ? types[senderTag].Extension : QString();
    QString base = fileName;
    if (base.isEmpty())
        base = ofType ? ZMText("ZMNewSmthg").arg(types[senderTag].FileType) : ZMText("ZMNewFileName");
    QString name = base;
    // A name is free only if neither a file nor a folder has it. With "Text.txt" taken the next
    // tries are "Text[2].txt" and "Text[3].txt"; the number goes onto the base name, so it does
    // not pile up from one try to the next.
    for (int n = 2; FHandler->FileExistsInArc(FHandler->Path() + name + extension)
                    || FHandler->FolderExistsInArc(FHandler->Path() + name + extension);
         ++n)
        name = base + QStringLiteral("[%1]").arg(n);
    const QString folder = CreateUniqueTempFolder();
    if (folder.isEmpty())
        return Tell(TempFolderFailedText());
    // The private folder goes when the job is over, or when it never ran.
    const std::shared_ptr<void> removeFolder(nullptr, [folder](void *) { RemoveTreeNoFollow(folder); });
    // The item is first made as a real file in the private folder and then added to the archive
    // like any other file.
    QString created, error;
    if (!CreateShellNewItem(nullptr, senderTag, folder, created, name, {}, &error))
        return Tell(error);
    TZMOperationRequest request;
    request.Kind = okAddToArchive;
    request.Sources << created;
    request.Target = FolderText();
    request.BackGround = false;
    TFileOpCallbacks callbacks;
    // This callback does nothing but hold a copy of removeFolder. A shared_ptr runs its deleter
    // even when it holds a null pointer, so the folder is removed when the last copy goes: with
    // the callbacks after a job, or at the end of this function on an early return.
    callbacks.OnDestroyed = [removeFolder](QObject *) {};
    const TLocationAnswer answer = StartPerformed(request, callbacks);
    // The job has only been started at this point, so the path given back is the one the entry
    // will have once the archive is written.
    if (answer.Ok)
        made = WithSlash(Host() ? Host()->HostState().Path : QString()) + LastComponentOf(created);
    return answer;
}

TLocationAnswer TNonFSFolderList::RunItem(PFSItem item)
{
    if (!FHandler || item->IsUpDir || item->IsFolder)
        return Refused({});
    TZMOperationRequest request;
    request.Kind = okExtract;
    request.Sources << item->FullPath();
    // The callback lets RunFromTempFolder start the request without knowing this model. A refusal
    // from either comes back as a reason and is shown here once.
    const TLocationAnswer answer = RunFromTempFolder(User, item->DisplayName, request,
                                                     [this](const TZMOperationRequest &made, const TFileOpCallbacks &callbacks) {
                                                         return StartPerformed(made, callbacks);
                                                     });
    return answer.Ok ? answer : Tell(answer.Reason);
}

TLocationAnswer RunFromTempFolder(const TArchivePaneUser &user, const QString &name, TZMOperationRequest request,
                                  const TStartRequest &start)
{
    // A user who declines gets Done and not a refusal, because the caller would show a refusal as
    // an error. Without the callback no question is asked.
    if (user.ConfirmRemembered
        && !user.ConfirmRemembered(QStringLiteral("List_ArcConfirmRunItem"), ZMText("ZMArcConfirmRunItem"), true))
        return TLocationAnswer::Done();
    // A private folder of its own: nothing else can be in the way, or swap the file.
    const QString folder = CreateUniqueTempFolder();
    if (folder.isEmpty())
        return TLocationAnswer::Refused(TempFolderFailedText());
    const QString file = WithSlash(folder) + name;
    // The two callbacks are copied because the file is opened when the job ends, long after this
    // call, and the user object is held only by reference.
    const auto open = user.OpenFile;
    const auto confirmRun = user.ConfirmRunProgram;
    TFileOpCallbacks callbacks;
    callbacks.OnFinished = [file, name, open, confirmRun](const TZMJobResult &result) {
        // Nothing is opened unless the job ended well and a regular file of the expected name is
        // there. A missing open callback ends it here too, so the lambdas below can call it
        // without a test.
        if (!result.IsDone() || !open || !ZMPosix::IsRegularFile(file))
            return;
        // The answer to "extract and open", remembered or not, never covers
        // running a program: that is asked every time.
        if (!IsProgramFile(file))
            open(file);
        else if (confirmRun)
            confirmRun(name, [file, open] { open(file); });
    };
    request.Target = folder;
    request.OnExistingDestination = TZMExistingDestination::Overwrite;
    return start(request, callbacks);
}

QStringList TNonFSFolderList::SelectedFullPaths(bool focusedFileOnly) const
{
    // The selected rows in the order shown, or the focused one when nothing is selected or only
    // the focused file is wanted. The parent row never counts, so the list is empty when ".." has
    // the focus and nothing is selected.
    QStringList paths;
    if (!focusedFileOnly)
        for (PFSItem item : ShownItems())
            if (item->Selected && !item->IsUpDir)
                paths << item->FullPath();
    if (paths.isEmpty())
        if (const PFSItem focused = Host() ? Host()->FocusedItem() : nullptr; focused && !focused->IsUpDir)
            paths << focused->FullPath();
    return paths;
}

TLocationAnswer TNonFSFolderList::ExtractFilesSelected(const QString &destination, bool silent, bool backGround,
                                                        bool performFinalAction, bool focusedFileOnly,
                                                        const TFileOpCallbacks &callbacks)
{
    const QStringList paths = SelectedFullPaths(focusedFileOnly);
    // A silent caller gets the reason in the answer only, while otherwise the user sees a warning
    // as well.
    if (paths.isEmpty())
        return silent ? Refused(ZMText("ZMErrNoItemSelected")) : Warn(ZMText("ZMErrNoItemSelected"));
    return ExtractItems(paths, destination, silent, backGround, performFinalAction, callbacks);
}

TLocationAnswer TNonFSFolderList::ExtractItems(const QStringList &fullPaths, const QString &destination, bool silent,
                                                bool backGround, bool performFinalAction,
                                                const TFileOpCallbacks &callbacks)
{
    if (!FHandler)
        return Refused({});
    TExtractChoice preset;
    preset.Destination = destination;
    preset.Password = FHandler->Password;
    // Without a dialog the answer tells whether the job started. With one, Done means only that
    // the question is open; a later refusal reaches the caller through OnFinished, as the answer
    // has been returned by then.
    if (silent || !User.AskExtraction)
        return StartExtraction(fullPaths, preset, silent, backGround, performFinalAction, callbacks);
    AskThenStart<TExtractChoice>(
        callbacks,
        [this, preset](auto accepted, auto cancelled) { User.AskExtraction(preset, false, accepted, cancelled); },
        [this, fullPaths, preset, backGround, performFinalAction](const TExtractChoice &choice,
                                                                  const TFileOpCallbacks &rest) {
            // The dialog may leave the destination empty, in which case the one asked for at the
            // start is used.
            TExtractChoice chosen = choice;
            if (chosen.Destination.isEmpty())
                chosen.Destination = preset.Destination;
            const TLocationAnswer answer = StartExtraction(fullPaths, chosen, false, backGround, performFinalAction, rest);
            if (!answer.Ok && rest.OnFinished)
                rest.OnFinished(TZMJobResult::Error(answer.Reason));
        });
    return TLocationAnswer::Done();
}

// The step lasts while the dialog is open: whoever waits for it goes on from
// the job's end, or from the dialog's Cancel.
template <typename TChoice, typename TAsk, typename TStart>
void TNonFSFolderList::AskThenStart(const TFileOpCallbacks &callbacks, TAsk ask, TStart start)
{
    // The waiting caller is told at once that its step has begun, with null because there is no
    // job yet. The callback is then taken out of the copy, so the real job does not announce the
    // step a second time.
    if (callbacks.OnCreated)
        callbacks.OnCreated(nullptr);
    TFileOpCallbacks rest = callbacks;
    rest.OnCreated = nullptr;
    ask(std::function<void(const TChoice &)>([start, rest](const TChoice &choice) { start(choice, rest); }),
        std::function<void()>([rest] {
            if (rest.OnFinished)
                rest.OnFinished(TZMJobResult::Refused());
        }));
}

TActionToEnd TNonFSFolderList::AfterChange(std::function<void()> then)
{
    // The host is looked up when the job ends and not when it starts, since the model may have
    // lost it meanwhile. The listing comes first: then may want to focus an entry that exists only
    // in the new rows.
    return [this, then] {
        TLocationHost *host = Host();
        if (!host)
            return;
        host->ListAgain();
        if (then)
            then();
        // The pane shows the archive as it now is: counts, selection, focus.
        if (const auto after = host->AfterOperation())
            after();
    };
}

QString TNonFSFolderList::GroupedNameBodyOf(const QString &firstItem)
{
    // The items "/home/u/docs/a.txt" and "/home/u/docs/b.txt" give "docs", the name of the folder
    // they lie in. For "/a.txt" the folder is "/", whose file name is empty, and the text for the
    // root is used with the characters a path cannot hold replaced.
    const QString folder = QFileInfo(firstItem).path();
    const QString name = QFileInfo(folder).fileName();
    if (!name.isEmpty())
        return name;
    // Items at the root of the file system: the root's display name.
    return ReplaceInvalidPathChars(ZMText("ZMArcRootName"), u'_');
}

TLocationAnswer TNonFSFolderList::ArchiveFiles(const QStringList &paths, const QString &destination,
                                                const TFileOpCallbacks &callbacks)
{
    if (paths.isEmpty())
        return Tell(ZMText("ZMErrNoItemSelected"));
    TCreationPreset preset;
    preset.Destination = WithSlash(destination);
    preset.GroupedNameBody = GroupedNameBodyOf(paths.first());
    preset.ForMultipleItems = paths.size() > 1;
    // One file "a.txt" proposes the mask "a.txt"; several out of "docs" propose "docs.*".
    preset.NameMask = paths.size() == 1 ? QFileInfo(paths.first()).fileName() : preset.GroupedNameBody + QStringLiteral(".*");
    preset.ForAtLeastOneFolder = std::any_of(paths.begin(), paths.end(), [](const QString &path) {
        return ZMPosix::IsFolder(path);
    });
    // Used by both ways below, with and without the dialog. A job that does not start is reported
    // through OnFinished, as ArchiveFiles has answered Done by then or is about to.
    auto start = [this, paths](const TCompressionInfo &chosen, const TFileOpCallbacks &rest) {
        TZMOperationRequest request;
        request.Kind = okPack;
        request.Sources = paths;
        request.Target = QFileInfo(chosen.DestMask).path();
        TArchiveRequestOptions options;
        options.Compression = chosen;
        // The choices travel inside the request as a QVariant, and PerformOperation takes them out
        // again as TArchiveRequestOptions.
        request.LocationOptions = QVariant::fromValue(options);
        if (const TLocationAnswer answer = StartPerformed(request, rest); !answer.Ok && rest.OnFinished)
            rest.OnFinished(TZMJobResult::Error(answer.Reason));
    };
    if (!User.AskCreation) {
        // Nobody to ask: one 7zip archive at the normal level.
        TCompressionInfo ci = CompressionInfoFor(ArchiveFormats().first(), 5, -1, UsableProcessorCount(),
                                                 TotalPhysicalMemory());
        ci.DestMask = preset.Destination + ArchiveNameOfMask(preset.NameMask, ArchiveFormats().first().Extension);
        start(ci, callbacks);
        return TLocationAnswer::Done();
    }
    AskThenStart<TCompressionInfo>(
        callbacks, [this, preset](auto accepted, auto cancelled) { User.AskCreation(preset, accepted, cancelled); },
        start);
    return TLocationAnswer::Done();
}

QString TNonFSFolderList::FolderForArchive(const QString &destination, const QString &archive)
{
    // "/d" and "x.zip" give "/d/x.zip/". If a file of that name is there, "x.zip[1]" is tried,
    // then "x.zip[2]". A folder that already exists ends the loop and is used again.
    const QString base = WithSlash(destination);
    const QString name = QFileInfo(archive).fileName();
    QString folder = base + name;
    // Extracting beside the archive: its own name is taken by the file.
    for (int n = 1; ZMPosix::Exists(folder) && !ZMPosix::IsFolder(folder); ++n)
        folder = base + name + QStringLiteral("[%1]").arg(n);
    return folder + u'/';
}

// Narrows the chosen entries to those whose names match the mask. With "*.txt" the folder "a"
// gives "a/x.txt" and "a/b/y.txt" but not the folder "a/b" itself, while a chosen file is kept or
// dropped by its own name. A mask that takes all leaves folders whole, so empty ones are kept.
QStringList TNonFSFolderList::EntriesMatching(const QStringList &fullPaths, const QString &mask) const
{
    if (MaskTakesAll(mask) || !FHandler)
        return fullPaths;
    const TZMMask names(mask);
    auto *archive = dynamic_cast<TArcBaseNonWinFS *>(FHandler.get());
    QStringList chosen;
    for (const QString &path : fullPaths) {
        bool folder = false;
        if (archive)
            for (const auto &entry : archive->AllItems())
                if (entry->FullPath() == path) {
                    folder = entry->IsFolder;
                    break;
                }
        // A path that no entry has, or a handler that is not an archive handler, leaves folder
        // false, and the path is matched by its last part like a file. Below, the slash added to
        // the folder's path keeps "ab/x.txt" out of "a".
        if (!folder) {
            if (names.Matches(path.section(u'/', -1)))
                chosen << path;
            continue;
        }
        // A folder gives the files below it that match.
        if (archive)
            for (const auto &entry : archive->AllItems())
                if (!entry->IsFolder && entry->FullPath().startsWith(path + u'/') && names.Matches(entry->DisplayName))
                    chosen << entry->FullPath();
    }
    return chosen;
}

TLocationAnswer TNonFSFolderList::StartExtraction(const QStringList &fullPaths, const TExtractChoice &choice,
                                                   bool silent, bool backGround, bool performFinalAction,
                                                   const TFileOpCallbacks &callbacks)
{
    if (choice.Destination.isEmpty())
        return Tell(ZMText("ZMErrDestPathCannotCreate"));
    const QString destination = choice.FolderPerArchive ? FolderForArchive(choice.Destination, FCurrentNonWinFSName)
                                                        : WithSlash(choice.Destination);
    // The password stays in the handler, so later extractions, the clipboard and ReRead use it
    // too. An empty one does not wipe out a password that is already known.
    if (!choice.Password.isEmpty())
        FHandler->Password = choice.Password;
    const QStringList entries = EntriesMatching(fullPaths, choice.Mask);
    if (entries.isEmpty())
        return Tell(ZMText("ZMArcErrNoFiles"));
    TZMOperationRequest request;
    request.Kind = okExtract;
    request.Sources = entries;
    request.Target = destination;
    request.Filter = choice.Mask;
    request.BackGround = backGround;
    // A copy made for a viewer, a comparison or a search is a step of that
    // command: it overwrites and ends without a desktop alert of its own.
    if (silent) {
        request.OnExistingDestination = TZMExistingDestination::Overwrite;
        request.Start = TZMOperationStart::Silent;
    }
    TArchiveRequestOptions options;
    options.FinalAction = performFinalAction;
    request.LocationOptions = QVariant::fromValue(options);
    const TLocationAnswer answer = StartPerformed(request, callbacks);
    return answer.Ok ? answer : Tell(answer.Reason);
}

TLocationAnswer TNonFSFolderList::StartUnArchiving(const QList<TArcToUnarc> &archives, const QString &destination,
                                                    const TExtractChoice &choice, const TFileOpCallbacks &callbacks)
{
    // Only the paths go into the sources. WholeArchives tells PerformNow that they are archives to
    // unpack and not entries of the open one, which has the same okExtract kind.
    TZMOperationRequest request;
    request.Kind = okExtract;
    for (const TArcToUnarc &arc : archives)
        request.Sources << arc.ArcPath;
    request.Target = WithSlash(destination);
    TArchiveRequestOptions options;
    options.WholeArchives = true;
    options.FolderPerArchive = choice.FolderPerArchive;
    options.Password = choice.Password;
    request.LocationOptions = QVariant::fromValue(options);
    return StartPerformed(request, callbacks);
}

// Sorts the files into archives that a handler recognises and errors with their reason. If none is
// usable nothing is asked and the errors are shown at once; otherwise the dialog comes first, then
// the list of errors, then the job.
TLocationAnswer TNonFSFolderList::UnArchiveFiles(const QStringList &archives, const QString &destination, bool silent,
                                                  const TFileOpCallbacks &callbacks)
{
    QList<TArcToUnarc> found;
    QStringList errors;
    for (const QString &path : archives) {
        const QString name = QFileInfo(path).fileName();
        if (ZMPosix::IsFolder(path)) {
            errors << name + QStringLiteral(" -- ") + ZMText("ZMArcErrArcIsFolder");
        } else if (!ZMPosix::Exists(path)) {
            // The order of the tests picks the message: a folder and a missing file get their own
            // text before any handler is tried.
            errors << name + QStringLiteral(" -- ") + ZMText("ZMErrItemNotFound");
        } else if (std::unique_ptr<TBaseNonWinFS> probe = DoYouHandleThisNonFSW(path, true)) {
            found << TArcToUnarc{path, probe->NonFSPIPath(), probe->NonWinFSType()};
        } else {
            errors << path + QStringLiteral(" -- ") + ZMText("ZMArcUnkFormatCaption");
        }
    }
    if (found.isEmpty())
        return Tell(errors.isEmpty() ? ZMText("ZMErrNoItemSelected") : errors.join(u'\n'));

    auto start = [this, found, errors, destination, silent](const TExtractChoice &choice,
                                                            const TFileOpCallbacks &callbacks) {
        // Called either straight away or from the user's answer to the error list. It captures
        // everything by value because that answer may come after this function has returned.
        auto launch = [this, found, destination, choice, callbacks] {
            return StartUnArchiving(found, choice.Destination.isEmpty() ? destination : choice.Destination, choice,
                                    callbacks);
        };
        // A silent call goes on with the usable archives without listing the others, as nobody is
        // expected to answer.
        if (errors.isEmpty() || silent || !User.ConfirmWithLog)
            return launch();
        // The items that failed are listed first; nothing starts before OK.
        User.ConfirmWithLog(ZMText("ZMConfirmContinueWhenErrors"), errors, [launch, callbacks](bool goOn) {
            if (!goOn) {
                if (callbacks.OnFinished)
                    callbacks.OnFinished(TZMJobResult::Refused());
                return;
            }
            if (const TLocationAnswer answer = launch(); !answer.Ok && callbacks.OnFinished)
                callbacks.OnFinished(TZMJobResult::Error(answer.Reason));
        });
        return TLocationAnswer::Done();
    };
    TExtractChoice preset;
    preset.Destination = destination;
    if (silent || !User.AskExtraction)
        return start(preset, callbacks);
    // The same order as in AskThenStart: the step is announced once without a job, and the copy
    // passed on no longer holds OnCreated. The second argument of the question tells the dialog
    // whether more than one archive was given.
    if (callbacks.OnCreated)
        callbacks.OnCreated(nullptr);
    TFileOpCallbacks rest = callbacks;
    rest.OnCreated = nullptr;
    User.AskExtraction(preset, archives.size() > 1,
                       [start, rest](const TExtractChoice &choice) {
                           if (const TLocationAnswer answer = start(choice, rest); !answer.Ok && rest.OnFinished)
                               rest.OnFinished(TZMJobResult::Error(answer.Reason));
                       },
                       [rest] {
                           if (rest.OnFinished)
                               rest.OnFinished(TZMJobResult::Refused());
                       });
    return TLocationAnswer::Done();
}

TLocationAnswer TNonFSFolderList::MakeJob(const TLocationRequest &request)
{
    // Three kinds of request meet here. Items are files of the file system, Entries are paths
    // inside the open archive, and a request with neither means the selection of the pane.
    const TFileOpCallbacks &callbacks = request.Callbacks;
    // Whole archives are unpacked also while no archive is open here.
    const QString target = request.Target.IsNone() ? QString() : PathOfAbsoluteList(request.Target);
    // With no archive open, only files to unpack or to pack can be worked on, because both kinds
    // use handlers of their own.
    if (!FHandler && (request.Items.isEmpty() || (request.Kind != okExtract && request.Kind != okPack)))
        return Refused({});
    // Entries named by the caller come out where asked, on the caller's watch
    // (no final action).
    if (request.Items.isEmpty() && !request.Entries.isEmpty())
        return request.Kind == okCopy ? ExtractItems(request.Entries, target, request.Silent, request.BackGround, false,
                                                     callbacks)
                                      : Refused({});
    if (request.Items.isEmpty()) {
        switch (request.Kind) {
        case okCopy:
            return ExtractFilesSelected(target, request.Silent, request.BackGround, true, false, callbacks);
        case okRecycle:
        case okKill: {
            if (!HasCap(nwcCanModify))
                return Tell(ZMText("ZMErrNonFSReadOnly"));
            // Recycling is turned into a plain deletion, since an entry of an archive cannot go to
            // the trash.
            TZMOperationRequest deletion;
            deletion.Kind = okKill;
            deletion.Sources = SelectedFullPaths(false);
            deletion.BackGround = request.BackGround;
            if (deletion.Sources.isEmpty()) {
                // Nothing chosen and ".." focused: only a beep.
                if (User.Beep)
                    User.Beep();
                return Refused(ZMText("ZMErrNoItemSelected"));
            }
            return StartPerformed(deletion, callbacks);
        }
        default:
            return Refused({});
        }
    }
    QStringList paths;
    // An item without a file system path is left out, and the request goes on with the rest. Only
    // when none is left is the user told.
    for (const ItemIdList &item : request.Items)
        if (const QString path = PathOfAbsoluteList(item); !path.isEmpty())
            paths << path;
    if (paths.isEmpty())
        return Tell(ZMText("ZMErrNoItemSelected"));
    // Files aimed at the folder the pane shows are added to the archive, whatever the kind of the
    // request. This comes before the tests for packing and unpacking.
    if (!request.Target.IsNone() && Host() && request.Target == Host()->HostState().FolderID) {
        // Copied, moved or linked in, the files are added and stay where they are.
        if (!HasCap(nwcCanModify))
            return Tell(ZMText("ZMErrNonFSReadOnly"));
        TZMOperationRequest adding;
        adding.Kind = okAddToArchive;
        adding.Sources = paths;
        adding.Target = FDropFolder.isEmpty() ? FolderText() : FDropFolder;
        adding.BackGround = request.BackGround;
        return StartPerformed(adding, callbacks);
    }
    if (request.Kind == okPack)
        return ArchiveFiles(paths, target, callbacks);
    if (request.Kind == okExtract)
        return UnArchiveFiles(paths, target, request.Silent, callbacks);
    return Refused({});
}

bool TNonFSFolderList::PerformOperation(const TZMOperationRequest &request, const TZMJobAttach &attach)
{
    // The address is valid only during this call. JobStarted takes it when a job starts and puts
    // null in its place, so one job at most is attached; the reset below covers a request that
    // started none.
    FPendingAttach = &attach;
    const bool started = PerformNow(request, request.LocationOptions.value<TArchiveRequestOptions>());
    FPendingAttach = nullptr;
    return started;
}

bool TNonFSFolderList::PerformNow(const TZMOperationRequest &request, const TArchiveRequestOptions &options)
{
    if (request.Sources.isEmpty() && request.Destinations.isEmpty())
        return RefusePerforming(ZMText("ZMErrNoItemSelected"));
    if (request.Kind == okPack) {
        // No archives are passed in, because this job writes one. The factory gives the job a
        // handler of its own, so packing does not touch the archive that is open here.
        auto *thread = new TTrdMultiArc({}, [](const TArcToUnarc &) { return std::make_unique<TArcSevenZipNonWinFS>(); });
        thread->Operation = okPack;
        thread->sOperation = ZMText("ZMOpsTrdArchive");
        thread->CompressionInfos = options.Compression;
        thread->CompressionInfos.OriginalItems = request.Sources;
        return StartMultiArc(thread);
    }
    if (request.Kind == okExtract && options.WholeArchives) {
        // The request holds paths only, so the handler of each archive is looked up again. A path
        // that no handler takes is dropped here without a word.
        QList<TArcToUnarc> found;
        for (const QString &path : request.Sources)
            if (std::unique_ptr<TBaseNonWinFS> probe = DoYouHandleThisNonFSW(path, true))
                found << TArcToUnarc{path, probe->NonFSPIPath(), probe->NonWinFSType()};
        if (found.isEmpty())
            return RefusePerforming(ZMText("ZMArcUnkFormatCaption"));
        // Each archive is opened by a handler of the job's own, which asks its
        // password through the job.
        auto job = std::make_shared<QPointer<TTrdNonFS>>();
        // The factory has to know the job, which does not exist until the constructor returns. It
        // therefore captures a shared guarded pointer that is filled in right after, before the
        // job starts. Should the job be gone when a password is asked, the pointer is null and the
        // answer is false.
        auto *thread = new TTrdMultiArc(found, [job](const TArcToUnarc &arc) -> std::unique_ptr<TBaseNonWinFS> {
            std::unique_ptr<TArcBaseNonWinFS> handler = NewArchiveHandler(arc.ArcHandlerType, arc.ArcHandler);
            if (auto *archive = dynamic_cast<TArcSevenZipNonWinFS *>(handler.get()))
                archive->AskOpenPassword = [job](QString &password) { return *job && (*job)->AskPassword(password); };
            return handler;
        });
        *job = thread;
        thread->sOperation = ZMText("ZMOpsTrdExtract");
        thread->adstFullPath = WithSlash(request.Target);
        thread->CreateFolderToUnArc = options.FolderPerArchive;
        thread->Password = options.Password;
        return StartMultiArc(thread);
    }
    if (!FHandler)
        return RefusePerforming({});
    return PerformOnEntries(request, options);
}

// Takes over a job that has been set up but not started. The final action and the connections of
// JobStarted come before Start, so that a job that ends quickly is not missed. If it does not
// start, it is deleted here and the request refused.
bool TNonFSFolderList::StartMultiArc(TTrdMultiArc *thread)
{
    thread->ActionToPerformAtTerminate = HostFinalAction();
    JobStarted(thread);
    if (thread->Start())
        return true;
    delete thread;
    return RefusePerforming(ZMText("ZMOpsTrdErrUnk"));
}

bool TNonFSFolderList::EntriesShown(const QStringList &paths, QList<PArcZMItem> &entries)
{
    // Entries are found among the rows of the folder shown only. One missing path refuses the
    // whole request, so a deletion never runs on part of what was asked.
    for (const QString &path : paths) {
        const QList<PFSItem> &items = ShownItems();
        const auto shown = std::find_if(items.begin(), items.end(),
                                        [&path](PFSItem item) { return !item->IsUpDir && item->FullPath() == path; });
        if (shown == items.end())
            return RefusePerforming(path + u'\n' + ZMText("ZMErrItemNotFound"));
        entries << *shown;
    }
    return true;
}

QString TNonFSFolderList::HandlerFolderOf(const QString &folder) const
{
    // An empty folder means the one shown. Otherwise a full address such as "/home/u/x.zip/a" is
    // reduced to "a" and gets the delimiter. The root stays empty, as a lone delimiter would name
    // something else.
    const QString inner = folder.isEmpty() ? InnerFolder() : ResolveInner(folder);
    return inner.isEmpty() ? QString() : inner + FHandler->Delimiter();
}

bool TNonFSFolderList::PerformOnEntries(const TZMOperationRequest &request, const TArchiveRequestOptions &options)
{
    // Extraction is the only kind that leaves the archive as it is; all the others need the right
    // to modify it.
    const bool changes = request.Kind != okExtract;
    if (changes && !HasCap(nwcCanModify))
        return RefusePerforming(ZMText("ZMErrNonFSReadOnly"));
    bool started = false;
    switch (request.Kind) {
    case okExtract:
        started = FHandler->GetFiles(request.Sources, FCurrentNonWinFSName, WithSlash(request.Target), FHandler->Path(),
                                     request.Filter, options.FinalAction ? HostFinalAction() : TActionToEnd(),
                                     request.BackGround,
                                     request.OnExistingDestination == TZMExistingDestination::Overwrite);
        break;
    case okAddToArchive: {
        // One file added is focused once the archive shows it.
        const QString focus = request.Sources.size() == 1 ? QFileInfo(request.Sources.first()).fileName() : QString();
        started = FHandler->PutFiles(request.Sources, FCurrentNonWinFSName, HandlerFolderOf(request.Target),
                                     QStringLiteral("*.*"), AfterChange([this, focus] {
                                         if (!focus.isEmpty())
                                             FocusShown(focus);
                                     }),
                                     request.BackGround);
        break;
    }
    case okKill:
    case okRecycle: {
        QList<PArcZMItem> entries;
        if (!EntriesShown(request.Sources, entries))
            return false;
        started = FHandler->DeleteItems(entries, QStringLiteral("*.*"), AfterChange(), request.BackGround);
        break;
    }
    case okRename: {
        QList<PArcZMItem> entries;
        if (request.Sources.size() != 1 || request.Destinations.size() != 1)
            return RefusePerforming({});
        if (!EntriesShown(request.Sources, entries))
            return false;
        started = FHandler->RenameItem(entries.first(), request.Destinations.first(), AfterChange(), false);
        break;
    }
    case okCreateFolder: {
        if (!Capabilities().CreateFolder || request.Destinations.size() != 1)
            return RefusePerforming(ZMText("ZMErrNonFSReadOnly"));
        const QString folder = request.Destinations.first();
        // Focuses the topmost new folder, the one the pane will show. In "a/" the new folder
        // "a/x/y" leaves "x/y" after the path is cut off, and its first part is "x".
        const QString focus = folder.mid(FHandler->Path().size()).section(u'/', 0, 0);
        started = FHandler->CreateDir(folder, AfterChange([this, focus] { FocusShown(focus); }), false);
        break;
    }
    default: return RefusePerforming({});
    }
    // A handler that did not start its job leaves the reason in its last error message, which
    // becomes the refusal.
    return started || RefusePerforming(FHandler->GetLastErrorMsg());
}

void TNonFSFolderList::ShowItemProperties(bool forParentFolder)
{
    if (FHandler && User.Information)
        User.Information(FHandler->GetItemsProperties(forParentFolder, forParentFolder || !Host() ? nullptr : Host()->FocusedItem()));
}

bool TNonFSFolderList::FolderSize(PFSItem item)
{
    if (!FHandler || !item->IsFolder || item->IsUpDir)
        return true;
    // The sum is there when CalcDirSize returns, so the row can be redrawn at once with the number
    // in place of the folder word.
    FHandler->CalcDirSize(item);
    item->LVSize = item->Extra().UnpSize;
    if (Host())
        Host()->RowChanged(item);
    return true;
}

TItemCapabilities TNonFSFolderList::ItemCapabilities(PFSItem item)
{
    TItemCapabilities caps;
    caps.Clipboard = true;
    // With no archive open the general rights are given. Inside one they follow the handler, and a
    // null item or the parent row can be neither moved, copied, renamed nor deleted.
    if (!FHandler) {
        caps.Renamable = caps.Movable = caps.Copiable = caps.Deletable = caps.ParentIsTarget = true;
        caps.ParentIsPasteTarget = true;
        return caps;
    }
    const bool entry = item && !item->IsUpDir;
    caps.Movable = caps.Deletable = entry && HasCap(nwcCanModify);
    caps.Copiable = entry && HasCap(nwcCanGet);
    caps.Renamable = entry && caps.Movable;
    caps.ParentIsTarget = caps.ParentIsPasteTarget = HasCap(nwcCanPut);
    return caps;
}

// ---------------------------------------------------------------- clipboard and drags

QMimeData *TNonFSFolderList::EntriesMimeData(const QList<PFSItem> &items, bool cut, bool ask)
{
    // Makes the object behind a copy, a cut or a drag. Null means that nothing is offered: no
    // entry was given, the user declined, or there is no folder to unpack into. The archive,
    // password and paths are handed over as they are now, and nothing is unpacked yet.
    QStringList paths;
    for (PFSItem item : items)
        if (!item->IsUpDir)
            paths << item->FullPath();
    if (!FHandler || paths.isEmpty())
        return nullptr;
    if (ask && User.ConfirmRemembered) {
        QString text = ZMText("ZMArcConfirmCopy");
        if (cut)
            text += u'\n' + ZMText("ZMArcConfirmCut");
        if (!User.ConfirmRemembered(QStringLiteral("List_ArcConfirmCopyCut"), text, false))
            return nullptr;
    }
    // The folder is made now: when it cannot be, the user hears it here and
    // nothing is offered, rather than a drop or a paste that silently brings nothing.
    const QString folder = CreateUniqueTempFolder();
    if (folder.isEmpty()) {
        Warn(TempFolderFailedText());
        return nullptr;
    }
    return new TArchiveEntriesMimeData(FCurrentNonWinFSName, FHandler->Password, paths, FHandler->Path(), cut,
                                       WithSlash(folder));
}

QMimeData *TNonFSFolderList::ClipboardData(const QList<PFSItem> &items, bool cut)
{
    return EntriesMimeData(items, cut, true);
}
// A drag skips the question, since a message box would come up in the middle of the mouse gesture.
QMimeData *TNonFSFolderList::DragData(const QList<PFSItem> &items) { return EntriesMimeData(items, false, false); }
bool TNonFSFolderList::DragEnded(Qt::DropAction) { return true; } // the data was made when asked for

TLocationAnswer TNonFSFolderList::Drop(const QMimeData *data, PFSItem target, const TZMShiftState &shift, int &effect,
                                       bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    // Onto a folder entry the files go into that folder; anywhere else into
    // the folder shown, which the pane keeps showing either way.
    FDropFolder = target && target->IsFolder && !target->IsUpDir && FHandler
                      ? FCurrentNonWinFSName + u'/' + target->FullPath()
                      : QString();
    // MakeJob reads FDropFolder in place of the folder shown. It is cleared as soon as the call
    // returns; left set, the next paste would go into the same folder entry.
    const TLocationAnswer answer = TLocationExtras::Drop(data, target, shift, effect, dragDropFromThisApp, callbacks);
    FDropFolder.clear();
    return answer;
}

TArchiveEntriesMimeData::TArchiveEntriesMimeData(const QString &archive, const QString &password,
                                                 const QStringList &fullPaths, const QString &rootOfOrigin, bool cut,
                                                 const QString &folder)
    : FArchive(archive), FPassword(password), FRootOfOrigin(rootOfOrigin), FFullPaths(fullPaths), FCut(cut),
      FFolder(folder)
{
}

QStringList TArchiveEntriesMimeData::formats() const
{
    // The file formats are offered before anything is unpacked, so a target can decide on them
    // without causing any work. The failure text joins them only after an extraction has failed.
    QStringList offered{QString::fromLatin1(ZMMimeUriList), QString::fromLatin1(ZMMimeGnomeCopiedFiles)};
    if (FFailed)
        offered << QString::fromLatin1(ZMMimeFilesFailure); // why the files are not there
    return offered;
}

bool TArchiveEntriesMimeData::hasFormat(const QString &mimeType) const { return formats().contains(mimeType); }

// Unpacks on the first request and keeps the outcome. Later requests for another format find
// FFilled or FFailed set and do not unpack again, so a failure is final for this object.
void TArchiveEntriesMimeData::Extract() const
{
    if (FFilled || FFailed)
        return;
    const TZMJobResult result = ExtractAndWait(FArchive, FPassword, FFullPaths, FRootOfOrigin, FFolder);
    // Entries left out on purpose (device nodes) leave the rest whole.
    if (!result.IsDone() && result.Code != TZMJobCode::Skipped) {
        FFailed = true;
        FFailure = ZMText("ZMOpsMngrErrUnArcFailed");
        if (!result.Text.isEmpty())
            FFailure += u'\n' + result.Text;
        return;
    }
    QList<QByteArray> paths;
    // Only the topmost part below the folder of origin is offered: with the origin "a/" the entry
    // "a/b/c.txt" gives "b", found directly in FFolder. Each entry has to lie below the origin, as
    // its length is cut off unchecked, and FFolder has to end with a slash.
    for (const QString &entry : FFullPaths)
        paths << ZMPathToBytes(FFolder + entry.mid(FRootOfOrigin.size()).section(u'/', 0, 0));
    FFilled.reset(MakeFileMimeData(paths, FCut));
}

QVariant TArchiveEntriesMimeData::retrieveData(const QString &mimeType, QMetaType) const
{
    if (!hasFormat(mimeType))
        return {};
    // The failure text is answered before Extract is reached. For the file formats the call waits
    // until the unpacking is over, and an invalid value tells the target that it failed.
    if (mimeType == QLatin1String(ZMMimeFilesFailure))
        return QVariant(FFailure.toUtf8());
    Extract();
    return FFilled ? QVariant(FFilled->data(mimeType)) : QVariant();
}

TZMJobResult ExtractAndWait(const QString &archive, const QString &password, const QStringList &fullPaths,
                            const QString &rootOfOrigin, const QString &destination)
{
    // A handler of its own is opened here, so the extraction works on after the pane has left the
    // archive, and the pane's handler stays free. No password question is connected: the password
    // given has to do.
    auto handler = std::make_unique<TArcSevenZipNonWinFS>();
    handler->Password = password;
    try {
        handler->OpenNonWinFS(archive);
    } catch (const EZMNonWinFSError &e) {
        return TZMJobResult::Error(e.Message());
    }
    auto *thread = new TTrdNonFS(std::move(handler), okExtract);
    thread->aSrcFullPath = fullPaths;
    thread->aContainerPath = archive;
    thread->adstFullPath = WithSlash(destination);
    thread->aNonFSRootDir = rootOfOrigin;
    thread->Password = password;
    // Files already in the destination must not raise a question, for the reason given below.
    thread->ActOnExistingDestination = aqSilent;
    // Nobody can answer while we wait: a question cancels the job.
    TZMJob *job = &thread->Job();
    // The direct connection makes the answer run in the thread that asks. This thread is blocked
    // in Wait, so a queued call would not be delivered and both sides would wait for each other.
    QObject::connect(job, &TZMJob::QuestionAsked, job, [job](const TZMQuestion &) { job->Answer({ZMJobAnswerCancel, {}}); },
                     Qt::DirectConnection);
    // A job that did not start is still owned here and has to be deleted, and its handler goes
    // with it.
    if (!thread->Start()) {
        delete thread;
        return TZMJobResult::Error({});
    }
    job->Wait();
    // The job object lives until its end is delivered on this thread, after we return.
    return job->Result();
}
