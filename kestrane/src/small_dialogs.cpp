/*
 * Builds the viewer's modal forms and its splash window. The dialogs lay out their controls in
 * their constructors; Preferences and Close Grids fill them in OnInitDialog and touch the
 * document's settings or the caller's grid vector in OnOK, so Cancel has nothing to undo. Grid
 * Extents formats its numbers while it is built and keeps no reference to the grid. The splash
 * window is tracked by a guarded pointer shared by the static functions, and it closes by its
 * timer or by a click or key that PreTranslateAppMessage is given.
 */
#include "small_dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "ks_doc.h"
#include "ovwin/message_box.h"

namespace kestrane {

namespace {

void Warn(QWidget *owner, const QString &text) {
    win::MessageBox(owner, text.toStdString(), "Kestrane", win::MB_ICONWARNING);
}

// Off until EnableSplashScreen(true) is called. That has to come before ShowSplashScreen, because
// a call made while this is false shows nothing and is not remembered.
bool gSplashEnabled = false;
// QPointer turns null by itself once Qt deletes the window. That null is what lets
// ShowSplashScreen make a new one and PreTranslateAppMessage pass events on.
QPointer<CKsSplashWnd> gSplash;

} // namespace

// --- Preferences ---------------------------------------------------------------------------

CKsPreferencesDlg::CKsPreferencesDlg(CKsDoc &doc, QWidget *owner)
    : forms::CDialog(owner, "CKsPreferencesDlg"), doc_(doc) {
    SetCaption("Preferences");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(30021);
    SetClientSize(330, 140);
    RefreshLabel = new forms::TLabel(this, "RefreshLabel", "&Refresh Time:");
    RefreshLabel->setGeometry(10, 14, 90, 20);
    RefreshTime = new forms::TEdit(this, "RefreshTime");
    RefreshTime->setGeometry(105, 12, 80, 22);
    RefreshUnits = new forms::TLabel(this, "RefreshUnits", "milliseconds");
    RefreshUnits->setGeometry(192, 14, 100, 20);
    RefreshLabel->SetFocusControl(RefreshTime);
    PrecisionLabel = new forms::TLabel(this, "PrecisionLabel", "&Precision:");
    PrecisionLabel->setGeometry(10, 44, 90, 20);
    Precision = new forms::TEdit(this, "Precision");
    Precision->setGeometry(105, 42, 80, 22);
    PrecisionUnits = new forms::TLabel(this, "PrecisionUnits", "decimal places");
    PrecisionUnits->setGeometry(192, 44, 110, 20);
    PrecisionLabel->SetFocusControl(Precision);
    UpdateWhileRendering =
        new forms::TCheckBox(this, "UpdateWhileRendering", "&Update While Rendering");
    UpdateWhileRendering->setGeometry(10, 74, 200, 22);
    OkButton = new forms::TButton(this, "OK", "OK");
    OkButton->setGeometry(150, 104, 80, 26);
    OkButton->SetDefault(true);
    CancelButton = new forms::TButton(this, "Cancel", "Cancel");
    CancelButton->setGeometry(240, 104, 80, 26);
    CancelButton->SetCancel(true);
    BindOkCancel(OkButton, CancelButton);
}

void CKsPreferencesDlg::OnInitDialog() {
    // Works on a copy, with default settings in its place when the document has none, so the
    // fields are filled either way.
    ViewerSettings s = doc_.settings ? *doc_.settings : ViewerSettings{};
    RefreshTime->SetText(QString::number(s.refreshDelay));
    Precision->SetText(QString::number(s.precision));
    UpdateWhileRendering->SetChecked(s.updateWhileRendering);
}

// Parses as long long so that a number too big for int still reaches the range test: 3000000000
// gets the "between" message, not a wrapped value. Empty text, or a number too long even for long
// long, fails the parse and gets the plain message. On failure *value is left untouched.
bool CKsPreferencesDlg::CheckInteger(forms::TEdit *edit, int low, int high, int *value) {
    bool ok = false;
    QString text = edit->Text().trimmed();
    long long v = text.toLongLong(&ok);
    if (!ok) {
        Warn(this, "Please enter an integer.");
    } else if (v < low || v > high) {
        Warn(this, QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high));
        ok = false;
    }
    if (!ok) {
        edit->setFocus();
        return false;
    }
    *value = int(v);
    return true;
}

