// ovInvDistWeighting and ovRectangularInterpolation.
#include "export_frame.h"
#include "ovfield/ovfield.h"

namespace field {
namespace {

// kWeightingBasis is a metadata key although its number lies among the catalogue texts; the two
// texts it can hold are kTextSearchRadius and kTextFurthestPoint.
enum : int32_t {
    kZColumn = 7,
    kCellSize = 8,
    kSearchRadius = 9,
    kExponent = 10,
    kDisplayRadius = 11,
    kOrientation = 12,
    kRadiusMultiplier = 13,
    kMinPoints = 14,
    kMaxPoints = 15,
    kSectorCount = 16,
    kWeightingBasis = 1809,
    kTextInverseDistance = 1801,
    kTextRectangular = 1802,
    kTextSearchRadius = 1810,
    kTextFurthestPoint = 1811,
};

// The cell size and search radius checks the two methods share.
ApiErrorCode CheckCellAndRadius(double cellSize, double searchRadius, double diagonal) {
    // An extent of 30 by 40 has a diagonal of 50, so cells up to 25 and search radii up to 500
    // pass. When all points coincide the diagonal is 0 and no cell size is accepted.
    if (!(cellSize > 0 && cellSize <= diagonal / 2))
        return kBadCellSize;
    if (!(searchRadius > 0 && searchRadius <= 10 * diagonal))
        return kBadSearchRadius;
    return 0;
}

// Validates against the extent of the points, splits the multiplier argument into a factor and a
// mode, fills the job, and writes the metadata only when the run has succeeded.
ApiErrorCode InverseDistance(const char *pointFile, const char *output, double cellSize,
                             double searchRadius, double exponent, double displayRadius,
                             double orientation, double multiplier, int32_t minPoints,
                             int32_t maxPoints, int32_t sectors, ProgressCallback progress) {
    PointFileHeader header;
    GriddingJob *job;
    if (ApiErrorCode rc = BeginJob(pointFile, progress, &header, &job))
        return rc;
    // The extent comes from the file's header, which is why the points are read before the
    // arguments are checked.
    const double diagonal = ExtentDiagonal(header);
    if (ApiErrorCode rc = CheckCellAndRadius(cellSize, searchRadius, diagonal))
        return rc;
    // The ranges include both ends. Since minPoints <= maxPoints <= 65535 and sectors is at most
    // 100, the casts to uint16_t below lose nothing.
    if (!(exponent >= 1 && exponent <= 10) ||
        !(displayRadius >= cellSize && displayRadius <= diagonal / 2) ||
        !(orientation >= 0 && orientation <= 360) || minPoints < 1 || maxPoints < minPoints ||
        maxPoints > 65535 || sectors < 1 || sectors > 100)
        return kBadArgument;
    // Comes after the range check, so a display radius above half the diagonal is refused even
    // where this line would have cut it back.
    if (displayRadius > searchRadius)
        displayRadius = searchRadius;
    // Lifts smaller values to 1.01 instead of refusing them. NaN fails the comparison too and also
    // becomes 1.01.
    if (!(multiplier >= 1.01))
        multiplier = 1.01;
    // One argument carries two settings. Up to 100 it multiplies the search radius; above 100 it
    // refers to the furthest point and has 100 added. So 1.5 gives factor 1.5 with radiusMode 1,
    // and 101.5 gives factor 1.5 with radiusMode 0.
    const bool fromSearchRadius = multiplier <= 100;
    const double factor = fromSearchRadius ? multiplier : multiplier - 100;

    job->cellSize = cellSize;
    job->searchRadius = searchRadius;
    job->exponent = exponent;
    job->displayRadius = displayRadius;
    job->factor = factor;
    job->radiusMode = fromSearchRadius ? 1 : 0;
    job->sectors = static_cast<uint16_t>(sectors);
    job->orientation = orientation;
    job->minPoints = static_cast<uint16_t>(minPoints);
    job->maxPoints = static_cast<uint16_t>(maxPoints);
    job->inverseDistanceOrDensity = 1;
    job->metric = 1;
    // Also stores the output path, without which RunJob returns kOutputCreate at once.
    TakeHeaderTexts(job, header, output);
    if (ApiErrorCode rc = RunJob(job))
        return rc;

    Metadata meta(job->outputPath, CatalogueText(kTextInverseDistance).c_str(), header);
    meta.Text(kZColumn, FieldText(header.zColumn, sizeof header.zColumn));
    meta.Real(kCellSize, cellSize);
    meta.Real(kSearchRadius, searchRadius);
    meta.Real(kExponent, exponent);
    meta.Real(kDisplayRadius, displayRadius);
    meta.Real(kOrientation, orientation);
    // Records the factor with the 100 already taken off, so it can only be read together with the
    // weighting basis in the next entry.
    meta.Real(kRadiusMultiplier, factor);
    meta.Text(kWeightingBasis,
              CatalogueText(fromSearchRadius ? kTextSearchRadius : kTextFurthestPoint));
    meta.Integer(kMinPoints, minPoints);
    meta.Integer(kMaxPoints, maxPoints);
    meta.Integer(kSectorCount, sectors);
    meta.Close();
    return 0;
}

// Takes just a cell size and a search radius from the caller; the other search settings are
// constants, so there is nothing more to check.
ApiErrorCode Rectangular(const char *pointFile, const char *output, double cellSize,
                         double searchRadius, ProgressCallback progress) {
    PointFileHeader header;
    GriddingJob *job;
    if (ApiErrorCode rc = BeginJob(pointFile, progress, &header, &job))
        return rc;
    if (ApiErrorCode rc = CheckCellAndRadius(cellSize, searchRadius, ExtentDiagonal(header)))
        return rc;

    job->cellSize = cellSize;
    job->searchRadius = searchRadius;
    job->exponent = 2.0;
    // Equal to the search radius, so the cut-back the other methods need does not arise.
    job->displayRadius = searchRadius;
    job->factor = 1.01;
    job->sectors = 4;
    job->minPoints = 1;
    job->maxPoints = 1;
    // This flag selects the method; inverseDistanceOrDensity keeps the value of a fresh job.
    job->rectangular = 1;
    job->metric = 1;
    TakeHeaderTexts(job, header, output);
    if (ApiErrorCode rc = RunJob(job))
        return rc;

    // Only the two values the caller chose are recorded, not the fixed settings.
    Metadata meta(job->outputPath, CatalogueText(kTextRectangular).c_str(), header);
    meta.Text(kZColumn, FieldText(header.zColumn, sizeof header.zColumn));
    meta.Real(kCellSize, cellSize);
    meta.Real(kSearchRadius, searchRadius);
    meta.Close();
    return 0;
}

} // namespace
} // namespace field

