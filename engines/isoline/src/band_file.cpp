/*
 * Writes a contour file as a fixed-size header, one record per level that has lines, and an end
 * marker, and reads it back in the same order. The writer reopens the file by path in each call,
 * so WriteHeader must come first because it truncates, then AppendLevel level by level, then
 * Finish, which patches the maxima gathered on the way into the header. The reader keeps one
 * stream open and tracks its position, so every count is checked against the remaining bytes
 * before anything is sized by it.
 */
#include "band_file.h"

#include "ovwin/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace isoline {
namespace {

// Closes the stream on early returns, where the result of fclose is dropped; paths that must know
// whether the data arrived go through Closed.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Every byte written or nothing: false when the stream failed.
bool Put(std::FILE *f, const void *data, size_t bytes) {
    return std::fwrite(data, 1, bytes, f) == bytes;
}

// Buffered bytes may only be written by fclose, so a full disk can first show here. release()
// keeps the deleter from closing the stream a second time.
bool Closed(File file) {
    return std::fclose(file.release()) == 0;
}

constexpr size_t kPointBytes = 16;

} // namespace

// ---- Writing ------------------------------------------------------------------------------

ApiErrorCode BandFileWriter::WriteHeader(const NodeGrid &grid, uint16_t levelCount,
                                         const std::string &coordSys) {
    File file(std::fopen(path_.c_str(), "wb"));
    if (!file)
        return kBandFileCreate;
    unsigned char bytes[OV_BAND_HEADER_SIZE] = {};
    ContourBandFileHeader h{};
    h.one = 1.0f;
    h.cellSize = grid.cellSize;
    h.x0 = grid.x0;
    h.y0 = grid.y0;
    h.zmin = grid.zmin;
    h.zmax = grid.zmax;
    h.width = static_cast<uint16_t>(grid.width);
    h.height = static_cast<uint16_t>(grid.height);
    h.levelCount = levelCount;
    std::memcpy(bytes, &h, sizeof h);
    // The text is cut at 255 bytes; the buffer starts zeroed, so whatever the text does not cover
    // stays zero.
    std::memcpy(bytes + OV_BAND_COORDSYS_OFFSET, coordSys.data(),
                std::min<size_t>(coordSys.size(), 255));
    if (!Put(file.get(), bytes, sizeof bytes) || !Closed(std::move(file)))
        return kBandFileCreate;
    return 0;
}

ApiErrorCode BandFileWriter::AppendLevel(float level, const LevelLines &lines) {
    // An empty level counts as one line and one slot, and is remembered as such before the early
    // return. Levels of 3, 0 and 5 lines give the sums 3+1, 1+3 and 5+1, so pairLines_ ends at 6.
    const int64_t lineCount = lines.LineCount() ? static_cast<int64_t>(lines.LineCount()) : 1;
    const int64_t slots = lines.LineCount() ? lines.PointSlotsUsed() : 1;
    pairLines_ = std::max(pairLines_, lineCount + previousLines_);
    pairPoints_ = std::max(pairPoints_, slots + previousPoints_);
    previousLines_ = lineCount;
    previousPoints_ = slots;
    if (lines.LineCount() == 0)
        return 0;

    File file(std::fopen(path_.c_str(), "ab"));
    if (!file)
        return kBandFileAppend;
    std::vector<unsigned char> buffer;
    auto add = [&buffer](const void *data, size_t bytes) {
        const auto *from = static_cast<const unsigned char *>(data);
        buffer.insert(buffer.end(), from, from + bytes);
    };
    add(&level, 4);
    const int32_t m = static_cast<int32_t>(lines.LineCount());
    add(&m, 4);
    bool ok = true;
    for (size_t i = 0; i < lines.LineCount() && ok; ++i) {
        const int32_t count = lines.Count(i);
        linePoints_ = std::max<int64_t>(linePoints_, count);
        add(&count, 4);
        // ReadLine takes count x 16 bytes, so the points delivered here must number exactly count.
        lines.ForEachPoint(i, [&](const Point &p) {
            add(&p.x, 8);
            add(&p.y, 8);
        });
        // Tested after each whole line, so the buffer can pass 1 MiB by the length of one line.
        if (buffer.size() >= (1u << 20)) {
            ok = Put(file.get(), buffer.data(), buffer.size());
            buffer.clear();
        }
    }
    ok = ok && Put(file.get(), buffer.data(), buffer.size());
    return Closed(std::move(file)) && ok ? 0 : kBandFileAppend;
}

