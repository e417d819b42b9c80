// Grids written by the grid file library, opened and mapped in the host stand-in, which loads
// ovraster.rhl from the program directory as the host does; the saved map picture must show
// the ramp colours, the class colours and the relief shading of the grids.
#include "bvcells/bvcells.h"
#include "colour_table.h"
#include "ovhost/host.h"
#include "ovwin/module.h"
#include "relief_shading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char *kClause = "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";
// Small enough to check every cell, and twice as wide as high, like the map window and the saved
// picture.
constexpr uint16_t kColumns = 8, kRows = 4;
constexpr int kPixelsPerCell = 12; // a 1-inch picture at 96 pixels per inch over 8 cells

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

struct Bitmap {
    int width = 0, height = 0;
    std::vector<Rgb> pixels; // top row first
    // Takes the pixel in the middle of the cell, away from its edges: cell (7, 3) is pixel (90,
    // 42), at 42 * 96 + 90 = 4122. A picture that is too small makes at() throw instead of giving
    // a wrong colour.
    Rgb Cell(int column, int row) const {
        int x = column * kPixelsPerCell + kPixelsPerCell / 2;
        int y = row * kPixelsPerCell + kPixelsPerCell / 2;
        return pixels.at(static_cast<size_t>(y * width + x));
    }
};

// Reads an uncompressed 24-bit bitmap with its rows stored from the bottom up. Anything else, or a
// file cut short, gives an empty Bitmap of size 0 x 0, which the tests catch by asserting that
// there are pixels.
Bitmap ReadBmp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string f = s.str();
    Bitmap b;
    if (f.size() < 54 || f.compare(0, 2, "BM") != 0)
        return b;
    // Builds the little-endian number from its last byte down. The cast to uint8_t matters where
    // char is signed: without it a byte from 0x80 up would fill the higher bits with ones.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(f[at + i]);
        return v;
    };
    // The BMP headers keep the start of the pixels at 10, the width at 18, the height at 22 and
    // the bits per pixel at 28.
    uint32_t offset = u32(10);
    int width = static_cast<int>(u32(18)), height = static_cast<int>(u32(22));
    if (static_cast<uint8_t>(f[28]) != 24)
        return b;
    // Rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes and are stored in 32,
    // while the 96 pixels used here fill 288 exactly.
    size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    if (f.size() < offset + stride * height)
        return b;
    b.width = width;
    b.height = height;
    for (int y = 0; y < height; ++y) {
        // The last stored row is the top one, so y = 0 reads row height - 1. Within a pixel the
        // bytes come as blue, green, red.
        const char *row = f.data() + offset + stride * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x)
            b.pixels.push_back(Rgb{static_cast<uint8_t>(row[3 * x + 2]),
                                   static_cast<uint8_t>(row[3 * x + 1]),
                                   static_cast<uint8_t>(row[3 * x])});
    }
    return b;
}

