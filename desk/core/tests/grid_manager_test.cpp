// The Grid Manager in-process: grids handed in as the spatial library hands them (records of
// the test's own), the list's checks, selection, removal and dragging, the window and its
// menus, the information pages and the map capture, through the host stand-in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeWidget>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bv_graph.h"
#include "desk_state.h"
#include "grid_manager_form.h"
#include "legend_tree.h"
#include "map_capture.h"
#include "ovforms/application.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovforms/modal_driver.h"
#include "ovwin/files.h"
#include "preferences_form.h"
#include "quick_legend_form.h"
#include "started_desk.h"

using namespace desktest;
using ovdesk::Desk;

namespace {

// A grid record as the grid library would hand it out, with its buffers.
struct TestGrid {
    // The record points into this object's own strings, so a TestGrid must not be copied or moved;
    // the tests hold it through a unique_ptr or as a local. The pointers are set in the body, when
    // all the strings have been built. The file name needs an extension of three letters, which is
    // swapped for the table's: a.grd gives a.tab.
    explicit TestGrid(const std::string &file, uint8_t flags = OV_DISPLAY_RAMP_SHOWN,
                      int32_t type = OV_GRID_NUMERIC) {
        path = file;
        tab = file.substr(0, file.size() - 3) + "tab";
        header.path = path.data();
        header.tabPath = tab.data();
        header.coordSys = coordSys.data();
        header.coordSysName = coordSysName.data();
        header.description = description.data();
        header.unitsName = units.data();
        header.displayFlags = flags;
        header.gridType = type;
        // Eleven columns have ten steps between them, and ten steps of 10 give the xmax of 100
        // below; the rows work the same way.
        header.ncols = 11;
        header.nrows = 11;
        header.cellSize = 10;
        header.xmax = 100;
        header.ymax = 100;
        header.bytesPerValue = 4;
        // For a classified grid numericInfo stays null, as the record is zeroed at the start.
        if (type == OV_GRID_NUMERIC) {
            info.zUnitsText = zUnits.data();
            header.numericInfo = &info;
        }
    }
    // Taking the address of a TestGrid yields the record, so &*g on a unique_ptr or a plain
    // pointer is what addGrid and removeGrid take. Without the * it would be the address of the
    // pointer itself.
    GridHeader *operator&() { return &header; }
    GridHeader header{};
    NumericGridInfo info{};
    std::string path, tab;
    std::string coordSys = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
    std::string coordSysName = "UTM";
    std::string description = "heights";
    std::string units = "m";
    std::string zUnits = "Meters";
};

// Starts the desk in-process and reaches its windows directly through references, so a test can
// compare what the two lists show with the desk's own list of open grids.
class GridManager : public StartedDesk {
protected:
    ovdesk::TGridManager &Manager() { return *Desk().GridManager.Get(); }
    forms::TCheckNListBox &List() { return *Manager().CheckNListBox1; }
    forms::TComboBox &Legends() { return *Desk().QuickLegend->GridList; }
    // Writes a real file under the name, since a test can set its read-only attribute, but the
    // grid's values come from the record alone. The caller must keep the result alive while the
    // grid is listed: the desk holds the pointer to the record.
    std::unique_ptr<TestGrid> Grid(const std::string &name, uint8_t flags = OV_DISPLAY_RAMP_SHOWN,
                                   int32_t type = OV_GRID_NUMERIC) {
        std::string file = dir / name;
        WriteText(file, "grid");
        return std::make_unique<TestGrid>(file, flags, type);
    }
    std::vector<std::string> ListTexts() {
        std::vector<std::string> texts;
        for (int i = 0; i < List().Count(); ++i)
            texts.push_back(List().Item(i).toStdString());
        return texts;
    }
    std::vector<std::string> LegendTexts() {
        std::vector<std::string> texts;
        for (int i = 0; i < Legends().Count(); ++i)
            texts.push_back(Legends().Item(i).toStdString());
        return texts;
    }
    // The grids live in members of the fixture, so their records last for the whole test. The
    // result is in list order: grids[0] is a, which ovSetCurrentGrid calls position 1.
    std::vector<GridHeader *> ThreeGrids() {
        a = Grid("a.grd");
        b = Grid("b.grd");
        c = Grid("c.grd");
        for (TestGrid *g : {a.get(), b.get(), c.get()})
            EXPECT_EQ(addGrid(&*g), 0);
        return {&*a, &*b, &*c};
    }
    // A press on one entry of the Grid Manager's list and the release on another.
    void Drag(int from, int to) {
        // The window may never have been shown, so the list is given a size and laid out by hand;
        // otherwise the rectangles of the items could not be relied on.
        List().resize(300, 200);
        List().doItemsLayout();
        auto press = [this](QEvent::Type type, int row) {
            QPoint at = List().visualItemRect(List().item(row)).center() + QPoint(60, 0);
            // For a release Qt reports the buttons still held afterwards, so the released one is
            // left out of the button state. The events go to the viewport, which is where an item
            // view receives its mouse input.
            QMouseEvent event(type, at, List().viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(List().viewport(), &event);
        };
        // No move event is sent in between: the entry under the press and the entry under the
        // release are enough to decide the drag.
        press(QEvent::MouseButtonPress, from);
        press(QEvent::MouseButtonRelease, to);
    }
    TempDir dir;
    std::unique_ptr<TestGrid> a, b, c;
};

TEST_F(GridManager, TheFirstGridIsSelectedAndASecondLeavesTheSelectionOnIt) {
    auto first = Grid("first.grd"), second = Grid("second.grd");
    EXPECT_EQ(ovGetCurrentGrid(), nullptr);
    ASSERT_EQ(addGrid(&*first), 0) << messages.Joined();
    EXPECT_EQ(List().ItemIndex(), 0);
    EXPECT_EQ(ovGetCurrentGrid(), &*first);
    ASSERT_EQ(addGrid(&*second), 0);
    // Adding selects a grid only when nothing was selected before. The second one goes to the end
    // of the list and leaves index, current grid and PreviousGrid alone.
    EXPECT_EQ(List().ItemIndex(), 0);
    EXPECT_EQ(ovGetCurrentGrid(), &*first);
    EXPECT_EQ(Manager().PreviousGrid, &*first);
    // GM2 off: file names in both lists.
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"first.grd", "second.grd"}));
    EXPECT_EQ(LegendTexts(), ListTexts());
    EXPECT_TRUE(Legends().isEnabled());
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

