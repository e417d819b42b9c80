// A spatial library for ovdesk's start tests, placed in a test program directory as
// bvterra.so: the names ovdesk binds from bvterra, and the start and stop that ovgate
// forwards to it. Calls are recorded; the start result and the table check are set by the
// test through the fake's own exports.
//
// Built with FAKE_FORWARD it is a recording layer over the real library, which it is linked
// against: the names below record what they were given and then call the real entry of the
// same name (the table check answers the set result instead when one was set), and every
// other name is found in the real library behind it.
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef FAKE_FORWARD
#include <dlfcn.h>
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
int32_t initResult = 0;
uint32_t canOpenResult = 0;

// The real library's entry of that name; null without a real library behind this one.
template <class Fn> Fn Real(const char *name, Fn) {
#ifdef FAKE_FORWARD
    static void *real = dlopen("bvterra.so", RTLD_NOW | RTLD_NOLOAD);
    return real ? reinterpret_cast<Fn>(dlsym(real, name)) : nullptr;
#else
    (void)name;
    return nullptr;
#endif
}
#define REAL(name) Real(#name, &name)
} // namespace

FAKE_EXPORT const char *fakeTerraCalls() {
    return calls.c_str();
}
FAKE_EXPORT void fakeTerraClearCalls() {
    calls.clear();
}
FAKE_EXPORT void fakeTerraSetInitResult(int32_t result) {
    initResult = result;
}
FAKE_EXPORT void fakeTerraSetCanOpenResult(uint32_t result) {
    canOpenResult = result;
}

FAKE_EXPORT int32_t ovInit(const char *charSet, int32_t edition) {
    calls +=
        "ovInit(" + std::string(charSet ? charSet : "null") + "," + std::to_string(edition) + ");";
    if (auto real = REAL(ovInit))
        return real(charSet, edition);
    return initResult;
}

FAKE_EXPORT int32_t ovTerm() {
    calls += "ovTerm();";
    if (auto real = REAL(ovTerm))
        return real();
    return 0;
}

FAKE_EXPORT uint32_t ovCanTablesOpenTable(const char *path) {
    calls += "ovCanTablesOpenTable(" + std::string(path ? path : "null") + ");";
    auto real = REAL(ovCanTablesOpenTable);
    return canOpenResult != 0 || !real ? canOpenResult : real(path);
}

// The display switches, called through the entries' own types.
FAKE_EXPORT uint32_t ovSetHillShadeDisplay(void *grid, int32_t on) {
    auto real = REAL(ovSetHillShadeDisplay);
    return real ? real(grid, on) : 0;
}
FAKE_EXPORT uint32_t ovSetColorDisplay(void *grid, int32_t on) {
    auto real = REAL(ovSetColorDisplay);
    return real ? real(grid, on) : 0;
}

// The grid calculator and the grid query record what they were given, in the fields the
// dialogs fill (numbers with "%.15g"), and answer with the result the test set.
namespace {
struct CalcNode { // as bvterra's GridCalcOperation
    double *a, *b, *result;
    int32_t aGrid, bGrid, op;
    CalcNode *next;
};
#pragma pack(push, 1)
struct QueryClause { // as bvterra's GridQueryClause
    int32_t grid;
    uint16_t operatorCode;
    double value;
    int32_t spare;
};
#pragma pack(pop)
uint32_t engineResult = 0;
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}
std::string Text(const char *text) {
    return text ? text : "null";
}
} // namespace

FAKE_EXPORT void fakeTerraSetEngineResult(uint32_t result) {
    engineResult = result;
}

FAKE_EXPORT uint32_t ovGridCalculator(CalcNode *first, const char *output,
                                      const char *description, const char *zUnitName,
                                      uint8_t zUnitCode, int32_t (*progress)(int32_t)) {
    calls += "ovGridCalculator(" + Text(output) + "|" + Text(description) + "|" +
             Text(zUnitName) + "|" + std::to_string(zUnitCode) + "|";
    for (CalcNode *node = first; node; node = node->next) {
        calls += "{a=" + (node->a ? Number(*node->a) : "null") +
                 ",aGrid=" + std::to_string(node->aGrid) +
                 ",b=" + (node->b ? Number(*node->b) : "null") +
                 ",bGrid=" + std::to_string(node->bGrid) + ",op=" + std::to_string(node->op) +
                 (node->result && node->next &&
                          (node->next->a == node->result || node->next->b == node->result)
                      ? ",feeds"
                      : "") +
                 "}";
    }
    calls += progress ? ")" : "|no progress)";
    return engineResult;
}

