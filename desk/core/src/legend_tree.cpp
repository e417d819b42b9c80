/*
 * Turns a grid's colour inflections or class dictionary into tree nodes with framed colour
 * squares. The fills of a Qt tree begin with StartTree, which empties the tree and drops the
 * previous swatches, and then add nodes that carry an index into the shared LegendPictures. Class
 * labels arrive through ForEachClass; FillClassTree merges them into ClassLevel records before
 * making nodes, while FillClassTreeRaw makes nodes directly from each label.
 */
#include "legend_tree.h"

#include <QGuiApplication>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "desk_state.h"
#include "ovforms/float_format.h"
#include "ovforms/tree_view.h"
#include "result_display.h"

namespace ovdesk {

namespace {

// The one-pixel outline of a 13 by 13 rectangle at (1, 1) reaches pixel 14, so a transparent
// margin of one pixel remains on all four sides.
QPixmap Framed(const QColor &fill) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.setBrush(fill);
    painter.drawRect(1, 1, 13, 13);
    return picture;
}

// The hourglass while a tree is built; the tree is not repainted until it is whole.
class BuildingTree {
public:
    // Override cursors stack, so this call needs exactly one restore. The destructor makes it on
    // early returns too, such as that of a grid without numeric information.
    explicit BuildingTree(QTreeWidget &tree) : tree_(tree) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        tree_.setUpdatesEnabled(false);
    }
    ~BuildingTree() {
        tree_.setUpdatesEnabled(true);
        QGuiApplication::restoreOverrideCursor();
    }

private:
    QTreeWidget &tree_;
};

// The number is stored beside the icon because NodePicture reads it back from there.
QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const QString &text, int picture,
                         const LegendPictures &pictures) {
    auto *node = new QTreeWidgetItem(parent, QStringList{text});
    node->setData(0, kPictureRole, picture);
    node->setIcon(0, QIcon(pictures.At(picture)));
    return node;
}

// Clearing the tree before the swatches go means no node is left with a number past the end of the
// list. A null path gives the root an empty path's file part.
QTreeWidgetItem *StartTree(QTreeWidget &tree, const GridHeader &grid, LegendPictures &pictures) {
    tree.clear();
    auto *root = new QTreeWidgetItem(
        &tree, QStringList{QString::fromStdString(FilePart(grid.path ? grid.path : ""))});
    root->setData(0, kPictureRole, 1);
    root->setIcon(0, QIcon(pictures.At(1)));
    pictures.RemoveSwatches();
    return root;
}

// One level of the class tree: names in the order first seen, each a leaf with a colour or
// a group with a level of its own. A name met as a leaf and later as a group becomes a
// group (its colour is dropped); a name met as a group keeps being one.
struct ClassLevel {
    struct Name {
        QString text;
        bool leaf = true;
        QColor colour;
        std::unique_ptr<ClassLevel> group;
    };
    std::vector<Name> names;

    // Ignores case and keeps the spelling first seen. The reference lasts only until another name
    // is added to this same level, since the vector may move its elements.
    Name &Find(const QString &part) {
        for (Name &name : names)
            if (name.text.compare(part, Qt::CaseInsensitive) == 0)
                return name;
        names.push_back(Name{part, true, {}, nullptr});
        return names.back();
    }
};

// Handles one part per call. "Water/Lake" first makes Water a group, then gives Lake the colour
// inside it. The list must hold at least one part, which splitting even an empty label provides.
void InsertClassPath(ClassLevel &level, const QStringList &parts, int at, const QColor &colour) {
    ClassLevel::Name &name = level.Find(parts[at]);
    if (at + 1 == parts.size()) {
        // A repeated leaf takes the later colour, while a name that is already a group ignores it.
        if (!name.group)
            name.colour = colour;
        return;
    }
    name.leaf = false;
    if (!name.group)
        name.group = std::make_unique<ClassLevel>();
    InsertClassPath(*name.group, parts, at + 1, colour);
}

// Works depth first and frees each group once its nodes exist, so a level can be walked only once:
// a second walk would take its groups for leaves.
void AddClassNodes(QTreeWidgetItem *parent, ClassLevel &level, LegendPictures &pictures) {
    for (ClassLevel::Name &name : level.names) {
        QTreeWidgetItem *node = AddNode(parent, name.text, 2, pictures);
        if (name.group) {
            AddClassNodes(node, *name.group, pictures);
            name.group.reset();
        } else {
            int swatch =
                pictures.AddSwatch(name.colour.red(), name.colour.green(), name.colour.blue());
            node->setData(0, kPictureRole, swatch);
            node->setIcon(0, QIcon(pictures.At(swatch)));
        }
    }
}

// Swatches are appended to the caller's image list, and the index Add returns becomes the node's
// image.
void AddClassNodes(forms::TTreeView &tree, forms::TTreeNode *parent, ClassLevel &level,
                   forms::TImageList &images) {
    for (ClassLevel::Name &name : level.names) {
        forms::TTreeNode *node = tree.AddChild(parent, name.text);
        node->SetImageIndex(2);
        if (name.group) {
            AddClassNodes(tree, node, *name.group, images);
            name.group.reset();
        } else {
            node->SetImageIndex(images.Add(ClassSwatch(name.colour)));
        }
    }
}