TEST_F(GridManager, TheChecksFollowTheDisplayFlagsAndTheFile) {
    // Check 1 makes a grid active, check 2 is the colour ramp and check 3 the relief. Relief is
    // checked only if it is both stored and shown: flat_ramp.grd asks for it without having it
    // stored and falls back to the ramp. The box can be used only if relief is stored and the file
    // is writable, so locked.grd shows its relief with the box disabled.
    struct Case {
        const char *name;
        uint8_t flags;
        bool readOnly;
        bool colour, shading, shadingEnabled;
    } cases[] = {
        {"shaded.grd", OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN, false, false, true, true},
        {"flat.grd", 0, false, true, false, false},
        {"flat_ramp.grd", OV_DISPLAY_SHADE_SHOWN | OV_DISPLAY_RAMP_SHOWN, false, true, false,
         false},
        {"stored.grd", OV_DISPLAY_SHADE_STORED, false, true, false, true},
        {"locked.grd", OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN, true, false, true, false},
    };
    // Keeps the records alive past their turn in the loop, as the grids stay listed. When the
    // vector grows only the pointers move, not the records.
    std::vector<std::unique_ptr<TestGrid>> grids;
    for (const Case &c : cases) {
        grids.push_back(Grid(c.name, c.flags));
        // The attribute must be set before the grid is added, because the state of the boxes is
        // read straight after the adding.
        if (c.readOnly) {
            ASSERT_TRUE(win::SetReadOnly(grids.back()->path, true));
        }
        ASSERT_EQ(addGrid(&*grids.back()), 0) << c.name;
        // A new grid is appended, so the case just added is the last entry.
        int i = List().Count() - 1;
        EXPECT_TRUE(List().Checked(i, 1)) << c.name;
        EXPECT_EQ(List().Checked(i, 2), c.colour) << c.name;
        EXPECT_EQ(List().Checked(i, 3), c.shading) << c.name;
        EXPECT_EQ(List().ItemEnabled(i, 3), c.shadingEnabled) << c.name;
        // Cleared once the case has been read, so that no read-only file stays behind in the
        // temporary directory.
        if (c.readOnly)
            win::SetReadOnly(grids.back()->path, false);
    }
}

// A listed grid keeps one of its two displays on. Unchecking one turns on the other, or gives the
// same one back if the grid has no relief stored.
TEST_F(GridManager, UncheckingTheOnlyDisplayGivesItBack) {
    auto flat = Grid("flat.grd", 0);
    auto shaded = Grid("shaded.grd", OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN);
    ASSERT_EQ(addGrid(&*flat), 0);
    ASSERT_EQ(addGrid(&*shaded), 0);
    QString error;
    // No relief bytes: the colour ramp is all the grid can show.
    ASSERT_TRUE(List().ScriptSet("#0:2", &error)) << error.toStdString();
    EXPECT_TRUE(List().Checked(0, 2));
    // Relief unchecked: the ramp comes on.
    ASSERT_TRUE(List().ScriptSet("#1:3", &error)) << error.toStdString();
    EXPECT_FALSE(List().Checked(1, 3));
    EXPECT_TRUE(List().Checked(1, 2));
    // Ramp unchecked with relief available: relief comes back on.
    ASSERT_TRUE(List().ScriptSet("#1:2", &error)) << error.toStdString();
    EXPECT_FALSE(List().Checked(1, 2));
    EXPECT_TRUE(List().Checked(1, 3));
}

