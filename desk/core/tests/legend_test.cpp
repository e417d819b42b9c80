// The legend generator's dialog on grids of the real grid library: the export, the entries
// and their percentiles, the output table's names, the settings and their switches, the style
// pickers, and the legend settings files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <fstream>
#include <sstream>

#include "legend_desk.h"
#include "legend_form.h"
#include "messages.h"
#include "ovforms/dictionary.h"
#include "ovforms/form.h"
#include "ovwin/message_box.h"

using namespace desktest;
using ovdesk::TLegends;

namespace {

std::string S(const QString &text) {
    return text.toStdString();
}

std::vector<std::string> Items(const forms::TComboBox &list) {
    std::vector<std::string> items;
    for (const QString &item : list.Items())
        items.push_back(S(item));
    return items;
}

// Fixture for tests that work the dialog directly. Apart from the test without a selection, each
// test makes its grid before the dialog is built, because the dialog fills its rows, title and
// output name from that grid.
class Legend : public LegendDesk {
protected:
    // "<dir>/3d map.grd": z 0 to 100, stops at -10, 0, 50 and 100.
    GridHeader *Map() {
        // The grid's values span 0 to 100, so the stop at -10 lies below the range on purpose and
        // gives a row without a percentile. The stops at 0 and 100 sit exactly on the ends, and 50
        // falls inside.
        return NumericGrid("3d map.grd", 0, 100,
                           {{-10, 0, 0, 255}, {0, 0, 0, 255}, {50, 0, 255, 0}, {100, 255, 0, 0}},
                           "Heights");
    }
    // The dialog is shown without a modal loop, so a test can call its handlers and read its
    // fields at once. The caller owns it, and it closes when the pointer goes out of scope.
    std::unique_ptr<TLegends> Shown() {
        auto dialog = std::make_unique<TLegends>(nullptr);
        dialog->Show();
        return dialog;
    }
    // (b[1] + ... + b[k]) x 100 / n of the grid's histogram.
    static double Share(const GridHeader &grid, uint32_t k) {
        const GridHistogram &h = *grid.numericInfo->histogram;
        double sum = 0;
        for (uint32_t i = 1; i <= k; ++i)
            sum += h.bins[i];
        return sum * 100 / h.count;
    }
};

TEST_F(Legend, WithoutASelectedGridNothingIsShown) {
    // Discards what the driver logged so far, so that the empty log checked below speaks for the
    // OvDrawLegend call alone.
    driver.TakeLog();
    EXPECT_EQ(OvDrawLegend(), -1);
    EXPECT_TRUE(driver.TakeLog().isEmpty());
    EXPECT_EQ(messages.Joined(), "");
}

TEST_F(Legend, TheEntriesComeFromTheStopsAndTheHistogram) {
    GridHeader *grid = Map();
    ASSERT_NE(grid, nullptr);
    bool seen = false;
    // The steps are handed to the driver before OvDrawLegend is called, since the form they work
    // on exists only during that call. A failed ASSERT in the lambda leaves just the lambda, so
    // the queued Cancel click can still close the dialog.
    driver.Run([&](forms::TForm &form) {
        auto &legends = dynamic_cast<TLegends &>(form);
        seen = true;
        EXPECT_EQ(S(legends.Caption()), "Legend Generator [3d map.grd]");
        // The proposed file sits in the grid's folder: "3d map.grd" loses its extension, the space
        // becomes an underscore and "_Legend.tab" is added.
        EXPECT_EQ(S(legends.Edit1->Text()), dir / "3d_map_Legend.tab");
        forms::TAdvStringGrid &rows = *legends.AdvStringGrid1;
        ASSERT_EQ(rows.RowCount(), 4);
        GridHistogram *histogram = grid->numericInfo->histogram;
        ASSERT_NE(histogram, nullptr);
        EXPECT_EQ(histogram->binCount, 65536u);
        // 50 is halfway through 0 to 100, so with 65536 bins it falls at bin 32768, and its
        // percentile is the share of bins 1 to 32768.
        const std::string p = ovdesk::FixedText(Share(*grid, 32768), 4);
        const std::vector<std::pair<std::string, std::string>> expected{
            {"-10.0000", "N/A"}, {"0.0000", "0.0000"}, {"50.0000", p}, {"100.0000", "100.0000"}};
        for (int r = 0; r < 4; ++r) {
            // Cells takes the column first and the row second, whereas setCurrentCell takes the
            // row first. Column 0 holds the value and column 1 the percentile.
            EXPECT_EQ(S(rows.Cells(0, r)), expected[size_t(r)].first) << r;
            EXPECT_EQ(S(rows.Cells(1, r)), expected[size_t(r)].second) << r;
            EXPECT_TRUE(legends.ValueFlag(r) && legends.PercentileFlag(r)) << r;
        }
        EXPECT_FALSE(legends.DoubleEdit2->isEnabled());
        EXPECT_EQ(S(legends.Title->Text()), "Heights");
        // Just the label is compared, as the text after it depends on the grid's units.
        EXPECT_EQ(S(legends.Aditionnal->Text()).substr(0, 8), "Z-units:");
        // Selecting a row with a percentile enables the edit and shows both numbers.
        rows.setCurrentCell(2, 0);
        EXPECT_TRUE(legends.DoubleEdit2->isEnabled());
        EXPECT_EQ(S(legends.DoubleEdit1->Text()), "50.0000");
        EXPECT_EQ(S(legends.DoubleEdit2->Text()), p);
    });
    driver.Click("ButtonCancel");
    // The export gives 1 after a Cancel too, so the result tells that the dialog ran, not that a
    // legend was drawn. Without a selected grid it is -1.
    EXPECT_EQ(OvDrawLegend(), 1);
    // Guards against a pass in which the lambda, and with it all of its checks, was not run.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << S(driver.TakeFailures().join("\n"));
}

TEST_F(Legend, PercentilesFollowTheHistogramsBins) {
    GridHeader *grid = Map();
    ASSERT_NE(grid, nullptr);
    auto dialog = Shown();
    const GridHistogram &h = *grid->numericInfo->histogram;
    // A value even slightly off the range gives -1, which the table shows as "N/A". The two ends
    // themselves count as on the grid and give exactly 0 and 100.
    EXPECT_EQ(ovdesk::PercentileOfValue(*grid, -0.001), -1);
    EXPECT_EQ(ovdesk::PercentileOfValue(*grid, 100.001), -1);
    EXPECT_EQ(ovdesk::PercentileOfValue(*grid, h.zMin), 0);
    EXPECT_EQ(ovdesk::PercentileOfValue(*grid, h.zMax), 100);
    EXPECT_DOUBLE_EQ(ovdesk::PercentileOfValue(*grid, 50), Share(*grid, 32768));
    // 25 / 100 x 65536 = 16384, the last bin that counts towards the percentile of 25.
    EXPECT_DOUBLE_EQ(ovdesk::PercentileOfValue(*grid, 25), Share(*grid, 16384));
    // A typed value takes its percentile; one off the grid has none.
    dialog->AdvStringGrid1->setCurrentCell(1, 0);
    // The edit writes to the current row, so row 1 has to be selected first. Its value goes from 0
    // to 25, and column 1 is recomputed in the same step.
    ASSERT_TRUE(dialog->DoubleEdit1->ScriptSet("25", nullptr));
    EXPECT_EQ(S(dialog->AdvStringGrid1->Cells(0, 1)), "25.0000");
    EXPECT_EQ(S(dialog->AdvStringGrid1->Cells(1, 1)), ovdesk::FixedText(Share(*grid, 16384), 4));
    ASSERT_TRUE(dialog->DoubleEdit1->ScriptSet("150", nullptr));
    EXPECT_EQ(S(dialog->AdvStringGrid1->Cells(1, 1)), "N/A");
    EXPECT_FALSE(dialog->DoubleEdit2->isEnabled());
}

TEST_F(Legend, InsertCopiesTheRowBelowAndTheFlagsStayByPosition) {
    ASSERT_NE(Map(), nullptr);
    auto dialog = Shown();
    forms::TAdvStringGrid &rows = *dialog->AdvStringGrid1;
    // A click on row 2's value flag and the space key on its percentile flag.
    QRect cell = rows.visualRect(rows.model()->index(2, 2));
    // Item views take mouse events on their viewport, and visualRect gives viewport coordinates,
    // so the events go there and not to the grid itself. Column 2 holds the value flag and column
    // 3 the percentile flag.
    QMouseEvent press(QEvent::MouseButtonPress, cell.center(), rows.viewport()->mapToGlobal(cell.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, cell.center(),
                        rows.viewport()->mapToGlobal(cell.center()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(rows.viewport(), &press);
    QApplication::sendEvent(rows.viewport(), &release);
    EXPECT_FALSE(dialog->ValueFlag(2));
    // The space key acts on the current cell, so the selection moves to column 3 first. Unlike the
    // mouse events, the key goes to the grid widget.
    rows.setCurrentCell(2, 3);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&rows, &space);
    EXPECT_FALSE(dialog->PercentileFlag(2));
    // The row above keeps both flags, which shows that each toggle touched a single cell.
    EXPECT_TRUE(dialog->ValueFlag(1) && dialog->PercentileFlag(1));

    // With rows -10, 0, 50, 100 and row 1 current, Insert gives -10, 0, 0, 50, 100: the copy lands
    // in row 2 and 50 moves down to row 3.
    rows.setCurrentCell(1, 0);
    dialog->ButtonInsert->Click();
    ASSERT_EQ(rows.RowCount(), 5);
    EXPECT_EQ(S(rows.Cells(0, 2)), "0.0000");
    EXPECT_EQ(S(rows.Cells(0, 3)), "50.0000");
    // Row 2's flags are still those of position 2.
    EXPECT_FALSE(dialog->ValueFlag(2));
    // The flag switched off while 50 was in row 2 did not travel with it. Row 3, which now holds
    // 50, shows the flag that belongs to position 3.
    EXPECT_TRUE(dialog->ValueFlag(3));
    rows.setCurrentCell(0, 0);
    dialog->ButtonDelete->Click();
    EXPECT_EQ(rows.RowCount(), 4);
    EXPECT_EQ(S(rows.Cells(0, 0)), "0.0000");

    // 129 rows is the table's limit, and at the limit Insert leaves the row count alone.
    rows.SetRowCount(129);
    rows.setCurrentCell(5, 0);
    dialog->ButtonInsert->Click();
    EXPECT_EQ(rows.RowCount(), 129);
    // "Show Value" sets every row's flag.
    dialog->CheckBoxValue->click();
    EXPECT_FALSE(dialog->CheckBoxValue->Checked());
    EXPECT_FALSE(dialog->ValueFlag(3));
    // Button6 picks the pen of the value ticks, and it is switched off together with them.
    EXPECT_FALSE(dialog->Button6->isEnabled());
}

TEST_F(Legend, DefaultsOrientationAndUnits) {
    ASSERT_NE(Map(), nullptr);
    auto dialog = Shown();
    EXPECT_EQ(S(dialog->DoubleEdit14->Text()), "1.5000");
    EXPECT_EQ(S(dialog->DoubleEdit15->Text()), "3.0000");
    EXPECT_EQ(Items(*dialog->ComboBoxvalue), (std::vector<std::string>{"Left", "Right"}));
    // Going horizontal swaps the two box sizes, 1.5 by 3 becoming 3 by 1.5, and changes the
    // placement lists from Left and Right to Bottom and Top.
    dialog->BRVBitBtn2Click(nullptr);
    EXPECT_TRUE(dialog->BRVBitBtn2->Down());
    EXPECT_FALSE(dialog->BRVBitBtn1->Down());
    EXPECT_EQ(S(dialog->DoubleEdit14->Text()), "3.0000");
    EXPECT_EQ(S(dialog->DoubleEdit15->Text()), "1.5000");
    for (forms::TComboBox *list :
         {dialog->ComboBoxvalue, dialog->ComboBoxPercentile, dialog->ComboBoxScale})
        EXPECT_EQ(Items(*list), (std::vector<std::string>{"Bottom", "Top"}));
    // Index 1 is Top and 0 is Bottom, so values and percentiles go above the ramp and the scale
    // below it.
    EXPECT_EQ(dialog->ComboBoxvalue->ItemIndex(), 1);
    EXPECT_EQ(dialog->ComboBoxPercentile->ItemIndex(), 1);
    EXPECT_EQ(dialog->ComboBoxScale->ItemIndex(), 0);
    // The swap happens on every call, even when the button is already down, so a second call
    // brings the first sizes back.
    dialog->BRVBitBtn2Click(nullptr);
    EXPECT_EQ(S(dialog->DoubleEdit14->Text()), "1.5000");
    EXPECT_EQ(S(dialog->DoubleEdit15->Text()), "3.0000");

    // The lengths are divided by 2.54: 1.5 becomes 0.5906 and 12 becomes 4.7244.
    dialog->RadioButton2Click(nullptr);
    auto texts = [&] {
        std::vector<std::string> t;
        for (forms::TDoubleEdit *e : {dialog->DoubleEdit14, dialog->DoubleEdit15,
                                      dialog->DoubleEdit3, dialog->DoubleEdit4,
                                      dialog->DoubleEdit5})
            t.push_back(S(e->Text()));
        return t;
    };
    const std::vector<std::string> inches{"0.5906", "1.1811", "1.9685", "4.7244", "3.1496"};
    EXPECT_EQ(texts(), inches);
    EXPECT_EQ(S(dialog->LabelLength->Caption()), "L&ength  (in)");
    EXPECT_EQ(S(dialog->LabelHeight->Caption()), "Heigh&t (in)");
    EXPECT_EQ(S(dialog->LabelWidth->Caption()), "&Width (in)");
    // Choosing the unit that is already set must not convert again, or 0.5906 would shrink to
    // 0.2325.
    dialog->RadioButton2Click(nullptr);
    EXPECT_EQ(texts(), inches);
    // The way back works on the unrounded numbers. From the four digits shown, 0.5906 x 2.54 would
    // give 1.5001 instead of 1.5000.
    dialog->RadioButton1Click(nullptr);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"1.5000", "3.0000", "5.0000", "12.0000", "8.0000"}));
    EXPECT_EQ(S(dialog->LabelLength->Caption()), "L&ength  (cm)");
}