// A file that cannot be opened gives an empty vector, which the assertions on the size in the ramp
// and relief tests turn into a failure.
std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Holds for two-byte cells and kColumns columns only. Codes follow the 1024-byte header row by
// row, low byte first: column 5 of row 2 is cell 21, at 1024 + 42 = 1066.
uint16_t CodeAt(const std::vector<uint8_t> &file, int column, int row) {
    size_t at = 1024 + 2 * (static_cast<size_t>(row) * kColumns + column);
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

// Blue at 0 and red at 100. The same stops go into the grid and into the expected table, so the
// two cannot drift apart.
const ColourInflection kRamp[] = {{0, 0, 0, 255}, {100, 255, 0, 0}};

// The range 0..100 has to match the zMin and zMax that NumericGrid sets, or the stored codes would
// point at other entries than the ones displayed.
ovraster::ColourTable RampTable() {
    ovraster::ColourTable table;
    ovraster::BuildColourTable(kRamp, 2, 0, 100, &table);
    return table;
}

// Gives each test a folder and a host of its own. A test writes a grid there, has MapAndSave open
// and draw it, and compares the saved picture cell by cell with colours worked out from the file
// or from the class list.
class MapPicture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ovraster-host-XXXXXX").string();
        // A failed assertion in SetUp keeps the test body from running.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ovhost::HostOptions options;
        options.programDirectory = std::string(OV_BIN_DIR) + "/";
        options.writeRegistry = false;
        options.registerRunningObject = false;
        options.standardMacroProgram = false;
        host_ = ovhost::Host::Create(options);
    }
    void TearDown() override {
        // The host goes first: a test that stopped at an assertion has not closed its table, and
        // the host may still hold files of the folder.
        host_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    // Runs statements in the host, where 0 means success. A failure ends only this helper, not the
    // calling test, so callers go on and meet the consequences in their own checks.
    void Do(const std::string &statements) {
        std::string error;
        ASSERT_EQ(host_->Application().Do(statements, &error), 0) << statements << "\n" << error;
    }

    // Opens and maps a grid's table and saves a picture that covers the grid exactly.
    Bitmap MapAndSave(const std::string &tab) {
        Do("Open Table \"" + tab + "\" Map from TableInfo(0,1)");
        // Cells are 1 m with node centres 0..7 and 0..3: the picture spans -0.5..7.5 m.
        Do("Set Window FrontWindow() Width 4 Height 2 Set map Center (3.5, 1.5) "
           "Set map zoom 8 Units \"m\"");
        // The picture is written beside the table: the last 4 characters, ".tab", give way to
        // ".bmp".
        std::string bmp = tab.substr(0, tab.size() - 4) + ".bmp";
        // 1 by 0.5 inch at 96 pixels per inch makes 96 x 48 pixels, 12 for each cell in both
        // directions.
        Do("Save Window Frontwindow() as \"" + bmp +
           "\" Type \"BMP\" Width deformatNumber$(\"1\") Units \"in\" Height "
           "deformatNumber$(\"0.5\")  units \"in\"");
        Bitmap picture = ReadBmp(bmp);
        // An unreadable picture has size 0 and fails here; the callers still have to assert that
        // pixels exist before they look at cells.
        EXPECT_EQ(picture.width, kColumns * kPixelsPerCell);
        EXPECT_EQ(picture.height, kRows * kPixelsPerCell);
        return picture;
    }

    // A numeric grid through the grid file library: value = column * 100 / 7 in row 0 and 2,
    // a ridge in rows 1 and 3, one null cell; the ramp blue to red over 0..100.
    std::string NumericGrid(const std::string &name, bool rampShown = true) {
        std::string tab = Path(name + ".tab");
        GridHeader *grid = nullptr;
        // The extent is given by cell centres, 0..7 and 0..3, which makes the cells 1 m square.
        EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), kClause, 0, kColumns - 1, 0, kRows - 1, kColumns,
                               kRows, OV_GRID_NUMERIC, 0, "heights"),
                  0u);
        // The failure is already recorded; returning the path keeps the lines below from using a
        // null grid.
        if (!grid)
            return tab;
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 100;
        if (rampShown)
            grid->displayFlags |= OV_DISPLAY_RAMP_SHOWN;
        ovSetInflections(grid, 2, kRamp);
        for (uint16_t r = 0; r < kRows; ++r) {
            float values[kColumns];
            // Even rows climb from 0 to 100 in steps of about 14.3. Odd rows give 30 at columns 0
            // and 7 and 90 at columns 3 and 4, a ridge that slopes both ways so that shading finds
            // two sides.
            for (int c = 0; c < kColumns; ++c)
                values[c] = r % 2 == 0 ? c * 100.0f / 7 : 100.0f - std::abs(c - 3.5f) * 20;
            // Replaces the value 71.4 at column 5 with the null value, which must come out white.
            if (r == 2)
                values[5] = -1e37f;
            EXPECT_EQ(ovWriteGRDRow(grid, r, 0, kColumns, values), 0u);
        }
        EXPECT_EQ(ovFinishGridCreate(grid), 0u);
        return tab;
    }

    std::unique_ptr<ovhost::Host> host_;
    fs::path dir_;
};