TEST_F(GridManager, RemovingKeepsThePositionOrTakesTheNewLast) {
    auto grids = ThreeGrids();
    // The entry point counts from 1 and ItemIndex from 0, so 3 selects c at index 2. Once c is
    // gone that index no longer exists and the new last entry, b at index 1, is taken.
    ASSERT_EQ(ovSetCurrentGrid(3), 0);
    ASSERT_EQ(removeGrid(grids[2]), 0);
    EXPECT_EQ(List().ItemIndex(), 1);
    EXPECT_EQ(ovGetCurrentGrid(), grids[1]);
    EXPECT_EQ(Legends().ItemIndex(), 1);

    auto d = Grid("d.grd");
    ASSERT_EQ(addGrid(&*d), 0);
    // The list is now a, b, d with b at index 1. Removing a shifts b to index 0, yet the selection
    // stays at index 1 and so passes to d: the position is kept, not the grid.
    ASSERT_EQ(ovSetCurrentGrid(2), 0); // b
    ASSERT_EQ(removeGrid(grids[0]), 0);
    EXPECT_EQ(List().ItemIndex(), 1);
    EXPECT_EQ(ovGetCurrentGrid(), &*d);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"b.grd", "d.grd"}));
    EXPECT_EQ(LegendTexts(), ListTexts());
    EXPECT_EQ(Desk().OpenGridList, (std::vector<GridHeader *>{grids[1], &*d}));
}

TEST_F(GridManager, RemovingTheLastGridEmptiesEverything) {
    auto only = Grid("only.grd");
    ASSERT_EQ(addGrid(&*only), 0);
    // The legend window has to be visible beforehand, or the check that it was hidden would say
    // nothing.
    Desk().QuickLegend->Show();
    ASSERT_EQ(removeGrid(&*only), 0);
    EXPECT_EQ(ovGetCurrentGrid(), nullptr);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Legends().Count(), 0);
    EXPECT_FALSE(Legends().isEnabled());
    EXPECT_FALSE(Desk().QuickLegend->isVisible());
}

TEST_F(GridManager, AGridNotInTheListChangesNothing) {
    auto grids = ThreeGrids();
    auto stranger = Grid("stranger.grd");
    // The answer is 1, and one message is shown. Finding the text with rfind at position 0 tests
    // just the start of the message, so the wording after the prefix is left open.
    EXPECT_EQ(removeGrid(&*stranger), 1);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("Error in Remove Grid: ", 0), 0u) << messages.Joined();
    EXPECT_EQ(Desk().OpenGridList, grids);
    EXPECT_EQ(List().Count(), 3);
    EXPECT_EQ(Legends().Count(), 3);
}

TEST_F(GridManager, CurrentAndActiveGrids) {
    auto grids = ThreeGrids();
    // With three grids the positions run from 1 to 3. Both neighbours of that range answer 256 and
    // leave the current grid as it was.
    EXPECT_EQ(ovSetCurrentGrid(0), 256);
    EXPECT_EQ(ovSetCurrentGrid(4), 256);
    EXPECT_EQ(ovGetCurrentGrid(), grids[0]);
    EXPECT_EQ(ovSetCurrentGrid(2), 0);
    EXPECT_EQ(ovGetCurrentGrid(), grids[1]);

    QString error;
    // Takes b out of the active grids by its first check. The answer must then skip it and keep
    // list order: a, then c.
    ASSERT_TRUE(List().ScriptSet("#1:1", &error)) << error.toStdString();
    // Neither start value is a possible answer here, so a call that leaves its outputs untouched
    // is noticed.
    int32_t count = -1;
    GridHeader **active = nullptr;
    EXPECT_EQ(ovGetActiveGridStructs(&count, &active), 0);
    ASSERT_EQ(count, 2);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active[0], grids[0]);
    EXPECT_EQ(active[1], grids[2]);
}

// With no grid open the count is 0 but the array pointer is still set, so a caller may test it for
// null without taking an empty list for a failure.
TEST_F(GridManager, NoActiveGridGivesAValidEmptyArray) {
    int32_t count = -1;
    GridHeader **active = nullptr;
    EXPECT_EQ(ovGetActiveGridStructs(&count, &active), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(active, nullptr);
}

TEST_F(GridManager, DraggingMovesTheEntryWithItsChecks) {
    auto grids = ThreeGrids();
    QString error;
    ASSERT_TRUE(List().ScriptSet("#0:1", &error)); // a inactive
    Drag(0, 2);
    // The entry is taken out and put in at the place of the release: a, b, c with a dragged from 0
    // to 2 becomes b, c, a. The desk's list and both windows must change together, since positions
    // in one are used for the others.
    EXPECT_EQ(Desk().OpenGridList, (std::vector<GridHeader *>{grids[1], grids[2], grids[0]}));
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"b.grd", "c.grd", "a.grd"}));
    EXPECT_EQ(LegendTexts(), ListTexts());
    // The cleared check has travelled with a to index 2, and b, now at index 0, has kept its own.
    // The selection follows the dragged entry too.
    EXPECT_FALSE(List().Checked(2, 1));
    EXPECT_TRUE(List().Checked(0, 1));
    EXPECT_EQ(List().ItemIndex(), 2);
    EXPECT_EQ(ovGetCurrentGrid(), grids[0]);

    // Onto itself: nothing moves.
    Drag(1, 1);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"b.grd", "c.grd", "a.grd"}));
}

