// The inner steps of a natural-neighbour run on the engine's own objects: the head and its
// frame, the point buckets and working arrays, the bucket file, the grid frame and output.
#include "natural_neighbour_support.h"

#include "bvcells/bvcells.h"
#include "module_doubles.h"
#include "network_files.h"

#include "ovwin/files.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace blend_test {
namespace {

using namespace blend::nn;

// Each test drives one inner step on the global run that run_ points to, setting by hand whatever
// the earlier steps of a run would have left there. The usual order is Open, EnterHullStage,
// GrowPointStore, then WriteBucketFile, each working on the frame and point store the one before
// it filled. A test that needs a second run resets the state, takes run_ again and calls StartRun
// before going on.
class NaturalNeighbourStages : public RunTest {
protected:
    // Opens a hand-written AggregationFile as stage 1 does and reads its head.
    void Open(const BagLayout &spec, void (*options)(AggregationFileHeader *) = SetOptions) {
        bag_ = Path("pts.BAG");
        WriteBytes(bag_, BagBytes(spec, options));
        run_->input = std::fopen(bag_.c_str(), "rb");
        ASSERT_NE(run_->input, nullptr);
        // A failed ASSERT above returns from this helper only, so the head is not read but the
        // calling test still goes on.
        ReadAggregationHead(run_);
    }

