/*
 * Builds the Grid Colour Tool window from the edit state and passes the colour stops to and from
 * its gradient control by window messages. The control holds the stops while they are edited, so
 * flips, reverts and loaded profiles do not reach the dialog's result until OK reads them back.
 * Relief settings live in members that the Properties dialog updates. After OK the caller collects
 * everything with TakeResults. A key filter steers the focus between the gradient, its stop list
 * and the controls next to them in the tab order.
 */
#include "grid_colour_tool.h"

#include "dialog_units.h"
#include "language.h"
#include "relief_dialog.h"

#include "ovforms/application.h"
#include "ovforms/dictionary.h"
#include "ovforms/help.h"

#include "ovwin/message_box.h"
#include "ovwin/module.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QTableWidget>

namespace hue {

namespace {

// Topic of the Help button in Help/ql.chm. F1 goes another way: it uses the number 60212 given to
// HueForm and the file named in the settings.
constexpr int kHelpTopic = 47;

forms::TButton* Button(forms::TForm* form, const char* name, const char* caption, int x, int y,
                       int w, int h) {
    auto* button = new forms::TButton(form, QString::fromLatin1(name), QString::fromUtf8(caption));
    Du::Place(button, x, y, w, h);
    return button;
}

}  // namespace

// The z limits are narrowed to float before the range is taken, so zRange_ fits the stored limits
// and not the doubles of the state: limits 0 and 16777217 give 16777216 for both zMax_ and
// zRange_. The data is sent after the controls exist, because Send needs the window of
// ColourTool1.
GridColourToolDialog::GridColourToolDialog(QWidget* owner, const EditState& state,
                                           uint32_t histogramTotal)
    : HueForm(owner, QStringLiteral("GridColourToolDialog"), 60212),
      histogram_(state.histogram), histogramTotal_(histogramTotal),
      zMin_(float(state.zMin)), zMax_(float(state.zMax)), zRange_(zMax_ - zMin_),
      gridPath_(state.gridPath), reliefAvailable_(state.reliefAvailable != 0),
      reliefOn_(state.reliefOn != 0), azimuth_(state.azimuth), inclination_(state.inclination),
      brightness_(state.brightness), contrast_(state.contrast), modeGiven_(state.modeGiven),
      mode_(state.mode), result_(state.gradient) {
    SetCaption(QStringLiteral("Grid Colour Tool"));
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(Du::X(384), Du::Y(265));

    GradientFrame = new forms::TGroupBox(this, QStringLiteral("GradientFrame"));
    Du::Place(GradientFrame, 7, 3, 367, 210);
    HistogramLabel = new forms::TLabel(this, QStringLiteral("HistogramLabel"),
                                       QStringLiteral("&Data Histogram:"));
    Du::Place(HistogramLabel, 20, 12, 52, 8);
    Ctl1030 = new forms::TLabel(this, QStringLiteral("Ctl1030"), QStringLiteral("&Colour scheme list:"));
    Du::Place(Ctl1030, 243, 12, 60, 8);
    ColourTool1 = new SColourControl(this);
    Du::Place(ColourTool1, 13, 24, 353, 180);
    HistogramLabel->SetFocusControl(ColourTool1);
    Ctl1030->SetFocusControl(ColourTool1->StopList());

    ReliefFrame = new forms::TGroupBox(this, QStringLiteral("ReliefFrame"));
    Du::Place(ReliefFrame, 7, 215, 82, 46);
    Ctl1000 = new forms::TCheckBox(this, QStringLiteral("Ctl1000"), QStringLiteral("&Relief shading"));
    Du::Place(Ctl1000, 13, 228, 61, 10);
    Ctl1005 = Button(this, "Ctl1005", "&Properties...", 13, 241, 64, 14);

    ProfileFrame = new forms::TGroupBox(this, QStringLiteral("ProfileFrame"), QStringLiteral("Colour profile"));
    Du::Place(ProfileFrame, 93, 215, 143, 46);
    Ctl1141 = Button(this, "Ctl1141", "&Save...", 97, 225, 32, 14);
    Ctl1140 = Button(this, "Ctl1140", "&Load...", 130, 225, 32, 14);
    Ctl1021 = Button(this, "Ctl1021", "&Add", 162, 225, 32, 14);
    Ctl1022 = Button(this, "Ctl1022", "Re&move", 194, 225, 38, 14);
    Ctl1031 = new forms::TLabel(this, QStringLiteral("Ctl1031"), QStringLiteral("Pr&ofiles:"));
    Du::Place(Ctl1031, 98, 244, 26, 8);
    Ctl1023 = new forms::TComboBox(this, QStringLiteral("Ctl1023"));
    Ctl1023->SetSorted(true);
    Du::Place(Ctl1023, 130, 242, 102, 12);
    Ctl1031->SetFocusControl(Ctl1023);

    Ctl1020 = Button(this, "Ctl1020", "&Flip Colours", 242, 225, 43, 14);
    Ctl1026 = Button(this, "Ctl1026", "Re&vert", 288, 225, 43, 14);
    Ctl1015 = Button(this, "Ctl1015", "Le&gend...", 334, 225, 43, 14);
    Ctl1 = Button(this, "Ctl1", "OK", 242, 241, 43, 14);
    // This result closes the dialog as accepted; OkClick takes it back when there is no stop.
    Ctl1->ModalResult = forms::mrOk;
    Ctl1->SetDefault(true);
    Ctl2 = Button(this, "Ctl2", "Cancel", 288, 241, 43, 14);
    Ctl2->ModalResult = forms::mrCancel;
    Ctl2->SetCancel(true);
    Ctl1142 = Button(this, "Ctl1142", "&Help", 334, 241, 43, 14);
    Ctl1027 = new forms::TLabel(this, QStringLiteral("Ctl1027"));
    Du::Place(Ctl1027, 287, 217, 90, 8);
    Ctl1029 = new forms::TLabel(this, QStringLiteral("Ctl1029"));
    Du::Place(Ctl1029, 243, 217, 41, 8);

    Ctl1000->OnClick = Bind(&GridColourToolDialog::ReliefClick);
    Ctl1005->OnClick = Bind(&GridColourToolDialog::PropertiesClick);
    Ctl1141->OnClick = Bind(&GridColourToolDialog::SaveClick);
    Ctl1140->OnClick = Bind(&GridColourToolDialog::LoadClick);
    Ctl1021->OnClick = Bind(&GridColourToolDialog::AddClick);
    Ctl1022->OnClick = Bind(&GridColourToolDialog::RemoveClick);
    Ctl1023->OnChange = Bind(&GridColourToolDialog::ProfileChange);
    Ctl1020->OnClick = Bind(&GridColourToolDialog::FlipClick);
    Ctl1026->OnClick = Bind(&GridColourToolDialog::RevertClick);
    Ctl1015->OnClick = Bind(&GridColourToolDialog::LegendClick);
    Ctl1142->OnClick = Bind(&GridColourToolDialog::HelpClick);
    Ctl1->OnClick = Bind(&GridColourToolDialog::OkClick);

    // Range() hands out the address of bins_, so the running sums are built once here for the
    // profile files. A null histogram leaves them all zero.
    bins_.Set(histogram_);
    // The data going in.
    ColourTool1->SetText(QFileInfo(QString::fromStdString(gridPath_)).fileName());
    // The structure is a local and holds only a pointer to the counters; the array itself stays
    // the caller's.
    KcmHistogram histogram{zMin_, zMax_, histogram_};
    Send(KCM_SETHISTOGRAM, 0, reinterpret_cast<intptr_t>(&histogram));
    Send(KCM_SETGRADIENT, intptr_t(result_.size()), reinterpret_cast<intptr_t>(result_.data()));
    // ReliefClick does nothing before the first show, so setting the box here cannot undo the
    // enabling of Properties below, which also covers relief that is on but not available.
    Ctl1000->SetChecked(reliefOn_);
    Ctl1000->setEnabled(reliefAvailable_);
    Ctl1005->setEnabled(reliefAvailable_ || reliefOn_);
    // Has to run before the first show, because it sets profileKeyOpened_, which FormShow reads to
    // place the focus.
    FillProfileList();
    ColourTool1->StopList()->installEventFilter(this);
    if (Japanese())
        JapaneseLayout();
}

// The Japanese dialog has no registry profiles, no Revert and no labels over the gradient
// window, and it is shorter.
void GridColourToolDialog::JapaneseLayout() {
    // Save and Load are not in this list, so profile files can still be used without the registry
    // profiles.
    for (QWidget* control : std::initializer_list<QWidget*>{
             Ctl1021, Ctl1022, Ctl1023, Ctl1031, Ctl1026, HistogramLabel, Ctl1030, ProfileFrame})
        control->hide();
    SetClientSize(Du::X(384), Du::Y(247));
    // The gradient window keeps its size and moves up from 24 to 12, into the space of the two
    // hidden labels.
    Du::Place(ColourTool1, 13, 12, 353, 180);
}

intptr_t GridColourToolDialog::Send(unsigned message, intptr_t wParam, intptr_t lParam) {
    return forms::SendMessage(forms::WindowHandle(ColourTool1), message, wParam, lParam);
}

// Only the first show places the window; later ones return at once. A 600 by 400 client area on a
// 1920 by 1040 work area at the origin is moved to (660, 320). Setting started_ also lets
// ReliefClick act from now on.
void GridColourToolDialog::FormShow() {
    if (started_)
        return;
    started_ = true;
    // Centred on the work area of the screen.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (profileKeyOpened_)
        ColourTool1->setFocus();
    // The label of the stop list stands over the stop list.
    if (Japanese())
        return;
    // The list lies inside the gradient window while the label is placed in dialog coordinates, so
    // the corner is mapped first. Only x is used; the label keeps its height.
    const QPoint listLeft =
        ColourTool1->StopList()->mapTo(this, QPoint(0, 0));
    Ctl1030->move(listLeft.x(), Ctl1030->y());
}

// Asks for the count first, sizes the vector to it and lets the control fill that memory from stop
// 0 on. With no stops the second message is not sent and the result is empty.
std::vector<ColourGradientEntry> GridColourToolDialog::StopsByValue() {
    std::vector<ColourGradientEntry> stops(size_t(Send(KCM_GETCOUNT)));
    if (!stops.empty()) {
        KcmRange range{0, int32_t(stops.size()), stops.data()};
        Send(KCM_GETGRADIENT, 0, reinterpret_cast<intptr_t>(&range));
    }
    return stops;
}

void GridColourToolDialog::OkClick(forms::TObject*) {
    if (Send(KCM_GETCOUNT) == 0) {
        win::MessageBox(reinterpret_cast<void*>(Handle()),
                        forms::Translate(QStringLiteral("Please enter at least one colour inflection point."))
                            .toStdString(),
                        Caption().toStdString(), win::MB_OK | win::MB_ICONWARNING);
        // Without this the button's mrOk would stand and an empty gradient would be accepted.
        SetModalResult(forms::mrNone);
        return;
    }
    // Reached only with at least one stop. Until here result_ still holds the gradient the dialog
    // was opened with.
    result_ = StopsByValue();
    reliefOn_ = Ctl1000->Checked();
}

// Writes back only what the dialog decides; the z limits, histogram and grid path of the state are
// not touched. With relief unavailable the state's reliefOn stays as it was, and with relief
// switched off the old angles, brightness and contrast stay too.
void GridColourToolDialog::TakeResults(EditState& state) const {
    state.gradient = result_;
    state.reliefAvailable = reliefAvailable_;
    if (reliefAvailable_) {
        state.reliefOn = reliefOn_;
        if (reliefOn_) {
            state.azimuth = azimuth_;
            state.inclination = inclination_;
            state.brightness = brightness_;
            state.contrast = contrast_;
        }
    }
    // The dialog carries these two through unchanged; without a given mode the state's mode is
    // left alone.
    state.modeGiven = modeGiven_;
    if (modeGiven_)
        state.mode = mode_;
}

// The guard keeps the enabling chosen by the constructor until the dialog has been shown; after
// that Properties follows the check box.
void GridColourToolDialog::ReliefClick(forms::TObject*) {
    if (started_ || isVisible())
        Ctl1005->setEnabled(Ctl1000->Checked());
}

// The sub-dialog works on its own values, and Cancel drops them. Accepted values go into the
// members at once but reach the state only if relief is available and checked at OK.
void GridColourToolDialog::PropertiesClick(forms::TObject*) {
    ReliefShadingDialog dialog(this, azimuth_, inclination_, brightness_, contrast_);
    if (dialog.ShowModal() != forms::mrOk)
        return;
    azimuth_ = dialog.azimuth;
    inclination_ = dialog.inclination;
    brightness_ = dialog.brightness;
    contrast_ = dialog.contrast;
}

void GridColourToolDialog::FlipClick(forms::TObject*) {
    Send(KCM_FLIP);
}

void GridColourToolDialog::RevertClick(forms::TObject*) {
    Send(KCM_REVERT);
}

// The legend generator belongs to another module and is looked up by name at each click. If the
// module or its entry point is not found, the click has no effect.
void GridColourToolDialog::LegendClick(forms::TObject*) {
    win::Module desk = win::GetModuleHandle("ovdesk.dll");
    if (!desk)
        return;
    using DrawLegendFn = int32_t (*)();
    if (auto draw = reinterpret_cast<DrawLegendFn>(win::GetProcAddress(desk, "OvDrawLegend")))
        draw();
}

void GridColourToolDialog::HelpClick(forms::TObject*) {
    forms::ShowHelpTopic(LibraryDirectory() + "Help/ql.chm", kHelpTopic);
}

// Returning true consumes the key, so Qt does not handle it a second time. Watched objects that
// are not widgets inside this dialog, the dialog itself included, go straight to the base class.
bool GridColourToolDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isAncestorOf(qobject_cast<QWidget*>(watched))) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        QWidget* list = ColourTool1->StopList();
        // Widgets within the list, such as its cell editor, count as the list for the tab order.
        const bool onList = watched == list || list->isAncestorOf(qobject_cast<QWidget*>(watched));
        // The access key of the label over the stop list, taken only with Alt alone.
        if (keyEvent->key() == Qt::Key_C && keyEvent->modifiers() == Qt::AltModifier) {
            list->setFocus();
            return true;
        }
        // Forward order: Help, gradient window, stop list, relief box. For other widgets the
        // target is null and the key falls through to the usual handling.
        if (keyEvent->key() == Qt::Key_Tab && keyEvent->modifiers() == Qt::NoModifier) {
            QWidget* to = watched == Ctl1142 ? ColourTool1
                          : watched == ColourTool1 ? list
                          : onList ? static_cast<QWidget*>(Ctl1000) : nullptr;
            if (to) {
                to->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        // Qt reports Shift+Tab as a key of its own, so no modifier is tested. The order is the
        // exact reverse of the one for Tab.
        if (keyEvent->key() == Qt::Key_Backtab) {
            QWidget* to = watched == Ctl1000 ? list
                          : onList ? static_cast<QWidget*>(ColourTool1)
                          : watched == ColourTool1 ? Ctl1142 : nullptr;
            if (to) {
                to->setFocus(Qt::BacktabFocusReason);
                return true;
            }
        }
        // Delete in the list itself (not in its cell editor) removes the selected stop.
        if (watched == list &&
            (keyEvent->key() == Qt::Key_Delete || keyEvent->key() == Qt::Key_Backspace)) {
            ColourTool1->DeleteSelected();
            return true;
        }
    }
    return HueForm::eventFilter(watched, event);
}

}  // namespace hue
