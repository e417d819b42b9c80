// The start page's pictures and the natural-neighbour pages: what ovblend's two entries are
// given, the bounds of NN_2, the checks of NN_S and the files a failed run leaves.
#include <QImage>
#include <QLabel>

#include "interpolate_desk.h"

using namespace desktest;
using ovdesk::TInterpolateWizard;

namespace {

// The tests here queue their work first: driver.Set, driver.Click and driver.Run add steps that
// are played while CallInterpolate has the wizard open. Values needed afterwards are therefore
// copied into locals from inside a Run step, where the form still exists, and checked once
// CallInterpolate has returned.
class NaturalNeighbourPages : public InterpolateDesk {};

TEST_F(NaturalNeighbourPages, EachMethodShowsItsOwnPicture) {
    // The order matters: the position in this list is the ImageIndex expected for the method, so
    // "&Kriging" must be entry 4.
    const char *items[] = {"&Triangulation with smoothing",
                           "&Inverse distance weighting",
                           "&Natural Neighbour",
                           "&Rectangular (Bilinear) ",
                           "&Kriging",
                           "&Custom Point Estimation"};
    std::vector<QImage> pictures;
    std::vector<int> indices;
    for (const char *item : items) {
        driver.Set("MethodGroup", item);
        // An ASSERT inside a step returns from the lambda alone. A missing label leaves that
        // method out of both vectors, and the test itself goes on.
        driver.Run([&](forms::TForm &form) {
            auto *picture = form.findChild<QLabel *>("MethodPicture");
            ASSERT_NE(picture, nullptr);
            pictures.push_back(picture->pixmap().toImage());
            indices.push_back(picture->property("ImageIndex").toInt());
        });
    }
    driver.Click("StartCancel");
    CallInterpolate();
    // Six entries prove that each step ran and found its label; the loop below indexes both
    // vectors and relies on that.
    ASSERT_EQ(pictures.size(), 6u);
    // Comparing each picture with the earlier ones covers each pair once, 15 pairs for 6 pictures.
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(indices[i], int(i));
        EXPECT_EQ(pictures[i].size(), QSize(170, 170)) << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " and " << j;
    }
}

// NN_1's record: the "Aggregation type" index as technique and the item's statistics word.
TEST_F(NaturalNeighbourPages, AggregationRecordOfTheAdvancedPages) {
    // The three types are taken out of their index order (1, 2, 0), so a technique that merely
    // followed the loop counter would fail.
    struct Case {
        const char *value, *type;
        int16_t technique, word;
    } cases[] = {{"Ex&pected value", "&Cluster regions", 1, 518},
                 {"M&inimum value", "&Square cell", 2, 8},
                 {"&Average value", "&Forward stepping", 0, 17}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Looks the function up by name in the recording library and calls it at once. Without it
        // the calls of the previous case would still be in BlendCalls, and the count of 13 fields
        // below would not hold.
        Entry<void (*)()>(blend, "fakeBlendClear")();
        std::string aggregation;
        // The second argument, true, leads to the advanced pages that start with NN_1; without it
        // the tests further down land on the simple page NN_S.
        ToMethodPage("&Natural Neighbour", true);
        driver.Set("Nn1Value", c.value);
        driver.Set("Nn1Type", c.type);
        driver.Click("Nn1Next");
        // By the time this step runs, Next has done the aggregation and moved on to NN_3. The name
        // and the file have to be looked at here, since the file goes when the wizard closes.
        driver.Run([&](forms::TForm &form) {
            aggregation = Wizard(form)->AggregationFileName;
            EXPECT_EQ(Wizard(form)->ActivePageIndex(), TInterpolateWizard::Nn3Page);
            EXPECT_TRUE(win::FileExists(aggregation));
        });
        // Cancelling on NN_3 stops before ovblend, so the recorded text holds one call and can be
        // split into fields as a whole.
        driver.Click("Nn3Cancel");
        CallInterpolate();
        std::vector<std::string> f = Fields(BlendCalls());
        ASSERT_EQ(f.size(), 13u) << BlendCalls();
        EXPECT_EQ(f[0], "ovComplexAggregation");
        EXPECT_EQ(f[2], aggregation);
        EXPECT_EQ(aggregation.substr(aggregation.size() - 4), ".BAG");
        // Fields 0 and 2 were checked above; the ten from field 3 on are compared in one go. In
        // the first case they begin with technique "1" and carry "518" as the sixth.
        std::vector<std::string> rest(f.begin() + 3, f.end());
        EXPECT_EQ(rest, (std::vector<std::string>{std::to_string(c.technique), "1.5", "0", "-1",
                                                  Num(0.1 * MeanSpacing()), std::to_string(c.word),
                                                  "1.5", "0", "0", "progress"}));
        EXPECT_FALSE(win::FileExists(aggregation)); // gone with the wizard
        EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    }
}

