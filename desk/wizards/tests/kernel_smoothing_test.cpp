// The kernel smoothing wizard: its listing, the proposals and refusals of the method page,
// what ovsmooth's ovKernelSmooth is given, the grids opened after a run and what a failed or
// cancelled run leaves.
#include "grid_tools_desk.h"
#include "interpolate_wizard_form.h"
#include "kernel_smoothing.h"

using namespace desktest;

namespace {

// Drives the kernel smoothing wizard through a modal form and checks what it passes to a recording
// engine and what it leaves behind. Form steps are queued on the driver first and are carried out
// while Run(callKernelSmoothing) shows the wizard, so a test reads its locals after that call.
// Values that belong to the wizard are copied out by queued callbacks, since the form is gone when
// the call returns. The engine's arguments come back from SmoothCalls, and the host statements and
// messages from the logs kept by the fixture. SetUp gives each test the same five-point table,
// whose diagonal of 5000 is the source of the expected proposals.
class KernelSmoothing : public GridToolsDesk {
protected:
    void SetUp() override {
        GridToolsDesk::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before the table is imported.
        if (HasFatalFailure())
            return;
        // Five points over 3000 x 4000 (diagonal 5000) with a weight and a label.
        ImportPoints("pts", "Columns 2\n  Weight Float\n  Label Char(5)",
                     {{0, 0}, {3000, 0}, {0, 4000}, {3000, 4000}, {1500, 2000}},
                     {"10,\"a\"", "20,\"b\"", "30,\"c\"", "40,\"d\"", "50,\"e\""});
        // Importing may leave messages and statements of its own. Both logs are emptied so that a
        // test can compare them whole.
        messages.Clear();
        recording.statements.clear();
    }
    // Gives null when the form on show is not the kernel smoothing wizard.
    static ovdesk::TKernelSmoothing *Wizard(forms::TForm &form) {
        return dynamic_cast<ovdesk::TKernelSmoothing *>(&form);
    }
    // Only queues the steps from the table page to the method page; nothing happens until
    // Run(callKernelSmoothing). Steps queued after this call therefore act on the method page.
    void ToMethodPage(const char *column = "Count Points Only") {
        driver.Set("TableList", "pts");
        driver.Set("ColumnList", column);
        driver.Click("TableNext");
    }
    std::string Out(const char *name) { return dir / name; }
};

TEST_F(KernelSmoothing, WithoutAListableTableTheWizardIsNotShown) {
    // With pts closed no table is left to offer, so the wizard has to stop at a message before it
    // shows a form. That is why no driver steps are queued here.
    Do("Close Table pts");
    messages.Clear();
    Run(callKernelSmoothing);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"No valid tables open"});
    EXPECT_EQ(FormsShown(), 0);
}

