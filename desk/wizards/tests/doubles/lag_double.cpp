// ovlag as the wizard tests see it: records the requests, writes scripted values.
#include <cstring>

#include "geostat_double.h"

namespace {
// Both entries save their input in this shared state, then take the next scripted result, and fill
// the caller's arrays only if that result allows it. The values are computed from direction and
// class, so a test can tell which array and position a number came from.
LagDoubleState state;

// Takes the first result and moves the others down: {5, 0} with a count of 2 returns 5, then 0.
uint32_t Next(uint32_t *results, int &count) {
    if (count == 0)
        return 0;
    uint32_t result = results[0];
    for (int i = 1; i < count; ++i)
        results[i - 1] = results[i];
    --count;
    return result;
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) LagDoubleState *LagDouble() {
    return &state;
}

__attribute__((visibility("default"))) ApiErrorCode
ovVariogram(const char *pointFile, VCD_Trans *request, OVD_Trans *model, float *e1, float *e2,
            float *e3, float *e4, float *e5, float *e6, ProgressCallback) {
    ++state.variogramCalls;
    std::strncpy(state.pointFile, pointFile ? pointFile : "", 260);
    state.request = *request;
    uint32_t result = Next(state.variogramResults, state.variogramResultCount);
    // 0x04000130 is handled like success: the outputs are filled, and the code is still returned.
    if (result != 0 && result != 0x04000130)
        return result;
    // Never more than was asked for, so the caller's arrays suffice: of 10 requested, lagsFound 6
    // gives 6 and 12 gives 10.
    int32_t found =
        state.lagsFound > 0 && state.lagsFound < request->nLags ? state.lagsFound : request->nLags;
    float *e[] = {e1, e2, e3, e4, e5, e6};
    // Direction d's value of class k: 10 d + k.
    for (int d = 0; d < request->nDirections; ++d)
        for (int k = 0; k < found; ++k)
            e[d][k] = float(10 * (d + 1) + k);
    // The saved request was copied earlier and keeps the count originally asked for.
    request->nLags = found;
    *model = state.fitted;
    return result;
}

__attribute__((visibility("default"))) ApiErrorCode
ovVariogramModel(const VCD_Trans *request, const OVD_Trans *model, float *m1, float *m2, float *m3,
                 float *m4, float *m5, float *m6) {
    ++state.modelCalls;
    state.modelRequest = *request;
    state.modelReceived = *model;
    uint32_t result = Next(state.modelResults, state.modelResultCount);
    if (result != 0)
        return result;
    float *m[] = {m1, m2, m3, m4, m5, m6};
    // Curve d at class k: the nugget plus 100 d + k.
    int curves = model->anisotropic ? request->nDirections : 1;
    // Without anisotropy only m1 is filled. With a nugget of 0.5, the second curve's class 3 is
    // 203.5.
    for (int d = 0; d < curves; ++d)
        for (int k = 0; k < request->nLags; ++k)
            m[d][k] = model->nugget + float(100 * (d + 1) + k);
    return 0;
}

} // extern "C"
