// The Grid Legends window (one legend per displayed grid): its drop-down list mirrors the
// Grid Manager's entries by file name; the chosen grid's legend is shown as a tree above a
// line of its units, and "..." opens the grid's colour editor.
#pragma once
#include <QTreeWidget>

#include "legend_tree.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"

namespace ovdesk {

class TquickLegend : public forms::TForm {
public:
    explicit TquickLegend(QWidget *owner);

    // The legend of entry index of the list (and of OpenGridList) in the tree, with its
    // units line; the tree expanded and its top node chosen.
    void ShowLegend(int index);
    // The legend of the grid chosen in the list.
    void ComboBox1Click(forms::TObject *Sender);
    // "...": the colour editor of the chosen grid.
    void Button1Click(forms::TObject *Sender);
    // The chosen node keeps its own picture; a group is shown open.
    void TreeView1Change();

    forms::TPanel *BottomPanel;
    forms::TLabel *UnitsLabel;
    forms::TComboBox *GridList;   // a drop-down list
    forms::TButton *LegendButton; // "..."
    QTreeWidget *TreeView1;
    LegendPictures Pictures;

protected:
    void FormShow() override;
    void FormHide() override;
    void FormResize() override;

private:
    void Arrange();
};

} // namespace ovdesk
