// Cross sections: grid values sampled at even intervals along a polyline, with the distance
// along the line and the length over the surface; and the sampling of a grid held in memory
// along a great circle, with its bilinear sampler.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "earth_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr ApiErrorCode kTooFewVertices = OV_API_ERROR(0x101);
constexpr ApiErrorCode kNoMemory = OV_API_ERROR(OV_ERR_MEMORY);
constexpr ApiErrorCode kBadArgument = OV_API_ERROR(OV_ERR_INVALID);
// Stands for a missing value in the samples. TrueDistances compares with it exactly, so it must be
// stored as this same float.
constexpr float kNoValue = -1e37f;

// Metres per unit of the lengths a cross section measures over the surface; 0 for codes
// that are no such length.
double MetresPerUnit(int32_t code) {
    switch (code) {
    case 0: return 1609.344;
    case 1: return 1000;
    case 2: return 0.0254;
    case 3: return 0.3048;
    case 4: return 0.9144;
    case 5: return 0.001;
    case 6: return 0.01;
    case 7: return 1;
    case 8: return 0.30480060960121924;
    case 9: return 1852;
    case 30: return 0.201168;
    case 31: return 20.1168;
    case 32: return 5.0292;
    default: return 0;
    }
}

// Units per metre, as the table gives them rather than 1 / metres.
double UnitsPerMetre(int32_t code) {
    switch (code) {
    case 0: return 0.0006213711922373339;
    case 1: return 0.001;
    case 2: return 39.37007874015748;
    case 3: return 3.280839895013123;
    case 4: return 1.0936132983377078;
    case 5: return 1000;
    case 6: return 100;
    case 7: return 1;
    case 8: return 3.2808333333333333;
    case 9: return 0.0005399568034557236;
    case 30: return 4.970969537898672;
    case 31: return 0.049709695378986715;
    case 32: return 0.19883878151594686;
    default: return 0;
    }
}

// The first entry is the start of the line, with length 0. Samples are placed by going back from
// the end vertex along the bearing, so x takes the sine and y the cosine.
struct Segment {
    double x, y, length, bearing; // the vertex it ends at; bearing clockwise from +Y
};

// A failed lookup and a cell whose value isn't a number both become kNoValue, so one bad point
// doesn't end the section.
float ValueAt(GridHeader *grid, double x, double y) {
    int32_t kind = 0;
    double value = 0;
    const char *text = nullptr;
    if (ovGetGridValue(x, y, grid, &kind, &value, &text) != 0 || kind != OV_VALUE_NUMBER)
        return kNoValue;
    return static_cast<float>(value);
}

// Appends samples and silently drops those beyond the room, which guards the caller's array
// against an extra step caused by rounding.
class Writer {
public:
    Writer(GridHeader *grid, XSectionSample *samples, uint32_t room)
        : grid_(grid), samples_(samples), room_(room) {}
    void Put(double x, double y, double distance) {
        if (count_ >= room_)
            return;
        XSectionSample &s = samples_[count_++];
        s.value = ValueAt(grid_, x, y);
        s.distance = static_cast<float>(distance);
        s.x = static_cast<float>(x);
        s.y = static_cast<float>(y);
    }
    uint32_t Count() const { return count_; }

private:
    GridHeader *grid_;
    XSectionSample *samples_;
    uint32_t room_;
    uint32_t count_ = 0;
};

// Adds up the length over the surface from the flat distance and the height difference between
// neighbouring samples. If either unit isn't a known length, the trueDistance fields are left as
// they came.
void TrueDistances(const GridHeader &grid, XSectionSample *samples, uint32_t count) {
    const int32_t zUnits = grid.numericInfo ? grid.numericInfo->zUnitsCode : -1;
    const int32_t units = grid.unitsCode;
    if (MetresPerUnit(zUnits) == 0 || MetresPerUnit(units) == 0 || count == 0)
        return;
    // Brings heights into the units of the distances: heights of code 3 on a grid of code 1 get
    // 0.3048 * 0.001 = 0.0003048, so 1000 becomes 0.3048. Equal codes use exactly 1, free of
    // rounding.
    const double zFactor = zUnits == units ? 1.0 : MetresPerUnit(zUnits) * UnitsPerMetre(units);
    samples[0].trueDistance = 0;
    for (uint32_t k = 1; k < count; ++k) {
        // The copy of the earlier sample already holds its running length, so the loop has to go
        // forward.
        const XSectionSample a = samples[k - 1], b = samples[k];
        // A gap resets the sum: after a missing value, the length counts from 0 again at the first
        // valid sample.
        if (a.value == kNoValue || b.value == kNoValue) {
            samples[k].trueDistance = 0;
            continue;
        }
        const double dd = double{b.distance} - a.distance;
        const double dz = (double{b.value} - a.value) * zFactor;
        samples[k].trueDistance = static_cast<float>(a.trueDistance + std::sqrt(dd * dd + dz * dz));
    }
}

} // namespace

