/*
 * Sorts errno values into the kinds callers act on, and words errors through that same sorting, so
 * moving a code into or out of the no-space group also changes the text the user reads.
 */
#include "platform/uErrorCause.h"
#include "platform/uErrorReason.h"

#include "lang/uLang.h"

#include <cerrno>
#include <cstring>

TZMErrorCause ErrorCauseOfErrno(int code)
{
    switch (code) {
    case 0: return TZMErrorCause::None;
    case ENOENT:
    case ENOTDIR: return TZMErrorCause::NotFound;
    case EEXIST:
    case ENOTEMPTY: return TZMErrorCause::Exists;
    case EACCES:
    case EPERM: return TZMErrorCause::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return TZMErrorCause::NoSpace;
    case EROFS: return TZMErrorCause::ReadOnly;
    case ECANCELED:
    case EINTR: return TZMErrorCause::Cancelled;
    case EXDEV:
    // ENOTSUP and EOPNOTSUPP are the same number on Linux, so a case for the second would not
    // compile.
    case ENOTSUP:
    case ENOSYS:
    case EINVAL: return TZMErrorCause::NotSupported;
    case EBUSY:
    case ETXTBSY: return TZMErrorCause::Busy;
    // Codes without a case of their own land here, for example ELOOP or ENAMETOOLONG.
    default: return TZMErrorCause::IO;
    }
}

const char *ErrorCauseName(TZMErrorCause cause)
{
    switch (cause) {
    case TZMErrorCause::None: return "none";
    case TZMErrorCause::NotFound: return "not found";
    case TZMErrorCause::Exists: return "exists";
    case TZMErrorCause::AccessDenied: return "access denied";
    case TZMErrorCause::NoSpace: return "no space";
    case TZMErrorCause::ReadOnly: return "read-only";
    case TZMErrorCause::Cancelled: return "cancelled";
    case TZMErrorCause::NotSupported: return "not supported";
    case TZMErrorCause::IO: return "input/output error";
    case TZMErrorCause::RefusedByUser: return "refused by the user";
    case TZMErrorCause::Busy: return "busy";
    }
    // Reached only by a value outside the enumerators, such as a cast number.
    return "unknown";
}

QString ErrorReasonText(int code)
{
    if (ErrorCauseOfErrno(code) == TZMErrorCause::NoSpace)
        return ZMText("ZMErrNoSpaceLeft");
    return QString::fromLocal8Bit(strerror(code));
}
