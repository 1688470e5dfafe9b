#pragma once
// A pane model over a shell location of its own, as the pane controller makes
// it, for tests that show a folder without a pane.
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/clsIShellFolderList.h"

#include <memory>

namespace ZMShellModel {

// The shell location a model shows.
inline TIShellFolderList &ShellOf(const TCommonFrmLVModel &model)
{
    return static_cast<TIShellFolderList &>(*model.Location());
}

} // namespace ZMShellModel
