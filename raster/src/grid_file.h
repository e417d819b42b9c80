// The plug-in's own access to grid files: a read-only file by path, little-endian fields of
// the 1024-byte header, the byte reader the dictionary is parsed with, and the outcome of a
// header test. Every read states how many bytes it needs and fails when the file has fewer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ovraster {

constexpr uint32_t kHeaderSize = 1024;

// Outcome of a header test (the reasons are the plug-in's string table numbers).
enum class TestCategory : uint8_t {
    kPass = 0,
    kNotThisKind = 1, // not a grid of this kind
    kFailsCheck = 2,  // a grid of this kind that fails a check
    kUnreadable = 3   // the file cannot be read
};

enum TestReason : uint8_t {
    kReasonNone = 0,
    kReasonVersion = 3,
    kReasonSize = 4,
    kReasonZLimits = 5,
    kReasonExtents = 6,
    kReasonSquareness = 7,
    kReasonInflections = 9,
    kReasonFileTooSmall = 10,
    kReasonDataKind = 11,
    kReasonDictionaryTooLarge = 12,
    kReasonPrematureEnd = 13,
    kReasonDictionaryOrder = 15
};

// The English text of a reason, as the plug-in's string table holds it (empty for none).
// The texts are kept for diagnostics; no entry point hands them out.
const char *ReasonText(TestReason reason);

struct HeaderCheck {
    TestCategory category = TestCategory::kPass;
    TestReason reason = kReasonNone;

    bool Passed() const { return category == TestCategory::kPass; }
    static HeaderCheck Fail(TestCategory category, TestReason reason = kReasonNone) {
        return HeaderCheck{category, reason};
    }
};

// A grid file opened for reading by path; closed when it goes out of scope.
class GridFile {
public:
    GridFile() = default;
    ~GridFile() { Close(); }
    GridFile(const GridFile &) = delete;
    GridFile &operator=(const GridFile &) = delete;

    bool Open(const char *path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // The file's length; false when it cannot be learnt.
    bool Size(uint64_t *size) const;
    // Exactly `count` bytes from `offset`; false on any failure or a short read.
    bool ReadAt(uint64_t offset, void *buffer, size_t count) const;
    // Up to `count` bytes from `offset`; -1 on failure, else the bytes read (0 at the end).
    long ReadSome(uint64_t offset, void *buffer, size_t count) const;

private:
    int fd_ = -1;
};

// Reads a file forward from a position through a 4096-byte buffer. Once a read gives
// nothing, every later byte is the end of the file; a read that failed is remembered apart
// from a plain end.
class ByteReader {
public:
    ByteReader(const GridFile &file, uint64_t position) : file_(file), position_(position) {}

    bool Read(void *out, size_t count);
    bool ReadU16(uint16_t *value);
    bool Skip(size_t count);
    bool Failed() const { return failed_; }

private:
    bool Refill();

    const GridFile &file_;
    uint64_t position_; // file offset of the byte after the buffered ones
    uint8_t buffer_[4096];
    size_t begin_ = 0, end_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// Little-endian fields of a header held in memory.
inline uint16_t HeaderU16(const uint8_t *header, size_t offset) {
    return static_cast<uint16_t>(header[offset] | header[offset + 1] << 8);
}
inline uint32_t HeaderU32(const uint8_t *header, size_t offset) {
    return static_cast<uint32_t>(header[offset]) | static_cast<uint32_t>(header[offset + 1]) << 8 |
           static_cast<uint32_t>(header[offset + 2]) << 16 |
           static_cast<uint32_t>(header[offset + 3]) << 24;
}
inline float HeaderF32(const uint8_t *header, size_t offset) {
    uint32_t bits = HeaderU32(header, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline double HeaderF64(const uint8_t *header, size_t offset) {
    uint64_t bits = static_cast<uint64_t>(HeaderU32(header, offset)) |
                    static_cast<uint64_t>(HeaderU32(header, offset + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Copies `count` bytes of a text field into out (count + 1 bytes) and cuts it after its last
// printable character; the bytes behind it become zeros.
void CopyHeaderText(const uint8_t *header, size_t offset, size_t count, char *out);

// Both kinds demand square cells: the extents over the node counts give the same spacing in
// x and y, within a relative 1e-10.
bool CellsAreSquare(double xmin, double xmax, double ymin, double ymax, uint32_t ncols,
                    uint32_t nrows);

// Whether the file's length can be a grid at all: known, at least a header, below 4 GB.
HeaderCheck CheckFileLength(const GridFile &file, uint64_t *size);

} // namespace ovraster
