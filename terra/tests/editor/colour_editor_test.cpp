// Colouring a grid through the colour-gradient editor's double, loaded as bvterra loads the
// editor: from the folder of the loaded grid library. This program runs on copies of the
// libraries in that folder.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "module_doubles.h"
#include "terra_test_support.h"

#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const char *kCoordSys = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)";

// Handed to the editor's double as raw bytes, so the order and size of the fields are part of the
// interface.
struct Entry {
    float value;
    uint32_t colour;
};
// Copied out as raw bytes too. The two int32_t fields fill 8 bytes, so the doubles start at offset
// 8 without padding; a reordered field would shift what the library reads.
struct EditedRelief {
    int32_t reliefOn;
    int32_t mode;
    double azimuth;
    double inclination;
    uint8_t brightness;
    uint8_t contrast;
};

// Builds an 11 by 11 grid on disk, finishes it and opens it again, so each test starts from a grid
// read from its file. A test then loads the editor's double with answers through Stops, Relief or
// SetReturn, runs ovColorizeGRD and reads the calls the doubles recorded.
class ColourEditor : public ::testing::Test {
protected:
    void SetUp() override {
        tab_ = folder_.File("ramp.tab");
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, tab_.c_str(), kCoordSys, 0, 10, 0, 10, 11, 11,
                               OV_GRID_NUMERIC, 0, ""),
                  0u);
        // The range has to be set before the rows are written, because a row with values outside
        // it is refused. The largest value is 10 * 10 + 10 = 110.
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 110;
        std::vector<float> row(11);
        for (uint16_t r = 0; r < 11; ++r) {
            for (int c = 0; c < 11; ++c)
                row[static_cast<size_t>(c)] = static_cast<float>(r * 10 + c);
            ASSERT_EQ(ovWriteGRDRow(grid, r, 0, 11, row.data()), 0u);
        }
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Open();
        // Opening gave the grid its default ramp and told the display: start the logs here.
        desk_.Reset();
        raster_.Reset();
        hue_.Reset();
    }
    void TearDown() override { Close(); }
    void Open() {
        grid_ = reinterpret_cast<GridHeader *>(ovOpenGridStdCall(tab_.c_str(), nullptr));
        ASSERT_NE(grid_, nullptr);
    }
    void Close() {
        if (grid_) {
            // Tests store a made-up handle here; it is cleared so that closing does not pass it
            // on.
            grid_->rasterHandle = nullptr;
            ovCloseGridStdCall(reinterpret_cast<intptr_t>(grid_));
        }
        grid_ = nullptr;
    }
    std::string GridFile() const { return terratest::ReadFile(folder_.File("ramp.grd")); }
    void Stops(const std::vector<Entry> &stops) {
        hue_.SetBytes("GetColourGradientC", stops.data(), stops.size() * sizeof(Entry));
    }
    void Relief(const EditedRelief &relief) {
        hue_.SetBytes("EditColourGradient", &relief, sizeof relief);
    }

    terratest::TempDir folder_;
    std::string tab_;
    GridHeader *grid_ = nullptr;
    // Members outlive TearDown, so the doubles are still in place when the grid is closed.
    ModuleDouble hue_{"ovhue.dll", OV_EDITOR_DIR};
    ModuleDouble desk_{"ovdesk.dll"};
    ModuleDouble raster_{"ovraster.rhl"};
};

TEST_F(ColourEditor, TheEditorComesFromTheGridLibrarysFolder) {
    const std::string cells = win::ModuleFileName(win::GetModuleHandle("bvcells.dll"));
    // The added file name lets DirectoryOf cut both paths in the same way.
    EXPECT_EQ(win::DirectoryOf(cells), win::DirectoryOf(std::string(OV_EDITOR_DIR) + "/x"));
    ASSERT_EQ(ovColorizeGRD(grid_, 1, 0), 0u);
    EXPECT_EQ(hue_.Count("InputInitialColourGradientC"), 1);
    EXPECT_EQ(hue_.Count("EditColourGradient"), 1);
}

