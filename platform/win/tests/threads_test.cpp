#include "ovwin/threads.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <atomic>
#include <thread>

namespace {

// Longer than the system keeps: threads are found by the name they asked for.
constexpr const char *kName = "ovwin-test-worker-thread";

void NameThisThread(const char *name) {
    prctl(PR_SET_NAME, reinterpret_cast<unsigned long>(name), 0, 0, 0);
}

TEST(Threads, WaitsUntilTheNamedThreadHasLeftTheProcess) {
    std::atomic<bool> named{false}, release{false};
    std::thread worker([&] {
        NameThisThread(kName);
        named = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!named)
        std::this_thread::yield();
    EXPECT_EQ(win::ThreadsNamed(kName).size(), 1u);
    EXPECT_TRUE(win::ThreadsNamed("ovwin-no-such").empty());
    EXPECT_FALSE(win::WaitForThreadsToEnd(kName, 20));

    // Detached, the thread is only known to have ended once the system has let it go.
    worker.detach();
    release = true;
    EXPECT_TRUE(win::WaitForThreadsToEnd(kName, 10000));
    EXPECT_TRUE(win::ThreadsNamed(kName).empty());
}

TEST(Threads, TheCallingThreadIsNotWaitedFor) {
    char saved[16] = {};
    prctl(PR_GET_NAME, reinterpret_cast<unsigned long>(saved), 0, 0, 0);
    NameThisThread(kName);
    EXPECT_EQ(win::ThreadsNamed(kName).size(), 1u);
    EXPECT_TRUE(win::WaitForThreadsToEnd(kName, 0));
    NameThisThread(saved);
}

} // namespace
