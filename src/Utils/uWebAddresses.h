#pragma once
// The program's web addresses: fixed by the build under one base address,
// never taken from language files (a translation must not be able to send
// users or the update check elsewhere). Only https is fetched or opened;
// plain http is fetched from 127.0.0.1 alone (test servers).
//
// The environment variable ZM_WEB_BASE may replace the base by a server on
// 127.0.0.1 (tests and trials run against a local server); any other value
// is ignored.
#include <QString>
#include <QUrl>

enum TWebAddress {
    waSite,
    waDoc,
    waChangeLog,
    waDonate,
    waReport,
    waLicense,
    waDocPreferences,
    waDocDiffFiles,
    waDocDiffDirs,
    waDocHash,
    waDocDupFinder,
    waVersionInfo, // the update information file
    waNewsFeed,
    waDownload,
};

QString WebAddress(TWebAddress address);
// The base in force: the build's, or the loopback one of ZM_WEB_BASE.
QString WebBase();
// Whether the program may download from the address: https, or http to 127.0.0.1.
bool IsFetchableAddress(const QUrl &url);
// Whether a link from outside (a feed, a page) may be opened: http or https only.
bool IsWebLink(const QUrl &url);
// Opens a web link in the user's browser; false (nothing opened) for any other scheme.
bool OpenWebAddress(const QString &address);
