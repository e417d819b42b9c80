/*
 * Draws a push button with its own colour, a picture cut from a strip and a caption, and can open
 * a menu when pressed. The setters store values and ask for a repaint, and paintEvent works out
 * the whole look from them and from the held, down, hover and enabled states. OpenMenu runs from
 * the pressed signal or the menu key; it shows the button as held while the menu is up and sets a
 * flag that SwallowClick hands out once, so that the press which opened the menu need not count as
 * a click.
 */
#include "ovforms/brv_bit_btn.h"

#include "ovforms/modal_driver.h"

#include <QBitmap>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

namespace forms {

TBRVBitBtn::TBRVBitBtn(QWidget *parent, const QString &name, const QString &caption)
    : TButton(parent, name, caption), color_(palette().color(QPalette::Button)) {
    connect(this, &QPushButton::pressed, this, [this] {
        if (menu_ && isEnabled())
            OpenMenu();
    });
}

void TBRVBitBtn::SetColor(const QColor &colour) {
    color_ = colour;
    update();
}

void TBRVBitBtn::SetBitmap(const QPixmap &bitmap) {
    bitmap_ = bitmap;
    // A strip whose width is a whole multiple of its height is taken as square pictures: 64 x 16
    // gives 4. With 80 x 16 the count would be 5, so the earlier count stays. Because this
    // overrides the count, SetNumBitmaps has to come after SetBitmap to prevail.
    if (!bitmap.isNull() && bitmap.height() > 0 && bitmap.width() % bitmap.height() == 0) {
        int count = bitmap.width() / bitmap.height();
        if (count >= 1 && count <= 4)
            numBitmaps_ = count;
    }
    updateGeometry();
    update();
}

void TBRVBitBtn::SetNumBitmaps(int count) {
    // The lower bound also protects Image, which divides the strip's width by this count.
    numBitmaps_ = std::min(std::max(count, 1), 4);
    update();
}

void TBRVBitBtn::SetLayout(TButtonLayout layout) {
    if (layout_ != layout) {
        layout_ = layout;
        update();
    }
}

void TBRVBitBtn::SetMargin(int margin) {
    // -1 is the lowest margin accepted and centres the content; 0 and above place it from an edge.
    if (margin < -1)
        return;
    margin_ = margin;
    update();
}

void TBRVBitBtn::SetDown(bool down) {
    if (held_ != down) {
        held_ = down;
        update();
    }
}

void TBRVBitBtn::SetFlat(bool flat) {
    if (flat_ != flat) {
        flat_ = flat;
        update();
    }
}

// Reading the flag clears it, so one opened menu swallows at most one click.
bool TBRVBitBtn::SwallowClick() {
    bool swallow = swallow_;
    swallow_ = false;
    return swallow;
}

void TBRVBitBtn::OpenMenu() {
    // menuOpen_ keeps a second press or menu key from opening the menu again while it is already
    // up.
    if (!menu_ || menuOpen_)
        return;
    bool allow = true;
    // The handler may refuse by clearing allow; nothing has been changed by then, so returning
    // needs no clean-up.
    if (OnDropping)
        OnDropping(this, allow);
    if (!allow)
        return;
    menuOpen_ = true;
    swallow_ = true;
    bool wasDown = held_;
    held_ = true;
    // Paints at once, so that the held look is on screen before the menu takes over.
    repaint();
    QPoint at = mapToGlobal(rect().bottomLeft());
    ModalDriver::Instance().PopupMenu(*menu_, at);
    // The pointer may have moved while the menu was up, so hover is read afresh from its position
    // instead of relying on enter and leave events.
    hover_ = rect().contains(mapFromGlobal(QCursor::pos()));
    menuOpen_ = false;
    // Clears Qt's own down state, since the menu may have taken the mouse release that would
    // normally do it.
    setDown(false);
    // Runs after the menu call has returned, with the global point below the button's left edge
    // where the menu was placed.
    if (OnDropDown)
        OnDropDown(this, at.x(), at.y());
    held_ = wasDown;
    update();
    // A press from click() ends in a click right away; a mouse press that the menu took
    // never does, so the swallowing ends with the events of this press.
    QTimer::singleShot(0, this, [this] { swallow_ = false; });
}

void TBRVBitBtn::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Menu && menu_) {
        OpenMenu();
        return;
    }
    TButton::keyPressEvent(event);
}

