/*
 * Reads training polygons with their class codes from a table and answers geometric questions
 * about them. ReadTrainingRegions collects the regions and the distinct codes, whose order
 * ClassIndexOf turns into class indices. RegionBox lays a lattice of the given cell size over a
 * region's bounding box, and CountLatticePoints and RegionsOverlap walk such lattices, asking
 * PointInRegion about each point. PointInRegion answers 1 inside, 0 on the boundary, −1 outside
 * and −10 when the ring's crossings do not pair up.
 */
#include "training_regions.h"

#include <algorithm>
#include <cmath>

#include "affinity_codes.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"

namespace affinity {
namespace {

// An absolute distance in the coordinates' own units; it does not grow with their size.
constexpr double kTolerance = 1e-8;

class OpenTable {
public:
    explicit OpenTable(const std::string &path) : handle_(TableOpen(path.c_str(), kTableModeRead)) {}
    // Closes the table on each way out of ReadTrainingRegions, including a raise.
    ~OpenTable() {
        if (handle_)
            TableClose(handle_);
    }
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;
    TableHandle Handle() const { return handle_; }

private:
    TableHandle handle_;
};

Box BoxOf(const TrainingRegion &region) {
    Box box;
    if (region.xs.empty())
        return box;
    box.xmin = *std::min_element(region.xs.begin(), region.xs.end());
    box.xmax = *std::max_element(region.xs.begin(), region.xs.end());
    box.ymin = *std::min_element(region.ys.begin(), region.ys.end());
    box.ymax = *std::max_element(region.ys.begin(), region.ys.end());
    return box;
}

// Gives −1 left of the vertical line through px, 1 right of it and 0 within the tolerance, so
// nodes almost on the line are treated as on it.
int32_t Side(double x, double px) {
    if (x < px - kTolerance)
        return -1;
    if (x > px + kTolerance)
        return 1;
    return 0;
}

} // namespace

RegionSet ReadTrainingRegions(const std::string &path, int32_t classColumn) {
    OpenTable table(path);
    if (!table.Handle())
        Raise(kTableNotOpened);
    int32_t rows = 0;
    if (TableRowCount(table.Handle(), &rows) < 2)
        Raise(kOneRow);
    if (TableColumnCount(table.Handle(), nullptr) < 1)
        Raise(kNoColumn);
    RegionSet set;
    std::vector<char> text(kMIAttrStrSize);
    for (int32_t row = 1; row <= rows; ++row) {
        TableObject object{};
        if (!TableReadRowSized(table.Handle(), row, text.data(), static_cast<int32_t>(text.size()),
                               &object))
            continue;
        if (object.kind != kObjectRegion || object.region.ringCount < 1 || !object.region.rings)
            continue;
        double value = 0;
        if (ovGetValueFromMIAttrStr(text.data(), classColumn, &value) != 0)
            continue;
        // The fraction is cut off, so 2.9 becomes class 2, and 0.5 becomes 0 and is skipped like a
        // row without a class.
        const int32_t code = static_cast<int32_t>(std::trunc(value));
        if (code == 0)
            continue;
        // Only the first ring counts; further rings of the object are ignored.
        const TablePart &ring = object.region.rings[0];
        TrainingRegion region;
        region.code = code;
        const auto colour = static_cast<uint32_t>(object.region.brush.foreColour);
        // The colour holds red in the highest of its three bytes: 0xFF8000 gives 255, 128, 0.
        region.red = static_cast<uint8_t>(colour >> 16);
        region.green = static_cast<uint8_t>(colour >> 8);
        region.blue = static_cast<uint8_t>(colour);
        // The library hands a ring without a closing repeat of its first point: every point
        // it gives is a node.
        const int32_t count = ring.points ? ring.count : 0;
        for (int32_t i = 0; i < count; ++i) {
            region.xs.push_back(ring.points[2 * i]);
            region.ys.push_back(ring.points[2 * i + 1]);
        }
        // Codes keep the order of their first appearance, so rows with 7, 3, 7 give the classes 7,
        // 3, and ClassIndexOf answers 1 for code 3.
        if (std::find(set.classes.begin(), set.classes.end(), code) == set.classes.end())
            set.classes.push_back(code);
        set.regions.push_back(std::move(region));
    }
    if (set.classes.size() < 2)
        Raise(kOneClass);
    return set;
}

int32_t RegionBox(const TrainingRegion &region, double cell, Box *box, int32_t *columns,
                  int32_t *rows) {
    *box = BoxOf(region);
    // Whole cells that fit into the box: 10 by 5 with a cell of 3 gives 3 columns and 1 row. The
    // caller gets the box and counts even when the region is reported as too small.
    const double across = std::floor((box->xmax - box->xmin) / cell);
    const double up = std::floor((box->ymax - box->ymin) / cell);
    *columns = across > 2147483647.0 ? 2147483647 : static_cast<int32_t>(across);
    *rows = up > 2147483647.0 ? 2147483647 : static_cast<int32_t>(up);
    return *columns <= 0 || *rows <= 0 || !(cell > 0) ? kRegionTooSmall : kOk;
}

int64_t CountLatticePoints(const TrainingRegion &region, double cell) {
    Box box;
    int32_t columns = 0, rows = 0;
    if (RegionBox(region, cell, &box, &columns, &rows) != kOk)
        Raise(kRegionTooSmall);
    int64_t count = 0;
    // Both ends are included, as the counts are cells and the points are their corners: 3 columns
    // and 1 row make 4 · 2 = 8 points.
    for (int32_t i = 0; i <= rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            const int32_t where = PointInRegion(box.xmin + j * cell, box.ymin + i * cell, region);
            if (where == -10)
                Raise(kBrokenRegion);
            // Points on the boundary count as inside.
            if (where >= 0)
                ++count;
        }
    }
    return count;
}

