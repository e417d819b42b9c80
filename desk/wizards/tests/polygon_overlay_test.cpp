// The polygon overlay dialog: the tables it offers, the update column's choice, the cell
// size's silent limits, what ovcensus's entries are given, the update table closed and
// opened again around a run (also a cancelled one), the problem table and the advice.
#include <QCoreApplication>
#include <QMouseEvent>

#include <cmath>

#include "grid_tools_desk.h"
#include "ovwin/message_box.h"
#include "polygon_overlay.h"

using namespace desktest;

namespace {

// A click queued on the progress window's Cancel, once, while the overlay reports.
bool clickQueued = false;
void QueueCancelClick() {
    if (clickQueued)
        return;
    clickQueued = true;
    QWidget *button = ovdesk::ProgressWindow()->CancelButton;
    QPointF at(button->width() / 2.0, button->height() / 2.0);
    QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                        Qt::LeftButton, Qt::LeftButton,
                                                        Qt::NoModifier));
    // A release names the button that changed but no longer lists it as held, hence NoButton where
    // the press has LeftButton.
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton,
                                                        Qt::NoModifier));
}

const char *const kSquare = "Region 1\n  4\n0 0\n1000 0\n1000 800\n0 800\n";

class PolygonOverlay : public GridToolsDesk {
protected:
    void SetUp() override {
        GridToolsDesk::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the host is used.
        if (HasFatalFailure())
            return;
        // The table to update (1000 x 800), the data table, and a table without a float
        // column.
        Import("zones", "Columns 2\n  Name Char(10)\n  Share Float", kSquare, "\"all\",0\n");
        // The data region covers the west half of zones. Its value column is an Integer, while the
        // table to update needs a Float one.
        Import("pop", "Columns 2\n  Name Char(10)\n  People Integer",
               "Region 1\n  4\n0 0\n500 0\n500 800\n0 800\n", "\"west\",120\n");
        Import("blocks", "Columns 1\n  Name Char(10)", kSquare, "\"one\"\n");
        // The imports leave their own messages and statements behind; they are dropped so that the
        // tests count only what the dialog does.
        messages.Clear();
        recording.statements.clear();
        // The flag is global and outlives a test, so without this a second test that cancels would
        // never get its click.
        clickQueued = false;
    }
    static ovdesk::TpolygonOverlay *Dialog(forms::TForm &form) {
        return dynamic_cast<ovdesk::TpolygonOverlay *>(&form);
    }
    void Choose(const char *update, const char *data) {
        driver.Set("UpdateTableCombo", update);
        driver.Set("DataTableCombo", data);
    }
    // The proposed cell size is checked against this: hypot(1000, 800) = 1280.62, and a 200th of
    // it is 6.4031.
    static double Diagonal() { return std::hypot(1000.0, 800.0); }
};

TEST_F(PolygonOverlay, WithoutTablesTheDialogIsNotShown) {
    for (const char *table : {"zones", "pop", "blocks"})
        Do(std::string("Close Table ") + table);
    messages.Clear();
    Run(callPolygonOverlay);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"No Open Tables"});
    EXPECT_EQ(FormsShown(), 0);
}

TEST_F(PolygonOverlay, AnUpdateTableWithoutAFloatColumnOffersOnlyANewColumn) {
    // This adds a fourth open table, a query result, so that the list below can show it being left
    // out.
    Do("Select * From zones Into picked");
    QStringList updates;
    // The starting values are the opposite of what is expected, so the test fails if the
    // inspecting step never runs.
    bool existingEnabled = true, newChosen = false, nameEnabled = false;
    driver.Set("UpdateTableCombo", "blocks");
    driver.Run([&](forms::TForm &form) {
        updates = Items(Dialog(form)->UpdateTableCombo);
        existingEnabled = Dialog(form)->ExistingButton->isEnabled();
        newChosen = Dialog(form)->NewButton->Checked();
        nameEnabled = Dialog(form)->NewColumnEdit->isEnabled();
    });
    driver.Click("CancelButton");
    Run(callPolygonOverlay);
    // A query result has no file of its own to write into.
    EXPECT_EQ(updates, (QStringList{"zones", "pop", "blocks"}));
    EXPECT_FALSE(existingEnabled);
    EXPECT_TRUE(newChosen);
    EXPECT_TRUE(nameEnabled);
}

TEST_F(PolygonOverlay, CellSizesOutOfRangeAreRefusedSilently) {
    std::vector<double> kept;
    // One value is at the bottom and one far too large, 640.31. Both are put back to the proposed
    // 6.4031 without a message.
    for (double cell : {0.0, Diagonal() / 2}) {
        // Seventeen significant digits carry a double through text unchanged.
        driver.Set("CellSize", QString::number(cell, 'g', 17));
        driver.Run([&](forms::TForm &form) { kept.push_back(Dialog(form)->CellSize->Value()); });
    }
    driver.Click("CancelButton");
    Run(callPolygonOverlay);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    // Without this count the loop below would pass on an empty list.
    ASSERT_EQ(kept.size(), 2u);
    for (double cell : kept)
        EXPECT_NEAR(cell, Diagonal() / 200, 1e-4);
}

