// A classification engine for the predictive analysis dialog's tests, placed in a test
// program directory as ovaffinity.so: the entry records what it was given (numbers with
// "%.15g"), writes the number of statistics the test set (so that a shorter array is an
// overflow the sanitizer reports), and answers with the result the test set; on 0 it leaves a
// plain table under the output name for the host to open.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bvtables32.h"
#include "ovaffinity/ovaffinity.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
int32_t result = 0;
int32_t statsToWrite = 0;

std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}
} // namespace

FAKE_EXPORT const char *fakeAffinityCalls() {
    return calls.c_str();
}
FAKE_EXPORT void fakeAffinityClear(int32_t code, int32_t stats) {
    calls.clear();
    result = code;
    statsToWrite = stats;
}

FAKE_EXPORT int32_t ovPotentialFunctionsGRD(int32_t count, GridHeader **grids, const char *table,
                                            int32_t classColumn, double *weights, int32_t degree,
                                            const ExtentRect *rect, int32_t cellRule, int32_t mode,
                                            const char *outGrc, double *stats,
                                            ProgressCallback progress) {
    calls += "ovPotentialFunctionsGRD(" + std::to_string(count) + "|";
    for (int32_t i = 0; i < count; ++i)
        calls += std::string(i ? "," : "") + (grids[i] && grids[i]->path ? grids[i]->path : "?");
    calls += "|" + std::string(table) + "|" + std::to_string(classColumn) + "|";
    for (int32_t i = 0; i < count; ++i)
        calls += (i ? "," : "") + Num(weights[i]);
    calls += "|" + std::to_string(degree) + "|";
    calls += rect ? Num(rect->xmin) + "," + Num(rect->ymin) + "," + Num(rect->xmax) + "," +
                        Num(rect->ymax)
                  : std::string("null");
    calls += "|" + std::to_string(cellRule) + "|" + std::to_string(mode) + "|" + outGrc + "|" +
             (progress ? "progress" : "none") + ")";
    for (int32_t i = 0; i < statsToWrite; ++i)
        stats[i] = i;
    if (result == 0) {
        ColumnDescriptor column{};
        std::strcpy(column.name, "Class");
        column.type = kColumnInteger;
        const TableHandle t = TableCreate(outGrc, &column, 1, nullptr, kTableCreateOption);
        if (t)
            TableClose(t);
    }
    return result;
}
