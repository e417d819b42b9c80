// Relief shading: shade bytes from a light direction, stored after the cells.
#include "test_support.h"

#include "relief_shading.h"

#include "ovwin/row_pool.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace cells_test {
namespace {

// Handed in as a cell value, this stands for null. The file stores it as code 0, which is what
// PlainShadeBytes tests for.
constexpr float kNull = -1e37f;

// Points TMPDIR at an empty folder inside the test's own directory, so that a temporary file left
// behind by the shading shows up in TempFolderEmpty.
class ReliefTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        temp_ = dir_ / "temp";
        fs::create_directory(temp_);
        const char *old = std::getenv("TMPDIR");
        // The value is copied before setenv runs, because the pointer from getenv may not survive
        // a change of the environment. hadTmp_ keeps an unset variable apart from an empty one, so
        // TearDown can unset it again.
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", temp_.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        GridTest::TearDown();
    }

    // The library hands out the grid as an integer handle that is really the header's address, so
    // the tests can look straight at its fields. The result may be null, which callers assert
    // against first.
    static GridHeader *Open(const std::string &path) {
        return reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
    }
    static void Close(GridHeader *grid) {
        EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
    }
    bool TempFolderEmpty() const { return fs::is_empty(temp_); }

    // The shade bytes of a grid file, row by row.
    static std::vector<std::vector<int8_t>> ShadeBytes(const std::string &path, uint16_t ncols,
                                                       uint16_t nrows, uint8_t width) {
        std::string bytes = ReadFile(path);
        // The shade bytes follow a 1024-byte header and the cells, one byte per cell. A grid of 9
        // by 7 two-byte cells has them at 1024 + 126 = 1150. Widening to size_t first keeps the
        // product from overflowing an int on large grids.
        size_t at = 1024 + size_t{ncols} * nrows * width;
        std::vector<std::vector<int8_t>> rows(nrows, std::vector<int8_t>(ncols));
        for (uint16_t r = 0; r < nrows; ++r)
            for (uint16_t c = 0; c < ncols; ++c)
                rows[r][c] = static_cast<int8_t>(bytes.at(at + size_t{r} * ncols + c));
        return rows;
    }

    fs::path temp_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

// A ridge running north to south along the middle column, one null cell in a corner and one
// cell of value whose neighbours are all null.
std::vector<std::vector<float>> Ridge() {
    // Seven rows of nine cells: column 4 holds 100 and each column away from it is 10 lower, down
    // to 60 at both sides. Every value lies in the range 0 to 100 that the tests give the file.
    std::vector<std::vector<float>> rows;
    for (int r = 0; r < 7; ++r) {
        std::vector<float> row;
        for (int c = 0; c < 9; ++c)
            row.push_back(100.0f - 10.0f * std::abs(c - 4));
        rows.push_back(row);
    }
    rows[0][0] = kNull;
    // An island: the cell (5, 1) alone among nulls.
    for (int r = 4; r <= 6; ++r)
        for (int c = 0; c <= 2; ++c)
            rows[r][c] = kNull;
    // The same 70 the ridge has in column 1 (100 - 3 * 10), so only the nulls around it set this
    // cell apart.
    rows[5][1] = 70.0f;
    return rows;
}

