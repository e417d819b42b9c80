// "Open Grid" from the Grid Manager's Open button and "Alter Meta Data" from its menu, with
// the real libraries: the tables the scan lists and the host opens, the window's placement,
// and the metadata and header changes the editor makes.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>

#include <fstream>
#include <string>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovforms/placement.h"
#include "ovforms/shell_controls.h"
#include "ovwin/message_box.h"
#include "ovwin/registry.h"

namespace {

using GridFilesRun = desktest::DeskRun;

// Ignores both arguments, so a grid made from it has the same value in each cell; the metadata and
// header tests don't depend on cell values.
double Flat(int, int) {
    return 5.0;
}

// A grid written beside the others, not opened in the host.
void WriteGrid(const std::string &tab, int type = OV_GRID_NUMERIC) {
    GridHeader *grid = nullptr;
    // A failed ASSERT returns from WriteGrid only; the calling test goes on, already marked as
    // failed. The grid spans 300 by 300 units in 4 rows of 4 cells.
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 500300, 4000000, 4000300,
                           4, 4, type, 0, "g"),
              0u);
    if (type == OV_GRID_CLASSIFIED) {
        uint16_t code = 0;
        // The dictionary item comes first because it fills in the code that the four rows are made
        // of; rows written before it would carry 0.
        ASSERT_EQ(ovAddGRCDictItem(grid, &code, "Forest", 0, 0x008000), 0u);
        for (uint16_t r = 0; r < 4; ++r) {
            uint16_t row[4] = {code, code, code, code};
            ASSERT_EQ(ovWriteGRCRow(grid, r, 0, 4, row), 0u);
        }
    } else {
        // A numeric grid gets its range set by hand and no rows, which is enough for tests that
        // just list, open and map it.
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 1;
    }
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
}

// The click runs the dialog, and the queued driver steps answer it before click() returns. So the
// steps have to be queued first, and what their callbacks capture can be checked only after this
// call.
void PressOpen() {
    QWidget *manager = desktest::TopLevel("GridManager");
    ASSERT_NE(manager, nullptr);
    auto *button = manager->findChild<forms::TButton *>("OpenGridButton");
    ASSERT_NE(button, nullptr);
    button->click();
}

// Meant for a Run callback, while the form exists; the returned list stays usable after the dialog
// has closed.
QStringList Listed(forms::TForm &form) {
    return form.findChild<forms::TListBox *>("ListBox1")->Items();
}

// Five tables are written and three are listed. The metadata key counts whatever its case, as
// caps.tab shows. The native table is left out, and so is double.tab, whose key starts with two
// backslashes and whose metadata has no end line.
TEST_F(GridFilesRun, OnlyTheTablesOfGridsAreListed) {
    WriteGrid(Out("g.tab"));
    WriteGrid(Out("c.tab"), OV_GRID_CLASSIFIED);
    std::ofstream(Out("t.tab")) << "!table\n!version 300\nDefinition Table\n  Type NATIVE\n";
    std::ofstream(Out("caps.tab")) << "begin_metadata\n\"\\OV\\GRID\" = \"NUMERIC\"\nend_metadata\n";
    std::ofstream(Out("double.tab")) << "begin_metadata\n\"\\\\Ov\\Grid\" = \"Numeric\"\n";
    QStringList listed;
    // The folder is set before the callback reads the list, because the list shows the tables of
    // the selected folder.
    driver().Set("PTShellTree1", QString::fromStdString(Out("")));
    driver().Run([&](forms::TForm &form) {
        listed = Listed(form);
        EXPECT_EQ(form.Caption(), "Open Grid");
        EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
            << forms::LayoutFaults(form).join("\n").toStdString();
    });
    driver().Click("Button2");
    PressOpen();
    EXPECT_EQ(driver().TakeFailures().join("\n").toStdString(), "");
    // The list is in name order: g.tab was written first and comes last.
    EXPECT_EQ(listed, (QStringList{"c.tab", "caps.tab", "g.tab"}));
    EXPECT_EQ(Eval("NumTables()"), "0");
}

