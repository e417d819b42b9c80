// ovLocationProfiler and ovLocationProfilerSum.
#include "export_frame.h"
#include "field_units.h"
#include "ovfield/ovfield.h"

namespace field {
namespace {

// The z column is recorded under key 20 instead of the 7 used by the other methods, because its
// values act as weights here.
enum : int32_t {
    kCellSize = 8,
    kSearchRadius = 9,
    kDisplayRadius = 11,
    kMinPoints = 14,
    kMaxPoints = 15,
    kWeightingColumn = 20,
    kExclusionRadius = 21,
    kProfileDistance = 22,
    kTextLocationProfile = 1804,
    kTextCrowFly = 1807,
    kTextManhattan = 1808,
};

// Both exports fill this with a brace list, by position. Most members are doubles, so a changed
// order would still compile and quietly swap values; keep the members and both lists in step.
struct ProfilerArguments {
    double cellSize, searchRadius, displayRadius;
    int32_t minPoints, maxPoints;
    double exclusionRadius;
    int32_t metric;
    double a, b, s, c, d, g;
};

// Both ends count as inside, and NaN gives false.
bool InUnit(double v) {
    return v >= 0 && v <= 1;
}

// Checks the arguments of the single profile. The negated comparisons make NaN fail as well.
ApiErrorCode CheckProfiler(const ProfilerArguments &p, double diagonal) {
    if (!(p.cellSize > 0 && p.cellSize <= diagonal / 2))
        return kBadCellSize;
    // The decay slope s may be 0 or negative and the exclusion slope g runs from 0 to 99, while
    // the turning points a and c and the weights b and d must lie in 0..1.
    if (p.minPoints < 1 || p.maxPoints < p.minPoints || p.maxPoints > 65535 ||
        (p.metric != 0 && p.metric != 1) || !InUnit(p.a) || !InUnit(p.b) || !(p.s <= 0) ||
        !InUnit(p.c) || !InUnit(p.d) || !(p.g >= 0 && p.g <= 99))
        return kBadArgument;
    return 0;
}

// Serves both exports. The sum flag picks the set of checks, the locationProfile code and the z
// unit; the rest of the path is the same.
ApiErrorCode LocationProfile(const char *pointFile, const char *output, ProfilerArguments p,
                             bool sum, ProgressCallback progress) {
    PointFileHeader header;
    GriddingJob *job;
    if (ApiErrorCode rc = BeginJob(pointFile, progress, &header, &job))
        return rc;
    // The extent is measured only for the single profile, whose cell size may be at most half the
    // diagonal; the sum just needs a cell size above 0.
    if (!sum) {
        if (ApiErrorCode rc = CheckProfiler(p, ExtentDiagonal(header)))
            return rc;
    } else if (!(p.cellSize > 0)) {
        // A cell of no size would never lay out a grid.
        return kBadCellSize;
    }
    // p is a copy, so the cut-back value can be stored in place and reaches both the job and the
    // metadata.
    if (p.displayRadius > p.searchRadius)
        p.displayRadius = p.searchRadius;

    job->cellSize = p.cellSize;
    job->searchRadius = p.searchRadius;
    job->displayRadius = p.displayRadius;
    job->minPoints = static_cast<uint16_t>(p.minPoints);
    job->maxPoints = static_cast<uint16_t>(p.maxPoints);
    job->exclusionRadius = p.exclusionRadius;
    job->metric = static_cast<uint16_t>(p.metric);
    job->decayA = p.a;
    job->decayB = p.b;
    job->decayS = p.s;
    job->exclusionC = p.c;
    job->exclusionD = p.d;
    job->exclusionG = p.g;
    // 1 asks for the single profile and 2 for the sum; a fresh job holds neither until this line.
    job->locationProfile = sum ? 2 : 1;
    job->sectors = 1;
    // Constants, since neither export has an argument for them; the shape of the decay comes from
    // the a, b and s set above.
    job->exponent = 2.0;
    job->factor = 1.0;
    TakeHeaderTexts(job, header, output);
    // Depends on the coordinate system text that TakeHeaderTexts has just stored.
    job->earth = IsLongLatCoordSys(job->coordSys) ? 1 : 0;
    // Must come after TakeHeaderTexts, which would otherwise put the header's z unit back.
    if (sum) {
        // A sum of values is given in the units of the coordinate system.
        job->zUnitName = CoordUnitAbbreviation(job->coordSys);
        // Derived from the name set just before, so the two lines can't be swapped. A unit the
        // table doesn't list gives code 65.
        job->zUnitCode = UnitCodeFromAbbreviation(job->zUnitName);
    }
    if (ApiErrorCode rc = RunJob(job))
        return rc;

    // Reads the output path from the job, which ReleaseJob leaves alone, and is reached only after
    // a successful run.
    Metadata meta(job->outputPath, CatalogueText(kTextLocationProfile).c_str(), header);
    meta.Text(kWeightingColumn, FieldText(header.zColumn, sizeof header.zColumn));
    meta.Real(kCellSize, p.cellSize);
    meta.Real(kSearchRadius, p.searchRadius);
    meta.Real(kDisplayRadius, p.displayRadius);
    meta.Integer(kMinPoints, p.minPoints);
    meta.Integer(kMaxPoints, p.maxPoints);
    meta.Real(kExclusionRadius, p.exclusionRadius);
    meta.Text(kProfileDistance, CatalogueText(p.metric == 1 ? kTextCrowFly : kTextManhattan));
    meta.Close();
    return 0;
}

} // namespace
} // namespace field

extern "C" {

OVFIELD_API ApiErrorCode ovLocationProfiler(const char *pointFile, const char *output,
                                            double cellSize, double searchRadius,
                                            double displayRadius, int32_t minPoints,
                                            int32_t maxPoints, double exclusionRadius,
                                            int32_t metric, double decayA, double decayB,
                                            double decayS, double exclusionC, double exclusionD,
                                            double exclusionG, ProgressCallback progress) {
    return field::Guarded([&] {
        // The braces follow the member order of ProfilerArguments, and the false after them asks
        // for the single profile.
        return field::LocationProfile(pointFile, output,
                                      {cellSize, searchRadius, displayRadius, minPoints, maxPoints,
                                       exclusionRadius, metric, decayA, decayB, decayS, exclusionC,
                                       exclusionD, exclusionG},
                                      false, progress);
    });
}

OVFIELD_API ApiErrorCode ovLocationProfilerSum(const char *pointFile, const char *output,
                                               double cellSize, double searchRadius,
                                               double displayRadius, int32_t minPoints,
                                               int32_t maxPoints, double exclusionRadius,
                                               int32_t metric, double decayA, double decayB,
                                               double decayS, double exclusionC, double exclusionD,
                                               double exclusionG, ProgressCallback progress) {
    return field::Guarded([&] {
        // The same order as in ovLocationProfiler; true asks for the sum, which also changes the z
        // unit of the output.
        return field::LocationProfile(pointFile, output,
                                      {cellSize, searchRadius, displayRadius, minPoints, maxPoints,
                                       exclusionRadius, metric, decayA, decayB, decayS, exclusionC,
                                       exclusionD, exclusionG},
                                      true, progress);
    });
}

// An alias needs its target defined in the same source file, so this has to stay beside the
// function.
OVFIELD_API decltype(ovLocationProfiler) ovLocationProfilerStdCall
    __attribute__((alias("ovLocationProfiler")));

} // extern "C"
