// The Grid Manager with the real libraries: the host stand-in loads ovdesk.so as its macro
// program does, and grids reach the list through the raster plug-in, ovgate and bvterra when
// their tables are opened and closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/graph.h"
#include "ovforms/modal_driver.h"
#include "desk_run_fixture.h"
#include "ovhost/host.h"
#include "ovhost/script.h"
#include "ovwin/module.h"

namespace {

using desktest::kUtm;
using desktest::TopLevel;

// Looks the function up by name in the ovdesk.dll module that the host has loaded. The cast is
// unchecked, so Fn must match the export's real signature, and callers assert that the result is
// not null before they call it.
template <class Fn> Fn DeskEntry(const char *name) {
    return reinterpret_cast<Fn>(win::GetProcAddress(win::GetModuleHandle("ovdesk.dll"), name));
}

// Each test starts with a small numeric grid finished on disk but not yet opened, so that the test
// itself decides when the host opens it. The widget pointers are looked up in the running windows
// and are not owned here.
class GridManagerRun : public desktest::DeskRun {
protected:
    void SetUp() override {
        DeskRun::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function only, so it has
        // to be asked for here before anything relies on the host.
        if (IsSkipped() || HasFatalFailure())
            return;
        tab_ = dir_.filePath("heights.tab").toStdString();
        GridHeader *grid = nullptr;
        // The extent is spanned between the outer columns: 300 over 4 columns leaves 3 steps of
        // 100.
        ASSERT_EQ(ovCreateGrid(&grid, tab_.c_str(), kUtm, 500000, 500300, 4000000, 4000300, 4, 4,
                               OV_GRID_NUMERIC, 0, "heights"),
                  0u);
        // This grid gets no rows, so its value range is set by hand, before the call that finishes
        // it.
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 10;
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        manager_ = TopLevel("GridManager");
        legends_ = TopLevel("quickLegend");
        ASSERT_TRUE(manager_ && legends_);
        // findChild matches both the object name and the widget class and gives null when either
        // differs, which the assertion after the two lookups catches.
        list_ = manager_->findChild<forms::TCheckNListBox *>("CheckNListBox1");
        legendList_ = legends_->findChild<forms::TComboBox *>("GridList");
        ASSERT_TRUE(list_ && legendList_);
    }

