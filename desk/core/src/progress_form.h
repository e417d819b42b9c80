// The one progress window that every long computation of the system shares: a caption
// line, a gauge from 0 to 100, Cancel, and the percentage in the tray icon's tip.
//
// Computations report through ovUpdateProgress (the system's ProgressCallback); ovdesk's own
// tools show the window around their library calls:
//
//   ShowProgress("Calculating Triangulation");       // caption translated, window shown
//   LastResultCode = engine(..., ovUpdateProgress);  // the engine updates and may cancel
//   HideProgress();
//
// The computation runs on the host's user-interface thread, so every update takes at most
// one waiting input event of this window (its Cancel button works); input of other windows
// waits until the computation returns.
#pragma once
#include <QLabel>

#include <cstdint>
#include <string>

#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/tray_gauge.h"

namespace ovdesk {

class TProgress : public forms::TForm {
public:
    explicit TProgress(QWidget *owner);
    ~TProgress() override;

    // The caption text kept for the next show (already translated).
    void SetCaptionText(const QString &text) { captionText_ = text; }
    const QString &CaptionText() const { return captionText_; }
    // 0: the product's picture, 1: the Quillmere edition's, other values: none.
    void ShowPicture(int iconMode);
    // The picture that also goes into the tray (Quillmere edition: the second).
    void UsePictureForTray(int iconMode);

    // Takes at most one waiting input event of this window and dispatches it; a quit request
    // stays queued. Input of other windows stays queued.
    void PumpOneMessage();

    bool CancelRequested() const { return cancelRequested_; }

    // Null until the constructor makes them: the form's event filter sees events of the
    // children made before the button, and compares with it.
    QLabel *CaptionLine = nullptr; // shows texts already translated
    QLabel *Picture1 = nullptr;
    QLabel *Picture2 = nullptr;
    forms::TGauge *Gauge1 = nullptr;
    forms::TButton *CancelButton = nullptr;
    forms::TTrayIcon TrayIcon;

protected:
    void FormShow() override;
    void FormHide() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend int32_t ShowProgressWindow(TProgress *window);
    void CancelButtonClick(forms::TObject *Sender);
    // The showing step: the stored caption, the gauge at 0, no cancel, the tray at "0%".
    void ResetForShow();

    QString captionText_;
    bool cancelRequested_ = false;
    bool keyPressed_ = false;
};

// Shows the window; the showing step runs also when it was visible already. 1, or 0 for no
// window.
int32_t ShowProgressWindow(TProgress *window);

// The window of the current start (created when ovdesk is loaded and again by each start).
TProgress *ProgressWindow();
// For ovdesk's tools: the caption (English, translated here), the window shown and painted.
void ShowProgress(const std::string &englishCaption);
void HideProgress();

} // namespace ovdesk
