// Plain file access for grid files and their companions: descriptors that close themselves,
// positioned reads and writes that report short transfers, and the per-call use of a grid's
// kept file handle.
#pragma once
#include "bvcells/grid_records.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The grid's kept handle, or else a descriptor of the grid file for this call. Without a kept
// handle the library keeps a few descriptors of its own between calls, so that reading or
// writing row after row does not open and close the file each time. Each call checks that its
// path still names the very file that descriptor was opened on, with the same owner and
// permissions, and opens the path afresh otherwise: a call sees what opening the path now
// would show, and fails as that opening would. These descriptors are never the record's
// fileHandle.
class CallFile {
public:
    CallFile(GridHeader &grid, OpenMode mode);
    bool Valid() const { return fd_ >= 0; }
    int Get() const { return fd_; }

private:
    std::shared_ptr<const FileDescriptor> file_;
    int fd_ = -1;
};

// Closes the descriptor kept for calls on grid (once no running call uses it). Closing a
// grid's handle and freeing its record do this too.
void ForgetCallFile(const GridHeader &grid);

// Reads a whole small file; false when it cannot be read.
bool ReadWholeFile(const std::string &path, std::string *text);
// Writes text to a new temporary file in the folder of path and renames it over path, so
// that path holds either the old or the new content. mode is taken from the old file when
// one exists.
bool ReplaceFileContents(const std::string &path, const std::string &text);

} // namespace cells
