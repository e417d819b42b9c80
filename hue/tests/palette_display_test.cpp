// The colour-gradient control on a display with a palette: the bar's own palette built
// from the stops, the bar drawn through it as an 8-bit image, the owner-drawn rows and the
// palette messages.
#include "bar_palette.h"
#include "colour_control.h"
#include "display_palette.h"

#include "ovforms/application.h"

#include <QImage>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using hue::SColourControl;

// Takes the components as red, green, blue and places them in the structure's order, which is
// blue, green, red. The value fields stay zero because these tests position stops by pixel.
hue::ColourStop Stop(int pixel, int red, int green, int blue) {
    return hue::ColourStop{0.f, 0.f, pixel, float(blue), float(green), float(red)};
}

std::vector<QRgb> Table(const QImage& image) {
    // Copied into a vector so that the image's colours can be compared directly with the palette's
    // entries.
    const QList<QRgb> table = image.colorTable();
    return std::vector<QRgb>(table.begin(), table.end());
}

}  // namespace

namespace {

// Puts the process into 256-colour mode for one test. The depth and the table of display colours
// are both global, so they are reset before and after; slots claimed by one test would otherwise
// change which colours another can get.
class PaletteDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        hue::SetDisplayColourDepth(8);
        hue::SystemPalette::Instance().Reset();
        ones_.assign(65536, 1);
    }
    void TearDown() override {
        hue::SetDisplayColourDepth(0);
        hue::SystemPalette::Instance().Reset();
    }
    static intptr_t Send(SColourControl& control, unsigned message, intptr_t w, const void* l) {
        return forms::SendMessage(forms::WindowHandle(&control), message, w,
                                  reinterpret_cast<intptr_t>(l));
    }
    // Sends the size first, then the data range, then the stops, because a stop's column depends
    // on the other two. With 301 columns for 0 to 1000, the value 500 falls on column 150. The
    // bins belong to the fixture, so they outlive the controls in the test bodies.
    void Load(SColourControl& control, const std::vector<ColourGradientEntry>& stops) {
        control.resize(530, 293);  // a bar of 301 columns with its top at y 240
        KcmHistogram h{0, 1000, ones_.data()};
        Send(control, KCM_SETHISTOGRAM, 0, &h);
        Send(control, KCM_SETGRADIENT, intptr_t(stops.size()), stops.data());
    }
    std::vector<uint32_t> ones_;
};

// Checks the rule below at its edges. Two stops with 7 levels take 1 + 2 + 127 = 130 entries, and
// an eighth level would need 258. 118 stops with one level fill 236 exactly, while 119 would need
// 238 and so get none. From 236 stops on, yellow and the stops no longer fit together, and the
// palette is sampled instead.
TEST(BarPalette, LevelsFillTheRoomOfTwoHundredThirtySixEntries) {
    struct Case {
        int stops;
        int levels;
        size_t size;
        bool sampled;
    };
    // 1 + n + (n - 1)(2^k - 1) <= 236 with k as large as it can be.
    for (const Case c : {Case{0, 0, 2, false}, Case{1, 0, 2, false}, Case{2, 7, 130, false},
                         Case{3, 6, 130, false}, Case{4, 6, 194, false}, Case{60, 1, 120, false},
                         Case{118, 1, 236, false}, Case{119, 0, 120, false},
                         Case{235, 0, 236, false}, Case{236, 0, 236, true},
                         Case{400, 0, 236, true}}) {
        std::vector<hue::ColourStop> stops;
        for (int i = 0; i < c.stops; ++i)
            stops.push_back(Stop(i, i % 256, 0, 0));
        // For no stops this gives the span 0 to -1, which is empty. The palette still has two
        // entries then, with yellow in front as in the other cases.
        const hue::BarSpan span{0, c.stops - 1};
        const hue::BarPalette palette = hue::BuildBarPalette(stops, span);
        EXPECT_EQ(palette.levels, c.levels) << c.stops;
        EXPECT_EQ(palette.entries.size(), c.size) << c.stops;
        EXPECT_EQ(palette.sampled, c.sampled) << c.stops;
        EXPECT_EQ(palette.entries[0], hue::kPaletteYellow);
    }
}

