// The classified grid filter dialog in-process: a program directory of the test's own holds a
// recording ClassSieve and Vectorize (or lacks one of them); the host records its statements.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialog_openers.h"
#include "grid_filter_form.h"
#include "isoline_desk.h"

using namespace desktest;
using ovdesk::TGridFilter;

namespace {

namespace fs = std::filesystem;

// Checks the filter dialog by comparing text logs. SetUp copies the two recording libraries into a
// program directory of the test's own and names their log file in the environment; a click on
// Button5 makes the dialog load them from there. Log then returns what they wrote, "+" for a load,
// "-" for an unload and a line for the filter call, which Call builds for comparison. Shown
// prepares the grids and the dialog that most tests start from.
class GridFilter : public IsolineDesk {
protected:
    // program ends in a slash because a test appends library names to it directly.
    std::string program, log;

    void SetUp() override {
        IsolineDesk::SetUp();
        program = dir / "program/";
        log = dir / "sieve.log";
        fs::create_directories(program);
        // The environment belongs to the whole process, so a value set here would reach later
        // tests if TearDown did not remove it.
        setenv("OV_FAKE_SIEVE_LOG", log.c_str(), 1);
        unsetenv("OV_FAKE_SIEVE_RESULT");
        Provide("ClassSieve.so");
        Provide("Vectorize.so");
        ovdesk::Desk().ProgramDirectory = program;
    }
    void TearDown() override {
        unsetenv("OV_FAKE_SIEVE_LOG");
        unsetenv("OV_FAKE_SIEVE_RESULT");
        IsolineDesk::TearDown();
    }
    void Provide(const std::string &file) {
        // Overwriting lets a test provide a library again. A failed copy throws and so fails the
        // test.
        fs::copy_file(fs::path(OV_DESK_FAKES) / "sieve" / file, fs::path(program) / file,
                      fs::copy_options::overwrite_existing);
    }
    std::string Log() {
        std::ifstream in(log);
        std::stringstream text;
        // A log that was not created gives an empty string, which the tests read as no library
        // having been loaded.
        text << in.rdbuf();
        return text.str();
    }
    std::unique_ptr<TGridFilter> Shown() {
        // The order matters: the tests expect dem.grd at index 0 of OpenGridList, cover.grc at 1
        // and soil.grc at 2. The dialog's list leaves out the numeric grid, so its row 0 is index
        // 1.
        AddGrid("dem.grd");
        AddGrid("cover.grc", 0, 0, OV_GRID_CLASSIFIED);
        AddGrid("soil.grc", 0, 0, OV_GRID_CLASSIFIED);
        // The numeric grid is current: the first classified grid is chosen.
        ovdesk::Desk().CurrentGrid = ovdesk::Desk().OpenGridList[0];
        auto dialog = std::make_unique<TGridFilter>(nullptr);
        dialog->Show();
        return dialog;
    }
    // Builds the log line for cover.grc and its proposed output. The two numbers are given as the
    // text the library prints, for example "10" and "0".
    std::string Call(const std::string &area, const std::string &share) {
        return "ovClassSieve(" + dir / "cover.grc" + "|" + dir / "cover_filter.tab" + "|" + area +
               "|" + share + "|progress|text)\n";
    }
};

TEST_F(GridFilter, ListsClassifiedGridsAndProposesTheOutput) {
    auto dialog = Shown();
    ASSERT_EQ(dialog->ComboBox1->Count(), 2);
    EXPECT_EQ(dialog->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(dialog->Grid(), ovdesk::Desk().OpenGridList[1]);
    EXPECT_EQ(dialog->Edit1->Text().toStdString(), dir / "cover_filter.tab");
    EXPECT_EQ(dialog->DoubleEdit1->Value(), 10);
    EXPECT_TRUE(dialog->CheckBox1->Checked());
    EXPECT_FALSE(dialog->DoubleEdit2->isEnabled());
    EXPECT_FALSE(dialog->Label3->isEnabled());
    dialog->ComboBox1->SetItemIndex(1);
    dialog->ComboBox1Change(dialog->ComboBox1);
    EXPECT_EQ(dialog->Grid(), ovdesk::Desk().OpenGridList[2]);
    EXPECT_EQ(dialog->Edit1->Text().toStdString(), dir / "soil_filter.tab");
    dialog->CheckBox1->ScriptSet("0", nullptr);
    EXPECT_TRUE(dialog->DoubleEdit2->isEnabled());
    EXPECT_TRUE(dialog->Label4->isEnabled());
}

TEST_F(GridFilter, TheBoxPassesZeroElseTheThresholdAndTheResultIsMapped) {
    auto dialog = Shown();
    // The value 40 is set while the box is still checked. The first run must pass 0 in spite of
    // it, and the second, with the box cleared, must pass 40.
    dialog->DoubleEdit2->ForceValue(40);
    dialog->Button5->Click();
    // The libraries are nested: Vectorize is loaded before ClassSieve and released after it.
    EXPECT_EQ(Log(), "+Vectorize\n+ClassSieve\n" + Call("10", "0") + "-ClassSieve\n-Vectorize\n");
    EXPECT_EQ(dialog->ModalResult(), forms::mrOk);
    // The recording filter writes no table, so the host's open fails after it was sent (the
    // whole statement pair with the real filter: desk_calc_run_tests).
    ASSERT_GE(recording.statements.size(), 1u);
    EXPECT_EQ(recording.statements[0], "Open Table \"" + dir / "cover_filter.tab" + "\"");
    // Neither library stays loaded.
    EXPECT_EQ(win::GetModuleHandle(program + "ClassSieve.so"), nullptr);
    EXPECT_EQ(win::GetModuleHandle(program + "Vectorize.so"), nullptr);

    // Without the removal, lines of the first run could remain in the log and spoil the comparison
    // for the second.
    fs::remove(log);
    dialog->SetModalResult(forms::mrNone);
    dialog->CheckBox1->ScriptSet("0", nullptr);
    dialog->DoubleEdit1->ScriptSet("7", nullptr);
    dialog->Button5->Click();
    EXPECT_EQ(Log(), "+Vectorize\n+ClassSieve\n" + Call("7", "40") + "-ClassSieve\n-Vectorize\n");
}

TEST_F(GridFilter, VoidNumbersAreReportedOnLeavingTheField) {
    auto dialog = Shown();
    // The threshold field is disabled while the box is checked, so the box is cleared before the
    // field is tried.
    dialog->CheckBox1->ScriptSet("0", nullptr);
    struct Case {
        forms::TDoubleEdit *edit;
        const char *text, *message;
    } cases[] = {
        {dialog->DoubleEdit1, "0", "Number of stranded cells must be greater than 0"},
        {dialog->DoubleEdit2, "101", "Threshold must be less than or equal to 100"},
        {dialog->DoubleEdit2, "-1", "Threshold must be greater than or equal to 0"},
    };
    // The bounds differ: 0 is refused as a cell count but is a valid threshold, whose range is 0
    // to 100. Clearing the messages first ties one message to one entry.
    for (const Case &c : cases) {
        messages.Clear();
        c.edit->ScriptSet(c.text, nullptr);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message}) << c.text;
    }
    // The refused entries gave way to the values before them.
    EXPECT_EQ(dialog->DoubleEdit1->Value(), 10);
    EXPECT_EQ(dialog->DoubleEdit2->Value(), 0);
}

