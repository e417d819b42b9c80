// Grid reprojection: the check's refusals and estimate, and the new grid written from the
// source file: names, header, .tab, cells of a pure shift, dictionary, limits and failures.
#include "grid_fixtures.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using terratest::OpenedGrid;
using terratest::ReadFile;

constexpr const char *kUtm31 = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
// The same Transverse Mercator with its false easting 1000 m further east: a pure shift.
constexpr const char *kShifted = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 501000, 0";
constexpr const char *kLongLat = "CoordSys Earth Projection 1, 104";

int cancelAt = -1;
int calls = 0;
int32_t Progress(int32_t) {
    ++calls;
    return calls == cancelAt ? 0 : 1;
}

class GridReprojection : public terratest::GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        cancelAt = -1;
        calls = 0;
    }
    // 21 x 21 nodes of cell 100 in UTM zone 31, values from a plane.
    GridHeader *UtmGrid(const std::string &name) {
        std::vector<std::vector<float>> rows(21, std::vector<float>(21));
        for (int r = 0; r < 21; ++r)
            for (int c = 0; c < 21; ++c)
                rows[r][c] = static_cast<float>(50 + 1.5 * c - 0.75 * r);
        return Numeric(name, 400000, 5002000, 100, rows, kUtm31);
    }
    static std::vector<uint16_t> RawRow(GridHeader *grid, int row) {
        std::vector<uint16_t> codes(grid->ncols);
        EXPECT_EQ(ovGetRawNodeRows16(grid, static_cast<uint16_t>(row), 1, codes.data()), 0u);
        return codes;
    }
    static void PatchByte(const std::string &path, long offset, uint8_t value) {
        int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, &value, 1, offset), 1);
        close(fd);
    }
};

TEST_F(GridReprojection, TheCheckWantsACoordSysClauseBeforeAnythingElse) {
    GridHeader *grid = UtmGrid("check");
    ASSERT_NE(grid, nullptr);
    ReprojectEstimate e{};
    for (const char *target : {"CoordSys Earth Projection 1, 0", "coordsys earth projection 1, 0",
                               "COORDSYS EARTH PROJECTION 1, 0"})
        EXPECT_NE(ovCheckReprojectParameters(grid, target, &e), 0x200001DFu) << target;
    // Without the word nothing is parsed: even a grid whose own clause is damaged gets 0x1DF.
    char saved[256];
    std::strcpy(saved, grid->coordSys);
    std::strcpy(grid->coordSys, "garbage");
    win::SetLastError(0);
    EXPECT_EQ(ovCheckReprojectParameters(grid, "Earth Projection 1, 0", &e), 0x200001DFu);
    EXPECT_EQ(win::GetLastError(), 0x200001DFu);
    EXPECT_EQ(ovCheckReprojectParameters(grid, kLongLat, &e), 0x210E21DFu);
    std::strcpy(grid->coordSys, saved);

    ReprojectEstimate untouched{};
    untouched.maxX = 12345;
    EXPECT_EQ(ovCheckReprojectParametersStdCall(grid, kUtm31, &untouched), 0x290E4179u);
    EXPECT_EQ(untouched.maxX, 12345);
}

TEST_F(GridReprojection, AShiftIsEstimatedByItsShiftedCornersAndTheCellSize) {
    GridHeader *grid = UtmGrid("shift");
    ASSERT_NE(grid, nullptr);
    ReprojectEstimate e{};
    ASSERT_EQ(ovCheckReprojectParameters(grid, kShifted, &e), 0u);
    EXPECT_NEAR(e.minX, 401000, 1e-6);
    EXPECT_NEAR(e.maxX, 403000, 1e-6);
    EXPECT_NEAR(e.minY, 5000000, 1e-6);
    EXPECT_NEAR(e.maxY, 5002000, 1e-6);
    EXPECT_NEAR(e.cellSizeMax, 100, 1e-6);
    EXPECT_NEAR(e.cellSizeMin, 100, 1e-6);
    EXPECT_EQ(e.columns, 21);
    EXPECT_EQ(e.rows, 21);
    EXPECT_EQ(e.cells, 441);

    // Only the record's fields are read: 40000 x 40000 nodes of 2 bytes pass 2^31 bytes.
    GridHeader big = *grid;
    big.ncols = 40000;
    big.nrows = 40000;
    big.xmax = big.xmin + 39999;
    big.ymin = big.ymax - 39999;
    big.cellSize = 1;
    big.bytesPerValue = 2;
    EXPECT_EQ(ovCheckReprojectParameters(&big, kShifted, &e), 4300u);
}

