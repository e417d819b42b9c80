/* ovlag: the variogram library. Experimental variograms of a PointFile in up to six
 * directions with a proposed model (ovVariogram), model curves (ovVariogramModel), and the
 * variogram classes the kriging library uses. It links ovnumerics and writes no file.
 *
 * Result codes of the two entry points (also left as the thread's last error):
 *   0x20000185  an argument, the request or the model is invalid
 *   0x2000011F  no lag class was produced
 *   0x20000120  the lags produced are more than ten times fewer than requested
 *   0x04000130  the model cannot be fitted (the experimental values are still returned,
 *               the model is the starting model)
 *   256         the build was cancelled through the callback or ran out of memory
 *   and the codes of ArrangeData (ovnumerics/table.h) for a point file that cannot be read.
 * ovVariogramStdCall and ovVariogramModelStdCall are the same functions. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "bvcells/api_error.h"
#include "ovnumerics/points.h"

#define OVLAG_API __attribute__((visibility("default")))

extern "C" {

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

#pragma pack(push, 1)
/* The flat variogram request ovdesk keeps. */
typedef struct VCD_Trans {
    int32_t nDirections; /* 1..6 */
    int32_t nVariables;  /* measures to compute (1..6); only the first is returned */
    int32_t nLags;       /* ovVariogram writes back the number produced */
    float lag;           /* 0 asks for the default lag */
    int32_t reserved;    /* 0 */
    float azimuth[6];    /* degrees clockwise from the y axis, 0..360 */
    float tolerance[6];  /* half-opening in degrees, 1..90 */
    float trimLow;       /* pairs with a value below it are ignored */
    float trimHigh;      /* pairs with a value above it are ignored; trimLow < trimHigh */
    float measure[6];    /* measure code of each variable, truncated to an integer */
} VCD_Trans;

/* The flat variogram model. */
typedef struct OVD_Trans {
    int32_t nStructures; /* 1..6 */
    float nugget;
    int32_t type[6];     /* 0 none, 1 spherical, 2 exponential, 3 Gaussian, 4 power,
                            5 hole effect, 6 quadratic, 7 rational quadratic */
    float range[6];      /* > 0; the exponent of the power type, at most 2 */
    float sill[6];       /* >= 0; the slope of the power type */
    float angle[6];      /* azimuth of the major axis, degrees clockwise from the y axis */
    float ratio[6];      /* minor to major range ratio, > 0 */
    int32_t anisotropic; /* 1: evaluate with angles and ratios */
} OVD_Trans;
#pragma pack(pop)

/* out1..out6 receive the first measure of directions 1 to 6, one value per lag produced;
 * every pointer must be given. With a request nLags above 0 no more than nLags values are
 * written to any array. */
OVLAG_API ApiErrorCode ovVariogram(const char *pointFile, VCD_Trans *request, OVD_Trans *model,
                                   float *out1, float *out2, float *out3, float *out4, float *out5,
                                   float *out6, ProgressCallback progress);
OVLAG_API ApiErrorCode ovVariogramStdCall(const char *pointFile, VCD_Trans *request,
                                          OVD_Trans *model, float *out1, float *out2, float *out3,
                                          float *out4, float *out5, float *out6,
                                          ProgressCallback progress);
/* The model's values at k x lag for k < the request's nLags: along each requested
 * direction's azimuth when the model is anisotropic (flag 1), else omnidirectional into out1
 * only. */
OVLAG_API ApiErrorCode ovVariogramModel(const VCD_Trans *request, const OVD_Trans *model,
                                        float *out1, float *out2, float *out3, float *out4,
                                        float *out5, float *out6);
OVLAG_API ApiErrorCode ovVariogramModelStdCall(const VCD_Trans *request, const OVD_Trans *model,
                                               float *out1, float *out2, float *out3, float *out4,
                                               float *out5, float *out6);

typedef ApiErrorCode (*ovVariogramFn)(const char *, VCD_Trans *, OVD_Trans *, float *, float *,
                                      float *, float *, float *, float *, ProgressCallback);
typedef ApiErrorCode (*ovVariogramModelFn)(const VCD_Trans *, const OVD_Trans *, float *, float *,
                                           float *, float *, float *, float *);

} /* extern "C" */

