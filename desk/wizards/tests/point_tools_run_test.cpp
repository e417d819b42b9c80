// The Voronoi, region-area and aggregation exports as the host's macro program calls them:
// the host stand-in loads ovdesk.so from the build's program directory with the real
// libraries and engines beside it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>

#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovhost/script.h"
#include "ovwin/message_box.h"

namespace {

class PointToolsRun : public testing::Test {
protected:
    // Starts a new host and macro program for each test and builds table F in it. A skip or a
    // fatal failure here keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        host_ = ovhost::Host::Create();
        program_ = std::make_unique<ovhost::MacroProgram>(*host_);
        std::string error;
        ASSERT_TRUE(program_->Load("ovdesk.dll", &error)) << error;
        int32_t result = -1;
        ASSERT_TRUE(program_->Start(&result, &error)) << error;
        if (result != 0)
            GTEST_SKIP() << "initDll refused: a bound entry of the grid libraries is missing";
        // The driver is one instance shared by the whole process, so whatever loading and starting
        // left in it is dropped before Call looks for failures.
        driver().TakeFailures();
        driver().TakeLog();
        std::string tab = dir_.filePath("F.tab").toStdString();
        const char *system = "CoordSys NonEarth Units \"m\" Bounds (-100, -100) (100, 100)";
        Do("Create Table F (Name Char(10), Z Float) File \"" + tab + "\"");
        Do(std::string("Create Map For F ") + system);
        // CreatePoint reads its coordinates in the session's system, so the session is set to the
        // same system as the table's map.
        Do(std::string("Set ") + system);
        // The sixth point lies 0.01 from the fifth and the others are more than 1 apart, so a
        // distance of 0.1 merges just that pair: 6 points become 5.
        const char *rows[] = {"\"a\", 1, CreatePoint(0, 0)", "\"b\", 2, CreatePoint(2, 0)",
                              "\"c\", 3, CreatePoint(2, 2)", "\"d\", 4, CreatePoint(0, 2)",
                              "\"e\", 5, CreatePoint(1, 1)", "\"f\", 6, CreatePoint(1.01, 1)"};
        for (const char *row : rows)
            Do(std::string("Insert Into F (Name, Z, obj) Values (") + row + ")");
        Do("Commit Table F");
    }
    void TearDown() override {
        driver().ClearSteps();
        // The program was built on a reference to the host, so it has to go first.
        program_.reset();
        host_.reset();
    }
    static forms::ModalDriver &driver() { return forms::ModalDriver::Instance(); }
    // The assertion leaves only this helper; a test goes on after a failed statement, with the
    // failure recorded.
    void Do(const std::string &statements) {
        std::string error;
        ASSERT_EQ(host_->Application().Do(statements, &error), ovhost::kAutomationOk)
            << statements << ": " << error;
    }
    // EXPECT is used because a fatal assertion needs a function returning void; after a failure
    // the text of the unfilled value is returned.
    std::string Eval(const std::string &expression) {
        ovhost::Variant value;
        std::string error;
        EXPECT_EQ(host_->Application().Eval(expression, &value, &error), ovhost::kAutomationOk)
            << error;
        return value.Text();
    }
    // Plays the queued steps through one export. No step may be left over, which would mean a page
    // or message never came up; the queue is emptied all the same, so that a leftover does not run
    // into the next export's dialogs.
    void Call(const char *exportName) {
        std::vector<ovhost::ExportArgument> args;
        int32_t result = 0;
        std::string error;
        ASSERT_TRUE(program_->Call(exportName, &args, false, &result, &error)) << error;
        EXPECT_EQ(driver().Pending(), 0u);
        driver().ClearSteps();
        EXPECT_TRUE(driver().TakeFailures().isEmpty())
            << driver().Failures().join("\n").toStdString();
    }
    std::string Out(const char *name) { return dir_.filePath(name).toStdString(); }

    // Members are destroyed in reverse order, so the directory outlives the host that has tables
    // open in it.
    QTemporaryDir dir_;
    std::unique_ptr<ovhost::Host> host_;
    std::unique_ptr<ovhost::MacroProgram> program_;
};

