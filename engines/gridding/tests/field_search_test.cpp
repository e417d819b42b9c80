// The sector search against a plain reading of its rules: every bucket of the window (or
// ring by ring) visited point by point with no shortcut, compared node by node down to the
// slot order, on data with many equal distances.
#include "search_index.h"
#include "sector_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace field_test {
namespace {

using field::Candidate;
using field::GridLayout;
using field::SearchIndex;
using field::SearchSettings;
using field::SectorRecord;
using field::SectorSearch;

constexpr double kPi = 3.14159265358979323846;

// The search as its rules read, on the same index.
class ReferenceSearch {
public:
    // The index, settings, sector search and point arrays are held by reference and must outlive
    // this object. Sector numbers come from the SectorOf of the search under test, so the node
    // comparison cannot reveal a wrong numbering; the SectorOf test below covers that.
    ReferenceSearch(const SearchIndex &index, const SearchSettings &s, const SectorSearch &sectorOf,
                    const std::vector<double> &xy, const std::vector<float> &z)
        : index_(index), s_(s), sectorOf_(sectorOf), xy_(xy), z_(z) {
        sectors_.resize(s.sectors);
        // One flat array holds all slots: sector s owns capacity entries from s * capacity, so
        // with capacity 3 sector 2 has slots 6 to 8. The product is widened to size_t before
        // multiplying.
        slots_.resize(size_t{s.sectors} * s.capacity);
    }

    // Rebuilds the whole result for the node in column c, row r at (x, y). Old slots are not
    // cleared; only the first count entries of each sector are valid afterwards.
    void Visit(double x, double y, int32_t c, int32_t r) {
        for (SectorRecord &rec : sectors_)
            rec = SectorRecord{0, 0, 0.0};
        // 2 * sqrt(2) is the diagonal of the 2 by 2 normalised square. It stays as the nearest
        // distance when no point lies within the radius.
        nearest_ = 2 * std::sqrt(2.0);
        found_ = 0;
        const int32_t g = index_.Reach(), nbx = index_.BucketsX(), nby = index_.BucketsY();
        // A node on the line between two buckets belongs to the lower one: with 4 cells per
        // bucket, nodes 1 to 4 give bucket 0 and node 5 gives bucket 1. Node 0 is handled apart
        // because with 1 cell per bucket the division would give -1.
        const int32_t bc = c == 0 ? 0 : (c - 1) / index_.CellsPerBucket();
        const int32_t br = r == 0 ? 0 : (r - 1) / index_.CellsPerBucket();
        // The window reaches g buckets to each side and is cut at the edge of the index: bucket 1
        // with reach 2 covers columns 0 to 3.
        const int32_t c0 = std::max(0, bc - g), c1 = std::min(bc + g, nbx - 1);
        const int32_t r0 = std::max(0, br - g), r1 = std::min(br + g, nby - 1);
        auto scan = [&](int32_t row, int32_t col) { Scan(row * nbx + col, x, y); };
        // A short reach takes the whole window row by row without stopping early. The order of the
        // scans is part of the result, because among equal distances the earlier point keeps its
        // slot.
        if (g < 3) {
            for (int32_t row = r0; row <= r1; ++row)
                for (int32_t col = c0; col <= c1; ++col)
                    scan(row, col);
            return;
        }
        // left, right, bottom and top bound the block of buckets already scanned, which starts as
        // the node's own bucket and grows by one ring each pass.
        int32_t left = bc, right = bc, bottom = br, top = br;
        scan(br, bc);
        bool full = Full();
        for (;;) {
            int32_t nl = std::max(c0, left - 1), nr = std::min(c1, right + 1);
            int32_t nb = std::max(r0, bottom - 1), nt = std::min(r1, top + 1);
            // The new bottom and top rows run over the widened columns and so take the corners;
            // the side columns below run only over the old rows. No bucket is scanned twice, which
            // would enter its points twice. A side already at the window's limit adds nothing.
            if (nb < bottom)
                for (int32_t col = nl; col <= nr; ++col)
                    scan(nb, col);
            if (nt > top)
                for (int32_t col = nl; col <= nr; ++col)
                    scan(nt, col);
            if (nl < left)
                for (int32_t row = bottom; row <= top; ++row)
                    scan(row, nl);
            if (nr > right)
                for (int32_t row = bottom; row <= top; ++row)
                    scan(row, nr);
            left = nl, right = nr, bottom = nb, top = nt;
            if (left == c0 && right == c1 && bottom == r0 && top == r1)
                break;
            // full still holds the state from before this ring, so one more ring is scanned after
            // the one that filled the sectors. If the centre bucket fills them all, ring 1 is
            // still visited and then the search stops. Points in that extra ring can be nearer
            // than some already kept.
            if (full)
                break;
            full = Full();
        }
    }