// The host's style dialogs answered as the test gives.
class StyleAnswers : public ovhost::HostDialogs {
public:
    // The three results are the numbers of the pen clause in order, so this answer reads back as
    // "Pen (2,2,255)". Returning true means that a style was chosen.
    bool LineStyle(int64_t, int32_t *width, int32_t *pattern, int32_t *colour) override {
        *width = 2, *pattern = 2, *colour = 255;
        return true;
    }
    bool RegionStyle(int64_t, int32_t[3], int32_t[3]) override { return false; }
    bool TextStyle(int64_t, std::string *name, int32_t *style, int32_t *size,
                   int32_t *colour) override {
        *name = "Courier New", *style = 1, *size = 12, *colour = 255;
        return true;
    }
    bool OpenTable(int64_t, std::string *) override { return false; }
};

TEST_F(Legend, StylePickersKeepTheHostsOwnStyle) {
    ASSERT_NE(Map(), nullptr);
    StyleAnswers answers;
    host->SetDialogs(&answers);
    auto dialog = Shown();
    const std::string ownPen = Eval("CurrentPen()"), ownFont = Eval("CurrentFont()");
    EXPECT_EQ(dialog->Pen(0), ownPen);
    // Cleared here so that the count below starts after the dialog's opening and the Eval calls
    // above.
    recording.statements.clear();
    dialog->PageControl1->SetActivePage(dialog->TabSheet3);
    dialog->Button6->Click();
    EXPECT_EQ(dialog->Pen(0), "Pen (2,2,255)");
    // Each tick kind has a pen of its own, so the choice changes pen 0 alone, and the host's
    // current pen is as it was before.
    EXPECT_EQ(dialog->Pen(1), ownPen);
    EXPECT_EQ(Eval("CurrentPen()"), ownPen);
    // The order matters: the application window is set, the dialog's pen becomes the host's style
    // for the picker to start from, then the window and the host's own pen are put back.
    // Statements 1 and 3 are equal only because pen 0 still was the host's pen when the button was
    // clicked.
    ASSERT_EQ(recording.statements.size(), 4u);
    // The first 23 characters are the fixed part; what follows is the window, which differs from
    // run to run.
    EXPECT_EQ(recording.statements[0].substr(0, 23), "Set application window ");
    EXPECT_EQ(recording.statements[1], " Set Style " + ownPen + "  ");
    EXPECT_EQ(recording.statements[2], "Set application window systeminfo(9)");
    EXPECT_EQ(recording.statements[3], " Set Style " + ownPen + "  ");
    dialog->PageControl1->SetActivePage(dialog->TabSheet2);
    dialog->BRVBitBtn7->Click();
    EXPECT_NE(dialog->Font(4), ownFont);
    EXPECT_NE(dialog->Font(4).find("Courier New"), std::string::npos);
    EXPECT_EQ(dialog->Font(3), ownFont);
    EXPECT_EQ(Eval("CurrentFont()"), ownFont);
    // The host was given a pointer to the local answers object, so the pointer is taken back
    // before that object goes out of scope.
    host->SetDialogs(nullptr);
    EXPECT_EQ(messages.Joined(), "");
}

