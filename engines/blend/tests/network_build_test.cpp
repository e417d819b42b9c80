// The network build over point sets placed in the store: the frame points, the spans, the
// closed lists with their cells, the ring bases of the IN entries, the gradients of method 2,
// and the counters the interpolation takes over.
#include "natural_neighbour_support.h"
#include "network_fixture.h"

#include "gradient_limit.h"
#include "network_build.h"
#include "network_state.h"
#include "node_interpolation.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace blend_test {
namespace {

using namespace blend::nn;

constexpr double kPi = 3.14159265358979323846;

// Yields the same sequence for each new object, since the state starts at a fixed number. The
// point sets built from it are therefore identical on each run, and a failing index can be looked
// up again.
class Jitter {
public:
    double Next(double amplitude) {
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on; a signed state
        // would overflow with undefined behaviour.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits convert to double without rounding. Divided by 2^53 they lie in [0, 1),
        // so the result lies in [-amplitude, amplitude). An amplitude of 0 gives 0 but still
        // advances the state.
        return amplitude * (double(state_ >> 11) / double(1ull << 53) * 2 - 1);
    }

private:
    uint64_t state_ = 777;
};

// A point with its expected value; a negative value marks a point that carries no data, and the
// tests select data points with value >= 0.
struct Placed {
    Point2 p;
    float value;
};

// Over the data square of -0.4 to 0.4 the plane runs from 0.3 to 0.7, so no data value comes near
// the -1 of points without value, even with jitter.
double Plane(double x, double y) {
    return 0.5 + 0.3 * x + 0.2 * y;
}

// A lattice of data points with values on the plane z = 0.5 + 0.3 x + 0.2 y, inside a square
// of points without value, closed by a far ring of 16 more, as the hull range lies round the
// data in the bucket file.
std::vector<Placed> DataInsideHullRange(int side, double jitter) {
    std::vector<Placed> points;
    Jitter j;
    // Needs side >= 2. With side 9 the spacing is 0.1, so the jitters of 0.02 and 0.03 used below
    // cannot make two lattice points meet.
    const double spacing = 0.8 / (side - 1);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            // x must be drawn before y: swapping the two draws would change the whole point set.
            const double x = -0.4 + c * spacing + j.Next(jitter);
            const double y = -0.4 + r * spacing + j.Next(jitter);
            points.push_back({{x, y}, float(Plane(x, y))});
        }
    // Four corners and two points just outside the bottom and right edges, six in all. With side 9
    // the full set is 81 + 6 + 16 = 103 points.
    for (const Point2 corner : {Point2{-0.5, -0.5}, Point2{0.5, -0.5}, Point2{0.5, 0.5},
                                Point2{-0.5, 0.5}, Point2{0, -0.52}, Point2{0.52, 0}})
        points.push_back({corner, -1});
    // Twice the half diagonal of the unit square, about 1.414, so the sixteen points enclose all
    // the others and form the convex hull. The layout test counts on them as the first ring.
    const double far = 2 * std::sqrt(0.5);
    for (int k = 0; k < 16; ++k)
        points.push_back({{far * std::cos(k * kPi / 8), far * std::sin(k * kPi / 8)}, -1});
    return points;
}