TEST_F(MapPicture, ANumericGridShowsItsRamp) {
    std::string tab = NumericGrid("heights");
    std::vector<uint8_t> file = ReadFile(Path("heights.grd"));
    ASSERT_GE(file.size(), 1024u + 2 * kColumns * kRows);
    Bitmap picture = MapAndSave(tab);
    ASSERT_FALSE(picture.pixels.empty());
    // These fixed colours are written out by hand and do not depend on the plug-in's table. The
    // loop below takes its expectations from that table, so alone it would not notice an error
    // that the table and the display share.
    EXPECT_EQ(picture.Cell(0, 0), (Rgb{0, 0, 255}));     // zmin
    EXPECT_EQ(picture.Cell(7, 0), (Rgb{255, 0, 0}));     // zmax
    EXPECT_EQ(picture.Cell(5, 2), (Rgb{255, 255, 255})); // no value
    EXPECT_EQ(picture.Cell(3, 1), picture.Cell(4, 1));   // the ridge is symmetric
    // Every cell in the colour of its stored code's entry of the ramp's table.
    ovraster::ColourTable table = RampTable();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // The code from the file picks the entry, so the comparison does not depend on how the
            // library rounded the value when it stored the code.
            const uint8_t *e = table.rgb[ovraster::ColourIndex16(CodeAt(file, c, r))];
            EXPECT_EQ(picture.Cell(c, r), (Rgb{e[0], e[1], e[2]})) << c << "," << r;
        }
}

TEST_F(MapPicture, AClassifiedGridShowsItsClassColours) {
    std::string tab = Path("landuse.tab");
    GridHeader *grid = nullptr;
    // Data kind 0x02 stores one-byte cells; the zones grid further down covers the two-byte form.
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kClause, 0, kColumns - 1, 0, kRows - 1, kColumns,
                           kRows, OV_GRID_CLASSIFIED, 0x02, "land use"),
              0u);
    uint16_t forest = 0, water = 0, town = 0;
    // Colours are packed with red in the lowest byte: 0x00C08010 for water is red 0x10, green
    // 0x80, blue 0xC0.
    ASSERT_EQ(ovAddGRCDictItem(grid, &forest, "forest", 0, 0x00206020), 0u);
    ASSERT_EQ(ovAddGRCDictItem(grid, &water, "water", 0, 0x00C08010), 0u);
    ASSERT_EQ(ovAddGRCDictItem(grid, &town, "town", 0, 0x002020E0), 0u);
    for (uint16_t r = 0; r < kRows; ++r) {
        uint16_t row[kColumns];
        // Columns 0 to 2 are forest, 3 to 5 water, 6 and 7 town. The indices come from the calls
        // above, not from assumed numbers.
        for (int c = 0; c < kColumns; ++c)
            row[c] = c < 3 ? forest : c < 6 ? water : town;
        // Index 0 is no class and must be drawn white. A single such cell in a corner also shows a
        // picture that is upside down or mirrored.
        if (r == 3)
            row[0] = 0;
        ASSERT_EQ(ovWriteGRCRow(grid, r, 0, kColumns, row), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);

    Bitmap picture = MapAndSave(tab);
    ASSERT_FALSE(picture.pixels.empty());
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            Rgb expected = c < 3   ? Rgb{0x20, 0x60, 0x20}
                           : c < 6 ? Rgb{0x10, 0x80, 0xC0}
                                   : Rgb{0xE0, 0x20, 0x20};
            if (r == 3 && c == 0)
                expected = Rgb{255, 255, 255};
            EXPECT_EQ(picture.Cell(c, r), expected) << c << "," << r;
        }
}