// Both fields are checked before anything is stored, so a bad precision cannot leave a new refresh
// delay behind. The || stops at the first bad field, which gives one message at a time and leaves
// the dialog open with the focus on that field.
void CKsPreferencesDlg::OnOK() {
    int refresh = 0, precision = 0;
    if (!CheckInteger(RefreshTime, 1, 20000, &refresh) ||
        !CheckInteger(Precision, 0, 16, &precision))
        return;
    if (doc_.settings) {
        doc_.settings->refreshDelay = refresh;
        // CheckInteger has held the value to 0..16, so narrowing it to int16_t loses nothing.
        doc_.settings->precision = int16_t(precision);
        doc_.settings->updateWhileRendering = UpdateWhileRendering->Checked();
    }
    EndDialog(forms::IDOK_RESULT);
}

// --- Close Grids ---------------------------------------------------------------------------

CKsCloseGridsDlg::CKsCloseGridsDlg(std::vector<GridLayer> &grids, QWidget *owner)
    : forms::CDialog(owner, "CKsCloseGridsDlg"), grids_(grids) {
    SetCaption("Close Grids");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(260, 220);
    GridList = new forms::TListBox(this, "GridList");
    GridList->SetMultiSelect(true);
    // A click toggles an item.
    GridList->setSelectionMode(QAbstractItemView::MultiSelection);
    GridList->setGeometry(10, 10, 240, 160);
    OkButton = new forms::TButton(this, "OK", "OK");
    OkButton->setGeometry(80, 182, 80, 26);
    OkButton->SetDefault(true);
    CancelButton = new forms::TButton(this, "Cancel", "Cancel");
    CancelButton->setGeometry(170, 182, 80, 26);
    CancelButton->SetCancel(true);
    BindOkCancel(OkButton, CancelButton);
}

// Row i of the list stands for grid i + 1, because grid 0 is left out; OnOK relies on this same
// offset.
void CKsCloseGridsDlg::OnInitDialog() {
    GridList->Clear();
    // The master grid cannot be closed here.
    for (size_t i = 1; i < grids_.size(); ++i)
        GridList->AddItem(QString::fromStdString(grids_[i].BaseName()));
}

// Runs from the last row to the first, since an erase shifts the grids after it. With grids 0 to 3
// and rows 0 and 2 selected, grid 3 goes first and then grid 1; going upwards, the first erase
// would move grid 3 to index 2 and row 2 would no longer match it.
void CKsCloseGridsDlg::OnOK() {
    for (int i = GridList->Count() - 1; i >= 0; --i)
        if (GridList->Selected(i) && size_t(i) + 1 < grids_.size())
            grids_.erase(grids_.begin() + i + 1);
    EndDialog(forms::IDOK_RESULT);
}

// --- Grid Extents --------------------------------------------------------------------------

CKsGridExtentsDlg::CKsGridExtentsDlg(const GridLayer &grid, int precision, QWidget *owner)
    : forms::CDialog(owner, "CKsGridExtentsDlg") {
    SetCaption("Grid Extents");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(440, 150);
    // Fixed notation with the given number of decimals: with precision 2, 1234.5 shows as 1234.50.
    auto number = [precision](double v) { return QString::asprintf("%.*f", precision, v); };
    // Eastings and northings are in the coordinate system's unit, whatever the heights are in.
    const QString units = QString::fromStdString(grid.CoordinateUnits());
    MinLabel = new forms::TLabel(this, "MinLabel", "Min:");
    MinLabel->setGeometry(40, 8, 150, 18);
    MaxLabel = new forms::TLabel(this, "MaxLabel", "Max:");
    MaxLabel->setGeometry(200, 8, 150, 18);
    UnitsLabel = new forms::TLabel(this, "UnitsLabel", "Units:");
    UnitsLabel->setGeometry(360, 8, 70, 18);
    XLabel = new forms::TLabel(this, "XLabel", "X:");
    XLabel->setGeometry(10, 32, 24, 18);
    YLabel = new forms::TLabel(this, "YLabel", "Y:");
    YLabel->setGeometry(10, 62, 24, 18);
    ZLabel = new forms::TLabel(this, "ZLabel", "Z:");
    ZLabel->setGeometry(10, 92, 24, 18);
    XMin = Field("XMin", 40, 30, number(grid.xmin));
    XMax = Field("XMax", 200, 30, number(grid.xmax));
    XUnits = Field("XUnits", 360, 30, units);
    // Field makes its edits 150 wide, which from x = 360 would run to 510, past the client width
    // of 440; at 70 it ends at 430.
    XUnits->setFixedWidth(70);
    YMin = Field("YMin", 40, 60, number(grid.ymin));
    YMax = Field("YMax", 200, 60, number(grid.ymax));
    YUnits = Field("YUnits", 360, 60, units);
    YUnits->setFixedWidth(70);
    ZMin = Field("ZMin", 40, 90, number(grid.zmin));
    ZMax = Field("ZMax", 200, 90, number(grid.zmax));
    OkButton = new forms::TButton(this, "OK", "OK");
    OkButton->setGeometry(350, 118, 80, 26);
    OkButton->SetDefault(true);
    // There is no Cancel button to pair with OK for BindOkCancel, so the click is wired by hand.
    OkButton->OnClick = [this](forms::TObject *) { OnOK(); };
}

