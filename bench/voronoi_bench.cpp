// Voronoi regions of 10^5 uniform random points in a 1000 x 1000 square through ovfacet:
// ovGetTriangles then ovVoronoi (region table, hull width 3, smoothness 8) from the point
// file to the closed table, ovVoronoi alone, and the table library's share of it (the same
// regions appended to a new table and closed). With VORONOI_PEER_POINTS set to a folder,
// the points (f64 x, y) and each point's region area from ovVoronoi's table (f64 per point,
// -1 without a region) are written there for bench/voronoi_peer.sh.
#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "bvterra/point_file.h"
#include "point_file_writer.h"
#include "ovfacet/ovfacet.h"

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

namespace fs = std::filesystem;

// The point count also fixes the RegionID range, 1 to 100000, and the length of the area list. The
// numbers travel as float values in the point file, which is exact here because float holds every
// whole number up to 16777216.
constexpr size_t kPoints = 100000;
constexpr double kSide = 1000.0;
const char *kCoordSys = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000, 1000)";
// BM_VoronoiTableShare spells out its pen and brush by hand, with the same 0xFFFF00 and -1, so a
// change here needs the same change there for the two tables to stay alike.
const RegionStyle kStyle{1, 2, 0, 2, 0xFFFF00, -1};

// The scratch folder of the run, removed with everything in it when the program ends.
fs::path Scratch() {
    // A function-local static: the folder is made at the first call and removed by the destructor
    // at normal program exit, so every path built on Scratch() stays valid through all benchmarks.
    static const struct Folder {
        fs::path path;
        Folder() {
            std::string pattern = (fs::temp_directory_path() / "voronoi-bench-XXXXXX").string();
            // mkdtemp replaces the six X characters in place, so it needs the writable buffer of
            // pattern, and path is taken only afterwards.
            if (!mkdtemp(pattern.data()))
                std::abort();
            path = pattern;
        }
        ~Folder() {
            // The error_code overload reports a failure without throwing, since an exception
            // leaving a destructor would end the program.
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

// The points, each with its number from 1 as its value (the region's RegionID).
const std::vector<double> &Points() {
    static const std::vector<double> xy = [] {
        std::vector<double> p(2 * kPoints);
        // The fixed seed gives the same points on each run, so timings and the peer's input can be
        // compared. Point i lies at xy[2 * i] and xy[2 * i + 1].
        std::mt19937_64 random(20261217);
        std::uniform_real_distribution<double> coord(0.0, kSide);
        for (double &v : p)
            v = coord(random);
        return p;
    }();
    return xy;
}

std::string PointFile() {
    const std::string path = (Scratch() / "points.pts").string();
    // The file is written once and then reused, because the benchmark library may call a benchmark
    // function several times while it settles the iteration count.
    if (fs::exists(path))
        return path;
    const std::vector<double> &xy = Points();
    std::vector<PointRecord> records;
    for (size_t i = 0; i < kPoints; ++i)
        records.push_back({xy[2 * i], xy[2 * i + 1], static_cast<float>(i + 1)});
    if (!ovtest::WritePointFile(path, records, {.coordSys = kCoordSys}))
        std::abort();
    return path;
}

// The diagonal of the points' extents, the longest side ovGetTriangles takes.
double Diagonal() {
    const std::vector<double> &xy = Points();
    // Each minimum starts at the top of the coordinate range and each maximum at the bottom, so
    // the first point replaces them.
    double xmin = kSide, xmax = 0, ymin = kSide, ymax = 0;
    for (size_t i = 0; i < kPoints; ++i) {
        xmin = std::min(xmin, xy[2 * i]);
        xmax = std::max(xmax, xy[2 * i]);
        ymin = std::min(ymin, xy[2 * i + 1]);
        ymax = std::max(ymax, xy[2 * i + 1]);
    }
    // No two points lie farther apart than this diagonal, so as a side limit it leaves out no
    // triangle.
    return std::hypot(xmax - xmin, ymax - ymin);
}

// The triangle file shared by BM_Voronoi and Written(), built on first use. Both ask for it
// outside a timed loop, so triangulation does not count towards ovVoronoi alone.
std::string TinFile() {
    const std::string path = (Scratch() / "points.tri").string();
    if (fs::exists(path))
        return path;
    if (ApiErrorCode code =
            ovGetTriangles(PointFile().c_str(), path.c_str(), Diagonal(), 0, 1, nullptr)) {
        std::fprintf(stderr, "ovGetTriangles: 0x%08X\n", code);
        std::abort();
    }
    return path;
}

// One argument list for all callers, so the combined run, the run alone and the regions read back
// come from the same settings.
ApiErrorCode Voronoi(const std::string &tin, const std::string &out) {
    return ovVoronoi(tin.c_str(), out.c_str(), "", 0, 3.0, 0, 0, 8.0, &kStyle, "", 0, nullptr);
}

void BM_TrianglesAndVoronoi(benchmark::State &state) {
    const std::string in = PointFile();
    // A name other than TinFile()'s points.tri, so the triangulation repeated here never
    // overwrites the cached one.
    const std::string tin = (Scratch() / "run.tri").string();
    const std::string out = (Scratch() / "run.tab").string();
    for (auto _ : state)
        if (ovGetTriangles(in.c_str(), tin.c_str(), Diagonal(), 0, 1, nullptr) != 0 ||
            Voronoi(tin, out) != 0)
            state.SkipWithError("ovfacet failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_TrianglesAndVoronoi)->Unit(benchmark::kMillisecond);

void BM_Voronoi(benchmark::State &state) {
    const std::string tin = TinFile();
    const std::string out = (Scratch() / "cells.tab").string();
    for (auto _ : state)
        if (ApiErrorCode code = Voronoi(tin, out)) {
            std::fprintf(stderr, "ovVoronoi: 0x%08X\n", code);
            state.SkipWithError("ovVoronoi failed");
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_Voronoi)->Unit(benchmark::kMillisecond);

// The regions ovVoronoi writes, read back once.
struct Regions {
    // Row i of the table is ids[i], rings[i] and the label point labels[2 * i], labels[2 * i + 1].
    // Each ring is a flat list of x, y pairs.
    std::vector<std::string> ids;
    std::vector<std::vector<std::vector<double>>> rings;
    std::vector<double> labels;
};

const Regions &Written() {
    static const Regions regions = [] {
        Regions r;
        const std::string out = (Scratch() / "written.tab").string();
        if (ApiErrorCode code = Voronoi(TinFile(), out)) {
            std::fprintf(stderr, "ovVoronoi: 0x%08X\n", code);
            std::abort();
        }
        const TableHandle h = TableOpen(out.c_str(), kTableModeRead);
        const int32_t rows = TableRowCount(h, nullptr);
        // Indexed by RegionID - 1, which is the order of Points(), so areas.bin and points.bin
        // match entry by entry.
        std::vector<double> areas(kPoints, -1);
        // Table rows count from 1, so the last one is rows itself.
        for (int32_t row = 1; row <= rows; ++row) {
            char text[kMIAttrStrSize];
            TableObject object{};
            TableReadRow(h, row, text, &object);
            r.ids.push_back(text);
            r.labels.push_back(object.region.labelX);
            r.labels.push_back(object.region.labelY);
            std::vector<std::vector<double>> rings;
            double area = 0;
            for (int16_t k = 0; k < object.region.ringCount; ++k) {
                const TablePart &part = object.region.rings[k];
                rings.emplace_back(part.points, part.points + 2 * part.count);
                // Sums the signed trapezoid under each edge; the modulo joins the last point to
                // the first. Clockwise rings come out positive: (0,0), (0,1), (1,1), (1,0) gives 0
                // + 1 + 0 + 0 = 1, and the reverse order gives -1. A hole wound against its outer
                // ring is therefore subtracted.
                for (int32_t i = 0; i < part.count; ++i) {
                    const double *a = part.points + 2 * i;
                    const double *b = part.points + 2 * ((i + 1) % part.count);
                    area += 0.5 * (b[0] - a[0]) * (b[1] + a[1]);
                }
            }
            r.rings.push_back(std::move(rings));
            // strtol gives 0 for text without a leading number, and the range check then leaves
            // areas untouched.
            const long id = std::strtol(text, nullptr, 10);
            if (id >= 1 && id <= static_cast<long>(kPoints))
                areas[static_cast<size_t>(id - 1)] = area;
        }
        TableClose(h);
        // Runs once at most, inside the static's initialiser, and only when a benchmark calls
        // Written(). Both files hold raw doubles in the machine's byte order, without a header.
        if (const char *peers = std::getenv("VORONOI_PEER_POINTS")) {
            const std::string base(peers);
            if (std::FILE *f = std::fopen((base + "/points.bin").c_str(), "wb")) {
                std::fwrite(Points().data(), sizeof(double), Points().size(), f);
                std::fclose(f);
            }
            if (std::FILE *f = std::fopen((base + "/areas.bin").c_str(), "wb")) {
                std::fwrite(areas.data(), sizeof(double), areas.size(), f);
                std::fclose(f);
            }
        }
        return r;
    }();
    return regions;
}

// The table library's share: the same rows appended to a new table and the table closed.
void BM_VoronoiTableShare(benchmark::State &state) {
    // Fetched before the loop, so running ovVoronoi and reading its table back stay out of the
    // timing.
    const Regions &r = Written();
    CoordStruct cs{};
    ovCoordString2CoordStruct(kCoordSys, &cs);
    ColumnDescriptor column{};
    std::strcpy(column.name, "RegionID");
    column.type = kColumnInteger;
    const std::string out = (Scratch() / "share.tab").string();
    // Reused for each region: clear() keeps the capacity, so allocation soon stops adding to the
    // measured time.
    std::vector<TablePart> parts;
    for (auto _ : state) {
        const TableHandle h = TableCreate(out.c_str(), &column, 1, &cs, kTableCreateOption);
        int32_t counter = 0;
        for (size_t i = 0; i < r.ids.size(); ++i) {
            parts.clear();
            // A ring of 10 doubles has 5 points, hence the halving. The parts only point into the
            // vectors that Written() owns; the const_cast is there because the field takes a
            // non-const pointer.
            for (const std::vector<double> &ring : r.rings[i])
                parts.push_back(
                    {static_cast<int32_t>(ring.size() / 2), 0, const_cast<double *>(ring.data())});
            TableObject object{};
            object.region.kind = kObjectRegion;
            object.region.ringCount = static_cast<int16_t>(parts.size());
            object.region.pen = {1, 0, 2, 0, 0};
            object.region.brush = {2, 0xFFFF00, -1};
            object.region.brushTransparent = 1;
            object.region.labelX = r.labels[2 * i];
            object.region.labelY = r.labels[2 * i + 1];
            // Taken after the last push_back, which could have moved the array.
            object.region.rings = parts.data();
            TableAppendRow(h, r.ids[i].c_str(), &object, &counter);
            ++counter;
        }
        // Closing stays inside the timed loop because it is part of the table's cost; a zero
        // result means failure.
        if (!TableClose(h))
            state.SkipWithError("table not written");
    }
    // Counts regions written, not input points, so the rate follows the rows actually appended.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * r.ids.size()));
}
BENCHMARK(BM_VoronoiTableShare)->Unit(benchmark::kMillisecond);

} // namespace

// Inputs are built on first use, so a run filtered to one benchmark prepares only what that one
// needs.
BENCHMARK_MAIN();
