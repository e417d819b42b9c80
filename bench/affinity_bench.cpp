// Potential-function classification of 4 grids of 2000 x 2000 nodes into 3 classes (mode 0:
// the three composite features, degree 2, 8 terms), trained on the nodes inside one region per
// class (504 each): ovPotentialFunctionsGRD end to end, and apart from it the stack
// preparation (stack files written) and the writing of the classified grid. The peer is
// scikit-learn's Perceptron (one epoch) on PolynomialFeatures(3, interaction_only) of the same
// composite features (bench/affinity_peer.sh runs both and compares accuracies).
//
//   affinity_bench --write-values=DIR   writes each grid's values as DIR/g<k>.f32 (northern
//                                       row first), the true classes DIR/truth.u8, the
//                                       training rectangles DIR/regions.txt and our classes
//                                       DIR/ours.u8 (255: Background), then exits
//   affinity_bench [benchmark flags]     runs the benchmark
#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "classified_output.h"
#include "ovaffinity/ovaffinity.h"
#include "stack_files.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 2000;
constexpr int kGrids = 4;
constexpr int kClasses = 3;
// 22 x 25 cells: 21 x 24 = 504 nodes strictly inside.
constexpr int kRegionWidth = 22, kRegionHeight = 25;
// The grids, the training table and the written grid share this system. Node coordinates run from
// 0 to 1999, well inside the bounds.
constexpr char kPlane[] = "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (5000, 5000)";

// One folder per process: the static is filled on the first call, and later calls return the same
// path. mkdtemp replaces the X's in place and creates the folder, hence the writable string.
fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "affinity-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// The true class of a node (column, row from the south): three zones of a smooth surface.
int Zone(int c, int r) {
    // The cut points -0.3 and 0.7 split the surface into the zones. At node (0, 0) the terms are 0
    // + 1 + 0, so f = 1 and the zone is 2.
    const double f = std::sin(c / 310.0) + std::cos(r / 260.0) + 0.4 * std::sin((c - r) / 150.0);
    return f < -0.3 ? 0 : (f < 0.7 ? 1 : 2);
}

// Grid k: a level per zone and grid, with a texture of its own.
double Value(int k, int c, int r) {
    // One row per grid, one column per zone. Neighbouring levels of a grid lie at most 2 apart
    // while texture and grain can shift a value by up to 1.3 either way, so the value ranges of
    // zones can overlap within a grid.
    static const double level[kGrids][kClasses] = {
        {0, 2, 4}, {3, 0, 1.5}, {1, 1.8, 0}, {2.5, 0.5, 3.5}};
    const double texture = 0.9 * std::sin(c / (17.0 + 3 * k) + k) * std::cos(r / (23.0 + 2 * k) - k);
    // A fixed function of node and grid rather than a random generator, so every run gets the same
    // values. At node (0, 0) of grid 0 texture and grain are both 0, which leaves the level of
    // zone 2: 4.
    const double grain = 0.4 * std::sin(c * 12.9898 + r * 78.233 + k * 37.719);
    return level[k][Zone(c, r)] + texture + grain;
}

// What the benchmarks and WriteValues share: the opened grids, the path of the training table and
// its rectangles in class order.
struct Setup {
    std::vector<GridHeader *> grids;
    std::string table;
    std::vector<std::array<int, 4>> regions; // column and row from the south: x0, y0, x1, y1
};

// For each zone the first rectangle of the region's size wholly inside it.
std::array<int, 4> RegionIn(int zone) {
    // Scans from the south, west to east within a row of candidates. The loop limits keep the far
    // edge at node 1999 or below.
    for (int y = 50; y + kRegionHeight < kSide; y += 37) {
        for (int x = 50; x + kRegionWidth < kSide; x += 41) {
            bool inside = true;
            // The edges are tested too, 23 x 26 nodes, so the nodes on the rectangle's border
            // belong to the zone as well as the 504 inside.
            for (int r = y; inside && r <= y + kRegionHeight; ++r)
                for (int c = x; inside && c <= x + kRegionWidth; ++c)
                    inside = Zone(c, r) == zone;
            if (inside)
                return {x, y, x + kRegionWidth, y + kRegionHeight};
        }
    }
    std::abort();
}

