// The four grid-stack dialogs end to end: the host stand-in loads ovdesk.so as its macro
// program does, grids reach the Grid Manager through their tables, the "Ovrelle" menu items
// 121023 to 121026 open the dialogs (answered through the forms layer's modal driver) and the
// real ovfactor computes.
#include <filesystem>
#include <fstream>
#include <set>

#include "bvtables32.h"
#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovwin/message_box.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kCorrelation = 121023, kGrouper = 121024, kComponents = 121025,
                  kSignificance = 121026;

// SetUp connects the macro program to the host, so that a menu command reaches the library the way
// it does in use. A test queues its dialog steps and answers first and then calls Menu, which
// comes back once the dialogs have closed. What went wrong inside them is collected by the driver
// and read afterwards through Failures.
class GridStackRun : public desktest::DeskRun {
protected:
    void SetUp() override {
        DeskRun::SetUp();
        // A fatal assertion or a skip in the base setup ends that function alone. Without this
        // check the lines below would go on with a host_ that may be null.
        if (HasFatalFailure() || IsSkipped())
            return;
        host_->SetMacroHandlers(program_.get());
        driver().TakeLog();
    }
    void TearDown() override {
        // The handlers come off before the base teardown, so the host keeps no pointer to the
        // program while the two are taken down. host_ may still be null when setup ended early.
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }

    // A 2 x 2 grid of whole numbers stored exactly (one unit per code from 0), opened in
    // the host, which lists it in the Grid Manager.
    void ExactGrid(const std::string &name, std::vector<float> values) {
        const std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        // An ASSERT in this helper returns from the helper alone; the calling test runs on without
        // the grid.
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 500100, 4000000,
                               4000100, 2, 2, OV_GRID_NUMERIC, 0, name.c_str()),
                  0u);
        // The range is set before the first row is written because the stored codes depend on it.
        // 65534 units over codes 0 to 65534 make one unit per code, so the small whole numbers of
        // these tests come back unrounded.
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 65534;
        // The vector must hold four numbers, row by row: {0, 1, 2, 3} gives 0, 1 in row 0 and 2, 3
        // in row 1, which starts at offset 2.
        ASSERT_EQ(ovWriteGRDRow(grid, 0, 0, 2, values.data()), 0u);
        ASSERT_EQ(ovWriteGRDRow(grid, 1, 0, 2, values.data() + 2), 0u);
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
    }
    // Steps for the driver must be queued before this call, since the command runs the modal
    // dialog to its end. Both the host's return code and the macro program's own failure text are
    // checked.
    void Menu(int32_t id) {
        ovhost::Variant result;
        std::string error;
        EXPECT_EQ(host_->Application().RunMenuCommand(id, &result, &error), 0) << error;
        EXPECT_EQ(program_->LastFailure(), "");
    }
    // The tables shown in browser windows, in window order.
    std::vector<std::string> Browsed() {
        std::vector<std::string> names;
        for (int32_t id : host_->Windows()) {
            if (Eval("WindowInfo(" + std::to_string(id) + ", 3)") == "2") // a browser
                names.push_back(Eval("WindowInfo(" + std::to_string(id) + ", 10)"));
        }
        return names;
    }
    // Taking the failures empties the driver's list, so a test that opens several dialogs can
    // check them one by one.
    std::string Failures() { return driver().TakeFailures().join("\n").toStdString(); }
    // The text of the message number as the user sees it.
    static std::string MessageText(int number) {
        std::ifstream in(std::string(OV_BIN_DIR) + "/ovMessages.msg");
        // The blank after the number is part of the search: "^^^91 " does not match a line that
        // begins with "^^^911 ". A missing file or number gives an empty string.
        const std::string start = "^^^" + std::to_string(number) + " ";
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(start, 0) == 0)
                return line.substr(start.size());
        }
        return {};
    }
};

TEST_F(GridStackRun, NoNumericGridListedOpensNoDialog) {
    for (int32_t id : {kCorrelation, kGrouper, kComponents, kSignificance}) {
        // The message is the one step queued; a dialog that opened here would find nothing to
        // close it.
        driver().Answer(win::IDOK, "No Open Numeric Grids.");
        Menu(id);
        EXPECT_EQ(Failures(), "") << id;
        EXPECT_EQ(MessagesShown().find("form"), std::string::npos);
    }
}

