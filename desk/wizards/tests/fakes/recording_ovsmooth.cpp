// ovsmooth's custom point estimator for the wizard's tests, placed in a test program
// directory as ovsmooth.so: it records its arguments (numbers with "%.15g") and answers with
// the result the test set; a failing run leaves a half-written output behind.
#include <cstdint>
#include <cstdio>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
uint32_t result = 0;

std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}
} // namespace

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
    if (result != 0) {
        if (std::FILE *f = std::fopen(outputGrid, "wb")) {
            std::fputs("half", f);
            std::fclose(f);
        }
    }
    return result;
}