TEST_F(Legend, ARefusedReplaceLeavesTheDialogOpenAndTheHostUntouched) {
    ASSERT_NE(Map(), nullptr);
    TempDir other;
    // The open table comes from another folder but has the name the legend table would get, so the
    // clash is one of table names and not of file paths.
    Do("Create Table _3d_map_Legend (a Char(10)) File \"" + other / "_3d_map_Legend.tab" + "\"");
    auto dialog = Shown();
    recording.statements.clear();
    // The answer is set before the click because the question is asked and answered inside Click.
    messages.Answer(win::IDNO);
    dialog->Buttonok->Click();
    // The number format is the one statement sent before the question. After a No, nothing is
    // closed, created or replaced in the host.
    EXPECT_EQ(recording.statements, std::vector<std::string>{"Set Format Number \"Local\""});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                    dir / "3d_map_Legend.tab" +
                                    ": This Already exists, Replace existing file"});
    // With no modal result the dialog stays up, and the user can choose another name.
    EXPECT_EQ(dialog->ModalResult(), forms::mrNone);
    EXPECT_TRUE(dialog->isVisible());
}

// A leading digit gets an underscore in front, other characters that a name can't hold turn into
// underscores, and the name is cut to 31 characters. Each replaced character gives one underscore
// however many bytes it has: the two kanji, six bytes in UTF-8, become "__".
TEST_F(Legend, TableNamesKeepLettersOfAnyScriptOnlyInDoubleByteLanguages) {
    struct Case {
        const char *file;
        bool japanese;
        const char *table;
    } cases[] = {
        {"3d_map_Legend.tab", false, "_3d_map_Legend"},
        {"\xE5\x9C\xB0\xE5\x9B\xB3_a_Legend.tab", true, "\xE5\x9C\xB0\xE5\x9B\xB3_a_Legend"},
        {"\xE5\x9C\xB0\xE5\x9B\xB3_a_Legend.tab", false, "___a_Legend"},
        {"a-b(c).tab", true, "a_b_c_"},
        {"x;Run.tab", true, "x_Run"},
        {"abcdefghijklmnopqrstuvwxyz0123456789.tab", false, "abcdefghijklmnopqrstuvwxyz01234"},
    };
    // The dictionary is shared, so the language is remembered here and set back after the loop;
    // otherwise later tests would run in the language of the last case.
    forms::TTranslationDictionary &dictionary = ovdesk::Dictionary();
    const int language = dictionary.Language();
    dictionary.AddEntry(forms::LANG_JAPANESE, "Legend Generator ", "Legend Generator ");
    for (const Case &c : cases) {
        dictionary.SetLanguage(c.japanese ? forms::LANG_JAPANESE : forms::LANG_ENGLISH);
        EXPECT_EQ(ovdesk::LegendTableName("/d/" + std::string(c.file)), c.table) << c.file;
    }
    dictionary.SetLanguage(language);
    // This helper makes a file name, not a table name: the extension and the kanji stay, and the
    // space becomes an underscore.
    EXPECT_EQ(ovdesk::TableNameFromFile("\xE5\x9C\xB0\xE5\x9B\xB3 a_Legend.tab"),
              "\xE5\x9C\xB0\xE5\x9B\xB3_a_Legend.tab");
}