// Three stops make two pairs. Yellow is entry 0, the stops are 1 to 3, level 1 adds the middle of
// each pair at 4 and 5, and level 2 adds the quarters from 6 on. Only odd steps are added, since
// the even ones already exist at an earlier level.
TEST(BarPalette, EntriesRunStopsThenEachLevelsOddSteps) {
    const std::vector<hue::ColourStop> stops{Stop(0, 0, 0, 0), Stop(100, 200, 0, 0),
                                        Stop(200, 200, 0, 40)};
    const hue::BarPalette palette = hue::BuildBarPalette(stops, {0, 2});
    ASSERT_EQ(palette.levels, 6);
    EXPECT_EQ(palette.entries[1], qRgb(0, 0, 0));
    EXPECT_EQ(palette.entries[2], qRgb(200, 0, 0));
    EXPECT_EQ(palette.entries[3], qRgb(200, 0, 40));
    EXPECT_EQ(palette.entries[4], qRgb(100, 0, 0));   // level 1, first pair
    EXPECT_EQ(palette.entries[5], qRgb(200, 0, 20));  // level 1, second pair
    EXPECT_EQ(palette.entries[6], qRgb(50, 0, 0));    // level 2: 1/4 and 3/4 of each pair
    EXPECT_EQ(palette.entries[7], qRgb(150, 0, 0));
    EXPECT_EQ(palette.entries[8], qRgb(200, 0, 10));
    EXPECT_EQ(palette.entries[9], qRgb(200, 0, 30));

    // Each column takes the entry nearest to its share on the 1/64 grid.
    const std::vector<uint8_t> columns = hue::BarColumnEntries(stops, {0, 2}, palette, 201);
    EXPECT_EQ(columns[0], 1);
    // Column 50 lies half way between the stops at 0 and 100, so it takes the level 1 entry, 4.
    // Column 25 is a quarter of the way and takes 6, the first entry of level 2.
    EXPECT_EQ(columns[50], 4);
    EXPECT_EQ(columns[25], 6);
    EXPECT_EQ(columns[75], 7);
    EXPECT_EQ(columns[100], 2);
    EXPECT_EQ(columns[150], 5);
    EXPECT_EQ(columns[200], 3);
    for (size_t c = 0; c < columns.size(); ++c) {
        const QRgb shown = palette.entries[columns[c]];
        const double t = c <= 100 ? c / 100.0 : (c - 100) / 100.0;
        const int red = c <= 100 ? int(std::lround(200 * t)) : 200;
        const int blue = c <= 100 ? 0 : int(std::lround(40 * t));
        // Six levels divide a pair into 64 steps, so red moves by 200/64, or about 3.1, per step.
        // The nearest step is at most about 1.6 away, and rounding brings the limit to 2. Blue
        // spans only 40, so 1 is enough.
        EXPECT_LE(std::abs(qRed(shown) - red), 2) << c;
        EXPECT_LE(std::abs(qBlue(shown) - blue), 1) << c;
    }
}

TEST(BarPalette, RowPaletteAndInsetSwatch) {
    const std::vector<hue::ColourStop> stops{Stop(0, 1, 2, 3), Stop(9, 4, 5, 6)};
    const std::vector<QRgb> rows = hue::BuildRowPalette(0xFFFFFFFF, 0xFF000000, 0xFF000080,
                                                        0xFFFFFFFE, stops);
    // Four system colours come first and then one entry for each stop, so two stops give six.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[hue::kRowHighlight], 0xFF000080u);
    EXPECT_EQ(rows[hue::kRowFirstStop + 1], qRgb(4, 5, 6));
    EXPECT_EQ(hue::RowSwatch(QRect(0, 0, 20, 20)), QRect(3, 3, 14, 14));
    // Both results fit an inset of a sixth of each side, rounded down: 20 gives 3 and 30 gives 5,
    // taken off at both ends.
    EXPECT_EQ(hue::RowSwatch(QRect(20, 40, 20, 30)), QRect(23, 45, 14, 20));
}

TEST_F(PaletteDisplay, TheDepthTheControlReadsChoosesThePath) {
    // The depth is set before each control is built. At 16 bits the control has no palette, keeps
    // no column entries and answers the palette message with 0.
    hue::SetDisplayColourDepth(16);
    SColourControl ordinary(nullptr);
    Load(ordinary, {{0, 0}, {1000, 0xC8}});
    EXPECT_FALSE(ordinary.HasPalette());
    EXPECT_TRUE(ordinary.BarColumns().empty());
    EXPECT_EQ(Send(ordinary, hue::WM_QUERYNEWPALETTE, 0, nullptr), 0);

    hue::SetDisplayColourDepth(8);
    SColourControl palette(nullptr);
    Load(palette, {{0, 0}, {1000, 0xC8}});
    EXPECT_TRUE(palette.HasPalette());
    EXPECT_EQ(palette.BarColumns().size(), 301u);
}