// Cancel at the warning has to stop the run before anything is touched: no table closed and no
// engine entry called.
TEST_F(PolygonOverlay, CancelAtTheWarningLeavesTheUpdateTableOpen) {
    Choose("zones", "pop");
    messages.Answer(win::IDCANCEL);
    driver.Click("OkButton");
    Run(callPolygonOverlay);
    EXPECT_EQ(messages.Texts().size(), 1u);
    EXPECT_TRUE(Sent("Close Table").empty());
    EXPECT_TRUE(CensusCalls().empty());
}

// The table to update is closed while the engine writes into its file and opened again afterwards.
// With the problem box ticked a second engine call follows, which writes the problem regions to a
// table of their own.
TEST_F(PolygonOverlay, ARunWritesIntoTheUpdateTableAndOpensItAgain) {
    Choose("zones", "pop");
    driver.Set("ProblemCheck", "1");
    driver.Click("OkButton");
    Run(callPolygonOverlay);
    auto calls = CensusCalls();
    ASSERT_EQ(calls.size(), 2u) << messages.Joined();
    EXPECT_EQ(calls[0][0], "ovPolygonOverlay");
    EXPECT_EQ(calls[0][1], dir / "zones.tab");
    EXPECT_EQ(calls[0][2], dir / "pop.tab");
    EXPECT_EQ(calls[0][3], "2"); // People
    EXPECT_EQ(calls[0][4], "2"); // Share
    // These are the bounds of pop's region, 0 to 500 by 0 to 800, not those of zones, which is
    // 1000 wide.
    EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 5, calls[0].begin() + 9),
              (std::vector<std::string>{"0", "0", "500", "800"}));
    // The cell size, by contrast, comes from the table to update: pop's own diagonal of 943.4
    // would give 4.717 instead of 6.4031.
    EXPECT_NEAR(std::stod(calls[0][9]), Diagonal() / 200, 1e-4);
    EXPECT_EQ(calls[1][0], "ovPolygonsException");
    EXPECT_EQ(calls[1][2], dir / "pop_problems.tab");
    EXPECT_EQ(calls[1][4], "2");
    EXPECT_EQ(calls[1][5], "2");
    EXPECT_EQ(calls[1][7], "0.0001");
    EXPECT_EQ(Sent("Close Table"), std::vector<std::string>{"Close Table zones"});
    // The order counts here: the problem table is opened first and the updated table last.
    EXPECT_EQ(Sent("Open Table"),
              (std::vector<std::string>{"Open Table \"" + dir / "pop_problems.tab" + "\"",
                                        "Open Table \"" + dir / "zones.tab" + "\""}));
    EXPECT_EQ(Sent("Map from TableInfo(0,1)").size(), 1u);
    EXPECT_EQ(Sent("Browse * from TableInfo(0,1)").size(), 1u);
    EXPECT_EQ(Eval("TableInfo(zones, 1)"), "zones");
}

TEST_F(PolygonOverlay, ANewColumnIsAddedBeforeTheRun) {
    Choose("blocks", "pop");
    driver.Set("NewColumnEdit", "Apportioned");
    driver.Click("OkButton");
    Run(callPolygonOverlay);
    // The column is added in a single statement that switches the progress bars off and on again
    // around it, before the engine is called.
    EXPECT_EQ(Sent("Set progressbars off Alter Table"),
              std::vector<std::string>{"Set progressbars off Alter Table blocks (Add Apportioned "
                                       "Float) Set progressbars on"});
    auto calls = CensusCalls();
    ASSERT_EQ(calls.size(), 1u) << messages.Joined();
    // blocks has only Name, so the added column is number 2.
    EXPECT_EQ(calls[0][4], "2");
    EXPECT_EQ(Eval("ColumnInfo(blocks, Apportioned, 3)"), "8");
}