// Shade bytes are signed and relative to level ground: above 0 is brighter than a flat cell, below
// 0 darker. With the light at azimuth 90 the slope falling to the east must come out positive and
// the other one negative.
TEST_F(ReliefTest, RidgeLitFromTheEastIsBrightOnItsEasternSlope) {
    for (uint8_t kind : {OV_KIND_CODES16, OV_KIND_CODES32}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const uint8_t width = kind == OV_KIND_CODES32 ? 4 : 2;
        std::string path =
            MakeNumericFile("ridge" + std::to_string(kind) + ".tab", Ridge(), 0, 100, kind);
        GridHeader *grid = Open(path);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(ovHillShadeGRD(grid, 90, 45, 140, 60, nullptr), 0u);
        // The two bits of 0x60 are set together by a successful shading; a refused or cancelled
        // one clears both.
        EXPECT_EQ(grid->displayFlags & 0x60, 0x60);
        // The shading changes the header in memory only and marks it dirty; the close writes it
        // out. The unary plus hands the macro a copy of the field's value instead of a reference
        // to the field itself.
        EXPECT_EQ(+(grid->dirty), 1);
        EXPECT_EQ(+(grid->fileHandle), 0);
        const NumericGridInfo &info = *grid->numericInfo;
        EXPECT_FLOAT_EQ(+info.shadeAzimuth, 90.0f);
        EXPECT_FLOAT_EQ(+info.shadeInclination, 45.0f);
        EXPECT_EQ(+info.displayMagic, OV_DISPLAY_MAGIC);
        EXPECT_EQ(info.displayBlockFlags & 1, 1u);
        EXPECT_EQ(+info.shadeBrightness, 140);
        EXPECT_EQ(+info.shadeContrast, 60);
        EXPECT_TRUE(TempFolderEmpty());

        auto shades = ShadeBytes(path, 9, 7, width);
        // Only cells whose result is plain are checked: the crest in column 4 has slopes to both
        // sides, and rows 4 to 6 hold the nulls around the island.
        for (int r = 1; r <= 3; ++r) {
            for (int c = 5; c <= 7; ++c)
                EXPECT_GT(shades[r][c], 0) << r << "," << c;
            for (int c = 1; c <= 3; ++c)
                EXPECT_LT(shades[r][c], 0) << r << "," << c;
        }
        // -128 is kept for null cells; shaded cells are held to -127 to 127.
        EXPECT_EQ(shades[0][0], -128);
        EXPECT_EQ(shades[4][0], -128);
        EXPECT_EQ(shades[5][1], 0); // all neighbours null: a vertical normal, lit as flat
        Close(grid);

        // The header written at close keeps the shading for the next open.
        grid = Open(path);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->displayFlags & 0x60, 0x60);
        EXPECT_EQ(+(grid->numericInfo->shadeBrightness), 140);
        Close(grid);
    }
}

TEST_F(ReliefTest, ShadingTwiceOverwritesTheBytesAndAppendsASecondTrailer) {
    std::string path = MakeNumericFile("twice.tab", Ridge(), 0, 100);
    GridHeader *grid = Open(path);
    ASSERT_NE(grid, nullptr);
    std::vector<float> before(9 * 7), after(9 * 7);
    ASSERT_EQ(ovReadGRDBlock(grid, 0, 0, 7, 9, before.data()), 0u);
    const size_t cells = 9 * 7;
    // An unshaded file is the header, 126 bytes of cells and a trailer of four bytes: 1154 in all.
    ASSERT_EQ(fs::file_size(path), 1024 + 2 * cells + 4);

    ASSERT_EQ(ovHillShadeGRD(grid, 90, 45, 127, 30, nullptr), 0u);
    auto east = ShadeBytes(path, 9, 7, 2);
    ASSERT_EQ(ovHillShadeGRD(grid, 270, 30, 127, 30, nullptr), 0u);
    auto west = ShadeBytes(path, 9, 7, 2);
    EXPECT_FLOAT_EQ(+(grid->numericInfo->shadeAzimuth), 270.0f);
    // Lit from the west the slopes swap.
    EXPECT_GT(east[2][6], 0);
    // Column 6 lies on the eastern slope and column 2 on the western one, so turning the light
    // from 90 to 270 degrees must flip the sign at both.
    EXPECT_LT(west[2][6], 0);
    EXPECT_GT(west[2][2], 0);

    std::string bytes = ReadFile(path);
    // The first shading's bytes start where the old trailer stood. The second shading reuses the
    // same 63 bytes and only lengthens the end by four: 1024 + 126 + 63 + 8 = 1221.
    ASSERT_EQ(bytes.size(), 1024 + 2 * cells + cells + 8);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\0'));
    // Read through the grid that is still open, to show that storing shades after the cells leaves
    // the cells' own values alone.
    ASSERT_EQ(ovReadGRDBlock(grid, 0, 0, 7, 9, after.data()), 0u);
    EXPECT_EQ(before, after);
    Close(grid);
}