TEST_F(GridReprojection, AShiftKeepsEveryInnerCodeAndTheHeader) {
    GridHeader *grid = UtmGrid("source");
    ASSERT_NE(grid, nullptr);
    // Display flags in the file: node value, relief stored and shown, ramp shown.
    PatchByte(grid->path, 0x201, 0x02 | 0x20 | 0x40 | 0x80);
    const std::string out = dir_.File("moved.xyz");
    ASSERT_EQ(ovReprojectGrid(grid, out.c_str(), kShifted, 100, Progress), 0u);
    EXPECT_GT(calls, 0);
    ASSERT_TRUE(Exists("moved.grd"));
    ASSERT_TRUE(Exists("moved.tab"));
    const std::string bytes = ReadFile(dir_.File("moved.grd"));
    const std::string source = ReadFile(grid->path);
    OpenedGrid result(dir_.File("moved.grd"));
    ASSERT_TRUE(result);
    // The snapped box may take one more column or row where the converter's rounding passes a
    // multiple of the cell size.
    ASSERT_GE(result->ncols, 21);
    ASSERT_GE(result->nrows, 21);
    EXPECT_NEAR(result->xmin, 401000, 100.5);
    EXPECT_EQ(bytes.size(), 1024u + result->ncols * result->nrows * 2u); // ends after its rows
    EXPECT_EQ(static_cast<uint8_t>(bytes[0x201]), 0x02 | 0x80);
    // z range, description, z units, inflections and the rest of the header as the source's.
    EXPECT_EQ(bytes.substr(0x2D, 0x7D - 0x2D), source.substr(0x2D, 0x7D - 0x2D));
    EXPECT_EQ(bytes.substr(0x200, 1), source.substr(0x200, 1));
    EXPECT_EQ(bytes.substr(0x204, 0x400 - 0x204), source.substr(0x204, 0x400 - 0x204));
    EXPECT_STREQ(result->coordSys, kShifted);
    // Every inner source node lands on a target node 1000 m east of it.
    const int column0 = static_cast<int>(std::lround((401000 - result->xmin) / 100));
    const int row0 = static_cast<int>(std::lround((result->ymax - 5002000) / 100));
    for (int r = 1; r < 20; ++r) {
        const std::vector<uint16_t> made = RawRow(result.Get(), row0 + r), was = RawRow(grid, r);
        for (int c = 1; c < 20; ++c)
            EXPECT_NEAR(made[column0 + c], was[c], 1) << r << "," << c;
    }
    const double x0 = result->xmin - 50, y0 = result->ymax + 50;
    const double x1 = result->xmax - 50, y1 = result->ymin + 50;
    const std::string tab = ReadFile(dir_.File("moved.tab"));
    EXPECT_NE(tab.find("\tFile \"moved.grd\"\r\n\tType \"RASTER\"\r\n"), std::string::npos);
    char points[200];
    std::snprintf(points, sizeof points,
                  "\t( %.6f, %.6f ) ( 0, 0 ) Label \"Pt 1\",\r\n\t( %.6f, %.6f ) ( %d, %d ) Label "
                  "\"Pt 2\",\r\n\t( %.6f, %.6f ) ( 0, %d ) Label \"Pt 3\"\r\n",
                  x0, y0, x1, y1, result->ncols - 1, result->nrows - 1, x0, y1, result->nrows - 1);
    EXPECT_NE(tab.find(points), std::string::npos) << tab;
    EXPECT_NE(tab.find(std::string("\t") + kShifted + "\r\n\r\nReadOnly\r\nbegin_metadata\r\n"),
              std::string::npos);
    EXPECT_EQ(terratest::MetadataValue(tab, "\\Ov\\Grid"), "Numeric");
    EXPECT_EQ(terratest::MetadataValue(tab, "\\Ov\\Creation Method"), "Grid Reprojection (2.1)");
    EXPECT_EQ(terratest::MetadataValue(tab, "\\Ov\\Source File"), grid->path);
    EXPECT_EQ(terratest::MetadataValue(tab, "\\Ov\\Created By"), "tester");
    EXPECT_NE(tab.find("\"\\IsReadOnly\" = \"FALSE\"\r\nend_metadata\r\n"), std::string::npos);
}