// The advanced path to the end: NN_2 proposed from the aggregated extents, the solution
// settings of NN_3 in ovblend's arguments, the convex hull with no region.
TEST_F(NaturalNeighbourPages, AdvancedRunPassesTheSettingsOfBothPages) {
    std::string out = dir / "nn.tab";
    ToMethodPage("&Natural Neighbour", true);
    driver.Click("Nn1Next");
    driver.Set("Nn3Method", "&Linear");
    driver.Set("Nn3Hermitian", "1");
    // Starts as the opposite of what is expected, so the check also fails if the step never runs.
    bool weightEnabled = true;
    // Read after "&Linear" is chosen and before Next, while NN_3 is still the page in use.
    driver.Run([&](forms::TForm &form) { weightEnabled = Wizard(form)->Nn3Weight->isEnabled(); });
    driver.Click("Nn3Next");
    driver.Set("Nn2CellSize", "5");
    driver.Set("Nn2FileEdit", QString::fromStdString(out));
    driver.Click("Nn2Finish");
    CallInterpolate();
    EXPECT_FALSE(weightEnabled); // only the slope method weighs
    std::vector<std::string> calls = Calls(BlendCalls());
    // The first call is the aggregation, the second ovblend. The test must stop here on another
    // count, because both are indexed below.
    ASSERT_EQ(calls.size(), 2u) << BlendCalls();
    std::vector<std::string> f = Fields(calls[1]);
    ASSERT_EQ(f.size(), 19u) << calls[1];
    // With extents of 1000 by 800 the diagonal is about 1280.62, and the 0.05 share of it expected
    // below is about 64.03.
    double d2 = std::hypot(1000.0, 800.0); // the recording engine's aggregated extents
    // Field 1 must be the file the aggregation was told to write, which ties the two calls
    // together. Counted from 0, field 11 is the cell size typed on NN_2 and fields 4 and 5 come
    // from the aggregated diagonal, not from the source points.
    std::vector<std::string> expected = {"ovblend", Fields(calls[0])[2],
                                         out,       "0",
                                         Num(d2),   Num(0.05 * d2),
                                         "15",      "0",
                                         "0",       "",
                                         "0",       "5",
                                         "1",       "1",
                                         "1",       "2",
                                         "2",       "1",
                                         "progress"};
    EXPECT_EQ(f, expected);
    // The recording engine writes no grid: the result is asked for and the host refuses it.
    EXPECT_EQ(Sent("Open Table").size(), 1u);
    EXPECT_EQ(Sent("Open Table")[0], "Open Table \"" + out + "\"");
}

// The hull width may not exceed half the triangle limit. With a limit of 10 the 8 already entered
// drops to 5, and a 6 typed afterwards is turned down, so the field still reads 5.
TEST_F(NaturalNeighbourPages, HullWidthFollowsTheTriangleSizeLimit) {
    double afterLimit = 0, afterTyping = 0;
    ToMethodPage("&Natural Neighbour", true);
    driver.Click("Nn1Next");
    driver.Click("Nn3Next");
    driver.Set("Nn2HullWidth", "8");
    driver.Set("Nn2TriangleLimit", "10");
    // Read between the two changes, because both must end at 5 and a single reading at the end
    // could not tell which of them worked.
    driver.Run([&](forms::TForm &form) { afterLimit = Wizard(form)->Nn2HullWidth->Value(); });
    driver.Set("Nn2HullWidth", "6");
    driver.Run([&](forms::TForm &form) { afterTyping = Wizard(form)->Nn2HullWidth->Value(); });
    // The region boundary does without the hull's settings.
    bool hullEnabled = true;
    driver.Set("Nn2Boundary", "#1");
    driver.Run([&](forms::TForm &form) { hullEnabled = Wizard(form)->Nn2Corner->isEnabled(); });
    driver.Click("Nn2Cancel");
    CallInterpolate();
    EXPECT_DOUBLE_EQ(afterLimit, 5);
    EXPECT_DOUBLE_EQ(afterTyping, 5);
    EXPECT_FALSE(hullEnabled);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined(); // refused without a message
}