// Indexes run from 1 to highestIndex inclusive, so entries needs highestIndex + 1 slots. Null
// entries are gaps and are skipped.
template <class Visit> void ForEachClass(const GridHeader &grid, Visit visit) {
    const ClassDictionary *dictionary = grid.classDictionary;
    if (!dictionary || !dictionary->entries)
        return;
    for (int index = 1; index <= dictionary->highestIndex; ++index) {
        const ClassEntry *entry = dictionary->entries[index];
        if (!entry)
            continue;
        visit(ClassLabel(*entry), QColor(entry->red, entry->green, entry->blue));
    }
}

} // namespace

LegendPictures::LegendPictures() {
    pictures_ = {Framed(Qt::white), Framed(QColor(0, 128, 0)), Framed(QColor(255, 255, 192)),
                 Framed(QColor(255, 224, 128))};
}

// The constructor supplies four pictures, so this only shrinks the list and the next swatch is
// number 4 again.
void LegendPictures::RemoveSwatches() {
    pictures_.resize(4);
}

int LegendPictures::AddSwatch(uint8_t red, uint8_t green, uint8_t blue) {
    pictures_.push_back(Framed(QColor(red, green, blue)));
    return int(pictures_.size()) - 1;
}

QString ClassLabel(const ClassEntry &entry) {
    const char *label = nullptr;
    std::memcpy(&label, reinterpret_cast<const char *>(&entry) + offsetof(ClassEntry, label),
                sizeof label);
    return label ? QString::fromLocal8Bit(label) : QString();
}

// A node without stored data gives 0.
int NodePicture(const QTreeWidgetItem &node) {
    return node.data(0, kPictureRole).toInt();
}

void FillNumericLegend(QTreeWidget &tree, const GridHeader &grid, LegendPictures &pictures) {
    BuildingTree building(tree);
    QTreeWidgetItem *root = StartTree(tree, grid, pictures);
    const NumericGridInfo *info = grid.numericInfo;
    if (!info)
        return;
    // Fixed format: no thousands separators, DecimalPlaces decimals.
    for (int i = 0; i < info->inflectionCount && i < OV_MAX_INFLECTIONS; ++i) {
        // The loop is bounded by the array's size as well as by the grid's own count.
        const ColourInflection &stop = info->inflections[i];
        int swatch = pictures.AddSwatch(stop.red, stop.green, stop.blue);
        AddNode(root, forms::FloatToStrF(stop.value, forms::ffFixed, 15, Desk().DecimalPlaces),
                swatch, pictures);
    }
}

void FillClassTree(QTreeWidget &tree, const GridHeader &grid, LegendPictures &pictures) {
    BuildingTree building(tree);
    tree.show();
    QTreeWidgetItem *root = StartTree(tree, grid, pictures);
    // Collected in full first, because a later label can still turn a leaf into a group.
    ClassLevel top;
    ForEachClass(grid, [&](const QString &label, const QColor &colour) {
        // Trimming makes "Water / Lake" and "Water/Lake" the same path.
        QStringList parts = label.split('/');
        for (QString &part : parts)
            part = part.trimmed();
        InsertClassPath(top, parts, 0, colour);
    });
    AddClassNodes(root, top, pictures);
    root->setExpanded(true);
}

// Adds to what root and images already hold, so a caller that refills them must empty them first.
void FillClassTree(forms::TTreeView &tree, forms::TTreeNode *root, const GridHeader &grid,
                   forms::TImageList &images) {
    if (!root)
        return;
    root->SetText(QString::fromStdString(FilePart(grid.path ? grid.path : "")));
    ClassLevel top;
    ForEachClass(grid, [&](const QString &label, const QColor &colour) {
        QStringList parts = label.split('/');
        for (QString &part : parts)
            part = part.trimmed();
        InsertClassPath(top, parts, 0, colour);
    });
    AddClassNodes(tree, root, top, images);
    root->Expand(false);
}

QImage ClassSwatch(const QColor &colour) {
    QImage swatch(16, 16, QImage::Format_ARGB32);
    swatch.fill(Qt::white);
    // Starting at 1 leaves row 0 and column 0 white; the colour itself fills 2 to 14.
    for (int y = 1; y <= 15; ++y)
        for (int x = 1; x <= 15; ++x)
            swatch.setPixelColor(x, y, x == 1 || y == 1 || x == 15 || y == 15 ? QColor(Qt::black)
                                                                              : colour);
    return swatch;
}

// Parts are compared exactly, with case and spaces significant, so "Water" and "water " become
// separate nodes.
void FillClassTreeRaw(QTreeWidget &tree, const GridHeader &grid, LegendPictures &pictures) {
    BuildingTree building(tree);
    tree.show();
    QTreeWidgetItem *root = StartTree(tree, grid, pictures);
    ForEachClass(grid, [&](const QString &label, const QColor &colour) {
        QTreeWidgetItem *node = root;
        for (const QString &part : label.split('/')) {
            QTreeWidgetItem *child = nullptr;
            for (int i = 0; i < node->childCount() && !child; ++i)
                if (node->child(i)->text(0) == part)
                    child = node->child(i);
            if (!child)
                child = AddNode(node, part, 2, pictures);
            // Each node on the path becomes a group, the last one only until its swatch is set
            // below. After "Water", the label "Water/Lake" takes Water's swatch away; in the
            // opposite order Water shows its swatch and still has Lake beneath it.
            child->setData(0, kPictureRole, 2);
            child->setIcon(0, QIcon(pictures.At(2)));
            node = child;
        }
        int swatch = pictures.AddSwatch(colour.red(), colour.green(), colour.blue());
        node->setData(0, kPictureRole, swatch);
        node->setIcon(0, QIcon(pictures.At(swatch)));
    });
    root->setExpanded(true);
}

} // namespace ovdesk