TEST_F(Legend, AClassifiedGridStartsVerticalWithSwappedBoxes) {
    ASSERT_NE(ClassifiedGrid("soil.grc", {{1, "Clay", 0xFF}, {2, "Sand", 0xFF00}}), nullptr);
    auto dialog = Shown();
    EXPECT_TRUE(dialog->BRVBitBtn1->Down());
    EXPECT_FALSE(dialog->BRVBitBtn2->isEnabled());
    // A classified grid has no value rows; its two classes are listed in ListBoxGrc instead. The
    // scale and the horizontal layout are switched off.
    EXPECT_EQ(dialog->AdvStringGrid1->RowCount(), 0);
    EXPECT_EQ(dialog->ListBoxGrc->Count(), 2);
    // The boxes start as 3 by 1.5, the reverse of a numeric grid's vertical default of 1.5 by 3.
    EXPECT_EQ(S(dialog->DoubleEdit14->Text()), "3.0000");
    EXPECT_EQ(S(dialog->DoubleEdit15->Text()), "1.5000");
    EXPECT_FALSE(dialog->DoubleEdit4->isEnabled());
    EXPECT_FALSE(dialog->ScaleCheckBox->isEnabled());
    // No description is given for this grid, so the title is the file name, where the numeric grid
    // shows "Heights".
    EXPECT_EQ(S(dialog->Title->Text()), "soil.grc");
}

