// The point file the spatial library writes, made by the benchmarks from their own records: the
// head with the records' extents, value range and count, the records, and their mean value.
#pragma once
#include "bvterra/point_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

inline void WritePointFile(const std::string &path, const std::vector<PointRecord> &records,
                           const char *coordSys) {
    PointFileHeader h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, "DOZE.", 5);
    h.version = 1.0f;
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    float zmin = 3e38f, zmax = -3e38f;
    double sum = 0;
    for (const PointRecord &r : records) {
        xmin = std::min(xmin, r.x);
        xmax = std::max(xmax, r.x);
        ymin = std::min(ymin, r.y);
        ymax = std::max(ymax, r.y);
        zmin = std::min(zmin, r.z);
        zmax = std::max(zmax, r.z);
        sum += r.z;
    }
    h.xmin = xmin;
    h.xmax = xmax;
    h.ymin = ymin;
    h.ymax = ymax;
    h.zmin = zmin;
    h.zmax = zmax;
    h.count = static_cast<int32_t>(records.size());
    std::strncpy(h.coordSys, coordSys, sizeof h.coordSys - 1);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    const double mean = sum / static_cast<double>(records.size());
    std::fwrite(&h, sizeof h, 1, f);
    std::fwrite(records.data(), sizeof(PointRecord), records.size(), f);
    std::fwrite(&mean, sizeof mean, 1, f);
    std::fclose(f);
}
