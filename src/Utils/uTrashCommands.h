#pragma once
// The Trash's own commands: putting items back and emptying it. Both start
// through the operation service, so they run, ask and report like every other
// operation; deleting or moving items of the Trash is the engine's business.
//
// Thread rules: UI thread only.
#include "Utils/uOperationService.h"

#include <QStringList>

// Whether every path names an item of the Trash (an entry of a trash folder
// with its info), so that it can be put back.
bool AreTrashItems(const QStringList &paths);
// Puts the items (paths of Trash entries) back where they were deleted from.
bool StartRestoreFromTrash(const QStringList &paths, const TFileOpCallbacks &callbacks = {});
// Deletes everything the Trash holds for good once the user confirmed, and
// info files that had lost their item before. False when it holds nothing.
bool StartEmptyTrash(const TFileOpCallbacks &callbacks = {});
