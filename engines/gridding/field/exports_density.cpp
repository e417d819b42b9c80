// ovKernelSmoothing: point density.
#include "export_frame.h"
#include "field_units.h"
#include "ovfield/ovfield.h"

#include <cmath>

namespace field {
namespace {

// Keys of the metadata entries. The sibling exports repeat the same names with the same numbers,
// so a key changed here has to change there as well.
enum : int32_t {
    kZColumn = 7,
    kCellSize = 8,
    kSearchRadius = 9,
    kExponent = 10,
    kMinPoints = 14,
    kMaxPoints = 15,
};

constexpr char kDensityMethod[] = "Kernel Smoothing (2.5)";
const double kPi = 4.0 * std::atan(1.0);

// The area of the search circle in the area unit: measured on the sphere in metres for
// longitude/latitude points, else taken in coordinate units as square metres.
double AreaDivisor(const PointFileHeader &header, const std::string &coordSys, double radius,
                   int32_t areaUnit) {
    // The factor turns square metres into the wanted unit, so it applies to both branches below.
    const double factor = AreaUnitFactor(areaUnit);
    if (IsLongLatCoordSys(coordSys)) {
        const double cx = (header.xmin + header.xmax) / 2, cy = (header.ymin + header.ymax) / 2;
        // For longitude/latitude points the radius is in degrees, so one radius east and one north
        // of the extent's centre are measured in metres and the circle is treated as an ellipse of
        // area pi * east * north. At latitude 60 a small radius reaches about half as far east as
        // north.
        const double east = GreatCircleDistance(cx, cy, cx + radius, cy);
        const double north = GreatCircleDistance(cx, cy, cx, cy + radius);
        return factor * north * east * kPi;
    }
    // With area unit 6 (hectares) and a radius of 100 this is 0.0001 * 100 * 100 * pi, about 3.14.
    return factor * radius * radius * kPi;
}

ApiErrorCode PointDensity(const char *pointFile, const char *output, double cellSize, double radius,
                          double exponent, int32_t minPoints, int32_t maxPoints, int32_t areaUnit,
                          int32_t kernel, ProgressCallback progress) {
    PointFileHeader header;
    GriddingJob *job;
    if (ApiErrorCode rc = BeginJob(pointFile, progress, &header, &job))
        return rc;
    // A cell of no size would never lay out a grid.
    if (!(cellSize > 0))
        return kBadCellSize;

    TakeHeaderTexts(job, header, output);
    job->cellSize = cellSize;
    job->searchRadius = radius;
    // This method takes no display radius of its own, so the search radius serves as both.
    job->displayRadius = radius;
    job->exponent = exponent;
    job->minPoints = static_cast<uint16_t>(minPoints);
    job->maxPoints = static_cast<uint16_t>(maxPoints);
    // Only the low byte of kernel is kept.
    job->densityKernel = static_cast<uint8_t>(kernel & 0xFF);
    // 2 selects density; the inverse distance export sets 1 in the same field.
    job->inverseDistanceOrDensity = 2;
    job->sectors = 1;
    job->metric = 1;
    // AreaDivisor is given job->coordSys, so TakeHeaderTexts must have run. The area travels in
    // factor, the field that holds the radius multiplier for inverse distance.
    job->factor = AreaDivisor(header, job->coordSys, radius, areaUnit);
    // Replaces the z unit name just copied from the header, because the cells hold a density per
    // area unit. Moved above TakeHeaderTexts, it would be overwritten.
    job->zUnitName = AreaUnitName(areaUnit);
    if (ApiErrorCode rc = RunJob(job))
        return rc;

    Metadata meta(job->outputPath, kDensityMethod, header);
    meta.Text(kZColumn, FieldText(header.zColumn, sizeof header.zColumn));
    meta.Real(kCellSize, cellSize);
    meta.Real(kSearchRadius, radius);
    meta.Real(kExponent, exponent);
    meta.Integer(kMinPoints, minPoints);
    meta.Integer(kMaxPoints, maxPoints);
    meta.Close();
    return 0;
}

} // namespace
} // namespace field

extern "C" {

OVFIELD_API ApiErrorCode ovKernelSmoothing(const char *pointFile, const char *output,
                                           double cellSize, double radius, double exponent,
                                           int32_t minPoints, int32_t maxPoints, int32_t areaUnit,
                                           int32_t kernel, ProgressCallback progress) {
    return field::Guarded([&] {
        return field::PointDensity(pointFile, output, cellSize, radius, exponent, minPoints,
                                   maxPoints, areaUnit, kernel, progress);
    });
}

// The alias attribute needs the assembler name of its target, which is the plain function name
// only because of extern "C".
OVFIELD_API decltype(ovKernelSmoothing) ovKernelSmoothingStdCall
    __attribute__((alias("ovKernelSmoothing")));

} // extern "C"