    std::vector<SectorRecord> sectors_;
    std::vector<Candidate> slots_;
    double nearest_ = 0;
    uint32_t found_ = 0;

private:
    // A single sector short of points keeps this false, so a node with an empty sector is searched
    // to the edge of the window.
    bool Full() const {
        for (const SectorRecord &rec : sectors_)
            if (rec.count < s_.capacity)
                return false;
        return true;
    }

    // The points of a bucket are a run of Count entries in Order starting at First, and they are
    // taken in that order.
    void Scan(int32_t bucket, double x, double y) {
        for (uint32_t k = 0; k < index_.Count(bucket); ++k) {
            int32_t p = index_.Order()[index_.First(bucket) + k];
            double dx = xy_[2 * p] - x, dy = xy_[2 * p + 1] - y;
            double d = s_.straight ? std::sqrt(dx * dx + dy * dy) : std::fabs(dx) + std::fabs(dy);
            // A point exactly on the radius is left out.
            if (!(d < s_.radius))
                continue;
            // Taken before the slots are considered, so it covers every scanned point inside the
            // radius, even one that its full sector turns away.
            nearest_ = std::min(nearest_, d);
            uint16_t s = s_.sectors == 1 ? 0 : sectorOf_.SectorOf(dx, dy);
            SectorRecord &rec = sectors_[s];
            Candidate *slots = slots_.data() + size_t{s} * s_.capacity;
            if (rec.count < s_.capacity) {
                slots[rec.count] = Candidate{d, z_[p], p};
                // Only a strictly greater distance moves the mark, so the first of several equally
                // far points stays the one to be replaced. A point at distance 0 leaves the reset
                // values, slot 0 and 0.0, which are already right.
                if (d > rec.farDistance) {
                    rec.farDistance = d;
                    rec.farSlot = rec.count;
                }
                ++rec.count;
                // Counts filled slots; replacing a point in a full sector does not change it.
                ++found_;
            } else if (d < rec.farDistance) {
                // The newcomer takes the farthest point's slot and the farthest is looked for
                // again, the lowest slot winning ties. With distances 0.3, 0.5, 0.5 the mark is on
                // slot 1; a point at 0.2 gives 0.3, 0.2, 0.5 and moves the mark to slot 2.
                slots[rec.farSlot] = Candidate{d, z_[p], p};
                uint32_t far = 0;
                for (uint32_t i = 1; i < s_.capacity; ++i)
                    if (slots[i].distance > slots[far].distance)
                        far = i;
                rec.farSlot = far;
                rec.farDistance = slots[far].distance;
            }
        }
    }