// ---- Legend settings files ----------------------------------------------------------------

class LegendSettings : public Legend {
protected:
    // The base SetUp comes first, as the grid needs what it prepares. If the grid can't be made,
    // the ASSERT here makes googletest skip the test body, so the tests below use the grid without
    // checking it.
    void SetUp() override {
        Legend::SetUp();
        ASSERT_NE(Map(), nullptr);
    }
    // Every call writes the same "s.ovl", replacing the text before it, so a test has to load one
    // file before it makes the next.
    std::string File(const std::string &text) {
        std::string path = dir / "s.ovl";
        WriteText(path, text);
        return path;
    }
};

TEST_F(LegendSettings, SaveThenLoadRestoresEverySetting) {
    auto dialog = Shown();
    dialog->BRVBitBtn2Click(nullptr);
    dialog->CheckBoxPercent->click();
    // The quotes in the title check that text containing the file's own special characters comes
    // back unchanged.
    dialog->Title->SetText("Say \"hi\"");
    dialog->SubTitle->SetText("sub");
    dialog->ComboBoxScale->SetItemIndex(1);
    dialog->DoubleEdit3->SetValue(7);
    dialog->DoubleEdit6->SetValue(-45);
    dialog->DoubleEdit9->SetValue(0.5);
    dialog->CheckBoxBorder->SetChecked(true);
    dialog->CheckBoxColourGradient->SetChecked(true);
    dialog->ScaleCheckBox->click();
    dialog->DoubleEdit12->SetValue(-30);
    dialog->DoubleEdit13->SetValue(20);
    // Switched after the lengths are set, so they are converted before the save: the 7 in
    // DoubleEdit3 is stored as about 2.7559 inches.
    dialog->RadioButton2Click(nullptr);
    dialog->AdvStringGrid1->setCurrentCell(3, 2);
    // ToggleFlagCell takes the column first, so this clears the value flag of row 3, the same cell
    // that the line above selects with the row first.
    dialog->ToggleFlagCell(2, 3);
    const std::string path = dir / "look.ovl";
    dialog->SaveSettings(path);

    auto loaded = Shown();
    loaded->LoadSettings(path);
    EXPECT_TRUE(loaded->BRVBitBtn2->Down());
    EXPECT_FALSE(loaded->BRVBitBtn1->Down());
    EXPECT_FALSE(loaded->CheckBoxPercent->Checked());
    EXPECT_TRUE(loaded->CheckBoxValue->Checked());
    EXPECT_EQ(S(loaded->Title->Text()), "Say \"hi\"");
    EXPECT_EQ(S(loaded->SubTitle->Text()), "sub");
    EXPECT_EQ(loaded->ComboBoxScale->ItemIndex(), 1);
    // The two dialogs are compared with each other because the unit switch changed the numbers
    // typed above. The box sizes must match as well, so loading a horizontal layout must not swap
    // the stored sizes once more.
    for (auto [a, b] : std::initializer_list<std::pair<forms::TDoubleEdit *, forms::TDoubleEdit *>>{
             {dialog->DoubleEdit3, loaded->DoubleEdit3},
             {dialog->DoubleEdit6, loaded->DoubleEdit6},
             {dialog->DoubleEdit9, loaded->DoubleEdit9},
             {dialog->DoubleEdit12, loaded->DoubleEdit12},
             {dialog->DoubleEdit13, loaded->DoubleEdit13},
             {dialog->DoubleEdit14, loaded->DoubleEdit14},
             {dialog->DoubleEdit15, loaded->DoubleEdit15}})
        EXPECT_EQ(S(b->Text()), S(a->Text())) << S(a->objectName());
    EXPECT_EQ(S(loaded->DoubleEdit6->Text()), "-45");
    EXPECT_TRUE(loaded->CheckBoxBorder->Checked());
    EXPECT_TRUE(loaded->CheckBoxColourGradient->Checked());
    EXPECT_TRUE(loaded->ScaleCheckBox->Checked());
    EXPECT_TRUE(loaded->RadioButton2->Checked());
    EXPECT_EQ(S(loaded->LabelLength->Caption()), "L&ength  (in)");
    ASSERT_EQ(loaded->AdvStringGrid1->RowCount(), 4);
    EXPECT_EQ(S(loaded->AdvStringGrid1->Cells(0, 2)), "50.0000");
    EXPECT_FALSE(loaded->ValueFlag(3));
    EXPECT_TRUE(loaded->ValueFlag(2));
    EXPECT_EQ(loaded->Pen(0), dialog->Pen(0));
    EXPECT_EQ(loaded->Font(3), dialog->Font(3));
}

