// The temporary grid between stage 9 and the output: a grid that stage 9 holds whole stays in
// memory and gives the values, and the output grid, that the grid written through its file
// gives.
#include "natural_neighbour_support.h"
#include "network_fixture.h"
#include "node_interpolation.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>

namespace blend_test {
namespace {

using namespace blend::nn;

// A jittered lattice of points in a ring of points without value, as the hull's frame points
// lie.
std::vector<NetworkPoint> LatticePoints() {
    std::vector<NetworkPoint> points = FramePointsAndRing();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.02, 0.02), value(0, 1);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            points.push_back({{-0.45 + 0.1 * i + jitter(random), -0.45 + 0.1 * j + jitter(random)},
                              static_cast<float>(value(random))});
    return points;
}

struct Lattice {
    double x0, ytop, cs;
    uint16_t columns, rows;
};

TEST(TemporaryGrid, HeldWholeItHoldsWhatItsFileWouldHold) {
    const std::vector<NetworkPoint> points = LatticePoints();
    const std::function<bool(int32_t, int32_t)> masks[] = {
        [](int32_t, int32_t) { return true; },
        [](int32_t r, int32_t c) { return (r / 7 + c / 5) % 2 == 0; },
        [](int32_t, int32_t) { return false; },
    };
    // One block, several blocks, and blocks far from the data that no cell reaches.
    const Lattice lattices[] = {
        {-1, 1, 0.025, 81, 81},
        {-1.2, 1.2, 0.012, 201, 201},
        {-1, 1, 0.05, 41, 20000},
    };
    for (int16_t method : {0, 1}) {
        for (const Lattice &l : lattices) {
            for (size_t m = 0; m < std::size(masks); ++m) {
                NetworkRun file(method), held(method);
                WriteNetwork(file.get(), points);
                WriteNetwork(held.get(), points);
                file.MakeGrid(l.x0, l.ytop, l.cs, l.columns, l.rows);
                held.MakeGrid(l.x0, l.ytop, l.cs, l.columns, l.rows);
                held->tempGridHeld = true;
                ASSERT_EQ(InterpolateRegions(file.get(), masks[m]), 0u)
                    << method << " " << l.columns << " " << m;
                ASSERT_EQ(InterpolateRegions(held.get(), masks[m]), 0u);
                const std::vector<float> expected = file.Grid();
                ASSERT_EQ(held->heldGrid.size(), expected.size());
                size_t nulls = 0;
                for (size_t i = 0; i < expected.size(); ++i) {
                    ASSERT_EQ(std::bit_cast<uint32_t>(held->heldGrid[i]),
                              std::bit_cast<uint32_t>(expected[i]))
                        << method << " " << l.columns << " " << m << " " << i;
                    nulls += std::bit_cast<uint32_t>(expected[i]) == kNullBits;
                }
                EXPECT_EQ(nulls == expected.size(), m == 2) << method << " " << l.columns;
                EXPECT_EQ(held->valueMin, file->valueMin);
                EXPECT_EQ(held->valueMax, file->valueMax);
                // Nothing went into the held grid's file.
                for (float v : held.Grid())
                    ASSERT_EQ(std::bit_cast<uint32_t>(v), kNullBits);
            }
        }
    }
}

TEST(TemporaryGrid, HeldWithoutAnyValuedPointItIsAllNull) {
    NetworkRun run(1);
    WriteNetwork(run.get(), FramePoints());
    run.MakeGrid(-1, 1, 0.025, 81, 81);
    run->tempGridHeld = true;
    ASSERT_EQ(InterpolateRegions(run.get(), [](int32_t, int32_t) { return true; }), 0u);
    ASSERT_EQ(run->heldGrid.size(), 81u * 81);
    for (float v : run->heldGrid)
        ASSERT_EQ(std::bit_cast<uint32_t>(v), kNullBits);
}

class TemporaryGridOutput : public RunTest {
protected:
    // A run with its temporary grid made by stage 5 over the points of a small head.
    void Start(win::Module gate) {
        ResetRunState();
        run_ = &blend::nn::Run();
        ASSERT_EQ(StartRun(run_, "", 0), 0u);
        BagLayout s;
        s.points = {{10, 10, 1}, {50, 40, 9}, {90, 20, 4}};
        const std::string bag = Path("pts.BAG");
        WriteBytes(bag, BagBytes(s));
        run_->input = std::fopen(bag.c_str(), "rb");
        ASSERT_NE(run_->input, nullptr);
        ReadAggregationHead(run_);
        run_->gate = gate;
        run_->cellSizeReal = 2;
        run_->cellSize = 2 / run_->scale;
        run_->hullMode = 1;
        run_->hullMarginReal = 5;
        run_->cornerAngle = run_->k.pi * 10 / 180;
        ComputeGridFrame(run_);
        ASSERT_EQ(CreateTemporaryGrid(run_), 0u);
    }
};

TEST_F(TemporaryGridOutput, GridFromTheHeldValuesIsTheGridFromTheFile) {
    LoadedGate gate;
    ASSERT_NE(gate.Handle(), nullptr) << win::LastLoaderMessage();
    Start(gate.Handle());
    ASSERT_TRUE(run_->tempGridHeld);
    const size_t count = size_t{run_->gridColumns} * run_->gridRows;
    ASSERT_GT(count, 4 * size_t{run_->gridColumns});
    // The file takes the grid's size, though nothing is written into it.
    EXPECT_EQ(fs::file_size(run_->tempGrid.name), 4 * count);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> normalised(0, 1);
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = i % 9 == 4 ? NullValue() : normalised(random);
    run_->valueMin = 0.01f;
    run_->valueMax = 0.99f;

    // The values written into the file, as a stage 9 that holds only part of its grid leaves
    // them.
    std::fseek(run_->tempGrid.file, 0, SEEK_SET);
    ASSERT_EQ(std::fwrite(values.data(), 4, count, run_->tempGrid.file), count);
    std::fflush(run_->tempGrid.file);
    const std::string fromFile = Path("file.tab");
    ASSERT_EQ(WriteOutputGrid(run_, fromFile.c_str()), 0u);
    ReleaseRunResources();

    Start(gate.Handle());
    run_->heldGrid = values;
    run_->valueMin = 0.01f;
    run_->valueMax = 0.99f;
    const std::string fromMemory = Path("held.tab");
    ASSERT_EQ(WriteOutputGrid(run_, fromMemory.c_str()), 0u);
    ReleaseRunResources();
    EXPECT_TRUE(run_->heldGrid.empty());

    const std::string a = ReadFile(fs::path(fromFile).replace_extension(".grd"));
    const std::string b = ReadFile(fs::path(fromMemory).replace_extension(".grd"));
    EXPECT_GT(a.size(), 2 * count);
    EXPECT_TRUE(a == b);
    const Grid g = ReadGrid(fromMemory);
    ASSERT_EQ(g.cells.size(), count);
    EXPECT_LE(g.cells[4], -1e37f);
    EXPECT_GT(g.cells[5], -1e37f);
    EXPECT_EQ(TempFileCount(), 0u);
}

} // namespace
} // namespace blend_test
