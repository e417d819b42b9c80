// The viewer's small dialogs: Preferences, Close Grids, Grid Extents, the splash window and
// the colour dialog with a caption of its own.
#pragma once
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ovforms/dialogs.h"
#include "ovforms/property_sheet.h"

class QTimer;

namespace kestrane {

class CKsDoc;
struct GridLayer;

class CKsPreferencesDlg : public forms::CDialog {
public:
    CKsPreferencesDlg(CKsDoc &doc, QWidget *owner = nullptr);
    forms::TLabel *RefreshLabel, *RefreshUnits, *PrecisionLabel, *PrecisionUnits;
    forms::TEdit *RefreshTime;              // 1117
    forms::TEdit *Precision;                // 1237
    forms::TCheckBox *UpdateWhileRendering; // 1239
    forms::TButton *OkButton, *CancelButton;

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    // An integer from low to high, else the message and the focus back on the field.
    bool CheckInteger(forms::TEdit *edit, int low, int high, int *value);
    CKsDoc &doc_;
};

class CKsCloseGridsDlg : public forms::CDialog {
public:
    CKsCloseGridsDlg(std::vector<GridLayer> &grids, QWidget *owner = nullptr);
    forms::TListBox *GridList; // 1002
    forms::TButton *OkButton, *CancelButton;

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    std::vector<GridLayer> &grids_;
};

class CKsGridExtentsDlg : public forms::CDialog {
public:
    CKsGridExtentsDlg(const GridLayer &grid, int precision, QWidget *owner = nullptr);
    forms::TEdit *XMin, *XMax, *XUnits, *YMin, *YMax, *YUnits, *ZMin, *ZMax; // 1188..1195
    forms::TLabel *XLabel, *YLabel, *ZLabel, *MinLabel, *MaxLabel, *UnitsLabel;
    forms::TButton *OkButton;

protected:
    void OnOK() override;

private:
    forms::TEdit *Field(const QString &name, int x, int y, const QString &text);
};

// The splash window of the start: shown by the main frame when enabled, closed by its timer,
// a mouse button or a key.
class CKsSplashWnd : public QWidget {
public:
    static void EnableSplashScreen(bool enable);
    static bool Enabled();
    static void ShowSplashScreen(QWidget *owner);
    // True when the event closed the splash (it then goes no further).
    static bool PreTranslateAppMessage(QEvent *event);
    static CKsSplashWnd *Current();
    void HideSplashScreen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit CKsSplashWnd(QWidget *owner);
    QPixmap picture_;
    QTimer *timer_;
};

// The colour dialog with a caption given at construction.
class CTitledColourDialog : public forms::TColorDialog {
public:
    explicit CTitledColourDialog(const QString &caption = {}, forms::TColor initial = 0,
                                 QWidget *owner = nullptr);
};

} // namespace kestrane
