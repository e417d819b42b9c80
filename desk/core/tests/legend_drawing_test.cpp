// The legend table the host receives from the legend generator, drawn with the real grid and
// spatial libraries; and the contour legend.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "legend_desk.h"
#include "contour_form.h"
#include "legend_form.h"
#include "ovisoline/ovisoline.h"

using namespace desktest;
using ovdesk::TLegends;

namespace {

// The host's colours hold red in the high byte: 255 * 65536 = 16711680 is red and 255 is blue. The
// class colours of a grid run the other way, 0x00BBGGRR.
constexpr int64_t kBlue = 255, kGreen = 65280, kRed = 16711680;

std::string S(const QString &text) {
    return text.toStdString();
}

class LegendDrawing : public LegendDesk {
protected:
    // The default stops are blue at 0, green at 50 and red at 100. The grid name starts with a
    // digit and has a blank, so its table is called _3d_map_Legend.
    GridHeader *Map(std::vector<Stop> stops = {{0, 0, 0, 255}, {50, 0, 255, 0}, {100, 255, 0, 0}}) {
        return NumericGrid("3d map.grd", 0, 100, stops, "Heights");
    }
    // The legend drawn through the export: the dialog prepared by the step, then OK.
    void Draw(std::function<void(TLegends &)> prepare = {}) {
        // Cleared here so that statement 0 is the first one of the drawing.
        recording.statements.clear();
        // The driver gets its steps before the export is called, since the dialog is modal: first
        // prepare, then the click on OK. The cast to a reference throws if some other form comes
        // up.
        driver.Run([prepare](forms::TForm &form) {
            if (prepare)
                prepare(dynamic_cast<TLegends &>(form));
        });
        driver.Click("Buttonok");
        EXPECT_EQ(OvDrawLegend(), 1);
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << S(driver.TakeFailures().join("\n"));
    }
    // Gives all three tick length fields the same value.
    static void Ticks(TLegends &legends, double length) {
        for (forms::TDoubleEdit *e : {legends.DoubleEdit9, legends.DoubleEdit10, legends.DoubleEdit11})
            e->ForceValue(length);
    }
    static std::vector<LegendObject> OfKind(const std::vector<LegendObject> &rows,
                                            const std::string &kind) {
        std::vector<LegendObject> of;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(of),
                     [&](const LegendObject &o) { return o.kind == kind; });
        return of;
    }
    // Finds the first text object with exactly this text. The pointer leads into rows, so the
    // vector must stay alive and unchanged while it is used.
    static const LegendObject *Text(const std::vector<LegendObject> &rows, const std::string &text) {
        for (const LegendObject &o : rows)
            if (o.kind == "Text" && o.text == text)
                return &o;
        return nullptr;
    }
};

