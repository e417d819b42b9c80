/*
 * Lays out a point file in memory as a header, the raw records and a trailing mean, and reads the
 * extents back out of such bytes. PointFileBytes gathers extents and sum in one pass over the
 * records, and WritePointFile puts its result on disk unchanged. Both directions take field
 * positions from PointFileHeader itself, and numbers are copied in the host's byte order.
 */
#include "point_file_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

namespace ovtest {

namespace {

// A text as wide as its field or wider fills it with no terminating zero; a shorter one relies on
// the header having been zeroed before.
void Put(char *field, size_t width, const std::string &text) {
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

template <typename T> bool ReadAt(const uint8_t *data, size_t size, size_t offset, T *value) {
    if (offset + sizeof *value > size)
        return false;
    // Copied rather than read through a cast pointer, because the bytes at this offset need not be
    // aligned for the type.
    std::memcpy(value, data + offset, sizeof *value);
    return true;
}

} // namespace

std::string PointFileBytes(const std::vector<PointRecord> &records,
                           const PointFileFields &fields) {
    PointFileHeader h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, "DOZE.", 5);
    h.version = 1.0f;
    // The head is packed: its fields are worked on as copies.
    double xmin = OV_POINT_FILE_XY_START, ymin = xmin, xmax = -xmin, ymax = -xmin;
    // The start values are given as bit patterns, so bit_cast reproduces the exact float where a
    // numeric conversion would change it.
    float zmin = std::bit_cast<float>(OV_POINT_FILE_Z_START_BITS);
    float zmax = std::bit_cast<float>(OV_POINT_FILE_Z_END_BITS);
    double sum = 0;
    for (const PointRecord &r : records) {
        // Local copies give std::min and std::max two arguments of one type; z stays a float like
        // the header's value range.
        const double x = r.x, y = r.y;
        const float z = r.z;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
        sum += z;
    }
    h.xmin = xmin, h.xmax = xmax, h.ymin = ymin, h.ymax = ymax, h.zmin = zmin, h.zmax = zmax;
    h.count = static_cast<int32_t>(records.size());
    Put(h.tablePath, sizeof h.tablePath, fields.tablePath);
    Put(h.zColumn, sizeof h.zColumn, fields.zColumn);
    Put(h.coordSys, sizeof h.coordSys, fields.coordSys);
    Put(h.units, sizeof h.units, fields.units);
    Put(h.description, sizeof h.description, fields.description);
    Put(h.zUnitName, sizeof h.zUnitName, fields.zUnitName);
    h.zUnitCode = fields.zUnitCode;

    std::string bytes(reinterpret_cast<const char *>(&h), sizeof h);
    bytes.append(reinterpret_cast<const char *>(records.data()), records.size() * sizeof(PointRecord));
    // Without records the division would be 0/0, a NaN, so the mean is written as 0; heights 1, 2
    // and 6 give 9 / 3 = 3.
    const double mean = records.empty() ? 0.0 : sum / static_cast<double>(records.size());
    bytes.append(reinterpret_cast<const char *>(&mean), sizeof mean);
    return bytes;
}

bool WritePointFile(const std::string &path, const std::vector<PointRecord> &records,
                    const PointFileFields &fields) {
    const std::string bytes = PointFileBytes(records, fields);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error, like a failed open, shows in
    // the state tested next.
    out.close();
    return static_cast<bool>(out);
}

bool ReadPointFileExtents(const uint8_t *data, size_t size, double *xmin, double *xmax,
                          double *ymin, double *ymax) {
    // The chain stops at the first value that does not fit, leaving later outputs untouched and
    // earlier ones possibly set; use them only after true.
    return ReadAt(data, size, offsetof(PointFileHeader, xmin), xmin) &&
           ReadAt(data, size, offsetof(PointFileHeader, xmax), xmax) &&
           ReadAt(data, size, offsetof(PointFileHeader, ymin), ymin) &&
           ReadAt(data, size, offsetof(PointFileHeader, ymax), ymax);
}

} // namespace ovtest