// Follows the legend window's choice through adding, choosing, dragging and removing. The units
// label tells which grid's legend is really shown, because each grid gets units of its own.
TEST_F(GridManager, TheGridLegendsChoiceIsADropDownListThatFollowsTheManager) {
    ovdesk::TquickLegend &window = *Desk().QuickLegend.Get();
    EXPECT_FALSE(Legends().isEditable()); // chosen from its items, never typed
    EXPECT_FALSE(Legends().isEnabled());
    // Reads the label anew at each call, so the checks below see its present text.
    auto units = [&window] { return window.UnitsLabel->text().toStdString(); };
    std::vector<std::unique_ptr<TestGrid>> grids;
    for (const char *name : {"a", "b", "c"}) {
        grids.push_back(Grid(std::string(name) + ".grd"));
        grids.back()->zUnits = std::string(name) + " units";
        // Assigning the string may move its buffer, so the record must be pointed at it again, and
        // before the grid is added, as the label is checked right after that.
        grids.back()->info.zUnitsText = grids.back()->zUnits.data();
        ASSERT_EQ(addGrid(&*grids.back()), 0) << messages.Joined();
        // The first grid is chosen and shown; later ones leave the choice on it.
        EXPECT_EQ(Legends().ItemIndex(), 0) << name;
        EXPECT_EQ(units(), "Units: a units") << name;
    }
    EXPECT_TRUE(Legends().isEnabled());
    EXPECT_EQ(LegendTexts(), ListTexts());

    // The user's choice shows that grid's legend, its top node chosen.
    QString error;
    // The combo box is set by the text of the item, not by its number.
    ASSERT_TRUE(Legends().ScriptSet("c.grd", &error)) << error.toStdString();
    EXPECT_EQ(units(), "Units: c units");
    ASSERT_GT(window.TreeView1->topLevelItemCount(), 0);
    EXPECT_EQ(window.TreeView1->currentItem(), window.TreeView1->topLevelItem(0));
    EXPECT_EQ(ovGetCurrentGrid(), &*grids[0]); // the manager's current grid is its own

    // Reordered in the manager: the same order here, the chosen grid still chosen.
    Drag(2, 0);
    // Dragging index 2 to 0 turns a, b, c into c, a, b. The chosen c moves from index 2 to 0 in
    // the legend's list, so the choice has to be kept by grid and not by index.
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"c.grd", "a.grd", "b.grd"}));
    EXPECT_EQ(LegendTexts(), ListTexts());
    EXPECT_EQ(Legends().Text().toStdString(), "c.grd");
    Drag(1, 2);
    // From c, a, b, moving index 1 to 2 gives c, b, a; the chosen c is not touched and its legend
    // stays.
    EXPECT_EQ(LegendTexts(), (std::vector<std::string>{"c.grd", "b.grd", "a.grd"}));
    EXPECT_EQ(Legends().ItemIndex(), 0);
    EXPECT_EQ(units(), "Units: c units");

    // Removed: the legend follows the manager's selection, which keeps its position.
    ASSERT_EQ(ovSetCurrentGrid(2), 0);    // b
    // The manager's list is c, b, a with b at index 1. Without c it is b, a, and index 1 is now a.
    // The legend showed c, which no longer exists, so it takes a as well.
    ASSERT_EQ(removeGrid(&*grids[2]), 0); // c, above it
    EXPECT_EQ(LegendTexts(), (std::vector<std::string>{"b.grd", "a.grd"}));
    EXPECT_EQ(LegendTexts(), ListTexts());
    EXPECT_EQ(Legends().ItemIndex(), 1);
    EXPECT_EQ(units(), "Units: a units");
    // Index 1 was the last one, so both windows fall back to index 0, which is b.
    ASSERT_EQ(removeGrid(&*grids[0]), 0); // a, the last, chosen
    EXPECT_EQ(LegendTexts(), (std::vector<std::string>{"b.grd"}));
    EXPECT_EQ(Legends().ItemIndex(), 0);
    EXPECT_EQ(units(), "Units: b units");
    ASSERT_EQ(removeGrid(&*grids[1]), 0);
    EXPECT_EQ(Legends().Count(), 0);
    // No choice is index -1, and both the combo box and the button are disabled along with it.
    EXPECT_EQ(Legends().ItemIndex(), -1);
    EXPECT_FALSE(Legends().isEnabled());
    EXPECT_FALSE(window.LegendButton->isEnabled());

    // Emptied and filled again: the new first grid is chosen and shown.
    auto d = Grid("d.grd");
    // The list was emptied above, so this grid counts as the first again and is chosen without any
    // click.
    d->zUnits = "d units";
    d->info.zUnitsText = d->zUnits.data();
    ASSERT_EQ(addGrid(&*d), 0);
    EXPECT_EQ(Legends().ItemIndex(), 0);
    EXPECT_EQ(units(), "Units: d units");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

