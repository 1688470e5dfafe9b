#pragma once
// A pane model over a shell location of its own, as the pane controller makes
// it, for tests that show a folder without a pane.
#include "frmLV/clsIShellFolderList.h"

#include <memory>

namespace ZMShellModel {

struct TShellModel : TCommonFrmLVModel
{
    TShellModel() : TCommonFrmLVModel(std::make_unique<TIShellFolderList>()) {}
    TIShellFolderList &Shell() const { return static_cast<TIShellFolderList &>(*Location()); }
};

} // namespace ZMShellModel