    // Kept as a member so that a test can write the same file again with other contents after
    // Open.
    std::string bag_;
};

TEST_F(NaturalNeighbourStages, HeadGivesTheNormalisedFrameAndTheFlatValueRule) {
    BagLayout s;
    s.xmin = 10, s.xmax = 190, s.ymin = 10, s.ymax = 90;
    // The frame is centred and divided by the scale. With 0..200 by 0..100 the centre is (100,
    // 50), so x runs from (0 - 100) / 100 = -1 to 1 and y from -0.5 to 0.5. A step of 10 gives 200
    // / 10 = 20 columns and 10 rows, each bucket 10 / 100 = 0.1 wide.
    s.frameX0 = 0, s.frameX1 = 200, s.frameY0 = 0, s.frameY1 = 100, s.scale = 100, s.step = 10;
    s.zmin = s.zmax = 5;
    s.points = {{20, 20, 5}, {150, 30, 5}, {100, 80, 5}};
    Open(s);
    EXPECT_EQ(run_->cx, 100);
    EXPECT_EQ(run_->cy, 50);
    EXPECT_EQ(run_->frameX0, -1);
    EXPECT_EQ(run_->frameX1, 1);
    EXPECT_EQ(run_->frameY0, -0.5);
    EXPECT_EQ(run_->frameY1, 0.5);
    EXPECT_EQ(run_->columns, 20);
    EXPECT_EQ(run_->rows, 10);
    EXPECT_DOUBLE_EQ(run_->bucketCell, 0.1);
    // Ten degrees in radians, pi * 10 / 180.
    EXPECT_EQ(run_->cornerAngle, 0.17453292519943295);
    // The coordinates follow the 1024 bytes of the head, two doubles or 16 bytes a point, and the
    // values come after all of them. Three points put the first value at 1072.
    EXPECT_EQ(run_->valueOffset, 1024u + 16 * 3);
    EXPECT_EQ(run_->dataXmin, 10);
    EXPECT_EQ(run_->dataYmax, 90);
    // All values equal: the constant method, and a range around the value.
    EXPECT_EQ(run_->zmax, 5 * 1.00001f);
    // The upper end is widened by a product and the lower by a subtraction, both in single
    // precision. The exact comparisons pin those two forms, while the looser pair below shows the
    // plain numbers meant.
    EXPECT_EQ(run_->zmin, 5 - 0.00001f * 5);
    EXPECT_FLOAT_EQ(run_->zmax, 5.00005f);
    EXPECT_FLOAT_EQ(run_->zmin, 4.99995f);
    EXPECT_EQ(run_->method, 0);
    EXPECT_EQ(run_->skewness, 0);
    EXPECT_EQ(run_->option360, -1.0);
    EXPECT_EQ(run_->slopeWeight, 2.0);

    // All values 0 keep a range of 0.
    ResetRunState();
    run_ = &blend::nn::Run();
    ASSERT_EQ(StartRun(run_, "", 0), 0u);
    // Only the range in the head changes; the points still carry 5. The expected range of 0
    // therefore comes from the head, where widening by a factor leaves 0 at 0.
    s.zmin = s.zmax = 0;
    Open(s);
    EXPECT_EQ(run_->valueRange, 0.0f);
    EXPECT_EQ(run_->method, 0);
}

TEST_F(NaturalNeighbourStages, HullStageEntryFillsBucketsStoreBitsAndFrameRing) {
    BagLayout s;
    s.xmin = 0, s.xmax = 200, s.ymin = 0, s.ymax = 100;
    // The lattice below has 130 points across and 63 up, reaching x = 193.75 and y = 93.25, so it
    // stays inside this frame. The two points set by hand are the ones that touch its edges.
    s.frameX0 = 0, s.frameX1 = 200, s.frameY0 = 0, s.frameY1 = 100, s.scale = 100, s.step = 10;
    // 8190 points, one on the upper edge and one on the left edge.
    for (int i = 0; i < 8190; ++i)
        s.points.push_back({(i % 130) * 1.5 + 0.25, (i / 130) * 1.5 + 0.25, float(i % 10)});
    s.points[0] = {0, 50, 1};
    s.points[1] = {100, 100, 1};
    Open(s, [](AggregationFileHeader *h) {
        SetOptions(h);
        // In normalised units this is 282.85 / 100 = 2.8285. The stage cuts it down to sqrt(8),
        // about 2.82843, but leaves the length in map units as it was given, so the two fields no
        // longer convert into each other.
        h->maxTriangleSide = 2.8285 * 100; // above sqrt(8) S
    });
    ASSERT_EQ(EnterHullStage(run_), 0u);

    EXPECT_EQ(run_->maxTriangleSide, 2.8284271247461903);
    EXPECT_EQ(run_->maxTriangleSideReal, 282.85);
    EXPECT_DOUBLE_EQ(run_->cellSize, 0.1);
    EXPECT_DOUBLE_EQ(run_->hullMargin, 0.05);
    EXPECT_GT(run_->areaTolerance, 0);
    // The first capacity follows the bucket grid, nine slots for each column and each row, here
    // 270. It does not grow with the 8190 points.
    EXPECT_EQ(run_->store.capacity, 9 * (20 + 10));
    // The bucket of the upper-edge point is in row 0, the left-edge point in column 0.
    EXPECT_GE(run_->bucketCounts[10], 1u);         // row 0, column 10
    // Buckets are numbered row * columns + column, with rows counted down from the top. The point
    // (0, 50) lies (100 - 50) / 10 = 5 rows down in column 0, and so in bucket 100.
    EXPECT_GE(run_->bucketCounts[5 * 20 + 0], 1u); // row 5, column 0
    // The starts are running sums of the counts, so the last start plus the last count must come
    // to every point read.
    EXPECT_EQ(run_->bucketStarts.back() + int64_t(run_->bucketCounts.back()), 8190);
    for (int32_t mark : run_->bucketMarks)
        ASSERT_EQ(mark, -1);

    for (const auto &bits : run_->pointBits)
        ASSERT_EQ(bits.size(), 513u);
    // Each word holds 16 slots, the lowest bit first, so 513 words make 8208. Marking ten as past
    // the end leaves 8198 in use, eight more than the points in the file. The low 6 bits of the
    // last word stay clear for slots 8192 to 8197.
    EXPECT_EQ(run_->pointBits[0][512], 0xFFC0); // the 10 slots past the last point
    EXPECT_EQ(run_->pointBits[0][511], 0);
    EXPECT_EQ(run_->pointBits[1][512], 0);

    // The ring has a radius of 102 in normalised units. It starts at the top and goes
    // anticlockwise, a quarter turn for every two indexes. The points on the axes are compared
    // exactly, so their zero coordinate must be a true 0 and not the small remainder a sine or
    // cosine would leave.
    EXPECT_EQ(run_->store.X(0), 0.0);
    EXPECT_EQ(run_->store.Y(0), 102.0);
    EXPECT_EQ(run_->store.X(2), -102.0);
    EXPECT_EQ(run_->store.Y(2), 0.0);
    EXPECT_EQ(run_->store.X(4), 0.0);
    EXPECT_EQ(run_->store.Y(4), -102.0);
    for (int i = 0; i < kFramePoints; ++i) {
        // A value of -1 marks a frame point; WriteBucketFile gives the same value to the hull's
        // frame points.
        EXPECT_EQ(run_->store.values[i], -1.0f);
        EXPECT_EQ(run_->frameSlots[i], i);
        EXPECT_NEAR(std::hypot(run_->store.X(i), run_->store.Y(i)), 102, 1e-12);
    }
}

// A bucket takes in its left and upper edges but not its right one. With 20 columns of 10, x = 200
// gives column 20, one past the last, while the stage test above accepts points on the left and
// upper edges.
TEST_F(NaturalNeighbourStages, PointsOffTheBucketGridOrMissingGiveTheirCodes) {
    BagLayout s;
    s.frameX0 = 0, s.frameX1 = 200, s.frameY0 = 0, s.frameY1 = 100, s.scale = 100, s.step = 10;
    s.points = {{10, 10, 1}, {20, 20, 2}, {30, 30, 3}};
    // A point on the right edge of the frame lies in no bucket.
    s.points.push_back({200, 50, 4});
    Open(s);
    EXPECT_EQ(EnterHullStage(run_), 1960u);

    // The file ends before its last record.
    std::fclose(run_->input);
    std::string bytes = BagBytes(s);
    // The cut leaves the head and three coordinate records, while the call below asks for four
    // points. The read therefore ends before the point on the right edge is reached, and the code
    // differs from the one for a point off the grid.
    WriteBytes(bag_, bytes.substr(0, 1024 + 16 * 3));
    run_->input = std::fopen(bag_.c_str(), "rb");
    EXPECT_EQ(CountBuckets(run_, run_->input, 4), 0x207AB1DFu);
}

TEST_F(NaturalNeighbourStages, RowSortOrdersByXWithTheValues) {
    // The sizes lie on both sides of 10, where the sort changes from swap passes to splitting. The
    // x of the first 53 points are all different, so the row of 57 also holds four repeated x.
    for (size_t n : {size_t{2}, size_t{9}, size_t{10}, size_t{57}}) {
        std::vector<double> xy;
        std::vector<float> values;
        for (size_t i = 0; i < n; ++i) {
            const double x = double((i * 37 + 11) % 53) / 7;
            xy.push_back(x);
            // The y and the value are both made from x, so a coordinate pair or a value that fails
            // to move along with its x shows up below.
            xy.push_back(-x);
            values.push_back(float(x));
        }
        SortRowByX(xy.data(), values.data(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(xy[2 * i + 1], -xy[2 * i]) << n;
            EXPECT_EQ(values[i], float(xy[2 * i])) << n;
            if (i > 0) {
                EXPECT_LE(xy[2 * i - 2], xy[2 * i]) << n;
            }
        }
    }
    // A long row of one x keeps its order.
    std::vector<double> xy;
    // Twelve points are enough to get past the swap passes, so this row reaches the rule for a
    // part with only one x.
    std::vector<float> values;
    for (int i = 0; i < 12; ++i) {
        xy.insert(xy.end(), {0.5, double(i)});
        values.push_back(float(i));
    }
    SortRowByX(xy.data(), values.data(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(values[i], float(i));
}

TEST_F(NaturalNeighbourStages, BucketPointsRenormaliseAlikeFourAtATimeAndOneByOne) {
    const BucketRenormalisation r{61.7, 50.3, 25.9, 49.17, 24.61, 63.3, 0.95, -1.05, 0.05, 40};
    std::mt19937 random(8);
    std::uniform_real_distribution<double> at(-1.3, 1.3);
    std::uniform_int_distribution<int> edge(0, 40);
    std::vector<double> xy;
    for (int i = 0; i < 4000; ++i) {
        double x = at(random), y = at(random);
        // Some points on a bucket edge of the new grid, across or along; most groups of four
        // have none.
        if (i % 37 == 1)
            x = ((r.left + edge(random) * r.cell) * r.newScale + r.newCx - r.cx) / r.s;
        // The renormalisation solved backwards for a new y of top minus a whole number of cells.
        // Going forward again, the point lands on a row edge or within rounding of one, where the
        // stage may have to move it.
        if (i % 41 == 3)
            y = ((r.top - edge(random) * r.cell) * r.newScale + r.newCy - r.cy) / r.s;
        // A NaN x must take the same path in both versions. The y of this point is still a number,
        // so it gets a row like the others.
        if (i == 2222)
            x = std::nan("");
        xy.insert(xy.end(), {x, y});
    }
    // Three points leave only the one-by-one remainder, four make exactly one group, and 0 must
    // touch nothing.
    for (size_t n : {size_t{0}, size_t{3}, size_t{4}, size_t{4000}}) {
        std::vector<double> wide(xy.begin(), xy.begin() + 2 * n), narrow = wide;
        // The rows start at 7, so an entry that is never written fails the row check below unless
        // its point really lies in row 7.
        std::vector<int64_t> wideRows(n, 7), narrowRows(n, 7);
        RenormaliseBucketPoints(r, wide.data(), wideRows.data(), n, true);
        RenormaliseBucketPoints(r, narrow.data(), narrowRows.data(), n, false);
        size_t moved = 0, off = 0;
        for (size_t i = 0; i < n; ++i) {
            // Bits are compared because a NaN is unequal to itself, and because 0 and -0 would
            // compare equal.
            ASSERT_EQ(std::bit_cast<uint64_t>(wide[2 * i]), std::bit_cast<uint64_t>(narrow[2 * i]))
                << i;
            ASSERT_EQ(std::bit_cast<uint64_t>(wide[2 * i + 1]),
                      std::bit_cast<uint64_t>(narrow[2 * i + 1]))
                << i;
            ASSERT_EQ(wideRows[i], narrowRows[i]) << i;
            const double x = (r.s * xy[2 * i] + r.cx - r.newCx) / r.newScale;
            const double y = (r.s * xy[2 * i + 1] + r.cy - r.newCy) / r.newScale;
            // Counts the points whose result differs from the plain formula, which are those
            // shifted off an edge. The NaN point is counted too, as it differs from everything,
            // but the bound of 10 does not hang on one point.
            moved += narrow[2 * i] != x || narrow[2 * i + 1] != y;
            // The row is worked out from the y after any shift. A row number taken before the
            // shift could name the bucket on the other side of the edge. Rows outside 0 to r.rows
            // - 1 are reported as -1.
            const double row = std::floor((r.top - narrow[2 * i + 1]) / r.cell);
            if (row >= 0 && row < r.rows) {
                EXPECT_EQ(narrowRows[i], static_cast<int64_t>(row)) << i;
            } else {
                EXPECT_EQ(narrowRows[i], -1) << i;
                ++off;
            }
        }
        if (n == 4000) {
            EXPECT_GT(moved, 10u); // points moved off the edges
            EXPECT_GT(off, 100u);  // and points off the grid
        }
    }
}

TEST_F(NaturalNeighbourStages, RowMergeOrderIsTheRowSortsWhereNoTwoXAreAlike) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-1.4, 1.4);
    // Its order vector is used again for each size, so what a longer row left behind must not show
    // in a shorter one.
    RowMergeOrder merge; // one for every row, as a run keeps it
    // Rows of a number of runs already ascending, every run laid out in turn.
    for (size_t n : {0, 1, 2, 9, 10, 11, 64, 700}) {
        for (size_t runs : {1, 2, 3, 7, 1000}) {
            std::vector<double> x(n);
            for (double &v : x)
                v = coordinate(random);
            // The inner maximum keeps an empty row from dividing by zero, and the outer one keeps
            // the loops below moving on. For n = 10 and runs = 3 the length is 3, so the runs
            // start at 0, 3, 6 and 9, the last holding one point.
            const size_t length = std::max<size_t>(1, n / std::min(runs, std::max<size_t>(n, 1)));
            for (size_t from = 0; from < n; from += length)
                std::sort(x.begin() + from, x.begin() + std::min(n, from + length));
            if (runs == 1000)
                std::reverse(x.begin(), x.end()); // every point a run of its own
            std::vector<double> xy;
            std::vector<float> values;
            for (size_t i = 0; i < n; ++i) {
                xy.insert(xy.end(), {x[i], coordinate(random)});
                // Each value is its point's input index, so equal values after the sort mean the
                // very same point.
                values.push_back(static_cast<float>(i));
            }
            ASSERT_TRUE(merge.Of(xy.data(), n)) << n << " " << runs;
            ASSERT_EQ(merge.order.size(), n);
            std::vector<double> sorted = xy;
            std::vector<float> sortedValues = values;
            SortRowByX(sorted.data(), sortedValues.data(), n);
            for (size_t k = 0; k < n; ++k) {
                // order[k] is the input index of the point that belongs in place k. The merge
                // moves no data itself; the caller reads the row through this order.
                const uint32_t i = merge.order[k];
                ASSERT_EQ(xy[2 * i], sorted[2 * k]) << n << " " << runs << " " << k;
                ASSERT_EQ(xy[2 * i + 1], sorted[2 * k + 1]) << n << " " << runs << " " << k;
                ASSERT_EQ(values[i], sortedValues[k]) << n << " " << runs << " " << k;
            }
        }
    }
    // Two x alike, in order or not, or a NaN: the row sort decides.
    const double nan = std::nan("");
    // Where two x are alike, the row sort's result depends on how often its splits reversed them,
    // which a merge by x alone cannot tell. Such rows are turned down even when they already
    // ascend.
    const std::vector<std::vector<double>> refused = {
        {0.1, 0.2, 0.2, 0.3}, {0.3, 0.2, 0.1, 0.2}, {0.5, 0.5}, {0.1, nan, 0.3}, {nan}};
    for (const std::vector<double> &x : refused) {
        std::vector<double> xy;
        for (double v : x)
            xy.insert(xy.end(), {v, 0.0});
        // The row of one point is the exception in the list. It has no neighbour to be compared
        // with, so it is accepted even though its x is NaN.
        EXPECT_EQ(merge.Of(xy.data(), x.size()), x.size() == 1) << x.size();
    }
}

// The row sort's rule written out plainly: split at the middle of the x range, those below it
// first in their order, the rest after them reversed; parts shorter than 10 or narrower than
// 1e-10 ordered by swap passes, a part of one x left as it is.
void ReferenceRowSort(std::vector<std::pair<double, float>> *row) {
    const size_t n = row->size();
    // Neighbours are swapped only when the first is strictly greater, so equal x keep the order
    // they came in, and the passes stop after one without a swap.
    const auto swapPasses = [row] {
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (size_t i = 0; i + 1 < row->size(); ++i)
                if ((*row)[i].first > (*row)[i + 1].first) {
                    std::swap((*row)[i], (*row)[i + 1]);
                    swapped = true;
                }
        }
    };
    if (n < 10)
        return swapPasses();
    double lo = row->front().first, hi = lo;
    for (const auto &p : *row) {
        lo = std::min(lo, p.first);
        hi = std::max(hi, p.first);
    }
    // With a span of 0 the middle equals every x. Nothing would go below it, the rest would be the
    // whole row again, and the recursion would not end.
    if (hi - lo == 0)
        return;
    // In so narrow a part the middle can round to the lowest x, which would leave the lower half
    // empty and the row undivided.
    if (hi - lo < 1e-10)
        return swapPasses();
    // The lowest x falls below the middle and the highest does not, so both halves hold a point
    // and each call works on a shorter row.
    const double middle = (lo + hi) / 2;
    std::vector<std::pair<double, float>> below, rest;
    for (const auto &p : *row)
        (p.first < middle ? below : rest).push_back(p);
    // This reversal decides where equal x end up. With ten points at x = 0 or 1, some at each, the
    // zeros keep their order, while the ones are reversed here and stay so, since the swap passes
    // on their short part never swap equals.
    std::reverse(rest.begin(), rest.end());
    ReferenceRowSort(&below);
    ReferenceRowSort(&rest);
    row->assign(below.begin(), below.end());
    row->insert(row->end(), rest.begin(), rest.end());
}

TEST_F(NaturalNeighbourStages, RowSortPlacesEqualXWhereTheSplitsLeaveThem) {
    // Many equal x, parts narrower than 1e-10 and one-x parts of every length, checked by the
    // value each point carries.
    struct Case {
        size_t n;
        int distinct;
        // The step between neighbouring x, not the whole width. Five distinct x at 1e-11 span at
        // most 4e-11, so that row of 64 goes straight to the swap passes despite its length.
        double spread;
    };
    for (const Case c : {Case{10, 2, 1}, Case{31, 3, 1}, Case{64, 5, 1e-11}, Case{200, 7, 1},
                         Case{500, 40, 1}, Case{777, 300, 1e-9}, Case{1000, 1000, 1}}) {
        std::vector<double> xy;
        std::vector<float> values;
        std::vector<std::pair<double, float>> expected;
        uint32_t seed = 12345u + static_cast<uint32_t>(c.n);
        for (size_t i = 0; i < c.n; ++i) {
            // The unsigned product wraps at 2^32, which is well defined and gives the same rows on
            // every run. The shift below drops the low bits, which repeat after short periods in a
            // generator of this kind.
            seed = seed * 1664525u + 1013904223u;
            const double x = c.spread * double((seed >> 8) % static_cast<uint32_t>(c.distinct));
            xy.insert(xy.end(), {x, double(i)});
            values.push_back(float(i));
            expected.push_back({x, float(i)});
        }
        ReferenceRowSort(&expected);
        SortRowByX(xy.data(), values.data(), c.n);
        for (size_t i = 0; i < c.n; ++i) {
            ASSERT_EQ(values[i], expected[i].second) << c.n << " at " << i;
            ASSERT_EQ(xy[2 * i], expected[i].first) << c.n << " at " << i;
            // The y was set to the same index as the value, so this shows that both coordinates
            // moved together.
            ASSERT_EQ(xy[2 * i + 1], double(values[i])) << c.n << " at " << i;
        }
    }
}

TEST_F(NaturalNeighbourStages, BucketFileLaysThePointsRowByRowOverTheNewGrid) {
    // 96 data points inside 0..1000 and four frame points at its corners: N2 = 100.
    BagLayout s;
    s.xmin = 10, s.xmax = 990, s.ymin = 10, s.ymax = 990;
    s.frameX0 = -50, s.frameX1 = 1050, s.frameY0 = -50, s.frameY1 = 1050, s.scale = 550;
    s.step = 100;
    s.aggregationDistance = 10;
    s.coincidentDistance = 4;
    for (int i = 0; i < 95; ++i)
        s.points.push_back({10.0 + (i * 347) % 980, 10.0 + (i * 211) % 980, float(i)});
    // Just above the lower edge of a row of the new grid (y = 490 in map units).
    const double nearEdge = 490 + 3e-11;
    s.points.push_back({333, nearEdge, 200});
    s.zmin = 0, s.zmax = 200;
    Open(s);
    ASSERT_EQ(EnterHullStage(run_), 0u);
    // The slots past the ring must exist before they are written. This test places the hull's four
    // frame points there itself, right after the first kFramePoints entries.
    ASSERT_EQ(GrowPointStore(run_, kFramePoints + 4), 0u);
    const double corners[4][2] = {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}};
    for (int i = 0; i < 4; ++i) {
        // These coordinates must be in the old frame, centre 500 and scale 550, because
        // WriteBucketFile converts the store to the new frame together with the data.
        run_->store.xy[2 * (kFramePoints + i)] = (corners[i][0] - run_->cx) / run_->scale;
        run_->store.xy[2 * (kFramePoints + i) + 1] = (corners[i][1] - run_->cy) / run_->scale;
    }
    run_->hullFramePoints = 4;
    // One vertex of the area, to show that its outline is carried over to the new frame as well.
    run_->area.xy = {(500 - run_->cx) / run_->scale, (1000 - run_->cy) / run_->scale};
    const double oldScale = run_->scale, oldCell = run_->cellSize;

