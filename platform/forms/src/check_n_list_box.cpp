/*
 * Shows a list whose rows carry check boxes in front of their text, and keeps the state behind
 * them. The records are found by item pointer, not by row number, so they stay with their item
 * when rows are inserted or sorted. A mouse press or a script command for a box ends in ClickAt,
 * which changes the record and asks for a repaint; the delegate reads the record back when it
 * paints. Rows count from 0, check columns from 1.
 */
#include "ovforms/check_n_list_box.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace forms {

// Draws the check boxes of an item and its text behind them.
class CheckNDelegate : public QStyledItemDelegate {
public:
    explicit CheckNDelegate(TCheckNListBox *list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        int w = list_->CheckWidth();
        int n = list_->NumChecks();
        int row = index.row();
        QStyle *style = list_->style();
        QStyleOptionViewItem textOption(option);
        // With w 14 and n 3 the text starts 44 pixels in, behind three boxes of 14 and a gap of 2.
        // sizeHint adds the same amount to the width, so the two must change together.
        textOption.rect.setLeft(option.rect.left() + w * n + 2);
        QStyledItemDelegate::paint(painter, textOption, index);
        for (int c = 1; c <= n; ++c) {
            QStyleOptionButton box;
            box.rect = QRect(option.rect.left() + (c - 1) * w,
                             option.rect.top() + (option.rect.height() - w) / 2, w, w);
            // This read goes through Record, so painting a row without a record can hand it the
            // spare one that Delete kept.
            int state = list_->State(row, c);
            box.state = state == 1   ? QStyle::State_On
                        : state == 2 ? QStyle::State_NoChange
                                     : QStyle::State_Off;
            if (list_->ItemEnabled(row, c))
                box.state |= QStyle::State_Enabled;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, list_);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_->fontMetrics().height());
        size.setWidth(size.width() + list_->CheckWidth() * list_->NumChecks() + 2);
        return size;
    }

private:
    TCheckNListBox *list_;
};

TCheckNListBox::TCheckNListBox(QWidget *parent, const QString &name) : TListBox(parent, name) {
    setItemDelegate(new CheckNDelegate(this));
    setUniformItemSizes(true);
    FollowFont();
}

TCheckNListBox::~TCheckNListBox() = default;

void TCheckNListBox::FollowFont() {
    // The item height follows the text "Wg" of the font.
    doItemsLayout();
}

// Side of a box and width of one column: 14 when the larger of the two heights is 16. Painting,
// size hint and ClickAt share it, so that boxes are hit where they are drawn.
int TCheckNListBox::CheckWidth() const {
    int height = fontMetrics().boundingRect(QStringLiteral("Wg")).height();
    return std::max(height, fontMetrics().height()) - 2;
}

void TCheckNListBox::changeEvent(QEvent *event) {
    TListBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FollowFont();
}

void TCheckNListBox::SetNumChecks(int count) {
    numChecks_ = count <= 0 ? 1 : std::min(count, 255);
    viewport()->update();
}

bool TCheckNListBox::HasRecord(int index) const {
    CheckIndex(index);
    return records_.count(item(index)) != 0;
}

TCheckNListBoxDataWrapper *TCheckNListBox::Record(int index) const {
    CheckIndex(index);
    auto found = records_.find(item(index));
    if (found != records_.end())
        return found->second.get();
    // A read takes the spare record when there is one, but never makes a new record.
    if (!spare_)
        return nullptr;
    TCheckNListBoxDataWrapper *record = spare_.get();
    records_[item(index)] = std::move(spare_);
    return record;
}

TCheckNListBoxDataWrapper &TCheckNListBox::RecordFor(int index) {
    if (TCheckNListBoxDataWrapper *record = Record(index))
        return *record;
    std::unique_ptr<TCheckNListBoxDataWrapper> record =
        spare_ ? std::move(spare_) : std::make_unique<TCheckNListBoxDataWrapper>();
    TCheckNListBoxDataWrapper &ref = *record;
    records_[item(index)] = std::move(record);
    return ref;
}

void TCheckNListBox::RepaintItem(int index) {
    if (index >= 0 && index < count())
        viewport()->update(visualItemRect(item(index)));
}

bool TCheckNListBox::Checked(int index, int column) const {
    TCheckNListBoxDataWrapper *record = Record(index);
    return column >= 1 && column <= 255 && record && record->state[size_t(column - 1)] == 1;
}

void TCheckNListBox::SetChecked(int index, int column, bool on) {
    if (column < 1 || column > 255)
        return;
    TCheckNListBoxDataWrapper &record = RecordFor(index);
    size_t c = size_t(column - 1);
    // State 2 counts as not on: turning it on gives 1, turning it off leaves it at 2. A disabled
    // box keeps its state here, while SetState writes it all the same.
    if (!record.enabled[c] || (record.state[c] == 1) == on)
        return;
    record.state[c] = on ? 1 : 0;
    RepaintItem(index);
}

