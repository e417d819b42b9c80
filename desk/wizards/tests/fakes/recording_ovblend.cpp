// A natural-neighbour engine for the wizard's tests, placed in a test program directory as
// ovblend.so: both entries record what they were given (numbers with "%.15g") and answer
// with the results the test set. A successful aggregation writes the head of an
// aggregation file with the extents the test set; a failing run leaves a half-written
// output behind, as a real one may, for the wizard to remove.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ovblend/ovblend.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
uint32_t aggregationResult = 0, blendResult = 0;
double extents[4] = {0, 1000, 0, 800};
bool damagedHead = false;

std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

bool Exists(const char *path) {
    if (std::FILE *f = std::fopen(path, "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

void Write(const std::string &path, const void *bytes, size_t size) {
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

std::string Base(const std::string &path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}
} // namespace

FAKE_EXPORT const char *fakeBlendCalls() {
    return calls.c_str();
}
FAKE_EXPORT void fakeBlendClear() {
    calls.clear();
    aggregationResult = blendResult = 0;
    extents[0] = 0, extents[1] = 1000, extents[2] = 0, extents[3] = 800;
    damagedHead = false;
}
// The next aggregations succeed but write a file that ends inside its head.
FAKE_EXPORT void fakeBlendDamageHead() {
    damagedHead = true;
}
FAKE_EXPORT void fakeBlendSetResults(uint32_t aggregation, uint32_t blend) {
    aggregationResult = aggregation;
    blendResult = blend;
}
FAKE_EXPORT void fakeBlendSetExtents(double xmin, double xmax, double ymin, double ymax) {
    extents[0] = xmin, extents[1] = xmax, extents[2] = ymin, extents[3] = ymax;
}

FAKE_EXPORT uint32_t ovComplexAggregation(ComplexAggregationParams p) {
    calls += "ovComplexAggregation(" + std::string(p.pointFile ? p.pointFile : "null") + "|" +
             (p.outputPath ? p.outputPath : "null") + "|" + std::to_string(p.technique) + "|" +
             Num(p.clusterExponent) + "|" + Num(p.coincidentDistance) + "|" +
             std::to_string(p.coincidentStatistic) + "|" + Num(p.aggregationDistance) + "|" +
             std::to_string(p.statistics) + "|" + Num(p.expectedExponent) + "|" +
             std::to_string(p.pointTable) + "|" + std::to_string(p.tableFlags) + "|" +
             (p.progress ? "progress" : "null") + ")";
    if (!p.outputPath)
        return 0x20000185;
    if (aggregationResult != 0) {
        Write(p.outputPath, "DOZE7", 5);
        return aggregationResult;
    }
    unsigned char head[1024] = {};
    std::memcpy(head, "DOZE7", 5);
    std::memcpy(head + 5, extents, sizeof extents);
    Write(p.outputPath, head, damagedHead ? 20 : sizeof head);
    return 0;
}

FAKE_EXPORT uint32_t ovblend(const char *aggregationFile, const char *outputGrid, int16_t useRegion,
                             double maxTriangleSide, double hullMargin, double cornerIncrement,
                             int16_t writeHullTable, int16_t stopAfterHull, const char *regionTable,
                             int32_t regionRowId, double cellSize, int16_t solutionMethod,
                             double skewness, int16_t hermitianSmoothing, double slopeWeight,
                             double slopeExponent, int16_t noOvershoot, ProgressCallback progress) {
    calls +=
        "ovblend(" + std::string(aggregationFile) + (Exists(aggregationFile) ? "" : "(gone)") +
        "|" + outputGrid + "|" + std::to_string(useRegion) + "|" + Num(maxTriangleSide) + "|" +
        Num(hullMargin) + "|" + Num(cornerIncrement) + "|" + std::to_string(writeHullTable) + "|" +
        std::to_string(stopAfterHull) + "|" + regionTable +
        (*regionTable && !Exists(regionTable) ? "(gone)" : "") + "|" + std::to_string(regionRowId) +
        "|" + Num(cellSize) + "|" + std::to_string(solutionMethod) + "|" + Num(skewness) + "|" +
        std::to_string(hermitianSmoothing) + "|" + Num(slopeWeight) + "|" + Num(slopeExponent) +
        "|" + std::to_string(noOvershoot) + "|" + (progress ? "progress" : "null") + ")";
    if (blendResult != 0) {
        Write(outputGrid, "half", 4);
        Write(Base(outputGrid) + ".grd", "half", 4);
    }
    return blendResult;
}
