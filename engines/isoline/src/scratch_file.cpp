/*
 * Keeps one temporary file that a block of bytes is written to and read back from. Name must
 * succeed first, since Write and Read fail on an empty path. Both open the file afresh and start
 * at offset 0, and the destructor deletes it.
 */
#include "scratch_file.h"

#include "ovwin/environment.h"
#include "ovwin/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace isoline {
namespace {

// Moves all bytes through fd at offset 0 onwards; read or write by the function given.
template <typename Move> bool Transfer(int fd, size_t bytes, Move move) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = move(fd, done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero on a read means end of file, so a file shorter than asked for fails here instead of
        // looping.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ScratchFile::~ScratchFile() {
    if (!path_.empty())
        win::DeleteFile(path_);
}

bool ScratchFile::Name() {
    std::string dir = win::GetEnvironmentVariable("TMP");
    if (dir.empty() || !win::DirectoryExists(dir))
        dir = win::GetTempPath();
    if (dir.empty() || !win::GetTempFileName(dir, "GCH", &path_)) {
        path_.clear();
        return false;
    }
    return true;
}

bool ScratchFile::Write(const void *data, size_t bytes) {
    // Without O_CREAT the file must already exist; O_TRUNC drops what an earlier Write left.
    const int fd = path_.empty() ? -1 : ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const char *from = static_cast<const char *>(data);
    const bool ok = Transfer(fd, bytes, [from](int f, size_t at, size_t n) {
        return ::pwrite(f, from + at, n, static_cast<off_t>(at));
    });
    // close is tested first so that it runs after a failed transfer too, and its own error fails
    // the write.
    return ::close(fd) == 0 && ok;
}

bool ScratchFile::Read(void *data, size_t bytes) {
    const int fd = path_.empty() ? -1 : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char *to = static_cast<char *>(data);
    const bool ok = Transfer(fd, bytes, [to](int f, size_t at, size_t n) {
        return ::pread(f, to + at, n, static_cast<off_t>(at));
    });
    ::close(fd);
    return ok;
}

} // namespace isoline
