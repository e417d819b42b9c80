/*
 * Builds the variogram dialog, keeps its direction controls in step with the azimuth and tolerance
 * arrays, and passes flat records to ovlag for the numbers it plots. ComputeVariogram fills a copy
 * of Control, runs the analysis and then the model curves, and on success commits the fit to
 * WorkingModel, SuggestedModel and AcceptedModel together. Edits in the model rows go through
 * EvaluateModel, which rebuilds WorkingModel from the controls and redraws the curves. OkClick
 * copies WorkingModel to AcceptedModel, and FormShow copies it back at the next showing. Two
 * flags, settingDirections_ and Updating, make the change handlers ignore values written by the
 * code itself.
 */
#include "variogram_display.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "desk_state.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

// The position of an item is the type number stored in the model records, so the order must not
// change; index 0 means that the row has no structure.
const char *const kTypeItems[] = {"<NONE>", "Spherical",   "Exponential", "Gaussian",
                                  "Power",  "Hole Effect", "Quadratic",   "RQuadratic"};
// Index of "Power" in kTypeItems; it must move with that entry.
constexpr int kPowerType = 4;

// Tolerance and azimuths of the first n directions when the count changes.
struct DirectionDefaults {
    int tolerance;
    int azimuths[6];
};
// Entry n - 1 serves n directions. From two directions on the tolerance is half the step between
// azimuths: five directions step by 72 and get 36, two step by 90 and get 45.
const DirectionDefaults kDefaults[6] = {{90, {0}},
                                        {45, {0, 90}},
                                        {60, {0, 120, 240}},
                                        {45, {0, 90, 180, 270}},
                                        {36, {0, 72, 144, 216, 288}},
                                        {30, {0, 60, 120, 180, 240, 300}}};

// A value of an edit as the records' 32-bit float, held within the float's range.
float ToF32(double value) {
    // Converting a double beyond the float range is undefined in C++, so the value is clamped
    // first: 1e39 becomes about 3.4e38, and infinity ends at the same limit.
    constexpr double top = std::numeric_limits<float>::max();
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    return float(std::clamp(value, -top, top));
}

QColor WindowColour() {
    return QApplication::palette().color(QPalette::Base);
}
QColor ButtonFaceColour() {
    return QApplication::palette().color(QPalette::Button);
}

void ShowEnabled(forms::TDoubleEdit *edit, bool on) {
    edit->setEnabled(on);
    edit->SetColor(on ? WindowColour() : ButtonFaceColour());
}
void ShowEnabled(forms::TComboBox *list, bool on, const QColor &colour) {
    list->setEnabled(on);
    list->SetColor(colour);
}

} // namespace

