// AggregationFiles written by hand for the natural-neighbour run, the facade ovgate loaded
// once for the temporary-file services, and stand-ins for the stages that later steps of
// the engine bring.
#pragma once
#include "blend_test_support.h"

#include "natural_neighbour_run.h"

#include "bvcells/bvcells.h"
#include "ovwin/module.h"

#include <bit>

namespace blend_test {

// A head over data extents and a frame, with points given in map units.
struct BagLayout {
    double xmin = 0, xmax = 100, ymin = 0, ymax = 50;
    double frameX0 = -10, frameX1 = 110, frameY0 = -35, frameY1 = 85, scale = 60, step = 10;
    float zmin = 0, zmax = 10;
    double aggregationDistance = 1, coincidentDistance = 0;
    std::vector<Pt> points; // z in data units
    int64_t announced = -1; // the head's count when not the points'
};

inline void SetOptions(AggregationFileHeader *h) {
    h->maxTriangleSide = 1e9;
    h->hullMargin = 5;
    h->cellSize = 10;
    h->cornerIncrement = 10;
    h->solutionMethod = 1;
    h->skewness = 1;
    h->slopeExponent = 2;
    h->slopeWeight = 2;
    h->option360 = -1;
}

// The points are stored bucket by bucket as the aggregation orders them.
inline std::string BagBytes(const BagLayout &s,
                            void (*options)(AggregationFileHeader *) = SetOptions) {
    AggregationFileHeader h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, "DOZE7", 5);
    h.xmin = s.xmin;
    h.xmax = s.xmax;
    h.ymin = s.ymin;
    h.ymax = s.ymax;
    h.zmin = s.zmin;
    h.zmax = s.zmax;
    h.inputCount = static_cast<uint32_t>(s.points.size());
    h.coincidentDistance = s.coincidentDistance;
    h.aggregationDistance = s.aggregationDistance;
    h.statistics = 17;
    std::strcpy(h.description, "spot heights");
    std::strcpy(h.zUnitName, "metres");
    h.zUnitCode = 7;
    std::strcpy(h.zColumn, "Height");
    std::strcpy(h.units, "m");
    h.frameXmin = s.frameX0;
    h.frameXmax = s.frameX1;
    h.frameYmin = s.frameY0;
    h.frameYmax = s.frameY1;
    h.scale = s.scale;
    h.step = s.step;
    h.pointCount = static_cast<uint32_t>(s.announced >= 0 ? s.announced : int64_t(s.points.size()));
    std::strcpy(h.coordSys, kPlaneCoordSys);
    std::strcpy(h.tablePath, "/data/spots.tab");
    if (options)
        options(&h);

    const double cx = (s.frameX0 + s.frameX1) / 2, cy = (s.frameY0 + s.frameY1) / 2;
    std::vector<Pt> sorted = s.points;
    // A damaged frame orders nothing.
    if (std::isfinite(s.frameX0 + s.frameX1 + s.frameY0 + s.frameY1 + s.step) && s.step > 0 &&
        s.frameX1 > s.frameX0 && (s.frameX1 - s.frameX0) / s.step < 1e6) {
        const int columns = static_cast<int>((s.frameX1 - s.frameX0) / s.step + 0.01);
        const auto cell = [&](const Pt &p) {
            const int c = static_cast<int>(std::floor((p.x - s.frameX0) / s.step));
            const int r = static_cast<int>(std::floor((s.frameY1 - p.y) / s.step));
            return r * columns + c;
        };
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const Pt &a, const Pt &b) { return cell(a) < cell(b); });
    }
    std::string bytes(reinterpret_cast<const char *>(&h), sizeof h);
    for (const Pt &p : sorted) {
        const double xy[2] = {(p.x - cx) / s.scale, (p.y - cy) / s.scale};
        bytes.append(reinterpret_cast<const char *>(xy), sizeof xy);
    }
    const float range = s.zmax - s.zmin;
    for (const Pt &p : sorted) {
        const float z = range != 0 ? (p.z - s.zmin) / range : 0.5f;
        bytes.append(reinterpret_cast<const char *>(&z), sizeof z);
    }
    return bytes;
}