TEST_F(LegendDrawing, ANumericLegendHasItsRampTicksLabelsAndTitles) {
    ASSERT_NE(Map(), nullptr);
    Draw([](TLegends &legends) { Ticks(legends, 0.5); });
    EXPECT_EQ(messages.Joined(), "");
    ASSERT_FALSE(recording.statements.empty());
    EXPECT_EQ(recording.statements[0], "Set Format Number \"Local\"");
    ASSERT_GE(recording.statements.size(), 2u);
    EXPECT_EQ(recording.statements[1],
              "Create Table \"_3d_map_Legend\" (ColorGridMap Char(10)) File \"" +
                  dir / "3d_map_Legend.tab" + "\" Type NATIVE ");
    EXPECT_EQ(recording.statements.back(),
              "Set progressBars off  Commit Table _3d_map_Legend Set progressBars on");

    const std::vector<LegendObject> rows = Objects("_3d_map_Legend");
    // The count is the sum of the parts checked below: 128 boxes, 6 ticks, 9 texts and 3 rows
    // without an object.
    ASSERT_EQ(rows.size(), 146u);
    EXPECT_EQ(rows[0].kind, "");
    const auto boxes = OfKind(rows, "Rectangle");
    ASSERT_EQ(boxes.size(), 128u);
    EXPECT_DOUBLE_EQ(boxes[0].x1, 0);
    EXPECT_DOUBLE_EQ(boxes[0].y1, 0);
    EXPECT_DOUBLE_EQ(boxes[0].x2, 3);
    EXPECT_DOUBLE_EQ(boxes[0].y2, 1.5);
    EXPECT_EQ(boxes[0].brush, kBlue);
    // Each of the 128 boxes is 1.5 high, so the last one starts at 127 * 1.5 = 190.5 and the ramp
    // ends at 192.
    EXPECT_DOUBLE_EQ(boxes[127].y1, 190.5);
    EXPECT_DOUBLE_EQ(boxes[127].y2, 192);
    EXPECT_EQ(boxes[127].brush, kRed);
    // 3 value and 3 percentile ticks.
    const auto lines = OfKind(rows, "Line");
    ASSERT_EQ(lines.size(), 6u);
    // The second line is the value tick of the middle stop. 50 lies halfway through 0 to 100, so
    // it stands at 192 / 2 = 96, and the length of 0.5 set above takes it from -0.5 to 0.
    EXPECT_DOUBLE_EQ(lines[1].x1, -0.5);
    EXPECT_DOUBLE_EQ(lines[1].y1, 96);
    EXPECT_DOUBLE_EQ(lines[1].x2, 0);
    EXPECT_DOUBLE_EQ(lines[1].y2, 96);
    // The two framing points leave rows without objects.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const LegendObject &o) { return o.kind.empty(); }),
              3);
    const auto texts = OfKind(rows, "Text");
    ASSERT_EQ(texts.size(), 9u);
    const LegendObject *fifty = Text(rows, "50.0000");
    ASSERT_NE(fifty, nullptr);
    EXPECT_DOUBLE_EQ(fifty->x1, 8.5);
    EXPECT_DOUBLE_EQ(fifty->y1, 96);
    // The percentile label of 50 stands at the same height, 15.5 across.
    size_t at = size_t(std::find_if(texts.begin(), texts.end(),
                                    [](const LegendObject &o) { return o.text == "50.0000"; }) -
                       texts.begin());
    // The texts come as three value labels, three percentile labels and three titles, so the
    // percentile label of the same stop is three places further on.
    ASSERT_LT(at + 3, texts.size());
    EXPECT_DOUBLE_EQ(texts[at + 3].x1, 15.5);
    EXPECT_DOUBLE_EQ(texts[at + 3].y1, 96);
    EXPECT_EQ(texts[at + 3].text.back(), '%');
    // The titles: the main one 2 above the subtitle, the other text below the legend.
    ASSERT_EQ(texts.size(), 9u);
    const LegendObject &title = texts[6], &subTitle = texts[7], &other = texts[8];
    EXPECT_EQ(title.text, "Heights");
    // The subtitle is a single blank here, and it still gets its own text object.
    EXPECT_EQ(subTitle.text, " ");
    EXPECT_EQ(other.text.substr(0, 8), "Z-units:");
    EXPECT_DOUBLE_EQ(title.x1, subTitle.x1);
    EXPECT_DOUBLE_EQ(title.y1 - subTitle.y1, 2);
    EXPECT_GT(subTitle.y1, 192);
    EXPECT_DOUBLE_EQ(other.x1, title.x1 - 0.3);
    EXPECT_LT(other.y1, 0);
    EXPECT_EQ(Eval("TableInfo(_3d_map_Legend,9)"), "F");
}

