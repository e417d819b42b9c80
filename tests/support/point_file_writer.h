// PointFiles as the spatial library writes them (bvterra/point_file.h), for the tests, the
// benchmarks and the seed corpora: the head with the records' extents, value range and count,
// the records, and their mean value. A file without records keeps the extents' start values.
#pragma once
#include "bvterra/point_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovtest {

// The head's texts; each is cut at its field's width, as the library cuts them.
struct PointFileFields {
    std::string coordSys = {};
    std::string tablePath = {};
    std::string zColumn = {};
    std::string units = {};
    std::string description = {};
    std::string zUnitName = {};
    uint8_t zUnitCode = 0;
};

// The records of points of any kind with x, y and z.
template <typename Point> std::vector<PointRecord> ToRecords(const std::vector<Point> &points) {
    std::vector<PointRecord> records;
    records.reserve(points.size());
    for (const Point &p : points)
        records.push_back({p.x, p.y, p.z});
    return records;
}

// The file's bytes.
std::string PointFileBytes(const std::vector<PointRecord> &records, const PointFileFields &fields);

// The file at path; false when it cannot be written whole.
bool WritePointFile(const std::string &path, const std::vector<PointRecord> &records,
                    const PointFileFields &fields);

// The extents a file's head gives, read from bytes that may be anything; false when they are
// too short to hold them.
bool ReadPointFileExtents(const uint8_t *data, size_t size, double *xmin, double *xmax,
                          double *ymin, double *ymax);

} // namespace ovtest
