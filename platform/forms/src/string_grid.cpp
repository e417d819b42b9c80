/*
 * Provides a text grid addressed from zero, column first, with leading fixed cells that the
 * delegate paints and keeps from being edited, and a subclass that shifts text between rows. Typed
 * and scripted edits both end in UserEdited, which raises OnSetEditText; SetCells alone does not.
 * The option bits govern selection and editing, and are tested by the delegate and ScriptSet as
 * well as SetOptions. A handler can veto a move of the current cell, which ScriptSet detects by
 * looking at where the cell ended up.
 */
#include "ovforms/string_grid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace forms {

class StringGridDelegate : public QStyledItemDelegate {
public:
    explicit StringGridDelegate(TStringGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // Fixed cells are ordinary table cells, since Qt's own headers are hidden. Painting them
        // here leaves out the selection highlight and gives them the look of a button face.
        if (grid_->IsFixed(index.column(), index.row())) {
            painter->fillRect(option.rect, grid_->palette().color(QPalette::Button));
            painter->setPen(grid_->palette().color(QPalette::ButtonText));
            painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              index.data().toString());
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        // The edit triggers apply to the whole table, so fixed cells have to be turned away here,
        // one by one.
        if (!(grid_->Options() & goEditing) || grid_->IsFixed(index.column(), index.row()))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        // Storing comes first, so that UserEdited receives the new text from the model.
        QStyledItemDelegate::setModelData(editor, model, index);
        grid_->UserEdited(index.column(), index.row(), index.data().toString());
    }

private:
    TStringGrid *grid_;
};

TStringGrid::TStringGrid(QWidget *parent, const QString &name) : QTableWidget(5, 5, parent) {
    setObjectName(name);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(64);
    verticalHeader()->setDefaultSectionSize(24);
    setItemDelegate(new StringGridDelegate(this));
    // A table widget allows editing by default; this turns it off until goEditing is set.
    SetOptions(0);
    connect(this, &QTableWidget::cellClicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

void TStringGrid::SetFixedCols(int count) {
    fixedCols_ = std::max(count, 0);
    viewport()->update();
}

void TStringGrid::SetFixedRows(int count) {
    fixedRows_ = std::max(count, 0);
    viewport()->update();
}

// Replaces the whole set of options, so a caller that wants to add one must pass the old bits too.
void TStringGrid::SetOptions(unsigned options) {
    options_ = options;
    setSelectionBehavior(options & goRowSelect ? QAbstractItemView::SelectRows
                                               : QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(options & goEditing
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
}

QString TStringGrid::Cells(int col, int row) const {
    // Qt takes the row first, the reverse of this method's own order. A cell that was never
    // filled, or lies outside the grid, reads as empty text.
    QTableWidgetItem *cell = item(row, col);
    return cell ? cell->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString &text) {
    // Writing outside the grid is ignored and does not enlarge it.
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        return;
    QTableWidgetItem *cell = item(row, col);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, col, cell);
    }
    cell->setText(text);
}

void TStringGrid::UserEdited(int col, int row, const QString &text) {
    if (OnSetEditText)
        OnSetEditText(this, col, row, text);
}

void TStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    if (!reverting_ && current.isValid() && OnSelectCell) {
        bool canSelect = true;
        OnSelectCell(this, current.column(), current.row(), canSelect);
        // A refusal can be honoured only if there is a previous cell to return to; with none, the
        // move stands.
        if (!canSelect && previous.isValid()) {
            // Moving back enters this method again; the flag keeps OnSelectCell from being asked
            // about the return.
            reverting_ = true;
            setCurrentIndex(previous);
            reverting_ = false;
            return;
        }
    }
    QTableWidget::currentChanged(current, previous);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent *event) {
    // The view handles the event first, which may open an editor, and then OnDblClick runs. It
    // also runs for a double click outside the cells.
    QTableWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

// Accepts "1,2" to select and click column 1, row 2, and "1,2=abc" to store text there as well. A
// failure at the editing step leaves the cell selected and OnClick already called.
bool TStringGrid::ScriptSet(const QString &value, QString *error) {
    int equals = int(value.indexOf(QLatin1Char('=')));
    QString where = equals < 0 ? value : value.left(equals);
    QStringList parts = where.split(QLatin1Char(','));
    bool okCol = false, okRow = false;
    int col = parts.value(0).trimmed().toInt(&okCol);
    int row = parts.value(1).trimmed().toInt(&okRow);
    if (parts.size() != 2 || !okCol || !okRow || col < 0 || row < 0 || col >= columnCount() ||
        row >= rowCount()) {
        if (error)
            *error = QStringLiteral("no cell \"%1\"").arg(where);
        return false;
    }
    if (IsFixed(col, row)) {
        if (error)
            *error = QStringLiteral("cell %1 is fixed").arg(where);
        return false;
    }
    setCurrentCell(row, col);
    // If OnSelectCell refused, currentChanged has put the old cell back, so the position differs
    // from the one asked for.
    if (currentRow() != row || currentColumn() != col) {
        if (error)
            *error = QStringLiteral("cell %1 cannot be selected").arg(where);
        return false;
    }
    if (OnClick)
        OnClick(this);
    if (equals < 0)
        return true;
    if (!(options_ & goEditing)) {
        if (error)
            *error = QStringLiteral("the grid is not editable");
        return false;
    }
    QString text = value.mid(equals + 1);
    SetCells(col, row, text);
    // SetCells raises no event, so the handler is told here, as it is after typing.
    UserEdited(col, row, text);
    return true;
}

void TAdvStringGrid::InsertRows(int start, int count) {
    if (count <= 0)
        return;
    int oldCount = rowCount();
    setRowCount(oldCount + count);
    // Works from the bottom up so that a row is read before it is overwritten.
    for (int r = rowCount() - 1; r >= start; --r) {
        int from = r - count;
        for (int c = 0; c < columnCount(); ++c)
            SetCells(c, r, from >= 0 ? Cells(c, from) : QString());
    }
}

void TAdvStringGrid::RemoveRows(int start, int count) {
    if (count <= 0)
        return;
    int last = rowCount() - 1;
    // Works from the top down, as the source lies below the target. With rows a, b, c, d, start 1
    // and count 2, row 1 takes d, rows 2 and 3 become empty, and cutting two rows leaves a, d.
    // Only text moves; other item properties stay at their row.
    for (int r = start; r <= last; ++r) {
        int from = r + count;
        for (int c = 0; c < columnCount(); ++c)
            SetCells(c, r, from <= last ? Cells(c, from) : QString());
    }
    // A count larger than the grid leaves zero rows instead of a negative number.
    setRowCount(std::max(rowCount() - count, 0));
}

void TAdvStringGrid::ClearAll() {
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            // Cells without an item already read as empty, so none are created. The grid keeps its
            // size, and OnSetEditText is not raised.
            if (QTableWidgetItem *cell = item(r, c))
                cell->setText(QString());
        }
    }
}

} // namespace forms
