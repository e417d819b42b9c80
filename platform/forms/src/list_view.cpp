/*
 * Builds a flat, multi-column list on QTreeWidget, in which a row is a top-level item addressed by
 * its index. Methods that work on an existing row fetch it through Row(), which rejects a bad
 * index, and per-row extras sit in data roles of column 0. A mouse press is classified by HitTest,
 * and selectionCommand then leaves the selection alone when a check box was hit. ScriptSet reaches
 * the same callbacks from a line of text, computing a click point instead of receiving one.
 */
#include "ovforms/list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "ovforms/dictionary.h"

namespace forms {

namespace {
// Returns false in every case, so a caller can report and leave in one statement; a null error
// just drops the text.
bool Fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

// Qt::UserRole itself holds the caller's data value, so the private roles start one above it.
constexpr int kIndentRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
// Pixels per indentation level. Painting, size hints and CheckRect share it and must agree, or
// clicks would miss the drawn box.
constexpr int kIndentWidth = 16;

// Shifts the first column by the row's indentation.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // The option is const, so a copy is shifted. Only the left edge moves: a cell at x 0 with
        // indent 3 starts at 48 and keeps its right edge.
        QStyleOptionViewItem shifted(option);
        if (index.column() == 0)
            shifted.rect.setLeft(option.rect.left() + index.data(kIndentRole).toInt() * kIndentWidth);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The base size knows nothing of the shift done in paint, so the first column asks for
        // that much more, 32 pixels at indent 2.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.column() == 0)
            size.rwidth() += index.data(kIndentRole).toInt() * kIndentWidth;
        return size;
    }
};

} // namespace

TListView::TListView(QWidget *parent, const QString &name) : QTreeWidget(parent) {
    setObjectName(name);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // The view may then take one row's height for the whole list, so rows must not differ in
    // height.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A new tree widget has one column already; starting from none keeps the count equal to
    // captions_.
    setColumnCount(0);
    header()->setStretchLastSection(false);
    setItemDelegate(new IndentDelegate(this));
    // The callback is looked up at each change, so it can be assigned after construction. It also
    // runs for selections made by code, such as SetItemIndex.
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (OnSelectItem)
            OnSelectItem(this);
    });
}

// captions_ keeps the untranslated captions, and the full set of labels is translated again on
// each call. The width is set last because the column has to exist first.
void TListView::AddColumn(const QString &englishCaption, int width) {
    captions_ << englishCaption;
    setColumnCount(int(captions_.size()));
    QStringList shown;
    for (const QString &caption : captions_)
        shown << Translate(caption);
    setHeaderLabels(shown);
    setColumnWidth(int(captions_.size()) - 1, width);
}

void TListView::SetShowColumnHeaders(bool on) {
    setHeaderHidden(!on);
}

void TListView::SetMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                        : QAbstractItemView::SingleSelection);
}

// Throws EListError instead of returning null, so callers use the result without a check.
QTreeWidgetItem *TListView::Row(int index) const {
    if (index < 0 || index >= topLevelItemCount())
        throw EListError(index);
    return topLevelItem(index);
}

// The row goes to the end, so its index is the new count less one: with three rows present, the
// result is 3.
int TListView::AddItem(const QStringList &texts, intptr_t data) {
    Insert(topLevelItemCount(), texts, data);
    return topLevelItemCount() - 1;
}

void TListView::Insert(int index, const QStringList &texts, intptr_t data) {
    // An index equal to the count is valid here, unlike in Row(), and appends.
    if (index < 0 || index > topLevelItemCount())
        throw EListError(index);
    // Texts beyond the last column are cut off; the lower bound of one keeps the first text even
    // before a column is added.
    auto *item = new QTreeWidgetItem(texts.mid(0, std::max(1, columnCount())));
    // Stored as a 64-bit integer, the type ItemData reads back, so a pointer-sized value survives.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(data));
    insertTopLevelItem(index, item);
}

// A tree item takes itself out of its widget when destroyed, so no separate removal is needed.
// Later rows move down by one index.
void TListView::Delete(int index) {
    delete Row(index);
}

void TListView::Clear() {
    clear();
}

QString TListView::SubItem(int index, int column) const {
    return Row(index)->text(column);
}

void TListView::SetSubItem(int index, int column, const QString &text) {
    Row(index)->setText(column, text);
}

intptr_t TListView::ItemData(int index) const {
    return intptr_t(Row(index)->data(0, Qt::UserRole).toLongLong());
}

