// Raster tables through a raster-handler plug-in: the order of the numbered calls, the
// callbacks inside the open, and the picture Save Window writes from the plug-in's rows.
#include "host_test_support.h"
#include "ovwin/module.h"

using namespace hosttest;

namespace {

// The test plug-in's colour of cell (c, r).
uint32_t CellColour(uint32_t c, uint32_t r) {
    return ((30 * c) % 256) << 16 | ((50 * r) % 256) << 8 | 200;
}

struct Bitmap {
    int width = 0, height = 0, bits = 0;
    std::vector<uint32_t> pixels; // top-down, 0xRRGGBB
};

Bitmap ReadBmp(const std::string &path) {
    std::string f = ReadText(path);
    Bitmap b;
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M')
        return b;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(f[at + i]);
        return v;
    };
    uint32_t offset = u32(10);
    b.width = static_cast<int>(u32(18));
    b.height = static_cast<int>(u32(22));
    b.bits = static_cast<uint8_t>(f[28]);
    size_t stride = (static_cast<size_t>(b.width) * 3 + 3) & ~size_t(3);
    if (f.size() < offset + stride * b.height)
        return Bitmap{};
    for (int y = 0; y < b.height; ++y) {
        const char *row = f.data() + offset + stride * static_cast<size_t>(b.height - 1 - y);
        for (int x = 0; x < b.width; ++x) {
            uint8_t bl = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            b.pixels.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | bl);
        }
    }
    return b;
}

class RasterTest : public HostTest {
protected:
    ovhost::HostOptions Options() override {
        ovhost::HostOptions o;
        o.rasterHandlers = {OV_HOST_PLUGIN};
        return o;
    }
    void SetUp() override {
        // The test holds the plug-in too, to read its log.
        plugin_ = win::LoadLibrary(OV_HOST_PLUGIN);
        ASSERT_NE(plugin_, nullptr) << win::LastLoaderMessage();
        count_ = reinterpret_cast<int (*)()>(win::GetProcAddress(plugin_, "testLogCount"));
        at_ = reinterpret_cast<const char *(*)(int)>(win::GetProcAddress(plugin_, "testLogAt"));
        clear_ = reinterpret_cast<void (*)()>(win::GetProcAddress(plugin_, "testLogClear"));
        nested_ =
            reinterpret_cast<const char *(*)()>(win::GetProcAddress(plugin_, "testNestedAnswer"));
        ASSERT_TRUE(count_ && at_ && clear_ && nested_);
        clear_();
        HostTest::SetUp();
    }
    void TearDown() override {
        HostTest::TearDown();
        win::FreeLibrary(plugin_);
    }

    void WriteGrid(const std::string &name, const std::string &file, const std::string &header,
                   bool gridFile = true) {
        if (gridFile)
            WriteText(dir / file, header + "\n");
        WriteText(
            dir / name,
            "!table\r\n!Version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
            "  File \"" +
                file +
                "\"\r\n  Type \"RASTER\"\r\n"
                "  (0,40) (0,0) Label \"Pt 1\",\r\n  (80,0) (8,4) Label \"Pt 2\",\r\n"
                "  (0,0) (0,4) Label \"Pt 3\"\r\n"
                "  CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)\r\n"
                "  UNITS \"m\"\r\n  RasterStyle 6 1\r\n\r\nReadOnly\r\nbegin_metadata\r\n"
                "\"\\Ov\\Grid\" = \"Numeric\"\r\n\"\\IsReadOnly\" = \"FALSE\"\r\nend_metadata\r\n");
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> log;
        for (int i = 0; i < count_(); ++i)
            log.push_back(at_(i));
        return log;
    }
    // The log with the 105 calls of each region read folded into one entry.
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        for (const std::string &e : Log()) {
            std::string number = e.substr(0, 3);
            if (number == "105" && !out.empty() && out.back().rfind("105", 0) == 0)
                out.back() += "," + e.substr(4);
            else
                out.push_back(number == "104" || number == "105" || e == "103 end" ? e : number);
        }
        return out;
    }

    win::Module plugin_ = nullptr;
    int (*count_)() = nullptr;
    const char *(*at_)(int) = nullptr;
    void (*clear_)() = nullptr;
    const char *(*nested_)() = nullptr;
};

