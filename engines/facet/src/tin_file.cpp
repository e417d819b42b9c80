/*
 * Writes a triangulation to a binary file with fixed offsets and reads such a file back with
 * checks. WriteTinFile sends head, CoordString, points, triangle count and triangles in that order
 * through an OutputFile, which remembers a failed write, so that the final Commit is the one place
 * to test. TinReader goes the other way: Open must succeed first, because ReadPoints and
 * ReadTriangles rely on the point count and file size it stored. Those two seek for themselves and
 * can run in either order. Coordinates stay normalised in both directions.
 */
#include "tin_file.h"

#include "coord_text.h"
#include "run_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace facet {

namespace {

constexpr ApiErrorCode kTinCreateFailed = 0x2012D102;
constexpr ApiErrorCode kTinWriteFailed = 0x2012D106;
// Points pass through a buffer of 16384 records, so a slice costs one large read or write instead
// of one call per point.
constexpr size_t kSlice = 1 << 14;

// A FILE opened for writing that is deleted unless Commit succeeds.
class OutputFile {
public:
    explicit OutputFile(const std::string &path) : path_(path) {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_)
            std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~OutputFile() {
        if (file_) {
            std::fclose(file_);
            std::remove(path_.c_str());
        }
    }
    bool Valid() const { return file_ != nullptr; }
    // Once a write has failed, ok_ stays false and later calls do nothing, which lets a caller
    // issue a whole sequence unchecked. A size of 0 is skipped, so an empty vector's data pointer
    // never reaches fwrite.
    void Write(const void *data, size_t size) {
        if (ok_ && size && std::fwrite(data, 1, size, file_) != size)
            ok_ = false;
    }
    void Zeros(size_t count) {
        static const char zeros[1024] = {};
        while (count) {
            const size_t take = std::min(count, sizeof zeros);
            Write(zeros, take);
            count -= take;
        }
    }
    // Closing flushes the buffer, so a full disk may show up only here; the result of fclose
    // therefore counts as much as ok_. With file_ set to null the destructor leaves a finished
    // file alone. Needs an open file and may be called once.
    bool Commit() {
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (ok_ && closed)
            return true;
        std::remove(path_.c_str());
        return false;
    }

private:
    std::string path_;
    std::FILE *file_ = nullptr;
    bool ok_ = true;
};

double Squared(const XY &a, const XY &b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

bool SidesWithin(const XY &a, const XY &b, const XY &c, double limitSquared) {
    return Squared(a, b) <= limitSquared && Squared(b, c) <= limitSquared &&
           Squared(c, a) <= limitSquared;
}

ApiErrorCode WriteTinFile(const std::string &path, const TinFileHead &head,
                          const std::string &coordSys, const WorkingFrame &frame,
                          const PointSet &points, const std::vector<Triangle> &triangles,
                          bool sidesChecked) {
    OutputFile out(path);
    if (!out.Valid())
        return kTinCreateFailed;
    out.Write(&head, sizeof head);
    out.Zeros(OV_TIN_COORDSYS_OFFSET - sizeof head);

    std::string text = coordSys;
    // The frame's bounds are normalised; scale and centre take them back to source units. An xmin
    // of -0.5 with scale 200 and centreX 1000 becomes 900.
    if (IsNonEarth(text)) {
        const double s = frame.scale;
        text = WidenBounds(text, frame.xmin * s + frame.centreX, frame.ymin * s + frame.centreY,
                           frame.xmax * s + frame.centreX, frame.ymax * s + frame.centreY, true);
    }
    // Stopping one short of the capacity leaves room for a zero byte after the text, where Open
    // ends its scan.
    text.resize(std::min<size_t>(text.size(), OV_TIN_COORDSYS_CAPACITY - 1));
    out.Write(text.data(), text.size());
    out.Zeros(OV_TIN_POINTS_OFFSET - OV_TIN_COORDSYS_OFFSET - text.size());

    std::vector<unsigned char> slice(kSlice * OV_POINT_RECORD_SIZE);
    const size_t n = points.Size();
    for (size_t done = 0; done < n;) {
        const size_t take = std::min(kSlice, n - done);
        for (size_t k = 0; k < take; ++k) {
            const PointRecord r{points.xy[done + k].x, points.xy[done + k].y, points.z[done + k]};
            std::memcpy(slice.data() + k * OV_POINT_RECORD_SIZE, &r, sizeof r);
        }
        out.Write(slice.data(), take * OV_POINT_RECORD_SIZE);
        done += take;
    }

    static_assert(sizeof(Triangle) == 3 * sizeof(uint32_t), "triangles are written as they lie");
    if (sidesChecked) {
        const uint32_t count = static_cast<uint32_t>(triangles.size());
        out.Write(&count, sizeof count);
        out.Write(triangles.data(), triangles.size() * sizeof(Triangle));
        return out.Commit() ? 0 : kTinWriteFailed;
    }
    // The points are normalised, so the limit must be too: maxSide 50 at scale 200 gives 0.25,
    // compared as 0.0625. The count stands before the triangles in the file, so the survivors are
    // gathered before either is written.
    const double limit = head.maxSide / head.scale;
    const double limit2 = limit * limit;
    std::vector<uint32_t> kept;
    kept.reserve(3 * triangles.size());
    for (const Triangle &t : triangles) {
        if (!SidesWithin(points.xy[t.v[0]], points.xy[t.v[1]], points.xy[t.v[2]], limit2))
            continue;
        kept.insert(kept.end(), t.v, t.v + 3);
    }
    const uint32_t count = static_cast<uint32_t>(kept.size() / 3);
    out.Write(&count, sizeof count);
    out.Write(kept.data(), kept.size() * sizeof(uint32_t));
    return out.Commit() ? 0 : kTinWriteFailed;
}

TinReader::~TinReader() {
    Close();
}

void TinReader::Close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

TinReader::Status TinReader::Open(const std::string &path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        return Status::OpenFailed;
    struct stat st {};
    // A file that ends before the points offset has no complete head and CoordString area, so it
    // is refused before anything is read.
    if (fstat(fileno(file_), &st) != 0 || st.st_size < OV_TIN_POINTS_OFFSET)
        return Status::Damaged;
    size_ = static_cast<uint64_t>(st.st_size);
    unsigned char raw[OV_TIN_HEAD_SIZE];
    if (std::fread(raw, sizeof raw, 1, file_) != 1)
        return Status::Damaged;
    // "DOZE2" and the low byte of the version, which is 0 for 2.0.
    if (std::memcmp(raw, OV_TIN_MAGIC, 5) != 0 || raw[5] != 0)
        return Status::Damaged;
    std::memcpy(&head_, raw, sizeof head_);
    const double numbers[] = {head_.scale, head_.centreX, head_.centreY, head_.zmin, head_.zRange};
    for (double v : numbers)
        if (!std::isfinite(v))
            return Status::Damaged;
    // At most 255 bytes are read into 256, and the text ends at the first zero, CR or LF.
    char text[256] = {};
    if (std::fseek(file_, OV_TIN_COORDSYS_OFFSET, SEEK_SET) != 0 ||
        std::fread(text, 1, 255, file_) != 255)
        return Status::Damaged;
    size_t len = 0;
    while (len < 255 && text[len] != '\0' && text[len] != '\n' && text[len] != '\r')
        ++len;
    coordSys_.assign(text, len);
    if (coordSys_.size() < 2)
        coordSys_ = "CoordSys Earth Projection 1, 0";
    return Status::Ok;
}

TinReader::Status TinReader::ReadPoints(std::vector<XY> *xy, std::vector<float> *z) {
    const uint64_t n = head_.pointCount;
    // Tested before the vectors grow, so a damaged count cannot demand memory for points the file
    // does not hold. The 4 extra bytes are the triangle count that follows the points.
    if (size_ < OV_TIN_POINTS_OFFSET + n * OV_POINT_RECORD_SIZE + 4)
        return Status::Damaged;
    try {
        xy->resize(n);
        z->resize(n);
    } catch (const std::bad_alloc &) {
        return Status::NoMemory;
    }
    if (std::fseek(file_, OV_TIN_POINTS_OFFSET, SEEK_SET) != 0)
        return Status::Damaged;
    std::vector<unsigned char> slice(kSlice * OV_POINT_RECORD_SIZE);
    for (uint64_t done = 0; done < n;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(kSlice, n - done));
        if (std::fread(slice.data(), OV_POINT_RECORD_SIZE, take, file_) != take)
            return Status::Damaged;
        for (size_t k = 0; k < take; ++k) {
            PointRecord r;
            std::memcpy(&r, slice.data() + k * OV_POINT_RECORD_SIZE, sizeof r);
            // Only x and y have to be finite; z is handed on as stored.
            if (!std::isfinite(r.x) || !std::isfinite(r.y))
                return Status::Damaged;
            (*xy)[done + k] = {r.x, r.y};
            (*z)[done + k] = r.z;
        }
        done += take;
    }
    return Status::Ok;
}

TinReader::Status TinReader::ReadTriangles(std::vector<Triangle> *triangles, bool refuseEmpty) {
    const uint64_t n = head_.pointCount;
    const uint64_t countAt = OV_TIN_POINTS_OFFSET + n * OV_POINT_RECORD_SIZE;
    uint32_t count = 0;
    if (std::fseek(file_, static_cast<long>(countAt), SEEK_SET) != 0 ||
        std::fread(&count, sizeof count, 1, file_) != 1)
        return Status::Damaged;
    if (count == 0 && refuseEmpty)
        return Status::NoTriangles;
    // The 64-bit 12 keeps the product from wrapping: 400,000,000 triangles take 4,800,000,000
    // bytes, more than 32 bits can express.
    if (size_ < countAt + 4 + uint64_t{12} * count)
        return Status::Damaged;
    try {
        triangles->resize(count);
    } catch (const std::bad_alloc &) {
        return Status::NoMemory;
    }
    if (count && std::fread(triangles->data(), sizeof(Triangle), count, file_) != count)
        return Status::Damaged;
    // After this loop every index is below the head's point count, so it can be used on the
    // vectors that ReadPoints fills.
    for (const Triangle &t : *triangles)
        if (t.v[0] >= n || t.v[1] >= n || t.v[2] >= n)
            return Status::Damaged;
    return Status::Ok;
}

} // namespace facet
