// The region-to-grid dialog: the tables and columns it offers, the bounds read in any locale,
// the cell size's proposal and refusal, the output name's proposals, what bvterra's
// ovRegionToGridVarA is given (seen through a recording entry in place of the bound one), and
// one run of the real entry.
#include "grid_tools_desk.h"
#include "library_binding.h"
#include "point_wizard.h"
#include "region_to_grid.h"

using namespace desktest;

namespace {

// Owned copies of what one call was given, since the char pointers need not outlive the call that
// passed them.
struct RegionCall {
    std::string table, output, description, unitName;
    int32_t column = 0, gridType = 0;
    double cell = 0;
    uint8_t unitCode = 0;
    bool progress = false;
};
// Global because the library entry is a plain function pointer with no room for a context
// argument.
std::vector<RegionCall> regionCalls;

// Takes the place of the bound entry and so must keep its exact signature. It writes no grid,
// which is why it also reports failure: after a success code the dialog would go on to open an
// output that does not exist.
ApiErrorCode RecordRegionToGrid(const char *table, int32_t column, const char *output,
                                double cellSize, const char *description, int32_t gridType,
                                uint8_t unitCode, const char *unitName,
                                ProgressCallback progress) {
    // The braces follow the member order of RegionCall, not the parameter order. The strings are
    // built from the pointers, so a null text would be undefined behaviour; a missing unit name
    // has to arrive as an empty string.
    regionCalls.push_back({table, output, description, unitName, column, gridType, cellSize,
                           unitCode, progress != nullptr});
    return 0x20000105;
}

// Two squares, 100.125 ... 500.125 and 700.125 ... 1100.125 wide and 0.5 ... 400.5 high, with
// the values 1 and 2, a name and a column of small integers.
class RegionToGridBase : public GridToolsDesk {
protected:
    using GridToolsDesk::GridToolsDesk;
    void SetUp() override {
        GridToolsDesk::SetUp();
        if (HasFatalFailure())
            return;
        // The two squares together span 1000 by 400. Their bounds are multiples of 1/8, which a
        // double holds exactly, so the locale test can compare without a tolerance.
        Import("squares", "Columns 3\n  Name Char(10)\n  Val Float\n  Code SmallInt",
               "Region 1\n  4\n100.125 0.5\n500.125 0.5\n500.125 400.5\n100.125 400.5\n"
               "Region 1\n  4\n700.125 0.5\n1100.125 0.5\n1100.125 400.5\n700.125 400.5\n",
               "\"first\",1,5\n\"second\",2,6\n");
        messages.Clear();
        recording.statements.clear();
        regionCalls.clear();
    }
    // The entry pointer is shared by the whole process and goes back before the desk is taken
    // down. A test that never called Record leaves bound null, with nothing to restore.
    void TearDown() override {
        if (bound)
            ovdesk::lib::ovRegionToGridVarA = bound;
        GridToolsDesk::TearDown();
    }
    // Needs the desk started, as the pointer saved here is the one the start has bound. Calling it
    // twice in a test would save the recorder itself and lose the real entry.
    void Record() {
        bound = ovdesk::lib::ovRegionToGridVarA;
        ovdesk::lib::ovRegionToGridVarA = &RecordRegionToGrid;
    }
    static ovdesk::TRegiontoGrid *Dialog(forms::TForm &form) {
        return dynamic_cast<ovdesk::TRegiontoGrid *>(&form);
    }
    ovdesk::entry_types::ovRegionToGridVarA bound = nullptr;
};

class RegionToGrid : public RegionToGridBase {};

TEST_F(RegionToGrid, OnlyMappableBaseTablesAndUsableColumnsAreOffered) {
    // Neither extra table may turn up in the list: plain has no map objects, and picked is a query
    // over squares, not a base table.
    Do("Create Table plain (Count Integer) File \"" + dir / "plain.tab" + "\"");
    Do("Select * From squares Where Val = 1 Into picked");
    QStringList tables, columns;
    double cell = 0;
    std::string dimensions;
    // Steps are only queued here and run in order once Run opens the modal dialog. The values are
    // therefore copied out by reference and compared after it has closed.
    driver.Run([&](forms::TForm &form) {
        tables = Items(Dialog(form)->TableCombo);
        columns = Items(Dialog(form)->ColumnCombo);
        cell = Dialog(form)->CellSize->Value();
        dimensions = Dialog(form)->DimensionsPanel->Caption().toStdString();
    });
    driver.Click("CancelButton");
    Run(callRegiontoGrid);
    EXPECT_EQ(tables, QStringList{"squares"});
    EXPECT_EQ(columns, (QStringList{"Name", "Val"}));
    EXPECT_DOUBLE_EQ(cell, 5);
    // 1000 / 5 + 1 = 201 columns and 400 / 5 + 1 = 81 rows.
    EXPECT_EQ(dimensions, "201 x 81");
}

TEST_F(RegionToGrid, WithoutAMappableBaseTableTheDialogIsNotShown) {
    Do("Close Table squares");
    messages.Clear();
    Run(callRegiontoGrid);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"There are no valid open tables."});
    EXPECT_EQ(FormsShown(), 0);
}

