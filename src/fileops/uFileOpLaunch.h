#pragma once
// The routine the panes start file operations through: the engine on its own
// thread, with its progress window listening to it.
#include "fileops/uFileOpTypes.h"
#include "frmLV/uFileOpLauncher.h"

class TtrdFileOperations;

// Builds and starts the operation; false for a kind the engine does not do.
bool LaunchFileOpDialog(const TZMFileOpRequest &request);
// Registers LaunchFileOpDialog with the panes.
void InstallFileOpLauncher();
// The engine's kind for a pane's operation kind; false when it has none.
bool OperationKindOf(TOperationBetweenFrames kind, TOperationKind &out);
