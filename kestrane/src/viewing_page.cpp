/*
 * Moves the camera's numbers between the scene record and a page of fields, spins and sliders.
 * ReadValues fills the controls, and ApplyToScene passes the field values to one of three camera
 * calls of the document, chosen by mode_. The fields hold the real values: a slider or spin writes
 * into its field and marks it changed, which HasChanges reports. While reading_ is set, the mode
 * and slider handlers ignore events, so that filling the page is not taken for user input. mode_
 * has to stay in step with the radio buttons and with what UpdateControls enables.
 */
#include "viewing_page.h"

#include <QApplication>
#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>

#include "ks_doc.h"
#include "scene_sheet.h"

namespace kestrane {

namespace {

// Index 0, 1, 2 stands for X, Y, Z in all four tables. The field ids do not run in that order, so
// they cannot be computed from the index.
constexpr int kFromIds[3] = {1118, 1122, 1119};
constexpr int kToIds[3] = {1120, 1123, 1121};
constexpr int kFromSliderIds[3] = {1159, 1160, 1161};
constexpr int kToSliderIds[3] = {1162, 1163, 1164};

// The id becomes the object name as decimal text. OnSlider turns that name back into a number to
// choose the scale, so it must stay numeric.
CKsSliderCtrl *Slider(QWidget *parent, int id, int low, int high) {
    auto *slider = new CKsSliderCtrl(parent, QString::number(id));
    slider->SetRange(low, high);
    return slider;
}

// The range given here belongs to the spin. OnSpin applies limits of its own to the field, and for
// the azimuth the two differ.
forms::TUpDown *Spin(QWidget *parent, int id, CKsNumEditCtrl *buddy, int low, int high) {
    auto *spin = new forms::TUpDown(parent, QString::number(id));
    spin->SetRange(low, high);
    spin->SetBuddy(buddy);
    return spin;
}

} // namespace

CKsViewingPage::CKsViewingPage(CKsPropertySheetBase &sheet)
    : CKsPropertyPageBase(sheet, IDD, "Viewing") {
    auto *page = new QVBoxLayout(this);
    auto *modes = new QHBoxLayout;
    FromAndTo = new forms::TRadioButton(this, "1202", "From &and To");
    FromLocation = new forms::TRadioButton(this, "1203", "&From Your Location");
    ToLocation = new forms::TRadioButton(this, "1204", "&To Your Location");
    int value = 0;
    for (forms::TRadioButton *button : {FromAndTo, FromLocation, ToLocation}) {
        modes->addWidget(button);
        // value is captured by copy, so the buttons keep 0, 1 and 2 while the loop counts on. Only
        // a button that ends up checked acts, and not while ReadValues is setting the buttons.
        button->OnClick = [this, button, value](forms::TObject *) {
            if (!reading_ && button->Checked())
                OnModeButton(value);
        };
        ++value;
    }
    page->addLayout(modes);

    AngleGroup = new forms::TGroupBox(this, "1224", "Angle");
    auto *angle = new QGridLayout(AngleGroup);
    CameraLabel = new forms::TLabel(AngleGroup, "CameraLabel", "Ca&mera Angle:");
    CameraAngle = AddField(1126);
    // The grid layout belongs to the group box, so the field has to become a child of that box.
    // The other fields below are moved in the same way.
    CameraAngle->setParent(AngleGroup);
    CameraSpin = Spin(AngleGroup, 1007, CameraAngle, 0, 90);
    CenterButton = new forms::TButton(AngleGroup, "1135", "&Center");
    AzimuthLabel = new forms::TLabel(AngleGroup, "AzimuthLabel", "A&zimuth:");
    Azimuth = AddField(1124);
    Azimuth->setParent(AngleGroup);
    AzimuthSpin = Spin(AngleGroup, 1005, Azimuth, 0, 359);
    InclinationLabel = new forms::TLabel(AngleGroup, "InclinationLabel", "&Inclination:");
    Inclination = AddField(1125);
    Inclination->setParent(AngleGroup);
    InclinationSpin = Spin(AngleGroup, 1006, Inclination, -90, 90);
    DistanceLabel = new forms::TLabel(AngleGroup, "DistanceLabel", "&Distance:");
    Distance = AddField(1127);
    Distance->setParent(AngleGroup);
    // Positions are ten-thousandths of eight grid widths. Starting at 1 keeps the slider from
    // giving a distance of zero on a grid that has a width.
    DistanceSlider = Slider(AngleGroup, 1165, 1, 9999);
    angle->addWidget(CameraLabel, 0, 0);
    angle->addWidget(CameraAngle, 0, 1);
    angle->addWidget(CameraSpin, 0, 2);
    angle->addWidget(CenterButton, 0, 3);
    angle->addWidget(AzimuthLabel, 1, 0);
    angle->addWidget(Azimuth, 1, 1);
    angle->addWidget(AzimuthSpin, 1, 2);
    angle->addWidget(InclinationLabel, 2, 0);
    angle->addWidget(Inclination, 2, 1);
    angle->addWidget(InclinationSpin, 2, 2);
    angle->addWidget(DistanceLabel, 3, 0);
    angle->addWidget(Distance, 3, 1);
    angle->addWidget(DistanceSlider, 3, 2, 1, 2);
    CameraLabel->SetFocusControl(CameraAngle);
    AzimuthLabel->SetFocusControl(Azimuth);
    InclinationLabel->SetFocusControl(Inclination);
    DistanceLabel->SetFocusControl(Distance);
    page->addWidget(AngleGroup);

    const char *axes[3] = {"X:", "Y:", "Z:"};
    FromGroup = new forms::TGroupBox(this, "1225", "Looking From:");
    ToGroup = new forms::TGroupBox(this, "1226", "Looking To:");
    auto *from = new QGridLayout(FromGroup);
    auto *to = new QGridLayout(ToGroup);
    for (int i = 0; i < 3; ++i) {
        FromLabels[i] = new forms::TLabel(FromGroup, QString("From%1Label").arg(i), axes[i]);
        From[i] = AddField(kFromIds[i]);
        From[i]->setParent(FromGroup);
        // Positions are thousandths of a span measured from the grid's minimum. In X and Y the
        // look-from span is 16 grid sizes, so the slider reaches almost 8 to each side; the
        // look-to span is 8, so it reaches almost 4.
        FromSliders[i] = Slider(FromGroup, kFromSliderIds[i], -499, 499);
        from->addWidget(FromLabels[i], i, 0);
        from->addWidget(From[i], i, 1);
        from->addWidget(FromSliders[i], i, 2);
        ToLabels[i] = new forms::TLabel(ToGroup, QString("To%1Label").arg(i), axes[i]);
        To[i] = AddField(kToIds[i]);
        To[i]->setParent(ToGroup);
        ToSliders[i] = Slider(ToGroup, kToSliderIds[i], -499, 499);
        to->addWidget(ToLabels[i], i, 0);
        to->addWidget(To[i], i, 1);
        to->addWidget(ToSliders[i], i, 2);
        FromSliders[i]->OnScroll = [this, i](forms::TObject *) { OnSlider(FromSliders[i], From[i]); };
        ToSliders[i]->OnScroll = [this, i](forms::TObject *) { OnSlider(ToSliders[i], To[i]); };
    }
    DistanceSlider->OnScroll = [this](forms::TObject *) { OnSlider(DistanceSlider, Distance); };
    auto *points = new QHBoxLayout;
    points->addWidget(FromGroup);
    points->addWidget(ToGroup);
    page->addLayout(points);
    page->addStretch(1);

    CameraSpin->OnDeltaPos = [this](forms::TObject *, int position, int delta, bool &) {
        OnSpin(CameraAngle, position, delta, 0, 90, false);
    };
    // The azimuth wraps between 0 and 360: position 0 with delta -1 gives -1, which becomes 360,
    // and anything above 360 becomes 0.
    AzimuthSpin->OnDeltaPos = [this](forms::TObject *, int position, int delta, bool &) {
        OnSpin(Azimuth, position, delta, 0, 360, true);
    };
    InclinationSpin->OnDeltaPos = [this](forms::TObject *, int position, int delta, bool &) {
        OnSpin(Inclination, position, delta, -90, 90, false);
    };
    CenterButton->OnClick = [this](forms::TObject *) { OnCenter(); };
}

// The ids must match those given to AddField. Azimuth admits 360 as well as 0, which the wrap in
// OnSpin and the turn by 180 degrees in OnModeButton need.
std::vector<NumberField> CKsViewingPage::NumberFields() const {
    return {{1118, -kFloatMax, kFloatMax}, {1122, -kFloatMax, kFloatMax},
            {1119, -kFloatMax, kFloatMax}, {1120, -kFloatMax, kFloatMax},
            {1123, -kFloatMax, kFloatMax}, {1121, -kFloatMax, kFloatMax},
            {1127, 0.0, kFloatMax},        {1124, 0.0, 360.0},
            {1125, -90.0, 90.0},           {1126, 0.0, 90.0}};
}

// The changed mark is not cleared here. ReadValues and OnModeButton do that themselves once they
// have finished showing values.
void CKsViewingPage::Show(CKsNumEditCtrl *field, double value) {
    field->value = value;
    field->valid = true;
    field->Format();
    field->Check();
}

void CKsViewingPage::OnInitDialog() {
    const GridLayer *master = Grid(0);
    if (master) {
        // zSpan_ is the world height that fills 32 units of model height. If a grid from 100 to
        // 300 has a model height of 20, the factor is 1.6 and the span 320.
        const double dz = master->WorldToModelLength(master->zmax) -
                          master->WorldToModelLength(master->zmin);
        const double factor = 32.0 / dz;
        zSpan_ = (master->zmax - master->zmin) * factor;
        // A flat grid gives 0 times infinity, which is not a number. The span is a divisor in
        // SliderPosition, so it falls back to 32 / scale, or to 1 when the scale is zero as well.
        if (!std::isfinite(zSpan_) || zSpan_ == 0.0)
            zSpan_ = master->scale != 0.0 ? 32.0 / master->scale : 1.0;
    }
    // Comes after zSpan_ is settled, because filling the page also places the z sliders.
    ReadValues();
}

void CKsViewingPage::OnActivated() {
    FormatAll();
}

// The inverse of SliderValue, apart from the cut to a whole position. Each case must use the same
// span as its counterpart there, or the slider and its field drift apart. Without a grid the
// position is 0.
int CKsViewingPage::SliderPosition(int id, double value) const {
    const GridLayer *m = Grid(0);
    if (!m)
        return 0;
    const double w = m->xmax - m->xmin, e = m->ymax - m->ymin;
    // A grid of no width makes the quotient infinite or not a number, which becomes 0. The clamp
    // keeps the value within what an int can hold, since converting a larger one is undefined.
    auto position = [](double p) { return std::isfinite(p) ? int(std::clamp(std::trunc(p), -1e9, 1e9)) : 0; };
    switch (id) {
    case 1165:
        // With a grid 100 wide, a distance of 200 gives 200 / 800 * 10000 = 2500.
        return position(value / (w * 8) * 10000);
    case 1162:
        // With xmin 0 and a width of 100, a look-to X of 200 gives 250. The same look-from X gives
        // 125, as its span is twice as wide.
        return position((value - m->xmin) / (w * 8) * 1000);
    case 1159:
        return position((value - m->xmin) / (w * 16) * 1000);
    case 1163:
        return position((value - m->ymin) / (e * 8) * 1000);
    case 1160:
        return position((value - m->ymin) / (e * 16) * 1000);
    default: // the z sliders
        return position((value - m->zmin) / zSpan_ * 1000);
    }
}

// Turns a position back into world units: on a grid 100 wide, distance position 2500 gives 2500 *
// 100 * 8 * 0.0001 = 200.
double CKsViewingPage::SliderValue(int id, int p) const {
    const GridLayer *m = Grid(0);
    if (!m)
        return 0.0;
    const double w = m->xmax - m->xmin, e = m->ymax - m->ymin;
    switch (id) {
    case 1165:
        return p * w * 8 * 0.0001;
    case 1162:
        return m->xmin + p * w * 8 * 0.001;
    case 1159:
        return m->xmin + p * w * 16 * 0.001;
    case 1163:
        return m->ymin + p * e * 8 * 0.001;
    case 1160:
        return m->ymin + p * e * 16 * 0.001;
    // The look-from and look-to z sliders share one span, unlike those for X and Y.
    default:
        return m->zmin + zSpan_ * p * 0.001;
    }
}

// Positions are taken from the fields, so the fields must have their values first.
void CKsViewingPage::SetSliders() {
    DistanceSlider->SetPosition(SliderPosition(1165, Distance->value));
    for (int i = 0; i < 3; ++i) {
        FromSliders[i]->SetPosition(SliderPosition(kFromSliderIds[i], From[i]->value));
        ToSliders[i]->SetPosition(SliderPosition(kToSliderIds[i], To[i]->value));
    }
}

// Spins hold whole numbers, so a fraction is lost on the next click: a field at 45.7 puts the spin
// at 45, and one step up then gives 46.
void CKsViewingPage::SetSpins() {
    CameraSpin->SetPosition(int(CameraAngle->value));
    AzimuthSpin->SetPosition(int(Azimuth->value));
    InclinationSpin->SetPosition(int(Inclination->value));
}

void CKsViewingPage::ReadValues() {
    const SceneProperties *s = Scene();
    if (!s)
        return;
    reading_ = true;
    // A loaded workspace can carry any number here. Values outside 0 to 2 are pulled to the
    // nearest mode, so 7 is shown as mode 2.
    mode_ = std::clamp<int>(s->ViewingMode, 0, 2);
    FromAndTo->SetChecked(mode_ == 0);
    FromLocation->SetChecked(mode_ == 1);
    ToLocation->SetChecked(mode_ == 2);
    Show(From[0], s->ViewFromPointX);
    Show(From[1], s->ViewFromPointY);
    Show(From[2], s->ViewFromPointZ);
    Show(To[0], s->ViewToPointX);
    Show(To[1], s->ViewToPointY);
    Show(To[2], s->ViewToPointZ);
    Show(Distance, s->ViewDistance);
    Show(Azimuth, s->ViewAzimuth);
    Show(Inclination, s->ViewInclination);
    Show(CameraAngle, s->ViewFieldAngle);
    SetSliders();
    SetSpins();
    // Cleared last, after the fields, sliders and spins have been set, so that a freshly read page
    // reports no changes.
    for (CKsNumEditCtrl *f : {From[0], From[1], From[2], To[0], To[1], To[2], Distance, Azimuth,
                              Inclination, CameraAngle})
        f->changed = false;
    reading_ = false;
}

void CKsViewingPage::ApplyToScene() {
    SceneProperties *s = Scene();
    if (!s)
        return;
    CKsDoc &doc = Document();
    for (CKsNumEditCtrl *f : {From[0], From[1], From[2], To[0], To[1], To[2], Distance, Azimuth,
                              Inclination, CameraAngle})
        f->Check();
    // The camera angle applies in all three modes, so it is stored directly and before the camera
    // call.
    s->ViewFieldAngle = CameraAngle->value;
    switch (mode_) {
    case 0:
        // The point looked at is passed first, then the point looked from. Swapping them would
        // turn the camera round.
        doc.SetCameraFromTo(To[0]->value, To[1]->value, To[2]->value, From[0]->value,
                            From[1]->value, From[2]->value);
        break;
    case 1:
        doc.SetCameraFromLocation(From[0]->value, From[1]->value, From[2]->value, Azimuth->value,
                                  Inclination->value, Distance->value);
        break;
    default:
        doc.SetCameraToLocation(To[0]->value, To[1]->value, To[2]->value, Azimuth->value,
                                Inclination->value, Distance->value);
        break;
    }
    s->ViewingMode = int16_t(mode_);
    if (QWidget *focus = QApplication::focusWidget()) {
        // The field with the focus is left out, so that its text is not rewritten while someone
        // types in it. If no widget of the program has the focus, nothing is reformatted.
        for (CKsNumEditCtrl *f : {From[0], From[1], From[2], To[0], To[1], To[2], Distance,
                                  Azimuth, Inclination})
            if (f != focus)
                f->Format();
    }
}

bool CKsViewingPage::HasChanges() {
    for (CKsNumEditCtrl *f : {From[0], From[1], From[2], To[0], To[1], To[2], Distance, Azimuth,
                              Inclination, CameraAngle})
        if (f->changed)
            return true;
    return false;
}

// Mode 0 uses both points, mode 1 the look-from point and the angles, mode 2 the look-to point,
// the angles and the distance. In mode 1 the distance is disabled, yet ApplyToScene still passes
// its value on.
void CKsViewingPage::UpdateControls() {
    const bool from = mode_ == 0 || mode_ == 1;
    const bool to = mode_ == 0 || mode_ == 2;
    const bool angles = mode_ == 1 || mode_ == 2;
    const bool distance = mode_ == 2;
    FromGroup->setEnabled(from);
    ToGroup->setEnabled(to);
    for (int i = 0; i < 3; ++i) {
        for (QWidget *w : {static_cast<QWidget *>(FromLabels[i]), static_cast<QWidget *>(From[i]),
                           static_cast<QWidget *>(FromSliders[i])})
            w->setEnabled(from);
        for (QWidget *w : {static_cast<QWidget *>(ToLabels[i]), static_cast<QWidget *>(To[i]),
                           static_cast<QWidget *>(ToSliders[i])})
            w->setEnabled(to);
    }
    // The camera angle and "&Center" stay as they are in every mode; the group box is only
    // drawn dimmed, so that they can still be used.
    AngleGroup->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(AzimuthLabel), static_cast<QWidget *>(Azimuth),
                       static_cast<QWidget *>(AzimuthSpin),
                       static_cast<QWidget *>(InclinationLabel),
                       static_cast<QWidget *>(Inclination),
                       static_cast<QWidget *>(InclinationSpin)})
        w->setEnabled(angles);
    for (QWidget *w : {static_cast<QWidget *>(DistanceLabel), static_cast<QWidget *>(Distance),
                       static_cast<QWidget *>(DistanceSlider)})
        w->setEnabled(distance);
}