// NN_S aggregates with its fixed record and runs ovblend with the settings it wrote into the
// advanced pages.
TEST_F(NaturalNeighbourPages, SimpleRunsBothStepsWithItsFixedSettings) {
    // The numbers are kept as text because they are compared with recorded fields: method with
    // field 12 and noOvershoot with field 17 of the ovblend call. The two smoothed surfaces share
    // method "2" and differ in field 17 alone.
    struct Case {
        const char *surface;
        const char *method, *noOvershoot;
    } cases[] = {{"&Linear", "1", "0"},
                 {"S&moothed, without overshoot", "2", "1"},
                 {"Sm&oother, allowing overshoot", "2", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.surface);
        Entry<void (*)()>(blend, "fakeBlendClear")();
        std::string out = dir / "simple.tab";
        ToMethodPage("&Natural Neighbour");
        driver.Set("NnsSurface", c.surface);
        driver.Set("NnsCellSize", "20");
        driver.Set("NnsFileEdit", QString::fromStdString(out));
        // One Finish does both steps here, where the advanced path needs a page for each; hence
        // the two calls expected below.
        driver.Click("NnsFinish");
        CallInterpolate();
        std::vector<std::string> calls = Calls(BlendCalls());
        ASSERT_EQ(calls.size(), 2u) << BlendCalls();
        std::vector<std::string> a = Fields(calls[0]);
        ASSERT_EQ(a.size(), 13u);
        // The record matches "&Average value" with "&Forward stepping" of the advanced page in
        // technique 0 and word 17, but its size comes from the diagonal: a diagonal of 1000 would
        // give 0.75 * 1000 / 500 = 1.5.
        std::vector<std::string> record(a.begin() + 3, a.end());
        EXPECT_EQ(record,
                  (std::vector<std::string>{"0", "0", "0", "-1", Num(0.75 * Diagonal() / 500), "17",
                                            "1.5", "0", "0", "progress"}));
        std::vector<std::string> b = Fields(calls[1]);
        // Unlike the advanced run, fields 4 and 5 are the diagonal of the source points and half
        // their mean spacing. Field 1 is again the file of the first call.
        std::vector<std::string> expected = {"ovblend",
                                             a[2],
                                             out,
                                             "0",
                                             Num(Diagonal()),
                                             Num(MeanSpacing() / 2),
                                             "15",
                                             "0",
                                             "0",
                                             "",
                                             "0",
                                             "20",
                                             c.method,
                                             "1",
                                             "1",
                                             "2",
                                             "2",
                                             c.noOvershoot,
                                             "progress"};
        EXPECT_EQ(b, expected);
        EXPECT_FALSE(win::FileExists(a[2]));
    }
}

