#pragma once
// Why an operation failed, as a kind a caller can act on (offer a rename for
// "exists", elevation for "access denied", free space for "no space"), next
// to the text that tells the user. System errors become a cause here, where
// errno is read; the layers above never look at errno values themselves.
#include <QtGlobal>

enum class TZMErrorCause : quint8 {
    None,          // no failure
    NotFound,      // the item or a folder on its path is missing
    Exists,        // the target name is taken
    AccessDenied,  // the permissions do not allow it
    NoSpace,       // the volume or the quota is full
    ReadOnly,      // the volume is mounted read-only
    Cancelled,     // stopped by the user during the work
    NotSupported,  // the file system or location cannot do it
    IO,            // the device failed, or another system error
    RefusedByUser, // the user answered No before anything was done
    Busy,          // the item is in use
};

// The cause of a system error code (0 gives None).
TZMErrorCause ErrorCauseOfErrno(int code);
// A stable English name for logs and tests ("access denied").
const char *ErrorCauseName(TZMErrorCause cause);
