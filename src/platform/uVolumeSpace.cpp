#include "platform/uVolumeSpace.h"

#include "platform/uMounts.h"

#include <QHash>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace ZMVolumeSpace {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds IdleThreadEndsAfter{10000};

struct TAnswer
{
    TSpace Space;
    Clock::time_point At;
};

// One caller of Request: answered once, by the answer or by its time-out.
struct TPending
{
    QPointer<QObject> Context;
    // Receives the answer on the context's thread and outlives the context
    // there: the application object for a context of its thread.
    QObject *Relay = nullptr;
    bool RelayIsApp = false;
    std::function<void(TSpace)> Done;
    std::atomic<bool> Delivered{false};
};
using PPending = std::shared_ptr<TPending>;

struct TMountWorker
{
    std::deque<QString> Queue;
    std::condition_variable Wake;
    bool Running = false;
    QString Busy; // the path being asked now
    Clock::time_point BusySince;
};
using PMountWorker = std::shared_ptr<TMountWorker>;

struct TState
{
    std::mutex Lock;
    std::condition_variable Answered;
    QHash<QString, TAnswer> Cache; // by path asked
    std::map<QString, PMountWorker> Workers; // by mount point
    QHash<QString, QList<PPending>> Pending; // by path asked
    quint64 Generation = 0;
    TProbe Probe;
    std::atomic<int> Threads{0};
    // The application object relays answers while it lives: a thread that
    // answers after it was destroyed (at the process's end) posts nothing.
    bool AppAlive = false;
};

// Never freed: a thread hanging in statvfs may outlive everything else.
TState &S()
{
    static auto *state = new TState;
    return *state;
}

bool IsFresh(const TAnswer &a, Clock::time_point now) { return now - a.At < milliseconds(FreshForMs); }

// A mount whose thread has been stuck in one call longer than a caller waits.
bool IsStuck(const TMountWorker &w, Clock::time_point now)
{
    return !w.Busy.isEmpty() && now - w.BusySince >= milliseconds(NotReadyAfterMs);
}

QString MountKey(const QString &path)
{
    const auto mount = MountOfPath(CurrentMounts(), path);
    return mount ? mount->MountPoint : path;
}

// A worker never touches the context: it may be destroyed on its own thread
// at any moment. That thread checks it when the answer arrives.
// Called with the lock held.
void Deliver(const PPending &p, const TSpace &space)
{
    if (p->RelayIsApp && !S().AppAlive)
        return;
    QMetaObject::invokeMethod(
        p->Relay,
        [p, space] {
            if (p->Context && !p->Delivered.exchange(true))
                p->Done(space);
        },
        Qt::QueuedConnection);
}

// Run by the application object's destructor, before it is gone.
void ApplicationEnds()
{
    TState &s = S();
    std::lock_guard lock(s.Lock);
    s.AppAlive = false;
}

void WorkerLoop(PMountWorker w)
{
    TState &s = S();
    std::unique_lock lock(s.Lock);
    for (;;) {
        if (w->Queue.empty() && !w->Wake.wait_for(lock, IdleThreadEndsAfter, [&] { return !w->Queue.empty(); })) {
            w->Running = false;
            --s.Threads;
            return;
        }
        const QString path = w->Queue.front();
        w->Queue.pop_front();
        w->Busy = path;
        w->BusySince = Clock::now();
        const quint64 generation = s.Generation;
        const TProbe probe = s.Probe;
        lock.unlock();
        const TSpace space = probe ? probe(path) : ZMPosix::VolumeSpace(path);
        lock.lock();
        w->Busy.clear();
        // An answer from before a mount change describes another volume.
        if (generation == s.Generation)
            s.Cache.insert(path, {space, Clock::now()});
        for (const PPending &p : s.Pending.take(path))
            Deliver(p, space);
        s.Answered.notify_all();
    }
}

// Puts the path on its mount's queue, starting the mount's thread when it has
// none; false when no thread could be started. Called with the lock held.
bool Enqueue(const QString &path, const QString &mountKey)
{
    TState &s = S();
    PMountWorker &w = s.Workers[mountKey];
    if (!w)
        w = std::make_shared<TMountWorker>();
    if (w->Busy == path || std::find(w->Queue.begin(), w->Queue.end(), path) != w->Queue.end())
        return true;
    w->Queue.push_back(path);
    if (!w->Running) {
        try {
            std::thread(WorkerLoop, w).detach();
        } catch (const std::system_error &) {
            w->Queue.pop_back();
            return false;
        }
        w->Running = true;
        ++s.Threads;
    }
    w->Wake.notify_one();
    return true;
}