TEST_F(LegendSettings, OlderVersionsStorePlacementsTheirOwnWay) {
    auto dialog = Shown();
    // Version 2.1 files count the placements the other way round: a stored 0 selects index 1 and a
    // stored 1 selects index 0.
    dialog->LoadSettings(File("[Text]\nVersion=2.1\nPosition range colour index=0\n"
                              "Position Percentile index=1\n"));
    EXPECT_EQ(dialog->ComboBoxvalue->ItemIndex(), 1);
    EXPECT_EQ(dialog->ComboBoxPercentile->ItemIndex(), 0);
    // A file without a version stores the placement as a word, which is looked up as Left for 0
    // and Right for 1.
    dialog->LoadSettings(File("[Text]\nPosition Scale=Left\nPosition range colour=Right\n"));
    EXPECT_EQ(dialog->ComboBoxScale->ItemIndex(), 0);
    EXPECT_EQ(dialog->ComboBoxvalue->ItemIndex(), 1);
    // Set to 1 first, so that a word matching neither side can be seen to keep the selection; a
    // fall back to 0 would show.
    dialog->ComboBoxScale->SetItemIndex(1);
    dialog->LoadSettings(File("[Text]\nVersion=2.0\nPosition Scale=Middle\n"));
    EXPECT_EQ(dialog->ComboBoxScale->ItemIndex(), 1);
}