FAKE_EXPORT uint32_t ovGridQuery(const char *output, const char *description, double cellSize,
                                 double west, double east, double south, double north,
                                 const uint16_t *logic, int32_t clauseCount,
                                 const QueryClause *clauses, int32_t outputType, int32_t trim,
                                 int32_t trueKind, double trueConstant, void *trueGrid,
                                 const char *trueLabel, int32_t trueColour, int32_t falseKind,
                                 double falseConstant, void *falseGrid, const char *falseLabel,
                                 int32_t falseColour, int32_t (*progress)(int32_t)) {
    calls += "ovGridQuery(" + Text(output) + "|" + Text(description) + "|" + Number(cellSize) +
             "," + Number(west) + "," + Number(east) + "," + Number(south) + "," +
             Number(north) + "|";
    for (const uint16_t *code = logic; code; ++code) {
        calls += std::to_string(*code);
        if (*code == 7)
            break;
        calls += " ";
    }
    calls += "|";
    calls += std::to_string(clauseCount) + "|";
    for (int32_t k = 0; k < clauseCount; ++k) {
        calls += "{";
        calls += std::to_string(clauses[k].grid) + "," +
                 std::to_string(clauses[k].operatorCode) + "," + Number(clauses[k].value) + "," +
                 std::to_string(clauses[k].spare) + "}";
    }
    calls += "|";
    calls += std::to_string(outputType) + "," + std::to_string(trim) + "|" +
             std::to_string(trueKind) + "," + Number(trueConstant) + "," +
             (trueGrid ? "grid" : "null") + "," + Text(trueLabel) + "," +
             std::to_string(trueColour) + "|" + std::to_string(falseKind) + "," +
             Number(falseConstant) + "," + (falseGrid ? "grid" : "null") + "," +
             Text(falseLabel) + "," + std::to_string(falseColour) +
             (progress ? ")" : "|no progress)");
    return engineResult;
}

// Clauses compare as they stand: the query's coordinate-system check.
FAKE_EXPORT int32_t ovDoCoordSysMatch(const char *a, const char *b) {
    if (auto real = REAL(ovDoCoordSysMatch))
        return real(a, b);
    return a && b && std::string(a) == b ? 1 : 0;
}

#ifndef FAKE_FORWARD
// Bound at start, never called by the core.
FAKE_EXPORT void GetLinearSpacedColorsFromGradient() {}
FAKE_EXPORT void ovRegionToGridVarA() {}
#endif

// The extraction of points from map objects and the site's record in a point file: what they
// were given, then the real entry's answer; or, with a result set by the test (and always
// without a real library), that result, the counts and index the test set.
namespace {
uint32_t pointsResult = 0;
uint32_t pointCounts[5] = {0, 0, 0, 0, 0};
int32_t siteIndex = 0;
} // namespace

FAKE_EXPORT void fakeTerraSetPointsResult(uint32_t result, int32_t index, uint32_t points,
                                          uint32_t regions, uint32_t polylines, uint32_t lines,
                                          uint32_t total) {
    pointsResult = result;
    siteIndex = index;
    uint32_t counts[5] = {points, regions, polylines, lines, total};
    for (int k = 0; k < 5; ++k)
        pointCounts[k] = counts[k];
}

FAKE_EXPORT uint32_t ovPoly2PntVarA(const char *source, const char *output, double spacing,
                                    int32_t densify, int32_t polylines, int32_t regions,
                                    int32_t points, int32_t lines, uint32_t *pointCount,
                                    uint32_t *regionCount, uint32_t *polylineCount,
                                    uint32_t *lineCount, uint32_t *rowsWritten,
                                    int32_t (*progress)(int32_t)) {
    calls += "ovPoly2PntVarA(" + Text(source) + "|" + Text(output) + "|" + Number(spacing) + "|" +
             std::to_string(densify) + "|" + std::to_string(polylines) + "|" +
             std::to_string(regions) + "|" + std::to_string(points) + "|" + std::to_string(lines) +
             (progress ? ")" : "|no progress)") + ";";
    if (auto real = REAL(ovPoly2PntVarA); real && pointsResult == 0)
        return real(source, output, spacing, densify, polylines, regions, points, lines, pointCount,
                    regionCount, polylineCount, lineCount, rowsWritten, progress);
    uint32_t *out[5] = {pointCount, regionCount, polylineCount, lineCount, rowsWritten};
    for (int k = 0; k < 5; ++k)
        if (out[k])
            *out[k] = pointCounts[k];
    // A failing extraction leaves its output behind, as the real one does.
    if (pointsResult != 0 && output)
        if (std::FILE *f = std::fopen(output, "wb")) {
            std::fputs("half", f);
            std::fclose(f);
        }
    return pointsResult;
}

