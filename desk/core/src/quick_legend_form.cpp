#include "quick_legend_form.h"

#include "desk_state.h"

namespace ovdesk {

TquickLegend::TquickLegend(QWidget *owner) : TForm(owner, "quickLegend") {
    SetCaption("Grid Legends");
    SetBorderStyle(forms::bsSizeToolWin);
    SetClientSize(220, 300);
    GridList = new forms::TListBox(this, "GridList");
    GridList->setGeometry(4, 4, 180, 24);
    GridList->setEnabled(false);
    GridList->OnClick = Bind(&TquickLegend::GridListClick);
    LegendButton = new forms::TButton(this, "LegendButton", "...");
    LegendButton->setGeometry(188, 4, 28, 24);
    LegendButton->setEnabled(false);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    // The tree stops above the window's size grip in the bottom corner.
    TreeView1->setGeometry(4, 32, 212, 246);
}

void TquickLegend::ShowLegend(int index) {
    const auto &grids = Desk().OpenGridList;
    if (index < 0 || index >= int(grids.size()) || !grids[index])
        return;
    const GridHeader &grid = *grids[index];
    if (grid.gridType == OV_GRID_CLASSIFIED)
        FillClassTree(*TreeView1, grid, Pictures);
    else
        FillNumericLegend(*TreeView1, grid, Pictures);
    TreeView1->expandAll();
}

void TquickLegend::GridListClick(forms::TObject *) {
    ShowLegend(GridList->ItemIndex());
}

} // namespace ovdesk