// Built on the first call and reused afterwards. A failure in any step checked here aborts, as
// nothing could be measured without the input.
Setup &Stack() {
    static Setup s = [] {
        Setup s;
        std::vector<float> row(kSide);
        for (int k = 0; k < kGrids; ++k) {
            // Built up, not "g" + number: GCC 12 warns falsely about the concatenation.
            std::string file(1, 'g');
            file += std::to_string(k);
            file += ".tab";
            const std::string tab = (Scratch() / file).string();
            GridHeader *grid = nullptr;
            // 2000 nodes from 0 to 1999 on each axis give a cell of 1, so a node's column and row
            // from the south are also its map coordinates. The training rectangles rely on this.
            if (ovCreateGrid(&grid, tab.c_str(), kPlane, 0, kSide - 1, 0, kSide - 1, kSide, kSide,
                             OV_GRID_NUMERIC, 0, "bench") != 0)
                std::abort();
            // The values lie between -1.3 and 5.3 (levels 0 to 4, plus or minus 1.3), so this
            // range holds them all.
            grid->numericInfo->zMin = -10;
            grid->numericInfo->zMax = 10;
            // Grid rows count from the north but Value takes rows from the south: rn = 0 is row
            // 1999.
            for (int rn = 0; rn < kSide; ++rn) {
                for (int c = 0; c < kSide; ++c)
                    row[c] = static_cast<float>(Value(k, c, kSide - 1 - rn));
                if (ovWriteGRDRow(grid, static_cast<uint16_t>(rn), 0, kSide, row.data()) != 0)
                    std::abort();
            }
            if (ovFinishGridCreate(grid) != 0)
                std::abort();
            // The finished grid is opened again by its path, and this header is the one handed to
            // the classification.
            auto *open = reinterpret_cast<GridHeader *>(ovOpenGrid(tab.c_str(), nullptr));
            if (!open)
                std::abort();
            s.grids.push_back(open);
        }
        s.table = (Scratch() / "train.tab").string();
        CoordStruct cs{};
        if (ovCoordString2CoordStruct(kPlane, &cs) != 1)
            std::abort();
        ColumnDescriptor column{};
        std::strcpy(column.name, "Class");
        column.type = kColumnInteger;
        const TableHandle t = TableCreate(s.table.c_str(), &column, 1, &cs, kTableCreateOption);
        if (!t)
            std::abort();
        for (int zone = 0; zone < kClasses; ++zone) {
            const std::array<int, 4> b = RegionIn(zone);
            s.regions.push_back(b);
            // The four corners counter-clockwise from the south-west, without repeating the first.
            double points[8] = {double(b[0]), double(b[1]), double(b[2]), double(b[1]),
                                double(b[2]), double(b[3]), double(b[0]), double(b[3])};
            TablePart ring{4, 0, points};
            TableObject object{};
            object.region.kind = kObjectRegion;
            object.region.ringCount = 1;
            object.region.pen = {1, 0, 2, 0, 0};
            object.region.brush = {2, 0x808080, 0xFFFFFF};
            object.region.rings = &ring;
            // Class names count from 1, zones from 0: zone 0 is trained as "1".
            const std::string text = std::to_string(zone + 1);
            if (TableAppendRow(t, text.c_str(), &object, nullptr) != 1)
                std::abort();
        }
        TableClose(t);
        return s;
    }();
    return s;
}

std::string Out() { return (Scratch() / "classes.tab").string(); }

// Every call writes to the same Out() path. The statistics buffer has one place more than there
// are classes.
int32_t Classify() {
    Setup &s = Stack();
    std::vector<double> weights(kGrids, 1.0);
    std::vector<double> stats(kClasses + 1);
    return ovPotentialFunctionsGRD(kGrids, s.grids.data(), s.table.c_str(), 1, weights.data(), 2,
                                   nullptr, 0, 0, Out().c_str(), stats.data(), nullptr);
}

