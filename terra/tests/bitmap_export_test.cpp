// Pictures of grids: BMP and TIFF layouts, colours by ramp, shade and class, and the raster
// table beside the picture.
#include "grid_fixtures.h"

#include <cstring>

namespace terratest {
namespace {

// Copies the bytes because the offsets need not be aligned for a 32-bit read: the BMP file size
// sits at offset 2. The value is taken in the byte order of the machine, which must be
// little-endian like the pictures.
uint32_t U32(const std::string &b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t U16(const std::string &b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
uint8_t Byte(const std::string &b, size_t at) {
    return static_cast<uint8_t>(b.at(at));
}

class BitmapExportTest : public GridFixture {
protected:
    // A 3 x 2 grid ramped from red at its zmin 0 to blue at its zmax 10.
    GridHeader *Ramped(const std::string &name) {
        GridHeader *g = Numeric(name, 0, 10, 10, {{0, 5, 10}, {10, kNullCell, 0}});
        if (!g)
            return nullptr;
        const ColourInflection stops[2] = {{0, 255, 0, 0}, {10, 0, 0, 255}};
        ovSetInflections(g, 2, stops);
        // Assigns the flags as a whole, so no shading flag is left on and the picture needs no
        // stored shade.
        g->displayFlags = OV_DISPLAY_RAMP_SHOWN;
        return g;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // export the test goes on with whatever ReadFile gives, so callers check the size before they
    // compare pixels.
    std::string Picture(GridHeader *g, const std::string &name, int format) {
        EXPECT_EQ(ovGrid2BitMap(g, dir_.File(name).c_str(), format, nullptr), 0u) << name;
        return ReadFile(dir_.File(name));
    }
};

TEST_F(BitmapExportTest, ColourBmpIsBottomUpInBlueGreenRedWithItsRasterTable) {
    GridHeader *g = Ramped("ramp");
    ASSERT_TRUE(g);
    const std::string b = Picture(g, "ramp.bmp", 6);
    // Three pixels of 3 bytes make 9, filled up to 12 because BMP rows end on a multiple of four.
    ASSERT_EQ(b.size(), 54u + 2 * 12);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 18), 3u);
    EXPECT_EQ(U32(b, 22), 2u);
    EXPECT_EQ(U16(b, 28), 24);
    // Picture row 0 is grid row 1 (10, null, 0): blue, white, red, then 3 fill bytes.
    const std::string bottom = b.substr(54, 12);
    EXPECT_EQ(bottom, std::string("\xff\x00\x00\xff\xff\xff\x00\x00\xff\x00\x00\x00", 12));
    // Grid row 0 (0, 5, 10): red, the middle, blue.
    EXPECT_EQ(b.substr(66, 3), std::string("\x00\x00\xff", 3));
    // Value 5 is halfway between the red and blue stops, so its blue byte (69) and red byte (71)
    // must agree. Their level is only bounded, to 121 through 134, which leaves the rounding open.
    EXPECT_EQ(Byte(b, 69), Byte(b, 71));
    EXPECT_GT(Byte(b, 69), 120);
    EXPECT_LT(Byte(b, 69), 135);
    EXPECT_EQ(b.substr(72, 3), std::string("\xff\x00\x00", 3));

    const std::string tab = ReadFile(dir_.File("ramp_BMP.TAB"));
    EXPECT_EQ(tab.substr(0, tab.find("File")), std::string("!table\r\n!Version 300\r\n!charset ") +
                                                   GetCharSetName() + "\r\nDefinition Table\r\n  ");
    EXPECT_NE(tab.find("  File \"ramp.bmp\"\r\n  Type \"RASTER\"\r\n"), std::string::npos);
    // Grid nodes are cell centres, so the picture's corner lies half a cell outside the first
    // node: x 0 - 5 and y 10 + 5. Pixel (2,1) is then two cells right and one down, at (15, 5).
    EXPECT_NE(tab.find("  (-5.000000,15.000000) (0,0) Label \"Pt 1\",\r\n"), std::string::npos);
    EXPECT_NE(tab.find("  (15.000000,5.000000) (2,1) Label \"Pt 2\",\r\n"), std::string::npos);
    EXPECT_NE(tab.find("  (-5.000000,5.000000) (0,1) Label \"Pt 3\"\r\n"), std::string::npos);
    EXPECT_NE(tab.find(std::string("\r\n") + kPlane + "\r\nUNITS \"m\"\r\n"), std::string::npos);

    // A picture path without extension: the table is the path plus the suffix.
    Picture(g, "plain", 6);
    EXPECT_TRUE(Exists("plain_BMP.TAB"));
    EXPECT_NE(ReadFile(dir_.File("plain_BMP.TAB")).find("File \"plain\""), std::string::npos);
}

TEST_F(BitmapExportTest, FlatGridIsWhiteAndFourByteCodesUseTheSameColours) {
    // All cells are equal, so there is no height range to spread the ramp over, and white is
    // expected although stops are set. Rows are 6 colour bytes and 2 fill bytes; the loop compares
    // only the colours.
    GridHeader *flat = Numeric("flat", 0, 10, 10, {{5, 5}, {5, 5}}, kPlane, 5, 5);
    ASSERT_TRUE(flat);
    flat->displayFlags = OV_DISPLAY_RAMP_SHOWN;
    const ColourInflection stops[2] = {{0, 255, 0, 0}, {10, 0, 0, 255}};
    ovSetInflections(flat, 2, stops);
    const std::string b = Picture(flat, "flat.bmp", 6);
    ASSERT_EQ(b.size(), 54u + 2 * 8);
    for (size_t row = 0; row < 2; ++row)
        EXPECT_EQ(b.substr(54 + 8 * row, 6), std::string(6, '\xff'));

    // The same values with 4-byte codes.
    GridHeader *wide = nullptr;
    const std::string tab = dir_.File("wide.tab");
    ASSERT_EQ(ovCreateGrid(&wide, tab.c_str(), kPlane, 0, 20, 0, 10, 3, 2, OV_GRID_NUMERIC,
                           OV_KIND_CODES32, "wide"),
              0u);
    // The range is set before any row is written, and is the same 0 to 10 as in the narrow grid,
    // so that the two pictures can be compared byte for byte, headers included.
    wide->numericInfo->zMin = 0;
    wide->numericInfo->zMax = 10;
    const float rows[2][3] = {{0, 5, 10}, {10, kNullCell, 0}};
    for (uint16_t r = 0; r < 2; ++r)
        ASSERT_EQ(ovWriteGRDRow(wide, r, 0, 3, rows[r]), 0u);
    ASSERT_EQ(ovFinishGridCreate(wide), 0u);
    GridHeader *w = Open(tab);
    ASSERT_TRUE(w);
    ovSetInflections(w, 2, stops);
    w->displayFlags = OV_DISPLAY_RAMP_SHOWN;
    GridHeader *narrow = Ramped("narrow");
    ASSERT_TRUE(narrow);
    EXPECT_EQ(Picture(w, "wide.bmp", 6), Picture(narrow, "narrow.bmp", 6));
}

TEST_F(BitmapExportTest, ShadeWithoutRampIsAnEightBitGreyPicture) {
    GridHeader *g = Numeric("hill", 0, 20, 10, {{1, 2, 3}, {2, kNullCell, 5}, {3, 5, 8}});
    ASSERT_TRUE(g);
    ASSERT_EQ(ovHillShadeGRD(g, 315, 45, 127, 127, nullptr), 0u);
    g->displayFlags = OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN;
    const std::string b = Picture(g, "hill.bmp", 6);
    // The pixels start at 1078 = 54 + 256 * 4, after a palette of four bytes per grey. Entry 200
    // is checked as a sample and must be 200 in all three colours.
    ASSERT_EQ(b.size(), 4u * 3 + 1078);
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 10), 1078u);
    EXPECT_EQ(U16(b, 28), 8);
    EXPECT_EQ(b.substr(54 + 4 * 200, 4), std::string("\xc8\xc8\xc8\x00", 4));
    const std::string file = ReadFile(g->path);
    for (int r = 0; r < 3; ++r) {
        const int pictureRow = 2 - r;
        for (int c = 0; c < 3; ++c) {
            // The shade lies in the grid file behind the 1024-byte header and the nine 2-byte cell
            // codes, one signed byte per cell. Adding 127 maps -127..127 to 0..254, which leaves
            // 255 free for -128, the mark of a cell without shade. The cast matters because plain
            // char may be unsigned.
            const auto shade = static_cast<int8_t>(file.at(1024 + 2 * 9 + r * 3 + c));
            const int expected = shade == -128 ? 255 : shade + 127;
            EXPECT_EQ(Byte(b, 1078 + pictureRow * 4 + c), expected) << r << "," << c;
        }
        EXPECT_EQ(Byte(b, 1078 + pictureRow * 4 + 3), 0) << "fill byte";
    }
    EXPECT_EQ(Byte(b, 1078 + 4 + 1), 255) << "the cell without value is unshaded";

