// ovestimate as the wizard tests see it: records the arguments, writes the grids' files.
#include <cstring>
#include <fstream>
#include <string>

#include "geostat_double.h"

namespace {
// Keeps one record for the whole library: ovKriging overwrites it on each call, apart from the
// running call count, and KrigingDouble hands out its address. A test sets the result and source
// grids through that pointer before the wizard runs and reads the arguments afterwards.
KrigingDoubleState state;

// Swaps the last four characters, so "a.tab" gives "a.grd"; the name has to end in a three-letter
// extension.
std::string WithGrd(const std::string &tab) {
    return tab.substr(0, tab.size() - 4) + ".grd";
}

void Copy(const std::string &source, const std::string &target, const char *fallback) {
    std::ofstream out(target, std::ios::binary);
    std::ifstream in(source, std::ios::binary);
    if (!source.empty() && in)
        out << in.rdbuf();
    else
        out << fallback;
}

// The grid's .tab and .grd, from the source grid when one is given.
void Write(const char *source, const std::string &tab, const char *fallback) {
    Copy(source, tab, fallback);
    // An empty source is passed on as empty, because WithGrd would turn it into ".grd" and the
    // fallback might not be used.
    Copy(*source ? WithGrd(source) : std::string(), WithGrd(tab), fallback);
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) KrigingDoubleState *KrigingDouble() {
    return &state;
}

__attribute__((visibility("default"))) ApiErrorCode
ovKriging(const char *pointFile, const char *outTab, const char *varianceTab, int32_t method,
          int32_t blockKriging, int32_t xBlock, int32_t yBlock, double searchRadius, double mean,
          int32_t minPoints, int32_t maxPoints, const int32_t *drift, double cellSize,
          OVD_Trans *model, ProgressCallback) {
    ++state.calls;
    // Copies at most 260 characters into 261 bytes, so the last byte stays zero and ends the text.
    std::strncpy(state.pointFile, pointFile, 260);
    std::strncpy(state.estimate, outTab, 260);
    std::strncpy(state.variance, varianceTab, 260);
    state.method = method, state.block = blockKriging;
    state.xBlock = xBlock, state.yBlock = yBlock;
    state.searchRadius = searchRadius, state.mean = mean, state.cellSize = cellSize;
    state.minPoints = minPoints, state.maxPoints = maxPoints;
    // Reads all five values, so the caller's array must hold at least that many.
    std::memcpy(state.drift, drift, sizeof state.drift);
    state.model = *model;
    Write(state.estimateSource, outTab, "half-written estimate");
    Write(state.varianceSource, varianceTab, "half-written variance");
    return state.result;
}

} // extern "C"
