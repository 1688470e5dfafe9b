// A thread that steps back for the user-interface thread is lowered alone:
// the thread that started it, and so the process's other threads, keep their
// priority; the niceness stays within the scale however often it steps back.
#include "platform/uThreadPriority.h"

#include "zmTestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using ZMTest::NicenessOfThisThread;

TEST(ThreadPriority, AThreadThatStepsBackIsLoweredAloneAndStaysWithinTheScale)
{
    const int callerBefore = NicenessOfThisThread();
    int before = 0, once = 0, thrice = 0, siblingAfter = 0;
    std::thread worker([&] {
        before = NicenessOfThisThread();
        ZMStepBackForUserInterface();
        once = NicenessOfThisThread();
        ZMStepBackForUserInterface();
        ZMStepBackForUserInterface();
        thrice = NicenessOfThisThread();
    });
    worker.join();
    std::thread([&] { siblingAfter = NicenessOfThisThread(); }).join();

    EXPECT_EQ(before, callerBefore) << "a new thread starts at its creator's niceness";
    EXPECT_EQ(once, std::min(before + 10, 19));
    EXPECT_EQ(thrice, 19) << "the lowest priority there is, not past it";
    EXPECT_EQ(NicenessOfThisThread(), callerBefore) << "the caller's thread is untouched";
    EXPECT_EQ(siblingAfter, callerBefore) << "the process's other threads are untouched";
}

} // namespace
