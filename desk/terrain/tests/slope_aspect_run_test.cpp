// "Slope and Aspect" from the Grid Manager's menu with the real spatial library: the names and
// descriptions it proposes, what OK refuses, and the grids it maps.
#include <cstdio>
#include <fstream>
#include <string>

#include "desk_run_fixture.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovwin/message_box.h"

namespace {

using SlopeAspectRun = desktest::DeskRun;
constexpr const char *kEntry = "Create &Slope && Aspect";

// A plane rising 10 m every 100 m eastward: slope atan(0.1) everywhere, facing west.
double Plane(int c, int) {
    return 10.0 * c;
}

GridHeader *Open(const std::string &grd) {
    return reinterpret_cast<GridHeader *>(ovOpenGrid(grd.c_str(), nullptr));
}

TEST_F(SlopeAspectRun, DefaultsMapSlopeThenAspectWithTheProposedNames) {
    MakeGrid("terrain", Plane);
    driver().TakeLog();
    std::string slopeName, aspectName, slopeDescription;
    driver().Run([&](forms::TForm &form) {
        auto text = [&](const char *name) {
            auto *edit = form.findChild<forms::TEdit *>(name);
            return edit ? edit->Text().toStdString() : std::string("(none)");
        };
        slopeName = text("Edit5");
        aspectName = text("Edit4");
        slopeDescription = text("Edit1");
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
            << forms::LayoutFaults(form).join("\n").toStdString();
    });
    driver().Click("Button3");
    Choose(kEntry);
    const QStringList failures = driver().TakeFailures();
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(slopeName, Out("terrain_Slope.tab"));
    EXPECT_EQ(aspectName, Out("terrain_Aspect.tab"));
    EXPECT_EQ(slopeDescription, "Slope Grid of terrain");
    // Slope first, then aspect: the aspect grid is the last table opened, both mapped.
    EXPECT_EQ(Eval("TableInfo(0,1)"), "terrain_Aspect");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "terrain_Aspect");
    EXPECT_EQ(Eval("TableInfo(terrain_Slope, 3)"), "4");
    std::vector<float> slope = Cells(Out("terrain_Slope.grd"));
    ASSERT_EQ(slope.size(), size_t(desktest::kSide * desktest::kSide));
    // Degrees (the percent box is off by default), away from the edges.
    EXPECT_NEAR(slope[size_t(2 * desktest::kSide + 2)], std::atan(0.1) * 180 / M_PI, 0.05);
}

TEST_F(SlopeAspectRun, RefusalsKeepTheDialogAndLongDescriptionsAreCut) {
    MakeGrid("terrain", Plane);
    driver().TakeLog();
    // No output asked for, then the same name twice: the dialog stays each time.
    driver().Set("CheckBox2", "0");
    driver().Set("CheckBox3", "0");
    driver().Click("Button3");
    driver().Answer(win::IDOK, "No output options selected");
    driver().Set("CheckBox2", "1");
    driver().Set("CheckBox3", "1");
    driver().Set("Edit4", QString::fromStdString(Out("same.tab")));
    driver().Set("Edit5", QString::fromStdString(Out("same.tab")));
    driver().Click("Button3");
    driver().Answer(win::IDOK, "Grids must have different names.");
    // Only the slope grid, with a description of 40 characters.
    driver().Set("CheckBox3", "0");
    driver().Set("Edit5", QString::fromStdString(Out("steep.tab")));
    driver().Set("Edit1", "0123456789012345678901234567890123456789");
    driver().Click("Button3");
    Choose(kEntry);
    const QStringList failures = driver().TakeFailures();
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    EXPECT_EQ(Eval("TableInfo(0,1)"), "steep");
    EXPECT_FALSE(std::ifstream(Out("terrain_Aspect.tab")).good());
    GridHeader *grid = Open(Out("steep.grd"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(std::string(grid->description), "0123456789012345678901234567890");
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

// A grid whose z units are no length (the wizard's default "User Defined") is refused by the
// spatial library; the dialog says so in its own words, of the grid's z units, and leaves no
// output.
TEST_F(SlopeAspectRun, ZUnitsThatAreNoLengthAreNamed) {
    const std::string tab = Out("counts.tab");
    GridHeader *made = nullptr;
    ASSERT_EQ(ovCreateGrid(&made, tab.c_str(), desktest::kUtm, 500000,
                           500000 + 100 * (desktest::kSide - 1), 4000000,
                           4000000 + 100 * (desktest::kSide - 1), desktest::kSide, desktest::kSide,
                           OV_GRID_NUMERIC, 0, "counts"),
              0u);
    made->numericInfo->zMin = 0;
    made->numericInfo->zMax = 100;
    made->numericInfo->zUnitsCode = 65;
    std::snprintf(made->numericInfo->zUnitsText, 32, "visits");
    for (int r = 0; r < desktest::kSide; ++r) {
        std::vector<float> row(desktest::kSide);
        for (int c = 0; c < desktest::kSide; ++c)
            row[c] = float(Plane(c, r));
        ASSERT_EQ(ovWriteGRDRow(made, uint16_t(r), 0, desktest::kSide, row.data()), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(made), 0u);
    Do("Open Table \"" + tab + "\"");
    driver().TakeLog();
    driver().Click("Button3");
    driver().Answer(win::IDOK, "not a length unit");
    Choose(kEntry);
    const QStringList failures = driver().TakeFailures();
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    const std::string shown = MessagesShown();
    EXPECT_NE(shown.find("The grid's z units (visits) are not a length unit."), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("view points"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Extended Error Value"), std::string::npos) << shown;
    EXPECT_FALSE(std::ifstream(Out("counts_Slope.tab")).good());
    EXPECT_FALSE(std::ifstream(Out("counts_Slope.grd")).good());
    EXPECT_FALSE(std::ifstream(Out("counts_Aspect.grd")).good());
}

} // namespace
