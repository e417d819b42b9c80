// The nested variogram model: editing and evaluation, accumulated in f32.
#include <algorithm>
#include <cmath>

#include "records.h"

namespace {

// A float constant, because a double one would promote the angle conversions below to double and
// change the last digits of the results.
constexpr float kPi = 3.14159265358979323846f;

} // namespace

// Zero-fills all five tables, so an unset slot has type 0, which evaluation skips. Old pointers
// are overwritten without being freed, so this belongs only in constructors, once per object.
void VariogramModel::Allocate() {
    type = new int32_t[kMaxStructures]();
    range = new float[kMaxStructures]();
    sill = new float[kMaxStructures]();
    angle = new float[kMaxStructures]();
    ratio = new float[kMaxStructures]();
}

VariogramModel::VariogramModel() {
    Allocate();
}

VariogramModel::VariogramModel(const OVData *data) {
    Allocate();
    // The clamp keeps the copies and later loops within the tables. If the record has no arrays,
    // the count stands over zeroed types, and the model evaluates to its nugget alone.
    nStructures = std::clamp(data->nStructures, 0, kMaxStructures);
    nugget = data->nugget;
    if (data->type) {
        CopyFirst(type, data->type, nStructures);
        CopyFirst(range, data->range, nStructures);
        CopyFirst(sill, data->sill, nStructures);
        CopyFirst(angle, data->angle, nStructures);
        CopyFirst(ratio, data->ratio, nStructures);
    }
    anisotropic = data->anisotropic;
}

VariogramModel::VariogramModel(const VariogramModel &other) {
    // The assignment that follows copies into existing tables, so they must be allocated first.
    Allocate();
    *this = other;
}

VariogramModel::~VariogramModel() {
    delete[] type;
    delete[] range;
    delete[] sill;
    delete[] angle;
    delete[] ratio;
}

VariogramModel &VariogramModel::operator=(const VariogramModel &other) {
    if (this == &other)
        return *this;
    nStructures = other.nStructures;
    nugget = other.nugget;
    status = other.status;
    anisotropic = other.anisotropic;
    // Only the slots in use are copied. Later slots may keep old values, which is harmless because
    // AddStructure sets every field of the slot it opens.
    CopyFirst(type, other.type, nStructures);
    CopyFirst(range, other.range, nStructures);
    CopyFirst(sill, other.sill, nStructures);
    CopyFirst(angle, other.angle, nStructures);
    CopyFirst(ratio, other.ratio, nStructures);
    return *this;
}

// Returns 0 and leaves the model unchanged when the tables are full or the type is above 7.
int VariogramModel::AddStructure(int t) {
    if (nStructures >= kMaxStructures || t > 7)
        return 0;
    type[nStructures] = t;
    range[nStructures] = 1;
    sill[nStructures] = 1;
    angle[nStructures] = 0;
    ratio[nStructures] = 1;
    ++nStructures;
    return 1;
}

// Closes the gap by shifting later structures down, so their indices drop by one: removing index 1
// of three moves structure 2 to 1. The last remaining structure can't be removed.
int VariogramModel::RemoveStructure(int index) {
    if (index < 0 || index >= nStructures || nStructures <= 1)
        return 0;
    for (int k = index; k + 1 < nStructures; ++k) {
        type[k] = type[k + 1];
        range[k] = range[k + 1];
        sill[k] = sill[k + 1];
        angle[k] = angle[k + 1];
        ratio[k] = ratio[k + 1];
    }
    --nStructures;
    return 1;
}

// The nugget belongs to the whole model, so setting any one structure replaces it for all of them.
int VariogramModel::SetStructure(int index, int t, float r, float s, float a, float q, float n) {
    if (index < 0 || index >= nStructures)
        return 0;
    type[index] = t;
    range[index] = r;
    sill[index] = s;
    angle[index] = a;
    ratio[index] = q;
    nugget = n;
    return 1;
}

// The shape of structure k at distance h. A power exponent of 2 or more is lowered to 2 in the
// model itself.
float VariogramModel::Shape(int k, float h) {
    const float x = h / range[k];
    switch (type[k]) {
    case 1:
        // Reaches the sill smoothly at x = 1 and stays there; at x = 0.5 it gives 0.5 * 2.75 / 2 =
        // 0.6875.
        return x < 1.0f ? x * (3.0f - x * x) / 2.0f : 1.0f;
    case 2:
        return 1.0f - std::exp(-x);
    case 3:
        return 1.0f - std::exp(-x * x);
    case 4:
        if (range[k] >= 2.0f)
            range[k] = 2.0f;
        return std::pow(h, range[k]);
    case 5:
        // sin(x) / x would be 0 / 0 at zero distance, so the limit of the shape, 0, is returned
        // instead.
        return x >= 1e-10f ? 1.0f - std::sin(x) / x : 0.0f;
    case 6:
        return x < 1.0f ? 2.0f * x - x * x : 1.0f;
    case 7:
        return x * x / (1.0f + x * x);
    default:
        return 0.0f;
    }
}

// Ignores angle and ratio, treating each structure as if it had the same range in every direction.
float VariogramModel::OmniDirVarModel(float h) {
    float value = nugget;
    for (int k = 0; k < nStructures; ++k)
        if (type[k] >= 1 && type[k] <= 7)
            value += sill[k] * Shape(k, h);
    return value;
}

void VariogramModel::OmniDirVarModelPoints(int n, const float *h, float *out) {
    for (int i = 0; i < n; ++i)
        out[i] = OmniDirVarModel(h[i]);
}

float VariogramModel::AnisVarModel(float dx, float dy) {
    // Offsets shorter than about 0.003 count as zero distance, where only the nugget remains.
    if (dx * dx + dy * dy < 1e-5f)
        return nugget;
    float value = nugget;
    for (int k = 0; k < nStructures; ++k) {
        if (type[k] < 1 || type[k] > 7)
            continue;
        // Turns an azimuth, clockwise from the y axis, into an angle counterclockwise from the x
        // axis: azimuth 0 gives 90 degrees, so u runs along dy.
        const float theta = (90.0f - angle[k]) * kPi / 180.0f;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        const float u = dx * c + dy * s;
        // Dividing by the ratio stretches distance across the axis: with ratio 0.5, an offset of 3
        // counts as 6, so a bounded shape levels off at half its range there.
        const float v = (-dx * s + dy * c) / ratio[k];
        const float h2 = u * u + v * v;
        const float h = h2 > 1e-5f ? std::sqrt(h2) : 0.0f;
        value += sill[k] * Shape(k, h);
    }
    return value;
}

// Distances are laid out along one azimuth, so sine gives the x part and cosine the y part;
// azimuth 90 moves along x only.
void VariogramModel::AnisVarModelPoints(int n, float azimuth, const float *h, float *out) {
    const float a = azimuth * kPi / 180.0f;
    const float s = std::sin(a);
    const float c = std::cos(a);
    for (int i = 0; i < n; ++i)
        out[i] = AnisVarModel(h[i] * s, h[i] * c);
}
