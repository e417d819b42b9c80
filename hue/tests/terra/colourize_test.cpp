// The real editor through the spatial library: ovColorizeGRD loads ovhue from the folder of
// the loaded grid library, the program directory, and runs the Grid Colour Tool on the grid.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "module_doubles.h"
#include "terra_test_support.h"

#include "ovforms/modal_driver.h"

#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks what a confirmed and a cancelled colour dialog do to a grid's ramp. The fixture writes a
// small grid, finishes it and opens it again, and the tests work on that opened header. Clicks are
// queued in the shared modal driver before the editor is called, since the call returns only once
// the dialog has ended. The ramp is then read back from the same header and compared with a copy
// taken earlier.
const char* kCoordSys = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)";

class Colourize : public ::testing::Test {
protected:
    void SetUp() override {
        tab_ = folder_.File("ramp.tab");
        GridHeader* grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, tab_.c_str(), kCoordSys, 0, 10, 0, 10, 11, 11,
                               OV_GRID_NUMERIC, 0, ""),
                  0u);
        // The range matches the cells written below: row 0, column 0 holds 0 and row 10, column 10
        // holds 10 * 10 + 10 = 110.
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 110;
        std::vector<float> row(11);
        for (uint16_t r = 0; r < 11; ++r) {
            for (int c = 0; c < 11; ++c)
                row[size_t(c)] = float(r * 10 + c);
            ASSERT_EQ(ovWriteGRDRow(grid, r, 0, 11, row.data()), 0u);
        }
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        grid_ = reinterpret_cast<GridHeader*>(ovOpenGridStdCall(tab_.c_str(), nullptr));
        ASSERT_NE(grid_, nullptr);
        // Discards failures left in the shared driver, so that the check in TearDown sees this
        // test's alone.
        forms::ModalDriver::Instance().TakeFailures();
    }
    void TearDown() override {
        EXPECT_TRUE(forms::ModalDriver::Instance().TakeFailures().isEmpty());
        forms::ModalDriver::Instance().ClearSteps();
        // Still null when an assertion in SetUp stopped it early, as TearDown runs even then.
        if (grid_) {
            grid_->rasterHandle = nullptr;
            ovCloseGridStdCall(reinterpret_cast<intptr_t>(grid_));
        }
    }
    // Returns a copy, so a ramp taken before the editor runs keeps its old stops for the
    // comparison.
    std::vector<ColourInflection> Stops() const {
        return {grid_->numericInfo->inflections,
                grid_->numericInfo->inflections + grid_->numericInfo->inflectionCount};
    }

    terratest::TempDir folder_;
    std::string tab_;
    GridHeader* grid_ = nullptr;
    ModuleDouble desk_{"ovdesk.dll"};
    ModuleDouble raster_{"ovraster.rhl"};
};

TEST_F(Colourize, TheRealEditorComesFromTheProgramDirectory) {
    const std::string cells = win::ModuleFileName(win::GetModuleHandle("bvcells.dll"));
    EXPECT_EQ(win::DirectoryOf(cells), win::DirectoryOf(std::string(OV_BIN_DIR) + "/x"));
}

TEST_F(Colourize, FlipAndOkReverseTheRampsColours) {
    const std::vector<ColourInflection> before = Stops();
    // A single stop would be its own mirror and pass without any flip.
    ASSERT_GE(before.size(), 2u);
    auto& driver = forms::ModalDriver::Instance();
    driver.Click(QStringLiteral("Ctl1020"));
    driver.Click(QStringLiteral("Ctl1"));
    ASSERT_EQ(ovColorizeGRD(grid_, 1, 0), 0u);
    EXPECT_TRUE(driver.Log().join('\n').contains(QStringLiteral("Grid Colour Tool")));
    const std::vector<ColourInflection> after = Stops();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        const ColourInflection& mirror = before[before.size() - 1 - i];
        // Values stay in place while colours swap ends: with four stops, stop 0 keeps its value
        // and takes the colour of stop 3. The tolerance grows with the value, about 0.111 at 110.
        EXPECT_NEAR(after[i].value, before[i].value, 1e-3 * (1 + std::fabs(before[i].value)));
        // The unary plus promotes the channel to int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(+after[i].red, +mirror.red) << i;
        EXPECT_EQ(+after[i].green, +mirror.green) << i;
        EXPECT_EQ(+after[i].blue, +mirror.blue) << i;
    }
}

TEST_F(Colourize, CancelLeavesTheRamp) {
    const std::vector<ColourInflection> before = Stops();
    forms::ModalDriver::Instance().Click(QStringLiteral("Ctl2"));
    EXPECT_EQ(ovColorizeGRD(grid_, 1, 0), 256u);
    const std::vector<ColourInflection> after = Stops();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(+after[i].red, +before[i].red);
}

}  // namespace