    ASSERT_EQ(WriteBucketFile(run_), 0u);
    ASSERT_FALSE(run_->bucketFile.name.empty());
    EXPECT_EQ(fs::path(run_->bucketFile.name).parent_path(), temp_);
    EXPECT_EQ(fs::path(run_->bucketFile.name).filename().string().rfind("BAG", 0), 0u);
    // From here on the run works from the bucket file and no longer holds the input.
    EXPECT_EQ(run_->input, nullptr);
    const std::string b = ReadFile(run_->bucketFile.name);
    // Each of the 100 points takes 16 bytes of coordinates and 4 of value.
    ASSERT_EQ(b.size(), 1024u + 20 * 100);

    // The new grid: bucket size 70, 18 x 18 cells from -140 to 1120.
    EXPECT_EQ(b.substr(0, 5), "DOZE7");
    // The head is packed: the doubles start right after the five-byte mark, hence the odd offsets.
    EXPECT_EQ(At<double>(b, 5), 0.0);
    EXPECT_EQ(At<double>(b, 13), 1000.0);
    EXPECT_EQ(At<double>(b, 220), -140.0);
    EXPECT_EQ(At<double>(b, 228), 1120.0);
    EXPECT_EQ(At<double>(b, 236), -140.0);
    EXPECT_EQ(At<double>(b, 244), 1120.0);
    // The new scale is half the width of the grid, (1120 + 140) / 2 = 630, and the new centre is
    // (1120 - 140) / 2 = 490.
    EXPECT_EQ(At<double>(b, 252), 630.0);
    EXPECT_EQ(At<uint32_t>(b, 260), 100u);
    EXPECT_DOUBLE_EQ(At<double>(b, 69), 10.0);
    EXPECT_EQ(At<double>(b, 304), 10.0); // the cell size in map units
    EXPECT_EQ(At<int16_t>(b, 368), 1);
    EXPECT_EQ(std::string(b.data() + 512), kPlaneCoordSys);
    EXPECT_EQ(run_->columns, 18);
    EXPECT_EQ(run_->rows, 18);
    EXPECT_DOUBLE_EQ(run_->bucketCell, 70.0 / 630);
    EXPECT_EQ(run_->scale, 630);
    EXPECT_EQ(run_->cx, 490);
    EXPECT_EQ(run_->valueOffset, 1024u + 1600);
    // The cell is still 10 map units, so its normalised size shrinks by the ratio of the scales,
    // from 10 / 550 to 10 / 630.
    EXPECT_DOUBLE_EQ(run_->cellSize, oldCell * oldScale / 630);
    // The frame points at 0 and 1000 widen this extent, while the data itself reaches only from 10
    // to 990.
    EXPECT_EQ(run_->extXmax, 1000);
    EXPECT_EQ(run_->dataXmax, 990); // the data extents stay as read
    EXPECT_DOUBLE_EQ(run_->area.xy[1], (1000 - 490) / 630.0);