TEST_F(GridFilesRun, ChosenTablesAreOpenedAndMappedInListOrder) {
    // The files are written as c, a, b and chosen in that order too, so a result of a, b, c can't
    // come from either of those orders.
    for (const char *name : {"c", "a", "b"})
        WriteGrid(Out(std::string(name) + ".tab"));
    driver().Set("PTShellTree1", QString::fromStdString(Out("")));
    driver().Set("ListBox1", "c.tab|a.tab|b.tab");
    QString shown;
    driver().Run([&](forms::TForm &form) {
        shown = form.findChild<forms::TEdit *>("Edit1")->Text();
    });
    driver().Click("Button1");
    PressOpen();
    EXPECT_EQ(driver().TakeFailures().join("\n").toStdString(), "");
    EXPECT_EQ(shown, "\"a.tab\" \"b.tab\" \"c.tab\" ");
    // The TableInfo calls below need tables 1 to 3, so the test stops here if the count differs.
    ASSERT_EQ(Eval("NumTables()"), "3");
    EXPECT_EQ(Eval("TableInfo(1,1)"), "a");
    EXPECT_EQ(Eval("TableInfo(2,1)"), "b");
    EXPECT_EQ(Eval("TableInfo(3,1)"), "c");
    // Layer 1 is the top layer, and the table opened last is the one found there.
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "c");
    QWidget *manager = desktest::TopLevel("GridManager");
    auto *list = manager->findChild<forms::TCheckNListBox *>("CheckNListBox1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 3);
    // The folder is where the next dialog starts.
    QString next;
    // No folder is set this time, so the path read is the one the form came up with.
    driver().Run([&](forms::TForm &form) {
        next = form.findChild<forms::TPTShellTree *>("PTShellTree1")->SelectedPath();
    });
    driver().Click("Button2");
    PressOpen();
    EXPECT_EQ(next.toStdString(), Out(""));
}

// The test stores just a top that lies off the screen. Both coordinates are then expected at half
// the screen: on one of 800 by 600 the window's upper left corner goes to 400, 300, which doesn't
// centre the window.
TEST_F(GridFilesRun, PlacementIsReadAndWrittenUnderGF) {
    // The registry value is an unsigned double word, so -10 goes in as 4294967286.
    ASSERT_TRUE(win::RegWriteDWord(forms::kProductKey, "GFT", uint32_t(-10)));
    QRect placed;
    driver().Run([&](forms::TForm &form) { placed = QRect(form.pos(), form.size()); });
    driver().Click("Button2");
    PressOpen();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(placed.top(), screen.height() / 2);
    EXPECT_EQ(placed.left(), screen.width() / 2);
    EXPECT_EQ(placed.size(), QSize(500, 300));
    uint32_t top = 0, left = 0, width = 0, height = 0;
    // Closing with Button2 is enough for all four values to be written, including the three that
    // the test didn't store.
    EXPECT_TRUE(win::RegReadDWord(forms::kProductKey, "GFT", &top));
    EXPECT_TRUE(win::RegReadDWord(forms::kProductKey, "GFL", &left));
    EXPECT_TRUE(win::RegReadDWord(forms::kProductKey, "GFW", &width));
    EXPECT_TRUE(win::RegReadDWord(forms::kProductKey, "GFH", &height));
    EXPECT_EQ(int(top), screen.height() / 2);
    EXPECT_EQ(width, 500u);
    EXPECT_EQ(height, 300u);
}

constexpr const char *kAlter = "&Alter Meta Data";

// An entry reads as key, colon, two spaces, value. The tests compare whole lines, so the spacing
// counts.
QStringList MetaLines(forms::TForm &form) {
    return form.findChild<forms::TListBox *>("ListBox2")->Items();
}