TEST_F(GridReprojection, AClassifiedGridKeepsItsDictionaryAndEndsWithFourZeros) {
    std::vector<std::vector<uint16_t>> cells(6, std::vector<uint16_t>(6));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            cells[r][c] = static_cast<uint16_t>(1 + (r + c) % 3);
    GridHeader *grid = nullptr;
    {
        // The fixture's classified grids are planar; this one lies in UTM zone 31.
        std::string tab = dir_.File("land.tab");
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kUtm31, 400000, 400500, 5000000, 5000500, 6, 6,
                               OV_GRID_CLASSIFIED, OV_KIND_BYTE_INDEX, "land"),
                  0u);
        for (const char *label : {"Forest", "Water", "A much longer label of the town"}) {
            uint16_t index = 0;
            ASSERT_EQ(ovAddGRCDictItem(grid, &index, label, 0, 0x00203040), 0u);
        }
        for (uint16_t r = 0; r < 6; ++r)
            ASSERT_EQ(ovWriteGRCRow(grid, r, 0, 6, cells[r].data()), 0u);
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        grid = Open(tab);
        ASSERT_NE(grid, nullptr);
    }
    ASSERT_EQ(
        ovReprojectGrid(grid, dir_.File("land_Reproject.tab").c_str(), kShifted, 100, nullptr), 0u);
    const std::string made = ReadFile(dir_.File("land_Reproject.grc"));
    const std::string source = ReadFile(grid->path);
    const size_t sourceDictionary = 1024 + 36;
    const size_t tail = source.size() - sourceDictionary; // dictionary and zero trailer
    OpenedGrid result(dir_.File("land_Reproject.grc"));
    ASSERT_TRUE(result);
    ASSERT_EQ(made.size(), 1024u + result->ncols * result->nrows + tail);
    EXPECT_EQ(made.substr(made.size() - tail), source.substr(sourceDictionary));
    EXPECT_EQ(made.substr(made.size() - 4), std::string(4, '\0'));
    // Nearest node: the inner nodes keep their own classes.
    const int column0 = static_cast<int>(std::lround((401000 - result->xmin) / 100));
    const int row0 = static_cast<int>(std::lround((result->ymax - 5000500) / 100));
    for (int r = 1; r < 5; ++r)
        for (int c = 1; c < 5; ++c)
            EXPECT_EQ(result.ClassRow(row0 + r)[column0 + c], cells[r][c]) << r << "," << c;
    EXPECT_EQ(terratest::MetadataValue(ReadFile(dir_.File("land_Reproject.tab")), "\\Ov\\Grid"),
              "Character");
}

TEST_F(GridReprojection, NodesNoSourceCellCoversStayNull) {
    GridHeader *grid = UtmGrid("turned");
    ASSERT_NE(grid, nullptr);
    // Longitude and latitude: the grid turns against the meridians, so the box's corners lie
    // outside it.
    ASSERT_EQ(ovReprojectGrid(grid, dir_.File("geographic.tab").c_str(), kLongLat, 0.0005, nullptr),
              0u);
    OpenedGrid result(dir_.File("geographic.grd"));
    ASSERT_TRUE(result);
    const int rows = result->nrows, cols = result->ncols;
    int nulls = 0, valued = 0;
    for (int r = 0; r < rows; ++r)
        for (uint16_t code : RawRow(result.Get(), r))
            (code == 0 ? nulls : valued)++;
    EXPECT_GT(nulls, 0);
    EXPECT_GT(valued, rows * cols / 2);
    EXPECT_GT(RawRow(result.Get(), rows / 2)[static_cast<size_t>(cols / 2)], 0);
}