    // Row by row from the top, by x within a row; every point once, frame points valued -1.
    const double top = 1.0, cell = 70.0 / 630;
    int64_t lastRow = -1;
    double lastX = -1e9;
    int frames = 0;
    std::vector<float> values;
    for (int i = 0; i < 100; ++i) {
        const double x = At<double>(b, 1024 + 16 * i), y = At<double>(b, 1032 + 16 * i);
        const float v = At<float>(b, 1024 + 1600 + 4 * i);
        // The row is found from the y as written, so a point shifted across an edge must also be
        // filed under the row it was shifted into.
        const int64_t row = static_cast<int64_t>(std::floor((top - y) / cell));
        ASSERT_GE(row, lastRow) << i;
        if (row == lastRow) {
            EXPECT_LE(lastX, x) << i;
        }
        lastRow = row;
        lastX = x;
        if (v == -1.0f)
            ++frames;
        else
            values.push_back(v);
        // Values are stored normalised over 0..200, so 1 belongs to the point valued 200 alone;
        // the next highest is 94 / 200 = 0.47.
        if (v == 1.0f) {
            // The point near the edge went 3e-13 down into the row below.
            const double yOld = (nearEdge - 500) / 550;
            // In the new frame the edge at 490 lies at y = 0, nine cells below the top. The point
            // sits 3e-11 / 630, about 4.8e-14, above it, so it would fall in row 8. The shift of
            // 3e-13 is larger than that distance and takes it clearly into row 9.
            const double yNew = (550 * yOld + 500 - 490) / 630;
            EXPECT_EQ(y, yNew - 3e-13);
            EXPECT_EQ(std::floor((top - yNew) / cell), 8);
            EXPECT_EQ(row, 9);
        }
    }
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(values.size(), 96u);
    std::sort(values.begin(), values.end());
    // The normalised values are all different, so a repeat would mean a point written twice. With
    // the count of 96 above, no point can be missing either.
    EXPECT_EQ(std::unique(values.begin(), values.end()), values.end());
}

