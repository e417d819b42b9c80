/*
 * Turns a point file into the inputs of a gridding run, finds the points around each node, and
 * writes the finished lattice as a grid. A run reads the points, lays out the grid from the
 * header's extent, builds one PointSelector over the points, and calls Select for each node before
 * the grid is written. The selector either scans all points or searches buckets, and both ways
 * must give the same records in the same order. It keeps a reference to the points and a scratch
 * list, so the points must outlive it and one selector cannot serve two threads at once.
 */
#include "kernel_frame.h"

#include "bvcells/bvcells.h"
#include "field_units.h"
#include "ovwin/last_error.h"
#include "point_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace smooth {

namespace {

// Differs from pi / 180 in the ninth significant digit, so a more exact constant would shift the
// computed distances slightly.
constexpr double kToRadians = 0.01745329231621442;
constexpr double kPi32 = static_cast<double>(3.1415927f);

} // namespace

double GreatCircleDegrees(double lon1, double lat1, double lon2, double lat2) {
    const double p1 = lat1 * kToRadians, p2 = lat2 * kToRadians;
    double c = std::cos((lon2 - lon1) * kToRadians) * std::cos(p1) * std::cos(p2) +
               std::sin(p1) * std::sin(p2);
    // Rounding can carry the cosine of coinciding or opposite points just past 1 or -1, where acos
    // gives NaN.
    c = std::clamp(c, -1.0, 1.0);
    return std::acos(c) * 57.29578;
}

// Takes the central angle back to radians and scales it by the radius: one degree on the
// kEarthRadius sphere is about 111133 m.
double GreatCircleLength(double lon1, double lat1, double lon2, double lat2, double radius) {
    return GreatCircleDegrees(lon1, lat1, lon2, lat2) * kToRadians * radius;
}

ApiErrorCode ReadPointsSingle(const char *path, Points &points) {
    std::vector<double> xy;
    std::vector<float> z;
    uint32_t count = 0;
    if (!path || field::ReadPointFile(path, &points.header, &xy, &z, &count) != 0)
        return kPointFileFailure;
    // Narrows each coordinate from double to float; the extent in the header is left as it was
    // read.
    points.xy.assign(xy.begin(), xy.end());
    points.z = std::move(z);
    return 0;
}

bool IsEarthPointFile(const PointFileHeader &header) {
    return field::IsLongLatCoordSys(field::FieldText(header.coordSys, sizeof header.coordSys));
}

namespace {

// With earth set, the coordinates are degrees and the result is metres; otherwise the result is in
// the units of the coordinates. A search radius is compared with this value, so it has to be in
// the same unit.
float DistanceTo(float x, float y, const float *xy, uint32_t i, bool earth) {
    if (earth)
        return static_cast<float>(GreatCircleLength(x, y, xy[2 * i], xy[2 * i + 1], kEarthRadius));
    const double dx = xy[2 * i] - x, dy = xy[2 * i + 1] - y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// The factor of 1 is neutral: ovKernelValue then uses the bandwidth unchanged unless
// AdaptiveFactors replaces it. The point number lets AdaptiveFactors find the coordinates again.
void FillRecord(SelectedPoint &record, float distance, float z, uint32_t point) {
    record.distance = distance;
    record.pilotDensity = 0;
    record.z = z;
    record.bandwidthFactor = 1.0f;
    record.pointNumber = static_cast<int32_t>(point);
}

// Kept in ascending distance, an equal distance behind those kept before.
bool Before(const std::pair<float, uint32_t> &a, const std::pair<float, uint32_t> &b) {
    // The point number breaks ties, so the n nearest are uniquely determined and the bucket search
    // can match the scan.
    return a.first < b.first || (a.first == b.first && a.second < b.second);
}

// Mode 0 asks for exactly n points and fails when the file has fewer: 10 points with n = 12 give
// -1. Other modes ignore n, but a minimum of 0 is refused in every mode.
int32_t CheckedArguments(uint32_t count, uint32_t minimum, uint32_t n, int32_t mode) {
    if (minimum == 0)
        return -1;
    if (mode == 0 && (count < n || n < minimum || n == 0))
        return -1;
    return 0;
}

} // namespace

int32_t SelectByScan(float x, float y, const float *xy, const float *z, uint32_t count,
                     bool earth, float &radius, uint32_t minimum, uint32_t n, int32_t mode,
                     SelectedPoint *selected) {
    if (CheckedArguments(count, minimum, n, mode) < 0)
        return -1;
    if (mode != 0) {
        int32_t found = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const float d = DistanceTo(x, y, xy, i, earth);
            // A point exactly at the radius is left out. InRadius uses the same strict test.
            if (d < radius)
                FillRecord(selected[found++], d, z[i], i);
        }
        // On a shortfall the records found so far have already been written to selected; only the
        // returned -1 tells the caller to ignore them.
        return found < static_cast<int32_t>(minimum) ? -1 : found;
    }
    std::vector<std::pair<float, uint32_t>> kept;
    // One place more than n, because a new entry goes in before the farthest is dropped.
    kept.reserve(n + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const std::pair<float, uint32_t> p{DistanceTo(x, y, xy, i, earth), i};
        // Once n are held, a point that does not come before the farthest one cannot enter. At an
        // equal distance the later point loses.
        if (kept.size() == n && !Before(p, kept.back()))
            continue;
        kept.insert(std::upper_bound(kept.begin(), kept.end(), p, Before), p);
        if (kept.size() > n)
            kept.pop_back();
    }
    for (size_t k = 0; k < kept.size(); ++k)
        FillRecord(selected[k], kept[k].first, z[kept[k].second], kept[k].second);
    // Hands the n-th distance back as the radius. CheckedArguments has ensured count >= n >= 1, so
    // kept is not empty here.
    radius = kept.back().first;
    return static_cast<int32_t>(n);
}