void TBRVBitBtn::mouseDoubleClickEvent(QMouseEvent *event) {
    // A double click counts as a second press.
    mousePressEvent(event);
}

void TBRVBitBtn::enterEvent(QEnterEvent *event) {
    TButton::enterEvent(event);
    // The hover_ test keeps OnMouseEnter to one call per entry, and nothing lights up while some
    // widget holds the mouse grab.
    if (!isEnabled() || hover_ || QWidget::mouseGrabber())
        return;
    hover_ = true;
    if (OnMouseEnter)
        OnMouseEnter(this);
    repaint();
}

void TBRVBitBtn::leaveEvent(QEvent *event) {
    TButton::leaveEvent(event);
    if (!isEnabled() || !hover_)
        return;
    hover_ = false;
    if (OnMouseExit)
        OnMouseExit(this);
    update();
}

QPixmap TBRVBitBtn::Image(int state) const {
    if (bitmap_.isNull())
        return {};
    int width = bitmap_.width() / numBitmaps_;
    // A state without a picture of its own falls back to the first. With 64 x 16 and four
    // pictures, state 3 copies the 16 columns from x = 48; with two pictures it copies from x = 0.
    int index = state < numBitmaps_ ? state : 0;
    QPixmap image = bitmap_.copy(index * width, 0, width, bitmap_.height());
    // The lower-left pixel is the transparent colour.
    QImage pixels = image.toImage();
    QColor transparent = pixels.pixelColor(0, pixels.height() - 1);
    image.setMask(image.createMaskFromColor(transparent, Qt::MaskInColor));
    // A strip with a single picture has none for the disabled state, so a grey one is made. This
    // follows the masking and keeps each pixel's alpha, so the transparent background stays
    // transparent.
    if (state == 1 && numBitmaps_ < 2) {
        QImage grey = image.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < grey.height(); ++y) {
            for (int x = 0; x < grey.width(); ++x) {
                QColor c = grey.pixelColor(x, y);
                int g = qGray(c.rgb());
                grey.setPixelColor(x, y, QColor(g, g, g, c.alpha()));
            }
        }
        image = QPixmap::fromImage(grey);
    }
    return image;
}

QSize TBRVBitBtn::sizeHint() const {
    // Hints the size the button already has, so a layout that asks is told to keep the size set on
    // it.
    return size().isValid() ? size() : TButton::sizeHint();
}

