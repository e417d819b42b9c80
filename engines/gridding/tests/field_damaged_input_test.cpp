// Damaged point files are refused with the reader's code before any grid is laid out, and a
// job whose files have no room is refused before it writes them.
#include "field_test_support.h"

#include "disk_room.h"
#include "export_frame.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

namespace field_test {
namespace {

using DamagedInput = FieldTest;

std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Store(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <typename T> void Put(std::string *bytes, size_t offset, T value) {
    std::memcpy(bytes->data() + offset, &value, sizeof value);
}

// Four corners of 0..10 and one point at (1e6, 1e6), under a header that claims 0..10 only.
std::string PointOutsideExtents(const std::string &scratch) {
    WritePointFile(scratch, {{0, 0, 1}, {10, 0, 2}, {0, 10, 3}, {10, 10, 4}, {1e6, 1e6, 5}});
    std::string b = Bytes(scratch);
    Put(&b, offsetof(PointFileHeader, xmax), 10.0);
    Put(&b, offsetof(PointFileHeader, ymax), 10.0);
    return b;
}

// Four corners of 0..10, the second with an x that is not a number.
std::string PointNotANumber(const std::string &scratch) {
    WritePointFile(scratch, {{0, 0, 1}, {10, 0, 2}, {0, 10, 3}, {10, 10, 4}});
    std::string b = Bytes(scratch);
    Put(&b, OV_POINT_FILE_HEADER_SIZE + OV_POINT_RECORD_SIZE,
        std::numeric_limits<double>::quiet_NaN());
    return b;
}

// The exports that lay a grid over the points, with arguments each accepts for 0..10.
const struct Method {
    const char *name;
    std::function<ApiErrorCode(const std::string &, const std::string &)> run;
} kMethods[] = {
    {"inverse distance",
     [](const std::string &in, const std::string &out) {
         return ovInvDistWeighting(in.c_str(), out.c_str(), 1, 15, 2, 5, 0, 2, 1, 8, 1, nullptr);
     }},
    {"rectangular",
     [](const std::string &in, const std::string &out) {
         return ovRectangularInterpolation(in.c_str(), out.c_str(), 1, 15, nullptr);
     }},
    {"kernel",
     [](const std::string &in, const std::string &out) {
         return ovKernelSmoothing(in.c_str(), out.c_str(), 1, 5, 1, 1, 8, 0, 0, nullptr);
     }},
};

TEST_F(DamagedInput, PointsBeyondTheExtentsOrNoNumbersAreRefusedBeforeAnyGrid) {
    const struct {
        const char *what;
        std::string bytes;
    } files[] = {{"outside the extents", PointOutsideExtents(Path("scratch.bin"))},
                 {"not a number", PointNotANumber(Path("scratch.bin"))}};
    for (const auto &file : files) {
        Store(Path("bad.bin"), file.bytes);
        for (const Method &m : kMethods) {
            SCOPED_TRACE(std::string(file.what) + ", " + m.name);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(m.run(Path("bad.bin"), Path("out.tab")), 0x20000103u);
            // A grid laid over the far point took minutes; the refusal takes no time at all.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
            EXPECT_FALSE(fs::exists(Path("out.grd")));
            EXPECT_TRUE(TempFiles().empty());
        }
    }
    // Points on the extents themselves belong to them.
    WritePointFile(Path("good.bin"), {{0, 0, 1}, {10, 0, 2}, {0, 10, 3}, {10, 10, 4}});
    for (const Method &m : kMethods)
        EXPECT_EQ(m.run(Path("good.bin"), Path("good.tab")), 0u) << m.name;
}

// The committed reproducers give the same codes. With OV_WRITE_FUZZ_REPRODUCERS set to a folder
// the test writes them there first (as they were made for the repository).
TEST_F(DamagedInput, StoredReproducersAreRefused) {
    const std::string folder = std::string(OV_SOURCE_DIR) + "/tests/fuzz-reproducers/";
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {{"point_outside_extents.pts", PointOutsideExtents(Path("scratch.bin"))},
                 {"point_nan.pts", PointNotANumber(Path("scratch.bin"))}};
    if (const char *target = std::getenv("OV_WRITE_FUZZ_REPRODUCERS"))
        for (const auto &file : files)
            Store(std::string(target) + "/" + file.name, file.bytes);
    for (const auto &file : files) {
        ASSERT_TRUE(fs::exists(folder + file.name)) << file.name;
        for (const Method &m : kMethods)
            EXPECT_EQ(m.run(folder + file.name, Path("out.tab")), 0x20000103u)
                << file.name << ", " << m.name;
    }
}

// Paths and sizes the driver asked about, and the paths it is refused for.
std::vector<std::pair<std::string, uint64_t>> asked;
std::string refusedPrefix;
bool RecordingRoomCheck(const std::string &path, uint64_t bytes) {
    asked.emplace_back(path, bytes);
    return path.compare(0, refusedPrefix.size(), refusedPrefix) != 0;
}

class NoRoom : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        asked.clear();
        previous_ = field::ReplaceRoomCheck(RecordingRoomCheck);
        WritePointFile(Path("in.bin"), {{0, 0, 1}, {20, 0, 2}, {0, 20, 3}, {20, 20, 4}});
    }
    void TearDown() override {
        field::ReplaceRoomCheck(previous_);
        FieldTest::TearDown();
    }
    // An inverse-distance job as the export sets it up, run inside this program so that the
    // replaced check is the one asked.
    ApiErrorCode Run() {
        PointFileHeader header;
        field::GriddingJob *job = nullptr;
        EXPECT_EQ(field::BeginJob(Path("in.bin").c_str(), nullptr, &header, &job), 0u);
        job->cellSize = 1;
        job->searchRadius = 15;
        job->exponent = 2;
        job->displayRadius = 5;
        job->factor = 2;
        job->radiusMode = 1;
        job->sectors = 1;
        job->minPoints = 1;
        job->maxPoints = 8;
        job->inverseDistanceOrDensity = 1;
        job->metric = 1;
        field::TakeHeaderTexts(job, header, Path("out.tab").c_str());
        const ApiErrorCode rc = field::RunJob(job);
        field::ReleaseJob();
        return rc;
    }
    field::RoomCheck previous_ = nullptr;
};

TEST_F(NoRoom, WithRoomTheGridAndTheRowFileAreAskedForBeforeTheyAreWritten) {
    refusedPrefix = Path("elsewhere/");
    ASSERT_EQ(Run(), 0u);
    const Grid grid = ReadGrid(Path("out.tab"));
    const uint64_t nodes = uint64_t(grid.ncols) * uint64_t(grid.nrows);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::make_pair(Path("out.tab"), 1024 + nodes * 2));
    EXPECT_EQ(asked[1].first.compare(0, Path("tmp/").size(), Path("tmp/")), 0) << asked[1].first;
    EXPECT_EQ(asked[1].second, nodes * 4);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(NoRoom, ForTheGridTheJobStopsBeforeItComputesARow) {
    refusedPrefix = Path("out");
    EXPECT_EQ(Run(), 0x20000109u);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(fs::exists(Path("out.tab")));
    EXPECT_FALSE(fs::exists(Path("out.grd")));
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(NoRoom, ForTheRowFileNoRowIsWrittenAndTheFileGoes) {
    refusedPrefix = Path("tmp/");
    EXPECT_EQ(Run(), 0x20069107u);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(fs::exists(Path("out.tab")));
    EXPECT_FALSE(fs::exists(Path("out.grd")));
    EXPECT_TRUE(TempFiles().empty());
}

} // namespace
} // namespace field_test
