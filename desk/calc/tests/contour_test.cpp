// The level table, the contour dialog in grid and profile mode, its profiles and the run
// handed to the recording ovisoline.
#include <gtest/gtest.h>

#include <QFile>

#include <clocale>
#include <cstring>
#include <fstream>
#include <sstream>

#include "contour_form.h"
#include "isoline_desk.h"
#include "ovforms/float_format.h"
#include "ovforms/layout_check.h"

using namespace desktest;
using ovdesk::TContour2;

namespace {

// Joins the rows as "lower-upper" texts with a space between them, so one string comparison checks
// both the bounds and the row count. Rows are numbered from 1. The numbers go through Shown, so
// the expected texts here rely on the zero decimal places set in SetUp.
std::string Rows(const ovdesk::TLevelForm &table) {
    std::string out;
    for (int r = 1; r <= table.Rows(); ++r)
        out += (r > 1 ? " " : "") + table.Shown(table.Lower(r)).toStdString() + "-" +
               table.Shown(table.Upper(r)).toStdString();
    return out;
}

// Reads in binary mode so that the "\r\n" line ends the tests look for arrive unchanged. A file
// that cannot be opened gives an empty string, which then fails the comparison in the test.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Rows "lower-upper" given as pairs.
void SetRows(ovdesk::TLevelForm &table, std::initializer_list<std::pair<double, double>> rows) {
    // Filling by an interval of 1 from 0 up to the row count creates exactly as many rows as are
    // wanted. Three pairs first give 0-1, 1-2 and 2-3, and the loop then overwrites both bounds of
    // each.
    table.FillLevelTable(1, uint32_t(rows.size()), false, double(rows.size()), 0);
    int r = 1;
    for (auto [lower, upper] : rows) {
        table.SetLower(r, lower);
        table.SetUpper(r, upper);
        ++r;
    }
}

class Contour : public IsolineDesk {
protected:
    // With no decimal places Rows yields "0-10", the form the expectations are written in. A test
    // that needs decimals sets its own number before it makes the dialog.
    void SetUp() override {
        IsolineDesk::SetUp();
        ovdesk::Desk().DecimalPlaces = 0;
    }

