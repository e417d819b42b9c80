// The predictive analysis end to end: the host stand-in loads ovdesk.so as its macro program
// does, two grids and a teaching table of regions are open, the "Ovrelle" menu item 121027
// opens the dialog (answered through the forms layer's modal driver) and the real ovaffinity
// classifies; the classified grid is opened and mapped.
#include <array>
#include <cstring>
#include <filesystem>

#include "bvtables32.h"
#include "desk_run_fixture.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovwin/message_box.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kPredictiveAnalysis = 121027;

class PredictiveRun : public desktest::DeskRun {
protected:
    void SetUp() override {
        DeskRun::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        host_->SetMacroHandlers(program_.get());
        driver().TakeLog();
    }
    void TearDown() override {
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    void Menu(int32_t id) {
        ovhost::Variant result;
        std::string error;
        EXPECT_EQ(host_->Application().RunMenuCommand(id, &result, &error), 0) << error;
        EXPECT_EQ(program_->LastFailure(), "");
    }
    std::string Failures() { return driver().TakeFailures().join("\n").toStdString(); }

    // A mappable table made by the host, its region rows appended through the table library
    // (the host draws no regions by statement), then opened again in the host.
    void TeachingTable(const std::vector<std::array<double, 5>> &squares) {
        const std::string tab = Out("teach.tab");
        Do("Create Table teach (Name Char(10), Class Integer) File \"" + tab + "\"");
        Do("Create Map For teach CoordSys NonEarth Units \"m\" Bounds (0, 0) (10000000, 10000000)");
        Do("Close Table teach");
        TableLibraryInit(kTableLibraryInitValue);
        const TableHandle table = TableOpen(tab.c_str(), kTableModeReadWrite);
        ASSERT_NE(table, 0) << TableLastError();
        for (const auto &s : squares) {
            double points[8] = {s[0], s[1], s[2], s[1], s[2], s[3], s[0], s[3]};
            TablePart ring{4, 0, points};
            TableObject object{};
            object.region.kind = kObjectRegion;
            object.region.ringCount = 1;
            object.region.pen = {1, 0, 2, 0, 0};
            object.region.brush = {2, 0x336699, 0xFFFFFF};
            object.region.rings = &ring;
            const std::string text = "\"r\"\t" + std::to_string(static_cast<int>(s[4]));
            ASSERT_EQ(TableAppendRow(table, text.c_str(), &object, nullptr), 1);
        }
        ASSERT_EQ(TableClose(table), 1);
        TableLibraryTerm();
        Do("Open Table \"" + tab + "\"");
    }
};

TEST_F(PredictiveRun, TheClassifiedGridIsOpenedAndMapped) {
    MakeGrid("p", [](int c, int r) { return c * 10 + r; });
    MakeGrid("q", [](int c, int r) { return (c * 7 + r * 3) % 11 * 5; });
    // Two classes of four lattice nodes strictly inside each, apart from each other.
    TeachingTable({{500000, 4000000, 500250, 4000250, 1}, {500260, 4000260, 500500, 4000500, 2}});
    std::string proposed;
    driver().Run([&](forms::TForm &form) {
        proposed = form.findChild<forms::TEdit *>("Edit2")->Text().toStdString();
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
            << forms::LayoutFaults(form).join("\n").toStdString();
    });
    driver().Set("ComboBox1", "teach");
    driver().Set("RadioGroup1", "N&one");
    driver().Click("OkButton");
    Menu(kPredictiveAnalysis);
    EXPECT_EQ(Failures(), "");
    EXPECT_EQ(proposed, Out("ClassificationResults.tab"));
    ASSERT_TRUE(fs::exists(Out("ClassificationResults.grc")));
    EXPECT_EQ(Eval("WindowInfo(FrontWindow(), 3)"), "1") << "a map window";

    auto *grid = reinterpret_cast<GridHeader *>(
        ovOpenGrid(Out("ClassificationResults.tab").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    const ClassDictionary *dictionary = grid->classDictionary; // the record is packed
    const int ncols = grid->ncols;
    ASSERT_NE(dictionary, nullptr);
    std::vector<std::string> labels;
    for (uint16_t i = 1; i <= dictionary->highestIndex; ++i) {
        if (const ClassEntry *e = dictionary->entries[i])
            labels.emplace_back(e->label ? e->label : "");
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Class 1", "Class 2", "Background"}));
    EXPECT_EQ(ncols, desktest::kSide);
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    // The working files went with the run.
    for (const auto &entry : fs::directory_iterator(Out("")))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(PredictiveRun, OverlappingRegionsOfTwoClassesKeepTheDialogOpen) {
    MakeGrid("p", [](int c, int r) { return c * 10 + r; });
    MakeGrid("q", [](int c, int r) { return (c * 7 + r * 3) % 11 * 5; });
    TeachingTable({{500000, 4000000, 500300, 4000300, 1}, {500200, 4000200, 500500, 4000500, 2}});
    driver().Set("ComboBox1", "teach");
    driver().Click("OkButton");
    driver().Answer(win::IDOK, "Training regions of different classes overlap");
    bool stayed = false;
    driver().Run([&](forms::TForm &form) { stayed = form.objectName() == "PredictiveAnalysis"; });
    driver().Click("CancelButton");
    Menu(kPredictiveAnalysis);
    EXPECT_EQ(Failures(), "");
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(fs::exists(Out("ClassificationResults.grc")));
}

} // namespace
