// Files: temporary names, free space, mappings, copies and the read-only attribute.
#include "ovwin/files.h"
#include "posix_io.h"
#include "win_errno.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "ovwin/export.h"
#include "ovwin/last_error.h"

namespace win {
namespace detail {

// Many errno values share one Win32 code, so the mapping cannot be reversed. Values not listed
// count as access denied, which means an unknown failure is never reported as success.
uint32_t ErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return kErrorAccessDenied;
    case EBADF:
        return kErrorInvalidHandle;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case EEXIST:
        return kErrorFileExists;
    case EINVAL:
        return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kErrorDiskFull;
    case ENOEXEC:
        return kErrorBadExeFormat;
    // EIO does not tell reading from writing; CopyFile replaces this code with kErrorReadFault
    // when the read was what failed.
    case EIO:
        return kErrorWriteFault;
    default:
        return kErrorAccessDenied;
    }
}

} // namespace detail

namespace {

// Sets the last error from an errno value and returns false, so a caller can fail in one
// statement. Callers pass errno straight after the failed call, before another call can change it.
bool Fail(int error) {
    SetLastError(detail::ErrorFromErrno(error));
    return false;
}

bool FailWith(uint32_t code) {
    SetLastError(code);
    return false;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

// Returns the folder with its closing slash, "./" for a bare name, so a file name can be appended
// directly.
std::string FolderOf(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return "./";
    return path.substr(0, slash + 1);
}

// How many names GetTempFileName can try for one prefix: 0001 to FFFF.
constexpr uint32_t kTempNumbers = 0xFFFF;

uint32_t RandomNumber() {
    uint32_t number = 0;
    // A short or failed getrandom falls back to a random_device, one per thread so that no lock is
    // needed.
    if (getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) {
        static thread_local std::random_device device;
        number = device();
    }
    return number;
}

// The write bits are the read-only attribute; root ignores them, so they are tested rather
// than left to the system.
bool WriteBitsClear(const struct stat &st) {
    return (st.st_mode & 0222) == 0;
}

// A read-only file refuses to be replaced or deleted, as on Windows.
bool RefusedAsReadOnly(const std::string &path) {
    struct stat st;
    // lstat looks at the name itself, so a symbolic link is not refused here. A missing path is
    // not refused either; the caller's next step deals with it.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !WriteBitsClear(st))
        return false;
    SetLastError(kErrorAccessDenied);
    return true;
}

using detail::WriteAll;

using detail::Fd;

// Renames without replacing an existing target; false with errno EEXIST when one exists.
bool RenameNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only EINVAL and ENOSYS mean that the flag is not supported; any other error, EEXIST among
    // them, is the answer itself.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse by itself: a hard link can, and leaves the name taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

OV_EXPORT std::string GetTempPath() {
    // The first variable that names an existing folder wins; one that is set but names no folder
    // is passed over.
    for (const char *name : {"TMPDIR", "TMP", "TEMP"}) {
        const char *value = std::getenv(name);
        if (value && *value && IsDirectory(value))
            return WithSlash(value);
    }
    if (IsDirectory("/tmp"))
        return "/tmp/";
    SetLastError(kErrorPathNotFound);
    return std::string();
}

OV_EXPORT uint32_t GetTempFileName(const std::string &dir, const std::string &prefix,
                                   std::string *path) {
    // A slash in the prefix would put the file in a different folder than dir.
    if (dir.empty() || prefix.find('/') != std::string::npos) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const std::string folder = WithSlash(dir);
    // The numbers are the runtime's four hex digits; the search starts at a random one and
    // walks on past names that exist, so every free number is found and none is reused.
    const uint32_t start = RandomNumber() % kTempNumbers;
    for (uint32_t step = 0; step < kTempNumbers; ++step) {
        // Adding 1 after the remainder gives 1 to 0xFFFF, never 0, because 0 is the return value
        // for failure. A start of 0xFFFE tries 0xFFFF first and then wraps to 1.
        uint32_t number = (start + step) % kTempNumbers + 1;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04X", number);
        std::string name = folder + prefix + hex + ".tmp";
        // O_EXCL makes testing and taking the name one step, so two processes cannot get the same
        // file. The empty file stays on disk to hold the name, and the caller has to remove it.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            if (path)
                *path = name;
            SetLastError(kErrorSuccess);
            return number;
        }
        if (errno == EEXIST)
            continue;
        // The file was to be created, so ENOENT here means that the folder is missing.
        SetLastError(errno == ENOENT ? kErrorPathNotFound : detail::ErrorFromErrno(errno));
        return 0;
    }
    // Reached when all 0xFFFF names for this prefix are taken.
    SetLastError(kErrorFileExists);
    return 0;
}

OV_EXPORT bool GetDiskFreeSpaceEx(const std::string &path, uint64_t *freeBytes) {
    if (path.empty() || !freeBytes)
        return FailWith(kErrorInvalidParameter);
    // A file about to be written does not exist yet: its nearest existing folder holds it,
    // as a drive root does on Windows.
    std::string probe = path;
    struct statvfs fs;
    // Each ENOENT drops the last part of the path: "/data/new/a.bin" tries "/data/new", then
    // "/data", then "/". A relative path ends at ".". Stopping at "/" and "." keeps the loop
    // finite.
    while (::statvfs(probe.c_str(), &fs) != 0) {
        if (errno != ENOENT || probe == "/" || probe == ".")
            return Fail(errno);
        // Trailing slashes go first, otherwise "a/" would just lose its slash instead of its last
        // part.
        while (probe.size() > 1 && probe.back() == '/')
            probe.pop_back();
        size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos)
            probe.assign(1, '.');
        else
            probe.resize(slash == 0 ? 1 : slash);
    }
    *freeBytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
    return true;
}

