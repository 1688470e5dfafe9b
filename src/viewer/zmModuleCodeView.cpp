// The entry of the codeview module (see uCodeView.h).
#include "viewer/frmCodeView.h"

extern "C" Q_DECL_EXPORT TZMCodeView *ZMNewCodeView(QWidget *parent) { return new TfrmScintilla(parent); }
