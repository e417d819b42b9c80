// The predictive analysis dialog in-process over the recording ovaffinity: the grid sheet,
// the teaching table and its class column, the weighting and the call it makes.
#include <gtest/gtest.h>

#include "affinity_desk.h"
#include "ovwin/message_box.h"
#include "predictive_analysis_form.h"

using namespace desktest;
using ovdesk::TPredictiveAnalysis;

namespace {

// Exercises the predictive analysis dialog and the single library call it leads to. Some tests
// build the form and work its controls directly; the others queue driver steps and message answers
// and then enter through callPA. The queue has to be complete and in order before callPA, since
// the test regains control only when that call returns. Results are read from the recorded library
// call, the messages shown and the statements sent to the host.
class Predictive : public AffinityDesk {
protected:
    // A teaching table of three rows with an integer class column, and one without.
    void Tables() {
        // The / binds tighter than +, so each path is joined first and then set between the
        // quotes.
        Setup("Create Table notes (Name Char(10), Area Float) File \"" + dir / "notes.tab" + "\"");
        Setup("Create Table teach (Name Char(10), Class Integer) File \"" + dir / "teach.tab" + "\"");
        for (int i = 1; i <= 3; ++i)
            Setup("Insert Into teach (Name, Class) Values (\"r\", " + std::to_string(i) + ")");
        // Without this commit the OK button would first ask about unsaved edits, as a later test
        // shows.
        Setup("Commit Table teach");
    }
    // Two numeric grids and a classified one between them.
    void Grids() {
        AddGrid(dir / "a.grd", 0, 0, 100, 100);
        AddGrid(dir / "c.grc", 0, 0, 10, 10, OV_GRID_CLASSIFIED);
        AddGrid(dir / "b.grd", 50, -20, 150, 80);
    }
    // The leading 2 counts the grids passed, and the classified one is not among them. The bounds
    // are the union of the two: 0 from the left of a, -20 from the bottom of b, 150 from the right
    // of b and 100 from the top of a.
    std::string Expected(const std::string &weights, int32_t mode) {
        return "ovPotentialFunctionsGRD(2|" + dir / "a.grd" + "," + dir / "b.grd" + "|" +
               dir / "teach.tab" + "|2|" + weights + "|2|0,-20,150,100|0|" + std::to_string(mode) +
               "|" + dir / "out.tab" + "|progress)";
    }
};

TEST_F(Predictive, NoNumericGridOpensNoDialog) {
    AddGrid(dir / "c.grc", 0, 0, 10, 10, OV_GRID_CLASSIFIED);
    callPA();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"No Open Numeric Grids."});
    EXPECT_EQ(Calls(), "");
}

TEST_F(Predictive, TheSheetNamesTheOutputBesideTheFirstGridAndShowsWeightsForUser) {
    AddGrid("/d/a.grd", 0, 0, 100, 100);
    AddGrid("/d/b.grd", 0, 0, 100, 100);
    TPredictiveAnalysis dialog(nullptr);
    ASSERT_TRUE(dialog.ListGrids());
    dialog.Show();
    // The folder comes from the first grid; only the file name is fixed.
    EXPECT_EQ(dialog.Edit2->Text().toStdString(), "/d/ClassificationResults.tab");
    forms::TvaSpread &sheet = *dialog.vaSpread1;
    ASSERT_EQ(sheet.MaxRows(), 2);
    EXPECT_EQ(sheet.GetText(1, 1), "1");
    // Without the preference of path names the file name stands.
    EXPECT_EQ(sheet.GetText(2, 2).toStdString(), "b.grd");
    EXPECT_EQ(sheet.GetText(3, 1), "1");
    // Hidden column 4 carries the address of the grid's header as a decimal number, and it is
    // compared as 64 bits so that a shortened pointer would show.
    EXPECT_EQ(sheet.GetText(4, 2).toULongLong(),
              reinterpret_cast<uintptr_t>(&grids[1].header)) << "the whole address";
    EXPECT_TRUE(sheet.ColHidden(3));
    EXPECT_TRUE(sheet.ColHidden(4));
    // Taken while the weight column is hidden, as the full width of the name column.
    const int hiddenWidth = sheet.ColWidth(2);

    ASSERT_TRUE(dialog.RadioGroup1->ScriptSet("&User ", nullptr));
    EXPECT_FALSE(sheet.ColHidden(3));
    // The name column gives up just as much as the weight column takes, so the total stays the
    // same, and hiding the weights gives it back.
    EXPECT_EQ(sheet.ColWidth(2) + sheet.ColWidth(3), hiddenWidth);
    ASSERT_TRUE(dialog.RadioGroup1->ScriptSet("N&one", nullptr));
    EXPECT_TRUE(sheet.ColHidden(3));
    EXPECT_EQ(sheet.ColWidth(2), hiddenWidth);
    ASSERT_TRUE(dialog.RadioGroup1->ScriptSet("&Statistical", nullptr));
    EXPECT_TRUE(sheet.ColHidden(3));
    EXPECT_TRUE(sheet.ColHidden(4));
}

