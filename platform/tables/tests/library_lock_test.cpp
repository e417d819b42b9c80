#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "library_lock.h"

namespace {

using ovtables::LibraryLock;

// Threads that take the lock, some of them twice over, never overlap inside it, and a plain
// counter they all raise inside it loses nothing; a thread that went in twice lets the others
// in only once it is out of both.
TEST(LibraryLockTest, ExcludesOtherThreadsAndLetsTheHolderInAgain) {
    LibraryLock lock;
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    constexpr int kThreads = 8, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<LibraryLock> outer(lock);
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++counter;
                if ((i + t) % 3 == 0) {
                    std::lock_guard<LibraryLock> inner(lock);
                    ++counter;
                }
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    EXPECT_FALSE(overlapped);
    long nested = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kRounds; ++i)
            nested += (i + t) % 3 == 0;
    }
    EXPECT_EQ(counter, kThreads * kRounds + nested);

    lock.lock();
    lock.lock();
    lock.unlock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        std::lock_guard<LibraryLock> g(lock);
        taken = true;
    });
    // The other thread cannot get in while one level is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken);
    lock.unlock();
    other.join();
    EXPECT_TRUE(taken);
}

} // namespace
