#pragma once
// A pane as the program makes it, initialised on a private settings file, for
// the tests that drive a list model through the pane's real view wiring.
#include "frmLV/frmFrame2.h"
#include "Utils/uPIDL.h"
#include "zmTestEnv.h"

#include <memory>

namespace ZMTest {

inline std::unique_ptr<TFrame2> NewTestPane(TFrmLVModelMakers makers = {})
{
    InitSpecialFolderPIDLs();
    auto pane = std::make_unique<TFrame2>();
    pane->setObjectName(QStringLiteral("Frame21"));
    pane->LVInit(NewTempFolder(QStringLiteral("pane-ini")) + QStringLiteral("Zelmarosh.ini"), std::move(makers));
    return pane;
}

} // namespace ZMTest