TEST_F(NaturalNeighbourStages, PointsTheFramePointsDoNotEncloseAreMissedAndReported) {
    BagLayout s;
    s.xmin = 0, s.xmax = 100, s.ymin = 0, s.ymax = 50;
    s.points = Lattice(s, 4, 3);
    Open(s);
    ASSERT_EQ(EnterHullStage(run_), 0u);
    ASSERT_EQ(GrowPointStore(run_, kFramePoints + 3), 0u);
    // Frame points round a corner of the data only.
    const double corners[3][2] = {{0, 0}, {10, 0}, {0, 10}};
    // These points span 10 by 10 map units, while the lattice is laid over 100 by 50, so most of
    // the data lies outside them.
    for (int i = 0; i < 3; ++i) {
        run_->store.xy[2 * (kFramePoints + i)] = (corners[i][0] - run_->cx) / run_->scale;
        run_->store.xy[2 * (kFramePoints + i) + 1] = (corners[i][1] - run_->cy) / run_->scale;
    }
    run_->hullFramePoints = 3;
    EXPECT_EQ(WriteBucketFile(run_), 0x207C61DFu);
    // The release hands back the code the run failed with, and the bucket file begun before the
    // failure is gone afterwards.
    EXPECT_EQ(ReleaseRunResources(), 0x207C61DFu);
    EXPECT_EQ(TempFileCount(), 0u);
}