    std::string tab_;
    QWidget *manager_ = nullptr, *legends_ = nullptr;
    forms::TCheckNListBox *list_ = nullptr;
    forms::TComboBox *legendList_ = nullptr;
};

TEST_F(GridManagerRun, OpeningAndClosingTheTableFillsAndEmptiesTheLists) {
    auto current = DeskEntry<ovGetCurrentGridFn>("ovGetCurrentGrid");
    ASSERT_NE(current, nullptr);
    // The path goes to the host as a quoted string inside the command, hence the escaped quotes.
    Do("Open Table \"" + tab_ + "\"");
    ASSERT_EQ(list_->Count(), 1);
    EXPECT_EQ(list_->Item(0).toStdString(), "heights.grd");
    EXPECT_EQ(list_->ItemIndex(), 0);
    GridHeader *grid = current();
    ASSERT_NE(grid, nullptr);
    // The current grid must be the very record the grid library keeps under that id, not a copy
    // with equal contents.
    EXPECT_EQ(grid, ovGetGridHeaderFromID(grid->gridId));
    EXPECT_EQ(std::string(grid->path), dir_.filePath("heights.grd").toStdString());
    ASSERT_EQ(legendList_->Count(), 1);
    EXPECT_EQ(legendList_->Item(0).toStdString(), "heights.grd");
    EXPECT_FALSE(manager_->isVisible()); // GM1 off

    // Shown first, so that the last check proves the closing hid it; a window that was never shown
    // would pass as well.
    legends_->show();
    Do("Close Table heights");
    EXPECT_EQ(list_->Count(), 0);
    EXPECT_EQ(legendList_->Count(), 0);
    EXPECT_EQ(current(), nullptr);
    EXPECT_FALSE(legends_->isVisible());
}

TEST_F(GridManagerRun, WithTheOptionOnOpeningShowsTheGridManager) {
    QWidget *preferences = TopLevel("Preferences");
    ASSERT_NE(preferences, nullptr);
    // The option has to be on before the table is opened. With it off, the same opening leaves the
    // window hidden, as the test before this one checks.
    preferences->findChild<forms::TCheckBox *>("GM1")->setChecked(true);
    Do("Open Table \"" + tab_ + "\"");
    EXPECT_TRUE(manager_->isVisible());
    Do("Close Table heights");
}

TEST_F(GridManagerRun, TheSwitchShowsAndHidesItAndRelabelsTheHostsMenuItem) {
    auto toggle = DeskEntry<callGridManagerFn>("callGridManager");
    ASSERT_NE(toggle, nullptr);
    toggle();
    EXPECT_TRUE(manager_->isVisible());
    // The caption names what the next call will do: once the window is shown the item offers to
    // hide it, and the reverse after the second call.
    EXPECT_EQ(host_->MenuItemText(120997), "H&ide Grid Manager");
    toggle();
    EXPECT_FALSE(manager_->isVisible());
    EXPECT_EQ(host_->MenuItemText(120997), "&Show Grid Manager");
}

// A grid of the test's own, written through the grid library.
std::string WriteNumeric(const QTemporaryDir &dir, const char *name) {
    std::string tab = dir.filePath(name).toStdString();
    GridHeader *grid = nullptr;
    // EXPECT and not ASSERT, since a fatal assertion can only return from a void function. The
    // null check that follows stops the writing instead.
    EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), kUtm, 500000, 500150, 4000000, 4000150, 16, 16,
                           OV_GRID_NUMERIC, 0, "ramp"),
              0u);
    if (!grid)
        return tab;
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = 255;
    // Each of the 256 cells gets its own value, from 0 in the first to 15 * 16 + 15 = 255 in the
    // last, which fits the range set above. The histogram test builds on this.
    for (uint16_t row = 0; row < 16; ++row) {
        float values[16];
        for (int col = 0; col < 16; ++col)
            values[col] = float(row * 16 + col);
        EXPECT_EQ(ovWriteGRDRow(grid, row, 0, 16, values), 0u);
    }
    EXPECT_EQ(ovFinishGridCreate(grid), 0u);
    return tab;
}

std::string WriteClassified(const QTemporaryDir &dir, const char *name) {
    std::string tab = dir.filePath(name).toStdString();
    GridHeader *grid = nullptr;
    // Two columns over an extent of 10 are one step of 10 apart, so a cell covers 10 * 10 = 100,
    // the area the class table shows for a single cell.
    EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), kUtm, 500000, 500010, 4000000, 4000010, 2, 2,
                           OV_GRID_CLASSIFIED, 0, "classes"),
              0u);
    if (!grid)
        return tab;
    uint16_t first = 0, second = 0;
    // The library chooses the index of the new class and hands it back through the pointer; the
    // rows below must store these indexes.
    EXPECT_EQ(ovAddGRCDictItem(grid, &first, "Forest", 0, 0x008000), 0u);
    EXPECT_EQ(ovAddGRCDictItem(grid, &second, "Water", 0, 0x0000FF), 0u);
    // Index 0 belongs to no class and is counted as a null cell. The four cells are therefore two
    // Forest, one Water and one null.
    uint16_t top[2] = {first, first}, bottom[2] = {second, 0};
    EXPECT_EQ(ovWriteGRCRow(grid, 0, 0, 2, top), 0u);
    EXPECT_EQ(ovWriteGRCRow(grid, 1, 0, 2, bottom), 0u);
    EXPECT_EQ(ovFinishGridCreate(grid), 0u);
    return tab;
}

// Takes as many texts as the item has columns, so comparing the result also checks the number of
// columns. The item must not be null.
std::vector<std::string> Row(QTreeWidgetItem *item) {
    std::vector<std::string> texts;
    for (int c = 0; c < item->columnCount(); ++c)
        texts.push_back(item->text(c).toStdString());
    return texts;
}