static_assert(sizeof(VCD_Trans) == 100);
static_assert(offsetof(VCD_Trans, nDirections) == 0);
static_assert(offsetof(VCD_Trans, nVariables) == 4);
static_assert(offsetof(VCD_Trans, nLags) == 8);
static_assert(offsetof(VCD_Trans, lag) == 12);
static_assert(offsetof(VCD_Trans, reserved) == 16);
static_assert(offsetof(VCD_Trans, azimuth) == 20);
static_assert(offsetof(VCD_Trans, tolerance) == 44);
static_assert(offsetof(VCD_Trans, trimLow) == 68);
static_assert(offsetof(VCD_Trans, trimHigh) == 72);
static_assert(offsetof(VCD_Trans, measure) == 76);
static_assert(sizeof(OVD_Trans) == 132);
static_assert(offsetof(OVD_Trans, nStructures) == 0);
static_assert(offsetof(OVD_Trans, nugget) == 4);
static_assert(offsetof(OVD_Trans, type) == 8);
static_assert(offsetof(OVD_Trans, range) == 32);
static_assert(offsetof(OVD_Trans, sill) == 56);
static_assert(offsetof(OVD_Trans, angle) == 80);
static_assert(offsetof(OVD_Trans, ratio) == 104);
static_assert(offsetof(OVD_Trans, anisotropic) == 128);

// ---- Heap forms of the records ----

// The variogram request with arrays (owned by the record).
struct VCData {
    int32_t nDirections = 0;
    int32_t nVariables = 0;
    int32_t nLags = 0;
    float lag = 0;
    float *lagPerDirection = nullptr; // one lag per direction, from the grid variogram
    float *azimuth = nullptr;
    float *tolerance = nullptr;
    float trimLow = 0;
    float trimHigh = 0;
    float *measure = nullptr; // max(nDirections, nVariables) entries
};

// The variogram model with arrays of 6 entries (owned by the record).
struct OVData {
    int32_t nStructures = 0;
    float nugget = 0;
    int32_t *type = nullptr;
    float *range = nullptr;
    float *sill = nullptr;
    float *angle = nullptr;
    float *ratio = nullptr;
    int32_t anisotropic = 0;
};

// The fitted form: the model and 0 fitted, 2 the search failed (the starting model).
struct OVDataFitted : OVData {
    int32_t status = 0;
};

// A two-direction request: azimuths 0 and 90, tolerances 45, trimming +-1e10, one variable,
// lag 0, no measure array; nLags stays.
OVLAG_API void VCDInitOrto(VCData *data);
// data's five arrays with room for 6 structures, filled from the flat model.
OVLAG_API void OVDSet(OVData *data, const OVD_Trans *model);
OVLAG_API void DelOVD(OVData &data);
// True for a flat model the library can use: 1 to 6 structures of types 0 to 7 with positive
// ranges (at most 2 for type 4), sills and nugget not negative, and with anisotropy angles
// within 0..360 and positive ratios.
OVLAG_API bool OVDValid(const OVD_Trans &model);
// Frees a results table of variogram values (results[variable][direction], the table of
// variables ending with a null entry) of nDirections directions.
OVLAG_API void FreeVarArray(float ***values, int nDirections);

// ---- The variogram model ----

class OVLAG_API VariogramModel {
public:
    static constexpr int kMaxStructures = 6;

    int32_t nStructures = 0;
    float nugget = 0;
    int32_t *type = nullptr;
    float *range = nullptr;
    float *sill = nullptr;
    float *angle = nullptr;
    float *ratio = nullptr;
    int32_t status = 1; // 1 constructed, 0 fitted, 2 the fit failed
    int32_t anisotropic = 0;

    VariogramModel();
    explicit VariogramModel(const OVData *data);
    // Fits a single structure with a nugget to values[0][0] (Part of the fitting below).
    VariogramModel(float ***values, int nDirections, int nLags, float lag);
    VariogramModel(const VariogramModel &other);
    ~VariogramModel();
    // Copies count, nugget, status, anisotropic flag and the existing structures.
    VariogramModel &operator=(const VariogramModel &other);

    // 0 when 6 structures exist or type > 7; else appends (range 1, sill 1, angle 0, ratio 1).
    int AddStructure(int type);
    // 0 for an index outside the structures or when one structure is left.
    int RemoveStructure(int index);
    int SetStructure(int index, int type, float range, float sill, float angle, float ratio,
                     float nugget);
    float OmniDirVarModel(float h);
    void OmniDirVarModelPoints(int n, const float *h, float *out);
    float AnisVarModel(float dx, float dy);
    // out[i] at distance h[i] along the azimuth (degrees clockwise from the y axis).
    void AnisVarModelPoints(int n, float azimuth, const float *h, float *out);

private:
    void Allocate();
    float Shape(int k, float h);
};