TEST_F(GridManager, ThePathPreferenceRewritesTheEntries) {
    auto grids = ThreeGrids();
    QString error;
    ovdesk::TPreferences &preferences = *Desk().Preferences.Get();
    // A click, as the user makes it, rewrites the entries already listed. Only the manager's list
    // changes to whole paths; the legend's list keeps the file names. The second click brings the
    // names back.
    preferences.GM2->click();
    EXPECT_EQ(ListTexts()[0], a->path);
    EXPECT_EQ(ListTexts()[2], c->path);
    EXPECT_EQ(LegendTexts()[0], "a.grd");
    preferences.GM2->click();
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"a.grd", "b.grd", "c.grd"}));
    // The extent for scrolling sideways never falls below the visible width, even when the entries
    // are short again.
    EXPECT_GE(Manager().HorizontalExtent, List().viewport()->width());
}

TEST_F(GridManager, GridManagerOnGridOpenShowsIt) {
    // Set before the adding, since it is the arrival of a grid that brings the window up.
    Desk().Preferences->GM1->setChecked(true);
    auto g = Grid("g.grd");
    ASSERT_EQ(addGrid(&*g), 0);
    EXPECT_TRUE(Manager().isVisible());
    Manager().Hide();
}

TEST_F(GridManager, TheMenusFollowTheKindsOfGridListed) {
    auto classified = Grid("classes.grc", OV_DISPLAY_RAMP_SHOWN, OV_GRID_CLASSIFIED);
    ASSERT_EQ(addGrid(&*classified), 0);
    // With only a classified grid listed, the tools that need numeric values are off, while the
    // ones in the second loop work with it. Entries are found by their full caption, & marks
    // included.
    for (const char *entry : {"&Calculator", "Point-to-Point Visi&bility", "&Viewshed Analysis",
                              "Create &Slope && Aspect", "Cr&oss Section", "&Line Inspection",
                              "&Region Inspection", "&Make 3D Drape File", "&Run 3D Viewer"})
        EXPECT_FALSE(Manager().MenuEntry(entry)->isEnabled()) << entry;
    for (const char *entry : {"&Classified Grid Filter", "&Point Inspection", "&Trimmer"})
        EXPECT_TRUE(Manager().MenuEntry(entry)->isEnabled()) << entry;
    auto numeric = Grid("heights.grd");
    ASSERT_EQ(addGrid(&*numeric), 0);
    // One numeric grid in the list is enough, even though the classified one is still there and
    // selected.
    EXPECT_TRUE(Manager().MenuEntry("&Calculator")->isEnabled());
    // Classified grids are listed in dark blue, numeric ones in black.
    EXPECT_EQ(List().item(0)->foreground().color(), QColor(0, 0, 128));
    EXPECT_EQ(List().item(1)->foreground().color(), QColor(Qt::black));
    // Removing works the menus out again from what is left: first the classified filter goes off,
    // and with the last grid point inspection too.
    ASSERT_EQ(removeGrid(&*classified), 0);
    EXPECT_FALSE(Manager().MenuEntry("&Classified Grid Filter")->isEnabled());
    ASSERT_EQ(removeGrid(&*numeric), 0);
    EXPECT_FALSE(Manager().MenuEntry("&Point Inspection")->isEnabled());
}

TEST_F(GridManager, AltKeysPressTheToolBarButtons) {
    auto &driver = forms::ModalDriver::Instance();
    // The driver is a single instance shared by the tests. Taking its log and failures empties
    // them, so what is read later stems from this test.
    driver.TakeLog();
    driver.TakeFailures();
    Manager().Show();
    auto altKey = [this](Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier);
        // The key goes to the widget with the focus, as real input would; if there is none, the
        // form receives it itself.
        QWidget *focus = Manager().focusWidget();
        QApplication::sendEvent(focus ? focus : &Manager(), &press);
    };
    // Must be arranged before the key press: the menu opens while the event is being sent and has
    // to be closed again for the call to return.
    driver.CancelMenu();
    altKey(Qt::Key_3);
    EXPECT_TRUE(driver.TakeLog().contains("menu: &3D View"));
    altKey(Qt::Key_X);
    // Alt+X belongs to no button with a menu, so no menu may be logged and none may be left
    // unhandled.
    EXPECT_TRUE(driver.TakeLog().filter("menu:").isEmpty());
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
    Manager().Hide();
}

