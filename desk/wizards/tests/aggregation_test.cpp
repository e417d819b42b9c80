// The simple and complex point aggregation dialogs through the forms layer's modal driver and
// the host stand-in, with recording engines: their pages, proposals, refusals and what the
// engines are handed, and what a failing engine leaves.
#include "point_tool_desk.h"
#include "simple_point_agg.h"

using namespace desktest;

namespace {

class SimpleAggregation : public PointToolDesk {
protected:
    static ovdesk::TSimplePointAgg *Dialog(forms::TForm &form) {
        return dynamic_cast<ovdesk::TSimplePointAgg *>(&form);
    }
};

TEST_F(SimpleAggregation, ATableWithoutNumericColumnsProposesTheFoldersNameAndIsRefused) {
    MakePointTable("names", "Name Char(10)", "Name", {{0, 0, "\"a\""}, {1, 0, "\"b\""}});
    std::string proposal;
    driver.Run([&](forms::TForm &form) { proposal = Dialog(form)->FileEdit->Text().toStdString(); });
    driver.Click("TableNext");
    driver.Click("TableCancel");
    Run(callSimplePointAgg);
    EXPECT_EQ(proposal, dir / "SimpleAgg.tab");
    EXPECT_EQ(messages.Joined(), "No valid columns to aggregate.");
}

// The selection is read through a copy; its query table is closed once the points are read.
TEST_F(SimpleAggregation, ASelectionIsListedFirstAndItsQueryClosedAfterReading) {
    MakePointTable("pts", "Value Float", "Value",
                   {{0, 0, "1"}, {0.1, 0, "2"}, {0.2, 0, "3"}, {0.3, 0, "4"}});
    Do("Select * From pts Where Value > 1");
    std::string first;
    int made = 0;
    driver.Run([&](forms::TForm &form) {
        first = Dialog(form)->TableList->Item(0).toStdString();
        recording.statements.clear();
    });
    driver.Set("TableList", "Selection");
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) {
        made = Dialog(form)->PointFilesMade;
        EXPECT_EQ(Dialog(form)->PointHeader.count, 3u);
    });
    driver.Click("TechniqueCancel");
    Run(callSimplePointAgg);
    EXPECT_EQ(first, "Selection");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(Sent("Close Table (selectionInfo(2))").size(), 1u);
    EXPECT_EQ(messages.Joined(), "");
}

TEST_F(SimpleAggregation, ADistanceOfZeroIsRefused) {
    MakePointTable("pts", "Value Float", "Value", {{0, 0, "1"}, {1, 1, "2"}});
    std::string kept;
    driver.Click("TableNext");
    driver.Set("DistanceEdit", "0");
    driver.Run([&](forms::TForm &form) { kept = Dialog(form)->DistanceEdit->Text().toStdString(); });
    driver.Click("TechniqueCancel");
    Run(callSimplePointAgg);
    EXPECT_EQ(messages.Joined(), "Distance must be greater than 0");
    EXPECT_EQ(kept, "0.0707"); // a tenth of the mean spacing sqrt(1 x 1 / 2), as proposed
}

// A failing run shows its text, removes the half-written table and the point file and
// closes; a cancelled one shows nothing and leaves the dialog open with its points.
TEST_F(SimpleAggregation, AFailingRunCleansUpAndACancelledOneStays) {
    MakePointTable("pts", "Value Float", "Value",
                   {{0, 0, "1"}, {1, 0, "2"}, {0, 1, "3"}, {1, 1, "4"}});
    for (uint32_t code : {0x20000104u, 0x28000100u}) {
        SCOPED_TRACE(code);
        Entry<void (*)()>(facet, "fakeFacetClear")();
        SetFacetResults(0, 0, code);
        std::string out = dir / "agg.tab", pointFile;
        bool open = false;
        driver.Click("TableNext");
        driver.Set("TechniqueGroup", "Ma&ximum value");
        driver.Set("FileEdit", QString::fromStdString(out));
        driver.Run([&](forms::TForm &form) { pointFile = Dialog(form)->PointFileName; });
        driver.Click("FinishButton");
        if (code == 0x28000100u)
            driver.Run([&](forms::TForm &form) {
                open = true;
                EXPECT_TRUE(win::FileExists(Dialog(form)->PointFileName));
                form.SetModalResult(forms::mrCancel);
            });
        Run(callSimplePointAgg);
        auto calls = FacetCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], (std::vector<std::string>{"ovSimpleAggregation", pointFile, out,
                                                      "0.05", "2", "0",
                                                      "progress"}));
        EXPECT_FALSE(win::FileExists(out));
        EXPECT_FALSE(win::FileExists(pointFile)); // gone with the dialog at the latest
        if (code == 0x20000104u) {
            EXPECT_FALSE(open);
            ASSERT_EQ(messages.Texts().size(), 1u);
            EXPECT_FALSE(messages.Texts()[0].empty());
        } else {
            EXPECT_TRUE(open);
            EXPECT_EQ(messages.Joined(), "");
        }
        messages.Clear();
    }
}

} // namespace

#include "complex_point_agg.h"