TVariogramDisplay::TVariogramDisplay(QWidget *owner) : TForm(owner, "VariogramDisplay") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(29);
    SetCaption("Variogram");
    SetClientSize(760, 596);

    Panel1 = new forms::TGroupBox(this, "Panel1", "Experimental");
    Panel1->setGeometry(8, 8, 220, 340);
    auto spin = [&](const char *name, const char *caption, int top, int min, int max, int width) {
        auto *label = new forms::TLabel(Panel1, QString(name) + "Label", caption);
        label->setGeometry(10, top + 3, 100, 16);
        auto *edit = new forms::TSpinEdit(Panel1, name, min, max);
        edit->setGeometry(120, top, width, 22);
        label->SetFocusControl(edit);
        return edit;
    };
    SpinEdit1 = spin("SpinEdit1", "&Directions:", 22, 1, 6, 44);
    // The maximum of 2 matches the two starting directions; SetUpDirections moves it whenever the
    // count changes.
    SpinEdit2 = spin("SpinEdit2", "A&ctive:", 48, 1, 2, 44);
    SpinEdit3 = spin("SpinEdit3", "&Angle:", 74, 0, 360, 60);
    SpinEdit4 = spin("SpinEdit4", "&Tolerance:", 100, 1, 90, 52);
    auto *lagLabel = new forms::TLabel(Panel1, "LagLabel", "&Lag distance:");
    lagLabel->setGeometry(10, 129, 100, 16);
    DoubleEdit46 = new forms::TDoubleEdit(Panel1, "DoubleEdit46");
    DoubleEdit46->setGeometry(110, 126, 100, 22);
    DoubleEdit46->SetMaxLength(22);
    lagLabel->SetFocusControl(DoubleEdit46);
    PaintBox1 = new TDirectionRose(Panel1, *this);
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->setGeometry(40, 154, 140, 140);
    Button1 = new forms::TButton(Panel1, "Button1", "A&pply");
    Button1->setGeometry(70, 304, 80, 25);

    PESGraph1 = new forms::TPESGraph(this, "PESGraph1");
    PESGraph1->setGeometry(236, 8, 516, 340);
    PEPGraph1 = new forms::TPEPGraph(this, "PEPGraph1");
    PEPGraph1->setGeometry(500, 356, 252, 196);

    const char *columns[] = {
        "Variogram model:", "Range/ Power:", "Sill / Slope:", "Angle:", "Anisotropy:"};
    const int left[] = {8, 140, 240, 340, 420};
    const int width[] = {125, 92, 92, 72, 72};
    for (int c = 0; c < 5; ++c) {
        auto *label = new forms::TLabel(this, QString("ColumnLabel%1").arg(c + 1), columns[c]);
        label->setGeometry(left[c], 356, width[c], 16);
    }
    // Edits made here share ModelValueChange, so a change of range, sill, ratio or nugget
    // re-evaluates the model. DoubleEdit46 is created apart from them because the lag affects only
    // the next computation.
    auto number = [&](const QString &name, int x, int y, int w) {
        auto *edit = new forms::TDoubleEdit(this, name);
        edit->setGeometry(x, y, w, 22);
        edit->OnValueChanged = Guarded(&TVariogramDisplay::ModelValueChange);
        return edit;
    };
    for (int row = 0; row < 6; ++row) {
        int y = 374 + 26 * row;
        TypeLists[row] = new forms::TComboBox(this, QString("ComboBox%1").arg(row + 1));
        TypeLists[row]->setGeometry(left[0], y, width[0], 22);
        for (const char *item : kTypeItems)
            TypeLists[row]->AddItem(QString::fromStdString(Tr(item)));
        TypeLists[row]->OnChange = Guarded(&TVariogramDisplay::TypeChange);
        // Object names advance by four per row and skip the third number: row 1 gets DoubleEdit5,
        // DoubleEdit6 and DoubleEdit8. The lists are numbered 1 to 6 for types and 7 to 12 for
        // angles.
        RangeEdits[row] = number(QString("DoubleEdit%1").arg(4 * row + 1), left[1], y, width[1]);
        SillEdits[row] = number(QString("DoubleEdit%1").arg(4 * row + 2), left[2], y, width[2]);
        AngleLists[row] = new forms::TComboBox(this, QString("ComboBox%1").arg(row + 7));
        AngleLists[row]->setGeometry(left[3], y, width[3], 22);
        AngleLists[row]->OnChange = Guarded(&TVariogramDisplay::ModelValueChange);
        AnisotropyEdits[row] =
            number(QString("DoubleEdit%1").arg(4 * row + 4), left[4], y, width[4]);
        AnisotropyEdits[row]->ForceValue(1.0);
        AnisotropyEdits[row]->SetMinValue(0);
        AnisotropyEdits[row]->SetMaxValue(100);
        AnisotropyEdits[row]->SetMinCompare(forms::dMinLessThanEqualTo);
        AnisotropyEdits[row]->SetMaxCompare(forms::dMaxMoreThan);
        RangeEdits[row]->SetMinValue(0);
        // Rows after the first hold 0 while they have no structure, so their lower bound is not
        // compared until TypeChange gives them a type.
        RangeEdits[row]->SetMinCompare(row == 0 ? forms::dMinLessThanEqualTo
                                                : forms::dMinNoCompare);
        AngleLists[row]->setEnabled(false);
        AnisotropyEdits[row]->setEnabled(false);
        if (row > 0) {
            ShowEnabled(RangeEdits[row], false);
            ShowEnabled(SillEdits[row], false);
        }
    }
    auto *nuggetLabel = new forms::TLabel(this, "NuggetLabel", "&Nugget:");
    nuggetLabel->setGeometry(8, 533, 60, 16);
    NuggetEdit = number("DoubleEdit45", 70, 530, 92);
    nuggetLabel->SetFocusControl(NuggetEdit);

    Button2 = new forms::TButton(this, "Button2", "&Suggested Model");
    Button2->setGeometry(8, 562, 120, 25);
    CheckBox1 = new forms::TCheckBox(this, "CheckBox1", "Anisotropic &modeling");
    CheckBox1->setGeometry(140, 564, 170, 20);
    Button3 = new forms::TButton(this, "Button3", "OK");
    Button3->setGeometry(592, 562, 75, 25);
    Button3->ModalResult = forms::mrOk;
    Button3->SetDefault(true);
    Button4 = new forms::TButton(this, "Button4", "Cancel");
    Button4->setGeometry(677, 562, 75, 25);
    Button4->ModalResult = forms::mrCancel;
    Button4->SetCancel(true);
    Button5 = new forms::TButton(this, "Button5", "&Close");
    // Same rectangle as Button4, so the two must not be visible together.
    Button5->setGeometry(677, 562, 75, 25);
    Button5->ModalResult = forms::mrOk;
    Button5->setVisible(false);

    // Creation: two directions 0 and 90 with 45 each, the chart's look, no structure yet.
    Azimuths = {0, 90, 0, 0, 0, 0};
    Tolerances = {45, 45, 45, 45, 45, 45};
    settingDirections_ = true;
    SpinEdit1->SetValue(2);
    SpinEdit2->SetValue(1);
    SpinEdit3->SetValue(0);
    SpinEdit4->SetValue(45);
    settingDirections_ = false;
    // Item i of each angle list stands for direction i, so these two entries must agree with the
    // first two Azimuths set above.
    for (forms::TComboBox *list : AngleLists) {
        list->AddItem("0");
        list->AddItem("90");
        list->SetItemIndex(0);
    }
    for (forms::TComboBox *list : TypeLists)
        list->SetItemIndex(0);
    // Control describes the same two directions before any computation; azimuth[0] is already 0
    // from the member's initializer.
    Control.nDirections = 2;
    Control.nVariables = 1;
    Control.azimuth[1] = 90;
    Control.tolerance[0] = Control.tolerance[1] = 45;
    Control.measure[0] = Control.measure[1] = 1.0f;

    PESGraph1->MainTitle = QString::fromStdString(Tr("Semivariogram View"));
    PESGraph1->SubTitle = " ";
    PESGraph1->XAxisLabel = QString::fromStdString(Tr("Distance"));
    PESGraph1->SetYAxisLabel(QString::fromStdString(Tr("semivariance")));
    PESGraph1->PlottingMethod = forms::pmPointsPlusLine;
    PESGraph1->AxisDecimals = 3;
    PESGraph1->AllowZooming = true;
    PESGraph1->SetSubsets(3);
    PESGraph1->SetPoints(0);
    PEPGraph1->MainTitle = " ";
    PEPGraph1->SubTitle = " ";
    PEPGraph1->PlottingMethod = forms::pmLine;
    BuildChartMenu();

    // Attached after the starting values are in place, so setting those values reaches none of
    // these handlers.
    SpinEdit1->OnChange = Guarded(&TVariogramDisplay::DirectionsChange);
    SpinEdit2->OnChange = Guarded(&TVariogramDisplay::ActiveChange);
    SpinEdit3->OnChange = Guarded(&TVariogramDisplay::AngleChange);
    SpinEdit4->OnChange = Guarded(&TVariogramDisplay::ToleranceChange);
    DoubleEdit46->OnValueChanged = Guarded(&TVariogramDisplay::LagChange);
    Button1->OnClick = Guarded(&TVariogramDisplay::ApplyClick);
    Button2->OnClick = Guarded(&TVariogramDisplay::SuggestedClick);
    CheckBox1->OnClick = Guarded(&TVariogramDisplay::AnisotropicClick);
    Button3->OnClick = Guarded(&TVariogramDisplay::OkClick);
    PlotAnisotropy();
}

