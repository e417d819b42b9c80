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