namespace {

class ComplexAggregation : public PointToolDesk {
protected:
    static ovdesk::TComplexPointAgg *Dialog(forms::TForm &form) {
        return dynamic_cast<ovdesk::TComplexPointAgg *>(&form);
    }
    // Four points on the corners of a 1 x 1 square.
    void MakeSquare() {
        MakePointTable("square", "Z Float", "Z",
                       {{0, 0, "1"}, {1, 0, "2"}, {1, 1, "3"}, {0, 1, "4"}});
    }
};

// S = sqrt(1 x 1 / 4) = 0.5: the coincident distance S / 10, the aggregation radius sqrt(S),
// which is more than a tenth of the larger extent.
TEST_F(ComplexAggregation, TheProposalsComeFromTheMeanSpacingAndALongRadiusIsWarnedOf) {
    MakeSquare();
    std::string coincident, radius, output;
    int made = 0;
    driver.Click("TableNext");
    driver.Click("CoincidentNext");
    driver.Click("TechniqueBack");
    driver.Click("CoincidentBack");
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) {
        coincident = Dialog(form)->CoincidentDistanceEdit->Text().toStdString();
        radius = Dialog(form)->AggregationDistanceEdit->Text().toStdString();
        output = Dialog(form)->FileEdit->Text().toStdString();
        made = Dialog(form)->PointFilesMade;
        EXPECT_EQ(form.windowTitle().toStdString(), "Select Coincident Point Technique");
    });
    driver.Click("CoincidentCancel");
    Run(callComplexPointAgg);
    EXPECT_EQ(coincident, "0.0500");
    EXPECT_EQ(radius, "0.7071");
    EXPECT_EQ(output, dir / "Z_Agg.tab");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(messages.Joined(), "The aggregation distance is greater than 10% of the major axis!");
}

TEST_F(ComplexAggregation, CoincidentHandlingRefusalsAndTheClusterNotice) {
    MakeSquare();
    driver.Click("TableNext");
    driver.Set("NoCoincidentCheck", "0");
    driver.Set("CoincidentDistanceEdit", "0");
    driver.Set("NoCoincidentCheck", "1");
    driver.Click("CoincidentNext");
    driver.Set("TechniqueGroup", "&Cluster density");
    driver.Click("TechniqueCancel");
    Run(callComplexPointAgg);
    ASSERT_EQ(messages.Texts().size(), 3u) << messages.Joined();
    EXPECT_EQ(messages.Texts()[1], "Coincident point distance must be greater than 0");
    EXPECT_EQ(messages.Texts()[2], "Coincident Point Handling will be enabled!");
}

// The record ovblend gets: square cells, median and standard deviation besides the average,
// only the ellipse table.
TEST_F(ComplexAggregation, FinishHandsOvblendTheRecordOfThePages) {
    MakeSquare();
    SetBlendResult(0x20000185);
    std::string out = dir / "sq_Agg.tab", pointFile;
    driver.Click("TableNext");
    driver.Click("CoincidentNext");
    driver.Set("TechniqueGroup", "&Square cell");
    driver.Set("AggregationDistanceEdit", "0.05");
    driver.Set("StatisticCheck3", "1");
    driver.Set("StatisticCheck8", "1");
    driver.Set("EllipseCheck", "1");
    driver.Set("FileEdit", QString::fromStdString(out));
    driver.Run([&](forms::TForm &form) { pointFile = Dialog(form)->PointFileName; });
    driver.Click("FinishButton");
    Run(callComplexPointAgg);
    auto calls = BlendCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"ovComplexAggregation", pointFile,
                                                  dir / "sq_Agg.BSO", "2", "1.5", "0.05", "-1",
                                                  "0.05", "2129", "1.5", "1", "2", "progress"}));
}

// Cluster density without coincident handling merges coincident points all the same: by
// their average within S / 10.
TEST_F(ComplexAggregation, ClusterDensitySwitchesCoincidentHandlingOn) {
    MakeSquare();
    SetBlendResult(0x20000185);
    driver.Click("TableNext");
    driver.Click("CoincidentNext");
    driver.Set("TechniqueGroup", "&Cluster density");
    driver.Set("AggregationDistanceEdit", "0.05");
    driver.Set("FileEdit", QString::fromStdString(dir / "cl_Agg.tab"));
    driver.Click("FinishButton");
    Run(callComplexPointAgg);
    auto calls = BlendCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][3], "1");
    EXPECT_EQ(calls[0][5], "0.05");
    EXPECT_EQ(calls[0][6], "1");
    EXPECT_EQ(calls[0][8], "17");
}

// A failure leaves neither the point file, the aggregation's stages nor the result tables.
TEST_F(ComplexAggregation, AFailingRunLeavesNothingBehind) {
    MakeSquare();
    SetBlendResult(0x24399154);
    std::string out = dir / "f_Agg.tab", pointFile;
    for (const char *leftover : {"f_Agg.BAG", "f_AggEllipse.tab", "f_AggAggRegion.dat"})
        WriteText(dir / leftover, "from a failing run");
    driver.Click("TableNext");
    driver.Click("CoincidentNext");
    driver.Set("AggregationDistanceEdit", "0.05");
    driver.Set("RegionsCheck", "1");
    driver.Set("FileEdit", QString::fromStdString(out));
    driver.Run([&](forms::TForm &form) { pointFile = Dialog(form)->PointFileName; });
    driver.Click("FinishButton");
    Run(callComplexPointAgg);
    // The proposal's warning, then the engine's text.
    ASSERT_EQ(messages.Texts().size(), 2u) << messages.Joined();
    EXPECT_FALSE(messages.Texts()[1].empty());
    EXPECT_NE(messages.Texts()[1], messages.Texts()[0]);
    EXPECT_FALSE(win::FileExists(pointFile));
    for (const char *gone : {"f_Agg.BSO", "f_Agg.BAG", "f_Agg.tab", "f_AggEllipse.tab",
                             "f_AggAggRegion.dat"})
        EXPECT_FALSE(win::FileExists(dir / gone)) << gone;
}

} // namespace