TEST_F(PaletteDisplay, TheBarIsAnEightBitImageDrawnThroughThePalette) {
    SColourControl control(nullptr);
    Load(control, {{0, 0x000000}, {1000, 0x0000C8}});  // black to red 200 over 300 pixels
    const QImage& bar = control.BarImageShown();
    EXPECT_EQ(bar.format(), QImage::Format_Indexed8);
    EXPECT_EQ(bar.size(), QSize(301, 19));
    EXPECT_LE(bar.colorCount(), hue::kBarPaletteSize);
    // With two stops the entries are yellow, black, red, then the middle at 3 and the first
    // quarter at 4. Column 150 of 300 is the middle and column 75 the quarter. The rows of the bar
    // are alike, so the height sampled does not matter.
    EXPECT_EQ(bar.pixelIndex(150, 0), 3);   // t = 1/2: level 1
    EXPECT_EQ(bar.pixelIndex(150, 18), 3);
    EXPECT_EQ(bar.pixelIndex(75, 9), 4);    // t = 1/4: the first of level 2

    const QImage shown = control.grab().toImage();
    for (const int column : {0, 75, 150, 299, 300}) {
        const int expected = int(std::lround(200.0 * column / 300));
        // The bar starts 10 pixels from the control's left edge, and y 245 lies inside its 19
        // rows, which begin at 240.
        const QRgb pixel = shown.pixel(10 + column, 245);
        EXPECT_LE(std::abs(qRed(pixel) - expected), 1) << column;
        EXPECT_EQ(qGreen(pixel), 0) << column;
        EXPECT_EQ(qBlue(pixel), 0) << column;
    }
    EXPECT_EQ(shown.pixel(10 + 150, 245), qRgb(100, 0, 0));
}

TEST_F(PaletteDisplay, StopsBeyondTheBarColourItsEndsOrLeaveItWhite) {
    SColourControl control(nullptr);
    // -500 and 500: the left end interpolates towards the stop beyond it.
    Load(control, {{-500, 0x000000}, {500, 0x0000C8}});
    // -500 falls on pixel -150, outside the bar, so the first stop on it is number 1. The colour
    // at column 0 is still mixed from both stops, while beyond the last stop its colour simply
    // continues.
    EXPECT_EQ(control.FirstOnBar(), 1);
    QImage bar = control.BarImageShown();
    EXPECT_EQ(bar.pixel(0, 0), qRgb(100, 0, 0));  // half way from pixel -150 to 150
    EXPECT_EQ(bar.pixel(150, 0), qRgb(200, 0, 0));
    EXPECT_EQ(bar.pixel(300, 0), qRgb(200, 0, 0));

    Load(control, {{-500, 0x000000}, {2000, 0x0000C8}});
    // Both stops lie outside, on opposite sides. With none on the bar the index is -1, and the bar
    // stays white instead of mixing the two.
    EXPECT_EQ(control.FirstOnBar(), -1);
    bar = control.BarImageShown();
    for (const int column : {0, 150, 300})
        EXPECT_EQ(bar.pixel(column, 0), qRgb(255, 255, 255)) << column;
}

TEST_F(PaletteDisplay, PalettesFollowFlipAndNewColours) {
    SColourControl control(nullptr);
    Load(control, {{0, 0x0000FF}, {1000, 0xFF0000}});
    EXPECT_EQ(control.BarPaletteEntries().entries[1], qRgb(255, 0, 0));
    EXPECT_EQ(control.RowPalette().size(), 4u + 2u);
    EXPECT_EQ(control.RowPalette()[hue::kRowFirstStop], qRgb(255, 0, 0));
    // Flipping swaps the colours, and both palettes must be rebuilt with them, as must the image,
    // which would otherwise show the old colours.
    Send(control, KCM_FLIP, 0, nullptr);
    EXPECT_EQ(control.BarPaletteEntries().entries[1], qRgb(0, 0, 255));
    EXPECT_EQ(control.RowPalette()[hue::kRowFirstStop], qRgb(0, 0, 255));
    EXPECT_EQ(control.BarImageShown().pixel(0, 0), qRgb(0, 0, 255));
    control.InsertAtPixel(150);
    EXPECT_EQ(control.RowPalette().size(), 4u + 3u);
    // Inserting a third stop lowers the levels from 7 to 6: yellow, three stops and 63 steps in
    // each of two pairs make 130.
    EXPECT_EQ(control.BarPaletteEntries().entries.size(), 1u + 3u + 2u * 63u);
}

