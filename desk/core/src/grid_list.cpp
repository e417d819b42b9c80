// The Grid Manager's list of displayed grids: entries arrive from the spatial library through
// addGrid and leave through removeGrid, are reordered by dragging, and carry three checks
// (Active, Colour Gradient, Relief Shading).
#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <stdexcept>

#include "about_form.h"
#include "desk_state.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "ovdesk/ovdesk.h"
#include "ovwin/files.h"
#include "preferences_form.h"
#include "quick_legend_form.h"
#include "result_display.h"

namespace ovdesk {

namespace {

// The library's display switches take -1 for on, not 1; the click handler passes these two values.
constexpr int32_t kOn = -1;
constexpr int32_t kOff = 0;

// Goes through the hook table, so this code calls no Grid Info method directly. Nothing happens
// while the hook is unset or the window does not exist.
void EndCaptureInProgress() {
    if (GridInfoLink().EndCapture && Desk().GridInfo)
        GridInfoLink().EndCapture();
}

// A null grid or a null path becomes an empty string, because building a std::string from a null
// pointer is undefined.
std::string GridPath(const GridHeader *grid) {
    return grid && grid->path ? grid->path : "";
}

} // namespace

// One table serves all callers. The local static is built on the first call, so code that fills in
// the hooks during start-up cannot meet an unconstructed table.
GridInfoHooks &GridInfoLink() {
    static GridInfoHooks hooks;
    return hooks;
}

// The full path is also the answer while there is no preferences window; only an existing one with
// path names switched off shortens it.
QString TGridManager::EntryText(const GridHeader *grid) {
    TPreferences *preferences = Desk().Preferences.Get();
    std::string path = GridPath(grid);
    if (preferences && !preferences->ShowGridPathNames())
        path = FilePart(path);
    return QString::fromStdString(path);
}

// Moves the highlight only. The callers here follow it with CheckNListBox1Click(false), which is
// what brings CurrentGrid and the pages into line.
void TGridManager::SelectEntry(int index) {
    CheckNListBox1->SetItemIndex(index);
}

// Appends the grid to OpenGridList, the list box and, if it exists, the legend list. One index
// must name the same grid in all of them, since RemoveGrid and MoveEntry use it for each. Only the
// pointer is stored. A null grid throws before anything has changed, and addGrid turns that into a
// message and a failure code.
void TGridManager::AddGrid(GridHeader *grid) {
    if (!grid)
        throw std::invalid_argument("no grid");
    DeskState &d = Desk();
    d.OpenGridList.push_back(grid);
    int entry = CheckNListBox1->AddItem(EntryText(grid));
    // Classified grids read navy, numeric ones black (selected entries in the highlight).
    CheckNListBox1->item(entry)->setForeground(
        grid->gridType == OV_GRID_CLASSIFIED ? QColor(0, 0, 128) : QColor(Qt::black));

    if (TquickLegend *legends = d.QuickLegend.Get()) {
        // Asked first: a drop-down list chooses the first item it is given by itself.
        const bool unchosen = legends->GridList->ItemIndex() < 0;
        legends->GridList->AddItem(QString::fromStdString(FilePart(GridPath(grid))));
        legends->GridList->setEnabled(true);
        legends->LegendButton->setEnabled(true);
        if (unchosen) {
            legends->GridList->SetItemIndex(0);
            legends->ShowLegend(0);
        }
    }
    UpdateHorizontalExtent();

    // Starts from enabled, empty boxes because UpdateEntryChecks never clears the colour box and
    // does not touch the shading check of a grid without stored shading.
    for (int column = 1; column <= 3; ++column) {
        CheckNListBox1->SetItemEnabled(entry, column, true);
        CheckNListBox1->SetChecked(entry, column, false);
    }
    CheckNListBox1->SetChecked(entry, kActiveColumn, true);
    UpdateEntryChecks(entry, grid);
    // Has to follow UpdateEntryChecks, which enables this box again for a grid with stored
    // shading.
    if (win::IsReadOnly(GridPath(grid)))
        CheckNListBox1->SetItemEnabled(entry, kShadingColumn, false);

    // Only the first grid is selected automatically; later ones leave the user's selection where
    // it is.
    if (CheckNListBox1->Count() == 1)
        SelectEntry(0);
    CheckNListBox1Click(false);

    TovAbout *about = d.About.Get();
    TPreferences *preferences = d.Preferences.Get();
    if (preferences && preferences->GM1->Checked() && !(about && about->isVisible()))
        ShowManager();
    // The table of a running capture has no column for the new grid, so the capture cannot go on.
    EndCaptureInProgress();
    UpdateMenuStates();
}

// Sets boxes from the header's flags without calling the library. At the end at least one of
// colour and shading is checked: a grid with shading stored but neither display flag set gets an
// enabled, empty shading box and a checked colour box.
void TGridManager::UpdateEntryChecks(int entry, GridHeader *grid) {
    uint8_t flags = grid->displayFlags;
    if (!(flags & OV_DISPLAY_SHADE_STORED)) {
        CheckNListBox1->SetItemEnabled(entry, kShadingColumn, false);
    } else {
        CheckNListBox1->SetItemEnabled(entry, kShadingColumn, true);
        CheckNListBox1->SetChecked(entry, kShadingColumn, (flags & OV_DISPLAY_SHADE_SHOWN) != 0);
    }
    if (flags & OV_DISPLAY_RAMP_SHOWN)
        CheckNListBox1->SetChecked(entry, kColourColumn, true);
    if (!CheckNListBox1->Checked(entry, kColourColumn) &&
        !CheckNListBox1->Checked(entry, kShadingColumn))
        CheckNListBox1->SetChecked(entry, kColourColumn, true);
}

// Finds the grid by pointer and uses its index for each list, so all must still be in step here.
// The grid itself is not freed.
void TGridManager::RemoveGrid(GridHeader *grid) {
    DeskState &d = Desk();
    // Looked up first: a grid the list does not hold changes nothing at all.
    auto found = std::find(d.OpenGridList.begin(), d.OpenGridList.end(), grid);
    if (!grid || found == d.OpenGridList.end())
        throw std::invalid_argument("the grid is not in the Grid Manager's list");
    int i = int(found - d.OpenGridList.begin());

    EndCaptureInProgress();
    if (d.GridInfo && GridInfoLink().DeleteGridRow)
        GridInfoLink().DeleteGridRow(FilePart(GridPath(grid)));

    // Read before the deletion, which can move the list box's own selection.
    int s = CheckNListBox1->ItemIndex();
    TquickLegend *legends = d.QuickLegend.Get();
    if (legends && i < legends->GridList->Count())
        legends->GridList->Delete(i);
    d.OpenGridList.erase(d.OpenGridList.begin() + i);
    CheckNListBox1->Delete(i);

    int count = CheckNListBox1->Count();
    if (count > 0) {
        // Keeps the old position within the shorter list. With three grids and the last selected,
        // s is 2; removing that one leaves a count of 2, so entry 1 is selected. An s of -1
        // becomes 0.
        SelectEntry(std::min(std::max(s, 0), count - 1));
        CheckNListBox1Click(false);
        if (legends) {
            int position = CheckNListBox1->ItemIndex();
            legends->GridList->SetItemIndex(position);
            legends->ShowLegend(position);
        }
        UpdateHorizontalExtent();
    } else {
        // With the list empty CheckNListBox1Click would return early and leave the old pointer, so
        // it is cleared here; ovGetCurrentGrid then answers null.
        d.CurrentGrid = nullptr;
        ClosePages();
        HorizontalExtent = CheckNListBox1->viewport()->width();
        CheckNListBox1->horizontalScrollBar()->setRange(0, 0);
        if (legends) {
            legends->TreeView1->clear();
            legends->GridList->setEnabled(false);
            legends->LegendButton->setEnabled(false);
            legends->hide();
        }
    }
    UpdateMenuStates();
}

// Makes the selected entry the current grid. byClick is true from the list's own click handler and
// false from the calls in this code. A missing or out-of-range selection leaves the current grid
// as it was.
void TGridManager::CheckNListBox1Click(bool byClick) {
    int selected = CheckNListBox1->ItemIndex();
    DeskState &d = Desk();
    if (selected < 0 || selected >= int(d.OpenGridList.size()))
        return;
    PreviousGrid = d.CurrentGrid;
    d.CurrentGrid = d.OpenGridList[selected];
    RefreshPages(byClick);
}

// The box already holds its new state when this runs. Colour and shading are kept so that
// switching one off switches the other on, in the library as well as in the boxes.
void TGridManager::CheckNListBox1ClickCheck(forms::TObject *, int index, int column) {
    DeskState &d = Desk();
    if (index < 0 || index >= int(d.OpenGridList.size()) ||
        !CheckNListBox1->ItemEnabled(index, column))
        return;
    GridHeader *grid = d.OpenGridList[index];
    bool checked = CheckNListBox1->Checked(index, column);
    switch (column) {
    // This check has no library setting; ActiveGrids reads the boxes when asked. Only a running
    // capture is affected, as its columns were fixed at its start.
    case kActiveColumn:
        EndCaptureInProgress();
        return;
    case kShadingColumn:
        if (checked) {
            lib::ovSetHillShadeDisplay(grid, kOn);
        } else {
            lib::ovSetHillShadeDisplay(grid, kOff);
            lib::ovSetColorDisplay(grid, kOn);
            CheckNListBox1->SetChecked(index, kColourColumn, true);
        }
        break;
    case kColourColumn:
        if (checked) {
            lib::ovSetColorDisplay(grid, kOn);
        } else if (!CheckNListBox1->ItemEnabled(index, kShadingColumn)) {
            // The ramp is all this grid can show.
            CheckNListBox1->SetChecked(index, kColourColumn, true);
            // Returns without a library call or a map refresh, because the display has not
            // changed.
            return;
        } else {
            lib::ovSetColorDisplay(grid, kOff);
            lib::ovSetHillShadeDisplay(grid, kOn);
            CheckNListBox1->SetChecked(index, kShadingColumn, true);
        }
        break;
    default:
        return;
    }
    ovRefreshMI();
}

// Positions count from 1, so position 1 selects entry 0. Zero or a position past the end returns
// false and changes nothing.
bool TGridManager::SetCurrentGrid(uint32_t position) {
    if (position == 0 || position > uint32_t(CheckNListBox1->Count()))
        return false;
    SelectEntry(int(position) - 1);
    CheckNListBox1Click(false);
    return true;
}

// Packs the checked grids to the front in list order: of A, B and C with B unchecked, the count is
// 2 and the array A, C, null. The array belongs to the window and is refilled by the next call, so
// callers must not keep or free it. It has at least one element, so the pointer is usable even
// with no grids.
GridHeader **TGridManager::ActiveGrids(int32_t *count) {
    const auto &grids = Desk().OpenGridList;
    ActiveGridArray.assign(std::max<size_t>(grids.size(), 1), nullptr);
    int32_t n = 0;
    for (int i = 0; i < CheckNListBox1->Count() && i < int(grids.size()); ++i)
        if (CheckNListBox1->Checked(i, kActiveColumn))
            ActiveGridArray[size_t(n++)] = grids[size_t(i)];
    *count = n;
    return ActiveGridArray.data();
}

void TGridManager::MoveEntry(int from, int to) {
    DeskState &d = Desk();
    int count = CheckNListBox1->Count();
    if (from < 0 || to < 0 || from >= count || to >= count || from == to ||
        count != int(d.OpenGridList.size()))
        return;
    // Taken out at one place and put in at the other; the item keeps its checks.
    GridHeader *grid = d.OpenGridList[size_t(from)];
    // After the erase, inserting at the target index puts the grid exactly there: moving 0 to 2 in
    // A B C D gives B C D, then B C A D.
    d.OpenGridList.erase(d.OpenGridList.begin() + from);
    d.OpenGridList.insert(d.OpenGridList.begin() + to, grid);
    {
        // Taking an item out can make Qt change the current row and signal it while the list is
        // half changed. The block ends before SelectEntry. takeItem hands the item over and
        // insertItem gives it back to the list.
        QSignalBlocker block(CheckNListBox1);
        QListWidgetItem *item = CheckNListBox1->takeItem(from);
        CheckNListBox1->insertItem(to, item);
    }
    SelectEntry(to);
    if (TquickLegend *legends = d.QuickLegend.Get()) {
        // The grid chosen there stays chosen, wherever it moves.
        if (from < legends->GridList->Count() && to < legends->GridList->Count())
            legends->GridList->Move(from, to);
        if (legends->GridList->ItemIndex() < 0) {
            legends->GridList->SetItemIndex(to);
            legends->ShowLegend(to);
        }
    }
    CheckNListBox1Click(false);
    PageControl1Change(nullptr);
}

// The extent is the widest text plus its boxes, but at least the visible width. With boxes of 13
// pixels, three take 3 * 13 + 2 = 41; a text of 400 in a view of 300 gives 441 and a scroll range
// of 0 to 141.
void TGridManager::UpdateHorizontalExtent() {
    QFontMetrics metrics(CheckNListBox1->font());
    int boxes = CheckNListBox1->CheckWidth() * CheckNListBox1->NumChecks() + 2;
    int widest = CheckNListBox1->viewport()->width();
    for (int i = 0; i < CheckNListBox1->Count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(CheckNListBox1->Item(i)) + boxes);
    HorizontalExtent = widest;
    CheckNListBox1->horizontalScrollBar()->setRange(
        0, std::max(0, widest - CheckNListBox1->viewport()->width()));
}

// Rebuilds the captions from the headers under the present path-name preference; the extent
// follows because the text widths change with them.
void TGridManager::RefreshEntryTexts() {
    const auto &grids = Desk().OpenGridList;
    for (int i = 0; i < CheckNListBox1->Count() && i < int(grids.size()); ++i)
        CheckNListBox1->SetItem(i, EntryText(grids[size_t(i)]));
    UpdateHorizontalExtent();
}

} // namespace ovdesk