void BM_Classification(benchmark::State &state) {
    // Builds the input before the loop, so that its cost stays out of the measured time.
    Stack();
    for (auto _ : state) {
        if (Classify() != 0)
            state.SkipWithError("classification failed");
    }
}
BENCHMARK(BM_Classification)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StackPreparation(benchmark::State &state) {
    Setup &s = Stack();
    for (auto _ : state) {
        affinity::StackFiles files;
        affinity::Lattice lattice;
        affinity::PrepareStack(kGrids, s.grids.data(), 0, affinity::Progress(nullptr, 0, 30),
                               &files, &lattice);
        // Inside the loop, so deleting the stack files counts towards the time.
        files.Remove();
    }
}
BENCHMARK(BM_StackPreparation)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GridWriting(benchmark::State &state) {
    affinity::Lattice lattice;
    lattice.ncols = lattice.nrows = kSide;
    lattice.cell = 1;
    lattice.coordSys = kPlane;
    std::vector<uint8_t> raster(static_cast<size_t>(kSide) * kSide);
    // Filled before the timed loop, one zone per cell, row by row: k = 2001 is column 1 of row 1.
    for (size_t k = 0; k < raster.size(); ++k)
        raster[k] = static_cast<uint8_t>(Zone(static_cast<int>(k % kSide), static_cast<int>(k / kSide)));
    const std::vector<affinity::DictionaryEntry> dictionary = {
        {"Class 1", 1, 2, 3}, {"Class 2", 4, 5, 6}, {"Class 3", 7, 8, 9}, {"Background", 237, 245, 211}};
    for (auto _ : state)
        affinity::WriteClassifiedGrid(lattice, raster, dictionary, (Scratch() / "written.tab").string());
}
BENCHMARK(BM_GridWriting)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void WriteValues(const std::string &folder) {
    Setup &s = Stack();
    fs::create_directories(folder);
    std::vector<float> row(kSide);
    for (int k = 0; k < kGrids; ++k) {
        std::string name = folder;
        name += "/g";
        name += std::to_string(k);
        name += ".f32";
        std::ofstream out(name, std::ios::binary);
        for (int rn = 0; rn < kSide; ++rn) {
            // Reads the values back from the grid instead of computing them again, so the peer
            // gets what the grid library returns, including any rounding in storage.
            ovReadGRDRow(s.grids[k], static_cast<uint16_t>(rn), 0, kSide, row.data());
            out.write(reinterpret_cast<const char *>(row.data()), sizeof(float) * kSide);
        }
    }
    std::ofstream truth(folder + "/truth.u8", std::ios::binary);
    // Row order is turned as for the grids, so that byte n of the truth belongs to value n of each
    // .f32 file.
    for (int rn = 0; rn < kSide; ++rn)
        for (int c = 0; c < kSide; ++c)
            truth.put(static_cast<char>(Zone(c, kSide - 1 - rn)));
    std::ofstream regions(folder + "/regions.txt");
    for (const auto &b : s.regions)
        regions << b[0] << " " << b[1] << " " << b[2] << " " << b[3] << "\n";
    // Must run before Out() is opened below, since it creates that grid.
    if (Classify() != 0)
        std::abort();
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(Out().c_str(), nullptr));
    if (!grid)
        std::abort();
    const ClassDictionary *dict = grid->classDictionary;
    // Maps a dictionary index straight to a class, hence one place more than the highest index.
    // Entries not labelled "Class " keep 255, which is how Background gets its value.
    std::vector<uint8_t> byIndex(dict->highestIndex + 1u, 255);
    for (uint16_t i = 1; i <= dict->highestIndex; ++i) {
        const ClassEntry *e = dict->entries[i];
        // "Class 3" becomes 2, the numbering Zone uses, so ours.u8 and truth.u8 compare byte by
        // byte.
        if (e && e->label && std::strncmp(e->label, "Class ", 6) == 0)
            byIndex[i] = static_cast<uint8_t>(std::atoi(e->label + 6) - 1);
    }
    std::ofstream ours(folder + "/ours.u8", std::ios::binary);
    std::vector<uint16_t> cells(kSide);
    for (int rn = 0; rn < kSide; ++rn) {
        ovReadGRCRow(grid, static_cast<uint16_t>(rn), 0, kSide, cells.data());
        for (uint16_t v : cells)
            ours.put(static_cast<char>(v < byIndex.size() ? byIndex[v] : 255));
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Matches only at the start of the argument; 15 is the length of the prefix, so the rest
        // is the folder. The benchmarks are not run in this mode.
        if (arg.rfind("--write-values=", 0) == 0) {
            WriteValues(arg.substr(15));
            fs::remove_all(Scratch());
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Scratch());
    return 0;
}
