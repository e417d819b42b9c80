#include "about_form.h"

namespace ovdesk {

namespace {
constexpr int kClientWidth = 420;
constexpr int kSplashHeight = 293;
constexpr int kDialogHeight = 304;

// A shown dialog-bordered form keeps a fixed size; a new form of the box sets its own.
void Resize(QWidget *form, int height) {
    form->setMinimumSize(0, 0);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form->resize(kClientWidth, height);
}
} // namespace

TovAbout::TovAbout(QWidget *owner) : TForm(owner, "ovAbout") {
    SetPosition(forms::poScreenCenter);
    ProductLabel = new forms::TLabel(this, "ProductLabel", "Ovrelle 3.0");
    ProductLabel->setGeometry(16, 16, kClientWidth - 32, 24);
    OKButton = new forms::TButton(this, "OKButton", "OK");
    OKButton->ModalResult = forms::mrOk;
    OKButton->SetDefault(true);
    OKButton->SetCancel(true);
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