ApiErrorCode BandFileWriter::Finish() {
    {
        File file(std::fopen(path_.c_str(), "ab"));
        if (!file)
            return kBandFileAppend;
        const uint32_t marker = OV_BAND_END_MARKER;
        if (!Put(file.get(), &marker, 4) || !Closed(std::move(file)))
            return kBandFileAppend;
    }
    // Append mode would put every write at the end of the file; "r+b" keeps the content and lets
    // the counts be overwritten in place.
    File file(std::fopen(path_.c_str(), "r+b"));
    if (!file)
        return kBandFileReopen;
    if (std::fseek(file.get(), offsetof(ContourBandFileHeader, pairLines), SEEK_SET) != 0)
        win::MessageBox(nullptr, "Problems with fseek\n", "Ovrelle",
                        win::MB_OK | win::MB_ICONINFORMATION);
    // Written in one piece, so the order must match the header's fields. The clamp keeps a large
    // sum from turning negative, which ReadHeader refuses.
    const int32_t counts[3] = {static_cast<int32_t>(std::min<int64_t>(pairLines_, INT32_MAX)),
                               static_cast<int32_t>(std::min<int64_t>(pairPoints_, INT32_MAX)),
                               static_cast<int32_t>(std::min<int64_t>(linePoints_, INT32_MAX))};
    if (!Put(file.get(), counts, sizeof counts) || !Closed(std::move(file)))
        return kBandFileReopen;
    return 0;
}

// ---- Reading ------------------------------------------------------------------------------

bool BandFileReader::Open(const char *path) {
    if (!path)
        return false;
    file_.reset(std::fopen(path, "rb"));
    if (!file_)
        return false;
    if (std::fseek(file_.get(), 0, SEEK_END) != 0)
        return false;
    const long length = std::ftell(file_.get());
    if (length < 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0)
        return false;
    length_ = static_cast<uint64_t>(length);
    position_ = 0;
    return true;
}

// position_ advances only after a full read and never passes length_, so the unsigned subtraction
// in Remaining cannot wrap.
bool BandFileReader::ReadBytes(void *to, size_t bytes) {
    if (bytes > Remaining() || std::fread(to, 1, bytes, file_.get()) != bytes)
        return false;
    position_ += bytes;
    return true;
}

ApiErrorCode BandFileReader::ReadHeader() {
    unsigned char bytes[OV_BAND_HEADER_SIZE];
    if (!ReadBytes(bytes, sizeof bytes))
        return kSortDamaged;
    std::memcpy(&header_, bytes, sizeof header_);
    const ContourBandFileHeader &h = header_;
    // The origin may be zero or negative; only the cell size must be above zero.
    if (!std::isfinite(h.cellSize) || !(h.cellSize > 0) || !std::isfinite(h.x0) ||
        !std::isfinite(h.y0) || !std::isfinite(h.zmin) || !std::isfinite(h.zmax))
        return kSortDamaged;
    // Counts above what the records hold are only never reached: the stores are sized by the
    // file as well (RingSet::Allocate), and each line is held to the rest of the file.
    if (h.pairLines < 0 || h.pairPoints < 0 || h.linePoints < 0)
        return kSortDamaged;
    return 0;
}

ApiErrorCode BandFileReader::ReadLevelValue(Record *record, float *value) {
    // A file that stops exactly between records ends normally, while one to three stray bytes
    // count as damage. *value is untouched at the end.
    if (Remaining() == 0) {
        *record = Record::kEnd;
        return 0;
    }
    uint32_t bits;
    if (!ReadBytes(&bits, 4))
        return kSortDamaged;
    if (bits == OV_BAND_END_MARKER) {
        *record = Record::kEnd;
        return 0;
    }
    std::memcpy(value, &bits, 4);
    *record = Record::kLevel;
    return 0;
}

ApiErrorCode BandFileReader::ReadLineCount(int32_t *lines) {
    // Each line needs at least its own 4-byte count: with 40 bytes left, 10 lines pass and 11 are
    // refused.
    if (!ReadBytes(lines, 4) || *lines < 0 || static_cast<uint64_t>(*lines) > Remaining() / 4)
        return kSortDamaged;
    return 0;
}

ApiErrorCode BandFileReader::ReadLine(std::vector<Point> *points) {
    int32_t n;
    // The sign is tested before the cast, and the size before the resize, so a damaged count
    // cannot cause a huge allocation.
    if (!ReadBytes(&n, 4) || n < 0 || n > header_.linePoints ||
        static_cast<uint64_t>(n) > Remaining() / kPointBytes)
        return kSortDamaged;
    static_assert(sizeof(Point) == kPointBytes);
    points->resize(static_cast<size_t>(n));
    return ReadBytes(points->data(), static_cast<size_t>(n) * kPointBytes) ? 0 : kSortDamaged;
}

} // namespace isoline
