// The polygon overlay on large tables, run beside GEOS by bench/census_peer.sh:
// ovPolygonOverlay of 5,000 data regions onto 2,000 update regions, both random tilings of a
// 2000 x 2000 square into tiles of about 20 vertices (jittered corners, every edge bent
// through three points that the two tiles on either side share), on a lattice of 2000 x 2000
// cells (cell 1). Goal: at most the time of a GEOS program that finds the data tiles under
// each update tile through an STRtree and adds value x area(intersection) / area(tile); the
// script reports the relative error of each update value against it.
//
//   census_bench --write-shapes=FOLDER   the tiles (data.bin, update.bin) and the values of
//                                        one run (ours.txt) into FOLDER
//   census_bench --once                  one run; prints its time in ms
//   census_bench --compare=FOLDER        median and 95th percentile of |ours - peer| / peer
//                                        over the update tiles (ours.txt, peer.txt)
//   census_bench [benchmark flags]       the benchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "ovcensus/ovcensus.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kPlane =
    "CoordSys NonEarth Units \"m\" Bounds (-10000, -10000) (10000, 10000)";
constexpr double kSide = 2000;
constexpr double kCell = 1;

struct Tile {
    std::vector<double> xy; // without the closing point
    double value = 0;
};

// A tiling of the square into nx x ny tiles. Corners are jittered by up to a fifth of a tile
// (the border's stay on the border); each edge carries three points pushed off the straight
// line by up to a tenth of a tile, the same for both tiles beside it.
std::vector<Tile> Tiling(int nx, int ny, uint64_t seed) {
    std::mt19937_64 random(seed);
    const double w = kSide / nx, h = kSide / ny;
    std::uniform_real_distribution<double> jitter(-0.2, 0.2), bend(-0.1, 0.1), value(100, 10000);
    std::vector<double> cx((nx + 1) * (ny + 1)), cy(cx.size());
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const size_t k = static_cast<size_t>(j) * (nx + 1) + i;
            cx[k] = i * w + (i > 0 && i < nx ? jitter(random) * w : 0);
            cy[k] = j * h + (j > 0 && j < ny ? jitter(random) * h : 0);
        }
    const auto corner = [&](int i, int j) {
        const size_t k = static_cast<size_t>(j) * (nx + 1) + i;
        return std::pair<double, double>{cx[k], cy[k]};
    };
    // Bends of the horizontal edges (i, j)-(i + 1, j) and the vertical ones (i, j)-(i, j + 1);
    // border edges stay straight.
    std::vector<double> horizontal(static_cast<size_t>(nx) * (ny + 1) * 3),
        vertical(static_cast<size_t>(nx + 1) * ny * 3);
    for (double &b : horizontal)
        b = bend(random) * h;
    for (double &b : vertical)
        b = bend(random) * w;
    const auto edge = [&](std::vector<double> *xy, std::pair<double, double> a,
                          std::pair<double, double> b, const double *bends, bool border,
                          bool reverse, bool isHorizontal) {
        for (int s = 1; s <= 3; ++s) {
            const int t = reverse ? 4 - s : s;
            const double f = t / 4.0;
            double x = a.first + (b.first - a.first) * f, y = a.second + (b.second - a.second) * f;
            const double off = border ? 0 : bends[t - 1];
            if (isHorizontal)
                y += off;
            else
                x += off;
            xy->push_back(x);
            xy->push_back(y);
        }
    };
    std::vector<Tile> tiles;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            Tile tile;
            const auto p00 = corner(i, j), p10 = corner(i + 1, j), p11 = corner(i + 1, j + 1),
                       p01 = corner(i, j + 1);
            const double *south = &horizontal[(static_cast<size_t>(j) * nx + i) * 3];
            const double *north = &horizontal[(static_cast<size_t>(j + 1) * nx + i) * 3];
            const double *west = &vertical[(static_cast<size_t>(j) * (nx + 1) + i) * 3];
            const double *east = &vertical[(static_cast<size_t>(j) * (nx + 1) + i + 1) * 3];
            std::vector<double> &xy = tile.xy;
            xy.insert(xy.end(), {p00.first, p00.second});
            edge(&xy, p00, p10, south, j == 0, false, true);
            xy.insert(xy.end(), {p10.first, p10.second});
            edge(&xy, p10, p11, east, i + 1 == nx, false, false);
            xy.insert(xy.end(), {p11.first, p11.second});
            edge(&xy, p01, p11, north, j + 1 == ny, true, true);
            xy.insert(xy.end(), {p01.first, p01.second});
            edge(&xy, p00, p01, west, i == 0, true, false);
            tile.value = value(random);
            tiles.push_back(std::move(tile));
        }
    return tiles;
}

bool WriteTable(const std::string &path, const std::vector<Tile> &tiles) {
    ColumnDescriptor columns[2] = {};
    std::snprintf(columns[0].name, sizeof columns[0].name, "Name");
    columns[0].type = kColumnChar;
    columns[0].width = 10;
    std::snprintf(columns[1].name, sizeof columns[1].name, "Value");
    columns[1].type = kColumnFloat;
    CoordStruct cs{};
    ovCoordString2CoordStruct(kPlane, &cs);
    TableHandle h = TableCreate(path.c_str(), columns, 2, &cs, kTableCreateOption);
    if (!h)
        return false;
    bool ok = true;
    for (size_t k = 0; k < tiles.size(); ++k) {
        TablePart ring{static_cast<int32_t>(tiles[k].xy.size() / 2), 0,
                       const_cast<double *>(tiles[k].xy.data())};
        TableObject o{};
        o.kind = kObjectRegion;
        o.region.ringCount = 1;
        o.region.rings = &ring;
        o.region.pen = {1, 0, 2, 0, 0};
        o.region.brush = {1, 0, 0};
        const std::string text =
            "\"t" + std::to_string(k + 1) + "\"\t" + std::to_string(tiles[k].value);
        ok = TableAppendRow(h, text.c_str(), &o, nullptr) && ok;
    }
    return TableClose(h) && ok;
}

