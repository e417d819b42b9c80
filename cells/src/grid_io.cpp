#include "grid_io.h"

#include "ovwin/files.h"
#include "ovwin/module.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>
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
    ForgetCallFile(grid);
}

void KeepHandle(GridHeader &grid, FileDescriptor &&fd) {
    CloseHandle(grid);
    grid.fileHandle = fd.Release();
}

namespace {

// The file a descriptor was opened on, as fstat showed it then.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    timespec changed{};
};

bool SameTime(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a stat of the path now shows the file the descriptor was opened on, with nothing
// changed that decides whether opening it is allowed. A kept descriptor holds its file, so
// the device and inode numbers cannot pass to another file meanwhile. Owner, group and mode
// are compared outright. Any other change of the file's attributes (an access list, say)
// moves its change time on alone, while writing moves the change and modification times
// together: a change time still as it was at the opening or equal to the modification time
// shows no such change since.
bool StillSameFile(const FileIdentity &opened, const struct stat &now) {
    return now.st_dev == opened.device && now.st_ino == opened.inode &&
           now.st_mode == opened.mode && now.st_uid == opened.owner &&
           now.st_gid == opened.group &&
           (SameTime(now.st_ctim, opened.changed) || SameTime(now.st_ctim, now.st_mtim));
}

struct KeptCallFile {
    const GridHeader *grid = nullptr;
    std::string path;
    bool writable = false;
    FileIdentity identity;
    std::shared_ptr<const FileDescriptor> file;
    uint64_t lastUse = 0;
};

// Enough for the grids an engine reads and writes side by side; beyond that the descriptor
// used least recently is closed.
constexpr size_t kKeptCallFiles = 16;

// Set once the cache is destroyed (the program exits or the library is unloaded); calls made
// after that open the file for themselves.
std::atomic<bool> cacheClosed{false};

struct CallFileCache {
    std::mutex lock;
    std::array<KeptCallFile, kKeptCallFiles> kept;
    uint64_t clock = 0;

    CallFileCache();
    ~CallFileCache() { cacheClosed.store(true, std::memory_order_release); }
};

CallFileCache *Cache() {
    if (cacheClosed.load(std::memory_order_acquire))
        return nullptr;
    static CallFileCache cache;
    return &cache;
}

// A child forked while another thread held the lock would otherwise find it held for ever.
// The kept descriptors stay usable in the child: positioned reads and writes share no offset.
void LockBeforeFork() {
    if (CallFileCache *cache = Cache())
        cache->lock.lock();
}
void UnlockAfterFork() {
    if (CallFileCache *cache = Cache())
        cache->lock.unlock();
}

CallFileCache::CallFileCache() {
    ::pthread_atfork(LockBeforeFork, UnlockAfterFork, UnlockAfterFork);
}

KeptCallFile *FindKept(CallFileCache &cache, const GridHeader *grid) {
    for (KeptCallFile &entry : cache.kept) {
        if (entry.grid == grid)
            return &entry;
    }
    return nullptr;
}

// Takes an entry out of the cache; its descriptor is closed when the returned pointer (and
// every running call) lets go of it, outside the lock.
std::shared_ptr<const FileDescriptor> TakeOut(KeptCallFile &entry) {
    std::shared_ptr<const FileDescriptor> file = std::move(entry.file);
    entry = KeptCallFile{};
    return file;
}

// A descriptor of grid's file for one call in mode (Read or ReadWrite), kept for later calls.
std::shared_ptr<const FileDescriptor> CallDescriptor(const GridHeader &grid, OpenMode mode) {
    const bool writable = mode == OpenMode::ReadWrite;
    struct stat now;
    const bool present = ::stat(grid.path, &now) == 0;
    CallFileCache *const cache = Cache();
    std::shared_ptr<FileDescriptor> file;
    if (!cache) {
        file = std::make_shared<FileDescriptor>();
        return file->Open(grid.path, mode) ? file : nullptr;
    }
    std::shared_ptr<const FileDescriptor> stale;
    {
        std::lock_guard<std::mutex> hold(cache->lock);
        if (KeptCallFile *entry = FindKept(*cache, &grid)) {
            if (present && (entry->writable || !writable) && entry->path == grid.path &&
                StillSameFile(entry->identity, now)) {
                entry->lastUse = ++cache->clock;
                return entry->file;
            }
            stale = TakeOut(*entry);
        }
    }
    stale.reset();
    file = std::make_shared<FileDescriptor>();
    if (!file->Open(grid.path, mode))
        return nullptr;
    struct stat opened;
    if (::fstat(file->Get(), &opened) != 0)
        return file; // for this call alone
    KeptCallFile fresh;
    fresh.grid = &grid;
    fresh.path = grid.path;
    fresh.writable = writable;
    fresh.identity = {opened.st_dev, opened.st_ino,  opened.st_mode,
                      opened.st_uid, opened.st_gid, opened.st_ctim};
    fresh.file = file;
    {
        std::lock_guard<std::mutex> hold(cache->lock);
        KeptCallFile *slot = FindKept(*cache, &grid);
        if (!slot) {
            slot = &cache->kept[0];
            for (KeptCallFile &entry : cache->kept) {
                if (entry.lastUse < slot->lastUse)
                    slot = &entry;
            }
        }
        stale = TakeOut(*slot);
        fresh.lastUse = ++cache->clock;
        *slot = std::move(fresh);
    }
    return file;
}

} // namespace

CallFile::CallFile(GridHeader &grid, OpenMode mode) {
    if (HasHandle(grid)) {
        fd_ = HandleOf(grid);
        return;
    }
    if (!grid.path)
        return;
    if (mode == OpenMode::Read || mode == OpenMode::ReadWrite) {
        file_ = CallDescriptor(grid, mode);
    } else {
        auto file = std::make_shared<FileDescriptor>();
        if (file->Open(grid.path, mode))
            file_ = std::move(file);
    }
    if (file_)
        fd_ = file_->Get();
}

void ForgetCallFile(const GridHeader &grid) {
    CallFileCache *const cache = Cache();
    if (!cache)
        return;
    std::shared_ptr<const FileDescriptor> stale;
    std::lock_guard<std::mutex> hold(cache->lock);
    if (KeptCallFile *entry = FindKept(*cache, &grid))
        stale = TakeOut(*entry);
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
