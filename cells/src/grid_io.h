// Plain file access for grid files and their companions: descriptors that close themselves,
// positioned reads and writes that report short transfers, and the per-call use of a grid's
// kept file handle.
#pragma once
#include "bvcells/grid_records.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cells {

enum class OpenMode {
    Read,            // existing file, reading
    ReadWrite,       // existing file, reading and writing
    ReadPreferWrite, // existing file, reading and writing when allowed, else reading
    Create,          // create or replace, reading and writing
};

// An owned descriptor; always 3 or above, so it can live in GridHeader::fileHandle.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.Release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;

    bool Open(const std::string &path, OpenMode mode);
    bool Valid() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    int Release();
    bool Close();

private:
    int fd_ = -1;
};

// The size of the pieces in which runs of whole rows are read and written.
constexpr size_t kBandBytes = size_t{1} << 20;

// Whole transfers at an offset; false on an error or a short transfer.
bool ReadAt(int fd, void *data, size_t size, uint64_t offset);
bool WriteAt(int fd, const void *data, size_t size, uint64_t offset);
// Size of the open file, or -1.
int64_t SizeOf(int fd);
// Makes the file exactly size bytes long, every byte zero.
bool FillWithZeros(int fd, uint64_t size);

bool HasHandle(const GridHeader &grid);
int HandleOf(const GridHeader &grid);
// Closes a kept handle and leaves the record without one.
void CloseHandle(GridHeader &grid);
// Keeps fd in the record (the record then owns it).
void KeepHandle(GridHeader &grid, FileDescriptor &&fd);

// The grid's kept handle, or a file opened for this call and closed when this ends.
class CallFile {
public:
    CallFile(GridHeader &grid, OpenMode mode);
    bool Valid() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    bool Owned() const { return owned_.Valid(); }

private:
    FileDescriptor owned_;
    int fd_ = -1;
};

// Reads a whole small file; false when it cannot be read.
bool ReadWholeFile(const std::string &path, std::string *text);
// Writes text to a new temporary file in the folder of path and renames it over path, so
// that path holds either the old or the new content. mode is taken from the old file when
// one exists.
bool ReplaceFileContents(const std::string &path, const std::string &text);

} // namespace cells
