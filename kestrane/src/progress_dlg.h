// The modeless progress window of long operations: a bar, its percentage and Cancel, which
// only sets a flag. Moving the bar first handles every pending event, so Cancel works and
// other windows repaint meanwhile; the owner's window stays disabled while it is up.
#pragma once
#include <QPointer>
#include <QString>

#include "ovforms/property_sheet.h"

class QProgressBar;

namespace kestrane {

class CKsProgressDlg : public forms::CDialog {
public:
    // The caption of a string id (0: "Rendering Scene"), or a text.
    explicit CKsProgressDlg(int captionId = 0);
    explicit CKsProgressDlg(const QString &caption);

    // False when the window could not be made; the owner is then enabled again.
    bool Create(QWidget *owner);
    void SetRange(int lower, int upper);
    void SetStep(int step) { step_ = step; }
    int SetPos(int position);
    int StepIt();
    // Handles pending events, returns whether Cancel was pressed since the last call, and
    // forgets it.
    bool CheckCancelButton();
    void DestroyWindow();

    QString PercentText() const;
    int Position() const { return position_; }

    forms::TButton *Cancel;
    QProgressBar *Progress;
    forms::TLabel *Percent;

protected:
    void OnCancel() override { cancelled_ = true; }

private:
    void Build(const QString &caption);
    void PumpEvents();
    void UpdatePercent();

    int lower_ = 0, upper_ = 100, step_ = 10, position_ = 0;
    int shownPercent_ = 0;
    bool cancelled_ = false;
    QPointer<QWidget> disabledOwner_;
};

} // namespace kestrane