// Wraps a member handler so that a std::exception ends in a message instead of travelling into
// Qt's event loop. The callback holds a plain this pointer and is valid only as long as the
// dialog. A caller that runs ComputeVariogram directly gets no such wrapping.
forms::TNotifyEvent
TVariogramDisplay::Guarded(void (TVariogramDisplay::*handler)(forms::TObject *)) {
    return [this, handler](forms::TObject *sender) {
        try {
            (this->*handler)(sender);
        } catch (const std::exception &failure) {
            // A computation may have been interrupted with its progress window open, so that
            // window goes before the message appears.
            HideProgress();
            ShowToolFailure("Variogram", failure.what());
        }
    };
}

void TVariogramDisplay::SetLagDistance(double lag, bool asMinimum) {
    // The comparison is off so that the edit accepts a lag below the minimum. The minimum itself
    // is kept only as the threshold LagChange warns about, and lagMinimum_ tells whether it
    // counts.
    DoubleEdit46->SetMinCompare(forms::dMinNoCompare);
    DoubleEdit46->ForceValue(lag);
    lagMinimum_ = asMinimum;
    if (asMinimum)
        DoubleEdit46->SetMinValue(lag);
}

// ---- Directions ------------------------------------------------------------------------

void TVariogramDisplay::SetUpDirections(int n) {
    n = std::clamp(n, 1, 6);
    // The spins are written below as a group; with the flag set, their handlers do not take these
    // writes for user edits of a direction.
    settingDirections_ = true;
    // The active direction returns to 1 because the previous one may lie beyond the new count.
    SpinEdit2->SetMaxValue(n);
    SpinEdit2->SetValue(1);
    SpinEdit3->SetValue(0);
    // Only the first n entries are replaced. Later ones keep old values, which do no harm because
    // the computation reads only n of them.
    for (int i = 0; i < n; ++i) {
        Tolerances[i] = kDefaults[n - 1].tolerance;
        Azimuths[i] = kDefaults[n - 1].azimuths[i];
    }
    // With a single direction there is nothing to choose between, so the three spins are greyed
    // and the tolerance shows 90.
    bool several = n > 1;
    for (forms::TSpinEdit *spin : {SpinEdit2, SpinEdit3, SpinEdit4}) {
        spin->setEnabled(several);
        QPalette palette = spin->palette();
        palette.setColor(QPalette::Base, several ? WindowColour() : ButtonFaceColour());
        spin->setPalette(palette);
    }
    SpinEdit4->SetMaxValue(90);
    SpinEdit4->SetValue(several ? Tolerances[0] : 90);
    // The lists are rebuilt from the new azimuths, which puts each row's choice back on the first
    // direction.
    for (forms::TComboBox *list : AngleLists) {
        list->Clear();
        for (int i = 0; i < n; ++i)
            list->AddItem(QString::number(Azimuths[i]));
        list->SetItemIndex(0);
    }
    settingDirections_ = false;
    PaintBox1->update();
}

