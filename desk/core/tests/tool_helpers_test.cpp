// The shared routines of the tool dialogs, through the host stand-in.
#include <gtest/gtest.h>

#include "bvcells/grid_records.h"
#include "desk_state.h"
#include "ovforms/controls.h"
#include "ovwin/files.h"
#include "ovwin/message_box.h"
#include "ovwin/module.h"
#include "preferences_form.h"
#include "started_desk.h"
#include "tool_helpers.h"

using namespace desktest;
using ovdesk::Desk;

namespace {

// Do hands its statements straight to the host's application and not to recording, so
// recording.statements holds what the desk library sent and the tables built here leave no trace
// in it.
class ToolHelpers : public StartedDesk {
protected:
    TempDir dir;

    // A mappable base table with a text, a real and an integer column and two points.
    void MakeSpots(const std::string &name = "Spots") {
        // The / that joins the directory and the file name binds tighter than +, so the full path
        // is built before it is set between the quotes.
        Do("Create Table " + name + " (Name Char(10), Height Float, Code Integer) File \"" +
           dir / (name + ".tab") + "\"");
        Do("Create Map For " + name + " CoordSys Earth Projection 1, 104");
        Do("Insert Into " + name + " (Name, Height, Code) Values (\"a\", 1.5, 3)");
        Do("Insert Into " + name + " (Name, Height, Code) Values (\"b\", 2.5, 4)");
        // Without this commit the table would have unsaved edits, and PrepareTableForPoints would
        // ask the user before doing anything else.
        Do("Commit Table " + name);
    }