// ---- Experimental variograms ----

class OVLAG_API VariogramControl {
public:
    VariogramModel *model = nullptr; // owned
    int32_t nVariables = 0;
    int32_t nDirections = 0;
    float lag = 0;
    float *azimuth = nullptr;
    float *tolerance = nullptr;
    int32_t *measure = nullptr;
    float trimLow = -100000;
    float trimHigh = 100000;
    float ***results = nullptr; // results[variable][direction][lag], variables null-terminated
    int32_t nLags = 0;
    int32_t **counts = nullptr; // counts[direction][lag], null-terminated

    VariogramControl(int nDirections, int nVariables, const int *measures);
    VariogramControl(int nVariables, const int *measures);
    VariogramControl(const VariogramControl &) = delete;
    virtual ~VariogramControl();

    // Directions spaced 360 / nDirections (integer division) from 0, tolerances half that.
    void Init();
    void InitOrto();
    void SetAzimuths(const float *values);
    void SetTolerances(const float *values);
    void SetTrimmingLimits(float low, float high);
    // Trimming limits, variables, directions, azimuths, tolerances and measures.
    VariogramControl &operator=(const VariogramControl &other);
    // Trimming limits, nVariables, lag, nLags, nDirections, then Init and what the record has
    // of azimuths, tolerances and measures (truncated to integers).
    VariogramControl &operator=(const VCData &data);
    // Hands the results to the caller: the object no longer frees them.
    float ***TakeResults();

protected:
    virtual void FreeMembers();
    void SetSizes(int nDirections, int nVariables);
};

class OVLAG_API VariogramIrregularly : public VariogramControl {
public:
    VariogramIrregularly(int nDirections, int nVariables, float lag, const int *measures);
    VariogramIrregularly(int nVariables, float lag, const int *measures);
    using VariogramControl::operator=;

    // The experimental variogram of a point table, its values as both variables; a lag of 0
    // becomes the default lag of the points. nLags becomes the count returned.
    int VariogramBuilder(const TTable &table, ProgressCallback progress);
    // The pair binning. Returns the number of lag classes up to the last that holds a value
    // in any direction, -1 when stopped by progress or out of memory (results freed).
    int VariogramBuilder(const BlkArr<T_point_XY> &points, BlkArr<float> **values, float blank,
                         ProgressCallback progress);
    // With keep 0 also frees the results.
    void Free(int keep);

protected:
    void FreeMembers() override;
};

class OVLAG_API VariogramRegularly : public VariogramControl {
public:
    float *lagPerDirection = nullptr; // the lag distance of each direction's walk

    VariogramRegularly(int nDirections, int nVariables, const int *measures);
    VariogramRegularly(int nVariables, const int *measures);
    ~VariogramRegularly() override;
    using VariogramControl::operator=;
    // The grid walk over net's rows (its second layer, when present, as the second
    // variable). Returns 0, or -1 when out of memory.
    int VariogramBuilder(const TNet &net);
    float *TakeLagPerDirection();

protected:
    void FreeMembers() override;
};

// The experimental variogram of a table for the request: the results are the caller's
// (FreeVarArray), the lag in use and the count produced are written into data. Null when the
// binning stopped or memory ran out.
OVLAG_API float ***VariogramIrregularlyBuilder(const TTable *table, VCData *data,
                                               ProgressCallback progress);
// The grid variogram of net for the request; data's lagPerDirection receives the lag table
// (the caller frees it with delete[]) and nLags the count.
OVLAG_API float ***VariogramGriddedBuilder(const TNet *net, VCData *data);
// Brings per-direction results with different lags onto the smallest one; frees values and
// returns the new arrays; nLags becomes the new count and lags[0] the smallest lag.
OVLAG_API float ***CastVarArray(float ***values, float *lags, int nVariables, int nDirections,
                                int &nLags);
// Fits a model to values[0][0] with the request's nLags and lag; the sill is at least 0.0001.
// The record and its arrays are the caller's (DelOVD, then delete).
OVLAG_API OVDataFitted *VariogramModeling(float ***values, const VCData *data);
