/*
 * Draws the product artwork and lays one form out as either a splash or a dialog. The constructor
 * builds both children sets once and ends in the dialog state; MakeSplash and MakeDialog then only
 * switch border, height and the OK button, so either may follow the other.
 */
#include "about_form.h"

#include <QLinearGradient>
#include <QPainter>

namespace ovdesk {

namespace {
constexpr int kClientWidth = 420;
constexpr int kSplashHeight = 293;
constexpr int kDialogHeight = 304;

// A shown dialog-bordered form keeps a fixed size; a new form of the box sets its own.
void Resize(QWidget *form, int height) {
    // The old limits go first, because resize cannot leave the range a fixed-size form was given.
    form->setMinimumSize(0, 0);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form->resize(kClientWidth, height);
}
} // namespace

AboutArtwork::AboutArtwork(QWidget *parent) : QWidget(parent) {
    setObjectName("Artwork");
}

void AboutArtwork::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The ramp runs from the bottom left corner to the top right one.
    QLinearGradient ramp(0, height(), width(), 0);
    ramp.setColorAt(0, QColor(20, 60, 160));
    ramp.setColorAt(0.5, QColor(80, 170, 90));
    ramp.setColorAt(1, QColor(230, 200, 120));
    painter.setRenderHint(QPainter::Antialiasing);
    QPointF peak(width() * 0.7, height() * 0.45);
    // The largest ring comes first so that smaller ones stay visible on top; opacity falls from
    // 0.30 at ring 9 to 0.14 at ring 1.
    for (int ring = 9; ring >= 1; --ring) {
        painter.setBrush(QBrush(ramp));
        painter.setOpacity(0.12 + ring * 0.02);
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.drawEllipse(peak, ring * width() / 22.0, ring * height() / 16.0);
    }
}

TovAbout::TovAbout(QWidget *owner) : TForm(owner, "ovAbout") {
    SetPosition(forms::poScreenCenter);
    setStyleSheet("background: white");
    Artwork = new AboutArtwork(this);
    Artwork->setGeometry(0, 0, kClientWidth, kSplashHeight);
    // The texts and the button stand on the picture, so they are its children.
    ProductLabel = new forms::TLabel(Artwork, "ProductLabel", "Ovrelle 3.0");
    ProductLabel->setGeometry(16, 16, kClientWidth - 32, 24);
    BuildLabel = new forms::TLabel(Artwork, "BuildLabel", "   Build 3.0.0.019");
    BuildLabel->setAlignment(Qt::AlignCenter);
    BuildLabel->setGeometry(0, kSplashHeight - 60, kClientWidth, 20);
    OKButton = new forms::TButton(Artwork, "OKButton", "OK");
    OKButton->ModalResult = forms::mrOk;
    OKButton->SetDefault(true);
    OKButton->SetCancel(true);
    // The top edge is 304 - 40 = 264 and the bottom edge 292, just inside the artwork's 293
    // pixels, which would clip a lower button.
    OKButton->setGeometry(kClientWidth - 96, kDialogHeight - 40, 80, 28);
    MakeDialog();
}

void TovAbout::MakeSplash() {
    SetBorderStyle(forms::bsNone);
    Resize(this, kSplashHeight);
    OKButton->hide();
}

void TovAbout::MakeDialog() {
    SetBorderStyle(forms::bsDialog);
    Resize(this, kDialogHeight);
    OKButton->show();
}

} // namespace ovdesk
