/*
 * Paints the stop list's rows with colours from a shared table: a swatch in column 0,
 * right-aligned text in the others.
 */
#include "owner_drawn_rows.h"

#include "bar_palette.h"

#include <QPainter>

namespace hue {

// The table is borrowed and read at each paint, so it must outlive the delegate.
OwnerDrawnRows::OwnerDrawnRows(QObject* parent, const std::vector<QRgb>* shown)
    : QStyledItemDelegate(parent), shown_(shown) {}

// Entries past the end of the table come out white, so a short table is harmless.
QColor OwnerDrawnRows::Entry(size_t entry) const {
    return entry < shown_->size() ? QColor::fromRgb((*shown_)[entry]) : QColor(Qt::white);
}

void OwnerDrawnRows::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, Entry(selected ? kRowHighlight : kRowWindow));
    if (index.column() == 0) {
        painter->fillRect(RowSwatch(option.rect), Entry(size_t(kRowFirstStop + index.row())));
    } else {
        painter->setPen(Entry(selected ? kRowHighlightText : kRowWindowText));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
    }
    painter->restore();
}

}  // namespace hue
