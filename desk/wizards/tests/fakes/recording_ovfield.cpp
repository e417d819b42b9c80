// A point-gridding engine for the modelling wizard's tests, placed in a test program
// directory as ovfield.so: the location profiler and the Huff model record what they were
// given (numbers with "%.15g"; the location profiler also the z-unit code and description in
// its point file's head) and answer with the result the test set; a failing run leaves
// a half-written output behind, as a real one may, for the wizard to remove.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ovfield/ovfield.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
uint32_t result = 0;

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

// The point file's z-unit code and description, as "code:description".
std::string Head(const char *pointFile) {
    unsigned char head[698] = {};
    std::FILE *f = std::fopen(pointFile, "rb");
    if (!f)
        return "none";
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got != sizeof head)
        return "short";
    std::string description(reinterpret_cast<const char *>(head + 633), 32);
    description.resize(description.find('\0') == std::string::npos ? 32 : description.find('\0'));
    return std::to_string(head[697]) + ":" + description;
}

void HalfWritten(const std::string &output) {
    size_t dot = output.rfind('.');
    for (const std::string &path :
         {output, (dot == std::string::npos ? output : output.substr(0, dot)) + ".grd"})
        if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
            std::fputs("half", f);
            std::fclose(f);
        }
}
} // namespace

FAKE_EXPORT const char *fakeFieldCalls() {
    return calls.c_str();
}
FAKE_EXPORT void fakeFieldClear() {
    calls.clear();
    result = 0;
}
FAKE_EXPORT void fakeFieldSetResult(uint32_t code) {
    result = code;
}

FAKE_EXPORT ApiErrorCode ovLocationProfiler(const char *pointFile, const char *output,
                                            double cellSize, double searchRadius,
                                            double displayRadius, int32_t minPoints,
                                            int32_t maxPoints, double exclusionRadius,
                                            int32_t metric, double decayA, double decayB,
                                            double decayS, double exclusionC, double exclusionD,
                                            double exclusionG, ProgressCallback progress) {
    calls += "ovLocationProfiler(" + std::string(pointFile) + (Exists(pointFile) ? "" : "(gone)") +
             "|" + output + "|" + Num(cellSize) + "|" + Num(searchRadius) + "|" +
             Num(displayRadius) + "|" + std::to_string(minPoints) + "|" +
             std::to_string(maxPoints) + "|" + Num(exclusionRadius) + "|" + std::to_string(metric) +
             "|" + Num(decayA) + "|" + Num(decayB) + "|" + Num(decayS) + "|" + Num(exclusionC) +
             "|" + Num(exclusionD) + "|" + Num(exclusionG) + "|" +
             (progress ? "progress" : "null") + "|" + Head(pointFile) + ")";
    if (result != 0)
        HalfWritten(output);
    return result;
}

FAKE_EXPORT ApiErrorCode ovHuffModel(const char *pointFile, const char *output, double cellSize,
                                     double searchRadius, double distanceExponent,
                                     double displayRadius, int32_t metric,
                                     double attractivenessExponent, int32_t site,
                                     ProgressCallback progress) {
    calls += "ovHuffModel(" + std::string(pointFile) + (Exists(pointFile) ? "" : "(gone)") + "|" +
             output + "|" + Num(cellSize) + "|" + Num(searchRadius) + "|" + Num(distanceExponent) +
             "|" + Num(displayRadius) + "|" + std::to_string(metric) + "|" +
             Num(attractivenessExponent) + "|" + std::to_string(site) + "|" +
             (progress ? "progress" : "null") + ")";
    if (result != 0)
        HalfWritten(output);
    return result;
}
