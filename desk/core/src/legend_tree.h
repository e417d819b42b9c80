// The legend trees of the Grid Manager's "Legend" page and of the Grid Legends window: a
// numeric grid's colour inflections, or a classified grid's class labels as a tree of
// "/"-separated parts.
#pragma once
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>
#include <QVector>

#include "bvcells/grid_records.h"

namespace forms {
class TImageList;
class TTreeNode;
class TTreeView;
} // namespace forms

namespace ovdesk {

// A tree's picture list: 0 the selected node's slot, 1 the root, 2 a group, 3 an open group,
// then the swatches of the grid shown (removed before every rebuild).
class LegendPictures {
public:
    LegendPictures();
    int Count() const { return int(pictures_.size()); }
    const QPixmap &At(int index) const { return pictures_.at(index); }
    void Set(int index, const QPixmap &picture) { pictures_[index] = picture; }
    // Drops every swatch (pictures from 4 on).
    void RemoveSwatches();
    // A 16 x 16 framed square of the colour; its picture number.
    int AddSwatch(uint8_t red, uint8_t green, uint8_t blue);

private:
    QVector<QPixmap> pictures_;
};

// Each node carries its picture number under this role.
constexpr int kPictureRole = Qt::UserRole + 1;

void FillNumericLegend(QTreeWidget &tree, const GridHeader &grid, LegendPictures &pictures);
void FillClassTree(QTreeWidget &tree, const GridHeader &grid, LegendPictures &pictures);
void FillClassTreeRaw(QTreeWidget &tree, const GridHeader &grid, LegendPictures &pictures);
// The same class tree in a forms tree: the grid's classes below root (renamed with the grid's
// file name), groups with picture 2, each class with its swatch appended to images.
void FillClassTree(forms::TTreeView &tree, forms::TTreeNode *root, const GridHeader &grid,
                   forms::TImageList &images);
// A class swatch of a forms picture list: the colour inside a one-pixel black frame from
// (1, 1) to (15, 15), the outer pixels in the window colour.
QImage ClassSwatch(const QColor &colour);
// A class's label (the record is packed: its pointer is read byte-wise).
QString ClassLabel(const ClassEntry &entry);
// The picture number of a node.
int NodePicture(const QTreeWidgetItem &node);

} // namespace ovdesk
