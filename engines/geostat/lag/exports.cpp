// ovVariogram and ovVariogramModel: the variogram window's two entry points.
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "bvterra/point_file.h"
#include "ovwin/last_error.h"
#include "records.h"

namespace {

// Runs the variogram window's two requests: computing a variogram from a point file with a fitted
// model, and drawing the curves of a given model. Each entry point gathers its six output pointers
// into an array and passes them to an inner function, which checks the request before it converts
// the flat records into the library's own. Failures go through Failed, so the returned code and
// the last error agree. Exceptions stop at the entry points and become kStopped.
constexpr ApiErrorCode kInvalid = 0x20000185;
constexpr ApiErrorCode kNoLag = 0x2000011F;
constexpr ApiErrorCode kTooFewLags = 0x20000120;
constexpr ApiErrorCode kNotFitted = 0x04000130;
constexpr ApiErrorCode kStopped = 256;

ApiErrorCode Failed(ApiErrorCode code) {
    win::SetLastError(code);
    return code;
}

// The comparisons are written so that NaN fails them as well. The limit of 6 directions matches
// the six output arrays, and a lag or nLags of 0 is accepted.
bool RequestValid(const VCD_Trans &r) {
    if (r.nDirections < 1 || r.nDirections > 6 || r.nVariables < 1 || r.nVariables > 6 ||
        r.nLags < 0 || !(r.lag >= 0))
        return false;
    for (int d = 0; d < r.nDirections; ++d)
        if (!(r.azimuth[d] >= 0 && r.azimuth[d] <= 360) ||
            !(r.tolerance[d] >= 1 && r.tolerance[d] <= 90))
            return false;
    return r.trimLow < r.trimHigh;
}

// What a call holds, released on every way out.
struct Work {
    TTable table{};
    bool haveTable = false;
    VCData request;
    float ***results = nullptr;
    OVDataFitted *fitted = nullptr;
    // The curves go first, because freeing them needs the direction count from request.
    ~Work() {
        if (haveTable)
            DeleteTable(&table);
        FreeVarArray(results, request.nDirections);
        DelVCD(&request);
        delete[] request.lagPerDirection;
        if (fitted) {
            DelOVD(*fitted);
            delete fitted;
        }
    }
};

ApiErrorCode Variogram(const char *pointFile, VCD_Trans *request, OVD_Trans *model,
                       float *const out[6], ProgressCallback progress) {
    for (int d = 0; d < 6; ++d)
        if (!out[d])
            return Failed(kInvalid);
    if (!pointFile || !request || !model || !RequestValid(*request))
        return Failed(kInvalid);
    Work work;
    std::vector<char> header(OV_POINT_FILE_HEADER_SIZE);
    const int32_t read = ArrangeData(pointFile, header.data(), &work.table);
    if (read != 0)
        return Failed(static_cast<ApiErrorCode>(read));
    // Set only after success, since a failed ArrangeData leaves no arrays to free.
    work.haveTable = true;
    VCDSet(&work.request, request);
    work.results = VariogramIrregularlyBuilder(&work.table, &work.request, progress);
    if (!work.results)
        return Failed(kStopped);
    // The arrays are the caller's: no more values than it asked for.
    if (request->nLags > 0 && work.request.nLags > request->nLags)
        work.request.nLags = request->nLags;
    const int produced = work.request.nLags;
    // Also keeps the division below from dividing by zero.
    if (produced <= 0)
        return Failed(kNoLag);
    // Integer division: 100 lags asked and 9 produced gives 11 and fails, while 10 produced gives
    // 10 and passes.
    if (request->nLags / produced > 10)
        return Failed(kTooFewLags);
    work.fitted = VariogramModeling(work.results, &work.request);
    if (!work.fitted)
        return Failed(kStopped);
    OVDGet(model, work.fitted);
    DeleteTable(&work.table);
    work.haveTable = false;
    // Only the first variable's curves are handed out, one array per direction.
    for (int d = 0; d < request->nDirections; ++d)
        for (int k = 0; k < produced; ++k)
            out[d][k] = work.results[0][d][k];
    request->nLags = produced;
    // Checked last, so with kNotFitted the caller still has the curves, the model and the lag
    // count.
    if (work.fitted->status != 0)
        return Failed(kNotFitted);
    return 0;
}

// All six output pointers must be set, even when fewer directions are asked for. The curves are
// evaluated at distances k * lag, so a lag of 50 gives 0, 50, 100 and so on.
ApiErrorCode Model(const VCD_Trans *request, const OVD_Trans *model, float *const out[6]) {
    for (int d = 0; d < 6; ++d)
        if (!out[d])
            return Failed(kInvalid);
    if (!request || !model || !RequestValid(*request) || !OVDValid(*model))
        return Failed(kInvalid);
    VCData data;
    VCDSet(&data, request);
    OVData flat;
    OVDSet(&flat, model);
    {
        VariogramIrregularly control(1, 0.0f, nullptr);
        control = data;
        VariogramModel curve(&flat);
        std::vector<float> h(static_cast<size_t>(request->nLags));
        for (int k = 0; k < request->nLags; ++k)
            h[static_cast<size_t>(k)] = static_cast<float>(k) * request->lag;
        if (curve.anisotropic == 1) {
            for (int d = 0; d < control.nDirections; ++d)
                curve.AnisVarModelPoints(request->nLags, control.azimuth[d], h.data(), out[d]);
        } else {
            // Without anisotropy one curve serves all directions, and the other five arrays are
            // not written.
            curve.OmniDirVarModelPoints(request->nLags, h.data(), out[0]);
        }
    }
    DelOVD(flat);
    DelVCD(&data);
    return 0;
}

} // namespace

