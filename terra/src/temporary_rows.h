// A temporary file of equal-sized rows, written in order and read back in order: the first
// pass of an operation that must know its value range before the first row is encoded. Rows
// travel in chunks of about a megabyte, filled and read in place, so that they are copied once
// on the way in and once on the way out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace terra {

class TemporaryRows {
public:
    TemporaryRows() = default;
    ~TemporaryRows() { Discard(); }
    TemporaryRows(const TemporaryRows &) = delete;
    TemporaryRows &operator=(const TemporaryRows &) = delete;

    // A new file from ovGetTmpFileName (created exclusively, readable by its owner only, in
    // the temporary folder) opened for reading and writing; false when none could be made.
    // Throws std::bad_alloc when the chunk cannot be had.
    bool Create(size_t rowBytes);
    // Room for the next row, which the caller fills before asking for another; null when the
    // file refused the rows before it.
    void *NextRow();
    // Writes the rows still held; false when the file refused them.
    bool Flush();
    // Back to row `first` for reading, after the rows still held are written; false when the
    // file refused.
    bool Rewind(uint32_t first = 0);
    // The next row, valid until the next call; null when it could not be read.
    const void *ReadRow();
    // Closes and deletes the file.
    void Discard();
    const std::string &Path() const { return path_; }

private:
    std::string path_;
    std::FILE *file_ = nullptr;
    size_t rowBytes_ = 0;
    size_t chunkRows_ = 0;
    std::vector<unsigned char> chunk_;
    size_t held_ = 0; // rows in the chunk: written and not yet flushed, or read and not taken
    size_t taken_ = 0;
    bool writing_ = false;
};

} // namespace terra
