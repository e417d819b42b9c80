// Point files from host tables: a mappable table of 10^6 point rows with one float value
// turned into a PointFile, and the same points from the x, y and value columns of a table
// without map objects. The goal: at least 10^6 rows per second on one core.
//
// Also ovReProjectPoints of 10^6 points from UTM zone 31 north to longitude and latitude,
// beside one proj_trans_generic call over the same points with the PROJ definitions the
// table library builds for the two systems. The goal: at most 1.1 times PROJ's time.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include <proj.h>
#include <string>

#include "bvtables32.h"
#include "bvterra/bvterra.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1000000;
constexpr const char *kUtm14 = "CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0";

struct Sample {
    std::string folder;
    std::string mappable;
    std::string plain;
};

// The braces zero every field that isn't set here. snprintf cuts a name that is too long for the
// field and still terminates it.
ColumnDescriptor Column(const char *name) {
    ColumnDescriptor c{};
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.type = kColumnFloat;
    return c;
}

// The two tables, written once per run: points spread over the zone, one value each.
const Sample &Tables() {
    // Built on the first call and shared by both table benchmarks. The fixed seed below gives the
    // same points on every run.
    static const Sample sample = [] {
        Sample s;
        std::string pattern = (fs::temp_directory_path() / "terra-bench-XXXXXX").string();
        s.folder = mkdtemp(pattern.data());
        s.mappable = s.folder + "/points.tab";
        s.plain = s.folder + "/columns.tab";
        std::atexit([] { fs::remove_all(Tables().folder); });
        CoordStruct utm;
        ovCoordString2CoordStruct(kUtm14, &utm);
        ColumnDescriptor value = Column("Height");
        ColumnDescriptor xyz[3] = {Column("X"), Column("Y"), Column("Height")};
        // The first table has a coordinate system and stores each position in a point object, so
        // its only column is the value. The second is created without a system and keeps the
        // position in its X and Y columns.
        TableHandle points = TableCreate(s.mappable.c_str(), &value, 1, &utm, kTableCreateOption);
        TableHandle columns = TableCreate(s.plain.c_str(), xyz, 3, nullptr, kTableCreateOption);
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> x(200000, 800000), y(3000000, 5000000), z(-50, 2500);
        TableObject o{};
        o.kind = kObjectPoint;
        o.point.shape = 34;
        o.point.size = 5;
        char text[96];
        for (int i = 0; i < kRows; ++i) {
            o.point.x = x(random);
            o.point.y = y(random);
            double h = z(random);
            std::snprintf(text, sizeof text, "%.3f", h);
            TableAppendRow(points, text, &o, nullptr);
            // Tabs separate the fields in the order of the xyz columns. Positions are rounded to
            // three decimals here, so x = 500000.12345 becomes "500000.123", while the point
            // object above takes the unrounded double.
            std::snprintf(text, sizeof text, "%.3f\t%.3f\t%.3f", o.point.x, o.point.y, h);
            // The null object makes this a row of column values alone.
            TableAppendRow(columns, text, nullptr, nullptr);
        }
        // Both tables are closed before the sample is returned, so the benchmarks open finished
        // files.
        TableClose(points);
        TableClose(columns);
        return s;
    }();
    return sample;
}