inline void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A lattice of n x m points over the extents with z = x + y.
inline std::vector<Pt> Lattice(const BagLayout &s, int n, int m) {
    std::vector<Pt> points;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            const double x = s.xmin + (s.xmax - s.xmin) * i / (n - 1);
            const double y = s.ymin + (s.ymax - s.ymin) * j / (m - 1);
            points.push_back(
                {x, y, static_cast<float>(s.zmin + (s.zmax - s.zmin) * (i + j) / (n + m - 2))});
        }
    return points;
}

// The real facade, loaded for the life of a test as the host would have it loaded.
class LoadedGate {
public:
    LoadedGate() : module_(win::LoadLibrary(std::string(OV_BIN_DIR) + "/ovgate.so")) {}
    ~LoadedGate() {
        if (module_)
            win::FreeLibrary(module_);
    }
    LoadedGate(const LoadedGate &) = delete;
    LoadedGate &operator=(const LoadedGate &) = delete;
    win::Module Handle() const { return module_; }

private:
    win::Module module_;
};

// ---- Stand-ins for the stages still to come --------------------------------------------
inline float &StandInValue() {
    static float value = 0.5f;
    return value;
}

// Interpolation: one normalised value at every node.
inline uint32_t StandInInterpolation(blend::nn::NaturalNeighbourRun *run) {
    const size_t count = size_t{run->gridColumns} * run->gridRows;
    std::vector<float> values(count, StandInValue());
    std::fseek(run->tempGrid.file, 0, SEEK_SET);
    if (std::fwrite(values.data(), 4, count, run->tempGrid.file) != count)
        return run->result = 0x20779102;
    run->valueMin = run->valueMax = StandInValue();
    return 0;
}

// Installs the stand-ins for the life of a test.
class StandInStages {
public:
    StandInStages() : saved_(blend::nn::Stages()) {
        blend::nn::StageTable &t = blend::nn::Stages();
        t.interpolation = StandInInterpolation;
    }
    ~StandInStages() { blend::nn::Stages() = saved_; }

private:
    blend::nn::StageTable saved_;
};

// A test with the run started afresh and its resources released after.
class RunTest : public BlendTest {
protected:
    void SetUp() override {
        BlendTest::SetUp();
        blend::nn::ResetRunState();
        run_ = &blend::nn::Run();
        ASSERT_EQ(blend::nn::StartRun(run_, "", 0), 0u);
    }
    void TearDown() override {
        blend::nn::ReleaseRunResources();
        blend::nn::ResetRunState();
        BlendTest::TearDown();
    }

    blend::nn::NaturalNeighbourRun *run_ = nullptr;
};

// The result grid of a run, read back through the grid library.
struct Grid {
    uint16_t columns = 0, rows = 0;
    double xmin = 0, ymax = 0, cell = 0, zmin = 0, zmax = 0;
    std::vector<float> cells;
    double X(int c) const { return xmin + c * cell; }
    double Y(int r) const { return ymax - r * cell; }
    float At(int r, int c) const { return cells[size_t(r) * columns + size_t(c)]; }
    double Step() const { return (zmax - zmin) / 65534; }
};

inline Grid ReadGrid(const std::string &tab) {
    Grid g;
    const std::string grd = fs::path(tab).replace_extension(".grd").string();
    const intptr_t handle = ovOpenGrid(grd.c_str(), nullptr);
    EXPECT_NE(handle, 0) << grd;
    if (!handle)
        return g;
    auto *grid = reinterpret_cast<GridHeader *>(handle);
    g.columns = grid->ncols;
    g.rows = grid->nrows;
    g.xmin = grid->xmin;
    g.ymax = grid->ymax;
    g.cell = grid->cellSize;
    g.zmin = grid->numericInfo->zMin;
    g.zmax = grid->numericInfo->zMax;
    g.cells.resize(size_t{g.columns} * g.rows);
    for (uint16_t r = 0; r < g.rows; ++r)
        EXPECT_EQ(ovReadGRDRow(grid, r, 0, g.columns, &g.cells[size_t{r} * g.columns]), 0u);
    ovCloseGrid(handle);
    return g;
}

} // namespace blend_test
