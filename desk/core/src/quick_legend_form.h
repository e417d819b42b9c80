// The Grid Legends window (one legend per displayed grid): its list mirrors the Grid
// Manager's entries by file name; the selected grid's legend is shown as a tree.
#pragma once
#include <QTreeWidget>

#include "legend_tree.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"

namespace ovdesk {

class TquickLegend : public forms::TForm {
public:
    explicit TquickLegend(QWidget *owner);

    // The legend of entry index of the list (and of OpenGridList) in the tree.
    void ShowLegend(int index);

    forms::TListBox *GridList;
    forms::TButton *LegendButton; // "...": the legend generator, with its own code
    QTreeWidget *TreeView1;
    LegendPictures Pictures;

private:
    void GridListClick(forms::TObject *Sender);
};

} // namespace ovdesk