FAKE_EXPORT uint32_t ovGetRowID3DPointFile(const char *tablePath, int32_t zColumn, int32_t row,
                                           int32_t ignoreZero, int32_t *index) {
    calls += "ovGetRowID3DPointFile(" + Text(tablePath) + "|" + std::to_string(zColumn) + "|" +
             std::to_string(row) + "|" + std::to_string(ignoreZero) + ");";
    if (auto real = REAL(ovGetRowID3DPointFile); real && pointsResult == 0)
        return real(tablePath, zColumn, row, ignoreZero, index);
    if (index)
        *index = siteIndex;
    return pointsResult;
}

// The terrain tools and the inspections: the counts, numbers and codes they pass, and the
// view points byte by byte in hexadecimal.
namespace {
std::string Numbers(const int32_t *values, size_t count) {
    std::string text;
    for (size_t k = 0; k < count; ++k)
    {
        if (k)
            text += ",";
        text += std::to_string(values[k]);
    }
    return text;
}
std::string Codes(const uint16_t *values, size_t count) {
    std::string text;
    for (size_t k = 0; k < count; ++k)
    {
        if (k)
            text += ",";
        text += std::to_string(values[k]);
    }
    return text;
}
std::string Bytes(const void *record, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t k = 0; k < size; ++k) {
        const auto byte = static_cast<const unsigned char *>(record)[k];
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}
constexpr size_t kViewPointSize = 44;
} // namespace

FAKE_EXPORT uint32_t ovViewShed(uint16_t count, void **points, void *grid, const char *output,
                                const char *description, uint16_t curvature,
                                int32_t (*progress)(int32_t)) {
    calls += "ovViewShed(";
    calls += std::to_string(count) + "|" + std::to_string(curvature) + "|";
    for (uint16_t k = 0; k < count && points; ++k)
    {
        if (k)
            calls += ",";
        calls += Bytes(points[k], kViewPointSize);
    }
    calls += ");";
    if (auto real = REAL(ovViewShed))
        return real(count, points, grid, output, description, curvature, progress);
    return engineResult;
}

// The colour editor records whether relief shading was offered and the result applied.
FAKE_EXPORT uint32_t ovColorizeGRD(void *grid, int32_t reliefOffered, int32_t apply) {
    calls += "ovColorizeGRD(" + std::to_string(reliefOffered) + "|" + std::to_string(apply) + ");";
    if (auto real = REAL(ovColorizeGRD))
        return real(grid, reliefOffered, apply);
    return engineResult;
}

// The point-to-point computation records its paths, curvature and sample count.
FAKE_EXPORT uint32_t ovInterVisibility(void *grid, const char *profilePath, const char *linePath,
                                       double *fromX, double *fromY, double *fromHeight,
                                       double *toX, double *toY, double *toHeight,
                                       double *curvature, intptr_t reserved, uint32_t *visible,
                                       double *obstruction, double *toAdjust, double *fromAdjust,
                                       uint32_t *sampleCount, void *profile) {
    // The curvature to the last digit, so that 4/3 and the value below it differ.
    char factor[40];
    std::snprintf(factor, sizeof factor, "%.17g", curvature ? *curvature : -1.0);
    calls += "ovInterVisibility(" + Text(profilePath) + "|" + Text(linePath) + "|" + factor + "|" +
             std::to_string(sampleCount ? *sampleCount : 0) + ");";
    if (auto real = REAL(ovInterVisibility))
        return real(grid, profilePath, linePath, fromX, fromY, fromHeight, toX, toY, toHeight,
                    curvature, reserved, visible, obstruction, toAdjust, fromAdjust, sampleCount,
                    profile);
    return engineResult;
}

