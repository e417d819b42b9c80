// The numeric reclassification dialog: the records handed to the recording ovisoline, the
// kind buttons, the fill's limit text and the reclass profiles.
#include <gtest/gtest.h>

#include "isoline_desk.h"
#include "ovforms/layout_check.h"
#include "reclass_form.h"

using namespace desktest;
using ovdesk::Treclass2;

namespace {

// Works the reclassification dialog mostly by direct calls on the form and compares the text of
// the call that reaches the recording library. Shown supplies the common start, a dialog over one
// grid of 0 to 30 with three rows of 10 each. From there the tests switch between classified and
// numeric kinds, overfill the table, and save and load profiles. Only the profile entry point at
// the end runs through the modal driver.
class Reclass : public IsolineDesk {
protected:
    void SetUp() override {
        IsolineDesk::SetUp();
        // The expected cell texts, such as "10", carry no decimals.
        ovdesk::Desk().DecimalPlaces = 0;
    }
    std::unique_ptr<Treclass2> Shown() {
        // The grid has to be in the desk's list before the dialog is built over it.
        AddGrid("dem.grd", 0, 30);
        auto dialog = std::make_unique<Treclass2>(nullptr);
        dialog->Show();
        dialog->Edit7->SetText(QString::fromStdString(dir / "out.tab"));
        // Steps of 10 up to 30 give the rows 0 to 10, 10 to 20 and 20 to 30.
        dialog->FillLevelTable(10, 0, false, 30, 0);
        return dialog;
    }
};

TEST_F(Reclass, ClassifiedAndNumericRunsPassTheirRecords) {
    auto dialog = Shown();
    EXPECT_EQ(dialog->Edit7->Text().toStdString(), dir / "out.tab");
    for (int row = 1; row <= 3; ++row)
        dialog->vaSpread1->SetText(3, row, QString(QChar('A' + row - 1)));
    dialog->SetRowColour(2, "65280");
    dialog->Button5->Click();
    std::string colour1 = dialog->RowColour(1).toStdString();
    // Three rows become four records: one for each lower limit, then a closing one with the top
    // limit 30, a value of -1 and no name. The 2 after the path marks a classified run; the
    // numeric run below has 1 there and sends its values with null names and colour 0.
    EXPECT_EQ(Calls(), "ovReclass(" + dir / "out.tab" + "|2|4|{0,0,A," + colour1 +
                           ",0}{10,0,B,65280,0}{20,0,C," + dialog->RowColour(3).toStdString() +
                           ",0}{30,-1,null,0,0}|null)");
    ASSERT_GE(recording.statements.size(), 1u);
    EXPECT_EQ(recording.statements[0], "Open Table \"" + dir / "out.tab" + "\"");

    // Without this the comparison below would also meet the first run's call.
    Isoline<void (*)()>("fakeIsolineClearCalls")();
    dialog->BRVBitBtn1Click(nullptr);
    // After the switch to numeric the class name B is gone, and row 2 shows its lower limit
    // instead.
    EXPECT_EQ(dialog->vaSpread1->GetText(3, 2), "10");
    for (int row = 1; row <= 3; ++row)
        dialog->SetCell(3, row, row);
    dialog->Button5->Click();
    EXPECT_EQ(Calls(),
              "ovReclass(" + dir / "out.tab" +
                  "|1|4|{0,1,null,0,0}{10,2,null,0,0}{20,3,null,0,0}{30,-1,null,0,0}|null)");
    dialog->BRVBitBtn2Click(nullptr);
    // Switching back does not restore the letters typed earlier; the rows get names made from
    // their numbers.
    EXPECT_EQ(dialog->vaSpread1->GetText(3, 3), "Class 3");
    // A row inserted while classified is named after its row.
    dialog->vaSpread1->SetRow(2);
    dialog->Button1->Click();
    EXPECT_EQ(dialog->vaSpread1->GetText(3, 2), "Class 2");
    EXPECT_EQ(dialog->Rows(), 4);
}

TEST_F(Reclass, TheDialogShowsEveryCaptionWhole) {
    auto dialog = Shown();
    EXPECT_TRUE(forms::LayoutFaults(*dialog).isEmpty())
        << forms::LayoutFaults(*dialog).join("\n").toStdString();
}

TEST_F(Reclass, TheFillLimitSpeaksOfLevels) {
    auto dialog = Shown();
    messages.Clear();
    // 30 / 0.001 is 30000 levels, far above 2048. The fill is refused as a whole, so the three
    // rows already there remain.
    dialog->FillLevelTable(0.001, 0, false, 30, 0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Cannot have more than 2048 levels"});
    EXPECT_EQ(dialog->Rows(), 3);
    // The second argument selects profile mode, in which the same limit is worded for contour
    // levels.
    Treclass2 profile(nullptr, true);
    profile.FillLevelTable(0.001, 0, false, 30, 0);
    EXPECT_EQ(messages.Texts().back(), "Cannot have more than 2048 contour levels");
}

TEST_F(Reclass, ProfilesKeepTheKindAndRefuseOtherVersions) {
    auto dialog = Shown();
    dialog->BRVBitBtn1Click(nullptr);
    dialog->SetCell(3, 2, 77);
    dialog->SaveReclassProfile(dir / "n.pfr");
    // Switched to classified before loading, so that the numeric kind found afterwards can only
    // have come from the file.
    dialog->BRVBitBtn2Click(nullptr);
    ASSERT_TRUE(dialog->LoadReclassProfile(dir / "n.pfr"));
    EXPECT_FALSE(dialog->Classified());
    EXPECT_EQ(dialog->Cell(3, 2), 77);
    EXPECT_EQ(dialog->Upper(3), 30);

    WriteText(dir / "v2.pfr", "[Info]\r\nVersion=2.0\r\nClasses=1\r\n[Value #1]\r\nLower=1\r\n"
                              "Upper=2\r\nValue=Wood\r\nColour=255\r\n");
    ASSERT_TRUE(dialog->LoadReclassProfile(dir / "v2.pfr"));
    EXPECT_TRUE(dialog->Classified());
    EXPECT_EQ(dialog->vaSpread1->GetText(3, 1), "Wood");
    WriteText(dir / "v1.pfr", "[Info]\r\nVersion=1.0\r\nClasses=1\r\n[Value #1]\r\nLower=1\r\n"
                              "Upper=2\r\nValue=Wood\r\n");
    // Version 1.0 loads as numeric, even though its value is the same word that the 2.0 file shows
    // as a class name.
    ASSERT_TRUE(dialog->LoadReclassProfile(dir / "v1.pfr"));
    EXPECT_FALSE(dialog->Classified());
    messages.Clear();
    WriteText(dir / "v3.pfr", "[Info]\r\nVersion=3.0\r\nClasses=1\r\n");
    EXPECT_FALSE(dialog->LoadReclassProfile(dir / "v3.pfr"));
    // A known version alone is not enough: without a Classes entry the profile is refused too.
    WriteText(dir / "none.pfr", "[Info]\r\nVersion=2.0\r\n");
    EXPECT_FALSE(dialog->LoadReclassProfile(dir / "none.pfr"));
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Invalid Profile", "Invalid Profile"}));

    messages.Clear();
    // A null path and a path to no file end in the same message, before any dialog needs an
    // answer.
    callReclassDialogMode1(nullptr);
    callReclassDialogMode1((dir / "missing.pfr").c_str());
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"No Profile Selected", "No Profile Selected"}));
    // Profile mode: the stops come from the rows' colours.
    driver.Click("Button6");
    callReclassDialogMode1((dir / "v2.pfr").c_str());
    EXPECT_EQ(DriverFailures(), "");
    Treclass2 profile(nullptr, true);
    // The path is set before Show, after which the stops are expected to be filled: one class
    // gives one stop.
    profile.ProfilePath = dir / "v2.pfr";
    profile.Show();
    ASSERT_EQ(profile.Stops.size(), 1u);
    // Colour=255 has only its lowest byte set, and that byte is red.
    EXPECT_EQ(int(profile.Stops[0].red), 255);
    EXPECT_FALSE(profile.Panel1->isVisible());
}

} // namespace