TEST_F(KernelSmoothing, TheMethodPageProposesAndRefuses) {
    QStringList columns;
    std::string output, kernel, dimensions, fileSize, zmax;
    double cell = 0, radius = 0;
    driver.Set("TableList", "pts");
    // The column list is read after the table is chosen and before Next, while the table page is
    // still the active one.
    driver.Run([&](forms::TForm &form) { columns = Items(Wizard(form)->ColumnList); });
    driver.Click("TableNext");
    // The untouched proposals are copied here, ahead of the edits below, which would otherwise mix
    // with them.
    driver.Run([&](forms::TForm &form) {
        auto *w = Wizard(form);
        output = w->FileEdit->Text().toStdString();
        cell = w->CellSize->Value();
        radius = w->SearchRadius->Value();
        kernel = w->KernelCombo->Text().toStdString();
        dimensions = w->DimensionsPanel->Caption().toStdString();
        fileSize = w->FileSizePanel->Caption().toStdString();
        zmax = w->ZMaxPanel->Caption().toStdString();
    });
    // 2500 is half the diagonal and equals the limit named in the message, so the limit itself is
    // refused. 0.09 lies under the lower limit of 0.125, at which the 4000 side would hold 32000
    // cells.
    driver.Set("CellSize", "2500");
    driver.Set("CellSize", "0.09");
    std::string dimensionsAfter;
    double cellAfter = 0;
    // Read after both refusals: the cell size and the dimensions must be the proposed ones again,
    // not those of a refused entry.
    driver.Run([&](forms::TForm &form) {
        dimensionsAfter = Wizard(form)->DimensionsPanel->Caption().toStdString();
        cellAfter = Wizard(form)->CellSize->Value();
    });
    driver.Set("AdaptiveExponent", "1.5");
    driver.Set("SearchRadius", "50000");
    // The start values differ from the expected 1250 and 0, so a callback that did not run would
    // show up as a failure.
    double refusedRadius = 0, zeroRadius = -1;
    driver.Run([&](forms::TForm &form) { refusedRadius = Wizard(form)->SearchRadius->Value(); });
    // Zero is a permitted radius and stays in the edit, unlike the 50000 before it.
    driver.Set("SearchRadius", "0");
    driver.Run([&](forms::TForm &form) { zeroRadius = Wizard(form)->SearchRadius->Value(); });
    driver.Click("MethodCancel");
    Run(callKernelSmoothing);

    ASSERT_FALSE(columns.isEmpty());
    EXPECT_EQ(columns.front(), "Count Points Only");
    // Label is a character column and is not offered. The count entry comes ahead of the numeric
    // column.
    EXPECT_EQ(columns, (QStringList{"Count Points Only", "Weight"}));
    EXPECT_EQ(output, dir / "pts_Density.tab");
    // The cell is the diagonal over 300, about 16.67, and the radius a quarter of the diagonal,
    // 1250.
    EXPECT_DOUBLE_EQ(cell, 5000.0 / 300);
    EXPECT_DOUBLE_EQ(radius, 1250);
    EXPECT_EQ(kernel, "Epanechnikov");
    // 3000 / 16.67 is 180 and 4000 / 16.67 is 240, with one more column and row for the far edge.
    // 181 x 241 cells at two bytes each are 87242 bytes, or 85.2 units of 1024, which agrees with
    // the 86k shown.
    EXPECT_EQ(dimensions, "181 x 241");
    EXPECT_EQ(fileSize, "86k");
    // The list is compared whole, so it also shows that the radius of 50000 was put back to 1250
    // without a message and that the radius of 0 raised none.
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Cell size must be less than 2,500.0000",
                                        "Cell Size must be greater than 0.1250",
                                        "Exponent must be 1.0 or less"}));
    EXPECT_EQ(dimensionsAfter, "181 x 241");
    EXPECT_DOUBLE_EQ(cellAfter, 5000.0 / 300);
    EXPECT_DOUBLE_EQ(refusedRadius, 1250);
    EXPECT_DOUBLE_EQ(zeroRadius, 0);
    EXPECT_TRUE(SmoothCalls().empty());
}