class NetworkBuildTest : public RunTest {
protected:
    // The points over the frame ring, with extents reaching the farthest of them.
    void Place(const std::vector<Placed> &points, int16_t method) {
        // Largest absolute coordinate of the set. Extents and frame are symmetric about the
        // origin, which agrees with the centre of 0 set below; with a scale of 1, map and
        // normalised coordinates coincide.
        double reach = 0;
        for (const Placed &q : points)
            reach = std::max({reach, std::fabs(q.p.x), std::fabs(q.p.y)});
        run_->method = method;
        run_->slopeWeight = 0;
        run_->slopeExponent = 0;
        run_->cx = run_->cy = 0;
        run_->scale = 1;
        run_->extXmin = run_->extYmin = -reach;
        run_->extXmax = run_->extYmax = reach;
        // The 0.1 border keeps the farthest point off the frame's edge.
        run_->frameX0 = run_->frameY0 = -reach - 0.1;
        run_->frameX1 = run_->frameY1 = reach + 0.1;
        run_->bucketCell = 0.1;
        // Rounded up so that the buckets cover the whole frame: a reach of 1.4142 gives 2 x 1.5142
        // / 0.1 = 30.28, hence 31 columns and rows.
        run_->columns = run_->rows = static_cast<int32_t>(std::ceil(2 * (reach + 0.1) / 0.1));
        run_->cells = int64_t{run_->columns} * run_->rows;
        run_->pointCount = static_cast<uint32_t>(points.size());
        // The order matters: the store needs its memory first, then the frame ring takes positions
        // 0 to 7, and the placed points follow from 8. The tests index the store and the files on
        // that basis.
        ASSERT_EQ(AllocatePointStore(run_, run_->pointCount), 0u);
        ASSERT_EQ(PlaceFrameRing(run_), 0u);
        std::vector<double> xy;
        std::vector<float> values;
        for (const Placed &q : points) {
            // Coordinates go in interleaved, two doubles for each value, in the same point order
            // as the values.
            xy.insert(xy.end(), {q.p.x, q.p.y});
            values.push_back(q.value);
        }
        ASSERT_EQ(PlacePointSet(run_, xy, values), 0u);
    }

    // Reads count records from the start of a network file. T sets the record size, so it must
    // match the file's layout. A failed read marks the test as failed but still returns the vector
    // at its full size, so callers may index it.
    template <typename T> std::vector<T> Records(NetworkFile file, size_t count) {
        std::vector<T> out(count);
        EXPECT_EQ(ReadNetworkRecords(*run_, file, 0, sizeof(T), count, out.data()), 0u);
        return out;
    }
    // A temporary grid of null nodes over the lattice x0 + c cs, ytop - r cs.
    void MakeGrid(double x0, double ytop, double cs, uint16_t columns, uint16_t rows) {
        run_->gridX0 = x0;
        run_->gridY1 = ytop;
        // Nodes, not cells, span the extents, so there is one interval fewer than columns: 51
        // columns at 0.02 from -0.5 end at 0.5.
        run_->gridX1 = x0 + (columns - 1) * cs;
        run_->gridY0 = ytop - (rows - 1) * cs;
        run_->cellSize = cs;
        run_->gridColumns = columns;
        run_->gridRows = rows;
        ASSERT_NE(win::GetTempFileName(win::GetTempPath(), "grd", &run_->tempGrid.name), 0u);
        // Opened for both writing and reading, because Grid() reads the nodes back through this
        // same handle.
        run_->tempGrid.file = std::fopen(run_->tempGrid.name.c_str(), "wb+");
        ASSERT_NE(run_->tempGrid.file, nullptr);
        // Filling with nulls lets a test tell a node that was skipped from one that was computed.
        const std::vector<float> nulls(size_t{columns} * rows, NullValue());
        ASSERT_EQ(std::fwrite(nulls.data(), 4, nulls.size(), run_->tempGrid.file), nulls.size());
    }
    std::vector<float> Grid() {
        std::vector<float> out(size_t{run_->gridColumns} * run_->gridRows);
        // A stream open for update needs a flush or a seek between writing and reading, and the
        // read has to begin at the first node.
        std::fflush(run_->tempGrid.file);
        std::fseek(run_->tempGrid.file, 0, SEEK_SET);
        EXPECT_EQ(std::fread(out.data(), 4, out.size(), run_->tempGrid.file), out.size());
        return out;
    }
    static uint64_t FileSize(const RunFile &f) {
        // Bytes still in the stream's buffer would be missing from the size on disk.
        std::fflush(f.file);
        return std::filesystem::file_size(f.name);
    }

};

// The layout the interpolation relies on, held against the points as placed.
class NetworkLayoutTest : public NetworkBuildTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(NetworkLayoutTest, FilesHoldFramePointsThenRingsOfClosedListsWithTheirCells) {
    {
        const int16_t method = GetParam();
        const std::vector<Placed> placed = DataInsideHullRange(9, 0.02);
        Place(placed, method);
        ASSERT_EQ(BuildNetworkOverPointSet(run_), 0u);

        const size_t n = placed.size(), total = n + 8;
        ASSERT_EQ(run_->networkPoints, total);
        EXPECT_GE(run_->ringCount, 3);
        EXPECT_EQ(run_->networkFiles[kSlopeFile].name.empty(), method != 2);