TEST_F(LegendDrawing, AHorizontalLegendRunsRightwardsWithTurnedLabels) {
    ASSERT_NE(Map(), nullptr);
    // The click handler is called directly and turns the legend before OK is pressed.
    Draw([](TLegends &legends) { legends.BRVBitBtn2Click(nullptr); });
    const std::vector<LegendObject> rows = Objects("_3d_map_Legend");
    const auto boxes = OfKind(rows, "Rectangle");
    ASSERT_EQ(boxes.size(), 128u);
    // Against the upright legend the two sides of a box change places: 1.5 along the ramp and 3
    // across it. The last box again ends at 192, now along x.
    EXPECT_DOUBLE_EQ(boxes[0].x2, 1.5);
    EXPECT_DOUBLE_EQ(boxes[0].y2, 3);
    EXPECT_DOUBLE_EQ(boxes[127].x1, 190.5);
    EXPECT_DOUBLE_EQ(boxes[127].x2, 192);
    const LegendObject *fifty = Text(rows, "50.0000");
    ASSERT_NE(fifty, nullptr);
    EXPECT_DOUBLE_EQ(fifty->x1, 96);
    EXPECT_DOUBLE_EQ(fifty->y1, 8);
    // rfind with position 0 tests whether the statement begins with the given words.
    const auto window = std::find_if(recording.statements.begin(), recording.statements.end(),
                                     [](const std::string &s) { return s.rfind("Set Window ", 0) == 0; });
    ASSERT_NE(window, recording.statements.end());
    EXPECT_NE(window->find(" Height 14/6  Width (128/2 + 6)/6"), std::string::npos) << *window;
    // The orientation is checked in the recorded statements, since the objects read back carry no
    // angle. Three value labels and three percentile labels make six.
    size_t turned = 0;
    for (const std::string &s : recording.statements)
        if (s.find("CreateText(") != std::string::npos && s.find(",90,5,0)") != std::string::npos)
            ++turned;
    EXPECT_EQ(turned, 6u); // the value and percentile labels; the titles stay level
}

TEST_F(LegendDrawing, ShownDecimalsPlaceTheLabel) {
    ovdesk::Desk().DecimalPlaces = 0;
    // With no decimals 12.6 is shown as 13, and the label stands where 13 belongs: 13 * 1.92 =
    // 24.96, where 1.92 is 192 / 100. The unrounded value would put it at 24.192.
    ASSERT_NE(Map({{0, 0, 0, 255}, {12.6f, 0, 255, 0}, {100, 255, 0, 0}}), nullptr);
    Draw();
    const std::vector<LegendObject> rows = Objects("_3d_map_Legend");
    const LegendObject *label = Text(rows, "13");
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->y1, 13 * 1.92, 1e-9);
}

