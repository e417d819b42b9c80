// The network files: their names and records, and the gradient limiting over them.
#include "gradient_limit.h"
#include "network_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace blend_test {
namespace {

using namespace blend::nn;

// Checks the indexed record files that a natural-neighbour run keeps in the temporary folder, and
// the trimming of the point gradients stored in one of them. Tests that touch files own a
// NetworkRun, whose destructor closes and deletes them, and CreateNetworkFiles has to succeed
// before records can move. Records are addressed by file, index and byte size, and zero means
// success. The scaling rule is first tried on bare numbers; the full limiter then runs over a
// network from WriteNetwork, and its results are read back with ReadSlope.
TEST(NetworkFiles, SixFilesAndTheSlopesOnlyForMethodTwo) {
    for (int16_t method : {0, 1, 2}) {
        NetworkRun run(method);
        ASSERT_EQ(CreateNetworkFiles(run.get()), 0u);
        const size_t files = method == 2 ? 7 : 6;
        for (size_t i = 0; i < 7; ++i) {
            const RunFile &f = run->networkFiles[i];
            if (i >= files) {
                EXPECT_TRUE(f.name.empty());
                EXPECT_EQ(f.file, nullptr);
                continue;
            }
            ASSERT_NE(f.file, nullptr) << i;
            const std::filesystem::path path(f.name);
            EXPECT_EQ(path.parent_path().string() + "/", win::GetTempPath());
            EXPECT_EQ(path.filename().string().rfind(kNetworkPrefixes[i], 0), 0u) << f.name;
        }
    }
}

TEST(NetworkFiles, RecordsAppendInSlicesAndReadByIndex) {
    NetworkRun run(1);
    ASSERT_EQ(CreateNetworkFiles(run.get()), 0u);
    std::vector<NeighbourSpan> spans(5000);
    for (uint32_t i = 0; i < spans.size(); ++i)
        spans[i] = {i % 9, 3 * i};
    // The second slice must continue where the first ended, so record i of the file is spans[i]
    // although no index is passed.
    ASSERT_EQ(AppendNetworkRecords(*run.get(), kNsFile, spans.data(), 8, 4500), 0u);
    ASSERT_EQ(AppendNetworkRecords(*run.get(), kNsFile, spans.data() + 4500, 8, 500), 0u);
    // The size is taken by name, outside the stream, so buffered records must be flushed first or
    // it could fall short of 5000 x 8 = 40000 bytes.
    std::fflush(run->networkFiles[kNsFile].file);
    EXPECT_EQ(win::FileSize(run->networkFiles[kNsFile].name), 40000);
    NeighbourSpan s;
    ASSERT_EQ(ReadSpan(*run.get(), 4321, &s), 0u);
    EXPECT_EQ(s.count, 4321u % 9);
    EXPECT_EQ(s.start, 3u * 4321);
    // Valid indices end at 4999, so this is the first one past the end.
    EXPECT_EQ(ReadSpan(*run.get(), 5000, &s), kNetworkFileRead);
    // A file that was not made can be neither read nor written.
    PlaneGradient g{1, 2};
    EXPECT_EQ(ReadSlope(*run.get(), 0, &g), kNetworkFileRead);
    EXPECT_EQ(WriteNetworkRecords(*run.get(), kSlopeFile, 0, 16, 1, &g), kNetworkFileWrite);
}

// Reads, writes in place and appends alternate on one stream with no flush by the caller, so the
// record functions themselves must make earlier output visible to the next read.
TEST(NetworkFiles, ReadsSeeEveryWriteAndAppendBeforeThem) {
    NetworkRun run(2);
    ASSERT_EQ(CreateNetworkFiles(run.get()), 0u);
    std::vector<PlaneGradient> g = {{1, 1}, {2, 2}, {3, 3}};
    ASSERT_EQ(AppendNetworkRecords(*run.get(), kSlopeFile, g.data(), 16, 3), 0u);
    PlaneGradient r;
    ASSERT_EQ(ReadSlope(*run.get(), 1, &r), 0u);
    EXPECT_EQ(r.gx, 2);
    // Rewritten in place, then read again.
    const PlaneGradient five{5, -5};
    ASSERT_EQ(WriteNetworkRecords(*run.get(), kSlopeFile, 1, 16, 1, &five), 0u);
    ASSERT_EQ(ReadSlope(*run.get(), 1, &r), 0u);
    EXPECT_EQ(r.gy, -5);
    // Appended, and written past the end.
    ASSERT_EQ(AppendNetworkRecords(*run.get(), kSlopeFile, g.data(), 16, 1), 0u);
    // The append has to land at index 3, after the three records, although the last write was
    // positioned at index 1.
    ASSERT_EQ(ReadSlope(*run.get(), 3, &r), 0u);
    EXPECT_EQ(r.gx, 1);
    EXPECT_EQ(ReadSlope(*run.get(), 4, &r), kNetworkFileRead);
    // Index 4 equals the record count, so this write lengthens the file instead of failing as the
    // read did.
    ASSERT_EQ(WriteNetworkRecords(*run.get(), kSlopeFile, 4, 16, 1, &five), 0u);
    ASSERT_EQ(ReadSlope(*run.get(), 4, &r), 0u);
    EXPECT_EQ(r.gx, 5);
    std::vector<PlaneGradient> all(5);
    ASSERT_EQ(ReadNetworkRecords(*run.get(), kSlopeFile, 0, 16, 5, all.data()), 0u);
    EXPECT_EQ(all[0].gx, 1);
    EXPECT_EQ(all[1].gx, 5);
    EXPECT_EQ(all[2].gx, 3);
    // The file itself holds what was read.
    std::fflush(run->networkFiles[kSlopeFile].file);
    EXPECT_EQ(win::FileSize(run->networkFiles[kSlopeFile].name), 80);
    // A creation starts every file afresh.
    for (RunFile &f : run->networkFiles) {
        std::fclose(f.file);
        // A cleared handle keeps the destructor of NetworkRun from closing the file a second time
        // if the creation below fails.
        f.file = nullptr;
        win::DeleteFile(f.name);
        f.name.clear();
    }
    ASSERT_EQ(CreateNetworkFiles(run.get()), 0u);
    EXPECT_EQ(ReadSlope(*run.get(), 0, &r), kNetworkFileRead);
}

// The plane changes by gx * ax + gy * ay on the way to the neighbour. If zn is strictly between z
// and that end value, both components shrink by (zn - z) / change: in the sixth case the change is
// -1 + 2 = 1 and zn is 0.25 higher, so (-2, 4) becomes (-0.5, 1).
TEST(GradientLimit, ScaleGradientToValueIsStrict) {
    struct Case {
        double gx, gy, ax, ay, z, zn;
        double wantX, wantY;
        int changed;
    } cases[] = {
        {1, 0, 1, 0, 0, 1, 1, 0, 0},            // the plane reaches zn exactly at the end
        {1, 0, 1, 0, 0, 0.5, 0.5, 0, 1},        // halfway: halved
        {1, 0, 1, 0, 0, 2, 1, 0, 0},            // beyond the end
        {1, 0, 1, 0, 0, -0.5, 1, 0, 0},         // on the other side
        {1, 0, 1, 0, 0, 0, 1, 0, 0},            // equal to z
        {-2, 4, 0.5, 0.5, 3, 3.25, -0.5, 1, 1}, // falling along x, rising along y
        {0, -1, 0, 2, 1, 0, 0, -0.5, 1},        // falling below a lower neighbour
    };
    for (const Case &k : cases) {
        PlaneGradient g{k.gx, k.gy};
        int changed = 0;
        EXPECT_EQ(ScaleGradientToValue(&g, k.ax, k.ay, k.z, k.zn, &changed), 0u);
        EXPECT_DOUBLE_EQ(g.gx, k.wantX) << k.zn;
        EXPECT_DOUBLE_EQ(g.gy, k.wantY) << k.zn;
        EXPECT_EQ(changed, k.changed) << k.zn;
    }
}

// A jittered 7 x 7 lattice over (-0.6, 0.6) on a gentle plane.
std::vector<NetworkPoint> LimitNetworkPoints() {
    std::vector<NetworkPoint> points = FramePoints();
    std::mt19937 random(36);
    std::uniform_real_distribution<double> jitter(-0.03, 0.03);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            // The jitter stays well below half the spacing of 0.2, so neighbours keep their order,
            // while it breaks up the squares whose four corners on one circle would leave the
            // triangulation ambiguous.
            const Point2 p{-0.6 + 0.2 * i + jitter(random), -0.6 + 0.2 * j + jitter(random)};
            points.push_back({p, static_cast<float>(0.5 + 0.1 * p.x + 0.05 * p.y)});
        }
    return points;
}

