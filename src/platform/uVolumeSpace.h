#pragma once
// Free space of volumes, asked without ever blocking the caller for long.
//
// A statvfs of a dead NFS or sshfs mount can hang for minutes. Every question
// runs on a thread of its own mount (at most one thread per mount, started on
// demand and ended when idle; never Qt's shared pool, which a few hangs would
// starve), and the caller waits at most a short time-out: a volume that has
// not answered by then is "not ready". While a mount's thread hangs, further
// questions for it are answered "not ready" at once. A late answer goes to the
// cache for the next question but never to the caller who gave up on it.
// Answers stay fresh for a couple of seconds.
//
// Thread rules: every function may be called from any thread; Request
// delivers on the context object's thread.
#include "platform/uPosixFiles.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace ZMVolumeSpace {

using TSpace = std::optional<ZMPosix::TZMVolumeSpace>;
using TProbe = std::function<TSpace(const QString &path)>;

// How long a caller waits before a volume counts as not ready.
constexpr int NotReadyAfterMs = 400;
// How long an answer is reused without asking again.
constexpr int FreshForMs = 2000;

// The space of the volume holding path, waiting at most waitMs.
TSpace Query(const QString &path, int waitMs = NotReadyAfterMs);
// Several at once: all are asked first, then waited for together.
std::vector<TSpace> QueryAll(const QStringList &paths, int waitMs = NotReadyAfterMs);
// A fresh cached answer; no value when none is known (it does not ask).
std::optional<TSpace> Cached(const QString &path);
// Asks without waiting: done runs once on context's thread with the answer,
// or with "not ready" after waitMs; nothing runs when context is gone.
void Request(const QString &path, QObject *context, std::function<void(TSpace)> done,
             int waitMs = NotReadyAfterMs);

// Forgets every answer (the mount table changed).
void Invalidate();
// Replaces statvfs by a function of the path (tests); empty restores it.
void SetProbe(TProbe probe);
// Mount threads alive now.
int ThreadCount();

} // namespace ZMVolumeSpace