int TCheckNListBox::State(int index, int column) const {
    TCheckNListBoxDataWrapper *record = Record(index);
    if (column < 1 || column > 255 || !record)
        return 0;
    return record->state[size_t(column - 1)];
}

void TCheckNListBox::SetState(int index, int column, int state) {
    if (column < 1 || column > 255)
        return;
    TCheckNListBoxDataWrapper &record = RecordFor(index);
    size_t c = size_t(column - 1);
    if (record.state[c] == state)
        return;
    record.state[c] = uint8_t(state);
    RepaintItem(index);
}

bool TCheckNListBox::ItemEnabled(int index, int column) const {
    TCheckNListBoxDataWrapper *record = Record(index);
    if (column < 1 || column > 255 || !record)
        return true;
    return record->enabled[size_t(column - 1)];
}

void TCheckNListBox::SetItemEnabled(int index, int column, bool on) {
    if (column < 1 || column > 255)
        return;
    RecordFor(index).enabled[size_t(column - 1)] = on;
    RepaintItem(index);
}

intptr_t TCheckNListBox::ItemData(int index) {
    // Even this read goes through RecordFor, so the row has a record afterwards and HasRecord
    // turns true.
    return RecordFor(index).data;
}

void TCheckNListBox::SetItemData(int index, intptr_t data) {
    RecordFor(index).data = data;
}

void TCheckNListBox::Delete(int index) {
    CheckIndex(index);
    // The record must leave the map before the item is destroyed: the item's address is the key,
    // and a later item at the same address would otherwise find the old states. It becomes the
    // spare for the next row that lacks one, in place of an earlier spare.
    auto found = records_.find(item(index));
    spare_.reset();
    if (found != records_.end()) {
        spare_ = std::move(found->second);
        records_.erase(found);
    }
    TListBox::Delete(index);
}

void TCheckNListBox::Clear() {
    // A spare left by an earlier Delete stays and can go to a row added afterwards.
    records_.clear();
    TListBox::Clear();
}

void TCheckNListBox::ClickAt(int index, int x) {
    if (index < 0 || index >= count())
        return;
    // With w 14, x 14 gives (14 + 13) / 14 = 1 and x 15 gives 28 / 14 = 2.
    int w = CheckWidth();
    // Offset x lies in column c when (c - 1) w < x <= c w; offset 0 counts as column 1.
    int column = x <= 0 ? 1 : (x + w - 1) / w;
    if (w <= 0 || column > numChecks_)
        return;
    if (!ItemEnabled(index, column))
        return;
    TCheckNListBoxDataWrapper &record = RecordFor(index);
    uint8_t &state = record.state[size_t(column - 1)];
    state = state == 1 ? 0 : 1;
    RepaintItem(index);
    if (OnClickCheck)
        OnClickCheck(this, index, column);
}

void TCheckNListBox::mousePressEvent(QMouseEvent *event) {
    // The base class comes first and may run OnClick, so the item is looked up afterwards, in the
    // list as the handler left it.
    TListBox::mousePressEvent(event);
    QListWidgetItem *under = itemAt(event->position().toPoint());
    if (!under)
        return;
    int index = row(under);
    // Measured from the item's left edge, not the viewport's, so the columns still fit when the
    // list is scrolled sideways.
    ClickAt(index, int(event->position().x()) - visualItemRect(under).left());
}

bool TCheckNListBox::ScriptSet(const QString &value, QString *error) {
    // "#3:2" is row 3, column 2: the colon stands at 2, mid(1, 1) is "3" and mid(3) is "2". Values
    // of another form go to the list box, which selects rows.
    int colon = int(value.indexOf(QLatin1Char(':')));
    if (value.startsWith(QLatin1Char('#')) && colon > 0) {
        bool okItem = false, okColumn = false;
        int index = value.mid(1, colon - 1).toInt(&okItem);
        int column = value.mid(colon + 1).toInt(&okColumn);
        if (!okItem || !okColumn || index < 0 || index >= count() || column < 1 ||
            column > numChecks_) {
            if (error)
                *error = QStringLiteral("no check box %1").arg(value);
            return false;
        }
        if (!ItemEnabled(index, column)) {
            if (error)
                *error = QStringLiteral("check box %1 is disabled").arg(value);
            return false;
        }
        // One pixel past the column's left edge, as the edge itself belongs to the column before:
        // column 2 with a width of 14 gives 15, which ClickAt turns back into 2.
        ClickAt(index, (column - 1) * CheckWidth() + 1);
        return true;
    }
    return TListBox::ScriptSet(value, error);
}

} // namespace forms
