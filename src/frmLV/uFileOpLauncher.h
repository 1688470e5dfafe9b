#pragma once
// How a pane starts a file operation: the operation layer, above the panes,
// registers the routine that builds the operation and its progress window;
// the panes only describe what is to be done.
#include "frmLV/clsBaseFrmLVModel.h"
#include "Utils/libFileQueries.h"

#include <QStringList>

#include <functional>

struct TZMFileOpRequest
{
    TOperationBetweenFrames Kind = opNone;
    QStringList Sources;      // absolute paths
    QString Target;           // destination folder (copy, move, link)
    QString CurrentDirectory; // the pane's folder
    bool BackGround = false;
    bool Silent = false;
    TFileOpCallbacks Callbacks;
};

using TZMFileOpLauncher = std::function<bool(const TZMFileOpRequest &request)>;

// The operation layer's routine (nullptr removes it).
void SetFileOpLauncher(const TZMFileOpLauncher &launcher);
bool HasFileOpLauncher();
// Starts the operation through the registered routine; false when none is
// registered or it refused the request.
bool LaunchFileOpRequest(const TZMFileOpRequest &request);
