// The variogram request and results of VariogramControl, and the exports around them.
#include <algorithm>
#include <cstring>
#include <new>

#include "ovnumerics/helpers.h"
#include "records.h"

// Keeps the directions, tolerances, measures and trimming limits of a variogram calculation in
// owned arrays and carries its finished curves out to the caller. A VCData record is assigned to a
// control object, which resizes its arrays before copying into them. The builder then runs on that
// object, and TakeResults detaches the curves before the destructor can free them. Both builder
// exports follow this path and write lag information back into the record. CastVarArray works
// separately, on curves whose lags differ by direction.
VariogramControl::VariogramControl(int nDir, int nVar, const int *measures) {
    SetSizes(nDir, nVar);
    for (int v = 0; v < nVariables; ++v)
        measure[v] = measures ? measures[v] : v + 1;
    Init();
}

VariogramControl::VariogramControl(int nVar, const int *measures)
    : VariogramControl(2, nVar, measures) {
    InitOrto();
}

VariogramControl::~VariogramControl() {
    // The base's own freeing: a derived class has already released what it added.
    VariogramControl::FreeMembers();
    delete[] azimuth;
    delete[] tolerance;
    delete[] measure;
}

// Clamps both counts to at least 1 and reallocates an array only when its count changes. New angle
// arrays hold zeros, so a caller that changes nDirections has to fill them afterwards. Measures
// carry over and added places get v + 1: growing {3, 5} to three variables gives {3, 5, 3}.
void VariogramControl::SetSizes(int nDir, int nVar) {
    nDir = std::max(nDir, 1);
    nVar = std::max(nVar, 1);
    if (nDir != nDirections || !azimuth) {
        float *newAzimuth = new float[nDir]();
        float *newTolerance = new float[nDir]();
        delete[] azimuth;
        delete[] tolerance;
        azimuth = newAzimuth;
        tolerance = newTolerance;
    }
    if (nVar != nVariables || !measure) {
        int32_t *newMeasure = new int32_t[nVar];
        for (int v = 0; v < nVar; ++v)
            newMeasure[v] = v < nVariables && measure ? measure[v] : v + 1;
        delete[] measure;
        measure = newMeasure;
    }
    nDirections = nDir;
    nVariables = nVar;
}

// Spreads the directions over the circle in whole degrees, as 360 / nDirections is an integer
// division. Four directions give 0, 90, 180 and 270 with tolerance 45; seven give steps of 51 up
// to 306 with tolerance 25.5.
void VariogramControl::Init() {
    const int s = 360 / nDirections;
    for (int i = 0; i < nDirections; ++i) {
        int a = s * i;
        if (a >= 360)
            a -= 360;
        azimuth[i] = static_cast<float>(a);
        tolerance[i] = s / 2.0f;
    }
}

// Init would place two directions at 0 and 180; these are at right angles instead.
void VariogramControl::InitOrto() {
    SetSizes(2, nVariables);
    azimuth[0] = 0;
    azimuth[1] = 90;
    tolerance[0] = 45;
    tolerance[1] = 45;
}

void VariogramControl::SetAzimuths(const float *values) {
    std::copy(values, values + nDirections, azimuth);
}

void VariogramControl::SetTolerances(const float *values) {
    std::copy(values, values + nDirections, tolerance);
}

void VariogramControl::SetTrimmingLimits(float low, float high) {
    trimLow = low;
    trimHigh = high;
}

VariogramControl &VariogramControl::operator=(const VariogramControl &other) {
    if (this == &other)
        return *this;
    trimLow = other.trimLow;
    trimHigh = other.trimHigh;
    // Must precede the setters, which copy nDirections elements into the arrays as they stand.
    SetSizes(other.nDirections, other.nVariables);
    SetAzimuths(other.azimuth);
    SetTolerances(other.tolerance);
    std::copy(other.measure, other.measure + nVariables, measure);
    return *this;
}

