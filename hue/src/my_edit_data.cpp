#include "my_edit_data.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableWidget>

namespace hue {

SMyEditData::SMyEditData(QTableWidget* list, std::function<void(int, int, const QString&)> edited)
    : QLineEdit(list->viewport()), list_(list), edited_(std::move(edited)) {
    setObjectName(QStringLiteral("SMyEditData"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFrame(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setMaxLength(kMaxText);
    hide();
}

bool SMyEditData::Begin(int row, int column) {
    // A click elsewhere ends the edit under way, also where no focus change is delivered.
    Finish();
    if (row < 0 || row >= list_->rowCount() || (column != 1 && column != 2))
        return false;
    const QTableWidgetItem* item = list_->item(row, column);
    row_ = row;
    column_ = column;
    started_ = item ? item->text() : QString();
    setGeometry(list_->visualRect(list_->model()->index(row, column)));
    setText(started_);
    selectAll();
    list_->verticalScrollBar()->setEnabled(false);
    show();
    raise();
    setFocus(Qt::MouseFocusReason);
    return true;
}

void SMyEditData::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter || event->key() == Qt::Key_Escape) {
        if (!enter)
            setText(started_);
        // The edit ends with the focus it gives away, also where no focus change is
        // delivered (a window that is not active).
        list_->setFocus(Qt::OtherFocusReason);
        Finish();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SMyEditData::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    Finish();
}

void SMyEditData::Finish() {
    if (row_ < 0)
        return;
    const int row = row_, column = column_;
    row_ = column_ = -1;
    hide();
    list_->verticalScrollBar()->setEnabled(true);
    const QTableWidgetItem* item = list_->item(row, column);
    const QString text = this->text();
    if (text != (item ? item->text() : QString()))
        edited_(row, column, text);
}

}  // namespace hue
