/*
 * Turns a point file into a triangle file. GetTriangles reads the points and checks the arguments
 * against the header's extent, then RunTriangulation merges coincident points, normalises the
 * rest, triangulates them and writes the result. The order matters: the head's bounds are measured
 * after merging but before normalising, so they are in source units, while the points and
 * triangles written are in frame coordinates. Triangles are filtered during the build, so
 * WriteTinFile is told not to test the sides again. Failure or cancellation at a step ends the run
 * with that step's code.
 */
#include "triangulation_run.h"

#include "coincident_merge.h"
#include "coord_text.h"
#include "delaunay.h"
#include "point_set.h"
#include "run_support.h"
#include "tin_file.h"
#include "triangle_filter.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace facet {

namespace {

constexpr ApiErrorCode kArgument = OV_API_ERROR(OV_ERR_OUTSIDE);
constexpr ApiErrorCode kNotPointFile = OV_API_ERROR(OV_ERR_NOT_GRID);
constexpr ApiErrorCode kTooFewPoints = 0x24148154;
constexpr ApiErrorCode kNoTriangleMemory = 0x2013C105;
constexpr ApiErrorCode kNoTriangle = 0x145;

void FillHead(TinFileHead *head, const PointFileHeader &source, const PointMeasure &m,
              const WorkingFrame &f, double maxSide, double coincident, int32_t statistic,
              size_t n) {
    // The head goes to disk as raw bytes, so clearing it first gives fields not set below a
    // defined value of zero.
    std::memset(head, 0, sizeof *head);
    std::memcpy(head->magic, OV_TIN_MAGIC, 5);
    head->version = OV_TIN_VERSION;
    head->xmin = m.xmin;
    head->xmax = m.xmax;
    head->ymin = m.ymin;
    head->ymax = m.ymax;
    head->zmin = m.zmin;
    head->zmax = m.zmax;
    head->scale = f.scale;
    head->zRange = m.zRange;
    head->frameXmin = f.xmin;
    head->frameXmax = f.xmax;
    head->frameYmin = f.ymin;
    head->frameYmax = f.ymax;
    head->centreX = f.centreX;
    head->centreY = f.centreY;
    head->maxSide = maxSide;
    head->coincidentDistance = coincident;
    head->statistic = static_cast<int16_t>(statistic);
    head->pointCount = static_cast<uint32_t>(n);
    // The copy lengths are those of the head's fields, so the source's fields must be at least as
    // long.
    std::memcpy(head->tablePath, source.tablePath, sizeof head->tablePath);
    std::memcpy(head->zColumn, source.zColumn, sizeof head->zColumn);
    std::memcpy(head->description, source.description, sizeof head->description);
    std::memcpy(head->zUnitName, source.zUnitName, sizeof head->zUnitName);
    head->zUnitCode = source.zUnitCode;
}

ApiErrorCode RunTriangulation(PointSet *points, const PointFileHeader &source,
                              const std::string &tinFile, double maxSide, double distance,
                              int32_t statistic, Progress *progress) {
    PointMeasure measure = MeasurePoints(*points);
    const size_t given = points->Size();
    MergeRequest merge{distance, statistic, 50};
    if (ApiErrorCode code = MergeCoincidentPoints(points, measure, &merge, progress))
        return code;
    const size_t n = points->Size();
    // Tested after merging, because a file with enough points may shrink to fewer than three.
    if (n < 3)
        return kTooFewPoints;
    // Every group merged leaves fewer points; with as many as before, none has moved.
    if (n != given)
        measure = MeasurePoints(*points);
    // NormalisePoints gets this by pointer, and the head records the value it leaves here.
    double coincident = merge.coincidentDistance;
    const WorkingFrame frame = NormalisePoints(points, measure, &coincident);

    // Triangles are judged inside the build, where their corners lie close in memory: those
    // that are made, and of those the ones short enough for the file.
    const double limit = maxSide / frame.scale;
    const double limit2 = limit * limit;
    // Counts acceptable triangles whatever their sides. It can be positive while none is kept, and
    // then a file with a triangle count of 0 is written; only a count of 0 here is an error.
    size_t made = 0;
    auto keep = [&](const FaceCorners *faces, size_t count, uint8_t *kept) {
        made += JudgeTriangles(faces, count, frame, limit2, kept);
    };
    std::vector<Triangle> triangles;
    try {
        Delaunay delaunay;
        bool cancelled = false;
        auto report = [&](size_t inserted) {
            const double share = static_cast<double>(inserted) / static_cast<double>(n);
            // The build covers the range from 50 to 100 percent, with 0.5 added for rounding: half
            // the points inserted gives 75. Returning false asks the build to stop, and the flag
            // then tells a cancelled build from a finished one.
            if (!progress->Rising(static_cast<int32_t>(50.5 + 50.0 * share))) {
                cancelled = true;
                return false;
            }
            return true;
        };
        // Below 1000 points the division gives 0, which max raises to 1.
        delaunay.Build(points->xy, report, std::max<size_t>(1, n / 1000), keep);
        if (cancelled)
            return kCancelled;
        triangles = delaunay.TakeResult();
        // The build gives corners counter-clockwise and the file wants them clockwise, so {4, 7,
        // 9} becomes {4, 9, 7}.
        for (Triangle &t : triangles)
            std::swap(t.v[1], t.v[2]);
    } catch (const std::bad_alloc &) {
        return kNoTriangleMemory;
    }
    if (made == 0)
        return kNoTriangle;

    TinFileHead head;
    FillHead(&head, source, measure, frame, maxSide, coincident, statistic, n);
    return WriteTinFile(tinFile, head, FieldText(source.coordSys, sizeof source.coordSys), frame,
                        *points, triangles, true);
}

} // namespace

ApiErrorCode GetTriangles(const std::string &pointFile, const std::string &tinFile, double maxSide,
                          double coincidentDistance, int32_t statistic, ProgressCallback callback) {
    Progress progress(callback);
    PointSet points;
    PointFileHeader source;
    {
        // The inner scope ends the reader before the long computation and the writing begin; what
        // is needed later is copied to source.
        PointFileReader reader;
        if (ApiErrorCode code = reader.Open(pointFile))
            return code;
        const PointFileHeader &h = reader.Header();
        const double dx = h.xmax - h.xmin, dy = h.ymax - h.ymin;
        const double diagonal = std::sqrt(dx * dx + dy * dy);
        // For an extent of 300 by 400 the diagonal is 500, the upper limit for both distances. The
        // negated conditions refuse NaN too. These checks come before the magic test, so a bad
        // argument is reported first.
        if (!(maxSide > 0 && maxSide <= diagonal) ||
            !(coincidentDistance >= 0 && coincidentDistance <= diagonal) || statistic < 0 ||
            statistic > 5)
            return kArgument;
        if (!reader.MagicValid())
            return kNotPointFile;
        if (ApiErrorCode code = reader.ReadPoints(&points))
            return code;
        source = h;
    }
    return RunTriangulation(&points, source, tinFile, maxSide, coincidentDistance, statistic,
                            &progress);
}

} // namespace facet
