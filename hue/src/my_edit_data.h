// SMyEditData: the stop list's in-place edit. A click on a value or percentile cell puts
// it over that cell with the cell's text selected while the list's vertical scroll bar is
// off. Enter gives the focus back to the list; Escape first restores the text it started
// with. Losing the focus hides it, turns the scroll bar on again and, when the text
// differs from the cell's, reports the cell as edited.
#pragma once

#include <QLineEdit>

#include <functional>

class QTableWidget;

namespace hue {

class SMyEditData : public QLineEdit {
public:
    static constexpr int kMaxText = 99;
    // edited(row, column, text) is the list's "cell edited" notification to its control.
    SMyEditData(QTableWidget* list, std::function<void(int, int, const QString&)> edited);

    // Over cell (row, column) of the list; false for a cell that cannot be edited.
    bool Begin(int row, int column);
    bool Editing() const { return row_ >= 0; }
    int Row() const { return row_; }
    int Column() const { return column_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Finish();

    QTableWidget* list_;
    std::function<void(int, int, const QString&)> edited_;
    QString started_;
    int row_ = -1, column_ = -1;
};

}  // namespace hue