void TBRVBitBtn::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QRect area = rect();
    const bool pressed = held_ || isDown();
    const int bevel = flat_ ? 2 : 4;
    QStyleOptionButton option;
    option.initFrom(this);
    option.palette.setColor(QPalette::Button, color_);
    if (pressed) {
        option.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
        // The style may paint the panel in its own colour, so the inside is filled again, leaving
        // a rim of two pixels for the bevel.
        painter.fillRect(area.adjusted(2, 2, -2, -2), color_);
    } else if (flat_ && hover_) {
        painter.fillRect(area, color_);
        style()->drawPrimitive(QStyle::PE_FrameButtonBevel, &option, &painter, this);
    } else if (flat_) {
        painter.fillRect(area, color_);
    } else {
        if (hasFocus()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawRect(area.adjusted(0, 0, -1, -1));
            // Shrinks the panel by a pixel on each side so that it doesn't cover the focus frame
            // just drawn.
            option.rect = area.adjusted(1, 1, -1, -1);
        }
        option.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
        painter.fillRect(option.rect.adjusted(2, 2, -2, -2), color_);
    }
    QRect content = area.adjusted(bevel / 2, bevel / 2, -bevel / 2, -bevel / 2);
    if (pressed)
        content.translate(1, 1);
    if (hasFocus() && !flat_) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = content;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    int inset = std::max(margin_, 0) + 2;
    content.adjust(inset, inset, -inset, -inset);

    // The picture order in the strip is normal, disabled, pressed, held. Disabled wins over the
    // rest, and held over pressed, so an open menu shows picture 3.
    int state = !isEnabled() ? 1 : held_ ? 3 : isDown() ? 2 : 0;
    QPixmap image = Image(state);
    QString caption = text();
    QFontMetrics metrics = painter.fontMetrics();
    QSize textSize = caption.isEmpty() ? QSize() : metrics.size(Qt::TextShowMnemonic, caption);
    const int spacing = image.isNull() || caption.isEmpty() ? 0 : 4;
    bool horizontal = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    // Side by side, widths add up and the larger height counts; stacked, the reverse. A 16 x 16
    // picture left of a 40 x 13 caption takes 16 + 4 + 40 = 60 by 16.
    QSize total = horizontal ? QSize(image.width() + spacing + textSize.width(),
                                     std::max(image.height(), textSize.height()))
                             : QSize(std::max(image.width(), textSize.width()),
                                     image.height() + spacing + textSize.height());
    QPoint origin = content.center() - QPoint(total.width() / 2, total.height() / 2);
    if (margin_ >= 0) {
        // A margin places the content from the edge on the picture's side.
        switch (layout_) {
        case blGlyphLeft:
            origin.setX(content.left());
            break;
        case blGlyphRight:
            origin.setX(content.right() - total.width());
            break;
        case blGlyphTop:
            origin.setY(content.top());
            break;
        case blGlyphBottom:
            origin.setY(content.bottom() - total.height());
            break;
        }
    }
    QRect imageRect, textRect;
    // The left and right cases settle only the horizontal places; the tops are corrected after the
    // switch.
    switch (layout_) {
    case blGlyphLeft:
        imageRect = QRect(origin, image.size());
        textRect = QRect(origin + QPoint(image.width() + spacing, 0), textSize);
        break;
    case blGlyphRight:
        textRect = QRect(origin, textSize);
        imageRect = QRect(origin + QPoint(textSize.width() + spacing, 0), image.size());
        break;
    case blGlyphTop:
        imageRect = QRect(origin + QPoint((total.width() - image.width()) / 2, 0), image.size());
        textRect =
            QRect(origin + QPoint((total.width() - textSize.width()) / 2, image.height() + spacing),
                  textSize);
        break;
    case blGlyphBottom:
        textRect = QRect(origin + QPoint((total.width() - textSize.width()) / 2, 0), textSize);
        imageRect =
            QRect(origin + QPoint((total.width() - image.width()) / 2, textSize.height() + spacing),
                  image.size());
        break;
    }
    if (horizontal) {
        // Centres the lower of the two against the higher: in a total height of 16, a caption 13
        // high moves down by (16 - 13) / 2 = 1.
        imageRect.moveTop(origin.y() + (total.height() - image.height()) / 2);
        textRect.moveTop(origin.y() + (total.height() - textSize.height()) / 2);
    }
    if (!image.isNull())
        painter.drawPixmap(imageRect.topLeft(), image);
    if (!caption.isEmpty()) {
        if (isEnabled()) {
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(textRect, Qt::TextShowMnemonic, caption);
        } else {
            painter.setPen(palette().color(QPalette::Light));
            // The light copy, one pixel down and right, must come first so that the dark text lies
            // over it and the caption looks engraved.
            painter.drawText(textRect.translated(1, 1), Qt::TextShowMnemonic, caption);
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawText(textRect, Qt::TextShowMnemonic, caption);
        }
    }
}

} // namespace forms