// ---- PointSelector ----

PointSelector::PointSelector(const Points &points, bool earth) : points_(points), earth_(earth) {
    const uint32_t count = points.Count();
    // Great-circle distances are not bounded by a box of degrees near the poles and the date
    // line: those calls scan every point.
    if (earth || count < 64)
        return;
    float x0 = points.xy[0], x1 = x0, y0 = points.xy[1], y1 = y0;
    for (uint32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, points.xy[2 * i]);
        x1 = std::max(x1, points.xy[2 * i]);
        y0 = std::min(y0, points.xy[2 * i + 1]);
        y1 = std::max(y1, points.xy[2 * i + 1]);
    }
    const double w = static_cast<double>(x1) - x0, h = static_cast<double>(y1) - y0;
    // An infinite or NaN extent cannot be divided into buckets; indexed_ stays false and Select
    // scans instead.
    if (!std::isfinite(w) || !std::isfinite(h))
        return;
    // About two points a bucket, at most 2048 buckets a side.
    double side = std::sqrt(std::max(w * h, 1e-300) * 2.0 / count);
    // With w = h = 100 and 800 points the side is 5, giving 21 columns and rows. For points on a
    // horizontal line h is 0 and the second term takes over, which holds the columns to 2048.
    side = std::max({side, w / 2047.0, h / 2047.0});
    if (!(side > 0) || !std::isfinite(side))
        side = std::max({w, h, 1.0});
    x0_ = x0;
    y0_ = y0;
    side_ = side;
    cols_ = static_cast<int>(w / side) + 1;
    rows_ = static_cast<int>(h / side) + 1;
    const size_t buckets = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
    // A counting sort: each bucket's count is gathered one entry further on, so that the running
    // sum turns counts into starts. Counts of 2, 0, 3 become 0, 2, 2, 5, and bucket b owns order_
    // from first_[b] up to, but not including, first_[b + 1].
    first_.assign(buckets + 1, 0);
    std::vector<uint32_t> bucketOf(count);
    for (uint32_t i = 0; i < count; ++i) {
        int c, r;
        Cell(points.xy[2 * i], points.xy[2 * i + 1], c, r);
        bucketOf[i] = static_cast<uint32_t>(r * cols_ + c);
        ++first_[bucketOf[i] + 1];
    }
    for (size_t b = 0; b < buckets; ++b)
        first_[b + 1] += first_[b];
    order_.resize(count);
    // A moving copy of the starts, so first_ itself stays intact. Taking the points in ascending
    // order keeps each bucket ascending too.
    std::vector<uint32_t> next(first_.begin(), first_.end() - 1);
    for (uint32_t i = 0; i < count; ++i)
        order_[next[bucketOf[i]]++] = i;
    // Set last: an earlier return leaves the selector on the full scan.
    indexed_ = true;
}