TEST_F(NaturalNeighbourPages, SimpleCellSizeIsCheckedAgainstTheAggregatedExtents) {
    // Each case makes one side exactly as long as the cell size of 20 and leaves the other at 800,
    // so just one of the two checks can fire. Equality is already refused.
    struct Case {
        double xmax, ymax;
        const char *message;
    } cases[] = {
        {20, 800, "Cellsize cannot be larger than the X dimension of the aggregated data"},
        {800, 20, "Cellsize cannot be larger than the Y dimension of the aggregated data"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Entry<void (*)()>(blend, "fakeBlendClear")();
        // The recording engine reports these extents for the next aggregation, so they must be set
        // before the wizard runs.
        SetAggregatedExtents(0, c.xmax, 0, c.ymax);
        // Joined is compared with one whole message below, so the text of the previous case must
        // be gone.
        messages.Clear();
        ToMethodPage("&Natural Neighbour");
        driver.Set("NnsCellSize", "20"); // the aggregated width (or height) itself
        driver.Set("NnsFileEdit", QString::fromStdString(dir / "refused.tab"));
        driver.Click("NnsFinish");
        CallInterpolate(); // the wizard closed after the message
        EXPECT_EQ(messages.Joined(), c.message);
        // The one call is the aggregation: it has to run first, because the extents used by the
        // check come from its result.
        EXPECT_EQ(Calls(BlendCalls()).size(), 1u) << BlendCalls(); // no interpolation
    }
}

// A failed interpolation leaves neither its grid nor the aggregation behind; a failed
// aggregation on NN_1 keeps the page, and the next Next aggregates under a new name.
TEST_F(NaturalNeighbourPages, FailedRunsLeaveNoFilesBehind) {
    std::string out = dir / "failed.tab";
    // The first value is the result of the aggregation, the second that of the interpolation;
    // anything but 0 makes that step fail. Here the aggregation succeeds and ovblend fails.
    SetBlendResults(0, 0x20000185);
    ToMethodPage("&Natural Neighbour");
    driver.Set("NnsFileEdit", QString::fromStdString(out));
    driver.Click("NnsFinish");
    CallInterpolate();
    std::vector<std::string> calls = Calls(BlendCalls());
    ASSERT_EQ(calls.size(), 2u) << BlendCalls();
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
    EXPECT_FALSE(win::FileExists(out));
    EXPECT_FALSE(win::FileExists(dir / "failed.grd"));
    EXPECT_FALSE(win::FileExists(Fields(calls[0])[2]));

    Entry<void (*)()>(blend, "fakeBlendClear")();
    // Now the other way round: the aggregation fails and the wizard must not get past NN_1.
    SetBlendResults(0x20000185, 0);
    messages.Clear();
    std::string first, second;
    int page = -1;
    ToMethodPage("&Natural Neighbour", true);
    driver.Click("Nn1Next");
    // Runs between the two clicks on Next. The results have to be reset inside the step: a plain
    // call at this place would take effect before the wizard opens and the first aggregation would
    // not fail.
    driver.Run([&](forms::TForm &form) {
        first = Wizard(form)->AggregationFileName;
        page = Wizard(form)->ActivePageIndex();
        SetBlendResults(0, 0);
    });
    driver.Click("Nn1Next");
    driver.Run([&](forms::TForm &form) { second = Wizard(form)->AggregationFileName; });
    driver.Click("Nn3Cancel");
    CallInterpolate();
    EXPECT_EQ(page, TInterpolateWizard::Nn1Page);
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
    EXPECT_FALSE(win::FileExists(first));
    EXPECT_NE(first, second);
    // The failed aggregation and the repeated one; Cancel on NN_3 comes before any interpolation.
    EXPECT_EQ(Calls(BlendCalls()).size(), 2u);
}

TEST_F(NaturalNeighbourPages, AnAggregationWhoseHeadCannotBeReadKeepsThePage) {
    // Makes the engine leave an aggregation file whose head is damaged, so the failure shows up
    // when the wizard reads the file back.
    Entry<void (*)()>(blend, "fakeBlendDamageHead")();
    std::string aggregation;
    int page = -1;
    ToMethodPage("&Natural Neighbour", true);
    driver.Click("Nn1Next");
    driver.Run([&](forms::TForm &form) {
        aggregation = Wizard(form)->AggregationFileName;
        page = Wizard(form)->ActivePageIndex();
    });
    // Cancel is pressed on NN_1 itself, as the page must not have changed.
    driver.Click("Nn1Cancel");
    CallInterpolate();
    EXPECT_EQ(messages.Joined(), "Unable to read BSO File");
    EXPECT_EQ(page, TInterpolateWizard::Nn1Page);
    // Checked after the wizard has closed, so it proves that the file is gone by then, not at
    // which moment it was removed.
    EXPECT_FALSE(win::FileExists(aggregation));
}

} // namespace