bool RegionsOverlap(const TrainingRegion &a, const TrainingRegion &b, double cell) {
    const Box p = BoxOf(a), q = BoxOf(b);
    // Boxes that merely touch are not apart and go on to the next tests.
    if (p.xmax < q.xmin || q.xmax < p.xmin || p.ymax < q.ymin || q.ymax < p.ymin)
        return false;
    const double x0 = std::max(p.xmin, q.xmin), y0 = std::max(p.ymin, q.ymin);
    const double columns = std::floor((std::min(p.xmax, q.xmax) - x0) / cell);
    const double rows = std::floor((std::min(p.ymax, q.ymax) - y0) / cell);
    // The shared part is narrower than one cell in some direction, so no lattice is walked and the
    // regions are taken as overlapping.
    if (columns <= 0 || rows <= 0)
        return true;
    for (int64_t i = 0; i < static_cast<int64_t>(rows); ++i) {
        for (int64_t j = 0; j < static_cast<int64_t>(columns); ++j) {
            const double x = x0 + j * cell, y = y0 + i * cell;
            if (PointInRegion(x, y, a) >= 0 || PointInRegion(x, y, b) >= 0)
                return true;
        }
    }
    return false;
}

int32_t PointInRegion(double px, double py, const TrainingRegion &region) {
    const size_t n = region.xs.size();
    if (n == 0)
        return -1;
    const auto &xs = region.xs;
    const auto &ys = region.ys;
    // Boundary: a node at the point, or two consecutive nodes on the line around it.
    for (size_t i = 0; i < n; ++i) {
        // Adding n first avoids an unsigned wrap at i = 0 and pairs the first node with the last,
        // which covers the closing edge.
        const size_t prev = (i + n - 1) % n;
        if (Side(xs[i], px) != 0)
            continue;
        if (std::fabs(ys[i] - py) <= kTolerance)
            return 0;
        if (n > 1 && Side(xs[prev], px) == 0 &&
            std::min(ys[i], ys[prev]) - kTolerance <= py &&
            py <= std::max(ys[i], ys[prev]) + kTolerance)
            return 0;
    }
    // The side before the walk: the last node off the line, walking back from the last.
    size_t last = n;
    // The walk needs a definite side to compare with; starting from a node on the line, its first
    // change could not be judged.
    for (size_t k = n; k-- > 0;) {
        if (Side(xs[k], px) != 0) {
            last = k;
            break;
        }
    }
    if (last == n)
        return -1; // every node on the line: no crossing
    std::vector<double> crossings;
    int32_t side = Side(xs[last], px);
    size_t before = last;
    // Nodes on the line after the last node off it come just before the walk's first node.
    bool online = last != n - 1;
    double onlineY = ys[n - 1];
    for (size_t i = 0; i < n; ++i) {
        const int32_t s = Side(xs[i], px);
        // A node on the line leaves side as it was. Sides −1, 0, 1 then give one crossing and −1,
        // 0, −1 none, so a corner that only touches the line is not counted.
        if (s == 0) {
            online = true;
            onlineY = ys[i];
            continue;
        }
        if (s != side) {
            // A change across a node on the line crosses at that node; a straight change at
            // the interpolated y.
            if (online) {
                crossings.push_back(onlineY);
            } else {
                // The two nodes lie on opposite sides of the line, so the divisor cannot be 0.
                const double t = (px - xs[before]) / (xs[i] - xs[before]);
                crossings.push_back(ys[before] + t * (ys[i] - ys[before]));
            }
        }
        side = s;
        before = i;
        online = false;
    }
    // Sorted upward by exchanging neighbours that differ by more than the tolerance.
    for (size_t pass = 0; pass < crossings.size(); ++pass) {
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            if (crossings[k] > crossings[k + 1] + kTolerance)
                std::swap(crossings[k], crossings[k + 1]);
        }
    }
    // Climbs the line from below, outside at first, and flips at each crossing under the point.
    // For the square (0,0), (4,0), (4,4), (0,4) and the point (2,1) the crossings are 0 and 4: the
    // first flips −1 to 1, the second lies above, and 1 is returned.
    int32_t answer = -1;
    for (double c : crossings) {
        if (c > py + kTolerance)
            return answer;
        if (std::fabs(c - py) <= kTolerance)
            return 0;
        answer = -answer;
    }
    // Reached when every crossing lies below the point, which must then be outside; an odd number
    // contradicts that, and CountLatticePoints raises on it.
    return crossings.size() % 2 == 1 ? -10 : -1;
}

int32_t ClassIndexOf(int32_t code, const std::vector<int32_t> &classes) {
    const auto at = std::find(classes.begin(), classes.end(), code);
    if (at == classes.end())
        Raise(kCodeNotFound);
    return static_cast<int32_t>(at - classes.begin());
}

} // namespace affinity
