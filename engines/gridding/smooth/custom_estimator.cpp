// The custom point estimator: a plain statistic of the points selected around every node.
#include "kernel_frame.h"

#include "field_units.h"
#include "grid_metadata.h"
#include "point_reader.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace smooth {

namespace {

// Indexed by the statistic code, so the order must match the cases of PointStatistic: code 4
// counts the points, code 5 takes the median.
const char *const kStatisticName[6] = {"Sum of Values", "Min Value",        "Average Value",
                                       "Max Value",     "Number of points", "Median Value"};

// Needs a count of at least 1: the extremes read records[0], the average divides by count, and the
// median indexes its buffer. Estimate calls it only with such counts. The caller owns values, a
// buffer kept between nodes so that the median need not allocate each time.
double PointStatistic(int32_t statistic, const SelectedPoint *records, int32_t count,
                      std::vector<float> &values) {
    switch (statistic) {
    case 0:
    case 2: {
        double sum = 0;
        for (int32_t k = 0; k < count; ++k)
            sum += records[k].z;
        return statistic == 0 ? sum : sum / count;
    }
    case 1:
    case 3: {
        float best = records[0].z;
        for (int32_t k = 1; k < count; ++k)
            best = statistic == 1 ? std::min(best, records[k].z) : std::max(best, records[k].z);
        return best;
    }
    case 4:
        return count;
    case 5: {
        values.resize(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k)
            values[k] = records[k].z;
        // The upper of the two middle values for an even count.
        std::nth_element(values.begin(), values.begin() + count / 2, values.end());
        // For the values 9, 1, 5, 3 the index is 2 and the result is 5.
        return values[count / 2];
    }
    default:
        return 0;
    }
}

struct Arguments {
    const char *pointFile;
    std::string output;
    double cellSize, radius;
    int32_t mode, minimum, n, statistic;
    ProgressCallback progress;
};

ApiErrorCode Estimate(const Arguments &a) {
    Points points;
    if (ApiErrorCode rc = ReadPointsSingle(a.pointFile, points))
        return rc;
    // Room for every point, since a radius search may select them all.
    std::unique_ptr<SelectedPoint[]> records(
        new (std::nothrow) SelectedPoint[std::max<uint32_t>(points.Count(), 1)]);
    if (!records)
        return kNoMemory;
    T_net_parm grid;
    if (ApiErrorCode rc = LayOutGrid(points.header, a.cellSize, grid))
        return rc;
    PointSelector selector(points, IsEarthPointFile(points.header));
    std::vector<float> values;
    for (int r = 0; r < grid.rows; ++r) {
        if (ApiErrorCode rc = ReportRowProgress(grid, 1, 1, r, a.progress))
            return rc;
        for (int c = 0; c < grid.cols; ++c) {
            // Set afresh for each node, because a nearest search overwrites it with the distance
            // of the n-th point.
            float radius = static_cast<float>(a.radius);
            const int32_t count = selector.Select(NodeX(grid, c), NodeY(grid, r), radius,
                                                  static_cast<uint32_t>(a.minimum),
                                                  static_cast<uint32_t>(a.n), a.mode, records.get());
            // A failed selection gives -1 and leaves the node blank, as LayOutGrid set it.
            if (count > 0)
                grid.z[r][c] = static_cast<float>(PointStatistic(a.statistic, records.get(), count, values));
        }
    }
    // WriteSmoothGrid clamps cells to zmin and zmax, so the range has to be taken from the filled
    // cells first.
    grid.minZmax();
    if (ApiErrorCode rc = WriteSmoothGrid(a.output, points.header, grid))
        return rc;
    field::Metadata meta(CompanionName(a.output), "Kernel Smoothing (2.5)", points.header);
    meta.Text(7, field::FieldText(points.header.zColumn, sizeof points.header.zColumn));
    meta.Real(8, static_cast<float>(a.cellSize));
    meta.Text(2300, a.mode == 1 ? "Radius Search" : "Nearest Neighbors");
    // An unknown code does not stop the run: PointStatistic gives 0 for it and the name stays
    // empty.
    meta.Text(2301, a.statistic >= 0 && a.statistic < 6 ? kStatisticName[a.statistic] : "");
    if (a.mode == 1) {
        meta.Integer(14, a.minimum);
        meta.Real(9, a.radius);
    } else {
        meta.Integer(15, a.n);
    }
    meta.Close();
    return 0;
}

} // namespace

} // namespace smooth

ApiErrorCode ovCustomEstimator(const char *pointFile, const char *output, double cellSize,
                               double radius, int32_t mode, int32_t minimumPoints, int32_t N,
                               int32_t statistic, ProgressCallback progress) {
    ApiErrorCode rc;
    // The vectors and strings throw when memory runs out; here that becomes an error code, so
    // bad_alloc does not reach the caller.
    try {
        rc = smooth::Estimate({pointFile, output ? output : "", cellSize, radius, mode,
                               minimumPoints, N, statistic, progress});
    } catch (const std::bad_alloc &) {
        rc = smooth::kNoMemory;
    }
    return smooth::Report(rc);
}