void WriteShapes(const std::string &path, const std::vector<Tile> &tiles) {
    std::ofstream out(path, std::ios::binary);
    const int32_t count = static_cast<int32_t>(tiles.size());
    out.write(reinterpret_cast<const char *>(&count), 4);
    for (const Tile &t : tiles) {
        const int32_t n = static_cast<int32_t>(t.xy.size() / 2);
        out.write(reinterpret_cast<const char *>(&n), 4);
        out.write(reinterpret_cast<const char *>(t.xy.data()),
                  static_cast<std::streamsize>(t.xy.size() * sizeof(double)));
        out.write(reinterpret_cast<const char *>(&t.value), 8);
    }
}

// The two tables in a folder of their own, made once per process.
struct Tables {
    fs::path folder;
    std::string data, update;
    std::vector<Tile> dataTiles, updateTiles;
    Tables() {
        folder = fs::temp_directory_path() / ("census_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        data = (folder / "data.tab").string();
        update = (folder / "update.tab").string();
        dataTiles = Tiling(100, 50, 20240612);
        updateTiles = Tiling(50, 40, 20240613);
        if (!WriteTable(data, dataTiles) || !WriteTable(update, updateTiles)) {
            std::fprintf(stderr, "cannot write the tables in %s\n", folder.c_str());
            std::exit(1);
        }
    }
    ~Tables() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    ApiErrorCode Run() const {
        return ovPolygonOverlay(update.c_str(), data.c_str(), 2, 2, 0, 0, kSide, kSide, kCell,
                                nullptr);
    }
    std::vector<double> UpdateValues() const {
        std::vector<double> values;
        TableHandle h = TableOpen(update.c_str(), kTableModeRead);
        const int32_t n = TableRowCount(h, nullptr);
        std::vector<char> text(kMIAttrStrSize);
        for (int32_t r = 1; r <= n; ++r) {
            double v = 0;
            if (TableReadRow(h, r, text.data(), nullptr))
                ovGetValueFromMIAttrStr(text.data(), 2, &v);
            values.push_back(v);
        }
        TableClose(h);
        return values;
    }
};

const Tables &SharedTables() {
    static Tables tables;
    return tables;
}

void BM_PolygonOverlay(benchmark::State &state) {
    const Tables &tables = SharedTables();
    for (auto _ : state) {
        if (ApiErrorCode rc = tables.Run()) {
            state.SkipWithError(("ovPolygonOverlay failed: " + std::to_string(rc)).c_str());
            break;
        }
    }
}
BENCHMARK(BM_PolygonOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<double> ReadValues(const fs::path &path) {
    std::vector<double> values;
    std::ifstream in(path);
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}

int Compare(const fs::path &folder) {
    const std::vector<double> ours = ReadValues(folder / "ours.txt");
    const std::vector<double> peer = ReadValues(folder / "peer.txt");
    if (ours.size() != peer.size() || ours.empty()) {
        std::fprintf(stderr, "%zu values of ours, %zu of the peer\n", ours.size(), peer.size());
        return 1;
    }
    std::vector<double> errors;
    for (size_t i = 0; i < ours.size(); ++i)
        if (peer[i] != 0)
            errors.push_back(std::fabs(ours[i] - peer[i]) / std::fabs(peer[i]));
    std::sort(errors.begin(), errors.end());
    const auto at = [&errors](double q) {
        return errors[std::min(errors.size() - 1, static_cast<size_t>(q * errors.size()))];
    };
    std::printf("relative error of the update values against GEOS: median %.5f, 95th percentile "
                "%.5f, largest %.5f (%zu values)\n",
                at(0.5), at(0.95), errors.back(), errors.size());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--write-shapes=", 0) == 0) {
            const fs::path folder = arg.substr(15);
            const Tables &tables = SharedTables();
            WriteShapes((folder / "data.bin").string(), tables.dataTiles);
            WriteShapes((folder / "update.bin").string(), tables.updateTiles);
            if (ApiErrorCode rc = tables.Run()) {
                std::fprintf(stderr, "ovPolygonOverlay failed: 0x%08X\n", rc);
                return 1;
            }
            std::ofstream out(folder / "ours.txt");
            out.precision(17);
            for (double v : tables.UpdateValues())
                out << v << '\n';
            return 0;
        }
        if (arg == "--once") {
            const Tables &tables = SharedTables();
            const auto start = std::chrono::steady_clock::now();
            const ApiErrorCode rc = tables.Run();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            if (rc) {
                std::fprintf(stderr, "ovPolygonOverlay failed: 0x%08X\n", rc);
                return 1;
            }
            std::printf("%.1f\n", ms);
            return 0;
        }
        if (arg.rfind("--compare=", 0) == 0)
            return Compare(arg.substr(10));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