bool MountIsStuck(const QString &mountKey, Clock::time_point now)
{
    const auto it = S().Workers.find(mountKey);
    return it != S().Workers.end() && IsStuck(*it->second, now);
}

} // namespace

std::vector<TSpace> QueryAll(const QStringList &paths, int waitMs)
{
    QStringList keys;
    for (const QString &path : paths)
        keys << MountKey(path);
    TState &s = S();
    const Clock::time_point asked = Clock::now();
    const Clock::time_point deadline = asked + milliseconds(qMax(0, waitMs));
    std::vector<TSpace> result(paths.size());
    std::unique_lock lock(s.Lock);
    std::vector<bool> waiting(paths.size(), false);
    for (int i = 0; i < paths.size(); ++i) {
        const auto cached = s.Cache.constFind(paths[i]);
        if (cached != s.Cache.cend() && IsFresh(*cached, asked))
            result[i] = cached->Space;
        else if (!MountIsStuck(keys[i], asked) && Enqueue(paths[i], keys[i]))
            waiting[i] = true;
    }
    const auto allAnswered = [&] {
        const Clock::time_point now = Clock::now();
        bool done = true;
        for (int i = 0; i < paths.size(); ++i) {
            if (!waiting[i])
                continue;
            const auto a = s.Cache.constFind(paths[i]);
            if (a != s.Cache.cend() && a->At >= asked) {
                result[i] = a->Space;
                waiting[i] = false;
            } else if (MountIsStuck(keys[i], now)) {
                waiting[i] = false;
            } else {
                done = false;
            }
        }
        return done;
    };
    // Woken by each answer, and now and then to notice a mount that got stuck.
    while (!allAnswered() && Clock::now() < deadline)
        s.Answered.wait_until(lock, std::min(deadline, Clock::now() + milliseconds(20)));
    return result;
}

TSpace Query(const QString &path, int waitMs) { return QueryAll({path}, waitMs).front(); }

std::optional<TSpace> Cached(const QString &path)
{
    TState &s = S();
    std::lock_guard lock(s.Lock);
    const auto a = s.Cache.constFind(path);
    if (a == s.Cache.cend() || !IsFresh(*a, Clock::now()))
        return std::nullopt;
    return a->Space;
}

void Request(const QString &path, QObject *context, std::function<void(TSpace)> done, int waitMs)
{
    if (!context || !done)
        return;
    auto p = std::make_shared<TPending>();
    p->Context = context;
    QCoreApplication *app = QCoreApplication::instance();
    p->RelayIsApp = app && app->thread() == context->thread();
    p->Relay = p->RelayIsApp ? static_cast<QObject *>(app) : context;
    p->Done = std::move(done);
    const QString key = MountKey(path);
    TState &s = S();
    {
        std::lock_guard lock(s.Lock);
        if (p->RelayIsApp && !s.AppAlive) {
            s.AppAlive = true;
            qAddPostRoutine(ApplicationEnds); // once per application object
        }
        const Clock::time_point now = Clock::now();
        const auto cached = s.Cache.constFind(path);
        if (cached != s.Cache.cend() && IsFresh(*cached, now)) {
            Deliver(p, cached->Space);
            return;
        }
        if (MountIsStuck(key, now) || !Enqueue(path, key)) {
            Deliver(p, std::nullopt);
            return;
        }
        s.Pending[path] << p;
    }
    // The time-out runs on the context's own thread.
    QMetaObject::invokeMethod(
        context,
        [p, waitMs] {
            QTimer::singleShot(waitMs, p->Context.data(), [p] {
                if (!p->Delivered.exchange(true))
                    p->Done(std::nullopt);
            });
        },
        Qt::QueuedConnection);
}

void Invalidate()
{
    TState &s = S();
    std::lock_guard lock(s.Lock);
    s.Cache.clear();
    ++s.Generation;
}

void SetProbe(TProbe probe)
{
    TState &s = S();
    std::lock_guard lock(s.Lock);
    s.Probe = std::move(probe);
    s.Cache.clear();
    ++s.Generation;
}

int ThreadCount() { return S().Threads.load(); }

} // namespace ZMVolumeSpace