TEST_F(LegendDrawing, TheScaleSkipsValuesBelowTheGridAndEndsAtTheRamp) {
    ASSERT_NE(Map(), nullptr);
    Draw([](TLegends &legends) {
        legends.ScaleCheckBox->SetChecked(true);
        // From -30 in steps of 20 the scale meets -30, -10, 10, 30, 50, 70, 90 and 110. Only 10 to
        // 90 lie within the grid's 0 to 100.
        legends.DoubleEdit12->ForceValue(-30);
        legends.DoubleEdit13->ForceValue(20);
        // Value and percentile marks are switched off, so the lines in the table are the scale's
        // alone.
        legends.CheckBoxValue->SetChecked(false);
        legends.CheckBoxPercent->SetChecked(false);
    });
    const std::vector<LegendObject> rows = Objects("_3d_map_Legend");
    const auto lines = OfKind(rows, "Line");
    std::vector<double> heights;
    for (const LegendObject &l : lines)
        heights.push_back(l.y1);
    // The heights are the five values times 1.92: 10 gives 19.2 and 90 gives 172.8.
    const std::vector<double> expected{19.2, 57.6, 96, 134.4, 172.8};
    ASSERT_EQ(heights.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(heights[i], expected[i], 1e-9) << i;
    ASSERT_NE(Text(rows, "10.0000"), nullptr);
    EXPECT_EQ(Text(rows, "-10.0000"), nullptr);
    EXPECT_EQ(Text(rows, "110.0000"), nullptr);
}

TEST_F(LegendDrawing, AScaleWithoutStepIsRefused) {
    ASSERT_NE(Map(), nullptr);
    driver.Run([](forms::TForm &form) {
        auto &legends = dynamic_cast<TLegends &>(form);
        legends.ScaleCheckBox->SetChecked(true);
        legends.DoubleEdit13->ForceValue(0);
    });
    driver.Click("Buttonok");
    // The refused OK leaves the dialog open, so a second click is needed to end it.
    driver.Click("ButtonCancel");
    recording.statements.clear();
    EXPECT_EQ(OvDrawLegend(), 1);
    EXPECT_EQ(messages.Joined(), "The scale step must be greater than 0.");
    // The step is checked before anything is sent: the host got no statement and has no table
    // open.
    EXPECT_TRUE(recording.statements.empty());
    EXPECT_EQ(Eval("NumTables()"), "0");
}

TEST_F(LegendDrawing, SixtyFourStopsInsideTheRangeStillMakeTheRamp) {
    std::vector<Stop> stops;
    for (int i = 0; i < 64; ++i)
        stops.push_back({float(10 + 80.0 * i / 63), uint8_t(i * 4), uint8_t(255 - i * 4), 7});
    GridHeader *grid = Map(stops);
    ASSERT_NE(grid, nullptr);
    Draw();
    const auto boxes = OfKind(Objects("_3d_map_Legend"), "Rectangle");
    ASSERT_EQ(boxes.size(), 128u);
    // Below the first stop its colour goes on unchanged, red 0, green 255 and blue 7; above the
    // last stop the same holds for 252, 3 and 7.
    EXPECT_EQ(boxes[0].brush, 0 * 65536 + 255 * 256 + 7);
    EXPECT_EQ(boxes[127].brush, 252 * 65536 + 3 * 256 + 7);
    // The grid's own stops are as they were.
    const int count = grid->numericInfo->inflectionCount;
    const float first = grid->numericInfo->inflections[0].value;
    EXPECT_EQ(count, 64);
    EXPECT_FLOAT_EQ(first, 10);
}

TEST_F(LegendDrawing, StopsBeyondTheRangeArePinnedToItsEnds) {
    // Blue at -10 and red at 200 are 210 apart, and the grid covers only the part from 0 to 100.
    GridHeader *grid = Map({{-10, 0, 0, 255}, {200, 255, 0, 0}});
    ASSERT_NE(grid, nullptr);
    Draw();
    const auto boxes = OfKind(Objects("_3d_map_Legend"), "Rectangle");
    ASSERT_EQ(boxes.size(), 128u);
    // The grid's own ramp at 0 and at 100, each channel truncated.
    auto channels = [](int64_t c) {
        return std::array<int64_t, 3>{c >> 16, (c >> 8) & 255, c & 255};
    };
    const auto first = channels(boxes[0].brush), last = channels(boxes[127].brush);
    // At 0 the ramp is 10 / 210 of the way: red is 255 * 10 / 210 = 12.14, cut to 12, and blue is
    // 255 * 200 / 210 = 242.86, cut to 242.
    EXPECT_EQ(first, (std::array<int64_t, 3>{12, 0, 242}));
    // At 100 it is 110 / 210 of the way, which gives red 133.57 and blue 121.43; one unit either
    // way is allowed.
    EXPECT_NEAR(double(last[0]), 133, 1);
    EXPECT_EQ(last[1], 0);
    EXPECT_NEAR(double(last[2]), 121, 1);
    const int count = grid->numericInfo->inflectionCount;
    // Pinning must not change the grid, which still has its two stops.
    EXPECT_EQ(count, 2);
}

TEST_F(LegendDrawing, AGridOfOneValueGetsOurMessageAndNoLegend) {
    GridHeader *grid = Map();
    ASSERT_NE(grid, nullptr);
    const double zmax = grid->numericInfo->zMax;
    // The undo step puts the upper end back before TearDown closes the grid.
    restore.push_back([grid, zmax] { grid->numericInfo->zMax = zmax; });
    // Flattened once the dialog stands on the grid.
    Draw([grid](TLegends &) { grid->numericInfo->zMax = grid->numericInfo->zMin; });
    EXPECT_EQ(messages.Joined(), "All values of the grid are equal: no colour ramp can be drawn.");
    EXPECT_TRUE(recording.statements.empty());
}

TEST_F(LegendDrawing, StopsBelowTheRangeGiveOneColour) {
    GridHeader *grid = Map({{-50, 0, 0, 255}, {-20, 255, 0, 0}});
    ASSERT_NE(grid, nullptr);
    Draw();
    const auto boxes = OfKind(Objects("_3d_map_Legend"), "Rectangle");
    ASSERT_EQ(boxes.size(), 128u);
    for (const LegendObject &b : boxes)
        EXPECT_EQ(b.brush, kRed);
}

TEST_F(LegendDrawing, ClassBoxesRunFromTheHighestClassUp) {
    // Index 3 is not named, so the helper takes its entry out of the dictionary; the legend must
    // pass over it.
    ASSERT_NE(ClassifiedGrid("soil.grc", {{1, "Clay", 0xFF}, {2, "Sand", 0xFF00}, {4, "Rock", 0xFF0000}}),
              nullptr);
    Draw();
    const std::vector<LegendObject> rows = Objects("soil_Legend");
    const auto boxes = OfKind(rows, "Rectangle");
    ASSERT_EQ(boxes.size(), 3u);
    // Each box is 3 high with a gap of 1 above it, so they start at 0, 4 and 8. The free index 3
    // leaves no empty place.
    const double expected[3][4] = {{0, 0, 1.5, 3}, {0, 4, 1.5, 7}, {0, 8, 1.5, 11}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(boxes[i].x1, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(boxes[i].y1, expected[i][1]) << i;
        EXPECT_DOUBLE_EQ(boxes[i].x2, expected[i][2]) << i;
        EXPECT_DOUBLE_EQ(boxes[i].y2, expected[i][3]) << i;
    }
    EXPECT_EQ(boxes[0].brush, kBlue);  // class 4, 0x00BBGGRR 0xFF0000
    EXPECT_EQ(boxes[2].brush, kRed);   // class 1
    ASSERT_NE(Text(rows, "Rock"), nullptr);
    // A label stands at the middle of its box: (0 + 3) / 2 = 1.5 for the lowest and (8 + 11) / 2 =
    // 9.5 for the highest.
    EXPECT_DOUBLE_EQ(Text(rows, "Rock")->y1, 1.5);
    EXPECT_DOUBLE_EQ(Text(rows, "Clay")->y1, 9.5);
}

// ---- Contour legend --------------------------------------------------------------------

TEST_F(LegendDrawing, AContourLegendShowsEachLevelFromTheLastUp) {
    // The levels count from 1: three levels need four records, and record 0 and label 0 are left
    // blank.
    std::vector<ContourLevel> levels(4);
    const int32_t colours[] = {0, 255, 65280, 16711680};
    for (int i = 1; i <= 3; ++i) {
        levels[size_t(i)].value = i * 10;
        levels[size_t(i)].penColour = colours[i];
    }
    const std::vector<std::string> labels{"", "a", "b", "c", ""};
    const std::string path = dir / "2019 levels.tab";
    TLegends legends(nullptr);
    recording.statements.clear();
    EXPECT_EQ(legends.OvDrawLegendContour(path, 3, false, levels.data(), labels), 0);
    // The file name keeps its digit and its blank, while the table name below turns into
    // _2019_levels_Legend.
    EXPECT_EQ(S(legends.Edit1->Text()), dir / "2019 levels_Legend.Tab");
    std::vector<std::string> samples;
    for (const std::string &s : recording.statements)
        if (s.rfind("create Line", 0) == 0)
            samples.push_back(s);
    // Level 3 is drawn first, at the bottom, and each next one stands 2 higher. The labels checked
    // below sit 0.1 above their lines, such as 0.3 over 0.2.
    EXPECT_EQ(samples, (std::vector<std::string>{
                           "create Line (0,0.2) (3,0.2) Pen MakePen(1,2,16711680)",
                           "create Line (0,2.2) (3,2.2) Pen MakePen(1,2,65280)",
                           "create Line (0,4.2) (3,4.2) Pen MakePen(1,2,255)"}));
    const std::vector<LegendObject> rows = Objects("_2019_levels_Legend");
    const double at[3][2] = {{5, 0.3}, {5, 2.3}, {5, 4.3}};
    const char *texts[] = {"c", "b", "a"};
    for (int i = 0; i < 3; ++i) {
        const LegendObject *label = Text(rows, texts[i]);
        ASSERT_NE(label, nullptr) << texts[i];
        EXPECT_DOUBLE_EQ(label->x1, at[i][0]);
        EXPECT_NEAR(label->y1, at[i][1], 1e-12);
    }
    // This legend is built from levels and not from a grid, so the form holds none.
    EXPECT_EQ(legends.LegendGrid(), nullptr);
    EXPECT_EQ(messages.Joined(), "");

    // More levels than the records hold: nothing is drawn.
    recording.statements.clear();
    // 2048 levels with the unused record 0 make 2049 records. The call answers 0 here too, so the
    // empty statement log is what shows that nothing was drawn.
    std::vector<ContourLevel> many(2049);
    EXPECT_EQ(legends.OvDrawLegendContour(dir / "many.tab", 2048, true, many.data(), labels), 0);
    EXPECT_TRUE(recording.statements.empty());
}

TEST_F(LegendDrawing, OneRegionLevelIsABoxWithItsLabelBeside) {
    std::vector<ContourLevel> levels(2);
    levels[1].brushPattern = 2;
    levels[1].brushForeColour = 255;
    levels[1].brushBackColour = -1;
    TLegends legends(nullptr);
    // With true as the third argument the level is drawn as a filled box, 2 wide and 1 high,
    // instead of a line. Its label stands at half the height, 0.5.
    EXPECT_EQ(legends.OvDrawLegendContour(dir / "hills.tab", 1, true, levels.data(), {"", "low"}),
              0);
    const std::vector<LegendObject> rows = Objects("hills_Legend");
    const auto boxes = OfKind(rows, "Rectangle");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(boxes[0].x2, 2);
    EXPECT_DOUBLE_EQ(boxes[0].y2, 1);
    EXPECT_EQ(boxes[0].brush, 255);
    ASSERT_NE(Text(rows, "low"), nullptr);
    EXPECT_DOUBLE_EQ(Text(rows, "low")->y1, 0.5);
    ASSERT_NE(Text(rows, "hills.tab"), nullptr);
}

TEST_F(LegendDrawing, TheContourDialogLeavesItsLegendOpenInTheHost) {
    // The map gives the contour dialog a listed and selected grid to work on.
    ASSERT_NE(Map(), nullptr);
    ovdesk::TContour2 dialog(nullptr);
    dialog.Show();
    dialog.Edit7->SetText(QString::fromStdString(dir / "dem lines.tab"));
    dialog.CheckBox12->SetChecked(false);
    dialog.CheckBox11->SetChecked(true);
    // The dialog is shown without a modal loop, so the button is clicked directly and the driver
    // needs no steps.
    dialog.Button5->Click();
    EXPECT_EQ(messages.Joined(), "");
    // Both paths are put in lower case because the legend file's ending is written with capitals,
    // _Legend.Tab.
    EXPECT_EQ(QString::fromStdString(Eval("TableInfo(dem_lines_Legend,19)")).toLower(),
              QString::fromStdString(dir / "dem lines_legend.tab").toLower());
    const std::vector<LegendObject> rows = Objects("dem_lines_Legend");
    // A level may be drawn as a box or as a line; the sum counts the levels either way.
    const size_t levels = OfKind(rows, "Rectangle").size() + OfKind(rows, "Line").size();
    EXPECT_GT(levels, 1u);
    // One label a level and the three titles.
    EXPECT_EQ(OfKind(rows, "Text").size(), levels + 3);
    EXPECT_EQ(Eval("TableInfo(dem_lines_Legend,9)"), "F");
}

} // namespace
