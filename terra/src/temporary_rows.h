// A temporary file of equal-sized rows, written in order and read back in order: the first
// pass of an operation that must know its value range before the first row is encoded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace terra {

class TemporaryRows {
public:
    TemporaryRows() = default;
    ~TemporaryRows() { Discard(); }
    TemporaryRows(const TemporaryRows &) = delete;
    TemporaryRows &operator=(const TemporaryRows &) = delete;

    // A new file from ovGetTmpFileName (created exclusively, readable by its owner only, in
    // the temporary folder) opened for reading and writing; false when none could be made.
    bool Create(size_t rowBytes);
    // One row of rowBytes bytes at the end; false when the file refused it.
    bool Append(const void *row);
    // Back to the first row, or to row `first`, for reading.
    bool Rewind(uint32_t first = 0);
    // The next row into row; false when it could not be read.
    bool Read(void *row);
    // Closes and deletes the file.
    void Discard();
    const std::string &Path() const { return path_; }

private:
    std::string path_;
    std::FILE *file_ = nullptr;
    size_t rowBytes_ = 0;
};

} // namespace terra
