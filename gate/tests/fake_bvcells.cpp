// A stand-in target for the facade tests: entries with the names of grid-library exports but
// signatures chosen to cover every way arguments travel (registers, the stack, reals).
#include "ovwin/export.h"

#include <cstdint>

static int calls = 0;

extern "C" {

// Ten whole and ten real arguments: the last four whole and two real ones go on the stack.
OV_EXPORT double ovGetRGBColorForValue(int a, int b, int c, int d, int e, int f, int g, int h,
                                       int i, int j, double r1, double r2, double r3, double r4,
                                       double r5, double r6, double r7, double r8, double r9,
                                       double r10) {
    ++calls;
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j +
           r1 * 0.5 + r2 * 0.25 + r3 + r4 + r5 + r6 + r7 + r8 + r9 * 100 + r10 * 1000;
}

OV_EXPORT int32_t ovCreateGrid(const char* name, int32_t rows) {
    ++calls;
    return name && name[0] == 'g' ? rows * 2 : -1;
}

OV_EXPORT float MBDoubleToSingle(double value) {
    ++calls;
    return static_cast<float>(value);
}

OV_EXPORT int fakeCallCount() { return calls; }
}
