// Point files whose records leave the header's extents or carry no numbers are refused by
// every reader of the engine before any work.
#include "facet_test_support.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>

namespace facet_test {
namespace {

using DamagedPoints = FacetTest;

// Builds point files with one defect each from a sound four-point file and feeds them to both
// readers through a common call signature. Each reader must answer with the same error code and
// leave no output behind, and the sound file must still be accepted. A second test does the same
// with stored files. The corners span exactly 0 to 10, so every point lies on the extents.
const std::vector<Pt> kCorners = {{0, 0, 1}, {10, 0, 2}, {0, 10, 3}, {10, 10, 4}};

// The two readers, with arguments that suit points over 0..10.
const struct Reader {
    const char *name;
    std::function<ApiErrorCode(const std::string &in, const std::string &out)> run;
} kReaders[] = {
    {"triangulation",
     [](const std::string &in, const std::string &out) {
         return ovGetTriangles(in.c_str(), out.c_str(), 10, 0, 1, nullptr);
     }},
    {"aggregation to a point file",
     [](const std::string &in, const std::string &out) {
         // The aggregation call gets a writable buffer of its own instead of the string's constant
         // characters.
         char name[260] = "";
         std::snprintf(name, sizeof name, "%s", out.c_str());
         return ovSimpleAggregation(in.c_str(), name, 0.5, 1, 1, nullptr);
     }},
};

TEST_F(DamagedPoints, RecordsOutsideTheExtentsOrWithoutNumbersAreRefused) {
    WritePointFile(Path("good.pts"), kCorners);
    const std::string good = ReadFile(Path("good.pts"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Patches one field of one record in a fresh copy of the good file. The value's type sets how
    // many bytes are written, so z at offset 16 needs a float while x at 0 and y at 8 need
    // doubles.
    auto record = [&](int index, size_t field, auto value) {
        std::string b = good;
        Put(b, OV_POINT_FILE_HEADER_SIZE + OV_POINT_RECORD_SIZE * index + field, value);
        return b;
    };
    // Changes the header alone: with xmax 9.5 the untouched corners at x = 10 fall outside.
    auto extents = [&](double xmax, double ymax) {
        std::string b = good;
        Put(b, offsetof(PointFileHeader, xmax), xmax);
        Put(b, offsetof(PointFileHeader, ymax), ymax);
        return b;
    };
    const struct {
        const char *what;
        std::string bytes;
    } files[] = {
        {"x not a number", record(1, 0, nan)},
        {"y not a number", record(2, 8, nan)},
        {"z not a number", record(3, 16, std::numeric_limits<float>::quiet_NaN())},
        {"x infinite", record(0, 0, std::numeric_limits<double>::infinity())},
        {"a point beyond xmax", record(3, 0, 1e6)},
        {"a point below ymin", record(0, 8, -1e-9)},
        {"extents smaller than the points", extents(9.5, 10)},
    };
    // The defects run from gross to tiny: x = 1e6 is far outside, while y = -1e-9 shows that the
    // lower bound has no tolerance even that small.
    for (const auto &file : files) {
        WriteFile(Path("bad.pts"), file.bytes);
        for (const Reader &reader : kReaders) {
            SCOPED_TRACE(std::string(file.what) + ", " + reader.name);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(reader.run(Path("bad.pts"), Path("out")), 0x20000103u);
            // A generous limit that still catches a reader starting long work on the damaged
            // extents or coordinates before refusing.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
            EXPECT_FALSE(fs::exists(Path("out")));
            EXPECT_EQ(TempFileCount(), 0u);
        }
    }
    // Points on the extents belong to them.
    for (const Reader &reader : kReaders)
        EXPECT_EQ(reader.run(Path("good.pts"), Path("out." + std::string(reader.name))), 0u)
            << reader.name;
}

TEST_F(DamagedPoints, StoredReproducersAreRefused) {
    const std::string folder = std::string(OV_SOURCE_DIR) + "/tests/fuzz-reproducers/";
    for (const char *name : {"point_outside_extents.pts", "point_nan.pts"}) {
        ASSERT_TRUE(fs::exists(folder + name)) << name;
        for (const Reader &reader : kReaders)
            EXPECT_EQ(reader.run(folder + name, Path("out")), 0x20000103u)
                << name << ", " << reader.name;
        // Checked after both readers, so a file left by either one fails the test.
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

} // namespace
} // namespace facet_test