TEST_F(GridStackRun, OneGridIsRefusedByTheDialogsOrTheLibrary) {
    ExactGrid("only", {0, 1, 2, 3});
    // Steps are used up in the order they are queued: OK raises the message, its answer leads back
    // to the dialog, which is still open, and Cancel ends it.
    driver().Click("OkButton");
    driver().Answer(win::IDOK, "You must selected more than 1 grid");
    driver().Click("CancelButton");
    Menu(kCorrelation);
    EXPECT_EQ(Failures(), "");

    driver().Click("OkButton");
    driver().Answer(win::IDOK, "A minimum of 2 selected grids is required.");
    driver().Click("CancelButton");
    Menu(kGrouper);
    EXPECT_EQ(Failures(), "");

    // At most one component offered; the library refuses one grid and the dialog stays.
    double offered = 0, most = 0;
    driver().Run([&](forms::TForm &form) {
        auto *edit = form.findChild<forms::TDoubleEdit *>("DoubleEdit2");
        // This ASSERT leaves the lambda alone. offered and most then stay 0, and the comparisons
        // with 1 after Menu fail.
        ASSERT_NE(edit, nullptr);
        offered = edit->Value();
        most = edit->MaxValue();
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
            << forms::LayoutFaults(form).join("\n").toStdString();
    });
    driver().Click("OkButton");
    driver().Answer(win::IDOK, QString::fromStdString(MessageText(911)));
    bool stayed = false;
    // Placed after the message is answered, this step sees whichever form is then active, which
    // shows that the refusal did not close the dialog.
    driver().Run([&](forms::TForm &form) { stayed = form.objectName() == "PrincipalComponent"; });
    driver().Click("CancelButton");
    Menu(kComponents);
    EXPECT_EQ(Failures(), "");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(most, 1);
    // An empty text would mean that the message was not found in the file and that the answer
    // above was queued without a real text to compare.
    EXPECT_FALSE(MessageText(911).empty());
}

TEST_F(GridStackRun, CorrelationTableIsOpenedAndBrowsed) {
    ExactGrid("p", {0, 1, 2, 3});
    ExactGrid("q", {1, 0, 3, 2});
    std::string proposed;
    // The proposed name is read before OK is clicked, while the form still exists. The captured
    // locals are filled during Menu, so they are checked after it.
    driver().Run([&](forms::TForm &form) {
        proposed = form.findChild<forms::TEdit *>("FileEdit")->Text().toStdString();
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
            << forms::LayoutFaults(form).join("\n").toStdString();
    });
    driver().Click("OkButton");
    Menu(kCorrelation);
    EXPECT_EQ(Failures(), "");
    EXPECT_EQ(proposed, Out("correlationResults.tab"));
    EXPECT_EQ(Browsed(), (std::vector<std::string>{"correlationResults"}));
    // Table 0 is the table opened last, here the result. Two grids give two rows and 1 + 2 = 3
    // columns.
    EXPECT_EQ(Eval("TableInfo(0,8)"), "2"); // rows
    EXPECT_EQ(Eval("TableInfo(0,4)"), "3"); // "#" and one column per grid
}

TEST_F(GridStackRun, GroupingWithoutTheMatrixDropsIt) {
    ExactGrid("p", {0, 1, 2, 3});
    ExactGrid("q", {1, 0, 3, 2});
    // r differs from p in its last value alone. The pairs correlate at about 0.98 (p, r), 0.6 (p,
    // q) and 0.53 (q, r), all above the 0.5 entered below.
    ExactGrid("r", {0, 1, 2, 4});
    driver().Run([&](forms::TForm &form) {
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
            << forms::LayoutFaults(form).join("\n").toStdString();
    });
    driver().Set("DoubleEdit1", "0.5");
    driver().Click("OkButton");
    Menu(kGrouper);
    EXPECT_EQ(Failures(), "");
    EXPECT_EQ(Browsed(), (std::vector<std::string>{"GroupResults"}));
    EXPECT_FALSE(fs::exists(Out("GroupResults_Matrix.tab")));
    EXPECT_FALSE(fs::exists(Out("GroupResults_Matrix.dat")));
    // The groups' own data file must survive the removal of the matrix files, whose names begin
    // the same way.
    EXPECT_TRUE(fs::exists(Out("GroupResults.dat")));

    // Ticked, the matrix is browsed before the groups.
    driver().Set("FileEdit", QString::fromStdString(Out("kept.tab")));
    driver().Set("CheckBox1", "1");
    driver().Click("OkButton");
    Menu(kGrouper);
    EXPECT_EQ(Failures(), "");
    // GroupResults is still open from the first run and so leads the list. The matrix takes its
    // name from the output: kept.tab gives kept_Matrix.
    EXPECT_EQ(Browsed(), (std::vector<std::string>{"GroupResults", "kept_Matrix", "kept"}));
}

