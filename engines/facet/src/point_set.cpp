/*
 * Reads the points of a PointFile, measures them and normalises them in place for a run. The order
 * is Open, ReadPoints, MeasurePoints, NormalisePoints, because the measure needs source units and
 * supplies the extents and z range by which the points are then rewritten. The scale, centre and z
 * range must be kept, as restoring source values depends on them.
 */
#include "point_set.h"

#include "run_support.h"

#include "ovwin/large_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace facet {

namespace {

constexpr ApiErrorCode kOpenFailed = OV_API_ERROR(OV_ERR_OPEN);
constexpr ApiErrorCode kReadFailed = OV_API_ERROR(OV_ERR_READ);
constexpr ApiErrorCode kNoMemory = OV_API_ERROR(OV_ERR_MEMORY);

// Records are read in slices so that a large file never needs a second full-size buffer.
constexpr size_t kRecordsPerSlice = 1 << 14;

} // namespace

PointFileReader::~PointFileReader() {
    if (file_)
        std::fclose(file_);
}

// On a failed read the file stays open until the destructor closes it.
ApiErrorCode PointFileReader::Open(const std::string &path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        return kOpenFailed;
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0)
        return kReadFailed;
    size_ = st.st_size;
    if (std::fread(&header_, sizeof header_, 1, file_) != 1)
        return kReadFailed;
    return 0;
}

bool PointFileReader::MagicValid() const {
    // Compares five bytes only, so the field needs no terminator.
    return std::memcmp(header_.magic, "DOZE.", 5) == 0;
}

// Reads on from where Open left the file, just past the header, so it works once per opened file.
// After a failure the set may hold the records read before it and should be discarded.
ApiErrorCode PointFileReader::ReadPoints(PointSet *points) {
    if (header_.count < 0)
        return kReadFailed;
    const uint64_t n = static_cast<uint32_t>(header_.count);
    // Worked out in 64 bits, so a large count cannot wrap round and pass the test.
    if (static_cast<uint64_t>(size_) < OV_POINT_FILE_HEADER_SIZE + n * OV_POINT_RECORD_SIZE)
        return kReadFailed;
    try {
        points->xy.clear();
        points->z.clear();
        win::ReserveLarge(&points->xy, n);
        win::ReserveLarge(&points->z, n);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    std::vector<unsigned char> slice(kRecordsPerSlice * OV_POINT_RECORD_SIZE);
    // The extents are taken from the records themselves when the file is written, so every
    // record lies within them exactly; one outside them, or a coordinate or value that is no
    // finite number, makes the file damaged.
    const double xmin = header_.xmin, xmax = header_.xmax;
    const double ymin = header_.ymin, ymax = header_.ymax;
    for (uint64_t done = 0; done < n;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(kRecordsPerSlice, n - done));
        if (std::fread(slice.data(), OV_POINT_RECORD_SIZE, take, file_) != take)
            return kReadFailed;
        for (size_t k = 0; k < take; ++k) {
            PointRecord record;
            std::memcpy(&record, slice.data() + k * OV_POINT_RECORD_SIZE, sizeof record);
            if (!std::isfinite(record.x) || !std::isfinite(record.y) || !std::isfinite(record.z))
                return kReadFailed;
            // Worded as a negated "inside" so that NaN extents in the header also refuse the
            // record.
            if (!(record.x >= xmin && record.x <= xmax && record.y >= ymin && record.y <= ymax))
                return kReadFailed;
            points->xy.push_back({record.x, record.y});
            points->z.push_back(record.z);
        }
        done += take;
    }
    return 0;
}