TEST_F(LegendSettings, ValuesFillTheNextFreeRowAndFlagsGoByFilePosition) {
    auto dialog = Shown();
    // The table is emptied first, so that the rows checked below come from the file alone.
    dialog->AdvStringGrid1->SetRowCount(0);
    dialog->LoadSettings(File("[Value]\nMax Val=3\nval1=10\nValueSHVal1=1\nValueSHPer1=1\n"
                              "val2=\nValueSHVal2=0\nValueSHPer2=1\nval3=50\nValueSHVal3=1\n"
                              "ValueSHPer3=0\n"));
    forms::TAdvStringGrid &rows = *dialog->AdvStringGrid1;
    ASSERT_EQ(rows.RowCount(), 3);
    // The empty val2 takes up no row, so 10 goes to row 0, 50 to row 1, and row 2, made because
    // "Max Val" is 3, stays blank.
    EXPECT_EQ(S(rows.Cells(0, 0)), "10.0000");
    EXPECT_EQ(S(rows.Cells(0, 1)), "50.0000");
    EXPECT_EQ(S(rows.Cells(0, 2)), "");
    // The flags don't close up with the values: row 1 holds val3's 50 but takes the flags of val2,
    // which are 0 and 1. The third pair goes to the blank row 2.
    EXPECT_FALSE(dialog->ValueFlag(1));
    EXPECT_TRUE(dialog->PercentileFlag(1));
    EXPECT_FALSE(dialog->PercentileFlag(2));
    EXPECT_NE(S(rows.Cells(1, 1)), "N/A");

    // No [Value] section: the table stays.
    dialog->LoadSettings(File("[Range]\nBox value=1\n"));
    EXPECT_EQ(rows.RowCount(), 3);
    EXPECT_EQ(S(rows.Cells(0, 1)), "50.0000");
    // "Max Val" beyond the table's 129 rows.
    dialog->LoadSettings(File("[Value]\nMax Val=100000\nval1=5\n"));
    EXPECT_EQ(rows.RowCount(), 129);
}