OV_EXPORT bool CopyFile(const std::string &from, const std::string &to, bool failIfExists) {
    Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        return Fail(errno);
    struct stat st;
    if (::fstat(source.get(), &st) != 0)
        return Fail(errno);
    if (!S_ISREG(st.st_mode))
        return FailWith(kErrorAccessDenied);
    struct stat target;
    // These checks come before any data is copied, so a refused copy costs nothing. A target that
    // appears later is still caught by RenameNoReplace when failIfExists is set.
    if (::stat(to.c_str(), &target) == 0) {
        if (failIfExists)
            return FailWith(kErrorFileExists);
        if (S_ISDIR(target.st_mode))
            return FailWith(kErrorAccessDenied);
        // The same device and inode mean the same file, even when the two paths differ through
        // links.
        if (target.st_dev == st.st_dev && target.st_ino == st.st_ino)
            return FailWith(kErrorAccessDenied); // copying a file onto itself
        if (RefusedAsReadOnly(to))
            return false;
    }

    // The copy is made beside the target and renamed into place, so a failure never leaves a
    // partial target behind.
    std::string temporary = FolderOf(to) + ".ovcopy-XXXXXX";
    // mkostemp replaces the X's in the string itself, so temporary then holds the real name. It
    // creates the file with mode 0600, so others cannot read the copy before it is complete.
    Fd out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0)
        return Fail(errno);
    char buffer[64 * 1024];
    int error = 0;
    bool readFailed = false;
    for (;;) {
        ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            readFailed = true;
            break;
        }
        if (got == 0)
            break;
        if (!WriteAll(out.get(), buffer, static_cast<size_t>(got))) {
            error = errno;
            break;
        }
    }
    // The mode is set after the data has been written, and each step from here on runs only if
    // those before it succeeded, so error keeps the first failure.
    if (!error && ::fchmod(out.get(), st.st_mode & 07777) != 0)
        error = errno;
    // The data has to reach the disk before the rename; otherwise a crash could leave the new name
    // on an incomplete file.
    if (!error && ::fsync(out.get()) != 0)
        error = errno;
    // close can report a late write error, so it is checked. release gives up ownership first, so
    // the destructor does not close the descriptor again.
    if (!error && ::close(out.release()) != 0)
        error = errno;
    if (!error) {
        bool renamed = failIfExists ? RenameNoReplace(temporary, to)
                                    : ::rename(temporary.c_str(), to.c_str()) == 0;
        if (renamed)
            return true;
        error = errno;
    }
    ::unlink(temporary.c_str());
    if (readFailed && error == EIO)
        return FailWith(kErrorReadFault);
    return Fail(error);
}

// Within one file system this is a single rename, so the target is at each moment either the old
// file or the new one.
OV_EXPORT bool MoveFileReplace(const std::string &from, const std::string &to) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return Fail(errno);
    if (RefusedAsReadOnly(to))
        return false;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // EXDEV means that the paths lie on different file systems. The fallback copies regular files
    // alone; a folder or a link fails with the error of the rename.
    if (errno != EXDEV || !S_ISREG(st.st_mode))
        return Fail(errno);
    // Another file system: copy, then remove the original only once the copy is in place.
    if (!CopyFile(from, to, false))
        return false;
    // If this fails, the result is false although the target is already in place, and both files
    // exist.
    if (::unlink(from.c_str()) != 0)
        return Fail(errno);
    return true;
}