TEST_F(GridFilesRun, MetadataChangesGoToTheHostAndReservedKeysAreRefused) {
    MakeGrid("dem", Flat);
    // Gives the table an entry that isn't reserved. It is listed first and is therefore the one
    // selected at show.
    Do("Metadata Table dem SetKey \"\\Author\" to \"me\"");
    driver().TakeLog();
    QStringList first, last;
    QString normalised, shownKey, shownValue;
    // Starts as true so that the check below fails if the callback doesn't run.
    bool reservedEditable = true;
    driver().Run([&](forms::TForm &form) {
        first = MetaLines(form);
        // The first line is selected at show; a reserved line empties and disables the edits.
        shownKey = form.findChild<forms::TEdit *>("Edit3")->Text();
        shownValue = form.findChild<forms::TEdit *>("Edit4")->Text();
    });
    driver().Set("ListBox2", "\\Ov\\Grid:  Numeric");
    driver().Run([&](forms::TForm &form) {
        auto *key = form.findChild<forms::TEdit *>("Edit3");
        // Comes out false only when the edit is both disabled and empty.
        reservedEditable = key->isEnabled() || !key->Text().isEmpty();
    });
    // An ordinary line is selected again because the reserved one has left the edits disabled.
    driver().Set("ListBox2", "\\Author:  me");
    driver().Set("Edit3", "Source");
    driver().Set("Edit4", "v");
    driver().Click("Button3");
    driver().Run([&](forms::TForm &form) {
        normalised = form.findChild<forms::TEdit *>("Edit3")->Text();
    });
    // The key is stored without its trailing backslash, as \User\Source, and the quotes in the
    // value have to come through unchanged.
    driver().Set("Edit3", "\\User\\Source\\");
    driver().Set("Edit4", "say \"hi\"");
    driver().Click("Button3");
    // A missing leading backslash is added, as Source became \Source above, so both spellings name
    // one key and both must be refused.
    for (const char *key : {"\\Ov\\Date", "Ov\\Date"}) {
        driver().Set("Edit3", key);
        driver().Click("Button3");
        // The message comes up while the click is being handled, so its answer is queued right
        // behind the click.
        driver().Answer(win::IDOK, "Cannot modify this entry. OV reserved.");
    }
    driver().Set("Edit3", "Ov\\Grid");
    driver().Set("Edit4", "x");
    driver().Click("Button4");
    driver().Answer(win::IDOK, "Cannot modify this entry. OV reserved.");
    driver().Set("Edit3", "IsReadOnly");
    driver().Click("Button3");
    driver().Answer(win::IDOK, "Cannot modify this entry. MapInfo reserved.");
    driver().Run([&](forms::TForm &form) { last = MetaLines(form); });
    driver().Click("Button2");
    Choose(kAlter);
    EXPECT_EQ(driver().TakeFailures().join("\n").toStdString(), "");
    EXPECT_EQ(first.front(), "\\Author:  me");
    EXPECT_EQ(shownKey, "\\Author");
    EXPECT_EQ(shownValue, "me");
    EXPECT_TRUE(first.contains("\\Ov\\Grid:  Numeric")) << first.join("|").toStdString();
    EXPECT_FALSE(reservedEditable);
    EXPECT_EQ(normalised, "\\Source");
    EXPECT_TRUE(last.contains("\\Source:  v")) << last.join("|").toStdString();
    EXPECT_TRUE(last.contains("\\User\\Source:  say \"hi\"")) << last.join("|").toStdString();
    EXPECT_TRUE(last.contains("\\Ov\\Grid:  Numeric"));
    // Compared without regard to case, so a refused key that got in under another spelling of Ov
    // would be noticed too.
    for (const QString &line : last)
        EXPECT_FALSE(line.startsWith("\\Ov\\Date", Qt::CaseInsensitive)) << line.toStdString();
    // Cancel: no word about the units.
    EXPECT_EQ(MessagesShown().find("Z-unit"), std::string::npos);
}

TEST_F(GridFilesRun, OkWritesTheHeaderAndWarnsOfChangedUnits) {
    MakeGrid("dem", Flat);
    driver().TakeLog();
    driver().Set("ComboBox1", "Feet");
    driver().Click("Button1");
    driver().Answer(win::IDOK, "Changing the Z-unit Type has NOT changed the data values!");
    Choose(kAlter);
    EXPECT_EQ(driver().TakeFailures().join("\n").toStdString(), "");
    EXPECT_NE(MessagesShown().find("Changing the Z-unit Type has NOT changed the data values!"),
              std::string::npos);

    driver().Set("ComboBox1", "User Defined");
    driver().Set("Edit2", "furlongs");
    driver().Set("Edit1", "0123456789012345678901234567890123456789");
    driver().Click("Button1");
    driver().Answer(win::IDOK, "Changing the Z-unit Type has NOT changed the data values!");
    Choose(kAlter);
    EXPECT_EQ(driver().TakeFailures().join("\n").toStdString(), "");
    MessagesShown();
    // The header is read back from the grid file through the library, so the checks see what OK
    // wrote and not what the form held.
    GridHeader *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(Out("dem.grd").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(int(grid->numericInfo->zUnitsCode), 65);
    EXPECT_STREQ(grid->numericInfo->zUnitsText, "furlongs");
    // Forty characters were entered and the first 31 are kept, followed by the terminating null.
    EXPECT_STREQ(grid->description, "0123456789012345678901234567890");
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

TEST_F(GridFilesRun, AClassifiedGridChangesOnlyItsDescription) {
    WriteGrid(Out("land.tab"), OV_GRID_CLASSIFIED);
    Do("Open Table \"" + Out("land.tab") + "\"");
    driver().TakeLog();
    // Both start as true, so a callback that doesn't run can't pass for disabled controls.
    bool unitsEnabled = true, customEnabled = true;
    driver().Run([&](forms::TForm &form) {
        unitsEnabled = form.findChild<forms::TComboBox *>("ComboBox1")->isEnabled();
        customEnabled = form.findChild<forms::TEdit *>("Edit2")->isEnabled();
    });
    driver().Set("Edit1", "Land cover");
    driver().Click("Button1");
    Choose(kAlter);
    EXPECT_EQ(driver().TakeFailures().join("\n").toStdString(), "");
    EXPECT_FALSE(unitsEnabled);
    EXPECT_FALSE(customEnabled);
    EXPECT_EQ(MessagesShown(), "");
    // A classified grid lies in a .grc file beside its table, where the numeric one above has a
    // .grd.
    GridHeader *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(Out("land.grc").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_STREQ(grid->description, "Land cover");
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

} // namespace
