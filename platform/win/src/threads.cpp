// Threads of this process from /proc/self/task, one directory per thread with its name in
// "comm".
#include "ovwin/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ovwin/export.h"

namespace win {

namespace {

// The kernel keeps 15 bytes of a thread's name.
constexpr size_t kThreadNameBytes = 15;

std::string KeptName(const std::string &name) {
    return name.substr(0, kThreadNameBytes);
}

} // namespace

OV_EXPORT std::vector<int> ThreadsNamed(const std::string &name) {
    std::vector<int> threads;
    std::string wanted = KeptName(name);
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc/self/task", error), end;
    for (; !error && entry != end; entry.increment(error)) {
        std::ifstream comm(entry->path() / "comm");
        std::string shown;
        // A thread that ends while the directory is read leaves an empty or missing name.
        if (!std::getline(comm, shown) || shown != wanted)
            continue;
        try {
            threads.push_back(std::stoi(entry->path().filename().string()));
        } catch (const std::exception &) {
        }
    }
    return threads;
}

OV_EXPORT bool WaitForThreadsToEnd(const std::string &name, int timeoutMs) {
    const int self = static_cast<int>(syscall(SYS_gettid));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<int> left = ThreadsNamed(name);
        std::erase(left, self);
        if (left.empty())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace win