TEST_F(GridStackRun, PrincipalComponentsOpenTheirTables) {
    ExactGrid("p", {0, 1, 2, 3});
    ExactGrid("q", {1, 0, 3, 2});
    // The name is entered without an extension on purpose; the two side tables are named from its
    // stem.
    driver().Set("FileEdit", QString::fromStdString(Out("pc")));
    driver().Set("CheckBox2", "1");
    driver().Click("OkButton");
    Menu(kComponents);
    EXPECT_EQ(Failures(), "");
    // The name took ".tab"; the correlation table was dropped, the eigen table kept.
    EXPECT_EQ(Browsed(), (std::vector<std::string>{"pc_Eigen", "pc_Weight", "pc"}));
    EXPECT_FALSE(fs::exists(Out("pc_Cor.tab")));
    EXPECT_TRUE(fs::exists(Out("pc_Eigen.tab")));
}

// 0, 1, 2, 3 with 2, 3, 0, 1 (r = -0.6): only the second grid weighs above 0.8.
TEST_F(GridStackRun, SignificanceListsTheSignificantGrids) {
    ExactGrid("p", {0, 1, 2, 3});
    ExactGrid("o", {2, 3, 0, 1});
    std::string second;
    driver().Run([&](forms::TForm &form) {
        // Item counts from 0, so this is the grid added second. Its listed text is kept because
        // the result window must repeat it exactly.
        second = form.findChild<forms::TCheckNListBox *>("CheckNListBox1")->Item(1).toStdString();
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
            << forms::LayoutFaults(form).join("\n").toStdString();
    });
    driver().Click("OkButton");
    QStringList lines;
    QString caption;
    // This step runs in the second window, which OK opens. It has to stand between the two clicks,
    // because Button1 closes that window and its memo with it.
    driver().Run([&](forms::TForm &form) {
        caption = form.windowTitle();
        lines = form.findChild<forms::TMemo *>("Memo1")->Lines();
    });
    driver().Click("Button1");
    Menu(kSignificance);
    EXPECT_EQ(Failures(), "");
    EXPECT_EQ(caption, "Significance Info");
    EXPECT_EQ(lines, (QStringList{"", "Significance Level >= 0.8000", "", "Significant Grids:", "",
                                  QString::fromStdString(second)}));
    // Ties the compared text to grid o; the list comparison alone would also pass if the grids
    // were listed the other way round.
    EXPECT_NE(second.find("o.grd"), std::string::npos);
}

// Repeats the dialog run with a program directory in which the factor library cannot be loaded.
// The directory is the one thing that differs from the parent class.
class MissingFactorRun : public GridStackRun {
protected:
    std::string ApplicationDirectory() override {
        return std::string(OV_DESK_FIXTURES) + "/factor_missing/";
    }
};

TEST_F(MissingFactorRun, NoLibraryClosesTheDialog) {
    ExactGrid("p", {0, 1, 2, 3});
    ExactGrid("q", {1, 0, 3, 2});
    // No Cancel is queued: after the message the dialog has to close by itself, or the run would
    // not end as scripted.
    driver().Click("OkButton");
    driver().Answer(win::IDOK, "Error loading ovfactor.DLL");
    Menu(kCorrelation);
    EXPECT_EQ(Failures(), "");
    EXPECT_TRUE(Browsed().empty());
}

// Here the library loads but lacks one entry point, so the failure comes at the lookup and not at
// the load.
class PartialFactorRun : public GridStackRun {
protected:
    std::string ApplicationDirectory() override {
        return std::string(OV_DESK_FIXTURES) + "/factor_partial/";
    }
};

TEST_F(PartialFactorRun, NoSignificanceEntryClosesTheDialog) {
    ExactGrid("p", {0, 1, 2, 3});
    ExactGrid("q", {1, 0, 3, 2});
    driver().Click("OkButton");
    driver().Answer(win::IDOK, "Error finding ovGridSignificance:");
    Menu(kSignificance);
    EXPECT_EQ(Failures(), "");
}

} // namespace
