#pragma once
// The progress window of an archive or FTP operation job, on the UI thread.
#include "fileops/frmFileOperationsProgress.h"
#include "nonwinfs/clsBaseNonWinFS.h"
#include "nonwinfs/trdFTP.h"

class TTrdNonFS;

// The window kind that names an operation of the back-ends.
TOperationKind NonFSOperationKind(TThreadOperation operation);
TOperationKind FTPWindowKind(TFTPOperationKind kind);

// A progress window listening to the operation's job (it answers the job's
// questions and shows a desktop alert at the end when asked to). Call before
// the job starts; the window deletes itself after the job's end.
TfrmFileOpProgr *ShowNonFSProgress(TTrdNonFS *thread, bool desktopAlert);
