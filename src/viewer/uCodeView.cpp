/*
 * Fetches the codeview module's maker function and calls it with the parent.
 */
#include "viewer/uCodeView.h"

#include "platform/uModules.h"

TZMCodeView *NewCodeView(QWidget *parent, QString *error)
{
    const auto make = ZM_MODULE_FUNCTION("codeview", ZMNewCodeView, error);
    return make ? make(parent) : nullptr;
}