TEST_F(PaletteDisplay, RowsAreDrawnFromTheRowPalette) {
    SColourControl control(nullptr);
    Load(control, {{500, 0x123456}});
    control.show();
    QTableWidget* list = control.StopList();
    // The cell's rectangle is only meaningful once the list is laid out, hence the show before it
    // and the validity check after.
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    ASSERT_TRUE(cell.isValid());
    const QImage rows = list->viewport()->grab().toImage();
    EXPECT_EQ(rows.pixel(hue::RowSwatch(cell).center()), qRgb(0x56, 0x34, 0x12));
    // One pixel in from the corner lies outside the inset swatch, so it shows the row's
    // background: the window colour at first, and the highlight once the stop is selected.
    EXPECT_EQ(rows.pixel(cell.topLeft() + QPoint(1, 1)), control.RowPaletteShown()[hue::kRowWindow]);
    control.SelectStop(0);
    const QImage chosen = list->viewport()->grab().toImage();
    EXPECT_EQ(chosen.pixel(cell.topLeft() + QPoint(1, 1)),
              control.RowPaletteShown()[hue::kRowHighlight]);
}

// Two controls share the display's 236 free slots: the one in the foreground shows its own
// colours; the other, told that the palette changed, maps its colours again and shows the
// nearest ones left.
TEST_F(PaletteDisplay, PaletteMessagesRealiseAndRemapTheColours) {
    // Each control has two stops and so 130 entries. Together they ask for more than the 236 free
    // slots, which forces the one in the background to give up some of its colours.
    SColourControl first(nullptr), second(nullptr);
    Load(first, {{0, 0x000000}, {1000, 0x0000FA}});   // black to red
    Load(second, {{0, 0x010000}, {1000, 0xFA0001}});  // to blue, no colour shared
    // A result of 1 says that the control has realised its palette. While it is in the foreground
    // its image must show exactly the colours built from its stops.
    EXPECT_EQ(Send(first, hue::WM_QUERYNEWPALETTE, 0, nullptr), 1);
    EXPECT_EQ(Table(first.BarImageShown()), first.BarPaletteEntries().entries);

    EXPECT_EQ(Send(second, hue::WM_QUERYNEWPALETTE, 0, nullptr), 1);
    const std::vector<QRgb> secondShown = Table(second.BarImageShown());
    EXPECT_EQ(secondShown, second.BarPaletteEntries().entries);

    // Its own change is no news to the window that made it.
    EXPECT_EQ(Send(second, hue::WM_PALETTECHANGED, forms::WindowHandle(&second), nullptr), 0);
    EXPECT_EQ(Table(second.BarImageShown()), secondShown);

    const std::vector<QRgb> before = Table(first.BarImageShown());
    // The first argument names the window that caused the change. Here it is the other control, so
    // this one maps its entries again. The entry count stays the same and only the colours behind
    // the indices move, so the image need not be drawn anew.
    EXPECT_EQ(Send(first, hue::WM_PALETTECHANGED, forms::WindowHandle(&second), nullptr), 0);
    const std::vector<QRgb> after = Table(first.BarImageShown());
    EXPECT_NE(after, before);
    ASSERT_EQ(after.size(), before.size());
    int remapped = 0;
    for (size_t i = 0; i < after.size(); ++i)
        remapped += after[i] != before[i];
    EXPECT_GT(remapped, 0);
    // The ends and yellow are exact still: yellow and black are fixed colours, red the
    // first to find a free slot.
    EXPECT_EQ(after[0], hue::kPaletteYellow);
    EXPECT_EQ(after[1], qRgb(0, 0, 0));
    EXPECT_EQ(after[2], qRgb(250, 0, 0));

    // Back in the foreground it shows its own colours again.
    EXPECT_EQ(Send(first, hue::WM_QUERYNEWPALETTE, 0, nullptr), 1);
    EXPECT_EQ(Table(first.BarImageShown()), first.BarPaletteEntries().entries);
}

}  // namespace