TEST_F(GridFilter, AMissingLibraryIsNamedAndClosesTheDialog) {
    fs::remove(fs::path(program) / "Vectorize.so");
    auto dialog = Shown();
    dialog->Button5->Click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error loading vectorize.DLL"});
    EXPECT_EQ(Log(), ""); // ClassSieve was never loaded
    EXPECT_EQ(dialog->ModalResult(), forms::mrCancel);
    EXPECT_TRUE(recording.statements.empty());

    messages.Clear();
    Provide("Vectorize.so");
    fs::remove(fs::path(program) / "ClassSieve.so");
    // The first attempt left mrCancel behind. Without this reset the last check would pass even if
    // the second click did nothing.
    dialog->SetModalResult(forms::mrNone);
    dialog->Button5->Click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error loading ClassSieve.DLL"});
    // When ClassSieve cannot be loaded, the Vectorize library already loaded is released again.
    EXPECT_EQ(Log(), "+Vectorize\n-Vectorize\n");
    EXPECT_EQ(dialog->ModalResult(), forms::mrCancel);
}

TEST_F(GridFilter, ACancelledRunKeepsTheDialogAsItWasAndAFailureClosesIt) {
    auto dialog = Shown();
    // The grid, cell count and output name are moved off their starting values, so a dialog that
    // reset itself after the cancelled run would be noticed.
    dialog->ComboBox1->SetItemIndex(1);
    dialog->ComboBox1Change(dialog->ComboBox1);
    dialog->DoubleEdit1->ScriptSet("25", nullptr);
    dialog->Edit1->SetText(QString::fromStdString(dir / "mine.tab"));
    // The library's result 256 counts as a cancel: no message, no statement and a last result code
    // of 0. The result 5000 further down counts as a failure, which shows a message and closes the
    // dialog.
    setenv("OV_FAKE_SIEVE_RESULT", "256", 1);
    dialog->Button5->Click();
    EXPECT_EQ(messages.Joined(), "");
    EXPECT_EQ(dialog->ModalResult(), forms::mrNone);
    EXPECT_EQ(dialog->Grid(), ovdesk::Desk().OpenGridList[2]);
    EXPECT_EQ(dialog->DoubleEdit1->Value(), 25);
    EXPECT_EQ(dialog->Edit1->Text().toStdString(), dir / "mine.tab");
    EXPECT_TRUE(recording.statements.empty());
    EXPECT_EQ(ovdesk::Desk().LastResultCode, 0u);

    setenv("OV_FAKE_SIEVE_RESULT", "5000", 1);
    dialog->Button5->Click();
    // Fatal, because the next check indexes the first message.
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("classified grid could not be filtered"), std::string::npos)
        << messages.Texts()[0];
    EXPECT_EQ(dialog->ModalResult(), forms::mrCancel);
    EXPECT_TRUE(recording.statements.empty());
}

TEST_F(GridFilter, WithoutAClassifiedGridNothingRuns) {
    AddGrid("dem.grd");
    TGridFilter dialog(nullptr);
    dialog.Show();
    EXPECT_EQ(dialog.ComboBox1->Count(), 0);
    dialog.Button5->Click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"No classified grid is open"});
    EXPECT_EQ(Log(), "");
    // Unlike a missing library, a missing grid leaves the dialog open.
    EXPECT_EQ(dialog.ModalResult(), forms::mrNone);
}

TEST_F(GridFilter, TheGridManagerOpensItByItsName) {
    AddGrid("cover.grc", 0, 0, OV_GRID_CLASSIFIED);
    bool seen = false;
    // The step is queued before OpenDialog, which shows the form modally; setting the modal result
    // inside the step lets that call return.
    driver.Run([&](forms::TForm &form) {
        seen = form.objectName() == "GridFilter";
        form.SetModalResult(forms::mrCancel);
    });
    EXPECT_TRUE(ovdesk::OpenDialog("TGridFilter"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(DriverFailures(), "");
}

} // namespace