        const auto pnt = Records<Point2>(kPntFile, total);
        const auto val = Records<float>(kValFile, total);
        const auto ns = Records<NeighbourSpan>(kNsFile, total);
        EXPECT_EQ(FileSize(run_->networkFiles[kPntFile]), 16 * total);
        // Areas have records for placed points but none for the frame points, so file index i is
        // found at areas[i - 8].
        EXPECT_EQ(FileSize(run_->networkFiles[kAreaFile]), 8 * n);

        // The frame points first, then every placed point exactly once.
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(pnt[i].x, run_->store.X(int32_t(i)));
            EXPECT_EQ(pnt[i].y, run_->store.Y(int32_t(i)));
            EXPECT_EQ(val[i], -1.0f);
            EXPECT_EQ(ns[i].count, 0u);
            EXPECT_EQ(ns[i].start, 0u);
        }
        // Keyed by the exact doubles: a coordinate altered by a single bit on its way through
        // store and file is not found. Together with n records and the check for repeats, this
        // proves that each placed point appears once.
        std::map<std::pair<double, double>, float> wanted;
        for (const Placed &q : placed)
            wanted[{q.p.x, q.p.y}] = q.value;
        std::set<std::pair<double, double>> seen;
        for (size_t i = 8; i < total; ++i) {
            const auto it = wanted.find({pnt[i].x, pnt[i].y});
            ASSERT_NE(it, wanted.end()) << i;
            EXPECT_EQ(val[i], it->second);
            EXPECT_TRUE(seen.insert(it->first).second) << i;
        }

        // Spans back to back from 0; closed lists whose last circle repeats the first.
        uint32_t expected = 0, largest = 0;
        // After the loop, expected holds the total number of list entries, which is also the
        // record count of the IN and CENTRE files. Counts of 5 and 7, for example, require starts
        // of 0 and 5 and leave 12.
        for (size_t i = 8; i < total; ++i) {
            EXPECT_EQ(ns[i].start, expected) << i;
            expected += ns[i].count;
            largest = std::max(largest, ns[i].count);
        }
        EXPECT_EQ(run_->largestNeighbourCount, largest);
        const auto in = Records<int32_t>(kInFile, expected);
        const auto centres = Records<CentreRecord>(kCentreFile, expected);
        const auto areas = Records<double>(kAreaFile, n);
        EXPECT_EQ(FileSize(run_->networkFiles[kInFile]), 4u * expected);
        // Reference lists are built from the points in file order, so their ids compare directly
        // with the entries read from the file.
        const std::vector<std::vector<int32_t>> exact = [&] {
            std::vector<NetworkPoint> all;
            for (size_t i = 0; i < total; ++i)
                all.push_back({pnt[i], val[i]});
            return ClockwiseLists(all);
        }();
        // Counts the leading points whose lists name a frame point and stops at the first list
        // that names none. The loop further down then checks that no later point names one either.
        size_t ringOne = 0;
        while (8 + ringOne < total &&
               std::any_of(in.begin() + ns[8 + ringOne].start,
                           in.begin() + ns[8 + ringOne].start + ns[8 + ringOne].count,
                           [](int32_t id) { return id < 8; }))
            ++ringOne;
        EXPECT_EQ(ringOne, 16u); // the far ring
        for (size_t i = 8; i < total; ++i) {
            SCOPED_TRACE(i);
            const NeighbourSpan s = ns[i];
            // The last entry repeats the first, so four entries mean at least three before the
            // repeat.
            ASSERT_GE(s.count, 4u);
            const int32_t *l = in.data() + s.start;
            EXPECT_EQ(l[0], l[s.count - 1]);
            EXPECT_EQ(std::memcmp(&centres[s.start], &centres[s.start + s.count - 1], 32), 0);
            EXPECT_GT(areas[i - 8], 0);
            for (uint32_t j = 0; j < s.count; ++j) {
                ASSERT_TRUE(l[j] >= 0 && size_t(l[j]) < total);
                EXPECT_NE(size_t(l[j]), i);
                // Frame points only round the far ring, which is the first ring.
                if (l[j] < 8) {
                    EXPECT_LT(i, 8 + ringOne);
                }
            }
            // A list of s.count entries has s.count - 1 pairs of successive entries and so as many
            // circles; the final record, the repeat, was checked above.
            for (uint32_t j = 0; j + 1 < s.count; ++j) {
                const CentreRecord c =
                    Circumcentre(pnt[i], pnt[size_t(l[j])], pnt[size_t(l[j + 1])]);
                // Compared byte by byte, so the circle must come from the same arguments in the
                // same order; a result equal up to rounding would fail.
                EXPECT_EQ(std::memcmp(&c, &centres[s.start + j], 32), 0) << j;
            }
            // Away from the frame the lists are those of the exact triangulation, in turn.
            if (i >= 8 + ringOne) {
                // Both lists drop their closing entry, and the reference is turned to start where
                // the file's list does: for 12 9 10 against 9 10 12, the reference becomes 12 9
                // 10. Turning keeps the direction, so a reversed list still fails.
                std::vector<int32_t> got(l, l + s.count - 1), want = exact[i];
                ASSERT_EQ(want.size(), s.count);
                want.pop_back();
                const auto at = std::find(want.begin(), want.end(), got[0]);
                ASSERT_NE(at, want.end());
                std::rotate(want.begin(), at, want.end());
                EXPECT_EQ(got, want);
            }
        }

