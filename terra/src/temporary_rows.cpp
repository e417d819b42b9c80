#include "temporary_rows.h"

#include "bvterra/bvterra.h"

#include <sys/types.h>

namespace terra {

namespace {
// Rows of a wide grid are tens of kilobytes; a larger buffer saves system calls.
constexpr size_t kBufferBytes = size_t{1} << 20;
} // namespace

bool TemporaryRows::Create(size_t rowBytes) {
    Discard();
    char name[260];
    if (ovGetTmpFileName(name) == 0)
        return false;
    path_ = name;
    // The name's file exists already, made by ovGetTmpFileName; "w+b" empties it and keeps
    // its owner-only permissions.
    file_ = std::fopen(name, "w+b");
    if (!file_) {
        std::remove(name);
        path_.clear();
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    rowBytes_ = rowBytes;
    return true;
}

bool TemporaryRows::Append(const void *row) {
    return file_ && std::fwrite(row, 1, rowBytes_, file_) == rowBytes_;
}

bool TemporaryRows::Rewind(uint32_t first) {
    if (!file_ || std::fflush(file_) != 0)
        return false;
    return fseeko(file_, static_cast<off_t>(first) * static_cast<off_t>(rowBytes_), SEEK_SET) == 0;
}

bool TemporaryRows::Read(void *row) {
    return file_ && std::fread(row, 1, rowBytes_, file_) == rowBytes_;
}

void TemporaryRows::Discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!path_.empty()) {
        std::remove(path_.c_str());
        path_.clear();
    }
}

} // namespace terra