// Tables() is called before the loop, which leaves the writing of the tables out of the time. Each
// iteration covers the whole call, from the table's path to the point file, and writes to the same
// output path.
void BM_MappableTablePoints(benchmark::State &state) {
    const Sample &s = Tables();
    std::string out = s.folder + "/mappable.pts";
    for (auto _ : state) {
        // The path is copied into a local buffer on every pass, so each call starts from the same
        // name whatever the previous one did with its buffer.
        char name[260];
        std::snprintf(name, sizeof name, "%s", out.c_str());
        ApiErrorCode rc = ovGetMappableTable3dPoints(s.mappable.c_str(), name, 1, 0, "bench",
                                                     "metres", 7, nullptr);
        if (rc != 0)
            state.SkipWithError("point file not written");
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_UnmappableTablePoints(benchmark::State &state) {
    const Sample &s = Tables();
    std::string out = s.folder + "/unmappable.pts";
    for (auto _ : state) {
        char name[260];
        std::snprintf(name, sizeof name, "%s", out.c_str());
        // The clause is passed in because this table was created without a coordinate system. The
        // numbers 1, 2, 3 follow the order in which X, Y and Height were created.
        ApiErrorCode rc = ovGetUnmappableTable3dPoints(s.plain.c_str(), name, kUtm14, 1, 2, 3, 0,
                                                       "bench", "metres", 7, nullptr);
        if (rc != 0)
            state.SkipWithError("point file not written");
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Differs from kUtm14 only in the central meridian, 3 degrees east instead of 99 west.
constexpr const char *kUtm31 = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
constexpr const char *kLongLat = "CoordSys Earth Projection 1, 104";

// Interleaved x, y pairs, generated once from a fixed seed, so both reprojection benchmarks
// convert identical points. Eastings reach 300 km to either side of the central meridian's 500000.
const std::vector<double> &Utm31Points() {
    static const std::vector<double> xy = [] {
        std::vector<double> v;
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> x(200000, 800000), y(4000000, 6000000);
        for (int i = 0; i < kRows; ++i) {
            v.push_back(x(random));
            v.push_back(y(random));
        }
        return v;
    }();
    return xy;
}

void BM_ReProjectPoints(benchmark::State &state) {
    std::vector<double> xy;
    for (auto _ : state) {
        // A fresh copy on every pass, so that each one converts the same metres. The PROJ
        // benchmark makes the same copy inside its loop, which keeps the two times comparable.
        xy = Utm31Points();
        // The count is handed over by address, so it is set again for each call.
        int32_t n = kRows;
        if (ovReProjectPoints(&n, xy.data(), kUtm31, kLongLat, nullptr, nullptr) != 0)
            state.SkipWithError("points not converted");
        benchmark::DoNotOptimize(xy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// PROJ alone, with the definitions the table library builds for the two systems.
void BM_ProjTransGenericPoints(benchmark::State &state) {
    CoordStruct utm, ll;
    ovCoordString2CoordStruct(kUtm31, &utm);
    ovCoordString2CoordStruct(kLongLat, &ll);
    char from[512], to[512];
    // Checked before any PROJ object exists, so this early return has nothing to release.
    if (!TableProjDefinition(&utm, from, sizeof from) || !TableProjDefinition(&ll, to, sizeof to)) {
        state.SkipWithError("no PROJ definitions");
        return;
    }
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *raw = proj_create_crs_to_crs(ctx, from, to, nullptr);
    // Fixes the axis order to easting, northing and longitude, latitude, which is how the array is
    // laid out. The result is separate from raw, and both are destroyed below.
    PJ *pj = proj_normalize_for_visualization(ctx, raw);
    std::vector<double> xy;
    for (auto _ : state) {
        xy = Utm31Points();
        // Converts in place: x and y share one array, each with a stride of 16 bytes, y offset by
        // one double. The null pointers with zero counts stand for no heights and no times.
        proj_trans_generic(pj, PJ_FWD, xy.data(), 2 * sizeof(double), kRows, xy.data() + 1,
                           2 * sizeof(double), kRows, nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(xy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // The two transformations go before the context they were created in.
    proj_destroy(pj);
    proj_destroy(raw);
    proj_context_destroy(ctx);
}

} // namespace

// Real time makes the rates follow the wall clock, so waiting on files or work on other threads
// would count too. These two run for at least two seconds each, so that their ratio rests on
// several passes.
BENCHMARK(BM_ReProjectPoints)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ProjTransGenericPoints)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_MappableTablePoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnmappableTablePoints)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
