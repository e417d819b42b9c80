// Regions and lines of large host tables, run beside peers by bench/terra_regions_peer.sh:
//   - ovRegionToGridVarA of 10,000 star-shaped regions of 200 vertices, each in its own
//     40 x 40 square of a 4000 x 4000 lattice (cell 1). Goal: at most half the time of
//     matplotlib's Path.contains_points over each region's bounding-box nodes, with the same
//     nodes inside away from the edges. The regions are blobs whose radius wanders round
//     their centre; the same run on stars of 100 spikes (BM_RegionToGridSpikes) shows the
//     cost of many short spans, each of which is one row write.
//   - ovPoly2PntVarA densifying 10,000 polylines of 100 vertices. Goal: at most the time of
//     shapely's LineString.interpolate giving the same points.
//
//   terra_regions_bench --write-shapes=FOLDER   writes the shapes, the grids of one run and
//                                               the point count of one run into FOLDER
//   terra_regions_bench [benchmark flags]       runs the benchmarks
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kPlane =
    "CoordSys NonEarth Units \"m\" Bounds (-10000, -10000) (10000, 10000)";
constexpr int kSquares = 100; // per side, 40 cells each
constexpr double kSquare = 40;
constexpr int kRegionVertices = 200;
constexpr int kLines = 10000;
constexpr int kLineVertices = 100;
constexpr double kSpacing = 2.5;

using Rings = std::vector<std::vector<double>>; // x, y pairs without the closing point

struct Shapes {
    Rings blobs, stars, lines;
};

// Around the centre of every square a blob, whose radius (about 9 to 19) is a sum of three
// waves with some noise, and a star that alternates an outer and an inner radius; neither
// leaves its square. Random walks of steps 3 to 12 long for the lines.
Shapes MakeShapes() {
    Shapes s;
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> outer(12, 19), inner(4, 10), noise(-0.3, 0.3),
        turn(-0.35, 0.35), angle(0, 2 * M_PI), step(3, 12), start(0, 4000), unit(0, 1);
    for (int i = 0; i < kSquares; ++i) {
        for (int j = 0; j < kSquares; ++j) {
            const double cx = (i + 0.5) * kSquare, cy = (j + 0.5) * kSquare;
            const double ro = outer(random), ri = inner(random), base = 11 + 3 * unit(random);
            const double p1 = angle(random), p3 = angle(random), p5 = angle(random);
            std::vector<double> blob, star;
            blob.reserve(2 * kRegionVertices);
            star.reserve(2 * kRegionVertices);
            for (int k = 0; k < kRegionVertices; ++k) {
                double a = 2 * M_PI * (k + noise(random)) / kRegionVertices;
                double r = base + 2 * std::sin(a + p1) + 1.5 * std::sin(3 * a + p3) +
                           std::sin(5 * a + p5) + noise(random);
                blob.push_back(cx + r * std::cos(a));
                blob.push_back(cy + r * std::sin(a));
                r = (k % 2 == 0 ? ro : ri) * (1 + 0.05 * noise(random));
                star.push_back(cx + r * std::cos(a));
                star.push_back(cy + r * std::sin(a));
            }
            s.blobs.push_back(std::move(blob));
            s.stars.push_back(std::move(star));
        }
    }
    for (int i = 0; i < kLines; ++i) {
        std::vector<double> line;
        line.reserve(2 * kLineVertices);
        double x = start(random), y = start(random), heading = angle(random);
        for (int k = 0; k < kLineVertices; ++k) {
            line.push_back(x);
            line.push_back(y);
            heading += turn(random);
            double d = step(random);
            x += d * std::cos(heading);
            y += d * std::sin(heading);
        }
        s.lines.push_back(std::move(line));
    }
    return s;
}

ColumnDescriptor IdColumn() {
    ColumnDescriptor c{};
    std::snprintf(c.name, sizeof c.name, "%s", "Id");
    c.type = kColumnInteger;
    return c;
}

struct Sample {
    std::string folder, blobs, stars, lines;
};

// One table row per shape, its number in the Id column.
bool WriteTable(const std::string &path, const Rings &shapes, bool regions) {
    CoordStruct plane;
    ovCoordString2CoordStruct(kPlane, &plane);
    ColumnDescriptor id = IdColumn();
    TableHandle table = TableCreate(path.c_str(), &id, 1, &plane, kTableCreateOption);
    if (!table)
        return false;
    bool ok = true;
    char text[32];
    for (size_t i = 0; i < shapes.size(); ++i) {
        double *points = const_cast<double *>(shapes[i].data());
        auto count = static_cast<int32_t>(shapes[i].size() / 2);
        TablePart part{count, 0, points};
        TableObject o{};
        if (regions) {
            o.kind = kObjectRegion;
            o.region.ringCount = 1;
            o.region.rings = &part;
            o.region.pen = {1, 0, 2, 0, 0};
            o.region.brush.pattern = 2;
        } else {
            o.kind = kObjectPolyline;
            o.polyline.count = count;
            o.polyline.points = points;
            o.polyline.pen = {1, 0, 2, 0, 0};
        }
        std::snprintf(text, sizeof text, "%zu", i + 1);
        ok = TableAppendRow(table, text, &o, nullptr) && ok;
    }
    return TableClose(table) && ok;
}

