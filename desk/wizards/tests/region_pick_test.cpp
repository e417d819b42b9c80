// The boundary picks of the Voronoi and region-area wizards: the waiting wizard takes the
// pick tool's click, finds the first simple region under it and hands ovfacet a table and
// row it can read.
#include <fstream>

#include "point_density_wizard.h"
#include "point_tool_desk.h"
#include "voronoi_wizard.h"

using namespace desktest;

namespace {

constexpr const char *kOtherPlane =
    "CoordSys NonEarth Units \"m\" Bounds (-200, -200) (200, 200)";

class RegionPicks : public PointToolDesk {
protected:
    explicit RegionPicks(const char *fixture = "point_tools") : PointToolDesk(fixture) {}

    void SetUp() override {
        PointToolDesk::SetUp();
        if (HasFatalFailure())
            return;
        MakeF();
        // Row 1: the square round F's points; row 2: a region of two triangles to the
        // north-east.
        MakeRegions("zones", kPlane);
        Do("Map From F");
        Do("Add Map Layer zones");
        recording.statements.clear();
    }
    void MakeRegions(const std::string &name, const std::string &system) {
        std::ofstream(dir / (name + ".mif"))
            << "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n"
            << system
            << "\nColumns 1\n  Name Char(10)\nData\n\n"
               "Region 1\n  4\n-1 -1\n3 -1\n3 3\n-1 3\n"
               "Region 2\n  3\n10 10\n12 10\n12 12\n  3\n13 13\n15 13\n15 15\n";
        std::ofstream(dir / (name + ".mid")) << "\"square\"\n\"double\"\n";
        Do("Import \"" + dir / (name + ".mif") + "\"");
        Do("Commit Table " + name + " As \"" + dir / (name + ".tab") + "\"");
        Do("Close Table " + name);
        Do("Open Table \"" + dir / (name + ".tab") + "\"");
    }
    static bool Armed(ovdesk::PickWizard wizard) {
        return ovdesk::Desk().PickFlags[int(wizard)];
    }
    static forms::TForm *Waiting(ovdesk::PickWizard wizard) {
        return ovdesk::Desk().PickWizards[int(wizard)].Get();
    }
    // The Voronoi wizard's "&Finish" with the map pick: the wizard hides and waits.
    void VoronoiWaits(const std::string &out) {
        driver.Set("TableList", "F");
        driver.Click("TableNext");
        driver.Set("SelectRegionButton", "1");
        driver.Set("FileEdit", QString::fromStdString(out));
        driver.Click("FinishButton");
        Run(callVoronoi);
        ASSERT_TRUE(Armed(ovdesk::PickWizard::Voronoi));
        ASSERT_NE(Waiting(ovdesk::PickWizard::Voronoi), nullptr);
        EXPECT_EQ(messages.Joined(), "Use the Pick Tool to pick the Hull Boundary");
        messages.Clear();
        recording.statements.clear();
    }
    void RegionAreaWaits() {
        driver.Set("TableList", "F");
        driver.Click("TableNext");
        driver.Set("SelectRegionButton", "1");
        driver.Click("FinishButton");
        Run(callPointDensity);
        ASSERT_TRUE(Armed(ovdesk::PickWizard::PointDensity));
        ASSERT_NE(Waiting(ovdesk::PickWizard::PointDensity), nullptr);
        messages.Clear();
        recording.statements.clear();
    }
    std::vector<std::string> VoronoiCall() {
        for (auto &call : FacetCalls())
            if (call[0] == "ovVoronoi")
                return call;
        return {};
    }
    static void ExpectTableGone(const std::string &tab) {
        std::string base = tab.substr(0, tab.size() - 4);
        for (const char *ext : {".tab", ".dat", ".id", ".ind", ".map"})
            EXPECT_FALSE(win::FileExists(base + ext)) << base + ext;
    }
};

// An empty spot does nothing; a region of two polygons is refused; the tool stays armed.
TEST_F(RegionPicks, OnlyASimpleRegionIsTakenAndTheToolStaysArmed) {
    VoronoiWaits(dir / "v.tab");
    Click(-50, -50);
    EXPECT_EQ(messages.Joined(), "");
    EXPECT_TRUE(Armed(ovdesk::PickWizard::Voronoi));
    Click(11.5, 10.5);
    EXPECT_EQ(messages.Joined(), "Please select a simple Region object");
    EXPECT_TRUE(Armed(ovdesk::PickWizard::Voronoi));
    EXPECT_NE(Waiting(ovdesk::PickWizard::Voronoi), nullptr);
    EXPECT_TRUE(FacetCalls().empty());
}

// Cancel at the question about the region table's unsaved edits changes nothing: no commit,
// no run, the wizard still waits.
TEST_F(RegionPicks, CancelAtUnsavedEditsLeavesEverythingArmed) {
    for (bool voronoi : {true, false}) {
        SCOPED_TRACE(voronoi);
        auto wizard = voronoi ? ovdesk::PickWizard::Voronoi : ovdesk::PickWizard::PointDensity;
        if (voronoi)
            VoronoiWaits(dir / "v.tab");
        else
            RegionAreaWaits();
        Do("Insert Into zones (Name) Values (\"new\")");
        recording.statements.clear();
        messages.Answer(win::IDCANCEL);
        Click(0.5, 1.5);
        EXPECT_EQ(messages.Joined(), "Table has unsaved Edits.  Select OK to save and continue, "
                                     "Cancel to abort");
        EXPECT_EQ(Eval("TableInfo(zones,9)"), "T");
        EXPECT_TRUE(Sent("Set ProgressBars off Commit").empty());
        EXPECT_TRUE(Sent("Alter Button ID 1118 Disable").empty());
        EXPECT_TRUE(Armed(wizard));
        EXPECT_NE(Waiting(wizard), nullptr);
        EXPECT_TRUE(FacetCalls().empty());
        Do("Commit Table zones");
        messages.Clear();
    }
}

// A region of a saved table in the points' own system is read from that table: its file
// and row.
TEST_F(RegionPicks, VoronoiReadsARegionOfTheSameSystemInPlace) {
    SetFacetResults(0, 0x20000185, 0);
    VoronoiWaits(dir / "v.tab");
    Click(0.5, 1.5);
    std::vector<std::string> call = VoronoiCall();
    ASSERT_EQ(call.size(), 13u) << messages.Joined();
    EXPECT_EQ(call[3], dir / "F.tab");
    EXPECT_EQ(call[10], dir / "zones.tab");
    EXPECT_EQ(call[11], "1");
    EXPECT_TRUE(Sent("select").empty());
    EXPECT_FALSE(Armed(ovdesk::PickWizard::Voronoi));
    EXPECT_EQ(Sent("Alter Button ID 1118 Disable run menu command 1701").size(), 1u);
}

// A region of a table in another system is copied through "ovCos" in the points' system;
// the copy is gone after the run.
TEST_F(RegionPicks, VoronoiCopiesARegionOfAnotherSystemInThePointsSystem) {
    SetFacetResults(0, 0x20000185, 0);
    MakeRegions("other", kOtherPlane);
    Do("Add Map Layer other");
    Do("Close Table zones");
    VoronoiWaits(dir / "v.tab");
    std::string points =
        dynamic_cast<ovdesk::TVoronoiWizard *>(Waiting(ovdesk::PickWizard::Voronoi))
            ->PointCoordSys;
    Click(0.5, 1.5);
    std::vector<std::string> call = VoronoiCall();
    ASSERT_EQ(call.size(), 13u) << messages.Joined();
    const std::string &copy = call[10];
    ASSERT_GT(copy.size(), 4u);
    EXPECT_EQ(copy.substr(copy.size() - 4), ".tab"); // not "(gone)": there for the run
    EXPECT_EQ(call[11], "1");
    EXPECT_EQ(Sent("select * from other where RowID = 1 into \"ovCos\" noselect ").size(), 1u);
    std::vector<std::string> commit = Sent("set progressbars off Commit Table \"ovCos\" as ");
    ASSERT_EQ(commit.size(), 1u);
    EXPECT_NE(commit[0].find("\" " + points + " set progressbars on"), std::string::npos)
        << commit[0];
    ExpectTableGone(copy);
}

// A clause carrying a second statement after a line break never reaches the host as one.
TEST_F(RegionPicks, AStatementHiddenInThePointsClauseIsNeverSent) {
    MakeRegions("other", kOtherPlane);
    Do("Add Map Layer other");
    Do("Close Table zones");
    VoronoiWaits(dir / "v.tab");
    dynamic_cast<ovdesk::TVoronoiWizard *>(Waiting(ovdesk::PickWizard::Voronoi))->PointCoordSys =
        std::string(kPlane) + "\nDrop Table other";
    Click(0.5, 1.5);
    for (const std::string &s : recording.statements)
        EXPECT_EQ(s.find("Drop"), std::string::npos) << s;
    EXPECT_EQ(Eval("TableInfo(other,1)"), "other");
    EXPECT_EQ(Waiting(ovdesk::PickWizard::Voronoi), nullptr);
}

class RegionPicksWithEngines : public RegionPicks {
protected:
    RegionPicksWithEngines() : RegionPicks("point_engines") {}
};

// The square round F: the four corners 3.5 each, the centre's diamond 2.
TEST_F(RegionPicksWithEngines, RegionAreasWithinThePickedSquare) {
    RegionAreaWaits();
    messages.Answer(win::IDOK);
    Click(0.5, 1.5);
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined(); // the closing question
    EXPECT_FALSE(Armed(ovdesk::PickWizard::PointDensity));
    EXPECT_EQ(Waiting(ovdesk::PickWizard::PointDensity), nullptr);
    EXPECT_EQ(Sent("Alter Button ID 1118 Disable run menu command 1701").size(), 1u);
    EXPECT_EQ(Eval("TableInfo(0,1)"), "F");
    const char *expected[] = {"3.5", "3.5", "3.5", "3.5", "2"};
    for (int row = 1; row <= 5; ++row) {
        Do("Fetch Rec " + std::to_string(row) + " From F");
        EXPECT_EQ(Eval("Str$(F.PointDensity)"), expected[row - 1]) << row;
    }
}

} // namespace
