// The region protocol: which cells fill the output, how rows are asked for, the shared row
// buffer, and what a region read does with a bad request or a damaged file.
#include "display_state.h"
#include "grid_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using namespace fixtures;

namespace {

// A classified grid whose every cell has a class of its own, coloured with the class index:
// a pixel tells which cell it shows.
constexpr uint16_t kColumns = 410, kRows = 110;

// Row and column fold into one number that starts at 1. The last cell gives 1 + 109 * 410 + 409 =
// 45100, which still fits 16 bits, so no two cells share a class.
uint16_t CellClass(uint32_t row, uint32_t column) {
    return static_cast<uint16_t>(1 + row * kColumns + column);
}
// The low byte goes to red and the high byte to green, so distinct classes keep distinct colours.
// The first cell of row 1 has class 411, which becomes red 155, green 1, blue 7.
Rgb ClassColour(uint16_t index) {
    return Rgb{static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), 7};
}
Rgb CellColour(uint32_t row, uint32_t column) {
    return ClassColour(CellClass(row, column));
}

std::string IdentityGrid(const Scratch &scratch) {
    ClassifiedSpec spec;
    spec.ncols = kColumns;
    spec.nrows = kRows;
    spec.xmax = kColumns - 1;
    spec.ymax = kRows - 1;
    spec.dataKind = 0x10;
    for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t c = 0; c < kColumns; ++c)
            spec.cells.push_back(CellClass(r, c));
    // The classes run from 1 to 45100 without a gap, so each value pushed into the cells has an
    // entry. The counter is wider than 16 bits and is narrowed only when stored.
    for (uint32_t i = 1; i <= uint32_t{kRows} * kColumns; ++i)
        spec.classes.push_back({static_cast<uint16_t>(i), ClassColour(static_cast<uint16_t>(i)), "",
                                static_cast<double>(i)});
    return scratch.Write("identity.grc", ClassifiedBytes(spec));
}

class Region : public ::testing::Test {
protected:
    // The file is written once for the whole suite, and the tests here only read it. Each test
    // still gets a display of its own, because gtest builds a new fixture object per test.
    static void SetUpTestSuite() {
        scratch_ = new Scratch;
        path_ = IdentityGrid(*scratch_);
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    // A failed assertion here keeps gtest from running the test body, so the tests can take an
    // open display for granted.
    void SetUp() override { ASSERT_TRUE(display_.Open(path_)); }

    static Scratch *scratch_;
    static std::string path_;
    Display display_;
};
Scratch *Region::scratch_ = nullptr;
std::string Region::path_;

// 400 source columns go into 100 pixels, a step of 4, and 100 rows into 50, a step of 2. The last
// pixel of the picture (49, 99) therefore shows cell (98, 396).
TEST_F(Region, ThinsToEveryFourthColumnAndTheHostsRowStep) {
    RasterRect destination{0, 0, 100, 50};
    RasterRect source{0, 0, 400, 100};
    std::optional<Picture> picture = display_.Read(destination, source);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 100u);
    ASSERT_EQ(picture->rows.size(), 50u);
    for (uint32_t i = 0; i < 50; ++i)
        for (uint32_t j = 0; j < 100; ++j)
            ASSERT_EQ(picture->At(i, j), CellColour(2 * i, 4 * j)) << i << "," << j;
}

TEST_F(Region, AsksForRowsInTheSourceNumbering) {
    RasterRect destination{0, 0, 100, 50};
    // The source starts at neither row 0 nor column 0, so a mix-up of source and output numbering
    // shows up as a wrong colour or a refused row.
    RasterRect source{5, 7, 405, 107};
    HostRasterObject &object = display_.Object();
    uint32_t width = 0;
    ASSERT_EQ(OV_NUMBERED_ENTRY(104)(&object, &destination, &source, 2.0, &width), 1);
    EXPECT_EQ(width, 100u);

    const uint8_t *pixels = nullptr;
    int16_t flag = -1;
    ASSERT_EQ(OV_NUMBERED_ENTRY(105)(&object, 7 + 6, &pixels, &flag), 1); // output row 3
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(object.status, 0u);
    // Pixels are three bytes each, red first. Pixel j shows column 5 + 4 * j, so the last one
    // shows column 401, still left of the exclusive edge 405.
    for (uint32_t j = 0; j < 100; ++j)
        ASSERT_EQ((Rgb{pixels[3 * j], pixels[3 * j + 1], pixels[3 * j + 2]}),
                  CellColour(13, 5 + 4 * j));

    // Rows outside the region are refused, not read.
    EXPECT_EQ(OV_NUMBERED_ENTRY(105)(&object, 6, &pixels, &flag), 0);
    // The bottom edge is exclusive: 107 is the first row below the source, as 6 is the last one
    // above it.
    EXPECT_EQ(OV_NUMBERED_ENTRY(105)(&object, 107, &pixels, &flag), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(105)(&object, -1, &pixels, &flag), 0);
    // Ending the region is what makes the difference for the request below: row 13 was served
    // earlier in this test.
    EXPECT_EQ(OV_NUMBERED_ENTRY(106)(&object), 1);
    // After the end of the region nothing is handed out.
    EXPECT_EQ(OV_NUMBERED_ENTRY(105)(&object, 13, &pixels, &flag), 0);
}