    void SetCanOpenResult(uint32_t code) {
        win::Module terra = win::GetModuleHandle(Fixture("full") + "bvterra.so");
        reinterpret_cast<void (*)(uint32_t)>(
            win::GetProcAddress(terra, "fakeTerraSetCanOpenResult"))(code);
    }
};

// The digits of the last argument are the column types to accept. "1" takes Char columns, "2348"
// takes Height and Code but not Name, and "34" takes Code alone.
TEST_F(ToolHelpers, TableListsOfferSelectionBaseTablesAndQueriesWithTheirColumns) {
    forms::TListBox tables(nullptr, "tables");
    forms::TComboBox columns(nullptr, "columns");
    // With no table open the fill reports 1; a filled list gives 0.
    EXPECT_EQ(ovdesk::FillTableList(tables, columns, "2348"), 1);

    MakeSpots();
    Do("Create Table Notes (Remark Char(20)) File \"" + dir / "Notes.tab" + "\"");
    EXPECT_EQ(ovdesk::FillTableList(tables, columns, "2348"), 0);
    EXPECT_EQ(tables.Items(), QStringList({"Spots", "Notes"}));
    EXPECT_EQ(tables.ItemIndex(), 0);
    EXPECT_EQ(columns.Items(), QStringList({"Height", "Code"}));
    EXPECT_EQ(columns.ItemIndex(), 0);

    // The query adds two entries: Selection, which goes first and is preselected, and Query1 after
    // the base tables.
    Do("Select * from Spots where Height > 2");
    EXPECT_EQ(ovdesk::FillTableList(tables, columns, "34"), 0);
    EXPECT_EQ(tables.Items(), QStringList({"Selection", "Spots", "Notes", "Query1"}));
    EXPECT_EQ(tables.Item(tables.ItemIndex()), "Selection");
    EXPECT_EQ(columns.Items(), QStringList({"Code"}));

    tables.SetItemIndex(2);
    // Entry 2 is Notes, whose one column is Char. No column fits "2348", so the answer is 3 and
    // the columns of the earlier table are cleared away.
    EXPECT_EQ(ovdesk::FillColumnList(tables, columns, "2348"), 3);
    EXPECT_EQ(columns.Count(), 0);
    EXPECT_EQ(ovdesk::FillColumnList(tables, columns, "1"), 0);
    EXPECT_EQ(columns.Items(), QStringList({"Remark"}));
}

TEST_F(ToolHelpers, ABaseTableTheTableLibraryOpensIsReadWhereItLies) {
    MakeSpots();
    SetCanOpenResult(0);
    std::string table = "Spots";
    bool temporary = true;
    // The arguments after the table name are the x, y and value columns; 0, 0 stands for a
    // mappable table, whose points need no coordinate columns.
    EXPECT_EQ(ovdesk::PrepareTableForPoints(table, 0, 0, 2, temporary), 0) << messages.Joined();
    EXPECT_EQ(table, dir / "Spots.tab");
    EXPECT_FALSE(temporary);
    EXPECT_TRUE(recording.statements.empty());
}

// A query is copied even when the library answers 0. A base table is copied when the answer is
// 1342, or a code that carries 1934 in the bits from 12 up.
TEST_F(ToolHelpers, QueriesAndTablesTheLibraryCannotOpenBecomeATemporaryCopy) {
    MakeSpots();
    Do("Select * from Spots where Height > 2 into Tall");
    const uint32_t kNotOpenedBy1934 = 0x20000191 | (1934u << 12);
    struct Case {
        const char *table;
        uint32_t canOpen;
    } cases[] = {{"Tall", 0}, {"Spots", kNotOpenedBy1934}, {"Spots", 1342}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        SetCanOpenResult(c.canOpen);
        recording.statements.clear();
        std::string table = c.table;
        bool temporary = false;
        ASSERT_EQ(ovdesk::PrepareTableForPoints(table, 0, 0, 3, temporary), 0) << messages.Joined();
        EXPECT_TRUE(temporary);
        EXPECT_EQ(table.substr(table.size() - 4), ".tab");
        ASSERT_TRUE(win::FileExists(table));
        ASSERT_EQ(recording.statements.size(), 1u);
        const std::string &s = recording.statements[0];
        // A search with rfind from position 0 can match only at the start, so this checks the
        // beginning of the statement and leaves the path of the copy open.
        EXPECT_EQ(s.rfind("Set Progressbars off  select col3 from " + std::string(c.table) +
                              " into ovQuery noselect  Commit Table ovQuery as \"",
                          0),
                  0u)
            << s;
        // The copy holds the chosen rows and the value column.
        Do("Open Table \"" + table + "\" as CopyTab");
        // Tall holds only the row with Height 2.5, so its copy has 1 row, while a copy of Spots
        // has both.
        EXPECT_EQ(Eval("TableInfo(CopyTab, 8)"), std::string(c.table) == "Tall" ? "1" : "2");
        EXPECT_EQ(Eval("columninfo (CopyTab,Col1,1)"), "Code");
        Do("Close Table CopyTab");
        // Cutting the four characters of ".tab" gives the stem shared by the files of the copy,
        // which lies outside dir and is therefore removed here.
        for (const char *ext : {".tab", ".dat", ".map", ".id", ".ind"})
            win::DeleteFile(table.substr(0, table.size() - 4) + ext);
    }
}

TEST_F(ToolHelpers, ATableThatIsNotMappableIsCopiedWithItsCoordinateColumns) {
    Do("Create Table Plain (X Float, Y Float, Z Float) File \"" + dir / "Plain.tab" + "\"");
    Do("Insert Into Plain (X, Y, Z) Values (1, 2, 3)");
    Do("Commit Table Plain");
    Do("Select * from Plain into PlainQuery");
    std::string table = "PlainQuery";
    bool temporary = false;
    ASSERT_EQ(ovdesk::PrepareTableForPoints(table, 1, 2, 3, temporary), 0) << messages.Joined();
    ASSERT_EQ(recording.statements.size(), 1u);
    // The value column 3 comes first and the x and y columns 1 and 2 follow, so the copy has a
    // fixed column order whatever the source had.
    EXPECT_NE(recording.statements[0].find(" select col3,col1,col2 from PlainQuery "),
              std::string::npos)
        << recording.statements[0];
}

// The same table is prepared twice. Cancel gives 1 and leaves the edits pending; OK commits them
// and goes on.
TEST_F(ToolHelpers, UnsavedEditsAreCommittedOnlyWhenTheUserAgrees) {
    MakeSpots();
    Do("Insert Into Spots (Name, Height, Code) Values (\"c\", 3.5, 5)");
    std::string table = "Spots";
    bool temporary = false;
    messages.Answer(win::IDCANCEL);
    EXPECT_EQ(ovdesk::PrepareTableForPoints(table, 0, 0, 2, temporary), 1);
    EXPECT_EQ(messages.Joined(),
              "Table has unsaved Edits.  Select OK to save and continue, Cancel to abort");
    EXPECT_EQ(Eval("TableInfo(Spots, 9)"), "T");

    SetCanOpenResult(0);
    messages.Answer(win::IDOK);
    EXPECT_EQ(ovdesk::PrepareTableForPoints(table, 0, 0, 2, temporary), 0);
    EXPECT_EQ(Eval("TableInfo(Spots, 9)"), "F");
    // One statement over both calls shows that the cancelled one sent nothing and that the second
    // needed no copy after its commit.
    ASSERT_EQ(recording.statements.size(), 1u);
    EXPECT_EQ(recording.statements[0],
              "Set ProgressBars off Commit Table Spots Set ProgressBars on");
}

TEST_F(ToolHelpers, TablesThatCannotBeReadAreRefusedWithTheirReason) {
    MakeSpots();
    // The 7 placed from bit 12 up is the number the message shows as the extended error value.
    // Unlike 1934 it leads to a refusal and not to a copy.
    SetCanOpenResult(0x20000191 | (7u << 12));
    std::string table = "Spots";
    bool temporary = false;
    EXPECT_EQ(ovdesk::PrepareTableForPoints(table, 0, 0, 2, temporary), 1);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("Extended Error Value: 7"), std::string::npos)
        << messages.Joined();
    // After a refusal the caller's table name is unchanged; only success puts a path in its place.
    EXPECT_EQ(table, "Spots");

