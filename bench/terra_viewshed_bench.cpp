// ovViewShed on fractal terrain of 1000 x 1000, 2000 x 2000 and 4000 x 4000 nodes (10 m cells,
// metres), simple and complex method, one view point in the centre with a radius that covers
// the grid and the normal earth's curvature. Goal: each doubling of the side costs at most 5
// times the time (an O(N log N) sweep gives about 4.4; a quadratic pair search 8).
// BM_ViewshedPoints* sweep sixteen view points of the 2000 x 2000 terrain in one call.
//
//   terra_viewshed_bench [--write-arrays=FOLDER] [benchmark options]
// --write-arrays writes, for the sides 1000 and 2000, the decoded elevations as little-endian
// f32 (rows top first, dem<side>.f32) and the simple method's classes as bytes
// (classes<side>.u8: 0 not reached, 1 hidden, 2 seen, 3 the view point) for the peer script,
// and exits.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kCell = 10;
constexpr double kEye = 2;
constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (-1e6, -1e6) (1e6, 1e6)";

const fs::path &Scratch() {
    static const fs::path *dir = [] {
        std::string pattern = (fs::temp_directory_path() / "viewshed-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        auto *path = new fs::path(pattern);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Scratch(), ec);
        });
        return path;
    }();
    return *dir;
}

// Value noise on a hashed lattice.
double Lattice(int64_t x, int64_t y, uint32_t octave) {
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ (uint64_t{octave} << 32);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<double>(h & 0xFFFFFF) / 0xFFFFFF;
}

double Noise(double x, double y, uint32_t octave) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = Lattice(ix, iy, octave), b = Lattice(ix + 1, iy, octave);
    const double c = Lattice(ix, iy + 1, octave), d = Lattice(ix + 1, iy + 1, octave);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Fractal hills: eight octaves halving in size and amplitude from 2.5 km features of 400 m,
// the same landscape at every side (the grids only differ in extent).
float Height(int c, int r) {
    double z = 0, amplitude = 400, scale = 1.0 / 250;
    for (uint32_t o = 0; o < 8; ++o, amplitude *= 0.5, scale *= 2)
        z += amplitude * Noise(c * scale, r * scale, o);
    return static_cast<float>(z);
}

struct Terrain {
    GridHeader *grid = nullptr;
    std::vector<float> values;
};

Terrain &TerrainOf(int side) {
    static std::map<int, Terrain> made;
    Terrain &t = made[side];
    if (t.grid)
        return t;
    const std::string name = "dem" + std::to_string(side);
    const std::string tab = (Scratch() / (name + ".tab")).string();
    GridHeader *grid = nullptr;
    const auto n = static_cast<uint16_t>(side);
    if (ovCreateGrid(&grid, tab.c_str(), kPlane, 0, (side - 1) * kCell, 0, (side - 1) * kCell, n,
                     n, OV_GRID_NUMERIC, 0, name.c_str()) != 0)
        std::abort();
    t.values.resize(size_t(side) * side);
    float lo = 1e30f, hi = -1e30f;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const float z = Height(c, r);
            t.values[size_t(r) * side + c] = z;
            lo = std::min(lo, z);
            hi = std::max(hi, z);
        }
    grid->numericInfo->zMin = lo;
    grid->numericInfo->zMax = hi;
    grid->numericInfo->zUnitsCode = 7;
    for (int r = 0; r < side; ++r)
        if (ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0, n, &t.values[size_t(r) * side]) != 0)
            std::abort();
    if (ovFinishGridCreate(grid) != 0)
        std::abort();
    ::sync();
    t.grid = reinterpret_cast<GridHeader *>(ovOpenGridStdCall(tab.c_str(), nullptr));
    if (!t.grid)
        std::abort();
    // The decoded values, as the grid holds them.
    for (int r = 0; r < side; ++r)
        ovReadGRDRow(t.grid, static_cast<uint16_t>(r), 0, n, &t.values[size_t(r) * side]);
    return t;
}

ViewshedPoint Centre(int side, int16_t method) {
    ViewshedPoint p{};
    p.method = method;
    p.radiusUnits = 7;
    p.x = (side / 2) * kCell;
    p.y = (side / 2) * kCell;
    p.viewpointHeight = kEye;
    p.radius = side * kCell * 0.75; // beyond the corners
    return p;
}