void TVariogramDisplay::DirectionsChange(forms::TObject *) {
    // SuggestedClick changes the count under the flag and then calls SetUpDirections itself, so
    // the set-up must not also run from here.
    if (settingDirections_)
        return;
    SetUpDirections(SpinEdit1->Value());
}

void TVariogramDisplay::ActiveChange(forms::TObject *) {
    if (settingDirections_)
        return;
    // The spin counts from 1 and the arrays from 0; the clamp keeps the index within 0 to 5.
    int active = std::clamp(SpinEdit2->Value(), 1, 6) - 1;
    // Loading the stored pair must not look like an edit, or AngleChange and ToleranceChange would
    // write it back and redraw for nothing.
    settingDirections_ = true;
    SpinEdit3->SetValue(Azimuths[active]);
    SpinEdit4->SetValue(Tolerances[active]);
    settingDirections_ = false;
    PaintBox1->update();
}

void TVariogramDisplay::AngleChange(forms::TObject *) {
    if (settingDirections_)
        return;
    int active = std::clamp(SpinEdit2->Value(), 1, 6) - 1;
    Azimuths[active] = SpinEdit3->Value();
    QString text = QString::number(Azimuths[active]);
    for (forms::TComboBox *list : AngleLists) {
        // A list with fewer items than the active direction has no entry to rename.
        if (active >= list->Count())
            continue;
        int selected = list->ItemIndex();
        list->setItemText(active, text);
        // If renaming the item lost the selection, the earlier choice is restored, or the active
        // direction when there was none.
        if (list->ItemIndex() < 0)
            list->SetItemIndex(selected >= 0 ? selected : active);
    }
    PaintBox1->update();
    PlotAnisotropy();
}

void TVariogramDisplay::ToleranceChange(forms::TObject *) {
    if (settingDirections_)
        return;
    int active = std::clamp(SpinEdit2->Value(), 1, 6) - 1;
    // Only the rose changes at once; the variogram takes the new tolerance at the next
    // computation.
    Tolerances[active] = SpinEdit4->Value();
    PaintBox1->update();
}