// A flat grid has a code deviation of 0, by which the heights would be divided, and an empty one
// has no cells to average. Each has its own code, which must come back both as the result and
// through GetLastError.
TEST_F(ReliefTest, FlatAndEmptyGridsAreRefusedWithoutTouchingTheFile) {
    struct Case {
        const char *name;
        float value;
        ApiErrorCode expected;
    };
    for (const Case &c :
         {Case{"flat.tab", 5.0f, 0x28000181u}, Case{"empty.tab", kNull, 0x28000182u}}) {
        SCOPED_TRACE(c.name);
        std::string path = MakeNumericFile(c.name, std::vector(3, std::vector(4, c.value)), 0, 10);
        GridHeader *grid = Open(path);
        ASSERT_NE(grid, nullptr);
        std::string before = ReadFile(path);
        EXPECT_EQ(ovHillShadeGRD(grid, 315, 45, 127, 30, nullptr), c.expected);
        EXPECT_EQ(win::GetLastError(), c.expected);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(grid->displayFlags & 0x60, 0);
        // A refused call must leave the header clean as well; otherwise the close below would
        // rewrite the file and the last comparison would fail.
        EXPECT_EQ(+(grid->dirty), 0);
        EXPECT_EQ(+(grid->fileHandle), 0);
        EXPECT_TRUE(TempFolderEmpty());
        Close(grid);
        EXPECT_EQ(ReadFile(path), before);
    }
}

// The plane is tilted and so differs from level ground, yet its bytes are 0: the contrast is
// divided by the deviation of the shades, and where that is 0 the scale becomes 0 too.
TEST_F(ReliefTest, TiltedPlaneGivesEveryCellTheByteZero) {
    // z = 3 * column on the range 0..65534: every code is exact, so every triangle has the
    // same tilt and the shades do not spread.
    std::vector<std::vector<float>> rows(5);
    // On this range one code is one unit of height, and code 1 stands for the lowest value, so the
    // columns get the codes 1, 4, 7, 10, 13 and 16 without rounding.
    for (auto &row : rows)
        for (int c = 0; c < 6; ++c)
            row.push_back(3.0f * c);
    std::string path = MakeNumericFile("plane.tab", rows, 0, 65534);
    GridHeader *grid = Open(path);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(ovHillShadeGRD(grid, 45, 60, 127, 30, nullptr), 0u);
    for (const auto &row : ShadeBytes(path, 6, 5, 2))
        for (int8_t b : row)
            EXPECT_EQ(b, 0);
    Close(grid);
}

// The progress callback takes nothing but the percentage, so what it records lives in globals. A
// test that passes Record must clear this list and set g_cancelAt before the call.
std::vector<int> g_reported;
// Which call of Record answers 0 and so cancels, counted from 1. At -1 no call does, since the
// list already holds one entry when the two are compared.
int g_cancelAt = -1;

// The percentage is stored before the answer is chosen, so after a cancel the last entry is the
// one that was cancelled.
int32_t Record(int32_t percent) {
    g_reported.push_back(percent);
    return static_cast<int>(g_reported.size()) == g_cancelAt ? 0 : 1;
}