TEST(GradientLimit, PeaksAndFlatSpotsAreFlattenedAndOvershootIsCut) {
    std::vector<NetworkPoint> points = LimitNetworkPoints();
    const std::vector<std::vector<int32_t>> lists = ClockwiseLists(points);
    // Frame points take indices 0 to 7, so lattice point (i, j) is at 8 + 7 * i + j; this one is
    // 32.
    const size_t peak = 8 + 3 * 7 + 3;  // the middle of the lattice
    const size_t pit = 8 + 1 * 7 + 5;   // one equal neighbour, all others higher
    const size_t steep = 8 + 5 * 7 + 2; // given a gradient that overshoots
    // The plane gives about 0.41 to 0.59 over the lattice, so 0.95 tops every neighbour and 0.1
    // lies below them.
    points[peak].value = 0.95f;
    points[pit].value = 0.1f;
    int32_t equal = -1;
    // Frame points are passed over because their value is -1, and the peak because it must keep
    // 0.95.
    for (int32_t n : lists[pit])
        if (points[size_t(n)].value >= 0 && size_t(n) != peak && equal < 0)
            equal = n;
    points[size_t(equal)].value = 0.1f;

    NetworkRun run(2);
    // The values must be final by now, since the gradients written here are computed from them.
    WriteNetwork(run.get(), points);
    const PlaneGradient wild{10, -4};
    // Replaces the gradient WriteNetwork computed, so it has to come after that call and before
    // the limiter.
    ASSERT_EQ(WriteNetworkRecords(*run.get(), kSlopeFile, steep, 16, 1, &wild), 0u);
    ASSERT_EQ(LimitGradientOvershoot(run.get()), 0u);

    PlaneGradient g;
    for (size_t flat : {peak, pit}) {
        ASSERT_EQ(ReadSlope(*run.get(), uint32_t(flat), &g), 0u);
        EXPECT_EQ(g.gx, 0) << flat;
        EXPECT_EQ(g.gy, 0) << flat;
    }
    ASSERT_EQ(ReadSlope(*run.get(), 3, &g), 0u);
    EXPECT_EQ(g.gx, 1e15); // frame points keep theirs
    ASSERT_EQ(ReadSlope(*run.get(), uint32_t(steep), &g), 0u);
    EXPECT_LT(std::hypot(g.gx, g.gy), std::hypot(wild.gx, wild.gy));
    // No plane passes a neighbour's value before the midpoint towards it.
    for (size_t i = 8; i < points.size(); ++i) {
        ASSERT_EQ(ReadSlope(*run.get(), uint32_t(i), &g), 0u);
        const double z = points[i].value;
        for (int32_t n : lists[i]) {
            const NetworkPoint &b = points[size_t(n)];
            if (b.value < 0)
                continue;
            // Height of the limited plane halfway to the neighbour, using half of each offset.
            const double mid =
                z + g.gx * (b.p.x - points[i].p.x) / 2 + g.gy * (b.p.y - points[i].p.y) / 2;
            const double zn = b.value;
            // With z = 0.5 and zn = 0.6, a midpoint height of 0.7 fails, while 0.55 passes because
            // the plane only reaches 0.6 at the neighbour itself. The 1e-12 allows for rounding
            // where the limiter stops exactly at zn.
            EXPECT_FALSE((z < zn && zn < mid - 1e-12) || (mid + 1e-12 < zn && zn < z))
                << "point " << i << " towards " << n;
        }
    }
}

} // namespace
} // namespace blend_test
