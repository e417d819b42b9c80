// The boundary pick of the natural-neighbour interpolation: the waiting wizard takes the pick
// tool's click, finds the first simple region under it and hands ovblend a table it can read.
#include <fstream>

#include "ovwin/message_box.h"

#include "interpolate_desk.h"

using namespace desktest;

namespace {

class HullPick : public InterpolateDesk {
protected:
    void SetUp() override {
        InterpolateDesk::SetUp();
        if (HasFatalFailure())
            return;
        // A simple square over the points (500250..500550) and, to the north-east, a region
        // of two triangles.
        std::ofstream(dir / "zones.mif") << "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n"
                                         << pointSystem
                                         << "\nColumns 1\n  Name Char(10)\nData\n\n"
                                            "Region 1\n  4\n500250 5200250\n500550 5200250\n"
                                            "500550 5200550\n500250 5200550\n"
                                            "Region 2\n  3\n500750 5200750\n500850 5200750\n"
                                            "500850 5200850\n  3\n500900 5200900\n"
                                            "501000 5200900\n501000 5201000\n";
        std::ofstream(dir / "zones.mid") << "\"simple\"\n\"double\"\n";
        Do("Import \"" + dir / "zones.mif" + "\"");
        Do("Commit Table zones As \"" + dir / "zones.tab" + "\"");
        Do("Close Table zones");
        Do("Open Table \"" + dir / "zones.tab" + "\"");
        Do("Map From spots");
        Do("Add Map Layer zones");
        recording.statements.clear();
    }

