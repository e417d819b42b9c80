// The Voronoi wizard through the forms layer's modal driver and the host stand-in: its table
// list and refusals, the reading of the points and the band width proposed from them, and
// what "&Finish" hands the recording ovfacet.
#include "point_tool_desk.h"
#include "point_tool_parts.h"
#include "voronoi_wizard.h"

using namespace desktest;

namespace {

class VoronoiWizard : public PointToolDesk {
protected:
    static ovdesk::TVoronoiWizard *Wizard(forms::TForm &form) {
        return dynamic_cast<ovdesk::TVoronoiWizard *>(&form);
    }
    // Table page of F, "&Next >>".
    void ToOptions(const char *table = "F") {
        driver.Set("TableList", table);
        driver.Click("TableNext");
    }
};

// Host style dialogs answered with the region style of the test.
class RegionStyleAnswer : public ovhost::HostDialogs {
public:
    bool LineStyle(int64_t, int32_t *, int32_t *, int32_t *) override { return false; }
    bool RegionStyle(int64_t, int32_t brush[3], int32_t pen[3]) override {
        brush[0] = 2, brush[1] = 16711680, brush[2] = 16777215;
        pen[0] = 1, pen[1] = 2, pen[2] = 255;
        return true;
    }
    bool TextStyle(int64_t, std::string *, int32_t *, int32_t *, int32_t *) override {
        return false;
    }
    bool OpenTable(int64_t, std::string *) override { return false; }
};

TEST_F(VoronoiWizard, WithoutAMappableBaseTableNothingIsShown) {
    Do("Create Table plain (Name Char(10)) File \"" + dir / "plain.tab" + "\"");
    Run(callVoronoi);
    EXPECT_EQ(messages.Joined(), "There are no valid open tables.");
    EXPECT_EQ(FormsShown(), 0);
}

TEST_F(VoronoiWizard, ALatLongTableIsRefusedBeforeAnyPointIsRead) {
    MakePointTable("geo", "Name Char(10)", "Name", {{5, 50, "\"a\""}, {6, 51, "\"b\""}},
                   "CoordSys Earth Projection 1, 104");
    int made = -1;
    ToOptions("geo");
    driver.Run([&](forms::TForm &form) {
        made = Wizard(form)->PointFilesMade;
        EXPECT_EQ(Wizard(form)->ActivePageIndex(), ovdesk::TVoronoiWizard::TablePage);
    });
    driver.Click("TableCancel");
    Run(callVoronoi);
    EXPECT_EQ(messages.Joined(), "Please reproject the table to a non-Lat/Long coordinate system");
    EXPECT_EQ(made, 0);
}

// Half the mean point spacing: sqrt(2 x 2 / 5) / 2. Going back to the same table does not
// read the points again; the proposal names the table's folder.
TEST_F(VoronoiWizard, TheBandWidthIsHalfTheMeanSpacingAndThePointsAreReadOnce) {
    MakeF();
    std::string distance, output;
    int made = 0;
    driver.Run([&](forms::TForm &form) { output = Wizard(form)->FileEdit->Text().toStdString(); });
    ToOptions();
    driver.Run([&](forms::TForm &form) {
        distance = Wizard(form)->DistanceEdit->Text().toStdString();
        EXPECT_EQ(form.windowTitle().toStdString(), "Voronoi Options");
    });
    driver.Click("OptionsBack");
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) { made = Wizard(form)->PointFilesMade; });
    driver.Click("OptionsCancel");
    Run(callVoronoi);
    EXPECT_EQ(distance, "0.4472");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(output, dir / "F_voronoi.tab");
    EXPECT_EQ(messages.Joined(), "");
}

// The smoothness choices, the all-zero style without "Set &Region Style...", and the
// triangulation and Voronoi arguments. ovVoronoi refuses, so nothing is opened.
TEST_F(VoronoiWizard, FinishHandsOvfacetThePointsTheDiagonalAndTheChoices) {
    MakeF();
    const std::pair<const char *, const char *> kChoices[] = {
        {"&Coarse", "15"}, {"&Medium", "8"}, {"F&ine", "2"}};
    for (auto [item, smoothness] : kChoices) {
        SCOPED_TRACE(item);
        Entry<void (*)()>(facet, "fakeFacetClear")();
        SetFacetResults(0, 0x20000185, 0);
        std::string out = dir / "regions.tab", pointFile, source;
        ToOptions();
        driver.Set("SmoothnessGroup", item);
        driver.Set("FileEdit", QString::fromStdString(out));
        driver.Run([&](forms::TForm &form) {
            pointFile = Wizard(form)->PointFileName;
            source = Wizard(form)->PreparedSource;
        });
        driver.Click("FinishButton");
        Run(callVoronoi);
        auto calls = FacetCalls();
        ASSERT_EQ(calls.size(), 2u);
        std::string tin = pointFile.substr(0, pointFile.size() - 4) + ".tri";
        EXPECT_EQ(calls[0], (std::vector<std::string>{"ovGetTriangles", pointFile, tin,
                                                      "2.82842712474619", "0", "0", "progress"}));
        EXPECT_EQ(calls[1], (std::vector<std::string>{"ovVoronoi", tin, out, source, "0",
                                                      "0.447213595499958", "0", "0", smoothness,
                                                      "0,0,0,0,0,0", "", "0", "progress"}));
        EXPECT_EQ(source, dir / "F.tab");
        EXPECT_FALSE(win::FileExists(tin));
        EXPECT_FALSE(win::FileExists(out)); // the half-written table is gone
        EXPECT_FALSE(win::FileExists(pointFile));
        EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
        messages.Clear();
    }
}

