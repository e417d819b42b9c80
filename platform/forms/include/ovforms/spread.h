// TvaSpread: the spreadsheet grid of the level, class and range tables, over QTableWidget.
// Rows and columns count from 1 (row 0 and column 0 are the headers); the current cell is
// set with Col and Row and read and written through Text, as the dialogs use the sheet.
// Columns can be hidden, given a header, a width, and drawn by the owner (OnDrawItem);
// cells carry a background colour. Editing raises OnEditMode when a cell enters edit mode
// (mode 1) and when it leaves it (mode 0, with whether the text changed).
#pragma once
#include "ovforms/vcl.h"

#include <QTableWidget>

#include <set>

class QPainter;

namespace forms {

class OVFORMS_API TvaSpread : public QTableWidget, public Scriptable {
    Q_OBJECT
public:
    TvaSpread(QWidget *parent, const QString &name);

    int MaxRows() const { return rowCount(); }
    void SetMaxRows(int rows) { setRowCount(std::max(rows, 0)); }
    int MaxCols() const { return columnCount(); }
    void SetMaxCols(int cols) { setColumnCount(std::max(cols, 0)); }

    // The current cell (1-based); Text reads and writes it.
    int Col() const { return col_; }
    void SetCol(int col) { col_ = col; }
    int Row() const { return row_; }
    void SetRow(int row) { row_ = row; }
    QString Text() const { return GetText(col_, row_); }
    void SetText(const QString &text) { SetText(col_, row_, text); }

    QString GetText(int col, int row) const;
    void SetText(int col, int row, const QString &text);
    QColor CellBackColor(int col, int row) const;
    void SetCellBackColor(int col, int row, const QColor &colour);
    void SetColHeader(int col, const QString &text);
    bool ColHidden(int col) const { return isColumnHidden(col - 1); }
    void SetColHidden(int col, bool hidden) { setColumnHidden(col - 1, hidden); }
    int ColWidth(int col) const { return columnWidth(col - 1); }
    void SetColWidth(int col, int width) { setColumnWidth(col - 1, width); }
    void SetColOwnerDrawn(int col, bool on);
    void SetColLocked(int col, bool locked);
    // Inserts an empty row before row, or deletes row (1-based).
    void InsertRow(int row);
    void DeleteRow(int row);

    // "<col>,<row>" clicks a cell, "<col>,<row>=<text>" edits it, "dblclick <col>,<row>"
    // double-clicks it.
    bool ScriptSet(const QString &value, QString *error) override;

    TEvent<TObject *, int, int> OnClick, OnDblClick;
    TEvent<TObject *, int, int, QPainter &, const QRect &> OnDrawItem;
    TEvent<TObject *, int, int, int, bool> OnEditMode;

private:
    friend class SpreadDelegate;
    QTableWidgetItem *Cell(int col, int row, bool make);
    bool CellFrom(const QString &text, int *col, int *row) const;
    std::set<int> ownerDrawn_, locked_;
    int col_ = 1, row_ = 1;
};

} // namespace forms