TEST_F(NaturalNeighbourStages, TemporaryGridNeedsBothServicesOfOvgate) {
    ModuleDouble other("ovhue.dll"); // a loaded module without them
    run_->gate = other.Handle();
    // A small grid with valid counts, so the failure can only come from the services. It must come
    // before a temporary file is made, as the checks below show.
    run_->gridColumns = run_->gridRows = 4;
    EXPECT_EQ(CreateTemporaryGrid(run_), 0x20779102u);
    EXPECT_EQ(run_->tempGrid.file, nullptr);
    EXPECT_EQ(TempFileCount(), 0u);
}

TEST_F(NaturalNeighbourStages, RunFilesOpenEmptyForWritingFromTheirStart) {
    struct Case {
        bool exists;
        std::string before;
        bool read;
    };
    const Case cases[] = {
        {false, "", false},
        {false, "", true},
        {true, "", false},
        {true, "", true},
        {true, "old contents", false},
        {true, "old contents", true},
    };
    for (const Case &c : cases) {
        const std::string name = Path("run.tmp");
        fs::remove(name);
        if (c.exists)
            WriteBytes(name, c.before);
        std::FILE *f = OpenRunFile(name, c.read);
        ASSERT_NE(f, nullptr) << c.before << " " << c.read;
        ASSERT_EQ(std::fwrite("new", 1, 3, f), 3u);
        char back[4] = {};
        // C allows a read after a write on the same stream only with a flush or a repositioning in
        // between, and the rewind provides it.
        std::rewind(f);
        // Only a file opened for reading gives its bytes back.
        EXPECT_EQ(std::fread(back, 1, 3, f), c.read ? 3u : 0u) << c.before;
        if (c.read) {
            EXPECT_STREQ(back, "new");
        }
        std::fclose(f);
        // The file must hold these three bytes alone, so nothing of the 12 old ones may be left
        // behind them.
        EXPECT_EQ(ReadFile(name), "new") << c.before << " " << c.read;
    }
    EXPECT_EQ(OpenRunFile(Path("no folder/run.tmp"), true), nullptr);
}