extern "C" {

OVFIELD_API ApiErrorCode ovInvDistWeighting(const char *pointFile, const char *output,
                                            double cellSize, double searchRadius, double exponent,
                                            double displayRadius, double orientation,
                                            double radiusMultiplier, int32_t minPoints,
                                            int32_t maxPoints, int32_t sectors,
                                            ProgressCallback progress) {
    // The metadata is written inside the body, while the job is still whole; Guarded releases the
    // points only after the body has returned.
    return field::Guarded([&] {
        return field::InverseDistance(pointFile, output, cellSize, searchRadius, exponent,
                                      displayRadius, orientation, radiusMultiplier, minPoints,
                                      maxPoints, sectors, progress);
    });
}

OVFIELD_API ApiErrorCode ovRectangularInterpolation(const char *pointFile, const char *output,
                                                    double cellSize, double searchRadius,
                                                    ProgressCallback progress) {
    return field::Guarded(
        [&] { return field::Rectangular(pointFile, output, cellSize, searchRadius, progress); });
}

// Both names lead to the same code, so a change to the function reaches callers of either one.
OVFIELD_API decltype(ovInvDistWeighting) ovInvDistWeightingStdCall
    __attribute__((alias("ovInvDistWeighting")));
OVFIELD_API decltype(ovRectangularInterpolation) ovRectangularInterpolationStdCall
    __attribute__((alias("ovRectangularInterpolation")));

} // extern "C"