// The dialog given as parent owns the edit. The field is read-only: it shows a value that can be
// selected but not changed.
forms::TEdit *CKsGridExtentsDlg::Field(const QString &name, int x, int y, const QString &text) {
    auto *edit = new forms::TEdit(this, name);
    edit->setGeometry(x, y, 150, 22);
    edit->SetReadOnly(true);
    edit->SetText(text);
    return edit;
}

void CKsGridExtentsDlg::OnOK() {
    for (forms::TEdit *edit : {XMin, XMax, XUnits, YMin, YMax, YUnits, ZMin, ZMax})
        if (edit->Text().size() > 16) {
            Warn(this, QStringLiteral("Please enter no more than %1 characters.").arg(16));
            return;
        }
    EndDialog(forms::IDOK_RESULT);
}

// --- Splash window -------------------------------------------------------------------------

void CKsSplashWnd::EnableSplashScreen(bool enable) {
    gSplashEnabled = enable;
}
bool CKsSplashWnd::Enabled() {
    return gSplashEnabled;
}
CKsSplashWnd *CKsSplashWnd::Current() {
    return gSplash;
}

// Paints the picture once into a pixmap, so that paintEvent has just to copy it, and starts the
// closing timer before the window is shown.
CKsSplashWnd::CKsSplashWnd(QWidget *owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("CKsSplashWnd");
    // Closing also deletes the window, which in turn empties gSplash. Create it with new, never on
    // the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    picture_ = QPixmap(360, 200);
    picture_.fill(QColor(20, 40, 90));
    QPainter painter(&picture_);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(24);
    painter.setFont(font);
    painter.drawText(picture_.rect(), Qt::AlignCenter, "Kestrane");
    painter.end();
    setFixedSize(picture_.size());
    setCursor(Qt::ArrowCursor);
    // Needs the final size, so it follows setFixedSize. On a 1920 x 1080 screen at the origin the
    // centre is (959, 539) and that of the 360 x 200 picture (179, 99), which puts the window at
    // (780, 440).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // As a child of the window the timer dies with it, so an early close by click or key leaves no
    // late timeout behind.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { HideSplashScreen(); });
    timer_->start(3500);
}

// Does nothing when the splash is disabled or one still exists, so there are never two. On a
// display of less than 16 bits per pixel it shows the warning in place of the splash.
void CKsSplashWnd::ShowSplashScreen(QWidget *owner) {
    if (!gSplashEnabled || gSplash)
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the depth counts as 24, which skips the warning. The message gives
    // the number of colours as 2 to the power of the depth: 8 bits make 256.
    int depth = screen ? screen->depth() : 24;
    if (depth < 16) {
        win::MessageBox(owner,
                        "This display is currently configured for " + std::to_string(1LL << depth) +
                            " color mode.\nBest results are achieved with a display capable of "
                            "at least 65535 colors.\nYou can change your display settings to "
                            "\"High Color\" in the Windows \nControl Panel.",
                        "Kestrane", win::MB_ICONWARNING);
        return;
    }
    gSplash = new CKsSplashWnd(owner);
    gSplash->show();
}

// Meant to be called with events before they are delivered. With no splash it returns false at
// once; otherwise a press closes the splash and is reported as used up, and other events, such as
// mouse moves and paints, go on as usual.
bool CKsSplashWnd::PreTranslateAppMessage(QEvent *event) {
    if (!gSplash)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::KeyPress:
    // Qt sends this ahead of the KeyPress for a key that may be a shortcut, so the splash already
    // goes at that step.
    case QEvent::ShortcutOverride:
        gSplash->HideSplashScreen();
        return true;
    default:
        return false;
    }
}

void CKsSplashWnd::HideSplashScreen() {
    // The owner is read first because close() hands this window over for deletion. Its update()
    // then repaints the area the splash covered.
    QWidget *owner = parentWidget();
    close();
    if (owner)
        owner->update();
}

void CKsSplashWnd::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

// --- Colour dialog with a caption ------------------------------------------------------------

CTitledColourDialog::CTitledColourDialog(const QString &caption, forms::TColor initial,
                                         QWidget *owner)
    : forms::TColorDialog(owner) {
    // Both are fields of the base dialog, set before Execute runs; after an accepted Execute the
    // caller reads the choice back from Color.
    Title = caption;
    Color = initial;
}

} // namespace kestrane