// Relief shading over the ramp when the ramp is shown, the shade alone as grey otherwise.
TEST_F(MapPicture, AShadedGridShowsItsReliefShading) {
    // The two passes use different names, so each has its own files and table.
    for (bool rampShown : {true, false}) {
        SCOPED_TRACE(rampShown ? "shade over the ramp" : "shade only");
        std::string name = rampShown ? "shaded" : "relief";
        std::string tab = NumericGrid(name, rampShown);
        std::string grd = Path(name + ".grd");
        auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(grd.c_str(), nullptr));
        ASSERT_NE(grid, nullptr);
        // 127 and 30 are the brightness and contrast that the check below assumes when the file
        // has no "BMPC" block.
        ASSERT_EQ(ovHillShadeGRD(grid, 315, 45, 127, 30, nullptr), 0u);
        // Closed before the file is read, so that both ReadFile and the host work from what was
        // stored on disk.
        ASSERT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);

        // What the file holds: flags, brightness and contrast, one shade byte per cell.
        std::vector<uint8_t> file = ReadFile(grd);
        // Each cell needs three bytes, two for its code and one for its shade: 1024 + 32 * 3 =
        // 1120.
        ASSERT_GE(file.size(), 1024u + kColumns * kRows * 3);
        ASSERT_EQ(file[513] & (OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN),
                  OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN);
        // Read from the file and then compared with the parameter, so shading must have left the
        // ramp flag as it was.
        const bool shadeOnly = !(file[513] & OV_DISPLAY_RAMP_SHOWN);
        EXPECT_EQ(shadeOnly, !rampShown);
        const bool block = std::memcmp(file.data() + 136, "BMPC", 4) == 0;
        // With the block, bit 0 of its flags tells whether bytes 144 and 145 count; if it is clear
        // both settings are 0. Without the block the values are 127 and 30.
        const uint8_t brightness = block ? (file[140] & 1 ? file[144] : 0) : 127;
        const uint8_t contrast = block ? (file[140] & 1 ? file[145] : 0) : 30;

        Bitmap picture = MapAndSave(tab);
        ASSERT_FALSE(picture.pixels.empty());
        ovraster::ColourTable table = RampTable();
        int lit = 0, shadowed = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                size_t cell = static_cast<size_t>(r) * kColumns + c;
                uint16_t code = CodeAt(file, c, r);
                // The shades follow all the codes, so cell 21 has its shade at 1024 + 64 + 21 =
                // 1109. The byte is signed: 0xF6 is -10, and read as unsigned it would turn shadow
                // into light.
                int shade = static_cast<int8_t>(file[1024 + 2 * kColumns * kRows + cell]);
                uint8_t expected[3];
                const uint8_t *colour = table.rgb[ovraster::ColourIndex16(code)];
                int tuned = ovraster::TunedShade(shade, brightness, contrast);
                // The grey picture takes the shade as stored, the coloured one the shade tuned by
                // brightness and contrast. Over the ramp, a cell without a value (code 0), a tuned
                // shade of 0 and kNoShade all leave the ramp colour as it is.
                if (shadeOnly)
                    ovraster::ShadeGrey(shade, expected);
                else if (code == 0 || tuned == 0 || tuned == ovraster::kNoShade)
                    std::memcpy(expected, colour, 3);
                else
                    ovraster::ShadeColour(colour, tuned, expected);
                // kNoShade is a marker, so its sign must not count as light or shadow. Without
                // these counts the loop would also pass on a grid whose shades are all zero.
                lit += tuned > 0 && tuned != ovraster::kNoShade;
                shadowed += tuned < 0 && tuned != ovraster::kNoShade;
                EXPECT_EQ(picture.Cell(c, r), (Rgb{expected[0], expected[1], expected[2]}))
                    << c << "," << r << " shade " << shade;
            }
        // The ridge has a lit and a shadowed side.
        EXPECT_GT(lit, 0);
        EXPECT_GT(shadowed, 0);
        Do("Close Table " + name);
    }
}

