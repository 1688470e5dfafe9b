#pragma once
// The Trash as we and the desktop see it: our own listing, and `gio list
// trash://` through the GVfs trash daemon, started in a D-Bus session of its
// own with this process's environment (so it reads the sandbox's XDG_DATA_HOME).
// Both also list the trash folders of every mounted volume (a USB stick, a
// loop volume of another program): a check looks only at the home trash of
// this process's sandbox, where everything a test trashes goes (the sandbox
// shares its volume), and at gio's entries that came from the sandbox.
#include "platform/uPathBytes.h"
#include "platform/uTrash.h"
#include "zmTestEnv.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace ZMTest {

struct TGioTrash
{
    bool Ok = false;            // the listing ran
    QString Error;
    QMap<QString, QString> OriginalPaths; // name in the Trash -> trash::orig-path
};

inline bool GioTrashAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty();
}

// Whether a path lies in this process's sandbox.
inline bool InSandbox(const QString &path)
{
    return path.startsWith(SandboxRoot() + u'/');
}

inline TGioTrash GioTrashListing()
{
    TGioTrash listing;
    QProcess gio;
    gio.start(QStringLiteral("dbus-run-session"),
              {QStringLiteral("--"), QStringLiteral("gio"), QStringLiteral("list"), QStringLiteral("-a"),
               QStringLiteral("standard::name,trash::orig-path"), QStringLiteral("trash://")});
    if (!gio.waitForFinished(30000) || gio.exitStatus() != QProcess::NormalExit || gio.exitCode() != 0) {
        listing.Error = QString::fromLocal8Bit(gio.readAllStandardError());
        return listing;
    }
    listing.Ok = true;
    for (const QString &line : QString::fromUtf8(gio.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        QString original;
        for (const QString &field : fields)
            if (field.startsWith(QLatin1String("trash::orig-path=")))
                original = field.mid(17);
        if (InSandbox(original))
            listing.OriginalPaths.insert(fields.first(), original);
    }
    return listing;
}

inline QStringList TrashOriginalPaths()
{
    QStringList paths;
    for (const TTrashItem &item : ListTrash(HomeTrashDir()))
        paths << item.OriginalPath;
    paths.sort();
    return paths;
}

inline QStringList InHomeTrash(const QStringList &paths)
{
    QStringList ours;
    for (const QString &path : paths)
        if (path.startsWith(HomeTrashDir()))
            ours << path;
    return ours;
}

// The Trash holds these items (by original path) and nothing half there: no
// info file without its item, no item without its info, none whose original
// place is inside the Trash; gio lists the same.
inline void ExpectTrashHolds(QStringList expected)
{
    expected.sort();
    const QStringList paths = TrashOriginalPaths();
    EXPECT_EQ(paths, expected);
    const QStringList orphans = InHomeTrash(OrphanedTrashInfos());
    EXPECT_TRUE(orphans.isEmpty()) << orphans.join(u' ').toStdString();
    EXPECT_EQ(InHomeTrash(TrashEntryPaths()).size(), expected.size());
    for (const QString &path : paths)
        EXPECT_FALSE(path.startsWith(HomeTrashDir())) << path.toStdString();
    if (!GioTrashAvailable())
        return;
    const TGioTrash gio = GioTrashListing();
    ASSERT_TRUE(gio.Ok) << gio.Error.toStdString();
    EXPECT_EQ(gio.OriginalPaths.size(), expected.size());
    for (const QString &path : std::as_const(expected))
        if (!ZMPathHasRawBytes(path)) // gio shows those escaped
            EXPECT_TRUE(gio.OriginalPaths.values().contains(path)) << path.toStdString();
}

} // namespace ZMTest