// Checks each structure in use; entries past nStructures are ignored. NaN fails the nugget, range
// and sill tests, and angle and ratio count only when anisotropic is nonzero.
bool OVDValid(const OVD_Trans &m) {
    if (m.nStructures < 1 || m.nStructures > 6 || !(m.nugget >= 0))
        return false;
    for (int k = 0; k < m.nStructures; ++k) {
        if (m.type[k] < 0 || m.type[k] > 7 || !(m.range[k] > 0) || !(m.sill[k] >= 0))
            return false;
        // Type 4 has a tighter limit on range: 1.5 passes, 2.5 does not.
        if (m.type[k] == 4 && !(m.range[k] <= 2))
            return false;
        if (m.anisotropic != 0 && (!(m.angle[k] >= 0 && m.angle[k] <= 360) || !(m.ratio[k] > 0)))
            return false;
    }
    return true;
}

extern "C" {

ApiErrorCode ovVariogram(const char *pointFile, VCD_Trans *request, OVD_Trans *model, float *out1,
                         float *out2, float *out3, float *out4, float *out5, float *out6,
                         ProgressCallback progress) {
    float *const out[6] = {out1, out2, out3, out4, out5, out6};
    try {
        return Variogram(pointFile, request, model, out, progress);
    } catch (...) {
        // No exception may cross the C interface; Work has already released its holdings during
        // unwinding.
        return Failed(kStopped);
    }
}

ApiErrorCode ovVariogramModel(const VCD_Trans *request, const OVD_Trans *model, float *out1,
                              float *out2, float *out3, float *out4, float *out5, float *out6) {
    float *const out[6] = {out1, out2, out3, out4, out5, out6};
    try {
        return Model(request, model, out);
    } catch (...) {
        return Failed(kStopped);
    }
}

} // extern "C"

// Gives a function a second exported name for the same code. The alias attribute needs the
// target's symbol name, defined in this same translation unit, which works here because extern "C"
// leaves the names unmangled.
#define OVLAG_TWIN(twin, target)                                                                   \
    extern "C" OVLAG_API decltype(target) twin __attribute__((alias(#target)));
OVLAG_TWIN(ovVariogramStdCall, ovVariogram)
OVLAG_TWIN(ovVariogramModelStdCall, ovVariogramModel)