// What each choice of the pages passes: the value mode follows the column, the exponent is
// passed as a tenth, the kernel as its position, the closest points with mode 0.
TEST_F(KernelSmoothing, TheRunPassesThePagesChoices) {
    struct Case {
        const char *column;
        const char *exponent;
        const char *kernel;
        bool closest;
        std::vector<std::string> passed; // exponent, mode, minimum, closest, kernel, values
        const char *zmax;                // the points' z range tells the column read
    };
    // The first row keeps the defaults: a closest count of 10 is still passed although mode 1 is
    // in force. The second changes each choice: exponent 1 becomes 0.1, mode becomes 0, the count
    // 7, the kernel position 5, and the value flag 1 because a column is read.
    const Case cases[] = {
        {"Count Points Only", "0", "Epanechnikov", false, {"0", "1", "1", "10", "3", "0"}, nullptr},
        {"Weight", "1", "Tri-Weight", true, {"0.1", "0", "1", "7", "5", "1"}, "50.0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        // The record outlives a run, so it is emptied for each case; otherwise the second pass
        // would find two calls where one is required.
        Entry<void (*)()>(smooth, "fakeSmoothClear")();
        // The kernel position goes into the name, giving smooth_3.tab and smooth_5.tab, so the two
        // cases do not share an output file.
        std::string out = dir / (std::string("smooth_") + c.passed[4] + ".tab");
        std::string zmax, pointFile;
        ToMethodPage(c.column);
        driver.Set("AdaptiveExponent", c.exponent);
        driver.Set("KernelCombo", c.kernel);
        if (c.closest) {
            // The ampersand marks the accelerator key and is part of the item's text, so the
            // driver is given it as well.
            driver.Set("SolutionGroup", "Closest &points");
            driver.Set("Closest", "7");
        }
        driver.Set("FileEdit", QString::fromStdString(out));
        // The point file's name is kept while the wizard exists; it is needed afterwards to
        // compare the first argument and to see that the file has gone.
        driver.Run([&](forms::TForm &form) {
            zmax = Wizard(form)->ZMaxPanel->Caption().toStdString();
            pointFile = Wizard(form)->PointFileName;
        });
        driver.Click("FinishButton");
        Run(callKernelSmoothing);
        auto calls = SmoothCalls();
        // Stops the case when the engine was not called exactly once, since the fields below are
        // indexed without further checks. The messages are printed because they would tell why.
        ASSERT_EQ(calls.size(), 1u) << messages.Joined();
        EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
        // Field 0 is the function's name, followed by thirteen arguments.
        ASSERT_EQ(calls[0].size(), 14u);
        EXPECT_EQ(calls[0][0], "ovKernelSmooth");
        EXPECT_EQ(calls[0][1], pointFile);
        EXPECT_EQ(calls[0][2], out);
        EXPECT_EQ(calls[0][3], Num(5000.0 / 300));
        EXPECT_EQ(calls[0][4], "1250");
        // Fields 5 to 10 hold the six values of the case; the end iterator at 11 is exclusive.
        EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 5, calls[0].begin() + 11), c.passed);
        // Fields 11 and 12 are the variance and bias grids, which are 0 while neither box is
        // ticked.
        EXPECT_EQ(calls[0][11], "0");
        EXPECT_EQ(calls[0][12], "0");
        EXPECT_EQ(calls[0][13], "progress");
        // Weight reaches 50, which the panel must show. When points are only counted no column is
        // read, so that maximum must not appear.
        if (c.zmax)
            EXPECT_EQ(zmax, c.zmax);
        else
            EXPECT_NE(zmax, "50.0000");
        // The point file goes with the wizard.
        EXPECT_FALSE(win::FileExists(pointFile));
        // The progress window keeps its caption after the run, which lets it be checked here.
        EXPECT_EQ(ovdesk::ProgressWindow()->CaptionText(),
                  "Performing Kernel Smoothing Interpolation");
    }
}

TEST_F(KernelSmoothing, TheExtraGridsOpenBeforeTheOutput) {
    std::string out = Out("dens.tab");
    ToMethodPage();
    driver.Set("VarianceCheck", "1");
    driver.Set("BiasCheck", "1");
    driver.Set("FileEdit", QString::fromStdString(out));
    driver.Click("FinishButton");
    Run(callKernelSmoothing);
    auto calls = SmoothCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][11], "1");
    EXPECT_EQ(calls[0][12], "1");
    // The suffix goes before the extension, so dens.tab gives dens_Variance.tab and dens_Bias.tab.
    // The comparison fixes the order too: variance, bias, then the output last.
    EXPECT_EQ(Sent("Open Table"),
              (std::vector<std::string>{"Open Table \"" + Out("dens_Variance.tab") + "\"",
                                        "Open Table \"" + Out("dens_Bias.tab") + "\"",
                                        "Open Table \"" + out + "\""}));
    // One map statement is expected for each of the three grids.
    EXPECT_EQ(Sent("Map from TableInfo(0,1)").size(), 3u);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

// A failed run shows the engine's reason, a cancelled one nothing; either closes the wizard
// and leaves none of the three grids.
TEST_F(KernelSmoothing, AFailedOrCancelledRunLeavesNoGrid) {
    // The first code is a failure and must give one message; the second is a cancelled run and
    // must give none.
    for (uint32_t code : {0x20000105u, 0x28000100u}) {
        SCOPED_TRACE(code);
        Entry<void (*)()>(smooth, "fakeSmoothClear")();
        SetSmoothResult(code);
        // The message of the failing pass would otherwise be counted in the cancelled one.
        messages.Clear();
        std::string out = Out("gone.tab");
        ToMethodPage();
        // Both extra grids are asked for, so that the clean-up has three files to deal with and
        // not just the output.
        driver.Set("VarianceCheck", "1");
        driver.Set("BiasCheck", "1");
        driver.Set("FileEdit", QString::fromStdString(out));
        driver.Click("FinishButton");
        Run(callKernelSmoothing);
        ASSERT_EQ(SmoothCalls().size(), 1u);
        for (const char *grid : {"gone.tab", "gone_Variance.tab", "gone_Bias.tab"})
            EXPECT_FALSE(GridLeft(Out(grid))) << grid;
        EXPECT_EQ(messages.Texts().size(), code == 0x28000100u ? 0u : 1u) << messages.Joined();
        // The statements are not cleared between passes, so this covers the runs made so far.
        EXPECT_TRUE(Sent("Open Table").empty());
    }
}

