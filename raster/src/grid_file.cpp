/*
 * Gives the header tests and the dictionary parser their bytes from disk. GridFile wraps one
 * descriptor and reads at explicit offsets, and ByteReader builds a forward, buffered stream on
 * its ReadSome. The remaining functions check or clean header values that are already in memory,
 * and CheckFileLength rejects impossible lengths.
 */
#include "grid_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace ovraster {

const char *ReasonText(TestReason reason) {
    // The switch runs on an int because 1, 8 and 14 have texts but no enumerator in TestReason.
    switch (static_cast<int>(reason)) {
    case 1:
        return "squareness test failed.";
    case kReasonVersion:
        return "invalid version number.";
    case kReasonSize:
        return "invalid width or height.";
    case kReasonZLimits:
        return "invalid z limits.";
    case kReasonExtents:
        return "invalid x- or y limits.";
    case kReasonSquareness:
        return "squareness failed -- tsk, tsk!.";
    case 8:
        return "invalid coordinate-system string.";
    case kReasonInflections:
        return "too many inflection points.";
    case kReasonFileTooSmall:
        return "file too small for header limits.";
    case kReasonDataKind:
        return "invalid data-type field.";
    case kReasonDictionaryTooLarge:
        return "reported dictionary size too large.";
    case kReasonPrematureEnd:
        return "premature end-of-file.";
    case 14:
        return "non-printing character in dictionary.";
    case kReasonDictionaryOrder:
        return "dictionary out of order.";
    default:
        return "";
    }
}

bool GridFile::Open(const char *path) {
    // Dropping any earlier file first lets one object be reused without leaking a descriptor, and
    // leaves it closed if this open fails.
    Close();
    if (!path)
        return false;
    do
        fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        return false;
    struct stat st;
    // A folder opens for reading but is no grid file.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    return true;
}

void GridFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    // The -1 makes a second Close, such as the destructor's, do nothing.
    fd_ = -1;
}

bool GridFile::Size(uint64_t *size) const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0)
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

long GridFile::ReadSome(uint64_t offset, void *buffer, size_t count) const {
    if (fd_ < 0)
        return -1;
    ssize_t got;
    // pread leaves the descriptor's own position alone, so readers of one GridFile don't disturb
    // each other. A call interrupted by a signal is repeated.
    do
        got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<long>(got);
}

bool GridFile::ReadAt(uint64_t offset, void *buffer, size_t count) const {
    auto *out = static_cast<uint8_t *>(buffer);
    // One read may deliver less than was asked for, so the loop goes on until count reaches 0. On
    // failure the buffer may already be partly filled.
    while (count > 0) {
        long got = ReadSome(offset, out, count);
        if (got <= 0)
            return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
    return true;
}

bool ByteReader::Refill() {
    if (ended_)
        return false;
    long got = file_.ReadSome(position_, buffer_, sizeof buffer_);
    if (got <= 0) {
        ended_ = true;
        failed_ = got < 0;
        return false;
    }
    begin_ = 0;
    end_ = static_cast<size_t>(got);
    position_ += static_cast<uint64_t>(got);
    return true;
}

bool ByteReader::Read(void *out, size_t count) {
    auto *dest = static_cast<uint8_t *>(out);
    while (count > 0) {
        // A value may straddle two buffer loads: with one byte left, a 2-byte read takes it,
        // refills and takes the other.
        if (begin_ == end_ && !Refill())
            return false;
        size_t n = std::min(count, end_ - begin_);
        // A null destination, as passed by Skip, consumes the bytes without copying them, so
        // skipping past the end fails like a read.
        if (dest) {
            std::memcpy(dest, buffer_ + begin_, n);
            dest += n;
        }
        begin_ += n;
        count -= n;
    }
    return true;
}

bool ByteReader::ReadU16(uint16_t *value) {
    uint8_t bytes[2];
    if (!Read(bytes, 2))
        return false;
    *value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
}

bool ByteReader::Skip(size_t count) {
    return Read(nullptr, count);
}

void CopyHeaderText(const uint8_t *header, size_t offset, size_t count, char *out) {
    std::memcpy(out, header + offset, count);
    out[count] = '\0';
    size_t keep = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x20 && c < 0x7F)
            keep = i + 1;
    }
    // Only the tail is cut. For 'A', 0x01, 'B', 0x00 with count 4, keep ends at 3: the 0x01 stays
    // and the last two of the five bytes are zeroed.
    std::memset(out + keep, 0, count + 1 - keep);
}

bool CellsAreSquare(double xmin, double xmax, double ymin, double ymax, uint32_t ncols,
                    uint32_t nrows) {
    // Cross-multiplying avoids dividing by a node count less one, which is 0 for a single column
    // or row. Extents of 10 by 20 with 11 by 21 nodes give 200 on both sides.
    double a = (xmax - xmin) * (nrows - 1.0);
    double b = (ymax - ymin) * (ncols - 1.0);
    // Equal products must leave here, since two zeros would make the division below 0/0.
    if (a == b)
        return true;
    return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)) < 1e-10;
}

HeaderCheck CheckFileLength(const GridFile &file, uint64_t *size) {
    if (!file.Size(size))
        return HeaderCheck::Fail(TestCategory::kUnreadable);
    // Lengths from 1024 to 4294967295 pass. The size is stored even when it is rejected here.
    if (*size >= (uint64_t{1} << 32) || *size < kHeaderSize)
        return HeaderCheck::Fail(TestCategory::kNotThisKind);
    return HeaderCheck{};
}

} // namespace ovraster