TEST_F(ReliefTest, ProgressRisesToAHundredAndCancelClearsTheFlags) {
    // 200 rows, so that several rows share one percentage.
    std::vector<std::vector<float>> rows(200);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c)
            rows[r].push_back(static_cast<float>((r * 7 + c * 3) % 11));
    std::string path = MakeNumericFile("progress.tab", rows, 0, 10);
    GridHeader *grid = Open(path);
    ASSERT_NE(grid, nullptr);

    g_reported.clear();
    g_cancelAt = -1;
    ASSERT_EQ(ovHillShadeGRD(grid, 0, 45, 127, 30, Record), 0u);
    ASSERT_FALSE(g_reported.empty());
    EXPECT_EQ(g_reported.back(), 100);
    // The search looks for a neighbouring pair that does not rise, so finding none means that no
    // percentage is reported twice or goes back.
    EXPECT_TRUE(std::adjacent_find(g_reported.begin(), g_reported.end(),
                                   [](int a, int b) { return b <= a; }) == g_reported.end());
    // 90 is where the shading of the rows ends and the storing of their bytes begins; the join
    // between the two must not report it twice.
    EXPECT_EQ(std::count(g_reported.begin(), g_reported.end(), 90), 1);

    // The first call falls in the shading of the rows. The 95th falls in the storing, since rising
    // whole percentages have passed 90 by then.
    for (int cancelAt : {1, 95}) {
        SCOPED_TRACE(cancelAt);
        // The flags must be set beforehand, or finding them cleared after the cancel would prove
        // nothing. The loop sets them again by hand at its end for the next turn.
        ASSERT_EQ(grid->displayFlags & 0x60, 0x60);
        g_reported.clear();
        g_cancelAt = cancelAt;
        EXPECT_EQ(ovHillShadeGRD(grid, 0, 45, 127, 30, Record), 0x28000100u);
        // Once Record has answered 0 it must not be called again.
        EXPECT_EQ(static_cast<int>(g_reported.size()), cancelAt);
        EXPECT_EQ(grid->displayFlags & 0x60, 0);
        EXPECT_EQ(+(grid->fileHandle), 0);
        EXPECT_TRUE(TempFolderEmpty());
        grid->displayFlags |= 0x60;
    }
    Close(grid);
}

// A cancel while the bytes are stored leaves the rows up to the one whose progress was
// cancelled shaded anew and every row after it as it was, on any number of threads.
TEST_F(ReliefTest, CancelWhileStoringKeepsTheRowsAfterTheCancelledOne) {
    std::vector<std::vector<float>> rows(200);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 5; ++c)
            rows[r].push_back(static_cast<float>((r * 7 + c * 3) % 11));
    // Lit from the east and from the west: the bytes of the two differ on every slope.
    std::string west = MakeNumericFile("west.tab", rows, 0, 10);
    // This grid is shaded from the west to the end, and its bytes show what the rows stored before
    // the cancel must look like.
    GridHeader *grid = Open(west);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(ovHillShadeGRD(grid, 270, 45, 127, 30, nullptr), 0u);
    Close(grid);
    const auto westBytes = ShadeBytes(west, 5, 200, 2);
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        std::string path =
            MakeNumericFile("cancel" + std::to_string(threads) + ".tab", rows, 0, 10);
        grid = Open(path);
        ASSERT_NE(grid, nullptr);
        // A full shading from the east comes first, so that a row the cancelled run never stored
        // can be told by its eastern bytes.
        ASSERT_EQ(ovHillShadeGRD(grid, 90, 45, 127, 30, nullptr), 0u);
        const auto eastBytes = ShadeBytes(path, 5, 200, 2);
        ASSERT_NE(eastBytes, westBytes);
        win::OverrideRowThreads(threads);
        g_reported.clear();
        g_cancelAt = 95;
        EXPECT_EQ(ovHillShadeGRD(grid, 270, 45, 127, 30, Record), 0x28000100u);
        win::OverrideRowThreads(0);
        ASSERT_FALSE(g_reported.empty());
        const int last = g_reported.back();
        // Storing covers 90 to 100, so 200 rows give twenty rows to a percent. A last value of 95
        // makes stop 5 * 200 / 10 - 1 = 99, and rows 0 to 99 must be new. At 90 the unsigned
        // subtraction below would wrap round.
        ASSERT_GT(last, 90);
        // The first row whose progress is the cancelled value.
        const size_t stop = static_cast<size_t>(last - 90) * 200 / 10 - 1;
        const auto bytes = ShadeBytes(path, 5, 200, 2);
        for (size_t r = 0; r < 200; ++r)
            EXPECT_EQ(bytes[r], r <= stop ? westBytes[r] : eastBytes[r]) << r;
        grid->displayFlags |= 0x60;
        Close(grid);
    }
}

