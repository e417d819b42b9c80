// A host table opened through the table library for the length of one operation.
#pragma once
#include "bvtables32.h"

namespace terra {

class OpenTable {
public:
    OpenTable() = default;
    OpenTable(const char *path, int32_t mode) : handle_(path ? TableOpen(path, mode) : 0) {}
    ~OpenTable() { Close(); }
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;

    TableHandle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != 0; }
    void Close() {
        if (handle_)
            TableClose(handle_);
        handle_ = 0;
    }

private:
    TableHandle handle_ = 0;
};

} // namespace terra