    // The advanced pages to "&Finish" with the region boundary: the wizard hides and waits.
    void WaitForPick(const std::string &out) {
        ToMethodPage("&Natural Neighbour", true);
        driver.Click("Nn1Next");
        driver.Click("Nn3Next");
        driver.Set("Nn2Boundary", "#1");
        driver.Set("Nn2FileEdit", QString::fromStdString(out));
        driver.Click("Nn2Finish");
        CallInterpolate();
        ASSERT_TRUE(PickPending());
        ASSERT_NE(WaitingWizard(), nullptr);
        EXPECT_EQ(messages.Joined(), "Use the Pick Tool to pick the Hull Boundary");
        messages.Clear();
    }
    void Click(double x, double y) {
        std::string error;
        EXPECT_TRUE(host->Click(x, y, &error)) << error;
    }
    std::vector<std::string> Interpolation() {
        std::vector<std::string> calls = Calls(BlendCalls());
        return calls.size() == 2 ? Fields(calls[1]) : std::vector<std::string>{};
    }
    static void ExpectCopyGone(const std::string &tab) {
        std::string base = tab.substr(0, tab.size() - 4);
        for (const char *ext : {".tab", ".dat", ".id", ".ind", ".map"})
            EXPECT_FALSE(win::FileExists(base + ext)) << base + ext;
    }
};

TEST_F(HullPick, ARegionOfTwoPolygonsIsRefusedAndThePickWaits) {
    WaitForPick(dir / "nn.tab");
    Click(499500, 5199500); // nothing there
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_TRUE(PickPending());
    Click(500830, 5200770);
    EXPECT_EQ(messages.Joined(), "Please select a simple Region object");
    EXPECT_TRUE(PickPending());
    EXPECT_NE(WaitingWizard(), nullptr);
    EXPECT_EQ(Calls(BlendCalls()).size(), 1u); // the aggregation only
}

// A click on a point lying over a simple region of a query: the region is copied into a
// temporary table, which ovblend reads as row 1 and which is gone after the run, whether
// the run succeeds or fails.
TEST_F(HullPick, ARegionOfAQueryIsCopiedForTheRunAndTheCopyRemoved) {
    for (uint32_t result : {0u, 0x20000185u}) {
        SCOPED_TRACE(result);
        Entry<void (*)()>(blend, "fakeBlendClear")();
        SetBlendResults(0, result);
        std::string out = dir / "picked.tab";
        WaitForPick(out);
        std::string aggregation = WaitingWizard()->AggregationFileName;
        Do("Select * from zones where Name = \"simple\" into Query1");
        Do("Add Map Layer Query1");
        recording.statements.clear();
        Click(500300, 5200300);
        std::vector<std::string> f = Interpolation();
        ASSERT_EQ(f.size(), 19u) << BlendCalls() << " " << messages.Joined();
        EXPECT_EQ(f[1], aggregation);
        EXPECT_EQ(f[2], out);
        EXPECT_EQ(f[3], "1"); // the region boundary
        const std::string &copy = f[9];
        ASSERT_GT(copy.size(), 4u);
        EXPECT_EQ(copy.substr(copy.size() - 4), ".tab"); // the temporary name ending in "ab"
        EXPECT_EQ(f[10], "1");
        ExpectCopyGone(copy);
        std::vector<std::string> select = Sent("select * from Query1");
        ASSERT_EQ(select.size(), 1u);
        EXPECT_EQ(select[0], "select * from Query1 where RowID = 1 into \"ovCos\" noselect ");
        ASSERT_EQ(Sent("set progressbars off Commit Table \"ovCos\" as ").size(), 1u);
        EXPECT_FALSE(PickPending());
        EXPECT_EQ(WaitingWizard(), nullptr); // freed after the run
        EXPECT_FALSE(win::FileExists(aggregation));
        EXPECT_FALSE(win::FileExists(out));
        if (result != 0) {
            EXPECT_FALSE(win::FileExists(dir / "picked.grd"));
            EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
        }
        messages.Clear();
        Do("Close Table Query1");
    }
}

// A saved table whose clause is the points' own text is read in place: its file and row.
// NN_S's pick runs with the settings NN_S wrote into the advanced pages.
TEST_F(HullPick, TheSimplePageWaitsAndRunsWithItsOwnSettings) {
    std::string out = dir / "simple.tab";
    ToMethodPage("&Natural Neighbour");
    driver.Set("NnsPickCheck", "1");
    driver.Set("NnsCellSize", "20");
    driver.Set("NnsFileEdit", QString::fromStdString(out));
    driver.Click("NnsFinish");
    CallInterpolate();
    ASSERT_TRUE(PickPending());
    Click(500300, 5200300);
    std::vector<std::string> f = Interpolation();
    ASSERT_EQ(f.size(), 19u) << BlendCalls() << " " << messages.Joined();
    std::vector<std::string> settings(f.begin() + 2, f.end());
    settings[7] = "copy"; // the temporary table
    EXPECT_EQ(settings, (std::vector<std::string>{out, "1", Num(Diagonal()), Num(MeanSpacing() / 2),
                                                  "15", "0", "0", "copy", "1", "20", "2", "1", "1",
                                                  "2", "2", "1", "progress"}));
    EXPECT_EQ(WaitingWizard(), nullptr);
}

class HullPickInPlane : public HullPick {
protected:
    HullPickInPlane() {
        pointSystem = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (2000000, 10000000)";
    }
};

TEST_F(HullPickInPlane, ASavedTableInThePointsSystemPassesItsOwnFileAndRow) {
    WaitForPick(dir / "own.tab");
    const std::string points = WaitingWizard()->PointCoordSys;
    std::ofstream(dir / "own.mif") << "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n"
                                   << points
                                   << "\nColumns 1\n  Name Char(10)\nData\n\n"
                                      "Region 1\n  4\n501250 5200250\n501550 5200250\n"
                                      "501550 5200550\n501250 5200550\n"
                                      "Region 1\n  4\n500350 5200350\n500450 5200350\n"
                                      "500450 5200450\n500350 5200450\n";
    std::ofstream(dir / "own.mid") << "\"east\"\n\"inner\"\n";
    Do("Import \"" + dir / "own.mif" + "\"");
    Do("Commit Table own As \"" + dir / "own.tab" + "\"");
    Do("Close Table own");
    Do("Open Table \"" + dir / "own.tab" + "\"");
    Do("Add Map Layer own");
    ASSERT_EQ(Eval("TableInfo(own,29)"), points);
    recording.statements.clear();
    Click(500400, 5200400);
    std::vector<std::string> f = Interpolation();
    ASSERT_EQ(f.size(), 19u) << BlendCalls() << " " << messages.Joined();
    EXPECT_EQ(f[9], dir / "own.tab");
    EXPECT_EQ(f[10], "2");
    EXPECT_TRUE(Sent("select").empty());
    EXPECT_TRUE(win::FileExists(dir / "own.tab"));
}

// Unsaved edits of the region's table are saved first on OK; Cancel stops the pick with
// nothing computed, the wizard left alive and no longer waiting.
TEST_F(HullPickInPlane, UnsavedEditsAreSavedOrThePickStops) {
    for (int answer : {win::IDCANCEL, win::IDOK}) {
        SCOPED_TRACE(answer);
        Entry<void (*)()>(blend, "fakeBlendClear")();
        WaitForPick(dir / "edited.tab");
        Do("Insert Into zones (Name) Values (\"new\")");
        ASSERT_EQ(Eval("TableInfo(zones,9)"), "T");
        recording.statements.clear();
        messages.Answer(answer);
        Click(500400, 5200400);
        EXPECT_FALSE(PickPending());
        ASSERT_FALSE(messages.Texts().empty());
        EXPECT_EQ(messages.Texts()[0], "Table has unsaved Edits.  Select OK to save and "
                                       "continue, Cancel to abort");
        std::vector<std::string> commit = Sent("Set ProgressBars off Commit Table zones ");
        if (answer == win::IDCANCEL) {
            EXPECT_NE(WaitingWizard(), nullptr);
            EXPECT_TRUE(commit.empty());
            EXPECT_EQ(Calls(BlendCalls()).size(), 1u);
        } else {
            EXPECT_EQ(WaitingWizard(), nullptr);
            ASSERT_EQ(commit.size(), 1u);
            EXPECT_EQ(Eval("TableInfo(zones,9)"), "F");
            EXPECT_EQ(Interpolation().size(), 19u) << BlendCalls();
        }
        messages.Clear();
    }
}

// The points' coordinate system reaches the host's statements only as bvterra writes it;
// one it does not take ends the pick before anything is copied.
TEST_F(HullPick, APointSystemBvterraDoesNotTakeStopsBeforeTheCopy) {
    WaitForPick(dir / "nn.tab");
    std::string aggregation = WaitingWizard()->AggregationFileName;
    WaitingWizard()->PointCoordSys = "CoordSys Earth Projection 8, 104, \"m\" Drop Table zones";
    Do("Select * from zones where Name = \"simple\" into Query1");
    Do("Add Map Layer Query1");
    recording.statements.clear();
    Click(500300, 5200300);
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
    EXPECT_TRUE(Sent("select").empty());
    EXPECT_TRUE(Sent("set progressbars off Commit").empty());
    EXPECT_EQ(Calls(BlendCalls()).size(), 1u);
    EXPECT_EQ(WaitingWizard(), nullptr);
    EXPECT_FALSE(win::FileExists(aggregation));
    EXPECT_EQ(Eval("TableInfo(zones,1)"), "zones");
}

} // namespace