TEST_F(Predictive, AClassColumnIsAnIntegerColumnOfTheTeachingTable) {
    Grids();
    Tables();
    TPredictiveAnalysis dialog(nullptr);
    ASSERT_TRUE(dialog.ListGrids());
    dialog.Show();
    EXPECT_EQ(dialog.ComboBox1->Items(), (QStringList{"notes", "teach"}));
    EXPECT_EQ(dialog.ComboBox1->Text(), "notes");
    // Name is text and Area is a float, so notes offers no class column and the second box stays
    // empty and disabled.
    EXPECT_EQ(dialog.ComboBox2->Count(), 0);
    EXPECT_FALSE(dialog.ComboBox2->isEnabled());
    ASSERT_TRUE(dialog.ComboBox1->ScriptSet("teach", nullptr));
    EXPECT_EQ(dialog.ComboBox2->Items(), QStringList{"Class"});
    EXPECT_TRUE(dialog.ComboBox2->isEnabled());
    ASSERT_TRUE(dialog.ComboBox1->ScriptSet("notes", nullptr));
    EXPECT_FALSE(dialog.ComboBox2->isEnabled());
}

TEST_F(Predictive, OkPassesTheTickedGridsTheirUnionAndTheWeightsOfTheMode) {
    Grids();
    Tables();
    struct Case {
        const char *item;
        int32_t mode;
        const char *weights;
    } cases[] = {{"N&one", 2, "1,1"}, {"&Statistical", 0, "1,1"}, {"&User ", 1, "2.5,0.5"}};
    // The order of the cases matters: "N&one" runs first, while out.tab does not exist yet, and
    // the check further down relies on that.
    for (const Case &c : cases) {
        // Statistics of every row of the teaching table and two more.
        SetEngine(0, 5);
        // Leaves only this round's statements, so that indexes 0 and 1 below belong to it.
        recording.statements.clear();
        driver.Set("ComboBox1", "teach");
        driver.Set("RadioGroup1", c.item);
        // The weights are typed in every mode, but only "&User " passes them on; the other two
        // modes must still send 1,1.
        driver.Run([](forms::TForm &form) {
            auto *sheet = form.findChild<forms::TvaSpread *>("vaSpread1");
            ASSERT_NE(sheet, nullptr);
            sheet->SetText(3, 1, "2.5");
            sheet->SetText(3, 2, "0.5");
        });
        // Given without an extension; the expected call and the opened table both have out.tab.
        driver.Set("Edit2", QString::fromStdString(dir / "out"));
        driver.Click("OkButton");
        if (std::string(c.item) != "N&one")
            messages.Answer(win::IDYES); // the table of the last run is overwritten
        callPA();
        EXPECT_EQ(DriverFailures(), "") << c.item;
        EXPECT_EQ(Calls(), Expected(c.weights, c.mode)) << c.item;
        ASSERT_GE(recording.statements.size(), 2u) << c.item;
        EXPECT_EQ(recording.statements[0], "Open Table \"" + dir / "out.tab" + "\"");
        EXPECT_EQ(recording.statements[1], "Map from tableinfo(0,1)");
        // The run left out open in the host, and the next round writes and opens the same table
        // again.
        Setup("Close Table out");
        messages.Clear();
    }
}