// A character column makes a classified grid and disables the units; a numeric one a numeric
// grid with the unit chosen.
TEST_F(RegionToGrid, TheColumnsTypeGivesTheGridType) {
    Record();
    struct Case {
        const char *column, *unit;
        bool unitsEnabled;
        int32_t number, gridType;
        uint8_t code;
        const char *unitName;
    };
    // Name is column 1 and Val column 2, counted from one in the order of the import. The
    // classified grid takes unit code 65 with an empty name; the numeric one takes the code and
    // name of the unit chosen.
    const Case cases[] = {{"Name", nullptr, false, 1, 2, 65, ""},
                          {"Val", "Meters", true, 2, 1, 7, "Meters"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        regionCalls.clear();
        messages.Clear();
        // Both start as the opposite of what is expected, so a look that never ran cannot pass.
        bool unitsEnabled = !c.unitsEnabled, customEnabled = true;
        std::string out = dir / (std::string("out_") + c.column + ".tab");
        driver.Set("ColumnCombo", c.column);
        if (c.unit)
            driver.Set("UnitCombo", c.unit);
        driver.Run([&](forms::TForm &form) {
            unitsEnabled = Dialog(form)->UnitCombo->isEnabled();
            customEnabled = Dialog(form)->CustomUnitEdit->isEnabled();
        });
        driver.Set("DescriptionEdit", "heights");
        driver.Set("FileEdit", QString::fromStdString(out));
        driver.Click("OkButton");
        Run(callRegiontoGrid);
        EXPECT_EQ(unitsEnabled, c.unitsEnabled);
        EXPECT_FALSE(customEnabled);
        ASSERT_EQ(regionCalls.size(), 1u) << messages.Joined();
        const RegionCall &r = regionCalls[0];
        EXPECT_EQ(r.table, dir / "squares.tab");
        EXPECT_EQ(r.column, c.number);
        EXPECT_EQ(r.output, out);
        EXPECT_DOUBLE_EQ(r.cell, 5);
        EXPECT_EQ(r.description, "heights");
        EXPECT_EQ(r.gridType, c.gridType);
        EXPECT_EQ(r.unitCode, c.code);
        EXPECT_EQ(r.unitName, c.unitName);
        EXPECT_TRUE(r.progress);
        EXPECT_EQ(ovdesk::ProgressWindow()->CaptionText(), "Creating Grid from Regions");
        // The recording entry fails: its reason is shown and nothing is opened.
        EXPECT_EQ(messages.Texts().size(), 1u);
        EXPECT_TRUE(Sent("Open Table").empty());
    }
}

TEST_F(RegionToGrid, ATypedNameStaysUntilTheFieldIsEmptied) {
    std::string typed = dir / "mine.tab", kept, proposedAgain, firstProposal;
    driver.Run([&](forms::TForm &form) {
        firstProposal = Dialog(form)->FileEdit->Text().toStdString();
    });
    driver.Set("FileEdit", QString::fromStdString(typed));
    driver.Set("ColumnCombo", "Val");
    driver.Run([&](forms::TForm &form) { kept = Dialog(form)->FileEdit->Text().toStdString(); });
    driver.Set("FileEdit", "");
    // The column is already Val here; going over Name makes choosing Val a change again, which
    // brings the new proposal.
    driver.Set("ColumnCombo", "Name");
    driver.Set("ColumnCombo", "Val");
    driver.Run([&](forms::TForm &form) {
        proposedAgain = Dialog(form)->FileEdit->Text().toStdString();
    });
    driver.Click("CancelButton");
    Run(callRegiontoGrid);
    EXPECT_EQ(firstProposal, dir / "Name.tab");
    EXPECT_EQ(kept, typed);
    EXPECT_EQ(proposedAgain, dir / "Val.tab");
}

TEST_F(RegionToGrid, ACellGivingTooManyColumnsIsRefused) {
    double cell = 0;
    // This cell would give 1000 / cell = 32001 columns, one more than the limit behind the
    // message, where 1000 / 32000 = 0.03125. Seventeen digits carry the double through the text
    // unchanged.
    driver.Set("CellSize", QString::number(1000.0 / 32001, 'g', 17));
    driver.Run([&](forms::TForm &form) { cell = Dialog(form)->CellSize->Value(); });
    driver.Click("CancelButton");
    Run(callRegiontoGrid);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Cell Size must be greater than " +
                                                         ovdesk::NumberText(1000.0 / 32000)});
    // The refused value does not stay in the edit, which goes back to the proposal of 5.
    EXPECT_DOUBLE_EQ(cell, 5);
}