TEST_F(GridReprojection, TargetsThatCannotBeUsedAreRefusedBeforeAnyFileIsMade) {
    GridHeader *grid = UtmGrid("targets");
    ASSERT_NE(grid, nullptr);
    struct Case {
        const char *target;
        ApiErrorCode check; // what the check says of it
    } cases[] = {
        // Parsed, but the datum has no values to convert with.
        {"CoordSys Earth Projection 1, 32", 0x210E51DF},
        // The parser takes any word after "CoordSys" for an empty record.
        {"CoordSys Rubbish", 0x210E21DF},
        {"coordsys rubbish Projection 1, 104", 0x210E21DF},
        {"CoordSys", 0x210E21DF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        ReprojectEstimate e{};
        EXPECT_EQ(ovCheckReprojectParameters(grid, c.target, &e), c.check);
        EXPECT_EQ(ovReprojectGrid(grid, dir_.File("B.tab").c_str(), c.target, 100, nullptr),
                  4322u);
        EXPECT_FALSE(Exists("B.grd"));
        EXPECT_FALSE(Exists("B.tab"));
    }
    // Both families in any case are still taken.
    ReprojectEstimate e{};
    EXPECT_EQ(ovCheckReprojectParameters(grid, "coordsys EARTH projection 1, 104", &e), 0u);
    EXPECT_NE(ovCheckReprojectParameters(
                  grid, "CoordSys NONEARTH Units \"m\" Bounds (0, 0) (10000000, 10000000)", &e),
              0x210E21DFu);
    EXPECT_EQ(ovReprojectGrid(grid, dir_.File("B.tab").c_str(), kLongLat, 0.001, nullptr), 0u);
    EXPECT_TRUE(Exists("B.grd"));
    EXPECT_TRUE(Exists("B.tab"));
}

TEST_F(GridReprojection, LimitsCancelsAndRefusedSources) {
    GridHeader *grid = UtmGrid("limits");
    ASSERT_NE(grid, nullptr);
    // 2000 m / 0.0305 m: 65574 columns.
    EXPECT_EQ(ovReprojectGrid(grid, dir_.File("wide.tab").c_str(), kShifted, 0.0305, nullptr),
              4327u);
    EXPECT_FALSE(Exists("wide.grd"));
    EXPECT_FALSE(Exists("wide.tab"));

    // A cancel comes after both files exist; neither stays.
    cancelAt = 1;
    EXPECT_EQ(
        ovReprojectGridStdCall(grid, dir_.File("partial.tab").c_str(), kShifted, 100, Progress),
        256u);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Exists("partial.grd"));
    EXPECT_FALSE(Exists("partial.tab"));

    // The source itself as output.
    const std::string own = grid->path;
    const size_t before = std::filesystem::file_size(own);
    EXPECT_EQ(ovReprojectGrid(grid, own.c_str(), kShifted, 100, nullptr), 4301u);
    EXPECT_EQ(std::filesystem::file_size(own), before);

    // A file that is no version-2.0 grid.
    terratest::WriteFile(dir_.File("fake.grd"), std::string(2048, 'x'));
    GridHeader fake = *grid;
    char fakePath[260];
    std::strcpy(fakePath, dir_.File("fake.grd").c_str());
    fake.path = fakePath;
    EXPECT_EQ(ovReprojectGrid(&fake, dir_.File("fromfake.tab").c_str(), kShifted, 100, nullptr),
              4301u);
    EXPECT_FALSE(Exists("fromfake.grd"));

    // 4-byte numeric codes are refused before any file is made.
    GridHeader *wide = nullptr;
    const std::string tab = dir_.File("wide32.tab");
    ASSERT_EQ(ovCreateGrid(&wide, tab.c_str(), kUtm31, 400000, 400100, 5000000, 5000100, 2, 2,
                           OV_GRID_NUMERIC, OV_KIND_CODES32, "wide"),
              0u);
    wide->numericInfo->zMin = 0;
    wide->numericInfo->zMax = 1;
    ASSERT_EQ(ovFinishGridCreate(wide), 0u);
    GridHeader *opened = Open(tab);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(ovReprojectGrid(opened, dir_.File("from32.tab").c_str(), kShifted, 100, nullptr),
              0x20000174u);
    EXPECT_FALSE(Exists("from32.grd"));
    EXPECT_FALSE(Exists("from32.tab"));
}

} // namespace
