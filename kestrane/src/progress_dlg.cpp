/*
 * Shows progress while the long operation keeps running on the calling thread. Create disables the
 * owner's window, SetPos and StepIt move the bar, and the operation polls CheckCancelButton to
 * learn of a Cancel. Since events are handled inside these calls, other handlers can run in the
 * middle of the operation. DestroyWindow must end it, as it enables the owner again.
 */
#include "progress_dlg.h"

#include <QCoreApplication>
#include <QProgressBar>

#include "string_table.h"

namespace kestrane {

CKsProgressDlg::CKsProgressDlg(int captionId) : forms::CDialog(nullptr, "CKsProgressDlg") {
    Build(QString::fromStdString(LoadString(captionId ? captionId : IDS_RENDERING_SCENE)));
}

CKsProgressDlg::CKsProgressDlg(const QString &caption) : forms::CDialog(nullptr, "CKsProgressDlg") {
    Build(caption);
}

void CKsProgressDlg::Build(const QString &caption) {
    SetCaption(caption);
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(300, 90);
    Progress = new QProgressBar(this);
    Progress->setObjectName("Progress");
    Progress->setTextVisible(false);
    Progress->setGeometry(10, 12, 230, 20);
    Percent = new forms::TLabel(this, "Percent", " 0 %");
    Percent->setGeometry(248, 12, 44, 20);
    Cancel = new forms::TButton(this, "Cancel", "Cancel");
    Cancel->setGeometry(110, 50, 80, 26);
    Cancel->SetCancel(true);
    Cancel->OnClick = [this](forms::TObject *) { cancelled_ = true; };
}

bool CKsProgressDlg::Create(QWidget *owner) {
    QWidget *top = owner ? owner->window() : nullptr;
    // Only a window that was enabled is remembered, so one already disabled by someone else stays
    // disabled afterwards.
    if (top && top->isEnabled()) {
        top->setEnabled(false);
        disabledOwner_ = top;
    }
    Progress->setRange(lower_, upper_);
    position_ = lower_;
    Progress->setValue(position_);
    show();
    if (!isVisible()) {
        if (disabledOwner_)
            disabledOwner_->setEnabled(true);
        disabledOwner_ = nullptr;
        return false;
    }
    return true;
}

void CKsProgressDlg::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    Progress->setRange(lower, upper);
}

void CKsProgressDlg::PumpEvents() {
    QCoreApplication::processEvents();
}

int CKsProgressDlg::SetPos(int position) {
    PumpEvents();
    int old = position_;
    position_ = position;
    Progress->setValue(position);
    UpdatePercent();
    return old;
}

int CKsProgressDlg::StepIt() {
    return SetPos(position_ + step_);
}

bool CKsProgressDlg::CheckCancelButton() {
    PumpEvents();
    bool result = cancelled_;
    // Cleared on reading, so one press is reported once and a caller that goes on can be cancelled
    // again.
    cancelled_ = false;
    return result;
}

void CKsProgressDlg::DestroyWindow() {
    if (disabledOwner_)
        disabledOwner_->setEnabled(true);
    disabledOwner_ = nullptr;
    hide();
}

void CKsProgressDlg::UpdatePercent() {
    // With the range 50 to 250, position 100 gives 50 * 100 / 200 = 25. Equal bounds give 0. Past
    // the end the value wraps, 110 showing as 10, while exactly 100 is kept.
    int percent = upper_ != lower_ ? (position_ - lower_) * 100 / (upper_ - lower_) : 0;
    if (percent != 100)
        percent %= 100;
    // The label is touched only on a change, so the initial " 0 %" stays until another percentage
    // is reached.
    if (percent == shownPercent_)
        return;
    shownPercent_ = percent;
    Percent->SetCaption(QStringLiteral("%1%").arg(percent));
}

QString CKsProgressDlg::PercentText() const {
    return Percent->text();
}

} // namespace kestrane