void TVariogramDisplay::LagChange(forms::TObject *) {
    // Only a warning: the value stays as typed. The negated comparison also lets a NaN pass
    // without a message.
    if (!lagMinimum_ || !(DoubleEdit46->Value() < DoubleEdit46->MinValue()))
        return;
    ShowInfo(Tr("Setting the lag distance below ") + NumberText(DoubleEdit46->MinValue()) +
             Tr(" may not be appropriate."));
}

// ---- Computation -----------------------------------------------------------------------

void TVariogramDisplay::ApplyClick(forms::TObject *) {
    ComputeVariogram();
}

void TVariogramDisplay::ComputeVariogram() {
    // The fit fills row one alone and assumes no anisotropy, so the option has to be off first;
    // declining stops before anything is changed.
    if (CheckBox1->Checked()) {
        if (!AskYesNo(Tr("This will disable anisotropic modelling and re-set the 1st model to "
                         "the default parameters. Do you wish to continue?")))
            return;
        CheckBox1->SetChecked(false);
    }
    // Both entry points are bound before the request is built, so a library that lacks either one
    // ends the call before any work is done.
    EngineLibrary engine("ovlag.dll");
    auto variogram = engine.Bind<ovVariogramFn>("ovVariogram");
    if (!variogram)
        return;
    auto model = engine.Bind<ovVariogramModelFn>("ovVariogramModel");
    if (!model)
        return;

    // The request is filled in a copy and kept only when the computation stands, so that a
    // refused or failed one leaves the display as it was.
    VCD_Trans request = Control;
    int n = std::clamp(SpinEdit1->Value(), 1, 6);
    for (int i = 0; i < n; ++i) {
        request.azimuth[i] = float(Azimuths[i]);
        request.tolerance[i] = float(Tolerances[i]);
        request.measure[i] = 1.0f;
    }
    // Only the first n azimuths are compared, as entries past the count are left over from earlier
    // settings. With 0, 120, 120 the second and third match and the computation is refused.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (Azimuths[i] == Azimuths[j]) {
                ShowInfo("Cannot have duplicate angle settings");
                return;
            }

    // A lag of 0, below 0 or not a number gives no lag classes; a tiny one more classes
    // than ovlag can hold arrays for.
    double lag = DoubleEdit46->Value();
    float lag32 = ToF32(lag);
    // The classes cover half the diagonal of the points. A diagonal of 1000 with a lag of 30 gives
    // 16.67, truncated to 16, plus 2, so 18 classes.
    double classes = 0.5 * PointHeader.Diagonal() / lag;
    // Written as negations so that NaN fails too. The 32-bit value is tested separately because a
    // lag such as 1e-50 is above 0 as a double but becomes 0 as a float.
    if (!(lag > 0) || !std::isfinite(lag) || !(lag32 > 0)) {
        ShowInfo(Tr("The lag distance must be greater than 0"));
        return;
    }
    // This must come before the conversion to int32_t below, which is undefined for a value out of
    // range. The 2 is included so that the limit holds for the final count.
    if (!std::isfinite(classes) || classes + 2 > kMaxLagClasses) {
        ShowInfo(Tr("The lag distance is too small for the extents of the points: it gives more "
                    "than 1,000,000 lag classes"));
        return;
    }
    int32_t lagCount = int32_t(std::trunc(classes)) + 2;
    request.nDirections = n;
    request.nVariables = 1;
    request.nLags = lagCount;
    request.lag = lag32;
    request.reserved = 0;
    // The bytes are copied without numeric conversion, so zmin and zmax must already hold the
    // 32-bit float pattern the record expects.
    std::memcpy(&request.trimLow, &PointHeader.zmin, sizeof(float));
    std::memcpy(&request.trimHigh, &PointHeader.zmax, sizeof(float));

    // Both library calls take six array pointers whatever the number of directions, so all six are
    // allocated, each with room for the requested classes.
    std::vector<float> e[6], m[6];
    for (int d = 0; d < 6; ++d) {
        e[d].assign(size_t(lagCount), 0.0f);
        m[d].assign(size_t(lagCount), 0.0f);
    }
    // The fit works on a copy, so WorkingModel survives a failed call.
    OVD_Trans fitted = WorkingModel;
    // Every way out from here has to hide the progress window; for exceptions in a button click,
    // Guarded does it.
    ShowProgress("Performing Variogram Analysis");
    uint32_t result = RunLibraryCall([&] {
        return variogram(PointFileName.c_str(), &request, &fitted, e[0].data(), e[1].data(),
                         e[2].data(), e[3].data(), e[4].data(), e[5].data(), &ovUpdateProgress);
    });
    // The classes found, never more than the arrays hold.
    int32_t found = std::clamp(request.nLags, int32_t(0), lagCount);
    // The model call receives the same record, so the clamped count must be stored before it, or
    // ovlag could be told of more classes than m holds.
    request.nLags = found;
    // The one nonzero result that does not abandon the computation. It is reported and flagged,
    // the model call is skipped, and the experimental values are still kept; the arrays in m stay
    // at zero.
    if (result == 0x04000130) {
        HideProgress();
        ModelFitFailed = true;
        ShowApiError();
    } else if (result == 0) {
        ModelFitFailed = false;
        result = RunLibraryCall([&] {
            return model(&request, &fitted, m[0].data(), m[1].data(), m[2].data(), m[3].data(),
                         m[4].data(), m[5].data());
        });
    }
    if (result != 0 && result != 0x04000130) {
        HideProgress();
        ShowApiError();
        // If no variogram has been computed yet, the open dialog has nothing to show and closes as
        // cancelled. After an earlier success it stays open with the previous results.
        if (!VariogramComputed && InModalLoop())
            SetModalResult(forms::mrCancel);
        return;
    }
    HideProgress();
    Control = request;
    LagCount = found;
    WorkingModel = fitted;
    // Filling the row would otherwise trigger ModelValueChange, which would evaluate a half-filled
    // row and overwrite WorkingModel.
    Updating = true;
    FillRowOne(WorkingModel);
    Updating = false;
    LoadExperimental(e);
    PlotModelCurves(m);
    // The new fit is both the model that the suggestion button returns to and the accepted one, so
    // cancelling after a computation still leaves this fit in AcceptedModel.
    SuggestedModel = WorkingModel;
    AcceptedModel = WorkingModel;
    PlotAnisotropy();
    VariogramComputed = true;
}