TEST_F(GridManagerRun, TheMetaDataPageListsTheTablesKeys) {
    Do("Open Table \"" + tab_ + "\"");
    // The grid arrives while the host is still opening its table: the page is read again
    // when the grid is selected afterwards.
    auto select = DeskEntry<ovSetCurrentGridFn>("ovSetCurrentGrid");
    ASSERT_NE(select, nullptr);
    // Positions count from 1 here, so this selects the only grid in the list.
    ASSERT_EQ(select(1), 0);
    auto *memo = manager_->findChild<forms::TMemo *>("MetaMemo");
    ASSERT_NE(memo, nullptr);
    // One entry for each line; a line break at the end of the text would add an empty entry and
    // fail the comparison.
    QStringList lines = memo->toPlainText().split('\n');
    // In the order the host traverses them: the keys of the .tab as written.
    EXPECT_EQ(lines, (QStringList{"\\Ov\\Grid:  Numeric", "\\IsReadOnly:  FALSE"}));
    Do("Close Table heights");
}

TEST_F(GridManagerRun, TheHistogramOfANumericGrid) {
    std::string ramp = WriteNumeric(dir_, "ramp.tab");
    Do("Open Table \"" + ramp + "\"");
    auto *pages = manager_->findChild<forms::TPageControl *>("PageControl1");
    auto *graph = manager_->findChild<forms::TPESGraph *>("BvGraph1");
    ASSERT_TRUE(pages && graph);
    // The same page serves both kinds of grid: the graph is read from it here, the class table in
    // the next test.
    ASSERT_TRUE(pages->SelectPageByUser(pages->Pages(4)));
    ASSERT_EQ(graph->Points(), 256);
    double sum = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_DOUBLE_EQ(graph->XData(0, i), i);
        sum += graph->YData(0, i);
    }
    // Only the total is checked, one for each of the 16 * 16 cells, not how they spread over the
    // points.
    EXPECT_EQ(sum, 256);
    EXPECT_EQ(graph->SubsetLabel(0).toStdString(), "ramp.grd");
    EXPECT_EQ(graph->SubsetMethod(0), forms::pmStick);
    EXPECT_EQ(graph->SubsetColor(0), QColor(255, 255, 0));
    Do("Close Table ramp");
}

TEST_F(GridManagerRun, TheClassTableOfAClassifiedGridAndItsSorting) {
    std::string classes = WriteClassified(dir_, "classes.tab");
    Do("Open Table \"" + classes + "\"");
    auto *pages = manager_->findChild<forms::TPageControl *>("PageControl1");
    auto *table = manager_->findChild<QTreeWidget *>("ListView1");
    ASSERT_TRUE(pages && table);
    ASSERT_TRUE(pages->SelectPageByUser(pages->Pages(4)));
    ASSERT_EQ(table->topLevelItemCount(), 3);
    using Texts = std::vector<std::string>;
    // One of four cells gives 25.00 percent and an area of 100; Forest, with two cells, has twice
    // both.
    EXPECT_EQ(Row(table->topLevelItem(0)), (Texts{"Null Cells", "1", "25.00", "100.0000"}));
    EXPECT_EQ(Row(table->topLevelItem(1)), (Texts{"Forest", "2", "50.00", "200.0000"}));
    EXPECT_EQ(Row(table->topLevelItem(2)), (Texts{"Water", "1", "25.00", "100.0000"}));
    // Emitting the header's signal runs the sorting without a mouse click.
    emit table->header()->sectionClicked(2);
    EXPECT_EQ(table->topLevelItem(2)->text(0), "Forest"); // ascending
    emit table->header()->sectionClicked(2);
    EXPECT_EQ(table->topLevelItem(0)->text(0), "Forest"); // descending
    // Another column starts ascending again although the last sort was descending. Null Cells and
    // Water tie at 1, so only the place of Forest is certain.
    emit table->header()->sectionClicked(1);
    EXPECT_EQ(table->topLevelItem(2)->text(0), "Forest"); // by count, ascending
    Do("Close Table classes");
}

} // namespace
