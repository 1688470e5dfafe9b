/*
 * Hands desktop file operations to the "gio" module and answers the URI question itself. Each
 * wrapper looks up its module entry at call time and passes arguments by address; without an entry
 * it returns false or 0.
 */
#include "platform/uGioFileOps.h"

#include "platform/uModules.h"

namespace ZMGio {

bool IsUri(const QString &location)
{
    // A scheme (a letter, then letters, digits, "+", "." or "-") and "://";
    // asked for every path of an operation, so no expression is compiled.
    const auto isLetter = [](QChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (location.isEmpty() || !isLetter(location[0]))
        return false;
    qsizetype i = 1;
    while (i < location.size()
           && (isLetter(location[i]) || (location[i] >= '0' && location[i] <= '9') || location[i] == '+'
               || location[i] == '.' || location[i] == '-'))
        ++i;
    return QStringView(location).mid(i).startsWith(QLatin1String("://"));
}

bool IsLocalFolder(const QString &location)
{
    // A URI is turned down before the lookup, so asking about one does not need the module.
    if (IsUri(location))
        return false;
    const auto entry = ZM_MODULE_FUNCTION("gio", ZMGioIsLocalFolder, nullptr);
    return entry && entry(&location);
}

bool IsFolder(const QString &location)
{
    const auto entry = ZM_MODULE_FUNCTION("gio", ZMGioIsFolder, nullptr);
    return entry && entry(&location);
}

qint64 BytesOf(const QString &location, const TKeepGoing &keepGoing)
{
    const auto entry = ZM_MODULE_FUNCTION("gio", ZMGioBytesOf, nullptr);
    return entry ? entry(&location, &keepGoing) : 0;
}

bool Run(TGioOp op, const QString &source, const QString &destFolder, QString *error, const TKeepGoing &keepGoing,
         const QString &targetName, const TOnBytes &onBytes)
{
    // Only this lookup is given the error string; the queries above pass nullptr.
    const auto entry = ZM_MODULE_FUNCTION("gio", ZMGioRun, error);
    return entry && entry(int(op), &source, &destFolder, error, &keepGoing, &targetName, &onBytes);
}

} // namespace ZMGio