// Shows the first structure and the nugget. The caller must have set Updating, since each write
// here can raise a change event.
void TVariogramDisplay::FillRowOne(const OVD_Trans &model) {
    // Held within the indexes of kTypeItems, whatever number the record contains.
    int type = std::clamp(int(model.type[0]), 0, 7);
    TypeLists[0]->SetItemIndex(type);
    EnableRow(0, type != 0);
    RangeEdits[0]->ForceValue(model.range[0]);
    SillEdits[0]->ForceValue(model.sill[0]);
    AngleLists[0]->SetItemIndex(0);
    AnisotropyEdits[0]->ForceValue(model.ratio[0]);
    NuggetEdit->ForceValue(model.nugget);
}

void TVariogramDisplay::EnableRow(int row, bool withStructure) {
    ShowEnabled(RangeEdits[row], withStructure);
    ShowEnabled(SillEdits[row], withStructure);
    // Angle and ratio can be edited only when the row has a structure and anisotropic modelling is
    // on.
    bool anisotropic = withStructure && CheckBox1->Checked();
    ShowEnabled(AngleLists[row], anisotropic, anisotropic ? WindowColour() : ButtonFaceColour());
    AnisotropyEdits[row]->setEnabled(anisotropic);
}

void TVariogramDisplay::EvaluateModel(forms::TObject *Sender) {
    EngineLibrary engine("ovlag.dll");
    auto model = engine.Bind<ovVariogramModelFn>("ovVariogramModel");
    if (!model)
        return;
    // Zero-initialized, so the slots after the last structure are empty.
    OVD_Trans read{};
    // Counts structures apart from rows, because rows without a type are skipped and the rest
    // packed together: types in rows 0 and 2 become structures 0 and 1.
    int s = 0;
    for (int row = 0; row < 6; ++row) {
        int type = TypeLists[row]->ItemIndex();
        if (type <= 0)
            continue;
        read.type[s] = type;
        read.range[s] = ToF32(RangeEdits[row]->Value());
        read.sill[s] = ToF32(SillEdits[row]->Value());
        // The angle is taken from the item's text, which is the azimuth itself, and not from its
        // index; text that is no number gives 0.
        read.angle[s] = float(AngleLists[row]->Text().toInt());
        read.ratio[s] = ToF32(AnisotropyEdits[row]->Value());
        ++s;
    }
    // With no structure chosen, WorkingModel and the plotted curves stay as they were.
    if (s == 0)
        return;
    read.nStructures = s;
    read.nugget = ToF32(NuggetEdit->Value());
    read.anisotropic = CheckBox1->Checked() ? 1 : 0;
    WorkingModel = read;
    std::vector<float> m[6];
    // LagCount is 0 before the first computation; the two extra elements still give the library
    // real storage to point at.
    for (auto &values : m)
        values.assign(size_t(std::max(LagCount, 0)) + 2, 0.0f);
    // For the suggestion button the whole stored record replaces what was read from the controls,
    // so the nugget and any digits lost in the edits come from the fit. TypeChange calls
    // SuggestedClick with a null sender, and then the row values are used.
    if (Sender == Button2)
        WorkingModel = SuggestedModel;
    uint32_t result = RunLibraryCall([&] {
        return model(&Control, &WorkingModel, m[0].data(), m[1].data(), m[2].data(), m[3].data(),
                     m[4].data(), m[5].data());
    });
    if (result != 0) {
        HideProgress();
        ShowApiError();
        if (!VariogramComputed && InModalLoop())
            SetModalResult(forms::mrCancel);
        return;
    }
    PlotModelCurves(m);
}

