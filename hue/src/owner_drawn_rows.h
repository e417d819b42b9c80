// The stop list's rows on a display with a palette: drawn by the control from its row
// palette (window, window text, highlight, highlight text, one entry per stop) as the
// display shows it, each swatch a rectangle inset by 15% of its cell.
#pragma once

#include <QRgb>
#include <QStyledItemDelegate>

#include <vector>

namespace hue {

class OwnerDrawnRows : public QStyledItemDelegate {
public:
    // shown: the row palette as realised, kept by the control.
    OwnerDrawnRows(QObject* parent, const std::vector<QRgb>* shown);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QColor Entry(size_t entry) const;
    const std::vector<QRgb>* shown_;
};

}  // namespace hue