TEST_F(PolygonOverlay, ANewColumnNameIsCheckedAgainAtOk) {
    struct Case {
        const char *name, *message;
    };
    // The name is put into the Alter Table statement as it stands, so the third case would end the
    // column list early and add a second statement. The last case takes the name of the column
    // blocks already has.
    const Case cases[] = {
        {"  ", "Cannot have a blank column name."},
        {"9lives", "Cannot start a column name with a number."},
        {"a Float) Drop Table pop", "The column name may hold only the letters A to Z, digits "
                                    "and underscores."},
        {"Name", "The column \"Name\" is already in the table. Please pick a different name."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        recording.statements.clear();
        Choose("blocks", "pop");
        driver.Set("NewColumnEdit", c.name);
        driver.Click("OkButton");
        driver.Click("CancelButton"); // the dialog stayed open
        Run(callPolygonOverlay);
        // back() on an empty list is undefined, so this has to stop the test first.
        ASSERT_FALSE(messages.Texts().empty());
        EXPECT_EQ(messages.Texts().back(), c.message);
        // A refused name must leave no trace: the table is neither altered nor closed, and the
        // engine is not called.
        EXPECT_TRUE(Sent("Set progressbars off Alter Table").empty());
        EXPECT_TRUE(Sent("Close Table").empty());
        EXPECT_TRUE(CensusCalls().empty());
    }
}

TEST_F(PolygonOverlay, CancelOnTheProgressWindowEndsTheRunAndReopens) {
    Entry<void (*)(void (*)())>(census, "fakeCensusReportUntilCancelled")(&QueueCancelClick);
    Choose("zones", "pop");
    driver.Click("OkButton");
    Run(callPolygonOverlay);
    auto calls = CensusCalls();
    ASSERT_EQ(calls.size(), 2u) << messages.Joined();
    EXPECT_EQ(calls[1][0], "cancelled");
    EXPECT_TRUE(messages.Texts().size() == 1u) << messages.Joined(); // only the warning
    // A cancelled run must still open the table it closed, or the user would lose it from the
    // host.
    EXPECT_EQ(Sent("Open Table"),
              std::vector<std::string>{"Open Table \"" + dir / "zones.tab" + "\""});
    EXPECT_EQ(Eval("TableInfo(zones, 1)"), "zones");
}

TEST_F(PolygonOverlay, AdviceCountsTheProblemRegionsAndLeavesNoTable) {
    SetCensusResults(0, 0, 3);
    Choose("zones", "pop");
    driver.Click("AdviseButton");
    driver.Click("CancelButton"); // the dialog stayed open
    Run(callPolygonOverlay);
    auto calls = CensusCalls();
    ASSERT_EQ(calls.size(), 1u) << messages.Joined();
    EXPECT_EQ(calls[0][0], "ovPolygonsException");
    EXPECT_EQ(calls[0][1], dir / "pop.tab");
    // Advice writes to a table name of its own, apart from the pop_problems of a real run, and
    // deletes it after counting.
    EXPECT_EQ(calls[0][2], dir / "pop_exception.tab");
    EXPECT_EQ(calls[0][4], "2");
    EXPECT_EQ(calls[0][5], "2");
    EXPECT_EQ(calls[0][7], "0.0001");
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"This cell size causes 3 problem regions"});
    for (const char *ending : {".tab", ".map", ".dat", ".id"})
        EXPECT_FALSE(win::FileExists(dir / (std::string("pop_exception") + ending))) << ending;
}

// A data table in another system is read through a copy in the update table's system, which
// goes after the run; the problem table is written beside the copy.
TEST_F(PolygonOverlay, ADataTableInAnotherSystemIsReadThroughACopy) {
    // The units are the same as in zones; the wider bounds alone make it another system.
    Import("far", "Columns 1\n  People Float", "Region 1\n  4\n0 0\n500 0\n500 800\n0 800\n",
           "7\n", "CoordSys NonEarth Units \"m\" Bounds (-50000, -50000) (50000, 50000)");
    recording.statements.clear();
    Choose("zones", "far");
    driver.Set("ProblemCheck", "1");
    driver.Click("OkButton");
    Run(callPolygonOverlay);
    auto calls = CensusCalls();
    ASSERT_EQ(calls.size(), 2u) << messages.Joined();
    // The copy's name is chosen during the run, so it is taken from the engine's first call and
    // the other checks are built on it.
    const std::string copy = calls[0][2];
    EXPECT_NE(copy, dir / "far.tab");
    EXPECT_EQ(copy.substr(copy.size() - 4), ".tab");
    EXPECT_EQ(calls[1][1], copy);
    EXPECT_EQ(calls[1][3], Eval("TableInfo(zones, 29)"));
    ASSERT_EQ(Sent("Commit Table far As").size(), 1u);
    EXPECT_EQ(Sent("Commit Table far As")[0],
              "Commit Table far As \"" + copy + "\" CoordSys  Table zones");
    EXPECT_FALSE(win::FileExists(copy));
    const std::string problems = copy.substr(0, copy.size() - 4) + "_problems";
    EXPECT_EQ(Sent("Open Table \"" + problems + ".tab\"").size(), 1u);
    // Counts down because closing a table moves the later ones to lower numbers; going up would
    // skip the one after it.
    for (int i = std::stoi(Eval("NumTables()")); i >= 1; --i)
        if (Eval("TableInfo(" + std::to_string(i) + ", 19)") == problems + ".tab")
            Do("Close Table TableInfo(" + std::to_string(i) + ", 1)");
    // The problem table lies beside the copy and is meant to stay for the user, so the test
    // removes its files itself, once the table is closed.
    for (const char *ext : {".tab", ".dat", ".map", ".id", ".ind"})
        if (win::FileExists(problems + ext))
            win::DeleteFile(problems + ext);
}

} // namespace
