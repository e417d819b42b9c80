// The variogram request and model records and their heap forms.
#include "records.h"

#include <algorithm>

namespace {

// Keeps copy counts within the tables of six; a negative count becomes 0 and copies nothing.
int Clamp6(int n) {
    return std::clamp(n, 0, 6);
}

} // namespace

// The old arrays are freed first, so the record's pointers must be null or own heap arrays on
// entry.
void VCDSet(VCData *data, const VCD_Trans *request) {
    DelVCD(data);
    data->nDirections = request->nDirections;
    data->nVariables = request->nVariables;
    data->nLags = request->nLags;
    data->lag = request->lag;
    data->trimLow = request->trimLow;
    data->trimHigh = request->trimHigh;
    const int directions = Clamp6(request->nDirections);
    const int measures = Clamp6(std::max(request->nDirections, request->nVariables));
    // At least one zeroed element is allocated, so the pointer is non-null even with no
    // directions.
    data->azimuth = new float[std::max(directions, 1)]();
    data->tolerance = new float[std::max(directions, 1)]();
    data->measure = new float[std::max(measures, 1)]();
    CopyFirst(data->azimuth, request->azimuth, directions);
    CopyFirst(data->tolerance, request->tolerance, directions);
    CopyFirst(data->measure, request->measure, measures);
}

void DelVCD(VCData *data) {
    delete[] data->azimuth;
    delete[] data->tolerance;
    delete[] data->measure;
    // Nulling the pointers makes a second call harmless and lets VCDSet or VCDInitOrto refill the
    // record.
    data->azimuth = nullptr;
    data->tolerance = nullptr;
    data->measure = nullptr;
}

void VCDInitOrto(VCData *data) {
    DelVCD(data);
    data->nDirections = 2;
    data->nVariables = 1;
    data->lag = 0;
    data->azimuth = new float[2]{0, 90};
    // Taken as half-openings, as in the scattered-point builder, 45 degrees around azimuths 0 and
    // 90 spans -45 to 135, half a circle, so a pair falls in a class in at least one of its two
    // orientations.
    data->tolerance = new float[2]{45, 45};
    data->trimLow = -1e10f;
    data->trimHigh = 1e10f;
}

// Replaces the record's arrays with tables of six whatever the count, the unused entries being
// zero. Pointers must be null or owned on entry, since they are freed first.
void OVDSet(OVData *data, const OVD_Trans *model) {
    DelOVD(*data);
    data->type = new int32_t[6]();
    data->range = new float[6]();
    data->sill = new float[6]();
    data->angle = new float[6]();
    data->ratio = new float[6]();
    data->nStructures = model->nStructures;
    data->nugget = model->nugget;
    const int n = Clamp6(model->nStructures);
    CopyFirst(data->type, model->type, n);
    CopyFirst(data->range, model->range, n);
    CopyFirst(data->sill, model->sill, n);
    CopyFirst(data->angle, model->angle, n);
    CopyFirst(data->ratio, model->ratio, n);
    data->anisotropic = model->anisotropic;
}

void DelOVD(OVData &data) {
    delete[] data.type;
    delete[] data.range;
    delete[] data.sill;
    delete[] data.angle;
    delete[] data.ratio;
    // Nulled so that the record can be freed again or refilled; the null type also tells OVDGet
    // and the VariogramModel constructor that there are no arrays to read.
    data.type = nullptr;
    data.range = nullptr;
    data.sill = nullptr;
    data.angle = nullptr;
    data.ratio = nullptr;
}

void OVDGet(OVD_Trans *model, const OVData *data) {
    model->nStructures = data->nStructures;
    model->nugget = data->nugget;
    const int n = Clamp6(data->nStructures);
    // Type stands for all five arrays, which are expected to exist together. Without them, the
    // target's tables keep their previous contents.
    if (data->type) {
        CopyFirst(model->type, data->type, n);
        CopyFirst(model->range, data->range, n);
        CopyFirst(model->sill, data->sill, n);
        CopyFirst(model->angle, data->angle, n);
        CopyFirst(model->ratio, data->ratio, n);
    }
    model->anisotropic = data->anisotropic;
}

void OVDFromModel(const VariogramModel *model, OVDataFitted *data) {
    const int n = Clamp6(model->nStructures);
    // New arrays hold just the structures in use, not six as in OVDSet, with one element as the
    // minimum. Arrays already present are reused and must have room for n entries.
    const int size = std::max(n, 1);
    if (!data->type)
        data->type = new int32_t[size]();
    if (!data->range)
        data->range = new float[size]();
    if (!data->sill)
        data->sill = new float[size]();
    if (!data->angle)
        data->angle = new float[size]();
    if (!data->ratio)
        data->ratio = new float[size]();
    data->nStructures = model->nStructures;
    data->nugget = model->nugget;
    CopyFirst(data->type, model->type, n);
    CopyFirst(data->range, model->range, n);
    CopyFirst(data->sill, model->sill, n);
    CopyFirst(data->angle, model->angle, n);
    CopyFirst(data->ratio, model->ratio, n);
    data->anisotropic = model->anisotropic;
    data->status = model->status;
}

// Frees a table indexed by variable, direction and class. The outer array must end with a null
// pointer, which stops the loop, and nDirections must match the count used at allocation.
void FreeVarArray(float ***values, int nDirections) {
    if (!values)
        return;
    for (float ***v = values; *v; ++v) {
        for (int d = 0; d < nDirections; ++d)
            delete[](*v)[d];
        // The rows go first, because their pointers are stored in this array.
        delete[] * v;
    }
    delete[] values;
}
