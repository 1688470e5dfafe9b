/*
 * Translates archive and FTP operations into the window kinds of the file operations module, and
 * builds the progress window for an archive thread's job.
 */
#include "nonwinfs/uNonFSProgress.h"

#include "fileops/trdFileOperations.h"
#include "nonwinfs/trdNonFS.h"

TOperationKind NonFSOperationKind(TThreadOperation operation)
{
    switch (operation) {
    case opExtract: return okExtract;
    case opInsert:
    case opAddToExisting: return okArcInsert;
    case opDeleteItems: return okArcDelete;
    case opRenameItems: return okArcRename;
    case opCreateDir: return okArcCreateDir;
    }
    // Reached only by a value outside the cases; with no default label, compilers can warn when a
    // new operation is left unmapped.
    return okArcInsert;
}

// FTP borrows the archive kinds: a download shows as an extraction, an upload as an insertion.
TOperationKind FTPWindowKind(TFTPOperationKind kind)
{
    switch (kind) {
    case TFTPOperationKind::Download: return okExtract;
    case TFTPOperationKind::Upload: return okArcInsert;
    case TFTPOperationKind::Delete: return okArcDelete;
    case TFTPOperationKind::Rename: return okArcRename;
    case TFTPOperationKind::MakeDir: return okArcCreateDir;
    }
    return okExtract;
}

TfrmFileOpProgr *ShowNonFSProgress(TTrdNonFS *thread, bool desktopAlert)
{
    auto *window = new TfrmFileOpProgr(&thread->Job(), NonFSOperationKind(thread->Operation));
    window->ShowDesktopAlert = desktopAlert;
    window->SetItemsToDoAtLeastOne(true);
    thread->TellFailures = true;
    return window;
}