extern "C" {

// On entry *sampleCount is the number n of intervals and samples must have room for n + 1 entries;
// on return it is the number written. Distances are in the units of the vertices.
BVTERRA_API ApiErrorCode ovXSection(GridHeader *grid, int32_t *vertexCount, const double *vertices,
                                    uint32_t *sampleCount, XSectionSample *samples) {
    if (!vertexCount)
        return terra::Fail(kBadArgument);
    if (*vertexCount < 2)
        return terra::Fail(kTooFewVertices);
    if (!grid || !vertices || !sampleCount || *sampleCount == 0 || !samples)
        return terra::Fail(kBadArgument);
    const auto vertexTotal = static_cast<size_t>(*vertexCount);
    std::vector<Segment> segments;
    try {
        segments.resize(vertexTotal);
    } catch (const std::bad_alloc &) {
        return terra::Fail(kNoMemory);
    }
    double total = 0;
    segments[0] = {vertices[0], vertices[1], 0, 0};
    for (size_t i = 1; i < vertexTotal; ++i) {
        const double x = vertices[2 * i], y = vertices[2 * i + 1];
        const double dx = x - segments[i - 1].x, dy = y - segments[i - 1].y;
        // The arguments of atan2 are swapped on purpose to measure from +Y: dx = 1, dy = 0 gives a
        // quarter turn clockwise.
        segments[i] = {x, y, std::sqrt(dx * dx + dy * dy), std::atan2(dx, dy)};
        total += segments[i].length;
    }
    const uint32_t n = *sampleCount;
    const double step = total / n;
    Writer out(grid, samples, n + 1);
    const Segment &first = segments[0], &last = segments[vertexTotal - 1];
    // Holds for n = 1 and for a line of length 0. The latter would give a step of 0, with which
    // the loop for longer lines would never end.
    if (total <= step) {
        out.Put(first.x, first.y, 0);
        out.Put(last.x, last.y, total);
    } else if (vertexTotal == 2) {
        // Each sample from its own index, so that all n + 1 of them are written.
        for (uint32_t i = 0; i <= n; ++i) {
            const double back = total - i * step;
            out.Put(last.x - back * std::sin(last.bearing), last.y - back * std::cos(last.bearing),
                    i * step);
        }
    } else {
        // carry is the length covered since the last sample. Starting it at a full step puts the
        // first sample on the first vertex, at distance 0.
        double carry = step, distance = 0;
        for (size_t i = 1; i < vertexTotal; ++i) {
            const Segment &s = segments[i];
            double left = s.length;
            // Lengths 3 and 5 with n = 4 give a step of 2. The first segment takes samples at 0
            // and 2 and leaves 1 in carry; the second takes its first sample 1 past the vertex,
            // with back = 5 - 2 + 1 = 4, and then those at 6 and 8.
            while (step - carry <= left) {
                const double back = left - step + carry;
                left -= step - carry;
                carry = 0;
                out.Put(s.x - back * std::sin(s.bearing), s.y - back * std::cos(s.bearing),
                        distance);
                distance += step;
            }
            // The unsampled rest goes on to the next segment, so spacing runs evenly around the
            // corners. It also adds up over segments shorter than a step.
            carry += left;
        }
    }
    *sampleCount = out.Count();
    TrueDistances(*grid, samples, out.Count());
    return 0;
}

// Expects values row by row, nrows * ncols of them, with the first row at ymax. Points off the
// grid and cells without a valid corner give -1e37.
BVTERRA_API double GetBilinearValue(const GridHeader *grid, const float *values, double x,
                                    double y) {
    if (!grid || !values || !grid->numericInfo || !(grid->cellSize > 0))
        return -1e37;
    const int32_t ncols = grid->ncols, nrows = grid->nrows;
    const double u = (x - grid->xmin) / grid->cellSize, v = (grid->ymax - y) / grid->cellSize;
    // Truncation toward zero: a point less than a cell outside the first column or row is
    // extrapolated from the first cell.
    if (!(u > -1 && v > -1 && u < ncols && v < nrows))
        return -1e37;
    int32_t c = static_cast<int32_t>(u), r = static_cast<int32_t>(v);
    double wx = u - c, wy = v - r;
    // Past the last column's node there is no right neighbour, so the value there is held: with 10
    // columns, u = 9.4 becomes c = 8 with weight 1, which is column 9.
    if (c == ncols - 1 && ncols > 1) {
        c = ncols - 2;
        wx = 1;
    }
    if (r == nrows - 1 && nrows > 1) {
        r = nrows - 2;
        wy = 1;
    }
    // With a single row or column both neighbours are the same one, and the read stays inside the
    // array.
    const int32_t c1 = std::min(c + 1, ncols - 1), r1 = std::min(r + 1, nrows - 1);
    const double zMin = grid->numericInfo->zMin, zMax = grid->numericInfo->zMax;
    double corner[4] = {values[size_t(r) * ncols + c], values[size_t(r) * ncols + c1],
                        values[size_t(r1) * ncols + c], values[size_t(r1) * ncols + c1]};
    double sum = 0;
    int valid = 0;
    // A value outside zMin to zMax counts as missing, and so does NaN.
    for (double z : corner)
        if (z >= zMin && z <= zMax) {
            sum += z;
            ++valid;
        }
    if (valid == 0)
        return -1e37;
    // Missing corners take the mean of the valid ones: 10, 20, 30 and a gap give 20 for the gap,
    // so the edges of holes still get a value.
    for (double &z : corner)
        if (!(z >= zMin && z <= zMax))
            z = sum / valid;
    return (1 - wy) * ((1 - wx) * corner[0] + wx * corner[1]) +
           wy * ((1 - wx) * corner[2] + wx * corner[3]);
}

// On success the caller owns both arrays and releases them with free. They are cleared first, so
// any early return leaves null pointers and a count of 0. spacing and the distances are in the
// unit of kNormalEarthRadius.
BVTERRA_API void GetValuesAlongGeodesic(double x1, double y1, double x2, double y2,
                                        double spacing, float **distances, float **values,
                                        uint32_t *count, const GridHeader *grid,
                                        const float *gridValues) {
    if (distances)
        *distances = nullptr;
    if (values)
        *values = nullptr;
    if (count)
        *count = 0;
    // The path is stepped in x, so its ends must differ there.
    if (!distances || !values || !count || x1 == x2 || !(spacing > 0))
        return;
    constexpr double rho = terra::kNormalEarthRadius;
    double nx, ny, nz;
    terra::GetGeodesicNormal(&nx, &ny, &nz, x1, y1, x2, y2);
    // The share of the length along the starting latitude in the length of the whole path.
    // Dividing by it below turns the x span into about the full length over spacing, plus one for
    // the start: length 100 at spacing 10 gives 11 samples.
    const double ratio = terra::GetGeodesicLength(x1, y1, x2, y1, rho) /
                         terra::GetGeodesicLength(x1, y1, x2, y2, rho);
    const double degree = terra::GetGeodesicLength(x1, y1, x1 + 1, y1, rho);
    const double samples = std::fabs(x2 - x1) * degree / (ratio * spacing) + 1;
    // Turns away NaN and infinity, and keeps the cast to uint32_t in range.
    if (!(samples >= 1 && samples < 1e9))
        return;
    const auto m = static_cast<uint32_t>(samples);
    auto *d = static_cast<float *>(std::malloc(sizeof(float) * m));
    auto *v = static_cast<float *>(std::malloc(sizeof(float) * m));
    // free accepts null, so this serves whichever allocation failed.
    if (!d || !v) {
        std::free(d);
        std::free(v);
        return;
    }
    d[0] = 0;
    v[0] = static_cast<float>(GetBilinearValue(grid, gridValues, x1, y1));
    // m samples have m - 1 gaps between them, which brings the last one to x2; a single sample has
    // no gap to divide by.
    const double lonStep = m > 1 ? (x2 - x1) / (m - 1) : 0;
    const double lo = std::min(y1, y2), hi = std::max(y1, y2);
    double x = x1;
    for (uint32_t k = 1; k < m; ++k) {
        x += lonStep;
        const double y = std::clamp(terra::GetGeodesicLatitude(x, x1, y1, x2, y2, nx, ny, nz), lo, hi);
        // Measured from the start each time instead of summed, so rounding doesn't build up along
        // the path.
        d[k] = static_cast<float>(terra::GetGeodesicLength(x1, y1, x, y, rho));
        v[k] = static_cast<float>(GetBilinearValue(grid, gridValues, x, y));
    }
    *distances = d;
    *values = v;
    *count = m;
}

} // extern "C"

BVTERRA_TWIN(ovXSectionStdCall, ovXSection)