TEST_F(RasterTest, TheHostCallsThePlugInInItsOrderAndSavesItsRowsAsTheBitmap) {
    WriteGrid("g.tab", "g.tgr", "TESTGRID 8 4");
    Do("Open Table \"%D/g.tab\"");
    // Load, then open; the redraw asked for inside the open waits for the statement's end.
    std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "101");
    EXPECT_EQ(Log()[1], "102 " + (dir / "g.tgr"));
    EXPECT_EQ(calls[2], "103");
    EXPECT_EQ(calls[3], "103 end");
    EXPECT_EQ(calls[4], "126");
    EXPECT_EQ(calls.size(), 5u);
    // The callback inside 103 was answered before it returned (the table is listed after).
    EXPECT_EQ(std::string(nested_()), "0");
    EXPECT_EQ(Eval("TableInfo(0,3)"), "4");
    EXPECT_EQ(Eval("TableInfo(g,5)"), "T");
    EXPECT_EQ(Eval("TableInfo(g,6)"), "T");

    // A map window draws the grid when the statement ends.
    clear_();
    Do("Map From TableInfo(0,1)");
    calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].substr(0, 3), "104");
    EXPECT_EQ(calls[1], "105 0,1,2,3");
    EXPECT_EQ(calls[2], "106");

    // The window covers the grid exactly; the picture has 12 pixels per cell.
    Do("Set Window FrontWindow() Width 4 Height 2 Set map Center (40, 20) "
       "Set map zoom 80 Units \"m\"");
    clear_();
    Do("Save Window Frontwindow() as \"%D/g.bmp\" Type \"BMP\" Width deformatNumber$(\"1\") "
       "Units \"in\" Height deformatNumber$(\"0.5\")  units \"in\"");
    calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "104 dst=0,0,96,48 src=0,0,8,4 step=0.0833");
    EXPECT_EQ(calls[1], "105 0,1,2,3");
    EXPECT_EQ(calls[2], "106");
    Bitmap b = ReadBmp(dir / "g.bmp");
    ASSERT_EQ(b.width, 96);
    ASSERT_EQ(b.height, 48);
    EXPECT_EQ(b.bits, 24);
    int wrong = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x)
            wrong += b.pixels[static_cast<size_t>(y * 96 + x)] != CellColour(x / 12, y / 12);
    }
    EXPECT_EQ(wrong, 0);

    // A picture smaller than the grid: the host asks for every second row, the plug-in thins
    // the columns, and each pixel is one sampled cell.
    clear_();
    Do("Save Window Frontwindow() as \"%D/small.bmp\" Type \"BMP\" Width "
       "deformatNumber$(\"0.0416666666666667\") Units \"in\" Height "
       "deformatNumber$(\"0.0208333333333333\") units \"in\"");
    calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "104 dst=0,0,4,2 src=0,0,8,4 step=2.0000");
    EXPECT_EQ(calls[1], "105 0,2");
    Bitmap s = ReadBmp(dir / "small.bmp");
    ASSERT_EQ(s.width, 4);
    ASSERT_EQ(s.height, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(s.pixels[static_cast<size_t>(y * 4 + x)], CellColour(2 * x, 2 * y))
                << x << "," << y;
    }

    // A redraw request from library code redraws through the plug-in.
    clear_();
    ovhost::Variant v;
    std::string error;
    EXPECT_EQ(app->RunMenuCommand(610, &v, &error), 0) << error;
    EXPECT_TRUE(v.ToBool());
    calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].substr(0, 3), "104");

    // Close: 107 before the statement returns, nothing after it.
    clear_();
    Do("Close Table g");
    EXPECT_EQ(Calls(), std::vector<std::string>{"107"});
    EXPECT_EQ(Eval("NumTables()"), "0");
}