TEST_F(LegendSettings, ASaveKeepsTheKeysItDoesNotWrite) {
    auto dialog = Shown();
    // Three rows against the file's "Max Val=5" let the checks tell rewritten keys from those left
    // alone.
    dialog->ButtonDelete->Click();
    ASSERT_EQ(dialog->AdvStringGrid1->RowCount(), 3);
    const std::string path = File("[Value]\nMax Val=5\nval5=77\n[Mine]\nkeep=1\n");
    dialog->SaveSettings(path);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The save updates the file in place: val5 remains although the table now has three rows, and
    // so does a section the dialog knows nothing of.
    EXPECT_NE(text.str().find("val5=77"), std::string::npos);
    EXPECT_NE(text.str().find("keep=1"), std::string::npos);
    EXPECT_NE(text.str().find("Max Val=3"), std::string::npos);
    EXPECT_NE(text.str().find("Version=2.6"), std::string::npos);
}

TEST_F(LegendSettings, TheUnitIsSetLastWithoutConverting) {
    auto dialog = Shown();
    // Unit 0 is inches, and the file's lengths are already in its own unit. Going through the
    // click handler would turn the height of 2 into 0.7874.
    dialog->LoadSettings(File("[Format]\nUnit=0\nBox Size Height=2\nLength range Tick=1\n"));
    EXPECT_TRUE(dialog->RadioButton2->Checked());
    EXPECT_DOUBLE_EQ(dialog->DoubleEdit14->Value(), 2);
    EXPECT_DOUBLE_EQ(dialog->DoubleEdit9->Value(), 1);
    EXPECT_EQ(S(dialog->LabelHeight->Caption()), "Heigh&t (in)");
    // Back in centimetres the values convert as a click does.
    dialog->RadioButton1Click(nullptr);
    EXPECT_DOUBLE_EQ(dialog->DoubleEdit14->Value(), 2 * 2.54);
}

TEST_F(LegendSettings, OnlyWellFormedStyleClausesAreTaken) {
    auto dialog = Shown();
    // Pen 0 and font 0 stand for the starting style of all the entries, so a refused clause shows
    // as that same text.
    const std::string pen = dialog->Pen(0), font = dialog->Font(0);
    // The stored clauses end up inside statements the host runs, so a clause counts only if
    // nothing follows it. The second pen shows that spacing and letter case are free and are
    // brought to one form; the fifth number of a font may be present or absent.
    dialog->LoadSettings(File("[Format]\nStyle range Tick=Pen (1,2,0) Run Application \"x\"\n"
                              "Style Percentile Tick=pen( 3 , 5 ,255 )\n"
                              "Style Scale Tick=Pen (9,2,0)\n"
                              "[Text]\nrange colour=Font (\"Arial\",0,9,0) Run\n"
                              "Percentile=Font (\"Arial\",1,10,255,-1)\n"
                              "Scale=Font (\"a\"\"b\",0,9,0)\n"));
    EXPECT_EQ(dialog->Pen(0), pen);
    EXPECT_EQ(dialog->Pen(1), "Pen (3,5,255)");
    EXPECT_EQ(dialog->Pen(2), pen);
    EXPECT_EQ(dialog->Font(0), font);
    EXPECT_EQ(dialog->Font(1), "Font (\"Arial\",1,10,255,-1)");
    EXPECT_EQ(dialog->Font(2), font);
    // Looks through all the statements recorded so far, since a refused clause must not reach the
    // host even in part.
    for (const std::string &s : recording.statements)
        EXPECT_EQ(s.find("Run"), std::string::npos) << s;
    // 16777216 is one more than the largest 24-bit colour, 16777215. The widths aren't one plain
    // range: 8 is refused, yet 11 is taken.
    EXPECT_EQ(ovdesk::CanonicalPen("Pen (1,2,16777216)"), "");
    EXPECT_EQ(ovdesk::CanonicalPen("Pen (8,2,0)"), "");
    EXPECT_EQ(ovdesk::CanonicalPen("Pen (11,2,0)"), "Pen (11,2,0)");
}

} // namespace
