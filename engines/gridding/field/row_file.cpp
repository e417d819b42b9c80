/*
 * Keeps rows of floats in a temporary file so that they can be written and read back by position.
 * Create has to succeed first; Write and Read then turn a row position into a byte offset and
 * leave the transfer to InPieces. path_ is non-empty only while there is a file to delete, and fd_
 * is non-negative only while it is open, which is what CloseAndDelete goes by.
 */
#include "row_file.h"

#include "disk_room.h"
#include "gridding_job.h"
#include "ovwin/environment.h"
#include "ovwin/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace field {

namespace {

constexpr uint32_t kValuesPerTransfer = 16384;

std::string RowFileFolder() {
    std::string tmp = win::GetEnvironmentVariable("TMP");
    if (!tmp.empty() && win::DirectoryExists(tmp))
        return tmp;
    std::string system = win::GetTempPath();
    return system.empty() ? std::string("./") : system;
}

// A short transfer resumes at the byte where it stopped. With 20000 values the second piece starts
// at done = 16384, 65536 bytes past offset, and moves the remaining 3616.
template <typename Transfer> bool InPieces(uint64_t offset, uint32_t count, Transfer transfer) {
    for (uint32_t done = 0; done < count;) {
        uint32_t n = std::min(kValuesPerTransfer, count - done);
        size_t bytes = size_t{n} * sizeof(float);
        size_t moved = 0;
        while (moved < bytes) {
            ssize_t r = transfer(done, moved, bytes - moved, offset + uint64_t{done} * 4 + moved);
            if (r < 0 && errno == EINTR)
                continue;
            // Zero fails too: a read at the end of the file returns 0, and retrying it would never
            // finish.
            if (r <= 0)
                return false;
            moved += static_cast<size_t>(r);
        }
        done += n;
    }
    return true;
}

} // namespace

RowFile::~RowFile() {
    CloseAndDelete();
}

ApiErrorCode RowFile::Create(uint32_t columns, uint32_t rows) {
    columns_ = columns;
    if (!win::GetTempFileName(RowFileFolder(), "idw", &path_)) {
        path_.clear();
        return kTempName;
    }
    // The name is reserved by the empty file; the rows are not written unless they fit.
    if (!HasRoom(path_, uint64_t{rows} * columns * sizeof(float))) {
        ::unlink(path_.c_str());
        path_.clear();
        return kTempSpace;
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        ::unlink(path_.c_str());
        path_.clear();
        return kTempCreate;
    }
    return 0;
}

bool RowFile::Write(uint32_t position, const float *values) {
    const uint64_t offset = uint64_t{position} * columns_ * sizeof(float);
    const char *bytes = reinterpret_cast<const char *>(values);
    return InPieces(offset, columns_, [&](uint32_t done, size_t moved, size_t n, uint64_t at) {
        return ::pwrite(fd_, bytes + size_t{done} * 4 + moved, n, static_cast<off_t>(at));
    });
}

bool RowFile::Read(uint32_t position, float *values) {
    const uint64_t offset = uint64_t{position} * columns_ * sizeof(float);
    char *bytes = reinterpret_cast<char *>(values);
    return InPieces(offset, columns_, [&](uint32_t done, size_t moved, size_t n, uint64_t at) {
        return ::pread(fd_, bytes + size_t{done} * 4 + moved, n, static_cast<off_t>(at));
    });
}

ApiErrorCode RowFile::CloseAndDelete() {
    // The first error is reported, but a failed close does not prevent the delete. Both fields are
    // reset regardless, so a second call, such as the destructor's, returns 0.
    ApiErrorCode rc = 0;
    if (fd_ >= 0) {
        if (::close(fd_) != 0)
            rc = kTempClose;
        fd_ = -1;
    }
    if (!path_.empty()) {
        if (::unlink(path_.c_str()) != 0 && rc == 0)
            rc = kTempDelete;
        path_.clear();
    }
    return rc;
}

} // namespace field