// Nodes outside the points' extent fall into the nearest border bucket. The clamp comes before the
// conversion because a double beyond the int range must not be cast.
void PointSelector::Cell(float x, float y, int &col, int &row) const {
    const double c = std::floor((x - x0_) / side_), r = std::floor((y - y0_) / side_);
    col = static_cast<int>(std::clamp(c, 0.0, static_cast<double>(cols_ - 1)));
    row = static_cast<int>(std::clamp(r, 0.0, static_cast<double>(rows_ - 1)));
}

float PointSelector::Distance(float x, float y, uint32_t point) const {
    return DistanceTo(x, y, points_.xy.data(), point, earth_);
}

int32_t PointSelector::Select(float x, float y, float &radius, uint32_t minimum, uint32_t n,
                              int32_t mode, SelectedPoint *selected) {
    if (!indexed_)
        return SelectByScan(x, y, points_.xy.data(), points_.z.data(), points_.Count(), earth_,
                            radius, minimum, n, mode, selected);
    // The scan makes this check itself; the bucket searches rely on it having been made here.
    if (CheckedArguments(points_.Count(), minimum, n, mode) < 0)
        return -1;
    return mode != 0 ? InRadius(x, y, radius, minimum, selected) : Nearest(x, y, radius, n, selected);
}

int32_t PointSelector::InRadius(float x, float y, float radius, uint32_t minimum,
                                SelectedPoint *selected) {
    // No distance lies below a radius of zero or less, and NaN compares false, so this agrees with
    // the scan.
    if (!(radius > 0))
        return minimum > 0 ? -1 : 0;
    // One bucket more on each side than the circle needs: rounding never loses a point.
    const double reach = std::min(static_cast<double>(radius), 1e30);
    // The cap on reach keeps this arithmetic finite for a huge or infinite radius; the distance
    // test below still uses the radius as given.
    const int c0 = static_cast<int>(std::clamp(std::floor((x - reach - x0_) / side_) - 1, 0.0, cols_ - 1.0));
    const int c1 = static_cast<int>(std::clamp(std::floor((x + reach - x0_) / side_) + 1, 0.0, cols_ - 1.0));
    const int r0 = static_cast<int>(std::clamp(std::floor((y - reach - y0_) / side_) - 1, 0.0, rows_ - 1.0));
    const int r1 = static_cast<int>(std::clamp(std::floor((y + reach - y0_) / side_) + 1, 0.0, rows_ - 1.0));
    scratch_.clear();
    for (int r = r0; r <= r1; ++r) {
        const size_t row = static_cast<size_t>(r) * cols_;
        // Neighbouring buckets of a row lie side by side in order_, so columns c0 to c1 form one
        // run. The extra entry of first_ closes the run at the very last bucket.
        for (uint32_t k = first_[row + c0]; k < first_[row + c1 + 1]; ++k) {
            const uint32_t i = order_[k];
            const float d = Distance(x, y, i);
            if (d < radius)
                scratch_.push_back({d, i});
        }
    }
    if (scratch_.size() < minimum)
        return -1;
    // File order, as a scan over every point gives them.
    std::sort(scratch_.begin(), scratch_.end(),
              [](const auto &a, const auto &b) { return a.second < b.second; });
    for (size_t k = 0; k < scratch_.size(); ++k)
        FillRecord(selected[k], scratch_[k].first, points_.z[scratch_[k].second], scratch_[k].second);
    return static_cast<int32_t>(scratch_.size());
}