// The scratch folder of the run, removed with everything in it when the program ends (it
// is made before the tables, so it outlives them).
const std::string &ScratchFolder() {
    static const struct Folder {
        std::string path;
        Folder() {
            std::string pattern = (fs::temp_directory_path() / "terra-regions-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                std::abort();
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

// The three tables, written once per run.
const Sample &Tables() {
    static const Sample sample = [] {
        Sample s;
        s.folder = ScratchFolder();
        s.blobs = s.folder + "/blobs.tab";
        s.stars = s.folder + "/stars.tab";
        s.lines = s.folder + "/walks.tab";
        const Shapes shapes = MakeShapes();
        if (!WriteTable(s.blobs, shapes.blobs, true) || !WriteTable(s.stars, shapes.stars, true) ||
            !WriteTable(s.lines, shapes.lines, false))
            std::fprintf(stderr, "the benchmark's tables could not be written\n");
        return s;
    }();
    return sample;
}

ApiErrorCode RegionsToGrid(const std::string &table, const std::string &out) {
    return ovRegionToGridVarA(table.c_str(), 1, out.c_str(), 1.0, "regions", 1, 7, "", nullptr);
}

ApiErrorCode LinesToPoints(const std::string &out, uint32_t *rows) {
    uint32_t points = 0, regions = 0, polylines = 0, lines = 0;
    return ovPoly2PntVarA(Tables().lines.c_str(), out.c_str(), kSpacing, 1, 1, 0, 0, 0, &points,
                          &regions, &polylines, &lines, rows, nullptr);
}

void RunRegionToGrid(benchmark::State &state, const std::string &table) {
    std::string out = Tables().folder + "/regions_grid.tab";
    for (auto _ : state) {
        if (RegionsToGrid(table, out) != 0)
            state.SkipWithError("grid not written");
    }
    state.SetItemsProcessed(state.iterations() * kSquares * kSquares);
}

void BM_RegionToGrid(benchmark::State &state) {
    RunRegionToGrid(state, Tables().blobs);
}

void BM_RegionToGridSpikes(benchmark::State &state) {
    RunRegionToGrid(state, Tables().stars);
}

void BM_Poly2Pnt(benchmark::State &state) {
    std::string out = Tables().folder + "/walk_points.tab";
    uint32_t rows = 0;
    for (auto _ : state) {
        if (LinesToPoints(out, &rows) != 0)
            state.SkipWithError("points not written");
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

bool WriteBinary(const std::string &path, const Rings &shapes, int32_t vertices) {
    std::ofstream out(path, std::ios::binary);
    int32_t head[2] = {static_cast<int32_t>(shapes.size()), vertices};
    out.write(reinterpret_cast<const char *>(head), sizeof head);
    for (const auto &shape : shapes)
        out.write(reinterpret_cast<const char *>(shape.data()),
                  static_cast<std::streamsize>(shape.size() * sizeof(double)));
    return static_cast<bool>(out);
}

// The grid of one run as f64 xmin, ymax, cell, i32 columns, rows, then the region number
// of every node row by row (u16, 0 for none).
bool WriteGrid(const std::string &table, const std::string &path) {
    std::string tab = Tables().folder + "/regions_grid.tab";
    if (RegionsToGrid(table, tab) != 0)
        return false;
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGridStdCall(tab.c_str(), nullptr));
    if (!grid)
        return false;
    std::ofstream out(path, std::ios::binary);
    double box[3] = {grid->xmin, grid->ymax, grid->cellSize};
    int32_t size[2] = {grid->ncols, grid->nrows};
    out.write(reinterpret_cast<const char *>(box), sizeof box);
    out.write(reinterpret_cast<const char *>(size), sizeof size);
    std::vector<float> values(grid->ncols);
    std::vector<uint16_t> ids(grid->ncols);
    for (uint16_t r = 0; r < grid->nrows; ++r) {
        ovReadGRDRow(grid, r, 0, grid->ncols, values.data());
        for (size_t c = 0; c < values.size(); ++c)
            ids[c] = values[c] > -1e37f ? static_cast<uint16_t>(std::lround(values[c])) : 0;
        out.write(reinterpret_cast<const char *>(ids.data()),
                  static_cast<std::streamsize>(ids.size() * sizeof(uint16_t)));
    }
    ovCloseGridStdCall(reinterpret_cast<intptr_t>(grid));
    return static_cast<bool>(out);
}

int WriteShapes(const std::string &folder) {
    const Shapes shapes = MakeShapes();
    const Sample &s = Tables();
    uint32_t rows = 0;
    if (!WriteBinary(folder + "/blobs.bin", shapes.blobs, kRegionVertices) ||
        !WriteBinary(folder + "/stars.bin", shapes.stars, kRegionVertices) ||
        !WriteBinary(folder + "/lines.bin", shapes.lines, kLineVertices) ||
        !WriteGrid(s.blobs, folder + "/blobs_grid.bin") ||
        !WriteGrid(s.stars, folder + "/stars_grid.bin") ||
        LinesToPoints(s.folder + "/walk_points.tab", &rows) != 0) {
        std::fprintf(stderr, "the shapes could not be written\n");
        return 1;
    }
    std::printf("spacing %.17g points %u\n", kSpacing, rows);
    return 0;
}

} // namespace

BENCHMARK(BM_RegionToGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RegionToGridSpikes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Poly2Pnt)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const char *flag = "--write-shapes=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            return WriteShapes(argv[i] + std::strlen(flag));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