TEST_F(RasterTest, VectorLayersAreDrawnWithTheirStylesOverTheRaster) {
    WriteGrid("g.tab", "g.tgr", "TESTGRID 8 4");
    WriteLineTable(dir / "lns.tab");
    // The region (100..200 square with a hole) moved onto the grid's corner by the window.
    Do("Open Table \"%D/g.tab\" Open Table \"%D/lns.tab\" Map From lns, g");
    Do("Set Window FrontWindow() Width 2 Height 2 Set map Center (150, 150) "
       "Set map zoom 200 Units \"m\"");
    Do("Save Window FrontWindow() as \"%D/v.bmp\" Type \"BMP\" Width 1 Units \"in\" Height 1 "
       "Units \"in\"");
    Bitmap b = ReadBmp(dir / "v.bmp");
    ASSERT_EQ(b.width, 96);
    auto at = [&](double x, double y) {
        int px = static_cast<int>((x - 50) / 200 * 96), py = static_cast<int>((250 - y) / 200 * 96);
        return b.pixels[static_cast<size_t>(py * 96 + px)];
    };
    EXPECT_EQ(at(120, 120), 0x00FF00u); // inside the region: its brush
    EXPECT_EQ(at(150, 150), 0xFFFFFFu); // in the hole
    EXPECT_EQ(at(60, 240), 0xFFFFFFu);  // outside, and the grid lies beyond the window
    // The grid under the region where they meet: cell (7, 0) of the grid is at 70..80, 30..40.
    Do("Set map Center (75, 35) Set map zoom 10 Units \"m\"");
    Do("Save Window FrontWindow() as \"%D/c.bmp\" Type \"BMP\" Width 1 Units \"in\" Height 1 "
       "Units \"in\"");
    Bitmap c = ReadBmp(dir / "c.bmp");
    ASSERT_EQ(c.width, 96);
    EXPECT_EQ(c.pixels[48 * 96 + 48], CellColour(7, 0));
}

TEST_F(RasterTest, ARasterTableHasItsMetadataBlockAndDropDeletesOnlyTheTab) {
    WriteGrid("g.tab", "g.tgr", "TESTGRID 8 4");
    Do("Open Table \"%D/g.tab\" Dim i as integer Dim k as string Dim v as string");
    Do("Metadata Table g SetTraverse \"\\Ov\" Hierarchical Into ID i");
    Do("Metadata Traverse i Next Into Key k Into Value v");
    EXPECT_EQ(Eval("k + \"=\" + v"), "\\Ov\\Grid=Numeric");
    Do("Metadata Table g SetKey \"\\Ov\\Grid\" to \"Character\"");
    EXPECT_NE(ReadText(dir / "g.tab").find("\"\\Ov\\Grid\" = \"Character\""), std::string::npos);
    EXPECT_NE(ReadText(dir / "g.tab").find("Type \"RASTER\""), std::string::npos);
    EXPECT_EQ(Eval("TableInfo(g,29)"),
              "CoordSys NonEarth Units \"m\" Bounds(-1000, -1000) (1000, 1000)");
    EXPECT_EQ(Eval("TableInfo(g,22)"), "80");
    clear_();
    Do("Drop Table g");
    EXPECT_EQ(Calls(), std::vector<std::string>{"107"});
    EXPECT_FALSE(std::filesystem::exists(dir / "g.tab"));
    EXPECT_TRUE(std::filesystem::exists(dir / "g.tgr"));
}

TEST_F(RasterTest, ARefusedOpenFailsWithThePlugInsStatus) {
    WriteGrid("bad.tab", "bad.tgr", "TESTGRID FAIL");
    std::string error = DoFails("Open Table \"%D/bad.tab\"");
    EXPECT_NE(error.find("status 1"), std::string::npos) << error;
    std::vector<std::string> calls = Calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"101", "102", "103", "108"}));
    EXPECT_EQ(Eval("NumTables()"), "0");
}

TEST_F(RasterTest, GridNamesOutsideTheTablesFolderAreRefusedBeforeThePlugInSeesThem) {
    for (const char *name :
         {"../g.tgr", "/etc/passwd", "sub/../../g.tgr", "C:\\g.tgr", "\\\\server\\share\\g.tgr"}) {
        WriteGrid("g.tab", name, "", false);
        std::string error = DoFails("Open Table \"%D/g.tab\"");
        EXPECT_NE(error.find("Invalid raster file name"), std::string::npos) << name;
    }
    for (const std::string &e : Log())
        EXPECT_EQ(e, "101");
    // A file whose extension no plug-in names.
    WriteGrid("g.tab", "g.xyz", "TESTGRID 8 4");
    EXPECT_NE(DoFails("Open Table \"%D/g.tab\"").find("No raster handler"), std::string::npos);
}

} // namespace
