/*
 * Derives the names of the output files and copies a PointFile into the raw scratch stage. The
 * copy reserves the head with zeros, streams the points through buffers of one block, closes the
 * list with the end mark and then goes back to write the real head. Until that last step the
 * scratch file carries no magic, so a copy that broke off cannot pass for a finished one.
 */
#include "aggregation_file.h"

#include "run_support.h"

#include "bvterra/point_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace blend {

namespace {

// Closes the file on every early return. It drops the result of fclose, which is why the output is
// closed by hand at the end.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writes only the first n entries of the full-size buffers; a block of 4096 points takes 2 + 65536
// + 16384 = 81922 bytes. A short write gives false.
bool WriteBlock(std::FILE *f, const std::vector<double> &xy, const std::vector<float> &z,
                uint16_t n) {
    return std::fwrite(&n, sizeof n, 1, f) == 1 &&
           std::fwrite(xy.data(), sizeof(double), 2u * n, f) == 2u * n &&
           std::fwrite(z.data(), sizeof(float), n, f) == n;
}

} // namespace

std::string BaseName(const std::string &outputPath) {
    const size_t dot = outputPath.rfind('.');
    const size_t separator = outputPath.find_last_of("/\\");
    // A dot in a folder name does not count: "/a.b/out" stays whole, while "/a.b/out.tab" gives
    // "/a.b/out".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return outputPath;
    return outputPath.substr(0, dot);
}

std::string StageName(const std::string &base, const char *extension) {
    return base + "." + extension;
}

// *head is set only once the file is closed without error. Too few points or unusable extents
// still write and return a head, but without options and texts.
uint32_t WriteRawStage(const ComplexAggregationParams &params, const std::string &rawPath,
                       AggregationFileHeader *head) {
    File in(std::fopen(params.pointFile, "rb"));
    if (!in)
        return kPointFileOpen;
    PointFileHeader source;
    if (std::fread(&source, sizeof source, 1, in.get()) != 1)
        return kPointFileRead;
    if (std::memcmp(source.magic, "DOZE.", 5) != 0)
        return kPointFileMagic;

    File out(std::fopen(rawPath.c_str(), "w+b"));
    if (!out)
        return kRawStageCreate;
    AggregationFileHeader h;
    std::memset(&h, 0, sizeof h);
    // Keeps the first 1024 bytes free, so that the blocks start right behind the head.
    if (std::fwrite(&h, sizeof h, 1, out.get()) != 1)
        return kRawStageCreate;

    std::vector<double> xy;
    std::vector<float> z;
    try {
        xy.resize(2 * OV_AGGREGATION_BLOCK_POINTS);
        z.resize(OV_AGGREGATION_BLOCK_POINTS);
    } catch (const std::bad_alloc &) {
        return kRawStageMemory;
    }
    const uint32_t count = static_cast<uint32_t>(source.count);
    // The records are read a block at a time; a file that ends early fails at that block.
    std::vector<PointRecord> records;
    try {
        records.resize(OV_AGGREGATION_BLOCK_POINTS);
    } catch (const std::bad_alloc &) {
        return kRawStageMemory;
    }
    for (uint32_t done = 0; done < count;) {
        // 10000 points go out as 4096, 4096 and 1808. No block length can equal the end mark
        // 0xFFFF.
        const uint16_t n =
            static_cast<uint16_t>(std::min<uint32_t>(count - done, OV_AGGREGATION_BLOCK_POINTS));
        if (std::fread(records.data(), sizeof(PointRecord), n, in.get()) != n)
            return kPointFileRead;
        for (uint16_t i = 0; i < n; ++i) {
            xy[2u * i] = records[i].x;
            xy[2u * i + 1] = records[i].y;
            z[i] = records[i].z;
        }
        if (!WriteBlock(out.get(), xy, z, n))
            return kRawStageCreate;
        done += n;
    }
    const uint16_t end = OV_AGGREGATION_BLOCK_END;
    if (std::fwrite(&end, sizeof end, 1, out.get()) != 1)
        return kRawStageCreate;
    in.reset();

    std::memcpy(h.magic, OV_AGGREGATION_MAGIC, 5);
    h.xmin = source.xmin;
    h.xmax = source.xmax;
    h.ymin = source.ymin;
    h.ymax = source.ymax;
    h.zmin = source.zmin;
    h.zmax = source.zmax;
    h.inputCount = count;
    uint32_t result = 0;
    // Equal minimum and maximum pass, so points on one line or with a single z value are accepted.
    const bool usableExtents = std::isfinite(h.xmin) && std::isfinite(h.xmax) &&
                               std::isfinite(h.ymin) && std::isfinite(h.ymax) && h.xmin <= h.xmax &&
                               h.ymin <= h.ymax && std::isfinite(h.zmin) && std::isfinite(h.zmax) &&
                               h.zmin <= h.zmax;
    if (count < 2) {
        result = kTooFewPoints;
    } else if (!usableExtents) {
        result = kPointFileRead; // a header that no point set can have
    } else {
        // Frame, scale, step and the group counters are not known at this stage and stay zero from
        // the memset.
        h.technique = params.technique;
        h.clusterExponent = params.clusterExponent;
        h.coincidentDistance = params.coincidentDistance;
        h.coincidentStatistic = params.coincidentStatistic;
        h.aggregationDistance = params.aggregationDistance;
        h.statistics = params.statistics;
        h.expectedExponent = params.expectedExponent;
        h.pointTable = params.pointTable;
        h.tableFlags = params.tableFlags;
        std::memcpy(h.description, source.description, sizeof h.description);
        std::memcpy(h.zUnitName, source.zUnitName, sizeof h.zUnitName);
        h.zUnitCode = source.zUnitCode;
        std::memcpy(h.zColumn, source.zColumn, sizeof h.zColumn);
        std::memcpy(h.units, source.units, sizeof h.units);
        std::memcpy(h.coordSys, source.coordSys, sizeof h.coordSys);
        std::memcpy(h.tablePath, source.tablePath, sizeof h.tablePath);
    }
    if (std::fseek(out.get(), 0, SEEK_SET) != 0 || std::fwrite(&h, sizeof h, 1, out.get()) != 1)
        return kRawStageCreate;
    // Buffered data may fail to reach the disk only at the close, so its result counts; release
    // keeps the deleter from closing the file twice.
    if (std::fclose(out.release()) != 0)
        return kRawStageCreate;
    *head = h;
    return result;
}

} // namespace blend
