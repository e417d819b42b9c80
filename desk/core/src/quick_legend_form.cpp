/*
 * Shows the legend of one open grid at a time. The index in the drop-down list is also the index
 * into Desk().OpenGridList, so both must keep the same order. Choosing an entry rebuilds the tree
 * and the units line, and the selection that follows adjusts the shared Pictures. The button runs
 * the colour editor, then refreshes this tree and the Grid Manager.
 */
#include "quick_legend_form.h"

#include <stdexcept>

#include "colour_edit.h"
#include "desk_state.h"
#include "grid_manager_form.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/placement.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

constexpr int kMinimumWidth = 140;
constexpr int kMinimumHeight = 200;
constexpr int kPanelHeight = 52;
constexpr int kGripWidth = 20;

// The constructor restores and FormHide saves through this one description, so both use the same
// prefix.
forms::WindowPlacement Placement() {
    forms::WindowPlacement placement;
    placement.prefix = "GL";
    placement.defaultWidth = kMinimumWidth;
    placement.defaultHeight = kMinimumHeight;
    return placement;
}

QString QTr(const char *english) {
    return QString::fromStdString(Tr(english));
}

// Grid texts are in the local 8-bit encoding, unlike the UTF-8 ones from Tr; null gives an empty
// string.
QString Text(const char *text) {
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

TquickLegend::TquickLegend(QWidget *owner) : TForm(owner, "quickLegend") {
    SetCaption("Grid Legends");
    SetBorderStyle(forms::bsSizeToolWin);
    SetHelpContext(42000);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The signal also comes when code clears the tree or sets the current item, not just on a
    // click.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Change(); });
    BottomPanel = new forms::TPanel(this, "BottomPanel");
    UnitsLabel = new forms::TLabel(BottomPanel, "UnitsLabel");
    GridList = new forms::TComboBox(BottomPanel, "GridList", forms::csDropDownList);
    GridList->setEnabled(false);
    GridList->OnChange = Bind(&TquickLegend::ComboBox1Click);
    LegendButton = new forms::TButton(BottomPanel, "LegendButton", "...");
    LegendButton->setEnabled(false);
    LegendButton->OnClick = Bind(&TquickLegend::Button1Click);
    // The controls must exist by now, since Arrange, also reached through FormResize, dereferences
    // them all. Arranging comes last so that it uses the restored size.
    forms::RestorePlacement(*this, Placement());
    Arrange();
}

// At the minimum 140 by 200 the tree ends at y 146 and the panel starts at 148; the panel is 120
// wide, the list spans x 4 to 84 and the button 88 to 116.
void TquickLegend::Arrange() {
    const int w = width(), h = height();
    // The tree stops above the panel; the panel keeps clear of the size grip's corner.
    TreeView1->setGeometry(2, 2, w - 4, h - kPanelHeight - 4);
    const int panel = w - kGripWidth;
    BottomPanel->setGeometry(0, h - kPanelHeight, panel, kPanelHeight);
    UnitsLabel->setGeometry(4, 2, panel - 8, 18);
    GridList->setGeometry(4, 22, panel - 40, 24);
    LegendButton->setGeometry(panel - 32, 22, 28, 24);
}

void TquickLegend::FormResize() {
    Arrange();
}

void TquickLegend::FormShow() {
    SetCaption("Grid Legends");
    Arrange();
    // An empty list must not leave an old legend behind; with an entry already chosen, the tree
    // stays as it is.
    if (GridList->Count() == 0) {
        TreeView1->clear();
        UnitsLabel->setText(QString());
        LegendButton->setEnabled(false);
    } else if (GridList->ItemIndex() < 0) {
        GridList->SetItemIndex(0);
        ComboBox1Click(this);
    }
    TreeView1->setFocus();
}

void TquickLegend::FormHide() {
    forms::SavePlacement(*this, Placement());
}

void TquickLegend::ShowLegend(int index) {
    const auto &grids = Desk().OpenGridList;
    // Index -1 (nothing chosen) and an empty slot leave the present legend standing.
    if (index < 0 || index >= int(grids.size()) || !grids[index])
        return;
    const GridHeader &grid = *grids[index];
    if (grid.gridType == OV_GRID_CLASSIFIED) {
        FillClassTree(*TreeView1, grid, Pictures);
        UnitsLabel->setText(Text(grid.description));
    } else if (grid.numericInfo) {
        FillNumericLegend(*TreeView1, grid, Pictures);
        const QString units = Text(grid.numericInfo->zUnitsText);
        // Code 'A' marks user-defined units: text "m" then reads "Units: User Defined - m" in
        // English, otherwise "Units: m".
        UnitsLabel->setText(grid.numericInfo->zUnitsCode == 'A'
                                ? QTr("Units: User Defined - ") + units
                                : QTr("Units: ") + units);
    }
    TreeView1->expandAll();
    // This leads to TreeView1Change; an empty tree gives a null item, which Qt takes as no current
    // item.
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TquickLegend::ComboBox1Click(forms::TObject *) {
    ShowLegend(GridList->ItemIndex());
}

void TquickLegend::TreeView1Change() {
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    const int picture = NodePicture(*node);
    // Slot 0 receives a copy of the chosen node's picture, with 3 standing in for 2; a number
    // outside the list leaves the slot alone.
    if (picture >= 0 && picture < Pictures.Count())
        Pictures.Set(0, Pictures.At(picture == 2 ? 3 : picture));
}

void TquickLegend::Button1Click(forms::TObject *) {
    DeskState &d = Desk();
    const int index = GridList->ItemIndex();
    if (index < 0 || index >= int(d.OpenGridList.size()) || !d.OpenGridList[index])
        return;
    GridHeader *grid = d.OpenGridList[size_t(index)];
    TGridManager *manager = d.GridManager.Get();
    if (grid->gridType == OV_GRID_CLASSIFIED) {
        // The dictionary is never packed from here.
        if (EditClassColours(grid, this, false) != forms::mrOk || !grid)
            return;
        FillClassTreeRaw(*TreeView1, *grid, Pictures);
        if (manager) {
            manager->CheckNListBox1Click(false);
            manager->PageControl1Change(manager);
        }
        return;
    }
    if (!EditNumericColours(grid))
        return;
    // Numeric grids go through the full ShowLegend path, which also renews the units line; the
    // class branch refills just the tree.
    ComboBox1Click(this);
    if (manager) {
        manager->UpdateEntryChecks(index, grid);
        manager->CheckNListBox1Click(false);
        manager->PageControl1Change(manager);
    }
}

} // namespace ovdesk

// A window already visible is just brought forward, so its chosen grid stays; a missing window is
// signalled by throwing into RunToolExport.
OVDESK_API void callQuickLegend(void) {
    ovdesk::RunToolExport("Quick Legend", [] {
        ovdesk::TquickLegend *legends = ovdesk::Desk().QuickLegend.Get();
        if (!legends)
            throw std::runtime_error("the Grid Legends window is not there");
        if (legends->isVisible()) {
            legends->raise();
            legends->activateWindow();
            return;
        }
        legends->Show();
    });
}