PointMeasure MeasurePoints(const PointSet &points) {
    PointMeasure m;
    const size_t n = points.Size();
    if (n == 0)
        return m;
    m.xmin = m.xmax = points.xy[0].x;
    m.ymin = m.ymax = points.xy[0].y;
    float zmin = points.z[0], zmax = points.z[0];
    for (size_t i = 1; i < n; ++i) {
        const XY &p = points.xy[i];
        m.xmin = std::min(m.xmin, p.x);
        m.xmax = std::max(m.xmax, p.x);
        m.ymin = std::min(m.ymin, p.y);
        m.ymax = std::max(m.ymax, p.y);
        zmin = std::min(zmin, points.z[i]);
        zmax = std::max(zmax, points.z[i]);
    }
    // Nearly flat values are spread a little so that normalised values stay finite.
    if (zmin > 0.0f && zmax / zmin - 1.0f < 0.000001f) {
        // Values from 1000 to 1000.0005 differ by a ratio of about 5e-7 and become roughly 999.99
        // to 1000.01. For negative values the factors swap, since the lower end is the one of
        // larger magnitude.
        zmin *= 0.99999f;
        zmax *= 1.00001f;
    } else if (zmax < 0.0f && zmin / zmax - 1.0f < 0.000001f) {
        zmin *= 1.00001f;
        zmax *= 0.99999f;
    } else if (zmin <= 0.0f && 0.0f <= zmax && zmax - zmin <= zmax / 2.0f) {
        // With zero inside the range, zmax - zmin is at least zmax, so this is reached only when
        // both are zero. The range becomes 0.000002 and the values normalise to about 0.5.
        zmin -= 0.000001f;
        zmax += 0.000001f;
    }
    float range = zmax - zmin;
    if (range == 0.0f) {
        zmax += zmax * 0.1f;
        zmin -= zmin * 0.1f;
        range = zmax - zmin;
    }
    if (!(range > 0.0f))
        range = 1.0f; // values too small for single precision to tell apart
    m.zmin = zmin;
    m.zmax = zmax;
    m.zRange = range;
    return m;
}

WorkingFrame NormalisePoints(PointSet *points, const PointMeasure &m, double *coincidentDistance) {
    WorkingFrame f;
    const double larger = std::max(m.xmax - m.xmin, m.ymax - m.ymin);
    // A single location still gets a frame of some size.
    const double margin = larger > 0 ? 0.01 * larger : 1.0;
    double xmin = m.xmin - margin, xmax = m.xmax + margin;
    double ymin = m.ymin - margin, ymax = m.ymax + margin;
    const double width = xmax - xmin;
    // A step of at least 1/2045 of the width keeps the columns, with two spare, within 2048. For
    // points 1000 wide the margin makes 1020, and a coincident distance of 0 gives a step of about
    // 0.499.
    double step = std::max(*coincidentDistance, width / 2045.0);
    while (std::ceil(width / step) + 2 > 2048)
        step *= 2;
    // The corners move outwards to multiples of the step, so the margin can grow but not shrink.
    xmin = std::floor(xmin / step) * step;
    ymin = std::floor(ymin / step) * step;
    xmax = std::ceil(xmax / step) * step;
    ymax = std::ceil(ymax / step) * step;

    // Half the longer side, so that side runs from -1 to 1 and the shorter one stays within it.
    f.scale = 0.5 * std::max(xmax - xmin, ymax - ymin);
    f.centreX = 0.5 * (xmin + xmax);
    f.centreY = 0.5 * (ymin + ymax);
    const double s = f.scale;
    for (XY &p : points->xy)
        p = {(p.x - f.centreX) / s, (p.y - f.centreY) / s};
    for (float &z : points->z)
        z = static_cast<float>((z - m.zmin) / m.zRange);
    f.xmin = (xmin - f.centreX) / s;
    f.xmax = (xmax - f.centreX) / s;
    f.ymin = (ymin - f.centreY) / s;
    f.ymax = (ymax - f.centreY) / s;
    f.cellStep = step / s;

    f.coincident = *coincidentDistance / s;
    // With a scale of 500 and a distance of 0 the merge distance becomes 1e-7, and the caller gets
    // back 0.00005 in source units.
    if (f.coincident < 1e-7) {
        f.coincident = 1e-7;
        *coincidentDistance = 1e-7 * s;
    }
    // The frame is centred on 0, so the root is half its diagonal and the limit is the whole
    // diagonal: about 2.83 for a square frame.
    f.searchLimit = 2.0 * std::sqrt(f.xmax * f.xmax + f.ymax * f.ymax);
    f.circumLimit = 100.0 * f.searchLimit;
    const double d = f.coincident;
    // The area of a triangle with two sides of the merge distance whose circumscribed circle has
    // radius circumLimit: the arcsine is the angle opposite such a side.
    f.minArea = 0.5 * d * d * std::sin(2.0 * std::asin(d / (200.0 * f.searchLimit)));
    return f;
}

void CopyField(char *to, size_t toSize, const char *from, size_t fromSize) {
    if (toSize == 0)
        return;
    size_t len = 0;
    // Stops one short of the capacity, so at least one zero always follows: "ABCDE" into 4 bytes
    // becomes "ABC".
    while (len < fromSize && len + 1 < toSize && from[len] != '\0')
        ++len;
    std::memcpy(to, from, len);
    std::memset(to + len, 0, toSize - len);
}

} // namespace facet