namespace {

// The permission bits a file created now would get: 0666 less the process's umask, read
// from /proc so that the umask is never changed to ask for it.
mode_t NewFileMode() {
    // 022 is used when /proc cannot be read or has no Umask line.
    mode_t mask = 022;
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                // The value is octal: "0022" gives 022, and 0666 less that is 0644.
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

} // namespace

// Puts a finished temporary file in the target's place with the permissions the target had, or
// those of a new file if there is none. On failure the temporary file is left to the caller,
// unless a copy across file systems had already replaced the target.
OV_EXPORT bool CommitTemporaryFile(const std::string &temp, const std::string &target) {
    struct stat st;
    // Without this the target would take on the temporary file's own mode, 0600 when it came from
    // GetTempFileName.
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    if (::chmod(temp.c_str(), mode) != 0)
        return Fail(errno);
    return MoveFileReplace(temp, target);
}

OV_EXPORT bool DeleteFile(const std::string &path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return Fail(errno);
    // Folders are turned away here with the error Windows gives for them.
    if (S_ISDIR(st.st_mode))
        return FailWith(kErrorAccessDenied);
    if (RefusedAsReadOnly(path))
        return false;
    if (::unlink(path.c_str()) != 0)
        return Fail(errno);
    return true;
}

// True for anything that is not a folder, devices and pipes included. stat follows links, so a
// link with a missing target does not exist here.
OV_EXPORT bool FileExists(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

OV_EXPORT bool DirectoryExists(const std::string &path) {
    return IsDirectory(path);
}

OV_EXPORT bool SetReadOnly(const std::string &path, bool readOnly) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Fail(errno);
    mode_t mode = st.st_mode & 07777;
    // Read-only clears the write bits of owner, group and others, as WriteBitsClear needs all
    // three clear. Going back sets the owner's bit alone, so 0664 made read-only and writable
    // again ends as 0644.
    mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (::chmod(path.c_str(), mode) != 0)
        return Fail(errno);
    return true;
}

// Also false when the path cannot be examined; the last error is then set.
OV_EXPORT bool IsReadOnly(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Fail(errno);
    return WriteBitsClear(st);
}

// -1 stands for failure, which keeps it apart from an empty file's 0.
OV_EXPORT int64_t FileSize(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        Fail(errno);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(kErrorAccessDenied);
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

OV_EXPORT MappedFile::~MappedFile() {
    Close();
}

OV_EXPORT MappedFile::MappedFile(MappedFile &&other) noexcept
    : fd_(other.fd_), data_(other.data_), size_(other.size_) {
    // The source is emptied so that its destructor does not unmap and close what now belongs to
    // this object.
    other.fd_ = -1;
    other.data_ = nullptr;
    other.size_ = 0;
}

OV_EXPORT MappedFile &MappedFile::operator=(MappedFile &&other) noexcept {
    if (this != &other) {
        // Releases what this object held; the self-assignment test above keeps that from
        // destroying the very mapping being moved.
        Close();
        fd_ = other.fd_;
        data_ = other.data_;
        size_ = other.size_;
        other.fd_ = -1;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

// Maps a whole regular file. With ReadWrite and a size other than 0 the file is created if missing
// and brought to exactly that size; otherwise it must exist and keeps its length, and a size given
// with read access is ignored. Any earlier mapping is closed first, even if this call then fails.
OV_EXPORT bool MappedFile::Open(const std::string &path, Access access, uint64_t size) {
    Close();
    const bool readWrite = access == Access::ReadWrite;
    bool created = false;
    int fd = -1;
    if (readWrite && size != 0) {
        // O_EXCL tells whether this call created the file, since a failure later on may delete
        // only a file it made itself.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    } else {
        fd = ::open(path.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    }
    if (fd < 0)
        return Fail(errno);
    // Owns the descriptor through the checks below, so every early return closes it.
    Fd file(fd);
    auto failed = [&](int error) {
        if (created)
            ::unlink(path.c_str());
        return Fail(error);
    };

    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return failed(EACCES);
    uint64_t length = static_cast<uint64_t>(st.st_size);
    if (readWrite && size != 0 && size != length) {
        if (size > static_cast<uint64_t>(INT64_MAX))
            return failed(EFBIG);
        // Reserve the blocks so that a full disk fails here, not as a fault inside the map.
        int error = ::posix_fallocate(file.get(), 0, static_cast<off_t>(size));
        if (error == EINVAL || error == EOPNOTSUPP)
            error = 0;
        if (error != 0)
            return failed(error);
        // Needed for shrinking as well, since posix_fallocate never makes a file smaller.
        if (::ftruncate(file.get(), static_cast<off_t>(size)) != 0)
            return failed(errno);
        length = size;
    }
    if (length > SIZE_MAX)
        return failed(EFBIG);
    void *data = nullptr;
    // mmap refuses a length of 0, so an empty file opens successfully with a null data_ and a
    // valid descriptor.
    if (length > 0) {
        data = ::mmap(nullptr, static_cast<size_t>(length),
                      readWrite ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, file.get(), 0);
        if (data == MAP_FAILED)
            return failed(errno);
    }
    // The members change only after every step has succeeded, so a failed Open leaves the object
    // closed.
    fd_ = file.release();
    data_ = data;
    size_ = length;
    return true;
}

// May be called any number of times: the members are reset, so a second call finds nothing to
// release.
OV_EXPORT void MappedFile::Close() {
    if (data_)
        ::munmap(data_, static_cast<size_t>(size_));
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
}

OV_EXPORT bool MappedFile::Flush() {
    if (!data_)
        return true;
    // MS_SYNC waits until the changed pages have been written, so a write error shows up here.
    // With nothing mapped the call succeeds at once.
    if (::msync(data_, static_cast<size_t>(size_), MS_SYNC) != 0)
        return Fail(errno);
    return true;
}

} // namespace win