// The rows are shaded on several threads: the file and the progress are the same for any
// number of them, and whether the shades wait in memory or in the temporary file.
TEST_F(ReliefTest, EveryThreadCountWritesTheSameBytesAndReportsTheSameProgress) {
    std::vector<std::vector<float>> rows(230);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 57; ++c) {
            const double x = c * 0.21, y = r * 0.13;
            float v =
                static_cast<float>(40 * std::sin(x) * std::cos(y) + 0.3 * ((r * 31 + c * 17) % 23));
            // Scattered nulls put gaps on the borders between the threads' rows too. The values
            // lie between -40 and 47, inside the range of -50 to 50 given to the file.
            rows[r].push_back((r * 7 + c * 5) % 41 == 0 ? kNull : v);
        }
    for (uint8_t kind : {OV_KIND_CODES16, OV_KIND_CODES32}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::string first;
        std::vector<int> firstProgress;
        struct Run {
            unsigned threads;
            bool file;
        };
        // The first run, one thread with the shades in memory, is the pattern for the other five
        // of the same kind.
        for (const Run run : {Run{1, false}, Run{2, false}, Run{8, false}, Run{1, true},
                              Run{2, true}, Run{8, true}}) {
            SCOPED_TRACE(run.threads);
            SCOPED_TRACE(run.file ? "file" : "memory");
            std::string path =
                MakeNumericFile("threads" + std::to_string(kind) + "_" +
                                    std::to_string(run.threads) + (run.file ? "f" : "m") + ".tab",
                                rows, -50, 50, kind);
            GridHeader *grid = Open(path);
            ASSERT_NE(grid, nullptr);
            win::OverrideRowThreads(run.threads);
            cells::KeepShadesInFile(run.file);
            g_reported.clear();
            g_cancelAt = -1;
            const ApiErrorCode rc = ovHillShadeGRD(grid, 315, 40, 127, 30, Record);
            // Both switches are global, so they are put back before the result is asserted; a
            // failed assertion leaves the test at once and would carry them into the next one.
            cells::KeepShadesInFile(false);
            win::OverrideRowThreads(0);
            ASSERT_EQ(rc, 0u);
            EXPECT_TRUE(TempFolderEmpty());
            Close(grid);
            std::string bytes = ReadFile(path);
            if (first.empty()) {
                first = bytes;
                firstProgress = g_reported;
                continue;
            }
            // Compared as a plain truth value, so that a failure does not print two whole files.
            EXPECT_TRUE(bytes == first);
            if (run.threads != 2) {
                EXPECT_EQ(g_reported, firstProgress);
            }
        }
    }
}

