// TBRVBitBtn: a push button with a picture and a caption, a face colour of its own, a flat
// look with hot tracking, a held-down state set by the program, and an optional drop-down
// menu that opens under the button on a press or the menu key.
#pragma once
#include "ovforms/controls.h"

#include <QMenu>
#include <QPixmap>
#include <QPointer>

namespace forms {

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class OVFORMS_API TBRVBitBtn : public TButton {
    Q_OBJECT
public:
    TBRVBitBtn(QWidget *parent, const QString &name, const QString &caption = {});

    QColor Color() const { return color_; }
    void SetColor(const QColor &colour);
    // 1 to 4 images of equal width side by side: up, disabled, pressed, held. A bitmap whose
    // width is a whole multiple (1 to 4) of its height sets NumBitmaps to that multiple.
    const QPixmap &Bitmap() const { return bitmap_; }
    void SetBitmap(const QPixmap &bitmap);
    int NumBitmaps() const { return numBitmaps_; }
    void SetNumBitmaps(int count); // above 4 is taken as 4
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout layout);
    int Margin() const { return margin_; }
    void SetMargin(int margin); // -1 centres; below -1 is ignored
    bool Down() const { return held_; }
    void SetDown(bool down);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    bool HotTrack = false;
    QColor HighlightColor = QColor(0, 0, 255);
    Qt::Alignment Alignment = Qt::AlignCenter;
    QMenu *DropDownMenu() const { return menu_; }
    void SetDropDownMenu(QMenu *menu) { menu_ = menu; }
    bool MenuOpen() const { return menuOpen_; }
    bool PointerOver() const { return hover_; }

    // Opens the drop-down menu as a press does.
    void OpenMenu();

    TEvent<TObject *, bool &> OnDropping;
    TEvent<TObject *, int, int> OnDropDown;
    TNotifyEvent OnMouseEnter, OnMouseExit;

    QSize sizeHint() const override;

protected:
    bool SwallowClick() override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPixmap Image(int state) const;
    QColor color_;
    QPixmap bitmap_;
    int numBitmaps_ = 1;
    TButtonLayout layout_ = blGlyphRight;
    int margin_ = 0;
    bool held_ = false;
    bool flat_ = false;
    bool hover_ = false;
    bool menuOpen_ = false;
    bool swallow_ = false;
    QPointer<QMenu> menu_;
};

} // namespace forms
