// The lock every entry point of the library runs under.
#pragma once
#include <atomic>
#include <cstdint>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ovtables {

// A lock the thread holding it may take again (datum look-ups call back into the library
// from inside it). A row read takes it once per row, so the way in and out costs one
// compare-exchange and one exchange when no other thread waits, about a third of what a
// recursive pthread mutex costs; a waiting thread sleeps on a futex.
class LibraryLock {
public:
    void lock() {
        const uintptr_t self = Self();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        int state = 0;
        if (!state_.compare_exchange_strong(state, 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            Wait(state);
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }

    void unlock() {
        if (--depth_ > 0)
            return;
        owner_.store(0, std::memory_order_relaxed);
        if (state_.exchange(0, std::memory_order_release) == kWaited)
            syscall(SYS_futex, Word(), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

private:
    // 0: free; 1: held; kWaited: held, and a thread may be asleep waiting for it.
    static constexpr int kWaited = 2;

    void Wait(int state) {
        if (state != kWaited)
            state = state_.exchange(kWaited, std::memory_order_acquire);
        while (state != 0) {
            syscall(SYS_futex, Word(), FUTEX_WAIT_PRIVATE, kWaited, nullptr, nullptr, 0);
            state = state_.exchange(kWaited, std::memory_order_acquire);
        }
    }

    int *Word() { return reinterpret_cast<int *>(&state_); }

    // Only the holder writes its own identity here, and clears it before letting go, so a
    // thread reads its own only while it holds the lock.
    static uintptr_t Self() {
#if defined(__has_builtin) && __has_builtin(__builtin_thread_pointer)
        return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
        return static_cast<uintptr_t>(pthread_self());
#endif
    }

    std::atomic<int> state_{0};
    std::atomic<uintptr_t> owner_{0};
    unsigned depth_ = 0; // touched by the holder only
};

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

} // namespace ovtables