    const SearchIndex &index_;
    const SearchSettings &s_;
    const SectorSearch &sectorOf_;
    const std::vector<double> &xy_;
    const std::vector<float> &z_;
};

// One row of the parameter table. Capacity counts slots per sector, and the text in what also
// becomes the test's name, so it must differ between rows.
struct Case {
    const char *what;
    uint32_t points;
    double lattice; // coordinates rounded to this step (0: none), for equal distances
    bool clustered;
    uint16_t sectors;
    uint32_t capacity;
    double radius; // normalised
    double orientationDegrees;
    bool straight;
    uint16_t minPoints;
    bool ring; // the radius spans three buckets or more
};

// Normalised points in [-0.9, 0.9]^2 on a lattice of 2 / 60 cells.
void MakeCase(const Case &k, std::vector<double> *xy, std::vector<float> *z, GridLayout *grid) {
    // The seed depends only on the case, so each run sees the same points.
    std::mt19937 random(k.points * 31 + k.sectors);
    std::uniform_real_distribution<double> uniform(-0.9, 0.9);
    std::normal_distribution<double> cluster(0.3, 0.05);
    xy->clear();
    z->clear();
    for (uint32_t i = 0; i < k.points; ++i) {
        // In clustered cases the odd points gather around (0.3, 0.3), which crowds a few buckets
        // while the even points stay spread out.
        double x = k.clustered && i % 2 ? std::clamp(cluster(random), -0.9, 0.9) : uniform(random);
        double y = k.clustered && i % 2 ? std::clamp(cluster(random), -0.9, 0.9) : uniform(random);
        if (k.lattice > 0) {
            // With a step of 0.02, 0.013 becomes 0.02. Many points then share coordinates and
            // distances, which is what exercises the tie rules.
            x = std::round(x / k.lattice) * k.lattice;
            y = std::round(y / k.lattice) * k.lattice;
        }
        xy->push_back(x);
        xy->push_back(y);
        // Sixteenths from 0 to 1 are exact in a float.
        z->push_back(static_cast<float>(i % 17) / 16);
    }
    grid->x0 = -1;
    grid->y0 = -1;
    grid->width = 2;
    grid->height = 2;
    grid->cols = 61;
    grid->rows = 61;
    grid->cell = 2.0 / 60;
}

class SearchMatchesItsRules : public ::testing::TestWithParam<Case> {};

TEST_P(SearchMatchesItsRules, NodeByNode) {
    const Case &k = GetParam();
    std::vector<double> xy;
    std::vector<float> z;
    GridLayout grid;
    MakeCase(k, &xy, &z, &grid);
    SearchIndex index;
    ASSERT_EQ(index.Build(xy.data(), k.points, grid, k.radius), 0u);
    // The reach decides between the row by row scan and the rings, so this makes sure the case
    // really tests the path it was written for.
    ASSERT_EQ(index.Reach() >= 3, k.ring) << "reach " << index.Reach();

    SearchSettings s;
    s.radius = k.radius;
    s.displayRadius = k.radius * 0.8;
    s.sectors = k.sectors;
    s.minPoints = k.minPoints;
    s.capacity = k.capacity;
    s.sectorAngle = 2 * kPi / k.sectors;
    // Brings the orientation below one sector's width: with six sectors of 60 degrees, 45 stays
    // 45, while 100 would become 40.
    s.orientation = std::fmod(k.orientationDegrees * kPi / 180, s.sectorAngle);
    s.straight = k.straight;
    SectorSearch search;
    ASSERT_EQ(search.Init(s, k.points, false), 0u);
    ReferenceSearch reference(index, s, search, xy, z);

    // The processor's wide vectors where it has them, and the portable steps.
    struct WideAgain {
        // A destructor restores the setting even when a failed ASSERT leaves the test early, so
        // later tests do not inherit the portable scans.
        ~WideAgain() { field::UseWideScans(true); }
    } wideAgain;
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide scans" : "portable scans");
        field::UseWideScans(wide);
        int mismatches = 0, qualified = 0;
        // Both loops stop after five differing nodes, so one fault does not flood the log.
        for (int32_t r = 0; r < grid.rows && mismatches < 5; ++r) {
            // Odd rows go without the row's preparation, so both ways of scanning are compared.
            if (r % 2 == 0) {
                ASSERT_EQ(search.BeginRow(index, z.data(), grid.y0 + r * grid.cell, r), 0u);
            }
            for (int32_t c = 0; c < grid.cols && mismatches < 5; ++c) {
                double x = grid.x0 + c * grid.cell, y = grid.y0 + r * grid.cell;
                search.VisitPlain(index, z.data(), x, y, c, r);
                reference.Visit(x, y, c, r);
                // Distances are compared exactly, not within a tolerance: a difference in the last
                // bit could turn a tie into an order and change which point is kept.
                bool same =
                    search.Found() == reference.found_ && search.Nearest() == reference.nearest_;
                for (uint16_t sec = 0; sec < k.sectors && same; ++sec) {
                    const SectorRecord &a = search.Sectors()[sec], &b = reference.sectors_[sec];
                    same = a.count == b.count && a.farSlot == b.farSlot &&
                           a.farDistance == b.farDistance;
                    // Only the filled slots are compared, as those beyond count may hold points of
                    // earlier nodes.
                    for (uint32_t i = 0; i < a.count && same; ++i) {
                        const Candidate ca = search.Slot(sec * k.capacity + i);
                        const Candidate &cb = reference.slots_[sec * k.capacity + i];
                        same = ca.distance == cb.distance && ca.point == cb.point && ca.z == cb.z;
                    }
                }
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << "node (" << c << ", " << r << ") differs";
                }
                qualified += search.Qualifies();
            }
        }
        EXPECT_EQ(mismatches, 0);
        // The case exercises the search: some nodes get values, and (with a minimum) not all.
        EXPECT_GT(qualified, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchMatchesItsRules,
    ::testing::Values(
        Case{"one sector, small radius", 8000, 0, false, 1, 12, 0.06, 0, true, 1, false},
        Case{"one sector, ties on a lattice", 8000, 0.02, false, 1, 5, 0.06, 0, true, 1, false},
        Case{"one sector, sixteen slots", 8000, 0.02, false, 1, 16, 0.06, 0, true, 1, false},
        Case{"one sector, twenty slots", 8000, 0.02, true, 1, 20, 0.06, 0, true, 1, false},
        Case{"Manhattan, small radius", 8000, 0.02, false, 1, 6, 0.06, 0, false, 1, false},
        Case{"quadrants, small radius", 1500, 0.04, false, 4, 2, 0.12, 0, true, 1, false},
        Case{"eight sectors, small radius", 8000, 0.02, true, 8, 2, 0.06, 20, true, 1, false},
        Case{"quadrants, ties", 1500, 0.04, false, 4, 1, 0.2, 0, true, 1, true},
        Case{"quadrants turned", 1500, 0.04, false, 4, 2, 0.2, 30, true, 1, true},
        Case{"eight sectors, ring search", 4000, 0.01, false, 8, 3, 0.6, 0, true, 2, true},
        Case{"ring search, Manhattan", 4000, 0.02, true, 1, 20, 0.7, 0, false, 1, true},
        Case{"ring search, clusters", 6000, 0, true, 3, 6, 1.5, 10, true, 1, true},
        Case{"large capacity never full", 800, 0.05, false, 1, 1000, 0.9, 0, true, 0, true},
        Case{"sparse points", 40, 0, false, 6, 2, 0.4, 45, true, 1, false}),
    [](const ::testing::TestParamInfo<Case> &info) {
        std::string name = info.param.what;
        // Test names may hold only letters, digits and underscores, so "quadrants, ties" becomes
        // "quadrants__ties".
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

// The expected sector follows from the angle of (dx, dy) less the orientation, divided by the
// sector's width. With four sectors turned by 45 degrees, (1, 0) is at -45, that is 315 degrees,
// and 315 / 90 falls in sector 3.
TEST(SectorOf, NumbersSectorsCounterClockwiseFromTheOrientation) {
    struct Row {
        uint16_t sectors;
        double orientationDegrees;
        double dx, dy;
        uint16_t sector;
    } rows[] = {
        {4, 0, 1, 1, 0},      {4, 0, -1, 1, 1},  {4, 0, -1, -1, 2},  {4, 0, 1, -1, 3},
        {4, 0, 0, 0, 0}, // at the node: the sign rule puts it north-east
        {8, 0, 0, 0, 4}, // any other rule: just west of the node
        {8, 0, 1, 0.1, 0},    {8, 0, 0.1, 1, 1}, {8, 0, -0.1, 1, 2}, {8, 0, -1, -0.1, 4},
        {8, 0, 0.7, -0.8, 6}, {4, 45, 1, 0, 3},  {4, 45, 0, 1, 0},   {3, 0, -1, 0.01, 1},
    };
    for (const Row &row : rows) {
        SearchSettings s;
        s.sectors = row.sectors;
        s.sectorAngle = 2 * kPi / row.sectors;
        s.orientation = row.orientationDegrees * kPi / 180;
        SectorSearch search;
        ASSERT_EQ(search.Init(s, 1, false), 0u);
        EXPECT_EQ(search.SectorOf(row.dx, row.dy), row.sector)
            << row.sectors << " sectors at " << row.orientationDegrees << ": (" << row.dx << ", "
            << row.dy << ")";
    }
}

TEST(SectorSearch, EqualDistancesKeepThePointScannedFirst) {
    // Two points at the same distance from the node compete for one slot.
    std::vector<double> xy = {0.5, 0.0, -0.5, 0.0, 0.0, 0.5};
    std::vector<float> z = {0.1f, 0.2f, 0.3f};
    GridLayout grid{-1, -1, 2, 2, 0.5, 5, 5};
    SearchIndex index;
    ASSERT_EQ(index.Build(xy.data(), 3, grid, 0.9), 0u);
    SearchSettings s;
    s.radius = 0.9;
    s.displayRadius = 0.9;
    s.capacity = 1;
    s.sectorAngle = 2 * kPi;
    SectorSearch search;
    ASSERT_EQ(search.Init(s, 3, false), 0u);
    // Column 2 and row 2 match the position (0, 0), as -1 + 2 * 0.5 = 0; the indices and the
    // coordinates must name the same node.
    search.VisitPlain(index, z.data(), 0, 0, 2, 2);
    ASSERT_EQ(search.Sectors()[0].count, 1u);
    const int32_t kept = search.Slot(0).point;
    // Whichever bucket comes first in the scan order holds the point that stays.
    int32_t firstScanned = -1;
    // Takes the first entry of the lowest-numbered bucket that holds any point; the loop ends as
    // soon as one is found.
    for (int32_t b = 0; b < index.BucketsX() * index.BucketsY() && firstScanned < 0; ++b)
        if (index.Count(b) > 0)
            firstScanned = index.Order()[index.First(b)];
    EXPECT_EQ(kept, firstScanned);
    EXPECT_DOUBLE_EQ(search.Slot(0).distance, 0.5);
}

// The expected values agree with four times the second argument over the third, limited by the
// first, plus one, and at most 65536: 4 * 10 + 1 = 41, 40 / 4 + 1 = 11, 30 + 1 = 31, and 80001 cut
// to 65536.
TEST(SearchIndex, CapacityFollowsTheLargestBucket) {
    EXPECT_EQ(field::DerivedCapacity(1000, 10, 1), 41u);
    EXPECT_EQ(field::DerivedCapacity(1000, 10, 4), 11u);
    EXPECT_EQ(field::DerivedCapacity(30, 10, 1), 31u);
    EXPECT_EQ(field::DerivedCapacity(100000, 20000, 1), 65536u);
}

TEST(SearchIndex, CrowdedBucketHalvesTheSideOrFails) {
    // 70000 points on one spot overflow any bucket down to 0.9 cell.
    std::vector<double> xy;
    for (int i = 0; i < 70000; ++i) {
        xy.push_back(0.25);
        xy.push_back(0.25);
    }
    GridLayout grid{-1, -1, 2, 2, 0.1, 21, 21};
    SearchIndex index;
    EXPECT_EQ(index.Build(xy.data(), 70000, grid, 0.3), 0x2007E105u);

    // On two spots half a bucket apart they fit once the side is halved.
    for (size_t i = 0; i < xy.size(); i += 4)
        xy[i] = xy[i + 1] = 0.251;
    grid.cell = 0.01;
    grid.cols = grid.rows = 201;
    // Counted from -1 in steps of 0.02, 1.251 and 1.241 both fall in step 62; in steps of 0.01
    // they fall in 125 and 124. Halving therefore splits the crowd into two groups that each stay
    // below 65535.
    for (size_t i = 2; i < xy.size(); i += 4)
        xy[i] = xy[i + 1] = 0.241;
    ASSERT_EQ(index.Build(xy.data(), 70000, grid, 0.3), 0u);
    EXPECT_DOUBLE_EQ(index.BucketSide(), 0.01);
    EXPECT_LE(index.LargestCount(), 65535u);
    EXPECT_EQ(index.Order().size(), 70000u);
}

} // namespace
} // namespace field_test
