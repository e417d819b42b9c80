// The window scheme: however the grid is cut into windows, every cell gets the same value.
#include "cell_windows.h"
#include "facet_test_support.h"

#include "ovwin/row_pool.h"

#include <cstring>
#include <set>

namespace facet_test {
namespace {

// Collects the cells written, and the triangles rasterised.
struct Recorder {
    static constexpr bool kLinear = true;
    explicit Recorder(const facet::GridFrame &f)
        : ncols(f.ncols), cells(static_cast<size_t>(f.ncols) * f.nrows, facet::kNullCell) {}
    void StartTriangle(const facet::Triangle &t) {
        ++triangles;
        if (!seen.insert({t.v[0], t.v[1], t.v[2]}).second)
            ++repeated;
    }
    std::set<std::array<uint32_t, 3>> seen;
    size_t repeated = 0;
    float Value(double, double) { return 0; }
    ApiErrorCode WriteRow(uint32_t row, uint32_t first, float *values, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            if (!facet::IsNullCell(values[i])) {
                float &cell = cells[static_cast<size_t>(row) * ncols + first + i];
                if (!facet::IsNullCell(cell) && std::fabs(cell - values[i]) > 1e-3f)
                    ++conflicts;
                cell = values[i];
            }
        return 0;
    }
    uint32_t ncols;
    std::vector<float> cells;
    size_t triangles = 0, conflicts = 0;
};

class CellWindowsTest : public FacetTest {
protected:
    void SetUp() override {
        FacetTest::SetUp();
        // The recorder counts the triangles started on the method itself: one thread.
        win::OverrideRowThreads(1);
        std::vector<Pt> points = RandomPoints(500, 100, 21);
        for (Pt &p : points)
            p.z = static_cast<float>(3 * p.x - p.y);
        WritePointFile(Path("in.pts"), points);
        ASSERT_EQ(
            ovGetTriangles(Path("in.pts").c_str(), Path("in.tri").c_str(), 141, 0, 1, nullptr), 0u);
    }
    void TearDown() override {
        win::OverrideRowThreads(0);
        FacetTest::TearDown();
    }
    Recorder Fill(uint64_t capacity, double cell = 0.5) {
        facet::GriddingRun run(nullptr);
        const facet::TinReadCodes codes{1, 2, 3, 4, 1, 2, 3};
        EXPECT_EQ(facet::ReadTinForGridding(Path("in.tri"), cell, codes, &run), 0u);
        Recorder recorder(run.frame);
        facet::CellWindowFill<Recorder> fill(run, recorder, std::max(capacity, run.boxCells), 5, 8,
                                             92);
        EXPECT_EQ(fill.Run(), 0u);
        triangles_ = run.triangles.size();
        return recorder;
    }
    size_t triangles_ = 0;
};

TEST_F(CellWindowsTest, WindowsOfAnyShapeGiveTheSameGrid) {
    const Recorder whole = Fill(1u << 30);
    size_t values = 0;
    for (float v : whole.cells)
        values += !facet::IsNullCell(v);
    EXPECT_GT(values, 30000u);
    // Every triangle that covers a node is rasterised once; the few that cover none are not.
    EXPECT_LE(whole.triangles, triangles_);
    EXPECT_GT(whole.triangles, triangles_ * 9 / 10);
    EXPECT_EQ(whole.repeated, 0u);
    // Bands of full width, squares, and squares so small that triangles are left over.
    for (uint64_t capacity : {uint64_t{205 * 60}, uint64_t{900}, uint64_t{100}}) {
        const Recorder cut = Fill(capacity);
        EXPECT_EQ(cut.triangles, whole.triangles) << capacity;
        EXPECT_EQ(cut.repeated, 0u) << capacity;
        EXPECT_EQ(cut.conflicts, 0u) << capacity;
        size_t differing = 0;
        for (size_t i = 0; i < whole.cells.size(); ++i) {
            const bool a = facet::IsNullCell(whole.cells[i]), b = facet::IsNullCell(cut.cells[i]);
            if (a != b || (!a && std::fabs(whole.cells[i] - cut.cells[i]) > 1e-3f))
                ++differing;
        }
        EXPECT_EQ(differing, 0u) << capacity;
    }
    // On several threads (bands of a window worked out at once), every window shape writes
    // the very cells of one thread.
    for (uint64_t capacity : {uint64_t{1} << 30, uint64_t{205 * 60}}) {
        const Recorder one = Fill(capacity);
        for (unsigned threads : {2u, 8u}) {
            win::OverrideRowThreads(threads);
            const Recorder many = Fill(capacity);
            win::OverrideRowThreads(1);
            EXPECT_EQ(many.conflicts, 0u) << capacity << " " << threads;
            EXPECT_TRUE(std::memcmp(one.cells.data(), many.cells.data(),
                                    one.cells.size() * sizeof(float)) == 0)
                << capacity << " " << threads;
        }
    }
}

TEST_F(CellWindowsTest, TriangleBetweenTwoColumnsCoversNothing) {
    // A sliver narrower than a cell and away from every node column gets no cell.
    facet::GriddingRun run(nullptr);
    const facet::TinReadCodes codes{1, 2, 3, 4, 1, 2, 3};
    ASSERT_EQ(facet::ReadTinForGridding(Path("in.tri"), 10, codes, &run), 0u);
    const facet::GridFrame &f = run.frame;
    run.xy = {{f.X(3) + 0.2 * f.cell, f.Y(2)},
              {f.X(3) + 0.4 * f.cell, f.Y(6)},
              {f.X(3) + 0.7 * f.cell, f.Y(2)}};
    run.z = {0, 0, 0};
    run.triangles = {facet::Triangle{{0, 1, 2}}};
    Recorder recorder(f);
    facet::CellWindowFill<Recorder> fill(run, recorder, 1000, 5, 8, 92);
    ASSERT_EQ(fill.Run(), 0u);
    EXPECT_EQ(recorder.triangles, 0u);
    for (float v : recorder.cells)
        EXPECT_TRUE(facet::IsNullCell(v));
}

} // namespace
} // namespace facet_test