TEST_F(GridManager, TheSplitterLeavesAtLeast33PixelsOfList) {
    Manager().Show();
    // Far more than the list can give up, so the drag stops at the smallest height, 33.
    Manager().DragSplitter(-1000);
    EXPECT_EQ(List().height(), 33);
    int height = Manager().height();
    Manager().DragSplitter(40);
    // 33 + 40 = 73. The window grows by the same 40, so the part below the splitter keeps its
    // height.
    EXPECT_EQ(List().height(), 73);
    EXPECT_EQ(Manager().height(), height + 40);
    Manager().Hide();
}

TEST_F(GridManager, InfoNeedsASelectionAndTheNextShowHidesThePages) {
    Manager().Show();
    // Nothing is listed yet, so there is no grid to describe and the pages stay closed.
    Manager().InfoButton->Click();
    EXPECT_FALSE(Manager().PagesShown());
    auto g = Grid("g.grd");
    ASSERT_EQ(addGrid(&*g), 0);
    // The height without the pages, taken as the measure for both checks below: larger once they
    // open, and exactly this again after the next show.
    int height = Manager().height();
    Manager().InfoButton->Click();
    EXPECT_TRUE(Manager().PagesShown());
    EXPECT_TRUE(Manager().PageControl1->isVisible());
    EXPECT_GT(Manager().height(), height);
    Manager().Hide();
    // Showing the window again resets three things together: the pages, the pressed state of the
    // button and the height.
    Manager().Show();
    EXPECT_FALSE(Manager().PagesShown());
    EXPECT_FALSE(Manager().InfoButton->isChecked());
    EXPECT_EQ(Manager().height(), height);
    Manager().Hide();
}

TEST_F(GridManager, LineInspectionWithoutAWritableMappableTable) {
    auto g = Grid("g.grd");
    ASSERT_EQ(addGrid(&*g), 0);
    // Opens a table that has a text column only, so that a table is there but none that the
    // inspection could write its lines to.
    Do("Create Table Notes (Name Char(10)) File \"" + dir / "Notes.tab" + "\"");
    // Drops whatever the steps so far have reported; the joined text below must be the
    // inspection's message alone.
    messages.Clear();
    Manager().MenuEntry("&Line Inspection")->trigger();
    EXPECT_EQ(messages.Joined(), "No valid tables. Please open a table to update!");
}

TEST_F(GridManager, AClosingToolWindowIsFreedByTheGridManager) {
    // A QPointer turns null by itself when its object is deleted, so it shows whether the form was
    // freed without touching freed memory.
    QPointer<forms::TForm> info = new forms::TForm(nullptr, "GridInfo");
    Desk().GridInfo.Set(info.data());
    // SendMessage returns after the message has been handled, so the form must be gone at once and
    // not on some later turn of the event loop. The desk's own reference has to be cleared with
    // it, or it would point at a deleted form.
    forms::SendMessage(forms::WindowHandle(&Manager()), ovdesk::kFreeGridInfo);
    EXPECT_TRUE(info.isNull());
    EXPECT_FALSE(Desk().GridInfo);
}

// Reads the text of a panel by its object name. The lookup is not checked, so the name must be
// that of an existing TPanel of the form.
QString Field(ovdesk::TGridManager &m, const char *name) {
    return m.findChild<forms::TPanel *>(name)->Text();
}

TEST_F(GridManager, TheInfoAndZUnitsPagesOfANumericGrid) {
    auto g = Grid("g.grd", OV_DISPLAY_SHADE_STORED | OV_DISPLAY_RAMP_SHOWN);
    // 10 columns by 20 rows at 4 bytes give the 800 in the size below; 2028 div 1024 is 1, as the
    // division drops the rest.
    g->header.ncols = 10;
    g->header.nrows = 20;
    g->header.bytesPerValue = 4;
    // With this code the type field reads User Defined followed by the record's own units text.
    // The text was just assigned, so its pointer is renewed too.
    g->info.zUnitsCode = 'A';
    g->zUnits = "ppm";
    g->info.zUnitsText = g->zUnits.data();
    g->info.zMax = 1234.5;
    // Set before the grid is added, because the fields are written then. Four places turn 10 into
    // 10.0000 and 1234.5 into 1,234.5000.
    Desk().DecimalPlaces = 4;
    ASSERT_EQ(addGrid(&*g), 0);
    auto &m = Manager();
    EXPECT_EQ(Field(m, "FileSizeValue"), "1 k"); // (800 + 1028 + 200) div 1024
    EXPECT_EQ(Field(m, "CellSizeValue"), "10.0000");
    EXPECT_EQ(Field(m, "DimensionsValue"), "10 x 20");
    EXPECT_EQ(Field(m, "ZMaxValue"), "1,234.5000");
    EXPECT_EQ(Field(m, "AzimuthValue"), "None");
    EXPECT_EQ(Field(m, "InclinationValue"), "None");
    EXPECT_EQ(Field(m, "TypeValue"), "User Defined: ppm");
    EXPECT_EQ(Field(m, "DescriptionValue"), "heights");
    EXPECT_TRUE(m.CheckBox1->isEnabled());
    EXPECT_FALSE(m.CheckBox1->isChecked());
}