VariogramControl &VariogramControl::operator=(const VCData &data) {
    trimLow = data.trimLow;
    trimHigh = data.trimHigh;
    lag = data.lag;
    nLags = data.nLags;
    SetSizes(data.nDirections, data.nVariables);
    // Sets the defaults that remain when the record's azimuth or tolerance is null.
    Init();
    if (data.azimuth)
        SetAzimuths(data.azimuth);
    if (data.tolerance)
        SetTolerances(data.tolerance);
    // The record holds max(nDirections, nVariables) measures.
    if (data.measure)
        for (int v = 0; v < nVariables; ++v)
            measure[v] = static_cast<int32_t>(data.measure[v]);
    return *this;
}

// Ownership passes to the caller; the null left behind keeps FreeMembers from freeing the same
// curves.
float ***VariogramControl::TakeResults() {
    float ***taken = results;
    results = nullptr;
    return taken;
}

void VariogramControl::FreeMembers() {
    FreeVarArray(results, nDirections);
    results = nullptr;
    if (counts) {
        // The table of counts ends with a null pointer, so no size is needed.
        for (int32_t **c = counts; *c; ++c)
            delete[] * c;
        delete[] counts;
        counts = nullptr;
    }
    delete model;
    model = nullptr;
}

// ---- Exports ----

float ***VariogramIrregularlyBuilder(const TTable *table, VCData *data, ProgressCallback progress) {
    if (!table || !data)
        return nullptr;
    try {
        VariogramIrregularly variogram(1, 0.0f, nullptr);
        variogram = *data;
        if (variogram.VariogramBuilder(*table, progress) < 0)
            return nullptr;
        data->lag = variogram.lag;
        data->nLags = variogram.nLags;
        return variogram.TakeResults();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

float ***VariogramGriddedBuilder(const TNet *net, VCData *data) {
    if (!net || !data)
        return nullptr;
    try {
        VariogramRegularly variogram(1, nullptr);
        variogram = *data;
        if (variogram.VariogramBuilder(*net) < 0)
            return nullptr;
        // The old array is freed with delete[], so the record must hold null or an array from
        // new[] here.
        delete[] data->lagPerDirection;
        data->lagPerDirection = variogram.TakeLagPerDirection();
        data->nLags = variogram.nLags;
        return variogram.TakeResults();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Resamples every curve to the smallest lag. On success the input is freed and nLags and lags[0]
// describe the new array; on an early return the input comes back untouched. Either way the caller
// continues with the returned pointer.
float ***CastVarArray(float ***values, float *lags, int nVariables, int nDirections, int &nLags) {
    if (!values || !lags || nVariables < 1 || nDirections < 1)
        return values;
    float lmin = lags[0], lmax = lags[0];
    for (int l = 1; l < nDirections; ++l) {
        lmin = std::min(lmin, lags[l]);
        lmax = std::max(lmax, lags[l]);
    }
    const int n = nLags;
    if (!(lmin > 0.0f) || n < 1)
        return values;
    // With lags 10 and 20 and n = 5 this is (100 - 1) / 10, truncated to 9 points.
    const int m = ovnumerics_detail::TruncToInt((lmax * n - 1) / lmin);
    if (m < 1)
        return values;
    float ***cast = new float **[nVariables + 1]();
    for (int v = 0; v < nVariables; ++v) {
        cast[v] = new float *[nDirections]();
        for (int l = 0; l < nDirections; ++l) {
            cast[v][l] = new float[m];
            std::fill(cast[v][l], cast[v][l] + m, -100000.0f);
            // Points beyond a direction's own reach keep -100000: in that example the first
            // direction is filled for t = 0 to 5 only, the second for all 9.
            for (int t = 0; t < m && t * lmin <= n * lags[l]; ++t)
                cast[v][l][t] =
                    LinearInterpolation(values[v][l], 0.0f, t * lmin, lags[l], n, -100000.0f);
        }
    }
    FreeVarArray(values, nDirections);
    nLags = m;
    lags[0] = lmin;
    return cast;
}