// With the system loaded (ovgate, and through it the spatial services and the grid file
// library), a displayed grid is registered: the grid file library gives a grid without stops
// its default ramp and sends it to the display, a class colour changed in the library shows at
// the next redraw, and closing the table closes the grid in the library.
TEST_F(MapPicture, ADisplayedGridIsRegisteredWithTheSystemAndFollowsItsChanges) {
    // Loaded before the grid is mapped, because the plug-in looks for ovOpenGrid and ovCloseGrid
    // among the modules present. The module stays loaded, so tests that run later in the same
    // process would display their grids with it; in the default order this test is the last.
    win::Module gate = win::LoadLibrary(std::string(OV_BIN_DIR) + "/ovgate.so");
    ASSERT_NE(gate, nullptr) << win::LastLoaderMessage();
    // Starting from 0 means that the 1 found after mapping comes from the display alone.
    ASSERT_EQ(ovGetNumGridsOpen(), 0);

    std::string tab = Path("plain.tab");
    GridHeader *created = nullptr;
    ASSERT_EQ(ovCreateGrid(&created, tab.c_str(), kClause, 0, kColumns - 1, 0, kRows - 1, kColumns,
                           kRows, OV_GRID_NUMERIC, 0, "no ramp"),
              0u);
    created->numericInfo->zMin = 0;
    // The highest value is (3 * 8 + 7) * 10 = 310, so the values fill the range exactly.
    created->numericInfo->zMax = 310;
    // The ramp is shown but no stops are set, which is the case where the library has to supply
    // its default ramp.
    created->displayFlags |= OV_DISPLAY_RAMP_SHOWN;
    for (uint16_t r = 0; r < kRows; ++r) {
        float values[kColumns];
        for (int c = 0; c < kColumns; ++c)
            values[c] = static_cast<float>(r * kColumns + c) * 10;
        ASSERT_EQ(ovWriteGRDRow(created, r, 0, kColumns, values), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(created), 0u);

    Bitmap picture = MapAndSave(tab);
    ASSERT_EQ(ovGetNumGridsOpen(), 1);
    GridHeader *grid = ovGetGridHeaderFromName(tab.c_str());
    ASSERT_NE(grid, nullptr);
    const void *handle = grid->rasterHandle; // the record is packed: copy before comparing
    // The handle ties the library's grid to the display; changes made through the library reach
    // the picture by it.
    EXPECT_NE(handle, nullptr);
    const uint16_t count = grid->numericInfo->inflectionCount;
    // An assertion, because the array below has room for exactly five stops.
    ASSERT_EQ(count, 5);
    ColourInflection stops[5];
    // Copied out while the grid is open; closing the table below closes it in the library too.
    std::memcpy(stops, grid->numericInfo->inflections, sizeof stops);
    // The library's built-in ramp (its orange differs from the plug-in's own), as displayed.
    EXPECT_EQ((Rgb{stops[3].red, stops[3].green, stops[3].blue}), (Rgb{255, 124, 0}));
    // Built from the library's stops over the range 0..310. Had the display kept the plug-in's own
    // ramp, cells near the orange stop would differ.
    ovraster::ColourTable table;
    ovraster::BuildColourTable(stops, count, 0, 310, &table);
    std::vector<uint8_t> file = ReadFile(Path("plain.grd"));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const uint8_t *e = table.rgb[ovraster::ColourIndex16(CodeAt(file, c, r))];
            EXPECT_EQ(picture.Cell(c, r), (Rgb{e[0], e[1], e[2]})) << c << "," << r;
        }
    Do("Close Table plain");
    // Nothing in the test closes the grid itself, so the count can drop to 0 only if closing the
    // table passes through to the library.
    EXPECT_EQ(ovGetNumGridsOpen(), 0);

    // A class colour changed through the library.
    std::string classes = Path("zones.tab");
    ASSERT_EQ(ovCreateGrid(&created, classes.c_str(), kClause, 0, kColumns - 1, 0, kRows - 1,
                           kColumns, kRows, OV_GRID_CLASSIFIED, 0, "zones"),
              0u);
    uint16_t inner = 0, outer = 0;
    // Red is the lowest byte, so inner is pure red and outer pure green.
    ASSERT_EQ(ovAddGRCDictItem(created, &inner, "inner", 0, 0x000000FF), 0u);
    ASSERT_EQ(ovAddGRCDictItem(created, &outer, "outer", 0, 0x0000FF00), 0u);
    for (uint16_t r = 0; r < kRows; ++r) {
        uint16_t row[kColumns];
        for (int c = 0; c < kColumns; ++c)
            row[c] = c < 4 ? inner : outer;
        ASSERT_EQ(ovWriteGRCRow(created, r, 0, kColumns, row), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(created), 0u);
    picture = MapAndSave(classes);
    // Pins the colour before the change, so the second picture proves that the change took effect.
    EXPECT_EQ(picture.Cell(0, 0), (Rgb{255, 0, 0}));
    grid = ovGetGridHeaderFromName(classes.c_str());
    ASSERT_NE(grid, nullptr);
    // Here red, green and blue are separate arguments, not one packed number.
    ASSERT_EQ(ovUpdateClassColor(grid, inner, 10, 20, 30), 0u);
    // Saves the window that is already open, without opening the table again, so the new colour
    // can only have come through the display. The different file name keeps the earlier picture
    // from being read by mistake.
    Do("Save Window Frontwindow() as \"" + Path("zones2.bmp") +
       "\" Type \"BMP\" Width deformatNumber$(\"1\") Units \"in\" Height "
       "deformatNumber$(\"0.5\")  units \"in\"");
    picture = ReadBmp(Path("zones2.bmp"));
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_EQ(picture.Cell(0, 0), (Rgb{10, 20, 30}));
    // The outer class was not changed and must keep its green.
    EXPECT_EQ(picture.Cell(7, 3), (Rgb{0, 255, 0}));
    Do("Close Table zones");
    EXPECT_EQ(ovGetNumGridsOpen(), 0);
    // ovgate stays loaded to the end of the process, as in the host.
}

} // namespace
