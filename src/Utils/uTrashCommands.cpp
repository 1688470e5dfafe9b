#include "Utils/uTrashCommands.h"

#include "platform/uPathBytes.h"
#include "platform/uTrash.h"

#include <algorithm>

#include <unistd.h>

bool AreTrashItems(const QStringList &paths)
{
    TTrashItem item;
    return !paths.isEmpty()
           && std::all_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return TrashItemOfPath(p, item); });
}

bool StartRestoreFromTrash(const QStringList &paths, const TFileOpCallbacks &callbacks)
{
    if (!AreTrashItems(paths))
        return false;
    TZMOperationRequest request;
    request.Kind = okMove;
    request.RestoreFromTrash = true;
    request.Sources = paths;
    request.Callbacks = callbacks;
    return StartOperation(request);
}

namespace {

void RemoveStillOrphaned(const QStringList &orphansBefore)
{
    for (const QString &info : OrphanedTrashInfos())
        if (orphansBefore.contains(info))
            unlink(ZMPathToBytes(info).constData());
}

} // namespace

bool StartEmptyTrash(const TFileOpCallbacks &callbacks)
{
    // Info files without their item are taken away only when they were
    // orphans before: another program may be between writing an info file
    // and moving its item in.
    const QStringList orphans = OrphanedTrashInfos();
    TZMOperationRequest request;
    request.Kind = okKill;
    request.Sources = TrashEntryPaths();
    if (request.Sources.isEmpty()) {
        RemoveStillOrphaned(orphans);
        return false;
    }
    request.Callbacks = callbacks;
    const auto finished = callbacks.OnFinished;
    request.Callbacks.OnFinished = [orphans, finished](const TZMJobResult &result) {
        if (result.Code != TZMJobCode::Cancelled) // the user kept the Trash as it is
            RemoveStillOrphaned(orphans);
        if (finished)
            finished(result);
    };
    return StartOperation(request);
}