// The shade bytes of a grid worked out the plain way, one cell after another with the eight
// triangles around it, straight from the stored codes.
std::vector<int8_t> PlainShadeBytes(const std::string &path, const GridHeader &grid, double azimuth,
                                    double inclination) {
    // Only the header and the cells are read, so the result is the same whether or not the file
    // already carries shade bytes. The contrast is fixed at 30 further down, so it can be compared
    // only with calls that pass 30.
    const std::string bytes = ReadFile(path);
    const uint32_t ncols = grid.ncols, nrows = grid.nrows;
    const uint8_t width = grid.bytesPerValue;
    // A place outside the grid answers 0 just as a null cell does, so cells at the border simply
    // lose the triangles that would reach over it.
    auto codeAt = [&](int64_t r, int64_t c) -> uint32_t {
        if (r < 0 || c < 0 || r >= nrows || c >= ncols)
            return 0;
        const size_t at = 1024 + (size_t(r) * ncols + size_t(c)) * width;
        return width == 4 ? At<uint32_t>(bytes, at) : At<uint16_t>(bytes, at);
    };
    uint64_t count = 0, sum = 0;
    unsigned __int128 squares = 0;
    for (uint32_t r = 0; r < nrows; ++r)
        for (uint32_t c = 0; c < ncols; ++c)
            if (uint64_t code = codeAt(r, c)) {
                // Four-byte codes enter the statistics by their upper 16 bits. The test for null
                // comes before the shift, so a small code such as 0x8000 still counts as a cell,
                // with the value 0.
                code = width == 4 ? code >> 16 : code;
                ++count;
                sum += code;
                squares += code * code;
            }
    const auto mean = static_cast<__int128>(sum / count);
    // The sum of (code - mean) squared, in whole numbers so that nothing is rounded before the
    // root. The mean is cut to a whole number, which shows in the result: codes 1 and 2 have mean
    // 1 and spread 5 - 6 + 2 = 1, where the exact mean 1.5 would give 0.5.
    const __int128 spread = static_cast<__int128>(squares) - 2 * mean * sum + count * mean * mean;
    const double codeDeviation = std::sqrt(static_cast<double>(spread) / double(count));
    const NumericGridInfo &info = *grid.numericInfo;
    // The height of one code: its share of the z range, enlarged by half the grid's width over the
    // codes' deviation. The divisor is 65534 because 0 is null and codes 1 to 65535 span the
    // range. The grid must not be flat, or this divides by zero.
    const double step = (grid.xmax - grid.xmin) * 0.5 / codeDeviation * (info.zMax - info.zMin) /
                        (width == 4 ? 4294967294.0 : 65534.0);
    auto height = [&](int64_t r, int64_t c) {
        return info.zMin + step * (static_cast<double>(codeAt(r, c)) - 1.0);
    };
    // The angle whose tangent is n / e, with the ratio held at 1e9 either way for near-vertical
    // walls. The sign is taken from both numbers.
    auto tilt = [](double n, double e) {
        if (std::fabs(n) > 1e9 * std::fabs(e))
            return std::atan((n < 0) != (e < 0) ? -1e9 : 1e9);
        return std::atan(n / e);
    };
    // Azimuth runs clockwise from north, while sine and cosine want the angle anticlockwise from
    // east: 90 becomes 0, light from the east, and 270 becomes -180, light from the west.
    const double a = (90.0 - azimuth) * std::numbers::pi / 180.0;
    const double i = inclination * std::numbers::pi / 180.0;
    const double light[3] = {std::cos(a) * std::cos(i), std::sin(a) * std::cos(i), std::sin(i)};
    // The eight neighbours clockwise from the upper left. Each one, the next and the cell itself
    // make a triangle. Rows count downwards, so y is the negated row step.
    const int ringColumn[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, ringRow[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    const double s = grid.cellSize;
    std::vector<float> shades;
    double shadeSum = 0;
    for (uint32_t r = 0; r < nrows; ++r)
        for (uint32_t c = 0; c < ncols; ++c) {
            if (!codeAt(r, c)) {
                shades.push_back(2.0f);
                continue;
            }
            double sumAlpha = 0, sumBeta = 0;
            int used = 0;
            for (int k = 0; k < 8; ++k) {
                const int j = (k + 1) & 7;
                // r and c are unsigned, so one less than 0 wraps to 4294967295. codeAt then turns
                // it down as lying past the last row or column.
                const int64_t r1 = r + ringRow[k], c1 = c + ringColumn[k];
                const int64_t r2 = r + ringRow[j], c2 = c + ringColumn[j];
                if (!codeAt(r1, c1) || !codeAt(r2, c2))
                    continue;
                const double x1 = ringColumn[k] * s, y1 = -ringRow[k] * s;
                const double x2 = ringColumn[j] * s, y2 = -ringRow[j] * s;
                const double z1 = height(r1, c1) - height(r, c);
                const double z2 = height(r2, c2) - height(r, c);
                // Twice the triangle's area, s * s for each of the eight. Dividing by it below
                // gives the slope towards east for alpha and towards north for beta. With s = 1
                // and heights rising by 3 a column, the first triangle has z1 = -3 and z2 = 0,
                // hence n = 3 and alpha = atan(3).
                const double e = x2 * y1 - x1 * y2;
                sumAlpha += tilt(y1 * z2 - y2 * z1, e);
                sumBeta += tilt(x2 * z1 - x1 * z2, e);
                ++used;
            }
            // The angles are averaged, not the normals, and only over triangles without a null
            // corner. With none left both angles are 0 and the cell is lit as level ground.
            const double alpha = used ? sumAlpha / used : 0.0;
            const double beta = used ? sumBeta / used : 0.0;
            // The product of the surface normal with the light direction, which stays between -1
            // and 1; that is why 2.0 can mark null cells in the list. A slope falling east at 45
            // degrees under light from azimuth 90 at 45 degrees gives 0.5 + 0.5 = 1.
            const double shade = -std::cos(beta) * std::sin(alpha) * light[0] -
                                 std::cos(alpha) * std::sin(beta) * light[1] +
                                 std::cos(alpha) * std::cos(beta) * light[2];
            shades.push_back(static_cast<float>(shade));
            // Adds the value as rounded to float, not the double it came from, so that the mean
            // belongs to the shades as they are kept.
            shadeSum += shades.back();
        }
    const double shadeMean = shadeSum / double(count);
    double shadeSquares = 0;
    for (float sh : shades)
        if (sh != 2.0f)
            shadeSquares += (sh - shadeMean) * (sh - shadeMean);
    const double deviation = std::sqrt(shadeSquares / double(count));
    // The scale is a whole number: a deviation of 0.07 gives 428.57, cut to 428.
    const double scale = std::min(deviation > 0 ? std::trunc(30.0 / deviation) : 0.0, 2147483647.0);
    std::vector<int8_t> out;
    for (float sh : shades) {
        if (sh == 2.0f) {
            out.push_back(-128);
            continue;
        }
        // Level ground has the shade sin(i) and so lands on 0. At 45 degrees with scale 428 a
        // shade of 0.8 gives 39.76, cut to 39.
        const double b = std::trunc((sh - std::sin(i)) * scale);
        // NaN is caught first, since converting it to an integer is undefined. The clamp stops at
        // -127 to keep -128 for nulls.
        out.push_back(static_cast<int8_t>(std::isnan(b) ? 0.0 : std::clamp(b, -127.0, 127.0)));
    }
    return out;
}

// Hills with holes, ragged null edges, flat patches (steps of zero height) and, where tall is
// set, walls steep enough for the tilt to be held at its limit.
std::vector<std::vector<float>> Terrain(uint16_t ncols, uint16_t nrows, bool tall) {
    std::vector<std::vector<float>> rows(nrows);
    for (uint16_t r = 0; r < nrows; ++r)
        for (uint16_t c = 0; c < ncols; ++c) {
            float v = static_cast<float>(20 * std::sin(c * 0.3) * std::cos(r * 0.17) +
                                         0.7 * ((r * 13 + c * 7) % 9));
            // The order of these steps matters: flat patches of four rows by five columns replace
            // the hills, nulls are then punched through both, and walls are set last, even over
            // nulls.
            if ((r / 4 + c / 5) % 6 == 0)
                v = 3.0f;
            if ((r * 31 + c * 17) % 53 == 0 || (r % 19 == 18 && c % 3 == 0))
                v = kNull;
            if (tall && (r + 2 * c) % 37 == 0)
                v = 1e12f;
            rows[r].push_back(v);
        }
    return rows;
}

TEST_F(ReliefTest, ShadeBytesAreThoseOfThePlainCellByCellArithmetic) {
    struct Case {
        const char *name;
        uint8_t kind;
        double zMin, zMax;
        double extent; // of the grid in x; 0 for a cell size of 1
        bool tall;
    };
    const Case cases[] = {
        {"hills16", OV_KIND_CODES16, -50, 50, 0, false},
        {"hills32", OV_KIND_CODES32, -50, 50, 0, false},
        {"walls16", OV_KIND_CODES16, -50, 1e12, 0, true},
        // Cells so large that height steps times the cell size come close to the largest
        // double: the shading takes its general path there.
        {"vast16", OV_KIND_CODES16, -50, 50, 1.5e154, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t ncols = 41, nrows = 37;
        const auto rows = Terrain(ncols, nrows, c.tall);
        std::string path;
        if (c.extent == 0) {
            path = MakeNumericFile(std::string(c.name) + ".tab", rows, c.zMin, c.zMax, c.kind);
        } else {
            // Built by hand because the cell size has to be chosen: the height is derived from the
            // width so that the cells stay square, here about 3.75e152 wide, whose square is near
            // 1.4e305.
            GridHeader *created = nullptr;
            ASSERT_EQ(ovCreateGrid(&created, Path(std::string(c.name) + ".tab").c_str(),
                                   "CoordSys NonEarth Units \"m\"", 0, c.extent, 0,
                                   c.extent / (ncols - 1) * (nrows - 1), ncols, nrows,
                                   OV_GRID_NUMERIC, c.kind, "test"),
                      0u);
            // The range is set before the first row is written, because the codes are fractions of
            // it.
            created->numericInfo->zMin = c.zMin;
            created->numericInfo->zMax = c.zMax;
            for (uint16_t r = 0; r < nrows; ++r)
                ASSERT_EQ(ovWriteGRDRow(created, r, 0, ncols, rows[r].data()), 0u);
            // Copied out first, as the header is not touched again once the creation is finished.
            path = created->path;
            ASSERT_EQ(ovFinishGridCreate(created), 0u);
        }
        // The second turn shades a file that already has shade bytes, which also shows that they
        // have no influence on the new ones.
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(threads);
            GridHeader *grid = Open(path);
            ASSERT_NE(grid, nullptr);
            const std::vector<int8_t> expected = PlainShadeBytes(path, *grid, 300, 35);
            // Not a plain field of one byte: the shades spread.
            ASSERT_GT(std::count(expected.begin(), expected.end(), expected[40]), 0);
            EXPECT_GT(std::set<int8_t>(expected.begin(), expected.end()).size(), 10u);
            win::OverrideRowThreads(threads);
            const ApiErrorCode rc = ovHillShadeGRD(grid, 300, 35, 127, 30, nullptr);
            win::OverrideRowThreads(0);
            ASSERT_EQ(rc, 0u);
            Close(grid);
            std::vector<int8_t> got;
            for (const auto &row :
                 ShadeBytes(path, ncols, nrows, c.kind == OV_KIND_CODES32 ? 4 : 2))
                got.insert(got.end(), row.begin(), row.end());
            EXPECT_TRUE(got == expected);
        }
    }
}

// The same code answers a classified grid, a null pointer and a cell width other than 2 or 4.
TEST_F(ReliefTest, OnlyNumericGridsOfTwoOrFourBytesAreShaded) {
    GridHeader *classified = nullptr;
    ASSERT_EQ(ovCreateGrid(&classified, Path("classes.tab").c_str(), kCoordSys, 0, 1, 0, 1, 2, 2,
                           OV_GRID_CLASSIFIED, 0, ""),
              0u);
    EXPECT_EQ(ovHillShadeGRD(classified, 0, 45, 127, 30, nullptr), 0x2000016Eu);
    ASSERT_EQ(ovCancelGridCreate(classified), 0u);
    EXPECT_EQ(ovHillShadeGRD(nullptr, 0, 45, 127, 30, nullptr), 0x2000016Eu);

    GridHeader *grid = CreateNumeric("odd.tab", 2, 2, 0, 1);
    ASSERT_NE(grid, nullptr);
    grid->bytesPerValue = 1;
    // 0x80 is an unrelated bit set beside the shading's two: the refusal must clear 0x60 and leave
    // the rest standing.
    grid->displayFlags = 0x60 | 0x80;
    EXPECT_EQ(ovHillShadeGRD(grid, 0, 45, 127, 30, nullptr), 0x2000016Eu);
    EXPECT_EQ(+(grid->displayFlags), 0x80);
    // The width was changed by hand, so it is put back before the library takes the grid down.
    grid->bytesPerValue = 2;
    ASSERT_EQ(ovCancelGridCreate(grid), 0u);
}

} // namespace
} // namespace cells_test