FAKE_EXPORT uint32_t ovCalcSlopeAspectVarA(void *grid, const char *slope, const char *aspect,
                                           const char *slopeDescription,
                                           const char *aspectDescription, int32_t trueNorth,
                                           int32_t percentGrade, int32_t outputs,
                                           int32_t (*progress)(int32_t)) {
    calls += "ovCalcSlopeAspectVarA(" + std::to_string(trueNorth) + "|" +
             std::to_string(percentGrade) + "|" + std::to_string(outputs) + ");";
    if (auto real = REAL(ovCalcSlopeAspectVarA))
        return real(grid, slope, aspect, slopeDescription, aspectDescription, trueNorth,
                    percentGrade, outputs, progress);
    return engineResult;
}

FAKE_EXPORT uint32_t ovLineInspection(const char *table, const int32_t *columns,
                                      uint16_t gridCount, void **grids, uint16_t statCount,
                                      const uint16_t *codes, uint32_t samples,
                                      int32_t (*progress)(int32_t)) {
    calls += "ovLineInspection(" + Numbers(columns, size_t(gridCount) * statCount) + "|" +
             std::to_string(gridCount) + "|" + std::to_string(statCount) + "|" +
             Codes(codes, statCount) + "|" + std::to_string(samples) + ");";
    if (auto real = REAL(ovLineInspection))
        return real(table, columns, gridCount, grids, statCount, codes, samples, progress);
    return engineResult;
}

FAKE_EXPORT uint32_t ovRegionInspection(const char *table, const int32_t *columns,
                                        uint16_t gridCount, void **grids, uint16_t statCount,
                                        const uint16_t *codes, int32_t (*progress)(int32_t)) {
    calls += "ovRegionInspection(" + Numbers(columns, size_t(gridCount) * statCount) + "|" +
             std::to_string(gridCount) + "|" + std::to_string(statCount) + "|" +
             Codes(codes, statCount) + ");";
    if (auto real = REAL(ovRegionInspection))
        return real(table, columns, gridCount, grids, statCount, codes, progress);
    return engineResult;
}

FAKE_EXPORT uint32_t ovPointInspectionVarA(const char *table, const int32_t *columns,
                                           uint16_t gridCount, void **grids, double noValue,
                                           int32_t (*progress)(int32_t)) {
    calls += "ovPointInspectionVarA(" + Numbers(columns, gridCount) + "|" +
             std::to_string(gridCount) + "|" + Number(noValue) + ");";
    if (auto real = REAL(ovPointInspectionVarA))
        return real(table, columns, gridCount, grids, noValue, progress);
    return engineResult;
}

#ifdef FAKE_FORWARD
// Clauses are refused while the test says so, else read by the real library.
namespace {
int32_t refuseClauses = 0;
}
FAKE_EXPORT void fakeTerraSetRefuseClauses(int32_t on) {
    refuseClauses = on;
}
FAKE_EXPORT int32_t ovCoordString2CoordStruct(const char *clause, void *record) {
    calls += "ovCoordString2CoordStruct(" + Text(clause) + ");";
    auto real = REAL(ovCoordString2CoordStruct);
    return refuseClauses || !real ? 0 : real(clause, record);
}
#endif

FAKE_EXPORT uint32_t ovLineStats(const char *table, int32_t row, uint32_t samples, void *grid,
                                 void *statistics) {
    calls += "ovLineStats(" + std::to_string(row) + "|" + std::to_string(samples) + ");";
    if (auto real = REAL(ovLineStats))
        return real(table, row, samples, grid, statistics);
    return engineResult;
}

// The grid tools' entries (export, resize, reprojection, splicing, conversion): what they
// were given, grids by their file path and numbers with "%.15g", then the real entry's answer;
// without a real library the result the test set for the tool calls, ovAreGridsJoinable's by
// candidate grid and ovUpdateGrid's per call. A tool call can be made to write its output
// first, as a half-written file.
namespace {
struct GridStart { // the first field of GridHeader
    const char *path;
};
uint32_t toolResult = 0;
bool toolWrites = false;
std::string joinableRefused;
uint32_t joinableResult = 0;
std::string updateResults; // one number per line, taken in turn
double estimate[9] = {};
std::string GridPath(const GridStart *grid) {
    return grid && grid->path ? grid->path : "null";
}
uint32_t ToolAnswer(const char *output) {
    if (toolWrites && output)
        if (std::FILE *file = std::fopen(output, "wb")) {
            std::fputs("partial", file);
            std::fclose(file);
        }
    return toolResult;
}
} // namespace

