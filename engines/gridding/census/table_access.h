// A table library handle that is closed when it goes out of scope.
#pragma once
#include "bvtables32.h"

#include <utility>

namespace census {

class OpenTable {
public:
    OpenTable() = default;
    explicit OpenTable(TableHandle handle) : handle_(handle) {}
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;
    OpenTable(OpenTable &&other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    OpenTable &operator=(OpenTable &&other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, 0);
        }
        return *this;
    }
    ~OpenTable() { Close(); }

    static OpenTable Open(const char *path, int32_t mode) {
        return OpenTable(TableOpen(path, mode));
    }

    TableHandle get() const { return handle_; }
    // Hands the handle over without closing it.
    TableHandle Release() { return std::exchange(handle_, 0); }
    explicit operator bool() const { return handle_ != 0; }
    // Closes now; false when pending changes could not be written.
    bool Close() {
        if (!handle_)
            return true;
        return TableClose(std::exchange(handle_, 0)) != 0;
    }

private:
    TableHandle handle_ = 0;
};

} // namespace census
