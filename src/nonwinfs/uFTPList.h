#pragma once
// Reading what an FTP server lists: MLSD facts (RFC 3659) and LIST lines in
// the formats servers use (a table of our own, tried in order). Names arrive
// as bytes and are kept as byte-preserving text (platform/uPathBytes.h) so a
// name that is not UTF-8 names the same entry when it goes back to the
// server.
//
// Nothing that could not be a single name enters a listing: "." and "..",
// names holding "/", CR, LF or NUL are left out (and reported), so a
// recursive walk never climbs out of its folder and no name can smuggle a
// command onto the control connection.
//
// Thread rules: plain functions, any thread.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct TFTPListEntry
{
    QString Name;          // byte-preserving text of the raw name
    bool IsFolder = false;
    bool IsLink = false;   // a symbolic link (LIST "l", MLSD OS.unix=slink)
    QByteArray LinkTarget; // when the server gave it
    quint64 Size = 0;
    QDateTime Modified;    // invalid when the server gave none; MLSD in UTC, LIST in local time
    QString Permissions;   // the permission text as listed ("drwxr-xr-x", MLSD "perm" fact)
    int Format = -1;       // index of the LIST format that read it; -1 for MLSD
};

struct TFTPListing
{
    QList<TFTPListEntry> Entries;
    // Lines that named nothing acceptable ("." and "..", unsafe names), for the log.
    QStringList Refused;
    // Lines no format could read.
    QStringList Unread;
};

// One MLSD line ("fact=value;...; name"). False for a line without facts,
// and for cdir/pdir entries, which are not children.
bool ParseMLSDLine(const QByteArray &line, TFTPListEntry &entry);
TFTPListing ParseMLSD(const QByteArray &data);

// A LIST answer: a first "total" line is dropped; when lines were read by
// more than one format, only those of the format that read the most stay.
// now: the time a year-less date is placed before (ls shows the year only
// for dates older than six months).
TFTPListing ParseLIST(const QByteArray &data, const QDateTime &now = QDateTime::currentDateTime());

// Whether a name may be listed and sent back as one component.
bool IsAcceptableFTPName(const QByteArray &raw);

// The month number of a month name as ls prints it in English or French
// ("Jan", "janv.", "fév", "août", "juil."), 0 for none.
int FTPMonthOfName(const QString &name);