ApiErrorCode Run(int side, int16_t method, const std::string &out) {
    ViewshedPoint p = Centre(side, method);
    ViewshedPoint *points[1] = {&p};
    return ovViewShed(1, points, TerrainOf(side).grid, out.c_str(), "bench", 1, nullptr);
}

void Viewshed(benchmark::State &state, int16_t method) {
    const int side = static_cast<int>(state.range(0));
    TerrainOf(side);
    const std::string out = (Scratch() / "out.tab").string();
    for (auto _ : state) {
        if (Run(side, method, out) != 0)
            state.SkipWithError("ovViewShed failed");
        state.PauseTiming();
        for (const char *ext : {".tab", ".grd", ".grc"})
            fs::remove((Scratch() / "out").string() + ext);
        state.ResumeTiming();
    }
    state.counters["cells/s"] = benchmark::Counter(double(side) * side * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_ViewshedSimple(benchmark::State &state) {
    Viewshed(state, 0);
}
void BM_ViewshedComplex(benchmark::State &state) {
    Viewshed(state, 1);
}
BENCHMARK(BM_ViewshedSimple)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewshedComplex)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Sixteen view points spread over the 2000 x 2000 terrain, each seeing a quarter of the side
// round it: the points are swept on the row pool's threads (bench/threads_ratio.sh compares
// OVRELLE_THREADS unset with 1).
void Points(benchmark::State &state, int16_t method) {
    constexpr int kSideOf = 2000;
    TerrainOf(kSideOf);
    std::vector<ViewshedPoint> points;
    for (int i = 0; i < 16; ++i) {
        ViewshedPoint p = Centre(kSideOf, method);
        p.x = (250 + (i % 4) * 500) * kCell;
        p.y = (250 + (i / 4) * 500) * kCell;
        p.radius = kSideOf * kCell * 0.25;
        points.push_back(p);
    }
    std::vector<ViewshedPoint *> pointers;
    for (ViewshedPoint &p : points)
        pointers.push_back(&p);
    const std::string out = (Scratch() / "points.tab").string();
    for (auto _ : state) {
        if (ovViewShed(static_cast<uint16_t>(pointers.size()), pointers.data(),
                       TerrainOf(kSideOf).grid, out.c_str(), "bench", 1, nullptr) != 0)
            state.SkipWithError("ovViewShed failed");
        state.PauseTiming();
        for (const char *ext : {".tab", ".grd", ".grc"})
            fs::remove((Scratch() / "points").string() + ext);
        state.ResumeTiming();
    }
}
void BM_ViewshedPointsSimple(benchmark::State &state) {
    Points(state, 0);
}
void BM_ViewshedPointsComplex(benchmark::State &state) {
    Points(state, 1);
}
BENCHMARK(BM_ViewshedPointsSimple)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewshedPointsComplex)->Unit(benchmark::kMillisecond)->UseRealTime();

int WriteArrays(const std::string &folder) {
    for (int side : {1000, 2000}) {
        Terrain &t = TerrainOf(side);
        const std::string dem = folder + "/dem" + std::to_string(side) + ".f32";
        std::FILE *f = std::fopen(dem.c_str(), "wb");
        if (!f || std::fwrite(t.values.data(), 4, t.values.size(), f) != t.values.size())
            return 1;
        std::fclose(f);
        const std::string out = (Scratch() / "classes.tab").string();
        if (Run(side, 0, out) != 0)
            return 1;
        auto *grid = reinterpret_cast<GridHeader *>(
            ovOpenGridStdCall((Scratch() / "classes.grc").string().c_str(), nullptr));
        if (!grid || grid->ncols != side || grid->nrows != side)
            return 1;
        std::vector<uint16_t> row(static_cast<size_t>(side));
        std::vector<uint8_t> classes;
        for (int r = 0; r < side; ++r) {
            ovReadGRCRow(grid, static_cast<uint16_t>(r), 0, static_cast<uint16_t>(side), row.data());
            for (uint16_t v : row)
                classes.push_back(static_cast<uint8_t>(v));
        }
        ovCloseGridStdCall(reinterpret_cast<intptr_t>(grid));
        const std::string path = folder + "/classes" + std::to_string(side) + ".u8";
        f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(classes.data(), 1, classes.size(), f) != classes.size())
            return 1;
        std::fclose(f);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-arrays=", 15) == 0)
            return WriteArrays(argv[i] + 15);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