void TListView::SetItemData(int index, intptr_t data) {
    Row(index)->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

// Gives the lowest selected row, not the current one: with rows 2 and 5 selected the result is 2,
// and -1 with none.
int TListView::ItemIndex() const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            return i;
    return -1;
}

void TListView::SetItemIndex(int index) {
    // A negative index means no selection, so the -1 from ItemIndex can be passed back; one past
    // the end throws in Row().
    if (index < 0) {
        clearSelection();
        return;
    }
    setCurrentItem(Row(index), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TListView::Selected(int index) const {
    return Row(index)->isSelected();
}

void TListView::SetSelected(int index, bool on) {
    Row(index)->setSelected(on);
}

int TListView::SelCount() const {
    return int(selectedItems().size());
}

void TListView::mouseDoubleClickEvent(QMouseEvent *event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    // A double click on the empty area below the rows gives no callback.
    if (itemAt(event->pos()) && OnDblClick)
        OnDblClick(this);
}

// Returns 0 for no box, 1 for an unchecked and 2 for a checked one. A row has no box until
// SetChecked has given it a state.
int TListView::StateImage(int index) const {
    QVariant state = Row(index)->data(0, Qt::CheckStateRole);
    if (!checkBoxes_ || !state.isValid())
        return 0;
    return state.toInt() == Qt::Checked ? 2 : 1;
}

// With check boxes off this does nothing, and the index is not checked either.
void TListView::SetChecked(int index, bool on) {
    if (checkBoxes_)
        Row(index)->setData(0, Qt::CheckStateRole, on ? Qt::Checked : Qt::Unchecked);
}

// Icons are picked when SetItemImage runs, so the images have to be set before the rows refer to
// them.
void TListView::SetImages(const std::vector<QIcon> &images) {
    images_ = images;
}

// The number is stored even when no image has it; the row then shows no icon, but ItemImage still
// returns the number.
void TListView::SetItemImage(int index, int image) {
    QTreeWidgetItem *row = Row(index);
    row->setData(0, kImageRole, image);
    row->setIcon(0, image >= 0 && size_t(image) < images_.size() ? images_[size_t(image)]
                                                                  : QIcon());
}

int TListView::ItemImage(int index) const {
    QVariant image = Row(index)->data(0, kImageRole);
    return image.isValid() ? image.toInt() : -1;
}

void TListView::SetIndent(int index, int indent) {
    // Clamped at zero so that the delegate never moves a cell to the left.
    Row(index)->setData(0, kIndentRole, std::max(indent, 0));
}

int TListView::Indent(int index) const {
    return Row(index)->data(0, kIndentRole).toInt();
}

QRect TListView::CellRect(int index, int column) const {
    return visualRect(indexFromItem(Row(index), column));
}

// Repeats the shift of IndentDelegate::paint before asking the style for the box, so both must
// change together.
QRect TListView::CheckRect(int index) const {
    QModelIndex model = indexFromItem(Row(index), 0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(model);
    option.rect.setLeft(option.rect.left() + Indent(index) * kIndentWidth);
    option.index = model;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    QRect check = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    // Everything left of the box belongs to it as well.
    check.setLeft(visualRect(model).left());
    return check;
}

TListView::HitInfo TListView::HitTest(const QPoint &point) const {
    HitInfo hit;
    QModelIndex model = indexAt(point);
    if (!model.isValid())
        return hit;
    hit.item = indexOfTopLevelItem(itemFromIndex(model));
    hit.column = model.column();
    // The tests run from cheap to costly, and CheckRect is asked only for a row with a box.
    // Comparing the right edge is enough, since indexAt has already settled the row.
    hit.onStateIcon = checkBoxes_ && hit.column == 0 && StateImage(hit.item) != 0 &&
                      point.x() <= CheckRect(hit.item).right();
    return hit;
}

// Qt asks here what an input event does to the selection, before it is changed, so OnSelChanging
// still sees the old one. Changes without an event pass through unannounced.
QItemSelectionModel::SelectionFlags TListView::selectionCommand(const QModelIndex &index,
                                                                const QEvent *event) const {
    QItemSelectionModel::SelectionFlags flags = QTreeWidget::selectionCommand(index, event);
    if (!event || pressOnCheck_)
        return pressOnCheck_ ? QItemSelectionModel::NoUpdate : flags;
    // Empty space counts as -1, which equals ItemIndex() when nothing is selected, so such a click
    // announces no change.
    int row = index.isValid() ? indexOfTopLevelItem(itemFromIndex(index)) : -1;
    if (row != ItemIndex() && flags != QItemSelectionModel::NoUpdate && OnSelChanging)
        OnSelChanging(const_cast<TListView *>(this));
    return flags;
}

void TListView::mousePressEvent(QMouseEvent *event) {
    // A press on a check box leaves the selection as it is.
    HitInfo hit = HitTest(event->position().toPoint());
    // The base class calls selectionCommand during the press, so the flag is set just around that
    // call; left on, it would block later selection changes.
    pressOnCheck_ = event->button() == Qt::LeftButton && hit.onStateIcon;
    QTreeWidget::mousePressEvent(event);
    pressOnCheck_ = false;
}

void TListView::mouseReleaseEvent(QMouseEvent *event) {
    QTreeWidget::mouseReleaseEvent(event);
    // Also called for a release over empty space; the receiver can pass the point to HitTest.
    if (event->button() == Qt::LeftButton && OnItemClick)
        OnItemClick(this, event->position().toPoint());
}

void TListView::keyPressEvent(QKeyEvent *event) {
    uint16_t key = VirtualKeyFromQt(event->key());
    // The callback can set key to 0 to consume the press, which then never reaches the list's own
    // navigation. Keys without a virtual code skip the callback.
    if (OnKeyDown && key) {
        OnKeyDown(this, key);
        if (key == 0)
            return;
    }
    QTreeWidget::keyPressEvent(event);
}

// Accepts "check #2", "click #2 1", "dblclick " with a row, or plain rows to select. A row is "#"
// and its index, or the text of its first column.
bool TListView::ScriptSet(const QString &value, QString *error) {
    const bool check = value.startsWith(QLatin1String("check "));
    const bool click = value.startsWith(QLatin1String("click "));
    if (check || click) {
        // Both command words take six characters with their blank, hence the 6.
        QStringList words = value.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool isNumber = false;
        int row = words.value(0).startsWith(QLatin1Char('#')) ? words[0].mid(1).toInt(&isNumber)
                                                              : -1;
        // A missing column becomes 0.
        int column = click ? words.value(1).toInt() : 0;
        if (!isNumber || row < 0 || row >= topLevelItemCount())
            return Fail(error, QStringLiteral("no row \"%1\"").arg(words.value(0)));
        if (column < 0 || column >= columnCount())
            return Fail(error, QStringLiteral("no column %1").arg(column));
        if (!isEnabled())
            return Fail(error, QStringLiteral("the list is disabled"));
        if (check && StateImage(row) == 0)
            return Fail(error, QStringLiteral("row %1 has no check box").arg(row));
        // The point lies where a user would click, so a handler that runs HitTest on it finds the
        // check box or cell meant.
        QPoint at = check ? CheckRect(row).center() : CellRect(row, column).center();
        // Selecting from code brings no input event, so selectionCommand stays silent and the
        // change is announced here first. A check leaves the selection alone, as a real press
        // does.
        if (click && row != ItemIndex()) {
            if (OnSelChanging)
                OnSelChanging(this);
            SetItemIndex(row);
        }
        if (OnItemClick)
            OnItemClick(this, at);
        return true;
    }
    bool doubleClick = value.startsWith(QLatin1String("dblclick "));
    QString rowsText = doubleClick ? value.mid(9) : value;
    // The bar separates rows only with multiple selection; otherwise it is part of the row's text.
    QStringList wanted =
        MultiSelect() && !doubleClick ? rowsText.split(QLatin1Char('|')) : QStringList{rowsText};
    std::vector<int> rows;
    for (const QString &one : wanted) {
        int index = -1;
        bool isNumber = false;
        if (one.startsWith(QLatin1Char('#')))
            index = one.mid(1).toInt(&isNumber);
        // A "#" not followed by a number is tried as row text, so a row named "#abc" can still be
        // found.
        if (!isNumber) {
            index = -1;
            for (int i = 0; i < topLevelItemCount() && index < 0; ++i)
                if (topLevelItem(i)->text(0) == one)
                    index = i;
        }
        // Names are resolved before the selection is touched, so an unknown row leaves it as it
        // was.
        if (index < 0 || index >= topLevelItemCount())
            return Fail(error, QStringLiteral("no row \"%1\"").arg(one));
        rows.push_back(index);
    }
    if (!isEnabled())
        return Fail(error, QStringLiteral("the list is disabled"));
    clearSelection();
    for (int row : rows)
        topLevelItem(row)->setSelected(true);
    // Without a select or clear flag this moves the current row and keeps the selection just made.
    // The list of rows has at least one entry here.
    setCurrentItem(topLevelItem(rows.back()), 0, QItemSelectionModel::Current);
    if (doubleClick && OnDblClick)
        OnDblClick(this);
    return true;
}

} // namespace forms
