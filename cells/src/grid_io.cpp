#include "grid_io.h"

#include "ovwin/files.h"
#include "ovwin/module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace cells {

namespace {

// Keeps descriptors clear of 0..2 so that a kept handle is never mistaken for "none".
int AboveStandard(int fd) {
    if (fd < 0 || fd > 2)
        return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

int OpenRaw(const std::string &path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return AboveStandard(fd);
}

} // namespace

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

bool FileDescriptor::Open(const std::string &path, OpenMode mode) {
    Close();
    switch (mode) {
    case OpenMode::Read:
        fd_ = OpenRaw(path, O_RDONLY);
        break;
    case OpenMode::ReadWrite:
        fd_ = OpenRaw(path, O_RDWR);
        break;
    case OpenMode::ReadPreferWrite:
        fd_ = OpenRaw(path, O_RDWR);
        if (fd_ < 0)
            fd_ = OpenRaw(path, O_RDONLY);
        break;
    case OpenMode::Create:
        fd_ = OpenRaw(path, O_RDWR | O_CREAT | O_TRUNC);
        break;
    }
    return fd_ >= 0;
}

int FileDescriptor::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileDescriptor::Close() {
    if (fd_ < 0)
        return true;
    int fd = Release();
    return ::close(fd) == 0;
}

bool ReadAt(int fd, void *data, size_t size, uint64_t offset) {
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool WriteAt(int fd, const void *data, size_t size, uint64_t offset) {
    auto *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

int64_t SizeOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FillWithZeros(int fd, uint64_t size) {
    if (::ftruncate(fd, 0) != 0)
        return false;
    // Reserving the blocks makes a full disk fail here rather than at a later cell write.
    int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (rc == 0)
        return true;
    if (rc != EINVAL && rc != EOPNOTSUPP)
        return false;
    std::vector<char> zeros(1 << 16, 0);
    for (uint64_t done = 0; done < size;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), size - done));
        if (!WriteAt(fd, zeros.data(), n, done))
            return false;
        done += n;
    }
    return true;
}

bool HasHandle(const GridHeader &grid) {
    return grid.fileHandle != 0 && grid.fileHandle != OV_INVALID_FILE_HANDLE;
}

int HandleOf(const GridHeader &grid) {
    return HasHandle(grid) ? static_cast<int>(grid.fileHandle) : -1;
}

void CloseHandle(GridHeader &grid) {
    if (HasHandle(grid))
        ::close(static_cast<int>(grid.fileHandle));
    grid.fileHandle = 0;
}

void KeepHandle(GridHeader &grid, FileDescriptor &&fd) {
    CloseHandle(grid);
    grid.fileHandle = fd.Release();
}

CallFile::CallFile(GridHeader &grid, OpenMode mode) {
    if (HasHandle(grid)) {
        fd_ = HandleOf(grid);
        return;
    }
    if (grid.path && owned_.Open(grid.path, mode))
        fd_ = owned_.Get();
}

bool ReadWholeFile(const std::string &path, std::string *text) {
    FileDescriptor fd;
    if (!fd.Open(path, OpenMode::Read))
        return false;
    text->clear();
    char buffer[1 << 14];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text->append(buffer, static_cast<size_t>(n));
    }
}

bool ReplaceFileContents(const std::string &path, const std::string &text) {
    std::string dir = win::DirectoryOf(path);
    if (dir.empty())
        dir = "./";
    std::string temp;
    if (win::GetTempFileName(dir, "~ov", &temp) == 0)
        return false;
    FileDescriptor fd;
    bool ok = fd.Open(temp, OpenMode::ReadWrite) && WriteAt(fd.Get(), text.data(), text.size(), 0);
    ok = ok && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && win::CommitTemporaryFile(temp, path);
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace cells