    messages.Clear();
    table = "NoSuchTable";
    EXPECT_EQ(ovdesk::PrepareTableForPoints(table, 0, 0, 2, temporary), 1);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("Error Checking Table\n", 0), 0u) << messages.Joined();

    messages.Clear();
    // The quote would end the name inside a host statement and let a Drop follow. The name has to
    // fail the check as a whole, and one table still open shows that nothing was dropped.
    table = "Spots\" Drop Table Spots";
    EXPECT_EQ(ovdesk::PrepareTableForPoints(table, 0, 0, 2, temporary), 1);
    EXPECT_EQ(messages.Texts()[0].rfind("Error Checking Table\n", 0), 0u) << messages.Joined();
    EXPECT_EQ(Eval("numtables()"), "1");
}

TEST_F(ToolHelpers, UnitListsAndCodes) {
    forms::TComboBox combo(nullptr, "units");
    ovdesk::FillUnitsCombo(combo, true);
    EXPECT_EQ(combo.Items(), QStringList({"Centimeters", "Chains", "Feet", "Inches", "Kilometers",
                                          "Links", "Meters", "Miles", "Millimeters",
                                          "Nautical Miles", "Rods", "US Survey Feet", "Yards"}));
    ovdesk::FillUnitsCombo(combo, false);
    ASSERT_EQ(combo.Count(), 34);
    EXPECT_EQ(combo.Item(2), "Degrees");
    EXPECT_EQ(combo.Item(13), "User Defined");
    EXPECT_EQ(combo.Item(15), "dB");
    EXPECT_EQ(combo.Item(33), "Events / sec");
    for (const QString &name : combo.Items()) {
        // Names go to codes and back. 255 means no such name, while 0 is a real code, that of
        // Miles, so a test for zero would not detect a failure.
        uint8_t code = ovdesk::UnitCodeFromName(name.toStdString());
        EXPECT_NE(code, 255) << name.toStdString();
        std::string back;
        ovdesk::UnitNameFromCode(code, back);
        // Code 135 is the one that does not return its own name: "Degrees (QMP)" comes back as
        // "Degrees", which by itself maps to 64.
        EXPECT_EQ(back, code == 135 ? "Degrees" : name.toStdString());
    }
    EXPECT_EQ(ovdesk::UnitCodeFromName("Degrees (QMP)"), 135);
    EXPECT_EQ(ovdesk::UnitCodeFromName("Degrees"), 64);
    // The lookup is case-sensitive: "Meters" is in the list and "meters" is not.
    EXPECT_EQ(ovdesk::UnitCodeFromName("meters"), 255);
    EXPECT_EQ(ovdesk::UnitCodeFromName("Miles"), 0);
    std::string name;
    ovdesk::UnitNameFromCode(200, name);
    EXPECT_EQ(name, "Unknown");
}

// Kind 1 lists the numeric grid, 2 the classified one and 3 both. Each fill replaces the earlier
// entries, so a kind without grids leaves the list empty.
TEST_F(ToolHelpers, GridListsShowTheDisplayedGridsOfTheKindAsked) {
    char numericPath[] = "/data/heights.grd";
    char classifiedPath[] = "/data/landuse.grc";
    GridHeader numeric{};
    numeric.path = numericPath;
    numeric.gridType = 1;
    GridHeader classified{};
    classified.path = classifiedPath;
    classified.gridType = 2;
    Desk().OpenGridList = {&numeric, &classified};
    forms::TComboBox combo(nullptr, "grids");

    ovdesk::FillGridCombo(combo, 1);
    EXPECT_EQ(combo.Items(), QStringList({"heights.grd"})); // path names are off by default
    // The entry carries the address of the grid record, so the record has to outlive the entry's
    // use.
    EXPECT_EQ(combo.ItemData(0), reinterpret_cast<intptr_t>(&numeric));
    ovdesk::FillGridCombo(combo, 3);
    EXPECT_EQ(combo.Items(), QStringList({"heights.grd", "landuse.grc"}));
    Desk().Preferences->GM2->SetChecked(true);
    ovdesk::FillGridCombo(combo, 2);
    EXPECT_EQ(combo.Items(), QStringList({"/data/landuse.grc"}));
    Desk().OpenGridList = {&numeric};
    ovdesk::FillGridCombo(combo, 2);
    EXPECT_EQ(combo.Count(), 0);
    // The records are locals of this test, so the list must let go of them before they end and
    // before TearDown stops the desk.
    Desk().OpenGridList.clear();
}

} // namespace