FAKE_EXPORT void fakeTerraSetToolResult(uint32_t result, int32_t writesOutput) {
    toolResult = result;
    toolWrites = writesOutput != 0;
}
// Candidates whose path contains refusedPart answer result.
FAKE_EXPORT void fakeTerraSetJoinable(const char *refusedPart, uint32_t result) {
    joinableRefused = Text(refusedPart);
    joinableResult = result;
}
FAKE_EXPORT void fakeTerraQueueUpdateResult(uint32_t result) {
    updateResults += std::to_string(result) + "\n";
}
FAKE_EXPORT void fakeTerraSetEstimate(const double *nine) {
    for (int k = 0; k < 9; ++k)
        estimate[k] = nine[k];
}

FAKE_EXPORT uint32_t ovExportGrid(GridStart *grid, int32_t type, const char *path, double nullValue,
                                  int32_t (*progress)(int32_t)) {
    calls += "ovExportGrid(" + GridPath(grid) + "|" + std::to_string(type) + "|" + Text(path) +
             "|" + Number(nullValue) + (progress ? ");" : "|no progress);");
    if (auto real = REAL(ovExportGrid))
        return real(grid, type, path, nullValue, progress);
    return ToolAnswer(path);
}

FAKE_EXPORT uint32_t ovResizeGrid(GridStart *grid, double cellSize, const char *output,
                                  int32_t (*progress)(int32_t)) {
    calls += "ovResizeGrid(" + GridPath(grid) + "|" + Number(cellSize) + "|" + Text(output) +
             (progress ? ");" : "|no progress);");
    if (auto real = REAL(ovResizeGrid))
        return real(grid, cellSize, output, progress);
    return ToolAnswer(output);
}

FAKE_EXPORT uint32_t ovCheckReprojectParameters(GridStart *grid, const char *target, double *out) {
    calls += "ovCheckReprojectParameters(" + GridPath(grid) + "|" + Text(target) + ");";
    if (auto real = REAL(ovCheckReprojectParameters))
        return real(grid, target, out);
    for (int k = 0; k < 9 && out; ++k)
        out[k] = estimate[k];
    return toolResult;
}

FAKE_EXPORT uint32_t ovReprojectGrid(GridStart *grid, const char *output, const char *target,
                                     double cellSize, int32_t (*progress)(int32_t)) {
    calls += "ovReprojectGrid(" + GridPath(grid) + "|" + Text(output) + "|" + Text(target) + "|" +
             Number(cellSize) + (progress ? ");" : "|no progress);");
    if (auto real = REAL(ovReprojectGrid))
        return real(grid, output, target, cellSize, progress);
    return ToolAnswer(output);
}

FAKE_EXPORT uint32_t ovAreGridsJoinable(GridStart *a, GridStart *b) {
    if (auto real = REAL(ovAreGridsJoinable))
        return real(a, b);
    const std::string candidate = GridPath(b);
    return !joinableRefused.empty() && candidate.find(joinableRefused) != std::string::npos
               ? joinableResult
               : 0;
}

FAKE_EXPORT uint32_t ovSpliceGrids(GridStart **grids, int32_t count, int32_t method,
                                   const char *output, int32_t (*progress)(int32_t)) {
    calls += "ovSpliceGrids(";
    for (int32_t k = 0; k < count; ++k)
        calls += (k ? "," : "") + GridPath(grids[k]);
    calls += "|" + std::to_string(count) + "|" + std::to_string(method) + "|" + Text(output) +
             (progress ? ");" : "|no progress);");
    if (auto real = REAL(ovSpliceGrids))
        return real(grids, count, method, output, progress);
    return toolResult;
}

FAKE_EXPORT uint32_t ovUpdateGrid(const char *oldPath, const char *newPath, uint8_t choice,
                                  int32_t (*progress)(int32_t)) {
    calls += "ovUpdateGrid(" + Text(oldPath) + "|" + Text(newPath) + "|" + std::to_string(choice) +
             (progress ? ");" : "|no progress);");
    if (auto real = REAL(ovUpdateGrid))
        return real(oldPath, newPath, choice, progress);
    uint32_t result = 0;
    const size_t end = updateResults.find('\n');
    if (end != std::string::npos) {
        result = uint32_t(std::stoul(updateResults.substr(0, end)));
        updateResults.erase(0, end + 1);
    }
    return result;
}