    // The dialog shown on the grid "dem.grd" (z 0 to 100), its output in the test folder.
    std::unique_ptr<TContour2> Shown(double zMax = 100) {
        // The grid has to be there before the dialog is built, because the first level table is
        // spread over its z range.
        AddGrid("dem.grd", 0, zMax);
        auto dialog = std::make_unique<TContour2>(nullptr);
        dialog->Show();
        // This text comes back as the output name in the recorded engine call and in the host's
        // Open Table statement.
        dialog->Edit7->SetText(QString::fromStdString(dir / "out.tab"));
        return dialog;
    }
    // The count is written as given and not compared with the rows. The file name is fixed, so a
    // second call replaces the profile of the first.
    std::string Profile(const std::string &rows, int count) {
        std::string path = dir / "p.pfc";
        WriteText(path, "\"Contour v.2\"\r\n" + std::to_string(count) + ",10,90,0\r\n" + rows);
        return path;
    }
};

TEST_F(Contour, FillInsertDeleteAndTheEditCheck) {
    auto dialog = Shown();
    // A z range of 0 to 100 starts out as ten levels of 10.
    EXPECT_EQ(Rows(*dialog), "0-10 10-20 20-30 30-40 40-50 50-60 60-70 70-80 80-90 90-100");
    // By interval, rows are added until the maximum is covered, so the last one may pass it: 90 is
    // still below 100 and gives 90-120.
    dialog->FillLevelTable(30, 0, false, 100, 0);
    EXPECT_EQ(Rows(*dialog), "0-30 30-60 60-90 90-120");
    // By number in grid mode the grid's whole z range is spread from the minimum.
    dialog->FillLevelTable(0, 4, true, 50, 10);
    EXPECT_EQ(Rows(*dialog), "10-35 35-60 60-85 85-110");
    // An interval of 0.01 over 0 to 100 would need 10000 rows. The fill is refused with a message,
    // and the rows of the previous fill must stay as they were.
    dialog->FillLevelTable(0.01, 0, false, 100, 0);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Cannot have more than 2048 contour levels"});
    EXPECT_EQ(Rows(*dialog), "10-35 35-60 60-85 85-110");
    // The limit is on the number of rows, not on the size of the values: 100000 / 5000 is 20 rows.
    dialog->FillLevelTable(5000, 0, false, 100000, 0);
    EXPECT_EQ(dialog->Rows(), 20);

    SetRows(*dialog, {{10, 20}});
    // Button1 splits the current row at its middle: 10-20 becomes 10-15 and 15-20.
    dialog->vaSpread1->SetRow(1);
    dialog->Button1->Click();
    EXPECT_EQ(Rows(*dialog), "10-15 15-20");
    EXPECT_EQ(dialog->Style(ovdesk::csBrushFore, 1).toStdString(),
              std::to_string(ovdesk::HostColour(25, 25, 25)));

    SetRows(*dialog, {{0, 10}, {10, 20}, {20, 30}});
    // Deleting a row must leave no gap. The row above takes over the upper bound of the deleted
    // one, so 0-10 grows to 0-20.
    dialog->vaSpread1->SetRow(2);
    dialog->Button2->Click();
    EXPECT_EQ(Rows(*dialog), "0-20 20-30");
    SetRows(*dialog, {{0, 10}, {10, 20}, {20, 30}});
    // The first row has no row above it to stretch, so the table then simply starts at 10.
    dialog->vaSpread1->SetRow(1);
    dialog->Button2->Click();
    EXPECT_EQ(Rows(*dialog), "10-20 20-30");

    SetRows(*dialog, {{0, 10}, {10, 20}, {20, 30}});
    // The script names the column first and then the row, so this edits the lower bound of row 2.
    // The upper bound of row 1 follows it to 15, which keeps the levels joined.
    ASSERT_TRUE(dialog->vaSpread1->ScriptSet("1,2=15", nullptr));
    EXPECT_EQ(Rows(*dialog), "0-15 15-20 20-30");
    // 5 lies below the 15 where row 1 now ends, so the edit is not taken. ScriptSet still returns
    // true, and only the unchanged rows show the refusal.
    ASSERT_TRUE(dialog->vaSpread1->ScriptSet("1,2=5", nullptr));
    EXPECT_EQ(Rows(*dialog), "0-15 15-20 20-30");
    // The upper bound of the last row has no upper limit.
    ASSERT_TRUE(dialog->vaSpread1->ScriptSet("2,3=500", nullptr));
    EXPECT_EQ(Rows(*dialog), "0-15 15-20 20-500");
}

TEST_F(Contour, IntervalsDialogFillsByIntervalOrNumber) {
    auto dialog = Shown();
    // The answers are queued before Button10 is clicked, because the intervals dialog is modal and
    // the click returns only once it has closed.
    driver.Set("DoubleEdit3", "25");
    driver.Click("Button1");
    dialog->Button10->Click();
    EXPECT_EQ(Rows(*dialog), "0-25 25-50 50-75 75-100");
    // With RadioButton2 chosen the same field is read as a number of levels: 2 levels over 0 to
    // 100 are 50 wide each.
    driver.Set("RadioButton2", "1");
    driver.Set("DoubleEdit3", "2");
    driver.Click("Button1");
    dialog->Button10->Click();
    EXPECT_EQ(Rows(*dialog), "0-50 50-100");
    EXPECT_EQ(DriverFailures(), "");
}

// The dialog and its intervals dialog as the user sees them: no control over another and no
// caption or value cut.
TEST_F(Contour, TheDialogsShowEveryCaptionWhole) {
    auto dialog = Shown();
    SetRows(*dialog, {{0, 25}, {25, 50}});
    QStringList faults = forms::LayoutFaults(*dialog);
    // The check runs inside the modal dialog while it is open, and adds its findings to the list
    // already begun for the main dialog. The queued click on Button2 then closes it.
    driver.Run([&](forms::TForm &form) { faults << forms::LayoutFaults(form); });
    driver.Click("Button2");
    dialog->Button10->Click();
    EXPECT_EQ(DriverFailures(), "");
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

TEST_F(Contour, ProfileStopsAreInterpolated) {
    TContour2 dialog(nullptr, true);
    uint8_t r, g, b;
    // Before the test sets any stops, a value gets white.
    dialog.LevelColour(50, r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({255, 255, 255}));
    // Halfway between 0 and 255 is 127.5, which is cut to 127 and not rounded up. Values outside
    // the stops take the colour of the nearest end, so -5 gives 0 and 500 gives 255.
    dialog.Stops = {{0, 0, 0, 0}, {100, 255, 255, 255}};
    dialog.LevelColour(50, r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({127, 127, 127}));
    dialog.LevelColour(-5, r, g, b);
    EXPECT_EQ(r, 0);
    dialog.LevelColour(500, r, g, b);
    EXPECT_EQ(r, 255);
}

// Builds one record in the form the recording engine writes: value, pen width, pattern and colour,
// then brush pattern, foreground and background. Only the value and the brush foreground vary. The
// value is cut to a whole number, so this fits whole level values only.
std::string Band(double value, int32_t colour) {
    return "{" + std::to_string(int(value)) + ",1,2,0,2," + std::to_string(colour) + ",-1}";
}

TEST_F(Contour, RegionRunPassesTheClosingRecordAndPolylinesRepeatTheLastLevel) {
    auto dialog = Shown();
    dialog->Button5->Click();
    std::string expected = "ovRegionContour(" + dir / "out.tab" + "|11|-1|";
    // Each band is sent with its lower bound, 0 to 90, and a grey of i * 255 / 10 in whole
    // numbers: 25 for the second band, 229 for the tenth. The closing record holds only the top
    // value 100, which makes 11 records for 10 bands.
    for (int i = 0; i < 10; ++i) {
        uint8_t grey = uint8_t(i * 255 / 10);
        expected += Band(i * 10, ovdesk::HostColour(grey, grey, grey));
    }
    expected += "{100,-1,0,0,0,0,0})";
    EXPECT_EQ(Calls(), expected);
    // The recording engine writes no table: the host's refusal is shown.
    ASSERT_EQ(recording.statements.size(), 1u);
    EXPECT_EQ(recording.statements[0], "Open Table \"" + dir / "out.tab" + "\"");

    // Clears the record inside the loaded engine, so that the next text starts with the polyline
    // call.
    Isoline<void (*)()>("fakeIsolineClearCalls")();
    dialog->BRVBitBtnPolylineClick(nullptr);
    // Lines are drawn at the bounds and not between them: ten bands have the eleven values 0, 10
    // and so on to 100.
    EXPECT_EQ(dialog->Rows(), 11);
    std::vector<ContourLevel> levels = dialog->LevelRecords(nullptr);
    ASSERT_EQ(levels.size(), 12u);
    // Comparing the bytes covers value, pen and brush at once, so the twelfth record has to be a
    // full copy of the eleventh.
    EXPECT_EQ(std::memcmp(&levels[11], &levels[10], sizeof(ContourLevel)), 0);
    EXPECT_EQ(levels[10].value, 100);
    EXPECT_EQ(levels[10].penColour, ovdesk::HostColour(255, 255, 255));
    dialog->Button5->Click();
    std::string prefix = "ovPlineContour(" + dir / "out.tab" + "|12|";
    EXPECT_EQ(Calls().substr(0, prefix.size()), prefix);
    // Going back to regions turns the eleven values into ten bands again.
    dialog->BRVBitBtnRegionClick(nullptr);
    EXPECT_EQ(dialog->Rows(), 10);
}

class HostOfVersion : public IsolineDesk, public testing::WithParamInterface<int> {
protected:
    // The version is handed over in the constructor, so it is already in place when SetUp runs.
    HostOfVersion() : IsolineDesk(GetParam()) {}
};

TEST_P(HostOfVersion, LargeRegionsFollowTheHostVersion) {
    AddGrid("dem.grd");
    TContour2 dialog(nullptr);
    dialog.Show();
    dialog.Edit7->SetText(QString::fromStdString(dir / "v.tab"));
    dialog.Button5->Click();
    std::string prefix = "ovRegionContour(" + dir / "v.tab" + "|11|";
    // Both possible continuations, "-1|" and "0|{", are three characters long, so one length
    // serves both. The brace in the second is the start of the first level record.
    EXPECT_EQ(Calls().substr(0, prefix.size() + 3), prefix + (GetParam() >= 450 ? "-1|" : "0|{"));
}
// 449 and 450 are the two sides of the limit at which the flag changes from 0 to -1.
INSTANTIATE_TEST_SUITE_P(Versions, HostOfVersion, testing::Values(449, 450));

TEST_F(Contour, LegendOnlyDrawsTheShiftedLevelsAndOpensNothing) {
    auto dialog = Shown();
    std::vector<ContourLevel> seen;
    std::vector<std::string> labels;
    int32_t count = 0;
    // The drawer writes into this test's local variables by reference. It has to be taken away
    // again before they go out of scope, which the call with nullptr does right after the click.
    ovdesk::SetContourLegendDrawer([&](const std::string &, int32_t n,
                                       const std::vector<std::string> &l,
                                       const std::vector<ContourLevel> &records, bool regions) {
        count = n;
        labels = l;
        seen = records;
        EXPECT_TRUE(regions);
    });
    // Pattern 5 differs from the 2 of the other levels, so it shows which slots take their style
    // from level 1.
    dialog->SetStyle(ovdesk::csBrushPattern, 1, "5");
    dialog->CheckBox12->SetChecked(false);
    dialog->CheckBox11->SetChecked(true);
    dialog->Button5->Click();
    ovdesk::SetContourLegendDrawer(nullptr);
    // With contours switched off, neither the engine nor the host may be called.
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(recording.statements.empty());
    // Three different sizes belong together here: 10 levels, 11 records because of the closing
    // one, and 12 labels, of which the first is empty and the last is the top value alone.
    EXPECT_EQ(count, 10);
    ASSERT_EQ(seen.size(), 11u);
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_EQ(labels[0], "");
    EXPECT_EQ(labels[1], "0 to 10 ");
    EXPECT_EQ(labels[11], "100 ");
    // Slot 0 and slot 1 carry level 1's style, slot i level i's; the values stay.
    EXPECT_EQ(seen[0].brushPattern, 5);
    EXPECT_EQ(seen[1].brushPattern, 5);
    EXPECT_EQ(seen[2].brushPattern, 2);
    EXPECT_EQ(seen[1].value, 10);
    EXPECT_EQ(seen[10].value, 100);
    // The last slot shows level 10's grey, 9 * 255 / 10 = 229, where the closing record of a
    // region run has colour 0.
    EXPECT_EQ(seen[10].brushForeColour, ovdesk::HostColour(229, 229, 229));

    dialog->CheckBox11->SetChecked(false);
    messages.Clear();
    dialog->Button5->Click();
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Please check Create Contours and/or Create Legend"});
}

// The host's style dialogs answered as the test gives.
class StyleAnswers : public ovhost::HostDialogs {
public:
    // The three numbers differ from each other, so the test would notice if two of them were
    // stored in each other's place.
    bool LineStyle(int64_t, int32_t *width, int32_t *pattern, int32_t *colour) override {
        *width = 3, *pattern = 5, *colour = 255;
        return true;
    }
    // The test expects the brush as pattern, foreground and background, and the pen as width,
    // pattern and colour, each in that order.
    bool RegionStyle(int64_t, int32_t brush[3], int32_t pen[3]) override {
        brush[0] = 5, brush[1] = 255, brush[2] = 16777215;
        pen[0] = 2, pen[1] = 2, pen[2] = 0;
        return true;
    }
    bool TextStyle(int64_t, std::string *, int32_t *, int32_t *, int32_t *) override {
        return false;
    }
    bool OpenTable(int64_t, std::string *) override { return false; }
};

TEST_F(Contour, StylesComeFromTheHostsStyleDialogs) {
    StyleAnswers answers;
    // The host is given the address of a local object, so it is set back to nullptr before the
    // test ends.
    host->SetDialogs(&answers);
    auto dialog = Shown();
    ASSERT_TRUE(dialog->vaSpread1->ScriptSet("dblclick 3,2", nullptr));
    auto style = [&](ovdesk::ContourStyle s) { return dialog->Style(s, 2).toStdString(); };
    EXPECT_EQ(style(ovdesk::csBrushPattern), "5");
    EXPECT_EQ(style(ovdesk::csBrushFore), "255");
    EXPECT_EQ(style(ovdesk::csBrushBack), "16777215");
    EXPECT_EQ(style(ovdesk::csRegionPenWidth), "2");
    EXPECT_EQ(style(ovdesk::csRegionPenPattern), "2");
    EXPECT_EQ(style(ovdesk::csRegionPenColour), "0");
    ASSERT_GE(recording.statements.size(), 3u);
    // This is the row's own pen from before the answer, 1, 2, 0, and not the 2, 2, 0 that comes
    // back. The current style therefore has to reach the host before its dialog is asked.
    EXPECT_EQ(recording.statements[0], "Set Style Pen MakePen(1, 2, 0)");
    dialog->BRVBitBtnPolylineClick(nullptr);
    // In polyline mode a double click in the same column asks for a line style, and the answer
    // goes into the separate polyline pen styles.
    ASSERT_TRUE(dialog->vaSpread1->ScriptSet("dblclick 3,1", nullptr));
    EXPECT_EQ(dialog->Style(ovdesk::csPlinePenWidth, 1), "3");
    EXPECT_EQ(dialog->Style(ovdesk::csPlinePenPattern, 1), "5");
    EXPECT_EQ(dialog->Style(ovdesk::csPlinePenColour, 1), "255");
    host->SetDialogs(nullptr);
    EXPECT_EQ(messages.Joined(), "");
}

TEST_F(Contour, ProfilesRoundTripWithDotsAndEveryBand) {
    ovdesk::Desk().DecimalPlaces = 2;
    // The result is null when the system lacks this locale. The C library's comma is then not put
    // to the test, but the forms' own separator set on the next line still is.
    const char *locale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    forms::FormatSettings().DecimalSeparator = QLatin1Char(',');
    auto dialog = Shown();
    // The extension is deliberately a different one: the profile must be written as "bands.pfc".
    dialog->SaveDialog2->FileName = QString::fromStdString(dir / "bands.xyz");
    dialog->SetStyle(ovdesk::csBrushPattern, 10, "7");
    dialog->SaveContourProfile();
    std::string text = ReadAll(dir / "bands.pfc");
    EXPECT_EQ(text.substr(0, 15), "\"Contour v.2\"\r\n");
    // The first comma of the file must be the one that ends the count. The count is 11 for ten
    // bands, because the closing value has a row too.
    EXPECT_EQ(text.find(','), text.find("11,") + 2);
    EXPECT_NE(text.find("\r\n10.00,1,2,0,2,"), std::string::npos);
    // A decimal comma would split one number into two fields and shift all that follow it.
    EXPECT_EQ(text.find("100,00"), std::string::npos);
    // A band's style stands in the row of its upper bound, so the pattern 7 of band 10 (90 to 100)
    // is found at 100.00.
    EXPECT_NE(text.find("\r\n100.00,1,2,0,7,"), std::string::npos);
    // Read back with Regions pressed: the same ten bands.
    dialog->FillLevelTable(0, 3, true, 100, 0);
    // The table was cut to three levels just before, so ten rows and pattern 7 can come only from
    // the file.
    ASSERT_TRUE(dialog->LoadContourProfile(dir / "bands.pfc"));
    EXPECT_EQ(dialog->Rows(), 10);
    EXPECT_EQ(dialog->Upper(10), 100);
    EXPECT_EQ(dialog->Style(ovdesk::csBrushPattern, 10), "7");
    dialog->BRVBitBtnPolylineClick(nullptr);
    // The same file read with polylines pressed gives one row for each of its 11 values.
    ASSERT_TRUE(dialog->LoadContourProfile(dir / "bands.pfc"));
    EXPECT_EQ(dialog->Rows(), 11);
    // The separator and the locale belong to the whole process and would reach later tests if they
    // were left changed.
    forms::FormatSettings().DecimalSeparator = QLatin1Char('.');
    if (locale)
        std::setlocale(LC_ALL, "C");

    std::string row = "12.50,1,2,0,2,255,-1,1,2,255\r\n";
    ASSERT_TRUE(dialog->LoadContourProfile(Profile(row + row, 2)));
    EXPECT_EQ(dialog->Lower(1), 12.5);
    struct Bad {
        std::string body;
        bool message;
    };
    // In order: a count that is no number, a second line with nothing but a count, a row of nine
    // fields instead of ten, a brush pattern of 500, and a 9 in the eighth field. The last case
    // has another version in its first line and is refused without a message.
    for (const Bad &bad : std::vector<Bad>{
             {"\"Contour v.2\"\r\nx,1\r\n" + row, true},
             {"\"Contour v.2\"\r\n2\r\n" + row, true},
             {"\"Contour v.2\"\r\n1,0,0,0\r\n12.50,1,2,0,2,255,-1,1,2\r\n", true},
             {"\"Contour v.2\"\r\n1,0,0,0\r\n12.50,1,2,0,500,255,-1,1,2,255\r\n", true},
             {"\"Contour v.2\"\r\n1,0,0,0\r\n12.50,1,2,0,2,255,-1,9,2,255\r\n", true},
             {"\"Contour v.1\"\r\n1,0,0,0\r\n" + row, false}}) {
        // Both the messages and the file are renewed for each case, so no result carries over from
        // the one before.
        messages.Clear();
        WriteText(dir / "bad.pfc", bad.body);
        EXPECT_FALSE(dialog->LoadContourProfile(dir / "bad.pfc")) << bad.body;
        EXPECT_EQ(messages.Joined(), bad.message ? "Invalid Colour Profile" : "") << bad.body;
    }
}

TEST_F(Contour, ProfileModeEditsOneProfile) {
    // Row i has value i and a last field of i * 65536, which puts i into the red byte. Value and
    // red of a stop must therefore agree.
    std::string rows;
    for (int i = 0; i < 100; ++i)
        rows += std::to_string(i) + ",1,2,0,2,255,-1,1,2," + std::to_string(i * 65536) + "\r\n";
    std::string path = Profile(rows, 100);
    {
        TContour2 dialog(nullptr, true);
        dialog.ProfilePath = path;
        dialog.Show();
        // Of the 100 rows the first 64 become stops, so the last one has value 63.
        EXPECT_EQ(dialog.Stops.size(), 64u);
        EXPECT_EQ(dialog.Stops[63].value, 63.0f);
        EXPECT_EQ(dialog.Stops[63].red, 63);
        EXPECT_FALSE(dialog.Panel1->isVisible());
    }
    // A null path and the path of a file that does not exist end alike: result 0 and the same
    // message, with no dialog to answer.
    EXPECT_EQ(callContourDialogMode1(nullptr), 0);
    std::vector<char> missing(260, 0);
    std::strcpy(missing.data(), (dir / "none.pfc").c_str());
    EXPECT_EQ(callContourDialogMode1(missing.data()), 0);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"No Profile Selected", "No Profile Selected"}));

    // The buffer carries the path in and, after Button5, the chosen path out again, and the result
    // is then -1.
    std::vector<char> buffer(260, 0);
    std::strcpy(buffer.data(), path.c_str());
    driver.Click("Button5");
    EXPECT_EQ(callContourDialogMode1(buffer.data()), -1);
    EXPECT_EQ(std::string(buffer.data()), path);
    EXPECT_EQ(DriverFailures(), "");
    // Saved in region mode: the 99 bands read back with their last upper bound.
    EXPECT_EQ(ReadAll(path).substr(15, 4), "100,");
}

} // namespace