// Relies on 1 <= n <= count, which Select has checked: once the whole lattice is covered, at least
// n points are in scratch_.
int32_t PointSelector::Nearest(float x, float y, float &radius, uint32_t n, SelectedPoint *selected) {
    int col, row;
    Cell(x, y, col, row);
    scratch_.clear();
    auto scanBucket = [&](int c, int r) {
        const size_t b = static_cast<size_t>(r) * cols_ + c;
        for (uint32_t k = first_[b]; k < first_[b + 1]; ++k)
            scratch_.push_back({Distance(x, y, order_[k]), order_[k]});
    };
    // Rings of buckets round the node's own until the n-th nearest lies closer than anything
    // outside the covered rectangle.
    for (int ring = 0;; ++ring) {
        const int c0 = col - ring, c1 = col + ring, r0 = row - ring, r1 = row + ring;
        for (int r = std::max(r0, 0); r <= std::min(r1, rows_ - 1); ++r) {
            // Only the outline of the square is new in each ring: its first and last rows in full,
            // and the two end columns between them. A bucket scanned twice would put its points in
            // scratch_ twice.
            const bool edgeRow = r == r0 || r == r1;
            for (int c = std::max(c0, 0); c <= std::min(c1, cols_ - 1); ++c)
                if (edgeRow || c == c0 || c == c1)
                    scanBucket(c, r);
        }
        const bool whole = c0 <= 0 && r0 <= 0 && c1 >= cols_ - 1 && r1 >= rows_ - 1;
        if (scratch_.size() >= n) {
            // Puts just the n-th nearest in its place, which is all the stopping test needs; the
            // full order is made once after the loop.
            std::nth_element(scratch_.begin(), scratch_.begin() + (n - 1), scratch_.end(), Before);
            const double nth = scratch_[n - 1].first;
            // The distance from the node to the nearest side of the covered square. With side 5
            // and a node 2 from the left and 1 from the bottom of its bucket, it is 1 for ring 0
            // and 6 for ring 1. It is negative for a node outside the square, which keeps the
            // search going.
            const double outside =
                std::min({x - (x0_ + c0 * side_), x0_ + (c1 + 1) * side_ - x,
                          y - (y0_ + r0 * side_), y0_ + (r1 + 1) * side_ - y});
            // The strict test and the small margin allow for rounding, so a point of equal
            // distance just outside the square is not missed.
            if (whole || nth < outside * (1 - 1e-6))
                break;
        } else if (whole) {
            break;
        }
    }
    std::partial_sort(scratch_.begin(), scratch_.begin() + n, scratch_.end(), Before);
    for (uint32_t k = 0; k < n; ++k)
        FillRecord(selected[k], scratch_[k].first, points_.z[scratch_[k].second], scratch_[k].second);
    radius = scratch_[n - 1].first;
    return static_cast<int32_t>(n);
}

// ---- Area, lattice, names, writing, progress ----

double SearchAreaTerm(const PointFileHeader &header, double r, bool earth) {
    if (!earth)
        return kPi32 * r * r;
    // East and north are measured apart because a degree of longitude shortens towards the poles.
    const double cx = (header.xmin + header.xmax) / 2, cy = (header.ymin + header.ymax) / 2;
    const double e = GreatCircleLength(cx, cy, cx + r, cy, kEarthRadius);
    const double n = GreatCircleLength(cx, cy, cx, cy + r, kEarthRadius);
    return kPi32 * e * n;
}

ApiErrorCode LayOutGrid(const PointFileHeader &header, double cellSize, T_net_parm &grid) {
    // The whole lattice follows the cell size rounded to single precision. The negated test below
    // also refuses NaN.
    const double cell = static_cast<float>(cellSize);
    if (!(cell > 0) || !std::isfinite(cell))
        return kBadCellSize;
    // A width of 100 with cells of 30 gives trunc(4.33) = 4 columns, the last node at 90. The
    // limits are tested in double before the cast, and they let WriteSmoothGrid pass the sizes as
    // uint16_t.
    const double cols = std::trunc((header.xmax - header.xmin) / cell + 1);
    const double rows = std::trunc((header.ymax - header.ymin) / cell + 1);
    if (!(cols >= 1 && cols <= 65535 && rows >= 1 && rows <= 65535))
        return kBadCellSize;
    grid.cols = static_cast<int32_t>(cols);
    grid.rows = static_cast<int32_t>(rows);
    grid.dx = grid.dy = cell;
    // The grid ends at its last node, which may fall short of the header's maximum.
    grid.XYminmax(header.xmin, header.xmin + (grid.cols - 1) * cell, header.ymin,
                  header.ymin + (grid.rows - 1) * cell);
    grid.zmin = SmoothBuild::kMinZStart;
    grid.zmax = SmoothBuild::kMaxZStart;
    return grid.InitHeight() ? 0 : kNoMemory;
}