TEST_F(VoronoiWizard, TheHostsRegionStyleIsPassedInPenAndBrushOrder) {
    MakeF();
    RegionStyleAnswer answer;
    host->SetDialogs(&answer);
    SetFacetResults(0, 0x20000185, 0);
    ToOptions();
    driver.Set("FileEdit", QString::fromStdString(dir / "styled.tab"));
    driver.Click("RegionStyleButton");
    driver.Click("FinishButton");
    Run(callVoronoi);
    host->SetDialogs(nullptr);
    auto calls = FacetCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1][9], "1,2,255,2,16711680,16777215");
    ASSERT_GE(Sent("Set application window ").size(), 2u);
    EXPECT_EQ(Sent("Set application window ").back(), "Set application window systeminfo(9)");
}

TEST(RegionStyleText, ABrushWithoutBackColourHasNone) {
    RegionStyle style{};
    ASSERT_TRUE(ovdesk::RegionStyleFromHost("Brush (2, 16711680)", "Pen (1, 2, 255)", &style));
    EXPECT_EQ(style.brushBackColour, -1);
    EXPECT_EQ(style.brushForeColour, 16711680);
    EXPECT_EQ(style.penColour, 255);
    ASSERT_TRUE(ovdesk::RegionStyleFromHost("Brush ( 5 , 0 , 255 )", "Pen (3,1,0)", &style));
    EXPECT_EQ(style.brushPattern, 5);
    EXPECT_EQ(style.brushBackColour, 255);
    EXPECT_EQ(style.penWidth, 3);
    EXPECT_FALSE(ovdesk::RegionStyleFromHost("Brush 2", "Pen (1, 2, 255)", &style));
    EXPECT_FALSE(ovdesk::RegionStyleFromHost("Brush (2, x)", "Pen (1, 2, 255)", &style));
    EXPECT_FALSE(ovdesk::RegionStyleFromHost("Brush (2, 3)", "Pen (1, 2)", &style));
}

// A cancel through the progress window during ovVoronoi keeps the wizard with its settings;
// "&Finish" then runs again from the triangulation of the same points.
TEST_F(VoronoiWizard, ACancelledRunKeepsTheWizardForAnotherTry) {
    MakeF();
    SetFacetResults(0, 0x28000100, 0);
    std::string out = dir / "again.tab";
    bool open = false;
    std::string smoothness, pointFile;
    ToOptions();
    driver.Set("SmoothnessGroup", "F&ine");
    driver.Set("FileEdit", QString::fromStdString(out));
    driver.Click("FinishButton");
    driver.Run([&](forms::TForm &form) {
        open = form.isVisible();
        smoothness = Wizard(form)->SmoothnessGroup->ItemIndex() == 2 ? "fine" : "other";
        pointFile = Wizard(form)->PointFileName;
        EXPECT_TRUE(win::FileExists(pointFile));
        SetFacetResults(0, 0x20000185, 0);
    });
    driver.Click("FinishButton");
    Run(callVoronoi);
    EXPECT_TRUE(open);
    EXPECT_EQ(smoothness, "fine");
    auto calls = FacetCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2][0], "ovGetTriangles");
    EXPECT_EQ(calls[2][1], pointFile);
    EXPECT_EQ(calls[3][8], "2");
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined(); // the refusal, not the cancel
}

} // namespace

namespace {

// A table read only through a temporary copy (a query here, as a linked table is): the copy
// is what the points come from and what ovVoronoi takes its columns from, so it stays for
// another try after a cancel and goes with the wizard.
TEST_F(VoronoiWizard, ATemporaryCopyOfTheTableServesEveryTryAndGoesWithTheWizard) {
    MakeF();
    Do("Select * From F Where Pop > 10 Into Q1 NoSelect");
    SetFacetResults(0, 0x28000100, 0);
    std::string copy;
    bool kept = false;
    driver.Run([&](forms::TForm &form) { Wizard(form)->TableList->AddItem("Q1"); });
    ToOptions("Q1");
    driver.Set("FileEdit", QString::fromStdString(dir / "copied.tab"));
    driver.Run([&](forms::TForm &form) {
        EXPECT_TRUE(Wizard(form)->SourceIsCopy);
        EXPECT_EQ(Wizard(form)->PointHeader.count, 4u);
        copy = Wizard(form)->PreparedSource;
    });
    driver.Click("FinishButton");
    driver.Run([&](forms::TForm &form) {
        kept = win::FileExists(Wizard(form)->PreparedSource);
        SetFacetResults(0, 0x20000185, 0);
    });
    driver.Click("FinishButton");
    Run(callVoronoi);
    EXPECT_TRUE(kept);
    auto calls = FacetCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1][3], copy);
    EXPECT_EQ(calls[3][3], copy); // there, not "(gone)"
    ASSERT_GT(copy.size(), 4u);
    for (const char *ext : {".tab", ".dat", ".map", ".id"})
        EXPECT_FALSE(win::FileExists(copy.substr(0, copy.size() - 4) + ext)) << ext;
}

} // namespace