void CKsViewingPage::OnSlider(CKsSliderCtrl *slider, CKsNumEditCtrl *field) {
    if (!Initialised() || reading_)
        return;
    const int id = slider->objectName().toInt();
    const double value = SliderValue(id, slider->Position());
    // A scroll event that leaves the value as it was must not mark the field as changed.
    if (value != field->value) {
        field->value = value;
        field->changed = true;
        field->valid = true;
        field->Format();
        field->Check();
        // Set again so that the mark stands whatever Format and Check do to it.
        field->changed = true;
    }
}

void CKsViewingPage::OnSpin(CKsNumEditCtrl *field, int position, int delta, double low,
                            double high, bool wrap) {
    if (!Initialised())
        return;
    // The step starts from the spin's position, not from the field. Without wrap the value stops
    // at the limit: a camera angle of 90 plus 1 stays 90.
    double value = double(position) + delta;
    if (value < low)
        value = wrap ? high : low;
    else if (value > high)
        value = wrap ? low : high;
    field->value = value;
    field->valid = true;
    field->Format();
    field->Check();
    field->changed = true;
}

void CKsViewingPage::OnModeButton(int mode) {
    if (!Initialised())
        return;
    // True only when entering or leaving mode 1. Modes 0 and 2 share one sense of direction, while
    // mode 1 measures the angles from the opposite end of the line of sight.
    if ((mode == 1 && mode_ != 1) || (mode != 1 && mode_ == 1)) {
        // Set before ApplyToScene, which picks the camera call by mode_.
        mode_ = mode;
        Azimuth->Check();
        Inclination->Check();
        // Turns the direction round: azimuth 30 becomes 210, 200 becomes 20 and 180 becomes 360,
        // which the field still accepts. The inclination changes sign, so 25 becomes -25.
        const double azimuth =
            Azimuth->value > 180.0 ? Azimuth->value - 180.0 : Azimuth->value + 180.0;
        const double inclination = -Inclination->value;
        Show(Azimuth, azimuth);
        Show(Inclination, inclination);
        ApplyToScene();
        // The turned angles have just been applied to the scene, so they no longer count as
        // pending changes.
        Azimuth->changed = Inclination->changed = false;
        SetSpins();
        InvalidatePreview();
    }
    mode_ = mode;
    // Raised so that checking a button here does not call this method again through its click
    // handler. The buttons need setting because OnCenter also calls this method, without a click
    // on them.
    reading_ = true;
    FromAndTo->SetChecked(mode_ == 0);
    FromLocation->SetChecked(mode_ == 1);
    ToLocation->SetChecked(mode_ == 2);
    reading_ = false;
    UpdateControls();
}

void CKsViewingPage::OnCenter() {
    if (!Initialised())
        return;
    // Leaving mode 1 goes through OnModeButton so that the angles are turned round. From mode 2
    // they already have the right sense, and changing the number is enough.
    if (mode_ == 1)
        OnModeButton(0);
    else if (mode_ == 2)
        mode_ = 0;
    Document().ResetCamera();
    // Must come before ReadValues, which takes the mode from the scene and would otherwise bring
    // the old one back.
    if (SceneProperties *s = Scene())
        s->ViewingMode = 0;
    ReadValues();
    // ReadValues returns early when there is no scene, so the mode is set here as well.
    mode_ = 0;
    UpdateControls();
    FormatAll();
    InvalidatePreview();
}

// The radio button of the current mode, so the page is entered at the choice in force.
QWidget *CKsViewingPage::FirstControl() const {
    return mode_ == 1 ? static_cast<QWidget *>(FromLocation)
                      : mode_ == 2 ? static_cast<QWidget *>(ToLocation) : FromAndTo;
}

// In mode 1 the look-to group is disabled, so the last usable control is the look-from Z slider.
QWidget *CKsViewingPage::LastControl() const {
    return mode_ == 1 ? FromSliders[2] : ToSliders[2];
}

} // namespace kestrane
