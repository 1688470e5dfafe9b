#pragma once
// What a test changes of its process (environment variables) it puts back,
// a test of what a process does first runs where nothing ran before it, and
// the scheduling priority of the process's threads.
#include <QByteArray>

#include <optional>

namespace ZMTest {

// For a test of what a process does first (the plug-ins its first pictures
// load, the caches it fills): true when nothing ran before the current test
// in this process, so the test goes on. Otherwise the test is started again,
// alone, in a new process of this executable, its run is expected to pass,
// and false is returned: the caller returns at once.
bool RunsFirstInItsProcess();

// The niceness of a thread of this process, by its thread id (each thread
// has its own), or none when there is no such thread.
std::optional<int> NicenessOfThread(long threadId);
int NicenessOfThisThread();

// Sets (or, given a null value, removes) an environment variable for one
// test and puts the old value back when it ends, so the tests after it in
// the same process see the environment the test main made.
class TScopedEnv
{
public:
    TScopedEnv(const char *name, const QByteArray &value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
    QByteArray FName, FOld;
    bool FWasSet;
};

} // namespace ZMTest
