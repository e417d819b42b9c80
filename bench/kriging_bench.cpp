// Ordinary point kriging of 10^4 seeded points in 1000 x 1000 (the four corners among them)
// onto 500 x 500 nodes (cell 2): radius D, 3 to 16 points, one spherical structure (range 150,
// sill 4), nugget 0.5. BM_CallKriging times the record form of CallKriging from the point
// table (no file); BM_ovKriging the whole entry point with both grids written.
// bench/kriging_peer.sh runs a SciPy k-d tree and NumPy solve of the same systems beside it.
//
//   kriging_bench --write-points=FILE   writes the benchmark's point file and exits
//   kriging_bench --grids=FILE          writes the estimate and the variance rows (f32, first
//                                       row at the largest y) and exits
//   kriging_bench [benchmark flags]     runs the benchmarks
#include "bvterra/point_file.h"
#include "point_file_writer.h"
#include "ovestimate/ovestimate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 10000;
constexpr double kSide = 1000.0;
constexpr double kCell = 2.0;

std::vector<PointRecord> Points() {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> uniform(0.0, kSide);
    std::normal_distribution<double> noise(0.0, 2.0);
    std::vector<PointRecord> records(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        PointRecord &r = records[static_cast<size_t>(i)];
        if (i < 4) {
            r.x = (i & 1) ? kSide : 0;
            r.y = (i & 2) ? kSide : 0;
        } else {
            r.x = uniform(random);
            r.y = uniform(random);
        }
        r.z = static_cast<float>(150 + 30 * std::sin(r.x / 150) * std::cos(r.y / 200) +
                                 noise(random));
    }
    return records;
}

void WritePoints(const std::string &path) {
    const std::vector<PointRecord> records = Points();
    if (!ovtest::WritePointFile(
            path, records,
            {.coordSys = "CoordSys NonEarth Units \"m\" Bounds (-10, -10) (1010, 1010)"}))
        std::abort();
}

OVD_Trans Model() {
    OVD_Trans m{};
    m.nStructures = 1;
    m.nugget = 0.5f;
    m.type[0] = 1;
    m.range[0] = 150;
    m.sill[0] = 4;
    m.ratio[0] = 1;
    return m;
}

const double kDiagonal = std::hypot(kSide, kSide);

struct Table {
    std::vector<double> x, y;
    std::vector<float> z;
    TTable table{};
    Table() {
        for (const PointRecord &r : Points()) {
            x.push_back(r.x);
            y.push_back(r.y);
            z.push_back(r.z);
        }
        table = TTable{x.data(), y.data(), z.data(), 0, nullptr, kPoints, OV_TABLE_BLANK, nullptr};
    }
};

void FreeRows(float **rows) {
    if (!rows)
        return;
    for (float **r = rows; *r; ++r)
        delete[] * r;
    delete[] rows;
}

// The record form; on 0 net holds both row tables.
int Krige(Table &t, TNet &net) {
    KrigControl c{};
    c.word2 = 2;
    c.method = 1;
    c.radius[0] = c.radius[1] = static_cast<float>(kDiagonal);
    c.mean[0] = c.mean[1] = 150;
    c.minPoints[0] = c.minPoints[1] = 3;
    c.maxPoints[0] = c.maxPoints[1] = 16;
    c.xBlock[0] = c.xBlock[1] = 1;
    c.yBlock[0] = c.yBlock[1] = 1;
    net = TNet{};
    net.cols = static_cast<int>(kSide / kCell);
    net.rows = static_cast<int>(kSide / kCell);
    net.zmin = -3.4e38f;
    net.zmax = 3.4e38f;
    net.dx = net.dy = kCell;
    net.blank = -2e37f;
    const OVD_Trans model = Model();
    OVData heap;
    OVDSet(&heap, &model);
    const int result = CallKriging(&t.table, &c, &net, &heap, nullptr);
    DelOVD(heap);
    return result;
}

void WriteGrids(const std::string &path) {
    Table t;
    TNet net;
    if (Krige(t, net) != 0)
        std::abort();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    for (float **rows : {net.z, net.second})
        for (int r = 0; r < net.rows; ++r)
            std::fwrite(rows[r], sizeof(float), static_cast<size_t>(net.cols), f);
    std::fclose(f);
    FreeRows(net.z);
    FreeRows(net.second);
}

void BM_CallKriging(benchmark::State &state) {
    Table t;
    for (auto _ : state) {
        TNet net;
        if (Krige(t, net) != 0)
            state.SkipWithError("CallKriging failed");
        benchmark::DoNotOptimize(net.z);
        FreeRows(net.z);
        FreeRows(net.second);
    }
}
BENCHMARK(BM_CallKriging)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ovKriging(benchmark::State &state) {
    std::string dir = (std::filesystem::temp_directory_path() / "kriging-bench-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        std::abort();
    const std::string points = dir + "/points.pts";
    WritePoints(points);
    const std::string est = dir + "/est.tab", var = dir + "/est_var.tab";
    const int32_t drift[5] = {0, 0, 0, 0, 0};
    OVD_Trans model = Model();
    for (auto _ : state) {
        if (ovKriging(points.c_str(), est.c_str(), var.c_str(), 1, 0, 1, 1, kDiagonal, 150, 3, 16,
                      drift, kCell, &model, nullptr) != 0)
            state.SkipWithError("ovKriging failed");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ovKriging)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-points=", 15) == 0) {
            WritePoints(argv[i] + 15);
            return 0;
        }
        if (std::strncmp(argv[i], "--grids=", 8) == 0) {
            WriteGrids(argv[i] + 8);
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
