// The grid tool dialogs in-process over the recording spatial library of the test program
// directory "full": what each dialog shows for its grid, what it refuses, and the arguments
// and results of its call.
#include <gtest/gtest.h>

#include <QRadioButton>

#include <fstream>

#include "calc_desk.h"
#include "convert_grd_form.h"
#include "grid_export_form.h"
#include "grid_tool_parts.h"
#include "ovforms/layout_check.h"
#include "ovwin/files.h"
#include "ovwin/message_box.h"
#include "projection_form.h"
#include "reproject_form.h"
#include "resize_form.h"
#include "splicer_form.h"

using namespace desktest;

namespace {

// Dialogs are built directly and driven through their controls, while the spatial library is a
// fake that notes its calls as text. A test sets the fake's next result, clears the recorded
// calls, statements and messages, clicks, and compares what was recorded. Clearing just before the
// click matters, because building and showing a dialog may leave records of its own.
class GridTools : public CalcDesk {
protected:
    forms::ModalDriver &driver = forms::ModalDriver::Instance();

    void SetUp() override {
        CalcDesk::SetUp();
        // Sets the fake back to success without output and to no grid refused, so that no test
        // depends on what an earlier one set.
        SetToolResult(0, false);
        Terra<void (*)(const char *, uint32_t)>("fakeTerraSetJoinable")("", 0);
    }
    // result is what the tool calls return; writes tells the fake to create the output file as
    // well, which is how a test can see whether the dialog deletes it.
    void SetToolResult(uint32_t result, bool writes) {
        Terra<void (*)(uint32_t, int32_t)>("fakeTerraSetToolResult")(result, writes ? 1 : 0);
    }
    void SetEstimate(std::initializer_list<double> values) {
        std::vector<double> nine(values);
        // The fake is handed a bare pointer to nine doubles, so a shorter list is filled up with
        // zeros: six values given leave three zeros at the end.
        nine.resize(9);
        Terra<void (*)(const double *)>("fakeTerraSetEstimate")(nine.data());
    }
    static bool Enabled(forms::TRadioGroup *group, int item) {
        return group->Button(item)->isEnabled();
    }
    void ExpectNoFailures() {
        EXPECT_EQ(DriverFailures(), "");
        // A step still pending means that a dialog or message the test expected never came up.
        EXPECT_EQ(driver.Pending(), 0u);
    }
    // The messages shown since the last look, joined by lines; taken.
    std::string Shown() {
        std::string joined;
        for (const std::string &text : messages.Texts())
            joined += text + "\n";
        messages.Clear();
        return joined;
    }
    bool SentToHost(const std::string &part) {
        for (const std::string &statement : recording.statements)
            if (statement.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// ---- Export -------------------------------------------------------------------------------

TEST_F(GridTools, ExportOffersTheTypesOfTheGridsKindWithTheirNames) {
    GridHeader *classified =
        AddGrid("land.grc", 1, 0, 0, "CoordSys NonEarth Units \"m\"", OV_GRID_CLASSIFIED);
    AddGrid("dem.grd", 2);
    ovdesk::Desk().CurrentGrid = classified;
    ovdesk::TGridExport dialog(nullptr);
    dialog.Show();
    EXPECT_TRUE(forms::LayoutFaults(dialog).isEmpty())
        << forms::LayoutFaults(dialog).join("\n").toStdString();
    // A classified grid leaves items 5 to 8 enabled, and the first of them, 5, is preselected.
    for (int item = 0; item < 10; ++item)
        EXPECT_EQ(Enabled(dialog.RadioGroup1, item), item >= 5 && item <= 8) << item;
    EXPECT_EQ(dialog.RadioGroup1->ItemIndex(), 5);
    EXPECT_EQ(dialog.Edit1->Text().toStdString(), dir / "land.tab");
    EXPECT_FALSE(dialog.DoubleEdit1->isEnabled());

    // Switching to the numeric grid has to lift the restriction, move the choice back to item 0
    // and rebuild the file name from the new grid and the new type.
    ASSERT_TRUE(dialog.ComboBox1->ScriptSet("#1", nullptr));
    for (int item = 0; item < 10; ++item)
        EXPECT_TRUE(Enabled(dialog.RadioGroup1, item)) << item;
    EXPECT_EQ(dialog.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(dialog.Edit1->Text().toStdString(), dir / "dem.txt");
    ASSERT_TRUE(dialog.RadioGroup1->ScriptSet("&VRML (.wrl)", nullptr));
    EXPECT_EQ(dialog.Edit1->Text().toStdString(), dir / "dem.wrl");
    EXPECT_TRUE(dialog.DoubleEdit1->isEnabled());
    // The edit shows the number with a thousands separator and four decimals; the call recorded in
    // the next test passes it as plain -9999.
    EXPECT_EQ(dialog.DoubleEdit1->Text().toStdString(), "-9,999.0000");
    ASSERT_TRUE(dialog.RadioGroup1->ScriptSet("&TIFF (.tif)", nullptr));
    EXPECT_EQ(dialog.Edit1->Text().toStdString(), dir / "dem.tif");
    EXPECT_FALSE(dialog.DoubleEdit1->isEnabled());
    EXPECT_FALSE(dialog.Label2->isEnabled());
    // "#9" picks the item by position and not by caption. The upper-case extension is expected
    // exactly.
    ASSERT_TRUE(dialog.RadioGroup1->ScriptSet("#9", nullptr));
    EXPECT_EQ(dialog.Edit1->Text().toStdString(), dir / "dem.DEM");
}

TEST_F(GridTools, ExportPassesItsArgumentsAndDeletesAFailedOutput) {
    struct Case {
        uint32_t result;
        bool message; // ShowApiError shows a text
        bool closes;  // the dialog's modal result is set
    };
    // Result 0 closes the dialog silently. 0x20000102 shows a message and closes. 0x28000100 shows
    // nothing and leaves the dialog open. Both failures must remove the output file.
    const Case cases[] = {{0, false, true}, {0x20000102, true, true}, {0x28000100, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        // AddGrid adds to this list, so it is emptied to keep one grid per round, and CurrentGrid
        // is set anew with it.
        ovdesk::Desk().OpenGridList.clear();
        ovdesk::Desk().CurrentGrid = AddGrid("dem.grd", 1);
        ClearCalls();
        // The fake writes its file even when it reports failure; without a file there would be no
        // deletion to observe.
        SetToolResult(c.result, true);
        ovdesk::TGridExport dialog(nullptr);
        dialog.Show();
        const std::string out = dir / "out.txt";
        dialog.Edit1->SetText(QString::fromStdString(out));
        recording.statements.clear();
        messages.Clear();
        dialog.Button2->Click();
        ExpectNoFailures();
        EXPECT_EQ(Shown().empty(), !c.message);
        // The record holds the source grid, the type's index 0, the output path and the number
        // from DoubleEdit1, parted by bars.
        EXPECT_EQ(Calls(), "ovExportGrid(" + dir / "dem.grd" + "|0|" + out + "|-9999);");
        EXPECT_EQ(win::FileExists(out), c.result == 0);
        EXPECT_EQ(dialog.ModalResult() != forms::mrNone, c.closes);
        EXPECT_TRUE(recording.statements.empty());
        // Removes the successful round's file, so that it cannot be taken for output of the next
        // round.
        win::DeleteFile(out);
    }
}

// ---- Resize -------------------------------------------------------------------------------

TEST_F(GridTools, ResizeRefusesCellSizesBeyondTheLatticeAndShowsSizes) {
    GridHeader *big = AddGrid("dem.grd", 1);
    // 1000 columns over 9990 and 500 rows over 4990 both give a cell size of 10.
    big->ncols = 1000;
    big->nrows = 500;
    big->xmax = 9990;
    big->ymax = 4990;
    big->bytesPerValue = 2;
    GridHeader *small = AddGrid("small.grd", 2);
    small->ncols = small->nrows = 100;
    small->xmax = small->ymax = 990;
    small->bytesPerValue = 2;
    ovdesk::Desk().CurrentGrid = big;
    ovdesk::TResizerForm dialog(nullptr);
    dialog.Show();
    EXPECT_TRUE(forms::LayoutFaults(dialog).isEmpty());
    EXPECT_EQ(dialog.Edit3->Text().toStdString(), dir / "dem_Resized.tab");
    messages.Clear();
    ASSERT_TRUE(dialog.DoubleEdit1->ScriptSet("0.2", nullptr));
    // The limit follows from the longer side: 9990 / 0.3122 is about 32000 cells.
    EXPECT_EQ(Shown(), "Cell Size must be greater than 0.3122\n");
    // A refused entry puts the former value back.
    EXPECT_DOUBLE_EQ(dialog.DoubleEdit1->Value(), 10);
    // ceil(extent / s + 1) is 2 at least for any extent: a large size is taken.
    ASSERT_TRUE(dialog.DoubleEdit1->ScriptSet("5000", nullptr));
    EXPECT_EQ(Shown(), "");
    // Worked out: 9990 / 5000 + 1 = 2.998 rounds up to 3 columns, and 4990 / 5000 + 1 = 1.998
    // rounds up to 2 rows.
    EXPECT_EQ(dialog.Panel2->Text().toStdString(), "3 x 2");
    ExpectNoFailures();

    ASSERT_TRUE(dialog.ComboBox1->ScriptSet("#1", nullptr));
    // 100 x 100 nodes of 2 bytes are 20000 bytes. The panels must follow the newly chosen grid,
    // not the size entered for the old one.
    EXPECT_EQ(dialog.Panel3->Text().toStdString(), "20 k");
    EXPECT_EQ(dialog.Panel2->Text().toStdString(), "100 x 100");
    EXPECT_EQ(dialog.Panel6->Text().toStdString(), "10.0000");
    ASSERT_TRUE(dialog.DoubleEdit1->ScriptSet("20", nullptr));
    // 990 / 20 + 1 = 50.5 rounds up to 51 nodes a side; 51 * 51 * 2 = 5202 bytes are then shown as
    // 6 k, also rounded up.
    EXPECT_EQ(dialog.Panel2->Text().toStdString(), "51 x 51");
    EXPECT_EQ(dialog.Panel3->Text().toStdString(), "6 k");
    ExpectNoFailures();
}

TEST_F(GridTools, ResizeOpensAndMapsTheOutputAndKeepsAFailedOne) {
    ovdesk::Desk().CurrentGrid = AddGrid("dem.grd", 1);
    // Unlike the export, a failed resize leaves its output file in place. The dialog closes in
    // both rounds, but the table is opened after success alone.
    for (uint32_t result : {0u, 0x20000102u}) {
        SCOPED_TRACE(result);
        ClearCalls();
        SetToolResult(result, true);
        ovdesk::TResizerForm dialog(nullptr);
        dialog.Show();
        ASSERT_TRUE(dialog.DoubleEdit1->ScriptSet("20", nullptr));
        recording.statements.clear();
        messages.Clear();
        dialog.Button6->Click();
        ExpectNoFailures();
        const std::string out = dir / "dem_Resized.tab";
        EXPECT_EQ(Calls(), "ovResizeGrid(" + dir / "dem.grd" + "|20|" + out + ");");
        EXPECT_TRUE(win::FileExists(out));
        // The stand-in cannot open the fake's output: only the statement is on record.
        EXPECT_EQ(SentToHost("Open Table \"" + out + "\""), result == 0);
        if (result != 0) {
            EXPECT_NE(Shown(), "");
        }
        EXPECT_NE(dialog.ModalResult(), forms::mrNone);
        // Without this the second round would find the first round's file and prove nothing about
        // its own.
        win::DeleteFile(out);
    }
}

// ---- Reprojection -------------------------------------------------------------------------

class Reprojection : public GridTools {
protected:
    std::unique_ptr<ovdesk::TReproject> dialog;
    void SetUp() override {
        GridTools::SetUp();
        ovdesk::Desk().CurrentGrid = AddGrid("dem.grd", 1);
        AddGrid("other.grd", 2);
        // The first four values span 1000 by 500 in the new system; 40 and 10 are the largest and
        // smallest cell size that the range panel and the message show.
        SetEstimate({1000, 0, 500, 0, 40, 10});
        // The chooser is handed over as a unique_ptr, so the reprojection dialog owns it and it
        // goes when the dialog goes.
        dialog = std::make_unique<ovdesk::TReproject>(
            nullptr, std::make_unique<ovdesk::TProjection>(nullptr, ProjectionFile()));
        dialog->Show();
    }
    void TearDown() override {
        // The dialog goes first, while the desk and the grids it was opened on still exist.
        dialog.reset();
        GridTools::TearDown();
    }
    std::string ProjectionFile() {
        const std::string path = dir / "choices.prj";
        // The unnamed stream is closed at the end of this statement, so the file is complete when
        // the path is returned. Lines in dashes open a category. The two planes differ in their
        // last number, which the dialog shows as U.S. Survey Feet for 8 and Meters for 7.
        std::ofstream(path) << "\"--- Plane ---\"\n\"Survey plane\", 0, 8\n\"Odd plane\", 0, 7\n"
                               "\"--- Longitude / Latitude ---\"\n"
                               "\"Longitude / Latitude (WGS 84)\", 1, 104\n";
        return path;
    }
    // Chooses a member in the projection chooser, answers the range message.
    void Choose(const char *category, const char *member) {
        // The chooser's steps are queued before Button5 is clicked, because that click does not
        // return until the chooser has closed. Messages are cleared in between, so the range text
        // found afterwards belongs to this choice.
        driver.Set("Category", category);
        driver.Set("Members", member);
        driver.Click("Button1");
        messages.Clear();
        dialog->Button5->Click();
        ExpectNoFailures();
        EXPECT_NE(Shown().find("range between a minium of: 10.0000\nand a maximum of: 40.0000"),
                  std::string::npos);
    }
};

TEST_F(Reprojection, TheEstimateSetsTheRangeUnitsAndDimensions) {
    EXPECT_TRUE(forms::LayoutFaults(*dialog).isEmpty());
    EXPECT_EQ(dialog->Panel3->Text().toStdString(), "Choose a Projection!");
    EXPECT_FALSE(dialog->DoubleEdit1->isEnabled());
    EXPECT_EQ(dialog->Edit1->Text().toStdString(), dir / "dem_Reproject.tab");
    Choose("Plane", "Survey plane");
    EXPECT_EQ(dialog->Panel4->Text().toStdString(), "10.0000 to 40.0000");
    EXPECT_EQ(dialog->Label10->text().toStdString(), "U.S. Survey Feet");
    // The cell size starts at the estimate's maximum of 40: 1000 / 40 + 1 = 26 columns, and 500 /
    // 40 + 1 = 13.5 rounds up to 14 rows.
    EXPECT_EQ(dialog->Panel6->Text().toStdString(), "26 x 14");
    EXPECT_TRUE(dialog->DoubleEdit1->isEnabled());
    // Entries may go beyond the advised range, down to half its minimum (10 / 2 = 5) and up to
    // twice its maximum (40 * 2 = 80), both ends included. 4.9 and 80.1 lie just outside.
    for (const char *accepted : {"5", "80"}) {
        ASSERT_TRUE(dialog->DoubleEdit1->ScriptSet(accepted, nullptr));
        EXPECT_EQ(dialog->DoubleEdit1->Value(), std::stod(accepted));
    }
    EXPECT_EQ(Shown(), "");
    ASSERT_TRUE(dialog->DoubleEdit1->ScriptSet("4.9", nullptr));
    EXPECT_EQ(Shown(), "Cell Size must be greater than 5.0000\n");
    ASSERT_TRUE(dialog->DoubleEdit1->ScriptSet("80.1", nullptr));
    EXPECT_EQ(Shown(), "Cell Size must be less than 80.0000\n");
    // The refused 80.1 falls back to 80, the last entry taken, and not to the initial 40.
    EXPECT_EQ(dialog->DoubleEdit1->Value(), 80);
    ExpectNoFailures();
    // Another grid: the projection must be chosen again.
    ASSERT_TRUE(dialog->ComboBox1->ScriptSet("#1", nullptr));
    EXPECT_EQ(dialog->Panel3->Text().toStdString(), "Choose a Projection!");
    EXPECT_EQ(dialog->Edit1->Text().toStdString(), dir / "other_Reproject.tab");
    dialog->Button2->Click();
    EXPECT_EQ(Shown(), "Please choose a new projection!\n");
    ExpectNoFailures();
}

TEST_F(Reprojection, UnitsNamesAndTheGridsOwnSystem) {
    EXPECT_EQ(ovdesk::UnitsDisplayName("survey ft"), "U.S. Survey Feet");
    EXPECT_EQ(ovdesk::UnitsDisplayName("degree"), "Degrees");
    // A unit name without a display name gives a fixed text and not an error.
    EXPECT_EQ(ovdesk::UnitsDisplayName("xyz"), "Unavailable");
    Choose("Plane", "Odd plane");
    EXPECT_EQ(dialog->Label10->text().toStdString(), "Meters");
    // The grid's own clause, compared exactly.
    static std::string own;
    // coordSys receives a bare pointer into this string. Being static, the string outlives the
    // test body, so the pointer still holds good during teardown.
    own = dialog->NewClause();
    ovdesk::Desk().OpenGridList[0]->coordSys = own.data();
    dialog->Button2->Click();
    EXPECT_EQ(Shown(), "Please select a different projection!\n");
    ExpectNoFailures();
    // The refusal must come before the library is called, not from its result.
    EXPECT_EQ(Calls().find("ovReprojectGrid"), std::string::npos);
}

TEST_F(Reprojection, APlainReprojectionNumberIsShownAsItselfAndTheOutputDeleted) {
    Choose("Plane", "Survey plane");
    ClearCalls();
    // 4301 is a small plain number, unlike the 0x2... results used in the other tests. The message
    // has to give it as it stands, followed by its text.
    SetToolResult(4301, true);
    dialog->Button2->Click();
    ExpectNoFailures();
    const std::string shown = Shown();
    EXPECT_EQ(
        shown.rfind("The grid reprojection failed with error 4301:\nThe grid to reproject", 0), 0u)
        << shown;
    EXPECT_EQ(shown.find("Extended Error Value"), std::string::npos) << shown;
    const std::string out = dir / "dem_Reproject.tab";
    // The last argument is 40 because the cell size was left at the value the estimate had set.
    EXPECT_EQ(Calls(), "ovReprojectGrid(" + dir / "dem.grd" + "|" + out + "|" +
                           dialog->NewClause() + "|40);");
    EXPECT_FALSE(win::FileExists(out));
    EXPECT_NE(dialog->ModalResult(), forms::mrNone);
}

// ---- Splicer ------------------------------------------------------------------------------

class Splicer : public GridTools {
protected:
    std::unique_ptr<ovdesk::TGridSplicerForm> dialog;
    void Open() {
        dialog = std::make_unique<ovdesk::TGridSplicerForm>(nullptr);
        dialog->Show();
    }
    void TearDown() override {
        dialog.reset();
        GridTools::TearDown();
    }
    QStringList Process() { return dialog->ListBox2->Items(); }
};

TEST_F(Splicer, TheListsFollowTheStartGridAndJoinability) {
    ovdesk::Desk().LastDirectory = dir / "";
    AddGrid("start.grd", 1);
    AddGrid("a.grd", 2);
    AddGrid("alien.grd", 3);
    AddGrid("b.grd", 4);
    // The fake reports grids with "alien" in their name as not joinable, by a nonzero code.
    Terra<void (*)(const char *, uint32_t)>("fakeTerraSetJoinable")("alien", 0x080002C8);
    Open();
    EXPECT_TRUE(forms::LayoutFaults(*dialog).isEmpty());
    EXPECT_EQ(dialog->Edit1->Text().toStdString(), dir / "SplicedGrid.tab");
    EXPECT_EQ(dialog->Label5->text().toStdString(), "Overlapping areas are calculated by AVERAGE");
    // start, a and b remain of the four grids; the start grid itself stays listed.
    EXPECT_EQ(dialog->ListBox1->Count(), 3);
    EXPECT_EQ(dialog->ListBox1->IndexOf("alien.grd"), -1);
    // The failed check on the alien grid is an expected outcome and must not be left behind as the
    // desk's last error.
    EXPECT_EQ(ovdesk::Desk().LastResultCode, 0u);
    dialog->Button4->Click(); // A&dd All
    ASSERT_EQ(Process().size(), 3);
    EXPECT_EQ(Process()[1], "a.grd");
    // Adding a listed grid again, removing the first entry: nothing changes.
    ASSERT_TRUE(dialog->ListBox1->ScriptSet("dblclick:#1", nullptr));
    dialog->ListBox2->SetItemIndex(0);
    dialog->Button5->Click();
    EXPECT_EQ(Process().size(), 3);
    // A new start grid empties the process list down to it.
    ASSERT_TRUE(dialog->ComboBox1->ScriptSet("#1", nullptr));
    EXPECT_EQ(Process(), QStringList{"a.grd"});
}

TEST_F(Splicer, DraggingReordersBehindTheFirstEntry) {
    AddGrid("start.grd", 1);
    AddGrid("a.grd", 2);
    AddGrid("b.grd", 3);
    AddGrid("c.grd", 4);
    Open();
    dialog->Button4->Click();
    const QString start = "start.grd"; // as the Grid Manager lists it
    ASSERT_EQ(Process(), (QStringList{start, "a.grd", "b.grd", "c.grd"}));
    // The dragged entry ends up at the index it is dropped on: a.grd leaves position 1, b.grd and
    // c.grd move up, and a.grd lands at 3.
    ASSERT_TRUE(dialog->ListBox2->ScriptSet("drag:#1>#3", nullptr));
    EXPECT_EQ(Process(), (QStringList{start, "b.grd", "c.grd", "a.grd"}));
    // Dragged upwards, c.grd takes position 1 and pushes b.grd down.
    ASSERT_TRUE(dialog->ListBox2->ScriptSet("drag:#2>#1", nullptr));
    EXPECT_EQ(Process(), (QStringList{start, "c.grd", "b.grd", "a.grd"}));
    ASSERT_TRUE(dialog->ListBox2->ScriptSet("drag:#1>end", nullptr));
    EXPECT_EQ(Process(), (QStringList{start, "b.grd", "a.grd", "c.grd"}));
    // The start grid neither moves nor takes a drop before it.
    ASSERT_TRUE(dialog->ListBox2->ScriptSet("drag:#0>#2", nullptr));
    // Dropped on position 0, c.grd goes to position 1, the first place open to it. The drag before
    // this one leaves the list as it was.
    ASSERT_TRUE(dialog->ListBox2->ScriptSet("drag:#3>#0", nullptr));
    EXPECT_EQ(Process(), (QStringList{start, "c.grd", "b.grd", "a.grd"}));
}

TEST_F(Splicer, ModesPassTheirCodesAndResultZeroMapsTheOutput) {
    AddGrid("start.grd", 1);
    AddGrid("a.grd", 2);
    struct Case {
        const char *statistic; // null for stamping
        int32_t code;
    };
    // One case per kind of call: stamping passes code 0, and a statistic passes its own code. The
    // texts must match the combo box entries to the letter, including the blank after MEDIAN.
    for (const Case &c : {Case{nullptr, 0}, Case{"MEDIAN ", 5}, Case{"AVERAGE of MIN & MAX", 4},
                          Case{"MINIMUM", 2}}) {
        SCOPED_TRACE(c.code);
        // Each round gets a new dialog, so a mode pressed in one case does not carry over into the
        // next.
        Open();
        dialog->Button4->Click();
        if (c.statistic) {
            ASSERT_TRUE(dialog->ComboBox2->ScriptSet(c.statistic, nullptr));
            EXPECT_EQ(dialog->Label5->text().toStdString(),
                      std::string("Overlapping areas are calculated by ") + c.statistic);
        } else {
            dialog->BRVBitBtn1->Click();
            EXPECT_EQ(dialog->Label4->text().toStdString(), "Stamping &Process:");
            EXPECT_FALSE(dialog->ComboBox2->isEnabled());
        }
        const std::string out = dir / "spliced.tab";
        dialog->Edit1->SetText(QString::fromStdString(out));
        ClearCalls();
        recording.statements.clear();
        dialog->Button1->Click();
        ExpectNoFailures();
        // The grids are passed in process list order, start grid first, parted by commas and
        // followed by their count, the code and the output path.
        EXPECT_EQ(Calls(), "ovSpliceGrids(" + dir / "start.grd" + "," + dir / "a.grd" + "|2|" +
                               std::to_string(c.code) + "|" + out + ");");
        // The stand-in cannot open the fake's output: only the statement is on record.
        EXPECT_TRUE(SentToHost("Open Table \"" + out + "\""));
        messages.Clear();
    }
}

TEST_F(Splicer, AClassifiedStartGridCanOnlyBeStamped) {
    AddGrid("land.grc", 1, 0, 0, "CoordSys NonEarth Units \"m\"", OV_GRID_CLASSIFIED);
    Open();
    // Stamping is preset and the other mode's button is disabled, so the method code 0 cannot be
    // changed by that button.
    EXPECT_TRUE(dialog->BRVBitBtn1->Down());
    EXPECT_FALSE(dialog->BRVBitBtn2->isEnabled());
    EXPECT_EQ(dialog->MethodCode(), 0);
}

// ---- Conversion ---------------------------------------------------------------------------

TEST(GridConversionNames, TheProposalDropsAThreeLetterExtensionOnly) {
    // old.grd loses its extension. abc has three letters but no dot and stays whole, and a.b.grid
    // keeps its four-letter ending.
    EXPECT_EQ(ovdesk::ConvertedName("old.grd"), "old_ov2.Tab");
    EXPECT_EQ(ovdesk::ConvertedName("abc"), "abc_ov2.Tab");
    EXPECT_EQ(ovdesk::ConvertedName("a.b.grid"), "a.b.grid_ov2.Tab");
    // A separator is added just where the folder lacks one, so both spellings give the same path.
    EXPECT_EQ(ovdesk::InFolder("/data", "x"), "/data/x");
    EXPECT_EQ(ovdesk::InFolder("/data/", "x"), "/data/x");
}

TEST(GridToolParts, LatticeAndNames) {
    // 9990 / 0.2 + 1 = 49951. Fractions round up: 500 / 40 + 1 = 13.5 gives 14.
    EXPECT_EQ(ovdesk::NodeCount(9990, 0.2), 49951);
    EXPECT_EQ(ovdesk::NodeCount(1000, 40), 26);
    EXPECT_EQ(ovdesk::NodeCount(500, 40), 14);
    // A cell size of 0 gives a fixed count in place of a division by zero.
    EXPECT_EQ(ovdesk::NodeCount(500, 0), 33000);
    EXPECT_EQ(ovdesk::GridFileKilobytes(51, 51, 2), 6);
    EXPECT_EQ(ovdesk::SuffixedTab("/data/dem.tab", "_Trim.tab"), "/data/dem_Trim.tab");
}

} // namespace
