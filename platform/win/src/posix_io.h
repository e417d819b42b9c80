// Small POSIX helpers shared inside ovwin: an owned file descriptor and a full write.
#pragma once
#include <cerrno>
#include <cstddef>
#include <string>

#include <unistd.h>

namespace win::detail {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Writes everything, going on after interrupted writes; false on any other failure (errno).
inline bool WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

inline bool WriteAll(int fd, const std::string &text) {
    return WriteAll(fd, text.data(), text.size());
}

} // namespace win::detail