namespace {

// Where the extension of the file name begins, or npos.
size_t ExtensionAt(const std::string &name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "out.d/grid" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

} // namespace

std::string CompanionName(const std::string &output) {
    const size_t at = ExtensionAt(output);
    return (at == std::string::npos ? output : output.substr(0, at)) + ".tab";
}

// "b.grd" with "_Bias" gives "b_Bias.grd".
std::string SuffixedOutputName(const std::string &output, const std::string &suffix) {
    const size_t at = ExtensionAt(output);
    if (at == std::string::npos)
        return output + suffix;
    return output.substr(0, at) + suffix + output.substr(at);
}

ApiErrorCode WriteSmoothGrid(const std::string &output, const PointFileHeader &header,
                             const T_net_parm &grid) {
    const std::string tab = CompanionName(output);
    const std::string coordSys =
        field::RewriteNonEarthBounds(field::FieldText(header.coordSys, sizeof header.coordSys));
    GridHeader *out = nullptr;
    if (ApiErrorCode rc = ovCreateGrid(&out, tab.c_str(), coordSys.c_str(), grid.xmin, grid.xmax,
                                       grid.ymin, grid.ymax, static_cast<uint16_t>(grid.cols),
                                       static_cast<uint16_t>(grid.rows), OV_GRID_NUMERIC, 0,
                                       "Kernel Smoothing Grid"))
        return rc;
    // A grid without any value still needs a range the grid library takes.
    const bool empty = grid.zmin > grid.zmax;
    const double lo = empty ? 0 : grid.zmin, hi = empty ? 0 : grid.zmax;
    NumericGridInfo *info = out->numericInfo;
    info->zMin = lo;
    info->zMax = hi;
    info->zUnitsCode = header.zUnitCode;
    if (info->zUnitsText) {
        const std::string units = field::FieldText(header.zUnitName, sizeof header.zUnitName);
        // strncpy adds no terminator when the text fills the capacity, so one is set afterwards,
        // at the index just past it.
        std::strncpy(info->zUnitsText, units.c_str(), OV_Z_UNITS_CAPACITY);
        info->zUnitsText[OV_Z_UNITS_CAPACITY] = '\0';
    }
    std::vector<float> row(static_cast<size_t>(grid.cols));
    for (int k = 0; k < grid.rows; ++k) {
        // Row 0 of the lattice lies at ymin, while the output takes the rows in reverse: of 5
        // rows, k = 0 writes row 4.
        const float *cells = grid.z[grid.rows - 1 - k];
        for (int c = 0; c < grid.cols; ++c) {
            // A normalised cell may pass its range by a rounding step.
            const float v = cells[c];
            // Blank cells bypass the clamp, which would otherwise turn them into ordinary values.
            row[c] = v == grid.blank ? v : static_cast<float>(std::clamp<double>(v, lo, hi));
        }
        if (ApiErrorCode rc = ovWriteGRDRow(out, static_cast<uint16_t>(k), 0,
                                            static_cast<uint16_t>(grid.cols), row.data())) {
            // Drops the unfinished grid, and the code of the failed write is what the caller gets.
            ovCancelGridCreate(out);
            return rc;
        }
    }
    return ovFinishGridCreate(out);
}

ApiErrorCode ReportRowProgress(const T_net_parm &grid, int passes, int pass, int row,
                               ProgressCallback progress) {
    if (!progress)
        return 0;
    // Row 50 of 100 reports 50 in a single pass; with two passes it reports 25 in the first and 75
    // in the second.
    const double share = static_cast<double>(row) / grid.rows * 100.0 / passes + (pass * 50 - 50);
    if (progress(static_cast<int32_t>(share)) == 0)
        return kCancelled;
    return 0;
}

// Success leaves the thread's last error untouched.
ApiErrorCode Report(ApiErrorCode code) {
    if (code != 0)
        win::SetLastError(code);
    return code;
}

} // namespace smooth
