/*
 * Keeps equal-sized rows in a temporary file through one chunk buffer that serves writing and
 * reading in turn. Create must succeed first; the caller then fills the places NextRow hands out,
 * calls Rewind, which flushes the last partial chunk, and takes the rows from ReadRow. The flag
 * writing_ tells which way the chunk is in use, so that a second Rewind does not write back rows
 * that were merely read.
 */
#include "temporary_rows.h"

#include "bvterra/bvterra.h"

#include <sys/types.h>

#include <algorithm>

namespace terra {

namespace {
constexpr size_t kChunkBytes = size_t{1} << 20;
} // namespace

bool TemporaryRows::Create(size_t rowBytes) {
    Discard();
    rowBytes_ = std::max<size_t>(rowBytes, 1);
    // A row of 3,000 bytes gives 349 rows to a chunk; a row larger than the chunk size still gets
    // a chunk of one.
    chunkRows_ = std::max<size_t>(kChunkBytes / rowBytes_, 1);
    chunk_.resize(chunkRows_ * rowBytes_);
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
    // The chunks are the buffer.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    held_ = taken_ = 0;
    writing_ = false;
    return true;
}

void *TemporaryRows::NextRow() {
    if (!file_ || (held_ == chunkRows_ && !Flush()))
        return nullptr;
    writing_ = true;
    return chunk_.data() + rowBytes_ * held_++;
}

bool TemporaryRows::Flush() {
    if (!file_)
        return false;
    size_t bytes = held_ * rowBytes_;
    held_ = 0;
    return std::fwrite(chunk_.data(), 1, bytes, file_) == bytes;
}

bool TemporaryRows::Rewind(uint32_t first) {
    if (writing_ && !Flush())
        return false;
    writing_ = false;
    held_ = taken_ = 0;
    return file_ &&
           fseeko(file_, static_cast<off_t>(first) * static_cast<off_t>(rowBytes_), SEEK_SET) == 0;
}

const void *TemporaryRows::ReadRow() {
    if (!file_)
        return nullptr;
    if (taken_ == held_) {
        // The division drops a partial row at the end of the file.
        held_ = std::fread(chunk_.data(), 1, chunk_.size(), file_) / rowBytes_;
        taken_ = 0;
        if (held_ == 0)
            return nullptr;
    }
    return chunk_.data() + rowBytes_ * taken_++;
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
    held_ = taken_ = 0;
    writing_ = false;
}

} // namespace terra
