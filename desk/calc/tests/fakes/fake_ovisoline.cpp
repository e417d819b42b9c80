// A contour and reclassification engine for the dialogs' tests, placed in a test program
// directory as ovisoline.so: the entries record what they were given (numbers with "%.15g")
// and answer with the result the test set.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ovisoline/ovisoline.h"

// C linkage keeps the names plain and default visibility exports them, so that a test can look an
// entry up by its name in the loaded library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Calls are appended with nothing between them, and the text grows until fakeIsolineClearCalls
// empties it.
std::string calls;
// Shared by all three entries. It starts at 0 and stays as last set, since clearing the calls does
// not reset it.
uint32_t result = 0;

// "%.15g" writes 10 as "10" and 0.5 as "0.5", without padding zeros.
std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Reads exactly n records, so the array must hold as many as the caller claims. A record looks
// like "{10,1,2,0,2,255,-1}".
std::string Levels(int32_t n, const ContourLevel *levels) {
    std::string out;
    for (int32_t i = 0; i < n; ++i) {
        const ContourLevel &l = levels[i];
        out += "{" + Num(l.value) + "," + std::to_string(l.penWidth) + "," +
               std::to_string(l.penPattern) + "," + std::to_string(l.penColour) + "," +
               std::to_string(l.brushPattern) + "," + std::to_string(l.brushForeColour) + "," +
               std::to_string(l.brushBackColour) + "}";
    }
    return out;
}
} // namespace

// The pointer leads into the live string, so copy the text before the next recorded call or clear.
FAKE_EXPORT const char *fakeIsolineCalls() {
    return calls.c_str();
}
FAKE_EXPORT void fakeIsolineClearCalls() {
    calls.clear();
}
FAKE_EXPORT void fakeIsolineSetResult(uint32_t code) {
    result = code;
}

// The call is recorded whatever result is set, so failing runs can be checked as well.
FAKE_EXPORT ApiErrorCode ovRegionContour(const GridHeader *, const char *outTab, int32_t nLevels,
                                         const ContourLevel *levels, int32_t largeRegions,
                                         ProgressCallback) {
    calls += "ovRegionContour(" + std::string(outTab) + "|" + std::to_string(nLevels) + "|" +
             std::to_string(largeRegions) + "|" + Levels(nLevels, levels) + ")";
    return result;
}

FAKE_EXPORT ApiErrorCode ovPlineContour(const GridHeader *, const char *outTab, int32_t nLevels,
                                        const ContourLevel *levels, ProgressCallback) {
    calls += "ovPlineContour(" + std::string(outTab) + "|" + std::to_string(nLevels) + "|" +
             Levels(nLevels, levels) + ")";
    return result;
}

FAKE_EXPORT ApiErrorCode ovReclass(const GridHeader *, const char *outName, int32_t outType,
                                   uint32_t nRecords, ReclassRange *ranges,
                                   ProgressCallback progress) {
    calls += "ovReclass(" + std::string(outName) + "|" + std::to_string(outType) + "|" +
             std::to_string(nRecords) + "|";
    for (uint32_t i = 0; i < nRecords; ++i) {
        const ReclassRange &r = ranges[i];
        // A missing class name is written as "null", because a std::string must not be built from
        // a null pointer.
        calls += "{" + Num(r.lower) + "," + Num(r.newValue) + "," +
                 (r.className ? std::string(r.className) : "null") + "," +
                 std::to_string(r.colour) + "," + std::to_string(r.classIndex) + "}";
    }
    // Only the presence of the callback is noted; it is not called.
    calls += progress ? "|progress)" : "|null)";
    return result;
}