// 110 source rows into 44 output rows make a step of 2.5, so the sampled rows are 0, 2, 5, 7, 10
// and so on up to 107.
TEST_F(Region, ARowStepThatIsNotWholeMapsBackToTheSampledRows) {
    RasterRect destination{0, 0, 410, 44};
    RasterRect source{0, 0, 410, 110};
    const double step = 2.5;
    HostRasterObject &object = display_.Object();
    uint32_t width = 0;
    ASSERT_EQ(OV_NUMBERED_ENTRY(104)(&object, &destination, &source, step, &width), 1);
    EXPECT_EQ(width, 410u);
    for (uint32_t i = 0; i < 44; ++i) {
        // The cast drops the fraction: output row 3 is asked for as row 7. Mapping back by a
        // truncated division would give 7 / 2.5 = 2, whose sample is row 5, and the colour check
        // would catch it.
        auto row = static_cast<int32_t>(i * step);
        const uint8_t *pixels = nullptr;
        int16_t flag;
        ASSERT_EQ(OV_NUMBERED_ENTRY(105)(&object, row, &pixels, &flag), 1) << row;
        EXPECT_EQ((Rgb{pixels[0], pixels[1], pixels[2]}), CellColour(row, 0)) << row;
    }
    EXPECT_EQ(OV_NUMBERED_ENTRY(106)(&object), 1);
}

// The source has 40 x 10 cells and the destination 1000 x 1000 pixels; the picture keeps the
// smaller size with one pixel per cell. Its last pixel is row 20 + 9 and column 10 + 39.
TEST_F(Region, NeverMagnifies) {
    RasterRect destination{0, 0, 1000, 1000};
    RasterRect source{10, 20, 50, 30};
    std::optional<Picture> picture = display_.Read(destination, source);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 40u);
    ASSERT_EQ(picture->rows.size(), 10u);
    EXPECT_EQ(picture->At(0, 0), CellColour(20, 10));
    EXPECT_EQ(picture->At(9, 39), CellColour(29, 49));
}

