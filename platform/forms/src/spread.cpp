/*
 * Wraps a table widget as a sheet whose columns and rows count from 1, with the column given
 * first, and converts to Qt's zero-based row and column inside. The delegate and ScriptSet both
 * consult locked_ and ownerDrawn_, so typing and scripted edits are refused for the same columns.
 * Clicks and scripted picks record the cell in col_ and row_ before a handler runs. OnEditMode
 * gets 1 before an edit and 0 after the text is stored, with a last flag that says whether the
 * text changed.
 */
#include "ovforms/spread.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace forms {

class SpreadDelegate : public QStyledItemDelegate {
public:
    explicit SpreadDelegate(TvaSpread *sheet) : QStyledItemDelegate(sheet), sheet_(sheet) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        int col = index.column() + 1, row = index.row() + 1;
        // An owner-drawn column without a handler falls through to the normal painting.
        if (sheet_->ownerDrawn_.count(col) && sheet_->OnDrawItem) {
            // Saving and restoring keeps pens, brushes or clipping set by the handler from leaking
            // into the cells painted next.
            painter->save();
            sheet_->OnDrawItem(sheet_, col, row, *painter, option.rect);
            painter->restore();
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        int col = index.column() + 1, row = index.row() + 1;
        // A null editor tells the view that the cell cannot be edited.
        if (sheet_->locked_.count(col) || sheet_->ownerDrawn_.count(col))
            return nullptr;
        before_ = index.data().toString();
        if (sheet_->OnEditMode)
            sheet_->OnEditMode(sheet_, col, row, 1, false);
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        // The base class must store the text first, since index.data() below is read as the new
        // value.
        QStyledItemDelegate::setModelData(editor, model, index);
        if (sheet_->OnEditMode)
            sheet_->OnEditMode(sheet_, index.column() + 1, index.row() + 1, 0,
                               index.data().toString() != before_);
    }

private:
    TvaSpread *sheet_;
    // Text at the start of the edit, kept for the comparison in setModelData; mutable because Qt
    // declares createEditor const.
    mutable QString before_;
};

TvaSpread::TvaSpread(QWidget *parent, const QString &name) : QTableWidget(parent) {
    setObjectName(name);
    setItemDelegate(new SpreadDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt passes the row first, while the handlers take the column first.
    connect(this, &QTableWidget::cellClicked, this, [this](int r, int c) {
        col_ = c + 1;
        row_ = r + 1;
        if (OnClick)
            OnClick(this, c + 1, r + 1);
    });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
        col_ = c + 1;
        row_ = r + 1;
        if (OnDblClick)
            OnDblClick(this, c + 1, r + 1);
    });
}

// The table has no item for a cell that was never filled. With make set, one is created and handed
// to the table, which owns it; a position outside the sheet gives nullptr either way.
QTableWidgetItem *TvaSpread::Cell(int col, int row, bool make) {
    if (col < 1 || row < 1 || col > columnCount() || row > rowCount())
        return nullptr;
    QTableWidgetItem *cell = item(row - 1, col - 1);
    if (!cell && make) {
        cell = new QTableWidgetItem;
        setItem(row - 1, col - 1, cell);
    }
    return cell;
}

QString TvaSpread::GetText(int col, int row) const {
    if (col < 1 || row < 1)
        return {};
    QTableWidgetItem *cell = item(row - 1, col - 1);
    return cell ? cell->text() : QString();
}

void TvaSpread::SetText(int col, int row, const QString &text) {
    if (QTableWidgetItem *cell = Cell(col, row, true))
        cell->setText(text);
}

QColor TvaSpread::CellBackColor(int col, int row) const {
    QTableWidgetItem *cell = col >= 1 && row >= 1 ? item(row - 1, col - 1) : nullptr;
    QBrush brush = cell ? cell->background() : QBrush();
    // A cell without a brush of its own reports the palette's base colour, which is what the view
    // shows for it.
    return brush.style() == Qt::NoBrush ? palette().color(QPalette::Base) : brush.color();
}

void TvaSpread::SetCellBackColor(int col, int row, const QColor &colour) {
    if (QTableWidgetItem *cell = Cell(col, row, true))
        cell->setBackground(colour);
}

void TvaSpread::SetColHeader(int col, const QString &text) {
    if (col < 1 || col > columnCount())
        return;
    setHorizontalHeaderItem(col - 1, new QTableWidgetItem(text));
}

void TvaSpread::SetColOwnerDrawn(int col, bool on) {
    // insert and erase return different types, so both arms are cast to void. The set is not part
    // of the model, so the repaint has to be requested.
    on ? void(ownerDrawn_.insert(col)) : void(ownerDrawn_.erase(col));
    viewport()->update();
}

// Bars editing by the user or a script; SetText still writes to a locked column. No repaint is
// needed, as painting does not look at locked_.
void TvaSpread::SetColLocked(int col, bool locked) {
    locked ? void(locked_.insert(col)) : void(locked_.erase(col));
}

void TvaSpread::InsertRow(int row) {
    // Clamps instead of refusing: in a sheet of 3 rows, 0 inserts at the top and 99 becomes 4,
    // which appends.
    insertRow(std::min(std::max(row, 1), rowCount() + 1) - 1);
}

void TvaSpread::DeleteRow(int row) {
    if (row >= 1 && row <= rowCount())
        removeRow(row - 1);
}

// Parses "col,row", so "3, 2" is column 3, row 2. col and row are written even when the result is
// false, so use them only after true.
bool TvaSpread::CellFrom(const QString &text, int *col, int *row) const {
    QStringList parts = text.split(QLatin1Char(','));
    bool okCol = false, okRow = false;
    *col = parts.value(0).trimmed().toInt(&okCol);
    *row = parts.value(1).trimmed().toInt(&okRow);
    return parts.size() == 2 && okCol && okRow && *col >= 1 && *row >= 1 && *col <= columnCount() &&
           *row <= rowCount();
}

// Accepts "2,3" to click, "2,3=abc" to click and edit, and "dblclick 2,3" to double-click column
// 2, row 3.
bool TvaSpread::ScriptSet(const QString &value, QString *error) {
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString text = value.trimmed();
    bool doubleClick = text.startsWith(QLatin1String("dblclick "));
    if (doubleClick)
        text = text.mid(9).trimmed();
    // Splits at the first equals sign, so the new text may contain more of them.
    int equals = int(text.indexOf(QLatin1Char('=')));
    int col = 0, row = 0;
    if (!CellFrom(equals < 0 ? text : text.left(equals), &col, &row))
        return fail(QStringLiteral("no cell \"%1\"").arg(text));
    if (isColumnHidden(col - 1))
        return fail(QStringLiteral("column %1 is hidden").arg(col));
    // setCurrentCell does not emit cellClicked, so the position and the click handler are dealt
    // with by hand below.
    setCurrentCell(row - 1, col - 1);
    col_ = col;
    row_ = row;
    if (doubleClick) {
        if (OnDblClick)
            OnDblClick(this, col, row);
        return true;
    }
    if (OnClick)
        OnClick(this, col, row);
    if (equals < 0)
        return true;
    // Tested after the click, so a column that cannot be edited is still selected and reported to
    // OnClick before the call fails.
    if (locked_.count(col) || ownerDrawn_.count(col))
        return fail(QStringLiteral("column %1 cannot be edited").arg(col));
    QString before = GetText(col, row);
    QString after = text.mid(equals + 1);
    if (OnEditMode)
        OnEditMode(this, col, row, 1, false);
    SetText(col, row, after);
    if (OnEditMode)
        OnEditMode(this, col, row, 0, after != before);
    return true;
}

} // namespace forms