// A grid in UTM metres, far north: every value of the information pages shows whole, with
// the decimals of the preferences, and every caption beside it too.
TEST_F(GridManager, TheInformationPagesShowUtmValuesWhole) {
    auto g = Grid("north.grd", OV_DISPLAY_SHADE_STORED | OV_DISPLAY_RAMP_SHOWN);
    // The extents agree with the cell size: 512337.4962 - 499987.4962 = 12350, which is 1235 steps
    // of 10 between 1236 columns. North to south it is the same.
    g->header.xmin = 499987.4962;
    g->header.xmax = 512337.4962;
    g->header.ymin = 5400017.4962;
    g->header.ymax = 5412367.4962;
    g->header.ncols = 1236;
    g->header.nrows = 1236;
    g->header.cellSize = 10;
    g->info.zMin = -1234.5678f;
    g->info.zMax = 4321.5678f;
    Desk().DecimalPlaces = 4;
    ASSERT_EQ(addGrid(&*g), 0);
    auto &m = Manager();
    EXPECT_EQ(Field(m, "YMaxValue"), "5,412,367.4962");
    m.Show();
    m.InfoButton->Click();
    ASSERT_TRUE(m.PagesShown());
    // The layout can be judged only while the window is shown with its pages open. The window is
    // hidden again before the result is checked, so a fault does not leave it on screen.
    QStringList faults = forms::LayoutFaults(m);
    m.Hide();
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

TEST_F(GridManager, TheNearestValueBoxChangesTheGridOnlyWhenTheUserTicksIt) {
    auto plain = Grid("plain.grd");
    auto nearest = Grid("nearest.grd", OV_DISPLAY_RAMP_SHOWN | OV_DISPLAY_NODE_VALUE);
    ASSERT_EQ(addGrid(&*plain), 0);
    ASSERT_EQ(addGrid(&*nearest), 0);
    // Selecting a grid sets the box from its flag, which must not be taken for a tick by the user:
    // both grids stay unmodified through the two selections.
    ASSERT_EQ(ovSetCurrentGrid(2), 0);
    EXPECT_TRUE(Manager().CheckBox1->isChecked());
    ASSERT_EQ(ovSetCurrentGrid(1), 0);
    EXPECT_FALSE(Manager().CheckBox1->isChecked());
    EXPECT_EQ(plain->header.dirty, 0);
    EXPECT_EQ(nearest->header.dirty, 0);
    EXPECT_EQ(nearest->header.displayFlags & OV_DISPLAY_NODE_VALUE, OV_DISPLAY_NODE_VALUE);
    // A real click on the box writes the flag into the current grid, plain.grd, and marks it as
    // changed.
    Manager().CheckBox1->click();
    EXPECT_EQ(plain->header.displayFlags & OV_DISPLAY_NODE_VALUE, OV_DISPLAY_NODE_VALUE);
    EXPECT_EQ(plain->header.dirty, 1);
}

TEST_F(GridManager, AClassifiedGridHasNoZValues) {
    auto classified = Grid("classes.grc", OV_DISPLAY_RAMP_SHOWN, OV_GRID_CLASSIFIED);
    ASSERT_EQ(addGrid(&*classified), 0);
    auto &m = Manager();
    // The record of a classified grid has no numericInfo, so these fields must be answered without
    // reading it.
    for (const char *field : {"ZMinValue", "ZMaxValue", "AzimuthValue", "InclinationValue",
                              "TypeValue", "DescriptionValue"})
        EXPECT_EQ(Field(m, field), "N/A") << field;
    EXPECT_FALSE(m.CheckBox1->isChecked());
    EXPECT_FALSE(m.CheckBox1->isEnabled());
}

TEST_F(GridManager, TheLegendPageListsTheInflectionsInFixedFormat) {
    auto g = Grid("g.grd");
    // Only as many inflections as this count says are listed, which gives the two child nodes
    // below.
    g->info.inflectionCount = 2;
    g->info.inflections[0] = {0.0f, 0, 0, 255};
    g->info.inflections[1] = {1000.0f, 255, 0, 0};
    ASSERT_EQ(addGrid(&*g), 0);
    auto &m = Manager();
    ASSERT_TRUE(m.PageControl1->SelectPageByUser(m.LegendPage));
    ASSERT_EQ(m.TreeView1->topLevelItemCount(), 1);
    QTreeWidgetItem *root = m.TreeView1->topLevelItem(0);
    EXPECT_EQ(root->text(0), "g.grd");
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "0.0000");
    // No thousands separator here, unlike the information page, where 1234.5 is written as
    // 1,234.5000.
    EXPECT_EQ(root->child(1)->text(0), "1000.0000");
}

