// Stage 1's reading of the AggregationFile head: the frame, the bucket grid of the stored
// points, the value range and the options as the stages use them.
#include "natural_neighbour_run.h"

#include <cmath>
#include <cstring>

namespace blend::nn {

namespace {

// A bucket count of the head; 0 when the head's frame cannot give one (checked later).
int32_t BucketCount(double extent, double step) {
    const double n = std::trunc(extent / step + 0.01);
    return n >= 0 && n <= double(kMaxBucketCells) ? static_cast<int32_t>(n) : 0;
}

} // namespace

void ReadAggregationHead(NaturalNeighbourRun *run) {
    AggregationFileHeader &h = run->head;
    std::memset(&h, 0, sizeof h);
    // A short file leaves the fields not read at zero; the checks come afterwards.
    auto *bytes = reinterpret_cast<unsigned char *>(&h);
    std::fseek(run->input, 0, SEEK_SET);
    if (std::fread(bytes, 1, 378, run->input) == 378 && std::fseek(run->input, 512, SEEK_SET) == 0)
        (void)!std::fread(h.coordSys, 1, sizeof h.coordSys, run->input);
    h.coordSys[sizeof h.coordSys - 1] = '\0';

    run->pointCount = h.pointCount;
    if (run->dataXmin == -1e37) {
        run->dataXmin = h.xmin;
        run->dataXmax = h.xmax;
        run->dataYmin = h.ymin;
        run->dataYmax = h.ymax;
    }
    run->extXmin = h.xmin;
    run->extXmax = h.xmax;
    run->extYmin = h.ymin;
    run->extYmax = h.ymax;

    run->scale = h.scale;
    run->columns = BucketCount(h.frameXmax - h.frameXmin, h.step);
    run->rows = BucketCount(h.frameYmax - h.frameYmin, h.step);
    run->cells = int64_t{run->columns} * run->rows;
    run->cx = (h.frameXmin + h.frameXmax) / 2;
    run->cy = (h.frameYmin + h.frameYmax) / 2;

    run->maxTriangleSide = h.maxTriangleSide;
    run->hullMargin = h.hullMargin;
    run->cellSize = h.cellSize;
    run->cornerIncrement = h.cornerIncrement;
    run->method = h.solutionMethod;
    run->hermitian = h.hermitianSmoothing;
    run->skewness = h.skewness;
    run->slopeExponent = h.slopeExponent;
    run->slopeWeight = h.slopeWeight;
    run->noOvershoot = h.noOvershoot;
    run->option358 = h.option358;
    run->option360 = h.option360;
    run->option368 = h.option368;
    run->option370 = h.option370;
    run->writeHullTable = h.writeHullTable;
    run->stopAfterHull = h.stopAfterHull;
    run->option376 = h.option376;

    run->zmin = h.zmin;
    run->zmax = h.zmax;
    run->valueRange = run->zmax - run->zmin;
    if (run->zmax == run->zmin) {
        // Flat values: nothing to interpolate but the one value.
        run->method = 0;
        run->skewness = 0;
        run->hermitian = 0;
        run->option358 = 0;
        run->option360 = -1.0;
        run->slopeWeight = 2.0;
        run->slopeExponent = 2.0;
        run->noOvershoot = 0;
        if (run->zmax != 0) {
            run->zmax = run->zmax * 1.00001f;
            run->zmin = run->zmin - 0.00001f * run->zmin;
            run->valueRange = run->zmax - run->zmin;
        }
    }
    run->valueOffset = (uint64_t{run->pointCount} + 64) * 16;

    const double s = run->scale;
    run->frameX0 = (h.frameXmin - run->cx) / s;
    run->frameX1 = (h.frameXmax - run->cx) / s;
    run->frameY0 = (h.frameYmin - run->cy) / s;
    run->frameY1 = (h.frameYmax - run->cy) / s;
    run->bucketCell = h.step / s;
    run->coincidentDistance = h.coincidentDistance / s;
    run->aggregationDistance = h.aggregationDistance / s;
    run->cornerAngle = run->k.pi * run->cornerIncrement * 0.005555555555555556;
}

uint32_t CheckAggregationHead(NaturalNeighbourRun *run, int64_t fileSize) {
    const AggregationFileHeader &h = run->head;
    const auto finite = [](double v) { return std::isfinite(v); };
    const bool frameUsable = finite(h.frameXmin) && finite(h.frameXmax) && finite(h.frameYmin) &&
                             finite(h.frameYmax) && finite(h.scale) && finite(h.step) &&
                             h.frameXmax > h.frameXmin && h.frameYmax > h.frameYmin &&
                             h.scale > 0 && h.step > 0;
    // The extents' diagonal bounds the options and sizes everything laid over the points; a
    // diagonal beyond the doubles (finite extents far apart) would make those sizes infinite.
    const double dx = h.xmax - h.xmin, dy = h.ymax - h.ymin;
    const bool extentsUsable = dx >= 0 && dy >= 0 && finite(std::sqrt(dx * dx + dy * dy));
    if (fileSize < 0 || uint64_t(fileSize) < 1024 + 20 * uint64_t{run->pointCount} ||
        !frameUsable || !extentsUsable)
        return run->result = kPointFileShort;
    const double columns = std::trunc((h.frameXmax - h.frameXmin) / h.step + 0.01);
    const double rows = std::trunc((h.frameYmax - h.frameYmin) / h.step + 0.01);
    if (!(columns >= 1 && rows >= 1 && columns * rows <= double(kMaxBucketCells)))
        return run->result = kPointFileShort;
    return 0;
}

} // namespace blend::nn