TEST_F(Region, RefusesRequestsOutsideTheGrid) {
    HostRasterObject &object = display_.Object();
    struct Request {
        RasterRect destination, source;
        double step;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first three sources leave the grid by one cell or less than a row's worth on the right,
    // left and bottom; the next three have an empty or negative side. The rest fail on the step
    // alone. With 12.0 the tenth output row would be 9 * 12 = 108, inside the grid's 110 rows but
    // past the source's bottom of 100.
    const Request requests[] = {
        {{0, 0, 10, 10}, {0, 0, kColumns + 1, 10}, 1.0},
        {{0, 0, 10, 10}, {-1, 0, 9, 10}, 1.0},
        {{0, 0, 10, 10}, {0, 100, 10, kRows + 1}, 1.0},
        {{0, 0, 10, 10}, {5, 5, 5, 10}, 1.0},
        {{0, 0, 0, 10}, {0, 0, 10, 10}, 1.0},
        {{0, 0, 10, -3}, {0, 0, 10, 10}, 1.0},
        {{0, 0, 10, 10}, {0, 0, 20, 100}, nan},
        {{0, 0, 10, 10}, {0, 0, 20, 100}, 0.0},
        {{0, 0, 10, 10}, {0, 0, 20, 100}, 12.0}, // the last sampled row would be 108
        {{0, 0, 10, 10}, {0, 0, 20, 100}, 1e300},
    };
    for (const Request &r : requests) {
        // The starting value is one that no request in the table could give as a width, so any
        // store into it is noticed.
        uint32_t width = 12345;
        EXPECT_EQ(OV_NUMBERED_ENTRY(104)(&object, &r.destination, &r.source, r.step, &width), 0);
        EXPECT_EQ(object.status, uint32_t{kRasterStatusReadFailed});
        EXPECT_NE(width, 12345u); // the output width is stored also when it fails
        EXPECT_EQ(OV_NUMBERED_ENTRY(106)(&object), 1);
    }
    RasterRect fine{0, 0, 10, 10};
    uint32_t width;
    // Both rectangles are required, but the width pointer is optional: with a null there the
    // region starts as usual, which is why it is ended below.
    EXPECT_EQ(OV_NUMBERED_ENTRY(104)(&object, nullptr, &fine, 1.0, &width), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(104)(&object, &fine, nullptr, 1.0, &width), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(104)(&object, &fine, &fine, 1.0, nullptr), 1);
    EXPECT_EQ(OV_NUMBERED_ENTRY(106)(&object), 1);
}

// The buffer follows the widest open grid. Opening the narrow one first makes the growth from 6 to
// 1500 bytes visible, and closing the wide one first makes the return to 6 visible.
TEST(RowBuffer, GrowsForAWiderGridAndShrinksBackWhenItCloses) {
    Scratch scratch;
    ASSERT_EQ(ovraster::SharedRowBufferSize(), 0u); // no display is open
    NumericSpec narrow;                             // 2 columns of 2-byte codes: 2 x (2 + 1)
    NumericSpec wide;
    wide.ncols = 300;
    wide.nrows = 2;
    wide.xmax = 299;
    wide.dataKind = 1; // 300 x (4 + 1)
    wide.ymax = 1;
    Display first, second;
    ASSERT_TRUE(first.Open(scratch.Write("narrow.grd", NumericBytes(narrow))));
    EXPECT_EQ(ovraster::SharedRowBufferSize(), 6u);
    ASSERT_TRUE(second.Open(scratch.Write("wide.grd", NumericBytes(wide))));
    EXPECT_EQ(ovraster::SharedRowBufferSize(), 1500u);
    ASSERT_TRUE(second.ReadAll());
    second.Close();
    EXPECT_EQ(ovraster::SharedRowBufferSize(), 6u);
    // The narrow grid is read after the shrink, to show that the smaller buffer still serves it.
    ASSERT_TRUE(first.ReadAll());
    first.Close();
    EXPECT_EQ(ovraster::SharedRowBufferSize(), 0u);
}

TEST(FailedRead, IsAFailure) {
    Scratch scratch;
    NumericSpec spec;
    spec.ncols = spec.nrows = 20;
    spec.xmax = spec.ymax = 19;
    spec.inflections = {{0, 0, 0, 255}, {100, 255, 0, 0}};
    std::string path = scratch.Write("cut.grd", NumericBytes(spec));
    Display display;
    ASSERT_TRUE(display.Open(path));
    // The file is cut after the open, so the damage is met while reading. What stays is 1024
    // bytes, ten rows of 40 bytes and 5 bytes of the eleventh row, 1429 in all.
    std::filesystem::resize_file(path, 1024 + 20 * 2 * 10 + 5); // half the rows remain

    HostRasterObject &object = display.Object();
    RasterRect all{0, 0, 20, 20};
    uint32_t width = 0;
    // The failure comes from the start of the region, not from a later row request, yet the width
    // is filled in. No row is handed out afterwards, not even row 0, which is intact in the file.
    EXPECT_EQ(OV_NUMBERED_ENTRY(104)(&object, &all, &all, 1.0, &width), 0);
    EXPECT_EQ(object.status, uint32_t{kRasterStatusReadFailed});
    EXPECT_EQ(width, 20u);
    const uint8_t *pixels;
    int16_t flag;
    EXPECT_EQ(OV_NUMBERED_ENTRY(105)(&object, 0, &pixels, &flag), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(106)(&object), 1);

    // The rows that are still there can be shown.
    RasterRect top{0, 0, 20, 10};
    EXPECT_TRUE(display.Read(top, top));

    // The display is still open when its file goes away. Starting a region needs the file again,
    // and its absence gives a status different from that of a short file.
    std::filesystem::remove(path);
    EXPECT_EQ(OV_NUMBERED_ENTRY(104)(&object, &all, &all, 1.0, &width), 0);
    EXPECT_EQ(object.status, uint32_t{kRasterStatusCannotOpen});
    EXPECT_EQ(OV_NUMBERED_ENTRY(106)(&object), 1);
}

} // namespace