// ---- Model rows ------------------------------------------------------------------------

void TVariogramDisplay::TypeChange(forms::TObject *Sender) {
    int row = 0;
    // The row is found by comparing the sender with the lists; an unknown sender is ignored.
    while (row < 6 && TypeLists[row] != Sender)
        ++row;
    if (row == 6)
        return;
    Updating = true;
    int type = TypeLists[row]->ItemIndex();
    forms::TDoubleEdit *range = RangeEdits[row], *sill = SillEdits[row];
    if (type > 0) {
        EnableRow(row, true);
        // The upper limit of 2 may remain from an earlier power model, so its comparison is lifted
        // before a new value is written.
        range->SetMaxCompare(forms::dMaxNoCompare);
        range->SetMinValue(0);
        range->SetMinCompare(forms::dMinLessThanEqualTo);
        // For a power model the range edit holds the exponent, which starts at 1 and has an upper
        // limit of 2.
        if (type == kPowerType) {
            range->ForceValue(1);
            range->SetMaxValue(2);
            range->SetMaxCompare(forms::dMaxMoreThan);
            sill->ForceValue(1);
        } else {
            // The starting values come from the first structure of the working model, whichever
            // row is being set.
            range->ForceValue(WorkingModel.range[0]);
            sill->ForceValue(WorkingModel.sill[0]);
        }
    } else {
        EnableRow(row, false);
        // The comparisons go off before 0 is written, as 0 would fail the lower bound used for a
        // row with a structure.
        range->SetMinCompare(forms::dMinNoCompare);
        range->SetMaxCompare(forms::dMaxNoCompare);
        range->ForceValue(0);
        sill->ForceValue(0);
        AngleLists[row]->SetItemIndex(0);
        AnisotropyEdits[row]->ForceValue(1);
    }
    Updating = false;
    // Clearing the last remaining type brings back the suggested model. This runs after Updating
    // is cleared, because SuggestedClick sets and clears that flag itself.
    bool none = std::all_of(std::begin(TypeLists), std::end(TypeLists),
                            [](forms::TComboBox *list) { return list->ItemIndex() <= 0; });
    if (none)
        SuggestedClick(nullptr);
    EvaluateModel(Sender);
    PlotAnisotropy();
}

void TVariogramDisplay::ModelValueChange(forms::TObject *Sender) {
    // Writes made by the code are skipped; whoever set the flag evaluates or plots once at the
    // end.
    if (Updating)
        return;
    EvaluateModel(Sender);
    for (forms::TComboBox *list : AngleLists)
        if (list == Sender) {
            // The list's text takes the colour of its direction. Items count from 0 and
            // DirectionColour from 1, so the second item uses colour 2. Both roles are set because
            // the widget style decides which one draws a combo box's text.
            QPalette palette = list->palette();
            palette.setColor(QPalette::Text,
                             forms::ToQColor(DirectionColour(list->ItemIndex() + 1)));
            palette.setColor(QPalette::ButtonText,
                             forms::ToQColor(DirectionColour(list->ItemIndex() + 1)));
            list->setPalette(palette);
        }
    PlotAnisotropy();
}

