// Recording doubles of the variogram and kriging libraries for the wizard tests. Each keeps
// what it was called with and answers as the test scripted it; the test holds the module
// loaded (dlopen of the same file) so that its state outlives the wizard's load and free.
#pragma once
#include <cstdint>

#include "ovlag/ovlag.h"

struct LagDoubleState {
    int variogramCalls = 0, modelCalls = 0;
    char pointFile[261] = {};
    alignas(8) VCD_Trans request{};      // as the last ovVariogram received it
    alignas(8) VCD_Trans modelRequest{}; // as the last ovVariogramModel received it
    alignas(8) OVD_Trans modelReceived{};
    // Answers, taken in order; 0 once they run out.
    uint32_t variogramResults[8] = {};
    int variogramResultCount = 0;
    uint32_t modelResults[8] = {};
    int modelResultCount = 0;
    // What ovVariogram writes: the model, and the classes found (0 keeps the request's).
    alignas(8) OVD_Trans fitted{};
    int32_t lagsFound = 0;
};

struct KrigingDoubleState {
    int calls = 0;
    char pointFile[261] = {}, estimate[261] = {}, variance[261] = {};
    int32_t method = -1, block = -1, xBlock = 0, yBlock = 0, minPoints = 0, maxPoints = 0;
    double searchRadius = 0, mean = 0, cellSize = 0;
    int32_t drift[5] = {};
    alignas(8) OVD_Trans model{};
    uint32_t result = 0;
    // Each grid's .tab and .grd are written (copied from the grid of these .tab files when
    // given), whatever the result: on failure they stand for half-written output.
    char estimateSource[261] = {}, varianceSource[261] = {};
};

extern "C" {
typedef LagDoubleState *(*LagDoubleFn)();
typedef KrigingDoubleState *(*KrigingDoubleFn)();
}