    // Ramp and shade together: 24-bit colours, darker or paler than the plain ramp.
    g->displayFlags = OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN | OV_DISPLAY_RAMP_SHOWN;
    // Both pictures come from the same grid and differ only in the shade flags, so equal sizes
    // with different bytes show that shading changes the colours and not the layout.
    const std::string shaded = Picture(g, "shaded.bmp", 6);
    g->displayFlags = OV_DISPLAY_RAMP_SHOWN;
    const std::string plain = Picture(g, "plain.bmp", 6);
    EXPECT_EQ(U16(shaded, 28), 24);
    ASSERT_EQ(shaded.size(), plain.size());
    EXPECT_NE(shaded, plain);
}

TEST_F(BitmapExportTest, TiffDirectoriesFollowTheirLayouts) {
    GridHeader *g = Ramped("t");
    ASSERT_TRUE(g);
    const std::string rgb = Picture(g, "t.tif", 8);
    EXPECT_EQ(rgb.substr(0, 4), std::string("II\x2a\x00", 4));
    EXPECT_EQ(U32(rgb, 4), 8u);
    // Fourteen entries of 12 bytes follow the count at 8, so entry n starts at 10 + 12 * n and the
    // link to a next directory is at 10 + 168 = 178. Values too long for an entry begin at 182.
    EXPECT_EQ(U16(rgb, 8), 14);
    EXPECT_EQ(U32(rgb, 178), 0u);
    ASSERT_EQ(rgb.size(), 1024u + 18);
    // Entry 3 (bits per sample): 3 shorts at 182; entry 6: the strip at 1024.
    EXPECT_EQ(U16(rgb, 10 + 3 * 12), 258);
    EXPECT_EQ(U32(rgb, 10 + 3 * 12 + 4), 3u);
    EXPECT_EQ(U32(rgb, 10 + 3 * 12 + 8), 182u);
    EXPECT_EQ(U16(rgb, 182), 8);
    EXPECT_EQ(U16(rgb, 186), 8);
    EXPECT_EQ(U32(rgb, 10 + 6 * 12 + 8), 1024u);
    EXPECT_EQ(U32(rgb, 188), 75u);
    EXPECT_EQ(U32(rgb, 192), 1u);
    // Top-down, red green blue: red first.
    EXPECT_EQ(rgb.substr(1024, 3), std::string("\xff\x00\x00", 3));
    EXPECT_TRUE(Exists("t_TIF.TAB"));

    ovHillShadeGRD(g, 315, 45, 127, 127, nullptr);
    g->displayFlags = OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN;
    const std::string grey = Picture(g, "g.tif", 8);
    EXPECT_EQ(U32(grey, 10 + 6 * 12 + 8), 1024u);
    EXPECT_EQ(U16(grey, 10 + 5 * 12 + 8), 1); // photometric: grey
    // One sample per pixel needs no list of bit depths outside its entry, so the resolution moves
    // up from 188 to 182.
    EXPECT_EQ(U32(grey, 182), 75u);
    EXPECT_EQ(grey.size(), 1024u + 6);

    GridHeader *k = Classified("k", 0, 10, 10, {"a", "b", "c"}, {{1, 2, 3}, {3, 0, 1}});
    ASSERT_TRUE(k);
    const std::string pal = Picture(k, "k.tif", 8);
    EXPECT_EQ(U16(pal, 10 + 13 * 12), 320);
    EXPECT_EQ(U32(pal, 10 + 13 * 12 + 4), 768u);
    EXPECT_EQ(U32(pal, 10 + 13 * 12 + 8), 198u);
    // The colour map takes 768 * 2 = 1536 bytes from 198 to 1734, past the usual strip start of
    // 1024, so the pixels begin at 2048.
    EXPECT_EQ(U32(pal, 10 + 6 * 12 + 8), 2048u);
    ASSERT_EQ(pal.size(), 2048u + 6);
    for (int i = 1; i <= 3; ++i) {
        ClassDictItem item{};
        char label[64];
        item.label = label;
        ASSERT_EQ(ovGetGRCDictItem(k, i, &item), 0u);
        // The map holds all 256 reds, then the greens, then the blues, each block 512 bytes long.
        // A colour byte times 257 fills the 16-bit range, 255 becoming 65535. Pixels are the class
        // numbers themselves, with 0 for null.
        EXPECT_EQ(U16(pal, 198 + 2 * i), item.red * 257);
        EXPECT_EQ(U16(pal, 198 + 512 + 2 * i), item.green * 257);
        EXPECT_EQ(U16(pal, 198 + 1024 + 2 * i), item.blue * 257);
    }
    EXPECT_EQ(U16(pal, 198), 65535) << "index 0 is white";
    EXPECT_EQ(pal.substr(2048), std::string("\x01\x02\x03\x03\x00\x01", 6));
}

TEST_F(BitmapExportTest, ManyClassesGiveATwentyFourBitPictureInClassColours) {
    std::vector<std::string> labels;
    // 300 classes are more than the 256 that a one-byte pixel can index, so the picture must carry
    // the colours themselves: four pixels of 3 bytes after the 1024-byte start.
    for (int i = 1; i <= 300; ++i)
        labels.push_back("c" + std::to_string(i));
    GridHeader *k = Classified("many", 0, 10, 10, labels, {{1, 300}, {0, 150}});
    ASSERT_TRUE(k);
    const std::string t = Picture(k, "many.tif", 8);
    EXPECT_EQ(U16(t, 10 + 5 * 12 + 8), 2); // photometric RGB
    ASSERT_EQ(t.size(), 1024u + 12);
    auto colour = [&](int index) {
        ClassDictItem item{};
        char label[64];
        item.label = label;
        EXPECT_EQ(ovGetGRCDictItem(k, index, &item), 0u);
        return std::string{char(item.red), char(item.green), char(item.blue)};
    };
    EXPECT_EQ(t.substr(1024, 3), colour(1));
    EXPECT_EQ(t.substr(1027, 3), colour(300));
    EXPECT_EQ(t.substr(1030, 3), std::string(3, '\xff'));
    EXPECT_EQ(t.substr(1033, 3), colour(150));
}

TEST_F(BitmapExportTest, FailuresLeaveNoPicture) {
    GridHeader *g = Numeric("bare", 0, 10, 10, {{1, 2}, {3, 4}});
    ASSERT_TRUE(g);
    g->numericInfo->inflectionCount = 0;
    EXPECT_EQ(ovGrid2BitMap(g, dir_.File("bare.bmp").c_str(), 6, nullptr), 0x2000016Eu);
    EXPECT_FALSE(Exists("bare.bmp"));
    GridHeader *r = Ramped("noshade");
    ASSERT_TRUE(r);
    r->displayFlags = OV_DISPLAY_SHADE_SHOWN; // shading shown but never stored
    EXPECT_EQ(ovGrid2BitMap(r, dir_.File("n.bmp").c_str(), 6, nullptr), 0x20000103u);
    EXPECT_FALSE(Exists("n.bmp"));
    // The grid still has shading shown but not stored, yet the missing folder and the unknown
    // format 7 are what gets reported, so both take precedence over the missing shade.
    EXPECT_EQ(ovGrid2BitMap(r, dir_.File("nofolder/x.bmp").c_str(), 6, nullptr), 0x20000102u);
    EXPECT_EQ(ovGrid2BitMap(r, dir_.File("x.png").c_str(), 7, nullptr), 0x2000016Eu);
}

} // namespace
} // namespace terratest