        // With method 2, the frame points have no gradient and the data points inside carry
        // the plane's.
        if (method == 2) {
            const auto slope = Records<PlaneGradient>(kSlopeFile, total);
            for (size_t i = 0; i < total; ++i) {
                // This takes in the hull range points as well as the frame points, since both
                // carry -1.
                if (val[i] < 0) {
                    EXPECT_EQ(slope[i].gx, kNoGradient);
                    EXPECT_EQ(slope[i].gy, kNoGradient);
                    continue;
                }
                const int32_t *l = in.data() + ns[i].start;
                // A neighbour without value does not lie on the plane, so the gradient is checked
                // just where the whole list has data. The tolerance allows for values stored as
                // float.
                if (std::all_of(l, l + ns[i].count, [&](int32_t id) { return val[id] >= 0; })) {
                    EXPECT_NEAR(slope[i].gx, 0.3, 1e-5) << i;
                    EXPECT_NEAR(slope[i].gy, 0.2, 1e-5) << i;
                }
            }
            // The overshoot pass reads the same layout back by file index.
            run_->noOvershoot = 1;
            EXPECT_EQ(LimitGradientOvershoot(run_), 0u);
        }
    }
}

// Applies to each test of the fixture, including the interpolation test below, which adds method 0
// to the parameter.
INSTANTIATE_TEST_SUITE_P(Methods, NetworkLayoutTest, ::testing::Values(int16_t{1}, int16_t{2}));