TEST_F(NaturalNeighbourStages, ReleaseDeletesTheRunFilesWithOutputStillBufferedOrKeepsThemWhole) {
    // Stopping after the hull keeps the stage-8 files; a file that refuses deletion stays
    // whole, its buffered records written, and is reported.
    for (int16_t stop : {0, 1}) {
        ResetRunState();
        run_ = &blend::nn::Run();
        ASSERT_EQ(StartRun(run_, "", 0), 0u);
        run_->stopAfterHull = stop;
        ASSERT_EQ(CreateNetworkFiles(run_), 0u);
        std::vector<int32_t> records(3000);
        for (size_t i = 0; i < records.size(); ++i)
            records[i] = static_cast<int32_t>(7 * i + 1);
        for (int f = kPntFile; f <= kCentreFile; ++f) {
            ASSERT_EQ(AppendNetworkRecords(*run_, static_cast<NetworkFile>(f), records.data(), 4,
                                           records.size()),
                      0u);
            // One file mapped for reading, with more records appended after the view.
            if (f == kNsFile) {
                int32_t r = 0;
                ASSERT_EQ(ReadNetworkRecords(*run_, kNsFile, 2999, 4, 1, &r), 0u);
                // The last record, 7 * 2999 + 1 = 20994, can be read only if records still in the
                // output buffer reach the file before it is viewed.
                EXPECT_EQ(r, 7 * 2999 + 1);
                ASSERT_EQ(AppendNetworkRecords(*run_, kNsFile, records.data(), 4, 10), 0u);
            }
        }
        const std::string refused = run_->networkFiles[kInFile].name;
        if (stop == 0) {
            // Windows refuses to delete a read-only file, which stands in for any stage file that
            // cannot be removed.
            ASSERT_TRUE(win::SetReadOnly(refused, true));
        }
        // These two are not stage files, so they are to be deleted in both cases, also when the
        // run stops after the hull.
        for (RunFile *f : {&run_->bucketFile, &run_->tempGrid}) {
            ASSERT_NE(win::GetTempFileName(win::GetTempPath(), "RUN", &f->name), 0u);
            f->file = OpenRunFile(f->name, true);
            ASSERT_NE(f->file, nullptr);
            ASSERT_EQ(std::fwrite(records.data(), 4, records.size(), f->file), records.size());
        }
        std::vector<std::string> names;
        for (const RunFile &f : run_->networkFiles)
            if (!f.name.empty())
                names.push_back(f.name);
        ASSERT_EQ(names.size(), 6u);

        // A file kept because the run stops after the hull is no failure and gives 0; only a
        // refused deletion gives the code.
        EXPECT_EQ(ReleaseRunResources(), stop == 0 ? kStageFileKept : 0u);
        const std::string whole(reinterpret_cast<const char *>(records.data()), 4 * records.size());
        for (const std::string &name : names) {
            const bool kept = stop == 1 || name == refused;
            ASSERT_EQ(fs::exists(name), kept) << name;
            if (!kept)
                continue;
            const std::string bytes = ReadFile(name);
            // The file that was mapped also holds the ten records added after the view, 40 bytes
            // more. Using kNsFile as an index into names works because no unnamed file is left out
            // before it.
            const std::string expected =
                name == names[kNsFile] ? whole + whole.substr(0, 40) : whole;
            EXPECT_EQ(bytes.size(), expected.size()) << name;
            EXPECT_TRUE(bytes == expected) << name;
            win::SetReadOnly(name, false);
            fs::remove(name);
        }
        EXPECT_EQ(TempFileCount(), 0u) << stop;
        for (const RunFile &f : run_->networkFiles)
            EXPECT_EQ(f.file, nullptr);
        EXPECT_EQ(run_->bucketFile.file, nullptr);
        EXPECT_EQ(run_->tempGrid.file, nullptr);
    }
}

TEST_F(NaturalNeighbourStages, GridValuesScaleAlikeFourAtATimeAndOneByOne) {
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {NullValue(),
                              -1e38f,
                              -inf,
                              inf,
                              std::nanf(""),
                              0.0f,
                              1.0f,
                              -0.0f,
                              1e-40f,
                              0.5f,
                              std::nextafter(1.0f, 2.0f),
                              -1e37f};
    struct Case {
        GridZScale k;
        // False for a range that holds no float at all. Near 1000 neighbouring floats are about
        // 6e-5 apart, and the last case is only 5e-7 wide, so no result can be rounded to fit
        // inside it.
        bool inside; // no value leaves the range
    };
    const Case cases[] = {
        {{100.0, -50.0, -50.0001, 50.0001}, true},
        {{1e-3, 1000.0, 1000.0 + 1e-7, 1000.001}, true},
        // Ends that single precision cannot hold, a step inside them.
        {{3.3, 0.1, 0.1 + 1e-9, 3.4 - 1e-9}, true},
        {{-2.0, 7.0, 5.0, 7.0}, true},
        // Narrower than a step of single precision: every value is refused.
        {{1e-6, 1000.0, 1000.00000025, 1000.00000075}, false},
    };
    std::mt19937 random(17);
    // Reaches past 0..1 on both sides, so results beyond the ends of the range also have to be
    // brought back inside it.
    std::uniform_real_distribution<float> normalised(-0.2f, 1.2f);
    for (const Case &c : cases) {
        // The lengths cover no group of four, whole groups, and groups with one to three left
        // over. From 64 on, every special value occurs at least once.
        for (size_t n : {0, 1, 3, 4, 7, 64, 1007}) {
            std::vector<float> values(n);
            for (size_t i = 0; i < n; ++i)
                values[i] =
                    i % 5 == 2 ? specials[(i / 5) % std::size(specials)] : normalised(random);
            std::vector<float> wide = values, narrow = values;
            const bool wideInside = ScaleGridValues(c.k, wide.data(), n, true);
            const bool narrowInside = ScaleGridValues(c.k, narrow.data(), n, false);
            EXPECT_EQ(wideInside, narrowInside) << n;
            bool anyValue = false;
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(std::bit_cast<uint32_t>(wide[i]), std::bit_cast<uint32_t>(narrow[i]))
                    << c.k.zmin << " " << n << " " << i << " " << values[i];
                const float v = values[i];
                // Null nodes, and values below the null, pass through bit for bit instead of being
                // scaled. A NaN is held only to the two versions agreeing.
                if (std::bit_cast<uint32_t>(v) == kNullBits || v <= NullValue()) {
                    EXPECT_EQ(std::bit_cast<uint32_t>(narrow[i]), std::bit_cast<uint32_t>(v));
                } else if (!std::isnan(v)) {
                    anyValue = true;
                    if (c.inside) {
                        EXPECT_GE(narrow[i], c.k.zmin) << v;
                        EXPECT_LE(narrow[i], c.k.zmax) << v;
                    }
                }
            }
            // Nulls and NaNs never count as refused, so even the range too narrow for a float
            // succeeds when the grid holds nothing else, or is empty.
            EXPECT_EQ(narrowInside, c.inside || !anyValue) << c.k.zmin << " " << n;
        }
    }
}