TEST_F(GridManager, ClassTreesGroupTheLabelParts) {
    TestGrid grid(dir / "classes.grc", OV_DISPLAY_RAMP_SHOWN, OV_GRID_CLASSIFIED);
    // The slash separates the levels of a label. The spaces around it and the two spellings of
    // forest are there to tell the two ways of filling the tree apart.
    char pine[] = "Forest / Pine", oak[] = "forest/Oak", water[] = "Water";
    ClassEntry entries[3] = {};
    char *labels[3] = {pine, oak, water};
    // The table is addressed by class index, and index 0 is no class, so it starts with a null and
    // the three entries take 1 to 3. The highest index is therefore 3, the last valid place.
    ClassEntry *table[4] = {nullptr, &entries[0], &entries[1], &entries[2]};
    // Copies the bytes of each pointer to the field's offset, which works whatever the alignment
    // of the field. The labels are the local arrays above and must outlive the tree filling.
    for (int i = 0; i < 3; ++i)
        std::memcpy(reinterpret_cast<char *>(&entries[i]) + offsetof(ClassEntry, label), &labels[i],
                    sizeof labels[i]);
    ClassDictionary dictionary{};
    dictionary.classCount = 3;
    dictionary.highestIndex = 3;
    dictionary.entries = table;
    grid.header.classDictionary = &dictionary;
    QTreeWidget tree;
    ovdesk::LegendPictures pictures;
    ovdesk::FillClassTree(tree, grid.header, pictures);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    // Parts are trimmed and compared without regard to case, so Pine and Oak share one node,
    // spelled as in the first label. Water has no slash and stands alone.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "Forest");
    ASSERT_EQ(root->child(0)->childCount(), 2);
    EXPECT_EQ(root->child(0)->child(0)->text(0), "Pine");
    EXPECT_EQ(root->child(0)->child(1)->text(0), "Oak");
    EXPECT_EQ(root->child(1)->text(0), "Water");
    EXPECT_EQ(pictures.Count(), 4 + 3);

    // The raw variant splits at the slash too but neither trims nor ignores case: "Forest " with
    // its space and "forest" become two nodes, which makes three with Water.
    ovdesk::FillClassTreeRaw(tree, grid.header, pictures);
    // The tree has been filled anew, so the root must be fetched again; the earlier pointer may
    // belong to a deleted item.
    root = tree.topLevelItem(0);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), "Forest ");
    EXPECT_EQ(root->child(1)->text(0), "forest");
    EXPECT_EQ(root->child(2)->text(0), "Water");
}

TEST_F(GridManager, AFailedAddIsReportedAndAnswered) {
    // A null record is answered with 1 and a single message, and nothing is added to the list of
    // open grids.
    EXPECT_EQ(addGrid(nullptr), 1);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("Error in Add Grid: ", 0), 0u) << messages.Joined();
    EXPECT_TRUE(Desk().OpenGridList.empty());
}

TEST_F(GridManager, TheGraphMenuHasItsLegendEntriesDisabled) {
    auto &driver = forms::ModalDriver::Instance();
    driver.TakeFailures();
    driver.TakeLog();
    ovdesk::TBvGraph &graph = *Manager().BvGraph1;
    // The popup runs its own loop until it is closed, so the cancelling has to be arranged before
    // ShowPopup.
    driver.CancelMenu();
    graph.ShowPopup(QPoint(10, 10));
    EXPECT_FALSE(graph.MenuEntry("Hide Legend")->isEnabled());
    EXPECT_FALSE(graph.MenuEntry("Hide Graph Data")->isEnabled());
    EXPECT_TRUE(graph.MenuEntry("Undo Zoom")->isEnabled());
    // Exactly one menu was opened, and the driver met nothing it had no answer for.
    EXPECT_EQ(driver.TakeLog().filter("menu:").size(), 1);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

// The whole number after Projection has to be 1: 10, 11 and 100 begin with the same digit and are
// refused. Case, leading spaces and repeated spaces do not matter, and the clause may end right
// after the number.
TEST(LatLong, OnlyProjectionTypeOne) {
    EXPECT_TRUE(ovdesk::IsLatLongCoordSys("CoordSys Earth Projection 1, 104"));
    EXPECT_TRUE(ovdesk::IsLatLongCoordSys("  coordsys earth  Projection 1"));
    for (const char *clause : {"CoordSys Earth Projection 10, 104", "CoordSys Earth Projection 11",
                               "CoordSys Earth Projection 100, 104", "CoordSys NonEarth"})
        EXPECT_FALSE(ovdesk::IsLatLongCoordSys(clause)) << clause;
}

} // namespace