// The interpolation over the network the build wrote: the nearest value with method 0, the
// plane itself with methods 1 and 2.
TEST_P(NetworkLayoutTest, InterpolationOverTheBuiltNetworkFollowsTheMethod) {
    for (const int16_t method : {int16_t{0}, GetParam()}) {
        SCOPED_TRACE(method);
        // SetUp has already started a run and the first pass leaves its files open, so they are
        // released before the state that holds them is reset. run_ is not fetched again and relies
        // on the run keeping its address.
        ReleaseRunResources();
        ResetRunState();
        ASSERT_EQ(StartRun(run_, "", 0), 0u);
        const std::vector<Placed> placed = DataInsideHullRange(9, 0.03);
        Place(placed, method);
        run_->skewness = 1;
        run_->cornerAngle = run_->k.twoPi / 36;
        ASSERT_EQ(BuildNetworkOverPointSet(run_), 0u);
        const double cs = 0.02;
        MakeGrid(-0.5, 0.5, cs, 51, 51);
        // Nodes well inside the data only.
        const NodeMask inside = [&](int32_t r, int32_t c) {
            // Nodes lie at multiples of 0.02, so -0.24 to 0.24 passes: columns and rows 13 to 37,
            // 25 each way. The limit of 0.25 falls midway between nodes, where rounding cannot
            // flip the choice.
            return std::fabs(-0.5 + c * cs) <= 0.25 && std::fabs(0.5 - r * cs) <= 0.25;
        };
        ASSERT_EQ(InterpolateRegions(run_, inside), 0u);
        const std::vector<float> grid = Grid();
        int computed = 0;
        for (int32_t r = 0; r < 51; ++r)
            for (int32_t c = 0; c < 51; ++c) {
                const float v = grid[size_t(r) * 51 + size_t(c)];
                if (!inside(r, c)) {
                    EXPECT_EQ(v, NullValue()) << r << " " << c;
                    continue;
                }
                ++computed;
                const double x = -0.5 + c * cs, y = 0.5 - r * cs;
                if (method == 0) {
                    // The nearest data point is found by brute force. Where several are equally
                    // near within 1e-9, the value of any of them is accepted.
                    double best = 1e300;
                    for (const Placed &q : placed)
                        if (q.value >= 0)
                            best = std::min(best, std::hypot(q.p.x - x, q.p.y - y));
                    bool near = false;
                    for (const Placed &q : placed)
                        if (q.value >= 0 && std::hypot(q.p.x - x, q.p.y - y) <= best + 1e-9)
                            near = near || q.value == v;
                    EXPECT_TRUE(near) << r << " " << c << ": " << v;
                } else {
                    EXPECT_NEAR(v, Plane(x, y), 2e-6) << r << " " << c;
                }
            }
        // Guards the mask itself: if it let no node through, the checks above would pass without
        // testing an interpolated value.
        EXPECT_EQ(computed, 25 * 25);
    }
}

TEST_F(NetworkBuildTest, AConvexSetIsOneRingClosedOverTheFramePoints) {
    std::vector<Placed> placed;
    // Seven points on an ellipse are all on their own hull, so nothing is left for a second ring.
    // With the eight frame points the network has 15.
    for (int k = 0; k < 7; ++k)
        placed.push_back(
            {{0.6 * std::cos(0.4 + k * 2 * kPi / 7), 0.5 * std::sin(0.4 + k * 2 * kPi / 7)},
             float(k) / 7});
    Place(placed, 0);
    ASSERT_EQ(BuildNetworkOverPointSet(run_), 0u);
    EXPECT_EQ(run_->ringCount, 1);
    EXPECT_EQ(run_->networkPoints, 15u);
    EXPECT_EQ(Buffers(run_).openNext, 0);
    const auto ns = Records<NeighbourSpan>(kNsFile, 15);
    uint32_t entries = 0;
    for (size_t i = 8; i < 15; ++i)
        entries += ns[i].count;
    const auto in = Records<int32_t>(kInFile, entries);
    // Each list starts at the ring predecessor, passes the successor and closes over frame
    // points; file indices 8 .. 14 follow the ring.
    for (size_t i = 8; i < 15; ++i) {
        const int32_t *l = in.data() + ns[i].start;
        const std::vector<int32_t> list(l, l + ns[i].count);
        // The ring wraps round: the predecessor of 8 is 14, and the successor of 14 is 8.
        EXPECT_EQ(list.front(), i == 8 ? 14 : int32_t(i) - 1) << i;
        EXPECT_EQ(list.back(), list.front());
        EXPECT_NE(std::find(list.begin(), list.end(), i == 14 ? 8 : int32_t(i) + 1), list.end());
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](int32_t id) { return id < 8; }));
        for (int32_t id : list)
            EXPECT_TRUE(id >= 0 && id < 15);
    }
    EXPECT_TRUE(run_->networkFiles[kSlopeFile].name.empty());
}

