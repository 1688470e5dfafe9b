#include "nonwinfs/uNonFSProgress.h"

#include "fileops/trdFileOperations.h"
#include "nonwinfs/trdNonFS.h"

TOperationKind NonFSOperationKind(TThreadOperation operation)
{
    switch (operation) {
    case opExtract: return okExtract;
    case opInsert:
    case opAddToExisting: return okPack;
    case opDeleteItems: return okArcDelete;
    case opRenameItems:
    case opCreateDir: return okUpdate;
    }
    return okUpdate;
}

TfrmFileOpProgr *ShowNonFSProgress(TTrdNonFS *thread, bool desktopAlert)
{
    auto *window = new TfrmFileOpProgr(&thread->Job(), NonFSOperationKind(thread->Operation));
    window->ShowDesktopAlert = desktopAlert;
    window->SetItemsToDoAtLeastOne(true);
    thread->TellFailures = true;
    return window;
}
