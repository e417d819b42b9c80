// The region-area wizard through the forms layer's modal driver and the host stand-in: the
// tables it offers, the column name it takes and what reaches the host's Alter Table.
#include <filesystem>

#include "point_density_wizard.h"
#include "point_tool_desk.h"

using namespace desktest;

namespace {

class RegionArea : public PointToolDesk {
protected:
    static ovdesk::TPointDensity *Wizard(forms::TForm &form) {
        return dynamic_cast<ovdesk::TPointDensity *>(&form);
    }
};

TEST_F(RegionArea, AReadOnlyTableIsNotListed) {
    MakeF();
    MakePointTable("locked", "Z Float", "Z", {{0, 0, "1"}, {1, 1, "2"}});
    Do("Close Table locked");
    std::filesystem::permissions(dir / "locked.tab", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read);
    Do("Open Table \"" + dir / "locked.tab" + "\"");
    ASSERT_EQ(Eval("TableInfo(locked, 6)"), "T");
    std::vector<std::string> listed;
    driver.Run([&](forms::TForm &form) {
        for (int i = 0; i < Wizard(form)->TableList->Count(); ++i)
            listed.push_back(Wizard(form)->TableList->Item(i).toStdString());
    });
    driver.Click("TableCancel");
    Run(callPointDensity);
    EXPECT_EQ(listed, std::vector<std::string>{"F"});
}

// Only letters, digits and underscores can be typed; backspace works.
TEST_F(RegionArea, TheColumnNameEditTakesNameCharactersOnly) {
    MakeF();
    std::string typed;
    driver.Click("TableNext");
    driver.Type("ColumnNameEdit", "ab-c d\bX_1");
    driver.Run([&](forms::TForm &form) {
        typed = Wizard(form)->ColumnNameEdit->Text().toStdString();
    });
    driver.Click("SettingsCancel");
    Run(callPointDensity);
    EXPECT_EQ(typed, "abcX_1");
}

// An empty name, a pasted name with a blank, a name of the table: each refused with the
// wizard left open and nothing sent to alter the table. A leading digit gets an underscore
// and a long name is cut to 20 bytes before they are compared with the table's columns.
TEST_F(RegionArea, ColumnNamesAreCheckedAtFinish) {
    MakeF();
    const std::pair<const char *, const char *> kRefusals[] = {
        {"   ", "Please enter a column name"},
        {"a b", "The column name may hold only the letters A to Z, digits and underscores."},
        {"Pop", "Column Name already in table. Please pick a different name."},
        {"2nd", "Column Name already in table. Please pick a different name."},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         "Column Name already in table. Please pick a different name."}};
    Do("Alter Table F (Add _2nd Float)");
    Do("Alter Table F (Add ABCDEFGHIJKLMNOPQRST Float)");
    for (auto [name, message] : kRefusals) {
        SCOPED_TRACE(name);
        std::string shown;
        bool open = false;
        recording.statements.clear();
        driver.Click("TableNext");
        driver.Set("ColumnNameEdit", name);
        driver.Click("FinishButton");
        driver.Run([&](forms::TForm &form) {
            open = form.isVisible();
            shown = Wizard(form)->ColumnNameEdit->Text().toStdString();
        });
        driver.Click("SettingsCancel");
        Run(callPointDensity);
        EXPECT_TRUE(open);
        ASSERT_GE(messages.Texts().size(), 1u);
        EXPECT_EQ(messages.Texts()[0], message);
        EXPECT_TRUE(Sent("Alter Table").empty());
        if (std::string(name) == "2nd") {
            EXPECT_EQ(shown, "_2nd");
        }
        if (std::string(name).size() > 20) {
            EXPECT_EQ(shown, "ABCDEFGHIJKLMNOPQRST");
        }
        messages.Clear();
    }
}

} // namespace

namespace {

TEST_F(RegionArea, CancelAtTheClosingQuestionLeavesTheTableOpenAndUnchanged) {
    MakeF();
    std::string pointFile;
    driver.Click("TableNext");
    driver.Click("FinishButton");
    messages.Answer(win::IDCANCEL);
    Run(callPointDensity);
    EXPECT_EQ(messages.Texts().size(), 1u) << messages.Joined();
    EXPECT_TRUE(Sent("Alter Table").empty());
    EXPECT_EQ(Eval("TableInfo(F, 4)"), "3");
    auto calls = FacetCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "ovGetTriangles");
    EXPECT_FALSE(win::FileExists(calls[0][1]));
    EXPECT_FALSE(win::FileExists(calls[0][2]));
}

} // namespace

namespace {

// A table read only through a temporary copy (a query here, as a linked table is) cannot
// take the areas: ovfacet would write them into the copy.
TEST_F(RegionArea, ATableReadOnlyThroughACopyIsRefused) {
    MakeF();
    Do("Select * From F Where Pop > 10 Into Q1 NoSelect");
    int page = -1, made = -1;
    driver.Run([&](forms::TForm &form) { Wizard(form)->TableList->AddItem("Q1"); });
    driver.Set("TableList", "Q1");
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) {
        page = Wizard(form)->ActivePageIndex();
        made = Wizard(form)->PointFilesMade;
    });
    driver.Click("TableCancel");
    Run(callPointDensity);
    EXPECT_EQ(page, ovdesk::TPointDensity::TablePage);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(messages.Joined(),
              "The areas are written into the point table itself, which cannot be read "
              "directly. Please save it as a table of its own first.");
}

} // namespace