TEST_F(ColourEditor, NewStopsAndReliefReachTheFileAndTheDisplay) {
    Stops({{0, 0x0000FF}, {50, 0x00FF00}, {100, 0xFF0000}});
    Relief({1, 2, 135, 45, 140, 40});
    grid_->rasterHandle = reinterpret_cast<void *>(0x1234);
    const size_t before = GridFile().size();
    ASSERT_EQ(ovColorizeGRD(grid_, 1, 1), 0u);

    // The shade bytes were computed under a progress window of their own (the histogram
    // was kept from the opening), then the display told.
    std::vector<std::string> names = desk_.Names();
    const std::vector<RecordedCall> windows = desk_.Calls("ovInitProgress");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].text, "Calculating Relief Shading");
    // The search runs from the back, so it finds the last progress window; the range before it in
    // reverse order holds the calls made afterwards, where its closing must be.
    const auto shading = std::find(names.rbegin(), names.rend(), "ovInitProgress");
    ASSERT_NE(shading, names.rend());
    EXPECT_NE(std::find(names.rbegin(), shading, "ovDestroyProgress"), shading);
    EXPECT_EQ(names.back(), "ovRefreshMI");
    EXPECT_EQ(desk_.Count("ovRefreshMI"), 1);
    // The file grows by one shade byte for each of the 121 cells.
    EXPECT_EQ(GridFile().size(), before + 11 * 11);
    const std::vector<RecordedCall> change = raster_.Calls("rhApplyDisplayChange");
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].args.at(1), 7);   // stops, mode and shading
    EXPECT_EQ(change[0].args.at(2), 140); // brightness
    EXPECT_EQ(change[0].args.at(3), 40);  // contrast
    EXPECT_EQ(change[0].args.at(4), 3);   // stops
    EXPECT_EQ(change[0].args.at(5), 2);   // colours with shading

    // The header on disk holds the new stops.
    Close();
    Open();
    ASSERT_EQ(+grid_->numericInfo->inflectionCount, 3);
    const ColourInflection middle = grid_->numericInfo->inflections[1];
    EXPECT_FLOAT_EQ(middle.value, 50);
    // The stop at 50 was given as 0x00FF00, whose middle byte is green.
    EXPECT_EQ(+middle.green, 255);
    EXPECT_TRUE(grid_->displayFlags & OV_DISPLAY_SHADE_SHOWN);
}

TEST_F(ColourEditor, WithoutApplyOnlyTheRecordChanges) {
    Stops({{0, 0x000000}, {100, 0xFFFFFF}});
    Relief({0, 0, 0, 0, 0, 0});
    grid_->rasterHandle = reinterpret_cast<void *>(0x1234);
    // Cleared so that the 1 read below must come from the colouring.
    grid_->dirty = 0;
    const std::string file = GridFile();
    ASSERT_EQ(ovColorizeGRD(grid_, 1, 0), 0u);
    EXPECT_EQ(+grid_->numericInfo->inflectionCount, 2);
    EXPECT_TRUE(grid_->displayFlags & OV_DISPLAY_RAMP_SHOWN);
    EXPECT_FALSE(grid_->displayFlags & OV_DISPLAY_SHADE_SHOWN);
    EXPECT_EQ(+grid_->dirty, 1);
    EXPECT_EQ(raster_.Count("rhApplyDisplayChange"), 0);
    EXPECT_EQ(desk_.Count("ovRefreshMI"), 0);
    EXPECT_EQ(GridFile(), file);
}

TEST_F(ColourEditor, RefusalsCancelsAndLongGradients) {
    // Compared after the cancel, which has to leave the stops alone.
    const uint16_t count = grid_->numericInfo->inflectionCount;
    hue_.SetReturn("InputInitialColourGradientC", 0);
    EXPECT_EQ(ovColorizeGRD(grid_, 1, 0), 0x200001F5u);
    EXPECT_EQ(hue_.Count("EditColourGradient"), 0);
    // Drops the forced return value, so the next refusal is reached on its own.
    hue_.Reset();

    hue_.SetReturn("EditColourGradient", 0);
    EXPECT_EQ(ovColorizeGRD(grid_, 1, 0), 256u);
    EXPECT_EQ(+grid_->numericInfo->inflectionCount, count);
    hue_.Reset();

    hue_.SetReturn("GetColourGradientSize", 0);
    EXPECT_EQ(ovColorizeGRD(grid_, 1, 0), 0x200001F6u);
    hue_.Reset();

    std::vector<Entry> many;
    for (int i = 0; i < 70; ++i)
        many.push_back({static_cast<float>(i), static_cast<uint32_t>(i)});
    Stops(many);
    Relief({0, 0, 0, 0, 0, 0});
    ASSERT_EQ(ovColorizeGRD(grid_, 1, 0), 0u);
    // 70 stops are cut to 64 by dropping the tail: the last one kept is stop 63 with value 63.
    ASSERT_EQ(+grid_->numericInfo->inflectionCount, 64);
    const ColourInflection last = grid_->numericInfo->inflections[63];
    EXPECT_FLOAT_EQ(last.value, 63);
}

} // namespace