TEST_F(Predictive, UnsavedEditsOfTheTeachingTableAreCommittedUnlessTheUserCancels) {
    Grids();
    Tables();
    // Not committed, so the table has pending edits when OK is clicked.
    Setup("Insert Into teach (Name, Class) Values (\"r\", 4)");
    driver.Set("ComboBox1", "teach");
    driver.Set("Edit2", QString::fromStdString(dir / "out.tab"));
    driver.Click("OkButton");
    // Answers the question of the first OK click. Cancel returns to the dialog, which the Run step
    // confirms, and the second click asks again and gets IDOK.
    messages.Answer(win::IDCANCEL);
    bool stayed = false;
    driver.Run([&](forms::TForm &form) { stayed = form.objectName() == "PredictiveAnalysis"; });
    driver.Click("OkButton");
    messages.Answer(win::IDOK);
    callPA();
    EXPECT_EQ(DriverFailures(), "");
    EXPECT_TRUE(stayed);
    // The two questions (the recording engine's plain table then cannot be mapped).
    ASSERT_GE(messages.Texts().size(), 2u) << messages.Joined();
    EXPECT_NE(messages.Texts()[0].find("Table has unsaved Edits."), std::string::npos);
    EXPECT_NE(messages.Texts()[1].find("Table has unsaved Edits."), std::string::npos);
    ASSERT_GE(recording.statements.size(), 1u);
    // The commit is the first statement sent, ahead of anything that opens the result.
    EXPECT_EQ(recording.statements[0], "Set progressbars off Commit Table teach Set progressbars on");
    // Committed before the library read it: four rows, statistics of six.
    EXPECT_EQ(Calls().find("ovPotentialFunctionsGRD(2|"), 0u);
}

TEST_F(Predictive, AClearedUseMarkLeavesTheGridOutAndAFailureKeepsTheDialog) {
    Grids();
    Tables();
    // The non-zero first argument makes the library call fail, where the successful runs above
    // pass 0.
    SetEngine(901, 5);
    driver.Set("ComboBox1", "teach");
    driver.Run([](forms::TForm &form) {
        // Column 1 holds the use mark, so row 2, which is b.grd, is left out.
        form.findChild<forms::TvaSpread *>("vaSpread1")->SetText(1, 2, "0");
    });
    driver.Set("Edit2", QString::fromStdString(dir / "out.tab"));
    driver.Click("OkButton");
    bool stayed = false;
    driver.Run([&](forms::TForm &form) { stayed = form.objectName() == "PredictiveAnalysis"; });
    driver.Click("CancelButton");
    callPA();
    EXPECT_EQ(DriverFailures(), "");
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("At least two grids"), std::string::npos) << messages.Joined();
    // The call is still made with one grid, as its leading count of 1 shows. The dialog does not
    // stop it beforehand; the complaint about two grids follows the failed call.
    const std::string prefix = "ovPotentialFunctionsGRD(1|" + dir / "a.grd" + "|";
    EXPECT_EQ(Calls().substr(0, prefix.size()), prefix);
    // After a failure no result table is opened or mapped.
    EXPECT_TRUE(recording.statements.empty());
}

class PredictiveWithoutEngine : public AffinityDesk {
protected:
    // Starts the desk on the "isoline" directory, from which ovaffinity cannot be loaded.
    PredictiveWithoutEngine() : AffinityDesk("isoline") {}
};

TEST_F(PredictiveWithoutEngine, AMissingLibraryIsNamedAndTheDialogCloses) {
    AddGrid(dir / "a.grd", 0, 0, 100, 100);
    AddGrid(dir / "b.grd", 0, 0, 100, 100);
    Setup("Create Table teach (Name Char(10), Class Integer) File \"" + dir / "teach.tab" + "\"");
    driver.Set("Edit2", QString::fromStdString(dir / "out.tab"));
    // The last step queued: no Cancel follows, so the dialog has to close by itself after the
    // message. An engine that fails keeps it open instead.
    driver.Click("OkButton");
    callPA();
    EXPECT_EQ(DriverFailures(), "");
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error loading ovaffinity.DLL"});
    EXPECT_TRUE(recording.statements.empty());
}

} // namespace