TEST_F(NetworkBuildTest, RingBuffersOnlyGrowAndTheCountsFollowTheCurrentRing) {
    Place(DataInsideHullRange(4, 0), 1);
    RingBuffers &b = Buffers(run_);
    ASSERT_EQ(EnsureRingBuffers(run_, 8, 8), 0u);
    EXPECT_EQ(b.pointCapacity, 8u);
    // Each of the two capacities grows on its own, and the smaller request that follows must leave
    // 20 and 100 in place.
    ASSERT_EQ(EnsureRingBuffers(run_, 20, 100), 0u);
    ASSERT_EQ(EnsureRingBuffers(run_, 4, 4), 0u);
    EXPECT_EQ(b.pointCapacity, 20u);
    EXPECT_EQ(b.listCapacity, 100u);
    EXPECT_EQ(b.centres.size(), 100u);
    RingLists &l = Geometry(run_).current;
    // Two lists of 5 and 12 entries, 17 in total. The largest count is taken from these lists, not
    // from the sizes passed in, and the fan arrays must hold 12.
    l.ring = {8, 9};
    l.start = {0, 5};
    l.count = {5, 12};
    ASSERT_EQ(EnsureRingBuffers(run_, 2, 17), 0u);
    EXPECT_EQ(b.largest, 12u);
    EXPECT_EQ(b.fan.gx.size(), 12u);

    // A list entry of no ring is refused.
    l.entry.assign(17, 10);
    l.kind.assign(17, kCurrentRing);
    l.index.assign(17, 0);
    // Entry 7 lies in the second list, which starts at 5, so the refusal must also work past the
    // first point of the ring.
    l.kind[7] = 3;
    ASSERT_EQ(CreateNetworkFiles(run_), 0u);
    EXPECT_EQ(FlushRing(run_), kBadEntryKind);
    EXPECT_EQ(run_->result, kBadEntryKind);
}

TEST_F(NetworkBuildTest, AListOfOneEntryRepeatsTheLastCellsFirstCircleInCentre) {
    Place(DataInsideHullRange(4, 0), 1);
    ASSERT_EQ(CreateNetworkFiles(run_), 0u);
    RingLists &l = Geometry(run_).current;
    // Each ring's lists name position 10 only: a cell of two entries has the one circle of
    // p, 10, 10, repeated; a list of one entry has no cell.
    const auto flush = [&](std::vector<int32_t> ring, std::vector<int32_t> count,
                           size_t listLength) {
        // Starts from empty lists so that nothing of the previous ring remains; only the buffers
        // carry over between flushes.
        l = RingLists{};
        l.ring = ring;
        l.count = count;
        int32_t at = 0;
        // Starts are running sums of the counts: 2, 1, 0, 1 gives 0, 2, 3, 3 and four entries. A
        // point with no entries shares its start with the next one.
        for (int32_t n : count) {
            l.start.push_back(at);
            at += n;
        }
        l.entry.assign(size_t(at), 10);
        l.kind.assign(size_t(at), kCurrentRing);
        l.index.assign(size_t(at), 0);
        ASSERT_EQ(EnsureRingBuffers(run_, ring.size(), listLength), 0u);
        ASSERT_EQ(FlushRing(run_), 0u);
    };
    const auto &store = run_->store;
    const Point2 p10{store.X(10), store.Y(10)};
    const CentreRecord c8 = Circumcentre({store.X(8), store.Y(8)}, p10, p10);
    const CentreRecord c12 = Circumcentre({store.X(12), store.Y(12)}, p10, p10);
    const CentreRecord zero{};
    // If the two circles were equal, the test could not tell which cell a repeated record came
    // from.
    ASSERT_NE(std::memcmp(&c8, &c12, 32), 0);

    // Writes four records, all c8: two for point 8, one each for 12 and 14 repeating its circle,
    // and none for 13.
    flush({8, 12, 13, 14}, {2, 1, 0, 1}, 4);
    // Sized afresh: the one-entry list before any cell writes zeros.
    flush({15}, {1}, 200);
    // Six records: 9 comes before any cell and still gets zeros, 12 writes c12 twice, 13 repeats
    // it, and 8 writes c8 twice. The list length of 6 is below the 200 already reserved, so the
    // buffers stay as they are.
    flush({9, 12, 13, 8}, {1, 2, 1, 2}, 6);
    const std::vector<const CentreRecord *> expected = {&c8,  &c8,  &c8,  &c8, &zero, &zero,
                                                        &c12, &c12, &c12, &c8, &c8};
    const auto centres = Records<CentreRecord>(kCentreFile, expected.size());
    // 4 + 1 + 6 = 11 records show that each flush appends after the one before.
    EXPECT_EQ(FileSize(run_->networkFiles[kCentreFile]), 32 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::memcmp(&centres[i], expected[i], 32), 0) << i;
}

} // namespace
} // namespace blend_test
