// A triangulation engine for the point tools' tests, placed in a test program directory as
// ovfacet.so: each entry records what it was given (numbers with "%.15g") and answers with
// the result the test set. A successful triangulation writes a stand-in triangle file; a
// failing Voronoi run or aggregation leaves a half-written output behind, as a real one may,
// for the tool to remove.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ovfacet/ovfacet.h"

// Appends one "name(argument|argument)" text per engine call to a single string, which the test
// reads back whole. Input paths are marked "(gone)" if they cannot be opened when the call
// arrives, which shows whether the tool still had its files in place. Scripted results apply to
// every later call until they are set again or cleared.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
uint32_t trianglesResult = 0, voronoiResult = 0, aggregationResult = 0;

// Fifteen significant digits keep typed decimals as they were: 0.1 is recorded as "0.1" and 1000
// as "1000".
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

// Replaces an existing file; if the path cannot be opened, nothing is written and nothing is
// reported.
void Write(const std::string &path, const char *text) {
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

// Keeps three cases apart: null gives "null", an empty path stays empty without a mark, and a
// missing "a.tab" gives "a.tab(gone)".
std::string Named(const char *path) {
    if (!path)
        return "null";
    return std::string(path) + (*path && !Exists(path) ? "(gone)" : "");
}
} // namespace

// The pointer is into the live string, so copy the text before the next engine call or clear.
FAKE_EXPORT const char *fakeFacetCalls() {
    return calls.c_str();
}
// Resets the scripted results too, so call it before fakeFacetSetResults, not after.
FAKE_EXPORT void fakeFacetClear() {
    calls.clear();
    trianglesResult = voronoiResult = aggregationResult = 0;
}
FAKE_EXPORT void fakeFacetSetResults(uint32_t triangles, uint32_t voronoi, uint32_t aggregation) {
    trianglesResult = triangles;
    voronoiResult = voronoi;
    aggregationResult = aggregation;
}

FAKE_EXPORT ApiErrorCode ovGetTriangles(const char *pointFile, const char *tinFile,
                                        double maxSide, double coincidentDistance,
                                        int32_t statistic, ProgressCallback progress) {
    // The record is made before any output is written, so "(gone)" describes the files as the
    // caller left them. The output path is recorded without that check.
    calls += "ovGetTriangles(" + Named(pointFile) + "|" + (tinFile ? tinFile : "null") + "|" + Num(maxSide) +
             "|" + Num(coincidentDistance) + "|" + std::to_string(statistic) + "|" +
             (progress ? "progress" : "null") + ")";
    // A file is written either way; only its text tells success from failure.
    if (tinFile)
        Write(tinFile, trianglesResult == 0 ? "triangles" : "half");
    return trianglesResult;
}

FAKE_EXPORT ApiErrorCode ovVoronoi(const char *tinFile, const char *outputTable,
                                   const char *sourceTable, int16_t hullWidthMode,
                                   double hullWidth, int16_t areaMode, int32_t orderEqualValues,
                                   double smoothness, const RegionStyle *style,
                                   const char *boundingTable, int32_t boundingRow,
                                   ProgressCallback progress) {
    // The style's six numbers are joined by commas, so they remain one field between the bars.
    std::string styleText = "null";
    if (style)
        styleText = std::to_string(style->penWidth) + "," + std::to_string(style->penPattern) +
                    "," + std::to_string(style->penColour) + "," +
                    std::to_string(style->brushPattern) + "," +
                    std::to_string(style->brushForeColour) + "," +
                    std::to_string(style->brushBackColour);
    calls += "ovVoronoi(" + Named(tinFile) + "|" + (outputTable ? outputTable : "null") + "|" + Named(sourceTable) +
             "|" + std::to_string(hullWidthMode) + "|" + Num(hullWidth) + "|" +
             std::to_string(areaMode) + "|" + std::to_string(orderEqualValues) + "|" +
             Num(smoothness) + "|" + styleText + "|" + Named(boundingTable) + "|" +
             std::to_string(boundingRow) + "|" + (progress ? "progress" : "null") + ")";
    // Success writes no table, so a test cannot expect one from this engine.
    if (voronoiResult != 0 && outputTable && *outputTable)
        Write(outputTable, "half");
    return voronoiResult;
}

// outName is a writable buffer, but it is only read here; the caller's name comes back unchanged.
FAKE_EXPORT ApiErrorCode ovSimpleAggregation(const char *pointFile, char *outName,
                                             double coincidentDistance, int16_t statistic,
                                             int32_t outputKind, ProgressCallback progress) {
    calls += "ovSimpleAggregation(" + Named(pointFile) + "|" + (outName ? outName : "null") +
             "|" + Num(coincidentDistance) + "|" + std::to_string(statistic) + "|" +
             std::to_string(outputKind) + "|" + (progress ? "progress" : "null") + ")";
    if (aggregationResult != 0 && outName && *outName)
        Write(outName, "half");
    return aggregationResult;
}
