// The point density wizard: only mappable tables, its fixed unit list, the search area's
// proposal and limits, what ovsmooth's ovCustomEstimator is given and the point file's end.
#include <cmath>
#include <numbers>

#include "grid_tools_desk.h"
#include "point_density2.h"

using namespace desktest;

namespace {

// Drives callPointDensity2 over a table of 1200 points and checks the wizard's lists and limits,
// the call that reaches ovsmooth and what is left on disk. Steps are queued on the driver first;
// Run then opens the wizard and works through them in order. The lambdas given to driver.Run read
// the form's controls while it is open and keep the values in locals, which the checks use after
// the wizard has closed.
class PointDensity2 : public GridToolsDesk {
protected:
    void SetUp() override {
        GridToolsDesk::SetUp();
        if (HasFatalFailure())
            return;
        // 1200 points, 30 x 40, over 3000 x 4000: a mean spacing of 100.
        std::vector<std::pair<double, double>> points;
        std::vector<std::string> rows;
        for (int i = 0; i < 30; ++i)
            for (int j = 0; j < 40; ++j) {
                // Dividing by 29 and 39 puts the last points on 3000 and 4000, so the diagonal is
                // 5000. The mean spacing is the root of 3000 * 4000 / 1200, which is 100.
                points.push_back({i * 3000.0 / 29, j * 4000.0 / 39});
                rows.push_back(std::to_string(i + j));
            }
        ImportPoints("dense", "Columns 1\n  Count Integer", points, rows);
        // A table without map objects.
        Do("Create Table plain (Count Integer) File \"" + dir / "plain.tab" + "\"");
        // What the set-up itself showed or sent must not count in the tests.
        messages.Clear();
        recording.statements.clear();
    }
    static ovdesk::TPointDensity2 *Wizard(forms::TForm &form) {
        return dynamic_cast<ovdesk::TPointDensity2 *>(&form);
    }
};

TEST_F(PointDensity2, OnlyMappableTablesAreListedWithTheSelectionFirst) {
    // Four points match, those with i + j = 3. Without an Into name the result is listed both as
    // Selection and as Query1.
    Do("Select * From dense Where Count = 3");
    QStringList tables, units;
    std::string unit;
    driver.Run([&](forms::TForm &form) {
        tables = Items(Wizard(form)->TableList);
        units = Items(Wizard(form)->UnitCombo);
        unit = Wizard(form)->UnitCombo->Text().toStdString();
    });
    driver.Click("TableCancel");
    Run(callPointDensity2);
    // The table without map objects is not offered; the query of the selection is.
    EXPECT_EQ(tables, (QStringList{"Selection", "dense", "Query1"}));
    QStringList expected;
    for (const char *name : ovdesk::TPointDensity2::kUnits)
        expected << name;
    EXPECT_EQ(units, expected);
    // The expected names come from the wizard's own list, so the count is checked apart to notice
    // an entry added or lost.
    EXPECT_EQ(units.size(), 20);
    EXPECT_EQ(unit, "User Defined");
}

TEST_F(PointDensity2, TheSearchAreaIsProposedAndBounded) {
    std::string area, areaUnits, cellUnits;
    double refused = 0, zero = -1;
    driver.Set("TableList", "dense");
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) {
        area = Wizard(form)->SearchArea->Text().toStdString();
        areaUnits = Wizard(form)->SearchAreaUnitsLabel->Caption().toStdString();
        cellUnits = Wizard(form)->CellUnitsLabel->Caption().toStdString();
    });
    // Just above pi * 5000 * 5000 = 78,539,816.34, the circle with the points' diagonal as radius.
    driver.Set("SearchArea", "78539817");
    driver.Run([&](forms::TForm &form) { refused = Wizard(form)->SearchArea->Value(); });
    driver.Set("SearchArea", "0");
    driver.Run([&](forms::TForm &form) { zero = Wizard(form)->SearchArea->Value(); });
    driver.Click("MethodCancel");
    Run(callPointDensity2);
    EXPECT_EQ(area, "502,654.8246");
    EXPECT_FALSE(cellUnits.empty());
    EXPECT_EQ(areaUnits, "Square " + cellUnits);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Search radius must be less than 78,539,816.3397",
                                        "Search radius must be greater than 0"}));
    // Both refusals bring back the proposal, a circle of radius 400 or four mean spacings, instead
    // of moving to the limit. The tolerance is finer than the four decimals shown, so the value is
    // kept unrounded.
    EXPECT_NEAR(refused, std::numbers::pi * 400 * 400, 1e-6);
    EXPECT_NEAR(zero, std::numbers::pi * 400 * 400, 1e-6);
}

TEST_F(PointDensity2, TheRunCountsWithinTheAreasRadius) {
    struct Case {
        const char *column;
        const char *statistic;
    };
    for (const Case &c : {Case{"Count Points Only", "0"}, Case{"Count", "5"}}) {
        SCOPED_TRACE(c.column);
        // Empties the record so that each case finds just its own call.
        Entry<void (*)()>(smooth, "fakeSmoothClear")();
        std::string out = dir / (std::string("density_") + c.statistic + ".tab");
        std::string pointFile;
        driver.Set("TableList", "dense");
        driver.Set("ColumnList", c.column);
        driver.Click("TableNext");
        // This is pi * 10 * 10, so the radius handed to the engine must be 10.
        driver.Set("SearchArea", "314.159265358979");
        driver.Set("FileEdit", QString::fromStdString(out));
        // The name is a member of the form, so it is taken before FinishButton ends the wizard.
        driver.Run([&](forms::TForm &form) { pointFile = Wizard(form)->PointFileName; });
        driver.Click("FinishButton");
        Run(callPointDensity2);
        auto calls = SmoothCalls();
        ASSERT_EQ(calls.size(), 1u) << messages.Joined();
        ASSERT_EQ(calls[0].size(), 10u);
        EXPECT_EQ(calls[0][0], "ovCustomEstimator");
        EXPECT_EQ(calls[0][1], pointFile);
        EXPECT_EQ(calls[0][2], out);
        // The points' diagonal divided by 300, about 16.67; no step types this value, so it is the
        // wizard's own.
        EXPECT_EQ(calls[0][3], Num(5000.0 / 300));
        EXPECT_NEAR(std::stod(calls[0][4]), 10, 1e-9);
        EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 5, calls[0].end()),
                  (std::vector<std::string>{"1", "1", "0", c.statistic, "progress"}));
        EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
        EXPECT_EQ(ovdesk::ProgressWindow()->CaptionText(), "Creating Point Density Grid");
        EXPECT_EQ(Sent("Open Table"), std::vector<std::string>{"Open Table \"" + out + "\""});
        // The wizard's point file goes with it.
        EXPECT_FALSE(pointFile.empty());
        EXPECT_FALSE(win::FileExists(pointFile));
        recording.statements.clear();
    }
}

TEST_F(PointDensity2, AFailedRunShowsTheReasonAndLeavesNoGrid) {
    SetSmoothResult(0x20000105);
    std::string out = dir / "failed.tab";
    driver.Set("TableList", "dense");
    driver.Click("TableNext");
    driver.Set("FileEdit", QString::fromStdString(out));
    driver.Click("FinishButton");
    Run(callPointDensity2);
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
    EXPECT_FALSE(GridLeft(out));
    // After a failed run the host must not be asked to open a grid that is no longer there.
    EXPECT_TRUE(Sent("Open Table").empty());
}

} // namespace
