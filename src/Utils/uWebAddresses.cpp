/*
 * Builds the program's addresses by adding a fixed path to one base, and tests addresses by their
 * parsed scheme and host before anything is fetched or opened.
 */
#include "Utils/uWebAddresses.h"

#include "zmBuildInfo.h"

#include <QDesktopServices>

QString WebAddress(TWebAddress address)
{
    // Indexed by TWebAddress, so the order must match the enum: waDocHash is 9 and gives
    // doc/hash-tool/. A new enum value needs its path at the same place.
    static const char *const paths[] = {
        "",           "doc/",          "changelog/",   "donate/",     "report/",
        "license/",   "doc/preferences/", "doc/the-file-comparison/", "doc/the-folder-comparison-sync/",
        "doc/hash-tool/", "doc/duplicate-finder/", "version.htm", "feed/", "download/",
    };
    return WebBase() + QString::fromLatin1(paths[address]);
}

QString WebBase()
{
    QString base = QStringLiteral(ZM_WEB_BASE);
    const QString local = qEnvironmentVariable("ZM_WEB_BASE");
    const QUrl localUrl(local);
    if (localUrl.scheme() == QLatin1String("http") && localUrl.host() == QLatin1String("127.0.0.1"))
        base = local;
    // The paths are appended as they are, so the base has to end in a slash.
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

bool IsFetchableAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme() == QLatin1String("https") || (url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1"));
}

bool IsWebLink(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool OpenWebAddress(const QString &address)
{
    const QUrl url(address);
    return IsWebLink(url) && QDesktopServices::openUrl(url);
}
