// The library's entry points: the last error, and nothing thrown across the boundary.
#include "ovblend/ovblend.h"

#include "complex_aggregation.h"

#include "ovwin/last_error.h"

namespace {

// Anything else that escapes a run is the standard library running out of memory.
constexpr uint32_t kUnexpectedMemory = 0x206af105;

} // namespace

extern "C" {

OVBLEND_API uint32_t ovComplexAggregation(ComplexAggregationParams params) {
    win::SetLastError(0);
    uint32_t code;
    try {
        code = blend::ComplexAggregation(params);
    } catch (...) {
        code = kUnexpectedMemory;
    }
    win::SetLastError(code);
    return code;
}

} // extern "C"

extern "C" OVBLEND_API decltype(ovComplexAggregation) ovComplexAggregationStdCall
    __attribute__((alias("ovComplexAggregation")));