TEST_F(RegionToGrid, TheRealEntryGridsTheSquares) {
    std::string out = dir / "squares_grid.tab";
    driver.Set("ColumnCombo", "Val");
    driver.Set("FileEdit", QString::fromStdString(out));
    driver.Click("OkButton");
    Run(callRegiontoGrid);
    ASSERT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_EQ(Sent("Open Table"), std::vector<std::string>{"Open Table \"" + out + "\""});
    EXPECT_EQ(Sent("Map from TableInfo(0,1)").size(), 1u);
    auto *grid = reinterpret_cast<GridHeader *>(ovdesk::lib::ovOpenGrid(out.c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    int32_t kind = 0;
    double value = 0;
    const char *text = nullptr;
    // The point (300, 200) lies inside the first square, 100.125 to 500.125 by 0.5 to 400.5, whose
    // Val is 1.
    ASSERT_EQ(ovdesk::lib::ovGetGridValue(300, 200, grid, &kind, &value, &text), 0u);
    EXPECT_EQ(kind, OV_VALUE_NUMBER);
    // Within one 16-bit step of the grid's z range.
    EXPECT_NEAR(value, 1, (2.0 - 1.0) / 65534 + 1e-9);
    ovdesk::lib::ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

class RegionToGridCommaLocale : public RegionToGridBase {
protected:
    static ovhost::HostOptions Comma() {
        ovhost::HostOptions options;
        options.localDecimal = ',';
        return options;
    }
    RegionToGridCommaLocale() : RegionToGridBase(Comma()) {}
};

TEST_F(RegionToGridCommaLocale, TheBoundsReadExactly) {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    // With a decimal comma in force, a bound such as 100.125 read with the wrong mark would lose
    // its fraction or grow a thousandfold.
    driver.Run([&](forms::TForm &form) {
        xmin = Dialog(form)->XMin, xmax = Dialog(form)->XMax;
        ymin = Dialog(form)->YMin, ymax = Dialog(form)->YMax;
    });
    driver.Click("CancelButton");
    Run(callRegiontoGrid);
    EXPECT_EQ(xmin, 100.125);
    EXPECT_EQ(xmax, 1100.125);
    EXPECT_EQ(ymin, 0.5);
    EXPECT_EQ(ymax, 400.5);
}

} // namespace
