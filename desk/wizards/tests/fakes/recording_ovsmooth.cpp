// ovsmooth's kernel smoothing and custom point estimator for the wizards' tests, placed in a
// test program directory as ovsmooth.so: each records its arguments (numbers with "%.15g")
// and answers with the result the test set. ovKernelSmooth writes a small valid grid (and the
// "_Variance" and "_Bias" grids asked for) through the grid library beside it, so that the
// host opens them; a failing run of either leaves a half-written output behind.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"

// Stands in for the smoothing engine in tests: both engine entry points append their arguments to
// one shared log, then act on one shared result code. A code of 0 makes grids through WriteGrid;
// another code leaves stub files and is returned as it is. Tests steer this through the fakeSmooth
// functions: clear first, since that also resets the code, then set a code if wanted, run the tool
// and read the log.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
uint32_t result = 0;

void Write(const std::string &path, const char *text) {
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

// A dot counts only after the last slash: "/a.b/out.tab" gives "/a.b/out", while "/a.b/out" comes
// back whole, its dot at 2 lying before the slash at 4.
std::string WithoutExtension(const std::string &path) {
    size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash)
               ? path
               : path.substr(0, dot);
}

// A 3 x 3 numeric grid through the bvcells.so of this library's own directory (the one the
// desk loaded).
bool WriteGrid(const std::string &tab) {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&WriteGrid), &self) == 0 || !self.dli_fname)
        return false;
    std::string dir = self.dli_fname;
    // Without a slash in the path, npos + 1 wraps to 0 and the directory becomes empty, which
    // leaves the search for bvcells.so to the loader.
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    // Opening a library that is already loaded hands back the same one with its reference count
    // raised, so the dlclose below drops only this reference.
    void *cells = dlopen((dir + "bvcells.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!cells)
        return false;
    auto create = reinterpret_cast<decltype(&ovCreateGrid)>(dlsym(cells, "ovCreateGrid"));
    auto row = reinterpret_cast<decltype(&ovWriteGRDRow)>(dlsym(cells, "ovWriteGRDRow"));
    auto finish = reinterpret_cast<decltype(&ovFinishGridCreate)>(dlsym(cells, "ovFinishGridCreate"));
    bool made = false;
    GridHeader *grid = nullptr;
    if (create && row && finish &&
        create(&grid, tab.c_str(), "CoordSys NonEarth Units \"m\" Bounds (-10000, -10000) (10000, 10000)",
               0, 2, 0, 2, 3, 3, OV_GRID_NUMERIC, 0, "smoothed") == 0) {
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 1;
        float values[3] = {0, 0.5f, 1};
        made = true;
        // The row call stands before "&& made", so the remaining rows are still written after one
        // fails. The finish call below likewise runs whenever create has succeeded, and one
        // failure among them makes the result false.
        for (uint16_t r = 0; r < 3; ++r)
            made = row(grid, r, 0, 3, values) == 0 && made;
        made = finish(grid) == 0 && made;
    }
    dlclose(cells);
    return made;
}

std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}
} // namespace

// The pointer belongs to the log and can go stale at the next recorded call or clear, so copy the
// text first.
FAKE_EXPORT const char *fakeSmoothCalls() {
    return calls.c_str();
}
FAKE_EXPORT void fakeSmoothClear() {
    calls.clear();
    result = 0;
}
FAKE_EXPORT void fakeSmoothSetResult(uint32_t code) {
    result = code;
}

FAKE_EXPORT uint32_t ovCustomEstimator(const char *pointFile, const char *outputGrid,
                                       double cellSize, double searchRadius, int32_t searchMode,
                                       int32_t minimumPoints, int32_t closestPoints,
                                       int32_t statistic, int32_t (*progress)(int32_t)) {
    calls += "ovCustomEstimator(" + std::string(pointFile) + "|" + outputGrid + "|" +
             Num(cellSize) + "|" + Num(searchRadius) + "|" + std::to_string(searchMode) + "|" +
             std::to_string(minimumPoints) + "|" + std::to_string(closestPoints) + "|" +
             std::to_string(statistic) + "|" + (progress ? "progress" : "null") + ")";
    if (result != 0)
        Write(outputGrid, "half");
    else if (!WriteGrid(outputGrid))
        return 0x20000102;
    return result;
}

FAKE_EXPORT uint32_t ovKernelSmooth(const char *pointFile, const char *output, double cellSize,
                                    double radius, double adaptiveExponent, int32_t mode,
                                    int32_t minimumPoints, int32_t closestPoints, int32_t kernel,
                                    int32_t useValues, int32_t varianceGrid, int32_t biasGrid,
                                    int32_t (*progress)(int32_t)) {
    calls += "ovKernelSmooth(" + std::string(pointFile) + "|" + output + "|" + Num(cellSize) +
             "|" + Num(radius) + "|" + Num(adaptiveExponent) + "|" + std::to_string(mode) + "|" +
             std::to_string(minimumPoints) + "|" + std::to_string(closestPoints) + "|" +
             std::to_string(kernel) + "|" + std::to_string(useValues) + "|" +
             std::to_string(varianceGrid) + "|" + std::to_string(biasGrid) + "|" +
             (progress ? "progress" : "null") + ")";
    std::string base = WithoutExtension(output);
    std::vector<std::string> grids{base + ".tab"};
    if (varianceGrid)
        grids.insert(grids.begin(), base + "_Variance.tab");
    // The main grid stays last whichever extras are asked for: with both, "out.tab" gives
    // out_Variance.tab, out_Bias.tab, out.tab; with bias alone, end() - 1 is the beginning.
    if (biasGrid)
        grids.insert(grids.end() - 1, base + "_Bias.tab");
    for (const std::string &tab : grids) {
        if (result == 0) {
            // The first grid that cannot be written ends the run, leaving those before it on disk.
            if (!WriteGrid(tab))
                return 0x20000102;
        } else {
            Write(tab, "half");
            Write(WithoutExtension(tab) + ".grd", "half");
        }
    }
    return result;
}