void TVariogramDisplay::SuggestedClick(forms::TObject *Sender) {
    CheckBox1->SetChecked(false);
    Updating = true;
    // The suggestion is shown with two directions. If the count is already 2, azimuths and
    // tolerances edited by the user are kept.
    if (SpinEdit1->Value() != 2) {
        settingDirections_ = true;
        SpinEdit1->SetValue(2);
        settingDirections_ = false;
        SetUpDirections(2);
    }
    TypeLists[0]->SetItemIndex(std::clamp(int(SuggestedModel.type[0]), 0, 7));
    for (int row = 1; row < 6; ++row)
        TypeLists[row]->SetItemIndex(0);
    for (int row = 0; row < 6; ++row)
        for (forms::TDoubleEdit *edit : {RangeEdits[row], SillEdits[row], AnisotropyEdits[row]}) {
            // All rows are first emptied with their limits off, so that 0 is accepted; row one is
            // then filled and enabled again below.
            edit->SetMinCompare(forms::dMinNoCompare);
            edit->SetMaxCompare(forms::dMaxNoCompare);
            edit->ForceValue(0);
            ShowEnabled(edit, false);
        }
    for (forms::TComboBox *list : AngleLists)
        ShowEnabled(list, false, ButtonFaceColour());
    RangeEdits[0]->ForceValue(SuggestedModel.range[0]);
    SillEdits[0]->ForceValue(SuggestedModel.sill[0]);
    ShowEnabled(RangeEdits[0], true);
    ShowEnabled(SillEdits[0], true);
    // A ratio of 1 means no anisotropy, the neutral value for rows that cannot be edited now.
    for (forms::TDoubleEdit *edit : AnisotropyEdits)
        edit->ForceValue(1);
    Updating = false;
    EvaluateModel(Sender);
}

void TVariogramDisplay::AnisotropicClick(forms::TObject *Sender) {
    if (CheckBox1->Checked()) {
        ShowEnabled(AngleLists[0], true, WindowColour());
        AnisotropyEdits[0]->setEnabled(true);
        AnisotropyEdits[0]->SetColor(WindowColour());
        AnisotropyEdits[0]->ForceValue(1);
        for (int row = 1; row < 6; ++row) {
            // An enabled sill edit is the sign that the row has a structure, as EnableRow switches
            // the two together.
            bool on = SillEdits[row]->isEnabled();
            ShowEnabled(AngleLists[row], on, on ? WindowColour() : ButtonFaceColour());
            AnisotropyEdits[row]->setEnabled(on);
        }
    } else {
        for (int row = 0; row < 6; ++row) {
            ShowEnabled(AngleLists[row], false, ButtonFaceColour());
            AnisotropyEdits[row]->setEnabled(false);
        }
    }
    // The option itself is part of the record, so the model is evaluated again even when no angle
    // or ratio has changed.
    EvaluateModel(Sender);
    PlotAnisotropy();
}

void TVariogramDisplay::OkClick(forms::TObject *) {
    // Edits in the rows reach the caller only through this copy; Cancel leaves AcceptedModel as it
    // was.
    AcceptedModel = WorkingModel;
}

void TVariogramDisplay::FormShow() {
    SetCaption("Variogram");
    // Drops edits left in WorkingModel by a session that was cancelled.
    WorkingModel = AcceptedModel;
    for (int row = 0; row < 6; ++row)
        for (forms::TDoubleEdit *edit : {RangeEdits[row], SillEdits[row], AnisotropyEdits[row]})
            edit->SetDigits(Desk().DecimalPlaces);
    NuggetEdit->SetDigits(Desk().DecimalPlaces);
    DoubleEdit46->SetDigits(Desk().DecimalPlaces);
    // Colours and decimal places are read at each showing, so changes made since the last one take
    // effect.
    PESGraph1->DeskColor = ButtonFaceColour();
    PESGraph1->GraphBackColor = ButtonFaceColour();
    PEPGraph1->DeskColor = ButtonFaceColour();
    PEPGraph1->GraphBackColor = ButtonFaceColour();
    PESGraph1->Redraw();
    PEPGraph1->Redraw();
    SpinEdit1->setFocus();
}

} // namespace ovdesk
