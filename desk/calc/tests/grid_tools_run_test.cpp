// The grid tool dialogs end to end: ovdesk.so loaded by the host's macro program, the grid
// selected in the Grid Manager, its "&Tools" items opening the dialogs through their openers,
// and the real spatial library writing what they send.
#include <QFileInfo>

#include <fstream>
#include <iterator>

#include "desk_run_fixture.h"
#include "ovforms/controls.h"
#include "ovwin/message_box.h"

namespace {

using desktest::TopLevel;

// A test makes its grids, selects one in the Grid Manager, queues the dialog's steps and then
// calls Choose, which runs the menu item with those steps. Selection comes first because the
// dialogs open on the manager's current grid.
class GridToolsRun : public desktest::DeskRun {
protected:
    void SelectFirstGrid() {
        QWidget *manager = TopLevel("GridManager");
        ASSERT_NE(manager, nullptr);
        auto *list = manager->findChild<forms::TListBox *>("CheckNListBox1");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->ScriptSet("#0", nullptr));
    }
    void ExpectCleanRun() {
        EXPECT_TRUE(driver().TakeFailures().isEmpty())
            << driver().Failures().join("\n").toStdString();
        // This demands that no message was shown at all, so it does not suit a run that answers
        // one; the reprojection test checks the driver's failures by itself.
        EXPECT_EQ(MessagesShown(), "");
    }
    // The front table is the grid written under name, mapped in the front window.
    void ExpectMapped(const std::string &tab) {
        // Both paths are put in upper case, so a difference in letter case alone does not fail the
        // test.
        EXPECT_EQ(Eval("UCase$(TableInfo(0,19))"),
                  QString::fromStdString(tab).toUpper().toStdString());
        EXPECT_EQ(Eval("TableInfo(0,3)"), "4");
        // Compares the name of the front map's first layer with the name of the table opened last,
        // which shows that the new grid is mapped and not merely opened.
        EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), Eval("TableInfo(0,1)"));
    }
    // Rises by 10 per column and 5 per row: column 2, row 1 gives 25.
    static double Ramp(int c, int r) { return 10.0 * c + 5.0 * r; }
};

TEST_F(GridToolsRun, ResizerWritesTheGridAtTheNewCellSizeAndMapsIt) {
    MakeGrid("dem", Ramp);
    SelectFirstGrid();
    driver().TakeLog();
    driver().Set("DoubleEdit1", "50");
    driver().Set("Edit3", QString::fromStdString(Out("dem_half.tab")));
    driver().Click("Button6");
    Choose("Resi&zer");
    ExpectCleanRun();
    ExpectMapped(Out("dem_half.tab"));
    GridHeader *grid =
        reinterpret_cast<GridHeader *>(ovOpenGrid(Out("dem_half.grd").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_DOUBLE_EQ(grid->cellSize, 50);
    // The source has 6 nodes 100 apart, an extent of 500, so a cell size of 50 needs at least 500
    // / 50 + 1 = 11 columns.
    EXPECT_GE(grid->ncols, 11);
    // The handle from ovOpenGrid belongs to the test and has to be closed here.
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

TEST_F(GridToolsRun, ExportWritesTheAsciiGridAndSendsNothing) {
    MakeGrid("dem", Ramp);
    SelectFirstGrid();
    // Counted before the export, so that an equal count afterwards shows that no table was opened
    // for the text file.
    const std::string tables = Eval("NumTables()");
    driver().TakeLog();
    driver().Set("RadioGroup1", "&ASCII grid export (.txt)");
    driver().Set("Edit1", QString::fromStdString(Out("dem_grid.txt")));
    driver().Click("Button2");
    Choose("&Export");
    ExpectCleanRun();
    QFileInfo written(QString::fromStdString(Out("dem_grid.txt")));
    EXPECT_TRUE(written.exists());
    EXPECT_GT(written.size(), 0);
    EXPECT_EQ(Eval("NumTables()"), tables);
}

TEST_F(GridToolsRun, ReprojectionIntoTheNextZoneWritesAndMapsTheGrid) {
    MakeGrid("dem", Ramp);
    SelectFirstGrid();
    driver().TakeLog();
    // Button5 opens the projection chooser, and the next three steps belong to that inner dialog.
    // The message about the cell size follows its closing, and Edit1 and Button2 are again those
    // of the outer dialog.
    driver().Click("Button5");
    driver().Set("Category", "Universal Transverse Mercator (WGS 84)");
    driver().Set("Members", "UTM Zone 32 (WGS 84)");
    driver().Click("Button1");
    driver().Answer(win::IDOK, "For optimal precision your cell size should");
    driver().Set("Edit1", QString::fromStdString(Out("dem_utm32.tab")));
    driver().Click("Button2");
    Choose("Re&project");
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    ExpectMapped(Out("dem_utm32.tab"));
    std::ifstream tab(Out("dem_utm32.tab"));
    std::string text((std::istreambuf_iterator<char>(tab)), std::istreambuf_iterator<char>());
    // UTM zone 32 has its central meridian at 32 * 6 - 183 = 9 degrees, latitude of origin 0 and
    // scale factor 0.9996.
    EXPECT_NE(text.find("\"m\", 9,0,0.9996"), std::string::npos) << text;
    EXPECT_FALSE(Cells(Out("dem_utm32.grd")).empty());
}

TEST_F(GridToolsRun, SplicerMergesTheProcessListAndMapsTheResult) {
    MakeGrid("a", Ramp);
    // b lies 20 above a at every node: at column 1, row 1 the values are 15 and 35, and the
    // maximum is 35.
    MakeGrid("b", [](int c, int r) { return Ramp(c, r) + 20; });
    SelectFirstGrid();
    driver().TakeLog();
    driver().Click("Button4"); // A&dd All
    driver().Set("ComboBox2", "MAXIMUM");
    driver().Set("Edit1", QString::fromStdString(Out("spliced.tab")));
    driver().Click("Button1");
    Choose("&Splicer");
    ExpectCleanRun();
    ExpectMapped(Out("spliced.tab"));
    std::vector<float> a = Cells(Out("a.grd")), spliced = Cells(Out("spliced.grd"));
    // A fatal check, since the loop below indexes both vectors by the size of a.
    ASSERT_EQ(spliced.size(), a.size());
    // Both grids lie on one lattice: the maximum is b's value everywhere.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(spliced[i], a[i] + 20, 0.01) << i;
}

} // namespace