TEST_F(NaturalNeighbourStages, GridFrameReachesAtLeastOneCellBeyondDataOrRegion) {
    run_->cx = run_->cy = 50;
    run_->scale = 50;
    run_->cellSizeReal = 10;
    // The cell size is kept twice, in map units and divided by the scale, and both must be set
    // together.
    run_->cellSize = 10.0 / 50;
    run_->dataXmin = run_->dataYmin = 0;
    run_->dataXmax = run_->dataYmax = 100;
    run_->hullMode = 1;
    run_->hullMarginReal = 5;
    run_->cornerAngle = run_->k.pi * 10 / 180;
    ComputeGridFrame(run_);
    EXPECT_DOUBLE_EQ(50 * run_->gridX0 + 50, -20);
    EXPECT_DOUBLE_EQ(50 * run_->gridX1 + 50, 120);
    EXPECT_DOUBLE_EQ(50 * run_->gridY0 + 50, -20);
    EXPECT_DOUBLE_EQ(50 * run_->gridY1 + 50, 120);
    // From -20 to 120 there are 14 cells of 10, hence 15 nodes, with the last column numbered 14.
    EXPECT_EQ(run_->gridColumns, 15);
    EXPECT_EQ(run_->gridRows, 15);
    EXPECT_EQ(run_->lastColumn, 14);
    // The node limits are spread by a ten-thousandth of a cell at each end, here 0.2 * 0.0001.
    EXPECT_NEAR(run_->nodeHighX - run_->nodeLowX, 2 * 0.2 * 0.0001, 1e-15);

    run_->hullMode = 0;
    // Without the hull the frame is taken from the region extents, so they must be filled before
    // the call.
    run_->regionXmin = run_->regionYmin = 0;
    run_->regionXmax = run_->regionYmax = 100;
    ComputeGridFrame(run_);
    EXPECT_DOUBLE_EQ(50 * run_->gridX0 + 50, -20);
    EXPECT_DOUBLE_EQ(50 * run_->gridX1 + 50, 120);
    EXPECT_EQ(run_->gridColumns, 15);
    // The call uses up the region extents and leaves them inverted, an empty extent that the first
    // real minimum and maximum replace. Another call in this mode needs them set again.
    EXPECT_EQ(run_->regionXmin, 1e37);
    EXPECT_EQ(run_->regionXmax, -1e37);

    // A cell too small for 16-bit counts gives no grid.
    run_->hullMode = 1;
    // A width of 100 map units now needs about 100000 columns, more than 16 bits can count.
    run_->cellSizeReal = 0.001;
    run_->cellSize = 0.001 / 50;
    ComputeGridFrame(run_);
    EXPECT_EQ(CheckGridCounts(*run_), 0x20000183u);
}

TEST_F(NaturalNeighbourStages, FlatValuesGiveABandAroundTheValueEvenBelowZero) {
    LoadedGate gate;
    ASSERT_NE(gate.Handle(), nullptr) << win::LastLoaderMessage();
    for (float value : {3.0f, -5.0f}) {
        ResetRunState();
        run_ = &blend::nn::Run();
        ASSERT_EQ(StartRun(run_, "", 0), 0u);
        BagLayout s;
        s.zmin = s.zmax = value;
        s.points = {{10, 10, value}, {50, 40, value}, {90, 20, value}};
        Open(s);
        // Every fresh run has to be given the gate before CreateTemporaryGrid, which takes its
        // services from it.
        run_->gate = gate.Handle();
        run_->cellSizeReal = 10;
        run_->cellSize = 10 / run_->scale;
        run_->hullMode = 1;
        run_->hullMarginReal = 5;
        run_->cornerAngle = run_->k.pi * 10 / 180;
        ComputeGridFrame(run_);
        ASSERT_EQ(CreateTemporaryGrid(run_), 0u);
        const size_t count = size_t{run_->gridColumns} * run_->gridRows;
        EXPECT_EQ(fs::file_size(run_->tempGrid.name), 4 * count);
        // Every node holds the normalised value, but one the interpolation never reached.
        std::vector<float> values(count, (value - run_->zmin) / run_->valueRange);
        values[7] = NullValue();
        // The values must start at the first node wherever creating the file left its position.
        std::fseek(run_->tempGrid.file, 0, SEEK_SET);
        ASSERT_EQ(std::fwrite(values.data(), 4, count, run_->tempGrid.file), count);
        // The interpolation normally leaves these; here every node but the null one holds the same
        // value.
        run_->valueMin = run_->valueMax = values[0];

        double zmin, zmax;
        GridValueRange(*run_, &zmin, &zmax);
        // The band is measured with the absolute value, so for -5 it runs from -5.00005 to
        // -4.99995. With the signed value its two ends would change places.
        EXPECT_NEAR(zmin, value - std::fabs(value) * 0.00001, 1e-6) << value;
        EXPECT_NEAR(zmax, value + std::fabs(value) * 0.00001, 1e-6) << value;
        if (value == 3.0f) {
            EXPECT_NEAR(zmin, 2.99997, 1e-6);
            EXPECT_NEAR(zmax, 3.00003, 1e-6);
        }

        const std::string tab = Path("flat.tab");
        ASSERT_EQ(WriteOutputGrid(run_, tab.c_str()), 0u) << value;
        const Grid g = ReadGrid(tab);
        ASSERT_EQ(g.cells.size(), count);
        EXPECT_EQ(g.columns, run_->gridColumns);
        // A cell may be off by one step of the output range. For the value 3 that is 0.00006 /
        // 65534, about 1e-9, so the fixed 1e-6 is the larger part of the allowance.
        const double step = (g.zmax - g.zmin) / 65534;
        for (size_t i = 0; i < count; ++i) {
            if (i == 7) {
                EXPECT_LE(g.cells[i], -1e37f);
            } else {
                ASSERT_NEAR(g.cells[i], value, step + 1e-6) << value << " " << i;
            }
        }
        // Releasing in every pass removes this run's temporary grid before the next run starts, so
        // the count after the loop covers both values.
        ReleaseRunResources();
        fs::remove(tab);
        fs::remove(fs::path(tab).replace_extension(".grd"));
    }
    EXPECT_EQ(TempFileCount(), 0u);
}

} // namespace
} // namespace blend_test