// The four exports run one after another in the same host, so the tables opened by earlier ones
// are still there. That is why later steps choose F by name and why each result gets its own file.
TEST_F(PointToolsRun, EachExportRunsItsEngine) {
    driver().Set("TableList", "F");
    driver().Click("TableNext");
    driver().Set("FileEdit", QString::fromStdString(Out("F_regions.tab")));
    driver().Click("FinishButton");
    Call("callVoronoi");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "F_regions");
    EXPECT_EQ(Eval("TableInfo(0,8)"), "6");

    driver().Click("TableNext");
    driver().Set("DistanceEdit", "0.1");
    driver().Set("FileEdit", QString::fromStdString(Out("merged.tab")));
    driver().Click("FinishButton");
    // The answers stand in the queue where their messages come up; this one follows Finish because
    // the count is reported after the run.
    driver().Answer(win::IDOK, "Aggregation from 6 points to 5 points.");
    Call("callSimplePointAgg");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "merged");

    driver().Set("TableList", "F");
    driver().Click("TableNext");
    // This warning comes up on leaving the table page, before the coincident points page is used,
    // so its answer stands between the two clicks. The distance set afterwards, 0.1, is 5% of the
    // 2 units F spans.
    driver().Answer(win::IDOK, "The aggregation distance is greater than 10% of the major axis!");
    driver().Click("CoincidentNext");
    driver().Set("AggregationDistanceEdit", "0.1");
    driver().Set("FileEdit", QString::fromStdString(Out("F_Agg.tab")));
    driver().Click("FinishButton");
    driver().Answer(win::IDOK, "Aggregation from 6 points to 5 points.");
    Call("callComplexPointAgg");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "F_Agg");

    driver().Set("TableList", "F");
    driver().Click("TableNext");
    driver().Click("FinishButton");
    driver().Answer(win::IDOK, "The point table will be closed temporarily.");
    Call("callPointDensity");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "F");
    // F was created with Name and Z, so the added column is the third.
    EXPECT_EQ(Eval("ColumnInfo(F, Col3, 1)"), "PointDensity");
}

// The polygon overlay with the real ovcensus: the data table's one region spreads its value
// over the two regions of the table to update by the area they share.
TEST_F(PointToolsRun, PolygonOverlayApportionsWithTheRealEngine) {
    // The fixture's system ends at 100, too small for regions 1000 wide, so these tables carry
    // wider bounds of their own.
    const char *system = "CoordSys NonEarth Units \"m\" Bounds (-10000, -10000) (10000, 10000)";
    // Writes the objects to a .mif and the attribute rows to a .mid of the same name, which are
    // paired by order: the first row belongs to the first region. The imported table is then saved
    // as a .tab, closed and opened again from that file.
    auto import = [&](const std::string &name, const std::string &columns,
                      const std::string &objects, const std::string &rows) {
        std::ofstream(Out((name + ".mif").c_str()))
            << "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n"
            << system << "\n" << columns << "\nData\n\n" << objects;
        std::ofstream(Out((name + ".mid").c_str())) << rows;
        Do("Import \"" + Out((name + ".mif").c_str()) + "\"");
        Do("Commit Table " + name + " As \"" + Out((name + ".tab").c_str()) + "\"");
        Do("Close Table " + name);
        Do("Open Table \"" + Out((name + ".tab").c_str()) + "\"");
    };
    import("zones", "Columns 2\n  Name Char(10)\n  Share Float",
           "Region 1\n  4\n0 0\n500 0\n500 800\n0 800\n"
           "Region 1\n  4\n500 0\n1000 0\n1000 800\n500 800\n",
           "\"west\",0\n\"east\",0\n");
    import("pop", "Columns 2\n  Name Char(10)\n  People Float",
           "Region 1\n  4\n0 0\n1000 0\n1000 800\n0 800\n", "\"all\",100\n");
    driver().Set("UpdateTableCombo", "zones");
    driver().Set("DataTableCombo", "pop");
    // The data region is 100 by 80 cells, so one cell carries 100 / 8000 = 0.0125 and one column
    // of 80 cells along the shared border carries 1.
    driver().Set("CellSize", "10");
    driver().Click("OkButton");
    driver().Answer(win::IDOK, "The update table will be closed temporarily.");
    Call("callPolygonOverlay");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "zones");
    for (int row : {1, 2}) {
        Do("Fetch Rec " + std::to_string(row) + " From zones");
        // Each zone covers half of the data region, so 50 is due to each; the tolerance of 1.5
        // leaves room for one column of border cells counted on the wrong side.
        EXPECT_NEAR(std::stod(Eval("zones.Share")), 50, 1.5) << row;
    }
}

} // namespace
