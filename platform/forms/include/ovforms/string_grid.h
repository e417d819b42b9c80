// String grids over QTableWidget. TStringGrid keeps the framework's addressing: Cells(col,
// row) with the fixed rows and columns (default one each) as ordinary cells drawn in the
// button face and never edited. TAdvStringGrid adds the three row operations.
#pragma once
#include "ovforms/vcl.h"

#include <QTableWidget>

namespace forms {

enum TGridOption : unsigned { goEditing = 0x1, goRowSelect = 0x2 };

class OVFORMS_API TStringGrid : public QTableWidget, public Scriptable {
    Q_OBJECT
public:
    TStringGrid(QWidget *parent, const QString &name);

    int ColCount() const { return columnCount(); }
    void SetColCount(int count) { setColumnCount(count); }
    int RowCount() const { return rowCount(); }
    void SetRowCount(int count) { setRowCount(count); }
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);
    unsigned Options() const { return options_; }
    void SetOptions(unsigned options);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString &text);
    int Col() const { return currentColumn(); }
    int Row() const { return currentRow(); }
    void SetCol(int col) { setCurrentCell(std::max(Row(), fixedRows_), col); }
    void SetRow(int row) { setCurrentCell(row, std::max(Col(), fixedCols_)); }
    void SetColWidth(int col, int width) { setColumnWidth(col, width); }

    // "<col>,<row>" selects the cell; "<col>,<row>=<text>" edits it as the user does.
    bool ScriptSet(const QString &value, QString *error) override;

    TEvent<TObject *, int, int, bool &> OnSelectCell;
    TEvent<TObject *, int, int, const QString &> OnSetEditText;
    TNotifyEvent OnClick, OnDblClick;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class StringGridDelegate;
    bool IsFixed(int col, int row) const { return col < fixedCols_ || row < fixedRows_; }
    void UserEdited(int col, int row, const QString &text);
    int fixedCols_ = 1, fixedRows_ = 1;
    unsigned options_ = 0;
    bool reverting_ = false;
};

class OVFORMS_API TAdvStringGrid : public TStringGrid {
    Q_OBJECT
public:
    using TStringGrid::TStringGrid;
    // Grows by count; rows start .. start+count-1 then hold copies of the count rows above
    // them. A count of 0 changes nothing.
    void InsertRows(int start, int count);
    // Rows from start on take the texts count rows further down; then the grid shrinks.
    void RemoveRows(int start, int count);
    // Empties every cell; the counts stay.
    void ClearAll();
};

} // namespace forms