// An interpolation wizard that waited for its hull pick is not left hidden and unserved.
TEST_F(KernelSmoothing, ShowingEndsAWaitingInterpolationPick) {
    const int interpolation = int(ovdesk::PickWizard::Interpolation);
    // Sets up by hand the state of a wizard waiting for a pick: the slot holds the form and the
    // flag is raised. The test does not delete the form; the slot must be empty at the end.
    ovdesk::Desk().PickWizards[interpolation].Set(new ovdesk::TInterpolateWizard(nullptr));
    ovdesk::Desk().PickFlags[interpolation] = true;
    // Cancelling at once is enough, because it is the showing of the wizard, not a finished run,
    // that has to end the wait.
    driver.Click("TableCancel");
    Run(callKernelSmoothing);
    EXPECT_FALSE(ovdesk::Desk().PickFlags[interpolation]);
    EXPECT_EQ(ovdesk::Desk().PickWizards[interpolation].Get(), nullptr);
}

TEST_F(KernelSmoothing, ClosingOnTheExtentsReturnsToTheMethodPage) {
    int page = -1;
    std::string caption;
    ToMethodPage();
    driver.Click("ExtentsButton");
    // Closing the window here goes back one page and does not end the wizard, so the next callback
    // still finds the form and MethodCancel is needed to leave.
    driver.CloseForm();
    driver.Run([&](forms::TForm &form) {
        page = Wizard(form)->ActivePageIndex();
        caption = form.Caption().toStdString();
    });
    driver.Click("MethodCancel");
    Run(callKernelSmoothing);
    EXPECT_EQ(page, ovdesk::TSmoothingWizard::MethodPage);
    EXPECT_EQ(caption, "Kernel Smoothing");
}

// Back and Next without a change keep the point file and make the proposals again.
TEST_F(KernelSmoothing, BackAndNextKeepThePointsAndProposeAgain) {
    int made = 0;
    double cell = 0;
    std::string kernel;
    ToMethodPage();
    // Two choices are altered before going back, so that a fresh proposal can be told from values
    // that were merely left alone.
    driver.Set("CellSize", "100");
    driver.Set("KernelCombo", "Gaussian");
    driver.Click("MethodBack");
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) {
        made = Wizard(form)->PointFilesMade;
        cell = Wizard(form)->CellSize->Value();
        kernel = Wizard(form)->KernelCombo->Text().toStdString();
    });
    driver.Click("MethodCancel");
    Run(callKernelSmoothing);
    // A count of 1 shows that the second Next used the point file of the first, while the cell
    // size and kernel went back to their proposals.
    EXPECT_EQ(made, 1);
    EXPECT_DOUBLE_EQ(cell, 5000.0 / 300);
    EXPECT_EQ(kernel, "Epanechnikov");
}

// The selection is read through a temporary copy, which goes once the points are read; the
// output is proposed in the last directory.
TEST_F(KernelSmoothing, TheSelectionIsReadThroughACopy) {
    // Of the weights 10 to 50 the condition drops only the 10, so four points are expected in the
    // header.
    Do("Select * From pts Where Weight > 15");
    ovdesk::Desk().LastDirectory = dir.Path();
    QStringList tables;
    std::string output;
    uint32_t count = 0;
    // The list is copied before a table is chosen, to see that the selection heads it.
    driver.Run([&](forms::TForm &form) { tables = Items(Wizard(form)->TableList); });
    driver.Set("TableList", "Selection");
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) {
        output = Wizard(form)->FileEdit->Text().toStdString();
        count = Wizard(form)->PointHeader.count;
    });
    driver.Click("MethodCancel");
    Run(callKernelSmoothing);
    ASSERT_FALSE(tables.isEmpty());
    EXPECT_EQ(tables.front(), "Selection");
    EXPECT_EQ(output, dir / "Selection_Density.tab");
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

} // namespace
