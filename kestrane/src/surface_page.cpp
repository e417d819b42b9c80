/*
 * Shows the scene's lighting, modes, bitmap size, colours and backdrop switch as editable controls
 * and writes them back. OnInitDialog copies the scene into the controls; edits set changed flags
 * that HasChanges reports, and ApplyToScene stores the whole page at once. ReadValues later picks
 * up the bitmap size again and clears the flags. Two guards, reading_ and proposing_, keep values
 * set by code from counting as user edits or setting off further proposals. The two colours have
 * no control of their own, so they are kept as packed words between dialog and scene.
 */
#include "surface_page.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>

#include "ks_doc.h"
#include "scene_sheet.h"
#include "small_dialogs.h"

namespace kestrane {

namespace {

// Packs red into the lowest byte, then green, then blue; alpha is dropped. Pure red gives
// 0x0000FF.
uint32_t ColourWord(const Rgba &c) {
    // Truncates, then clamps, so 0.5 gives 127 and an overbright 1.2 gives 306, held to 255.
    // Without the clamp the extra bits would spill into the next channel.
    auto byte = [](float v) { return uint32_t(std::clamp(int(v * 255.0f), 0, 255)); };
    return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16;
}

// The factor lies just above 1/255, so the truncation in ColourWord gives back the same byte and a
// colour that is read and applied repeatedly does not darken. Alpha is left as it was.
void FromColourWord(uint32_t word, Rgba *c) {
    c->r = float((word & 0xFF) * 0.003921569);
    c->g = float(((word >> 8) & 0xFF) * 0.003921569);
    c->b = float(((word >> 16) & 0xFF) * 0.003921569);
}

// trunc(mean of red, green and blue x 100), as the percentages are shown.
int Percent(const Rgba &c) {
    // A tinted colour is reduced to one figure: (1.0, 0.5, 0.0) has a mean of 0.5 and shows as 50.
    const float mean = (c.r + c.g + c.b) * 0.33333334f;
    return int(mean * 100.0f);
}

// The way back from a percentage: 40 becomes 0.4 in red, green and blue, with alpha 1. Applying a
// light level therefore writes a neutral grey.
Rgba Grey(double percent) {
    const float v = float(percent * 0.01);
    return {v, v, v, 1.0f};
}

} // namespace

CKsSurfacePage::CKsSurfacePage(CKsPropertySheetBase &sheet)
    : CKsPropertyPageBase(sheet, IDD, "Surface and Lighting") {
    auto *page = new QGridLayout(this);
    // Makes one row of label, number field and, when spin is given, an up-down bound to the field.
    // The bitmap sizes pass nullptr, so their ids and limits of 0 for the spin go unused.
    auto field = [this](QWidget *group, int id, int spinId, int low, int high, QGridLayout *grid,
                        int row, const char *caption, forms::TUpDown **spin) {
        auto *label = new forms::TLabel(group, QString("Label%1").arg(id), caption);
        CKsNumEditCtrl *edit = AddField(id);
        // Moves the field into the group box, so that it is laid out, shown and enabled together
        // with the group.
        edit->setParent(group);
        label->SetFocusControl(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        if (spin) {
            *spin = new forms::TUpDown(group, QString::number(spinId));
            (*spin)->SetRange(low, high);
            (*spin)->SetBuddy(edit);
            (*spin)->SetBuddyInt(true);
            grid->addWidget(*spin, row, 2);
        }
        return edit;
    };
    LightingGroup = new forms::TGroupBox(this, "LightingGroup", "Lighting");
    auto *lighting = new QGridLayout(LightingGroup);
    Specular = field(LightingGroup, 1168, 1180, 0, 100, lighting, 0, "S&pecular:", &SpecularSpin);
    Diffuse = field(LightingGroup, 1170, 1181, 0, 100, lighting, 1, "&Diffuse:", &DiffuseSpin);
    Ambient = field(LightingGroup, 1169, 1182, 0, 100, lighting, 2, "&Ambient:", &AmbientSpin);
    Azimuth = field(LightingGroup, 1171, 1183, 0, 359, lighting, 3, "A&zimuth:", &AzimuthSpin);
    Inclination =
        field(LightingGroup, 1173, 1184, -90, 90, lighting, 4, "&Inclination:", &InclinationSpin);
    page->addWidget(LightingGroup, 0, 0, 3, 1);

    ModelingGroup = new forms::TGroupBox(this, "ModelingGroup", "Modeling");
    auto *modeling = new QVBoxLayout(ModelingGroup);
    Solid = new forms::TRadioButton(ModelingGroup, "1174", "&Solid");
    Wireframe = new forms::TRadioButton(ModelingGroup, "1175", "Wi&reframe");
    modeling->addWidget(Solid);
    modeling->addWidget(Wireframe);
    page->addWidget(ModelingGroup, 0, 1);
    ShadingGroup = new forms::TGroupBox(this, "ShadingGroup", "Shading");
    auto *shading = new QVBoxLayout(ShadingGroup);
    Smooth = new forms::TRadioButton(ShadingGroup, "1176", "Sm&ooth");
    Flat = new forms::TRadioButton(ShadingGroup, "1177", "&Flat");
    shading->addWidget(Smooth);
    shading->addWidget(Flat);
    page->addWidget(ShadingGroup, 1, 1);
    // Clicks count as changes only once the page is initialised and not while OnInitDialog is
    // filling it.
    for (forms::TRadioButton *button : {Solid, Wireframe, Smooth, Flat})
        button->OnClick = [this](forms::TObject *) {
            if (Initialised() && !reading_)
                modesChanged_ = true;
        };

    BitmapGroup = new forms::TGroupBox(this, "BitmapGroup", "Bitmap Size");
    auto *bitmap = new QGridLayout(BitmapGroup);
    BitmapHeight = field(BitmapGroup, 1166, 0, 0, 0, bitmap, 0, "&Height:", nullptr);
    BitmapWidth = field(BitmapGroup, 1167, 0, 0, 0, bitmap, 1, "&Width:", nullptr);
    page->addWidget(BitmapGroup, 2, 1);
    // The base marks a field changed first; the proposal follows.
    BitmapHeight->OnChange = [this](forms::TObject *) { OnSizeChanged(true); };
    // OnSizeChanged calls MarkChanged itself, so these handlers cover both the marking and the
    // proposal.
    BitmapWidth->OnChange = [this](forms::TObject *) { OnSizeChanged(false); };

    SceneGroup = new forms::TGroupBox(this, "SceneGroup", "Scene");
    auto *scene = new QGridLayout(SceneGroup);
    Shininess = field(SceneGroup, 1178, 1186, 0, 100, scene, 0, "Shi&niness:", &ShininessSpin);
    Specularity =
        field(SceneGroup, 1179, 1187, 0, 100, scene, 1, "Spe&cularity:", &SpecularitySpin);
    NullColourButton = new forms::TButton(SceneGroup, "1185", "Null &Value Colour...");
    BackdropColourButton = new forms::TButton(SceneGroup, "1188", "Bac&kdrop Colour...");
    BackdropImageButton = new forms::TButton(SceneGroup, "1189", "&Backdrop Image...");
    ViewBackdrop = new forms::TCheckBox(SceneGroup, "1236", "Vi&ew Backdrop");
    scene->addWidget(NullColourButton, 0, 3);
    scene->addWidget(BackdropColourButton, 1, 3);
    scene->addWidget(ViewBackdrop, 2, 0, 1, 2);
    scene->addWidget(BackdropImageButton, 2, 3);
    page->addWidget(SceneGroup, 3, 0, 1, 2);
    // The empty row below the groups takes up spare height, which keeps the groups at the top.
    page->setRowStretch(4, 1);
    NullColourButton->OnClick = [this](forms::TObject *) { OnColourButton(false); };
    BackdropColourButton->OnClick = [this](forms::TObject *) { OnColourButton(true); };
    BackdropImageButton->OnClick = [this](forms::TObject *) { OnBackdropImage(); };
    ViewBackdrop->OnClick = [this](forms::TObject *) {
        if (Initialised() && !reading_)
            backdropChanged_ = true;
    };
}

// The limits for each field by control id. For fields with an up-down they equal its range, so
// change both together; the bitmap sizes have their limits here alone.
std::vector<NumberField> CKsSurfacePage::NumberFields() const {
    return {{1166, 1, 10000}, {1167, 1, 10000}, {1171, 0, 359},  {1173, -90, 90},
            {1169, 0, 100},   {1168, 0, 100},   {1170, 0, 100},  {1178, 0, 100},
            {1179, 0, 100}};
}

// Puts a value into a field from code. The changed flag is cleared last, so that whatever
// formatting and checking do to it, the value does not count as an edit.
void CKsSurfacePage::Show(CKsNumEditCtrl *field, double value) {
    field->value = value;
    field->valid = true;
    field->Format();
    field->Check();
    field->changed = false;
}

void CKsSurfacePage::OnInitDialog() {
    const SceneProperties *s = Scene();
    if (!s)
        return;
    // Keeps the click handlers from noting a change while the buttons are being set.
    reading_ = true;
    background_ = ColourWord(s->BackgroundColor);
    nullColour_ = ColourWord(s->NoDataColor);
    Show(BitmapHeight, s->BitmapHeight);
    Show(BitmapWidth, s->BitmapWidth);
    Show(Azimuth, s->LightAzimuth);
    Show(Inclination, s->LightInclination);
    Show(Ambient, Percent(s->LightAmbient));
    Show(Specular, Percent(s->LightSpecular));
    Show(Diffuse, Percent(s->LightDiffuse));
    Show(Shininess, int(s->MaterialShininess * 100));
    Show(Specularity, Percent(s->MaterialSpecular));
    // Any mode other than 0 shows as wireframe, and likewise as flat shading below; ApplyToScene
    // writes such a mode back as 1.
    Wireframe->SetChecked(s->ModelMode != 0);
    Solid->SetChecked(s->ModelMode == 0);
    Flat->SetChecked(s->ShadeMode != 0);
    Smooth->SetChecked(s->ShadeMode == 0);
    ViewBackdrop->SetChecked(s->BackdropImage);
    for (forms::TUpDown *spin :
         {SpecularSpin, DiffuseSpin, AmbientSpin, AzimuthSpin, InclinationSpin, ShininessSpin,
          SpecularitySpin})
        spin->SetPosition(spin->Position());
    reading_ = false;
}

void CKsSurfacePage::OnActivated() {
    FormatAll();
    ReadValues();
}

// When the user edits one bitmap size, proposes the other from the screen's aspect ratio. With an
// aspect of 1.5, a height of 400 proposes a width of 600, and a width of 500 proposes a height of
// 333.
void CKsSurfacePage::OnSizeChanged(bool heightChanged) {
    if (!Initialised() || proposing_)
        return;
    const SceneProperties *s = Scene();
    CKsNumEditCtrl *edited = heightChanged ? BitmapHeight : BitmapWidth;
    // The value is taken before and after MarkChanged, so an edit that leaves the number the same,
    // or makes it invalid, does not overwrite the other size.
    const double before = edited->value;
    edited->MarkChanged();
    if (!s || edited->value == before || !edited->valid)
        return;
    // An unset or negative aspect counts as 1, which proposes a square and avoids a division by
    // zero.
    const double aspect = s->screenAspect > 0 ? s->screenAspect : 1.0;
    // Stops the other field's own change handler from proposing back. At 1.5 a width of 499 gives
    // a height of 333, which would in turn push the width to 500 under the user's typing.
    proposing_ = true;
    CKsNumEditCtrl *other = heightChanged ? BitmapWidth : BitmapHeight;
    const double proposed = heightChanged ? std::trunc(edited->value * aspect + 0.5)
                                          : std::trunc(edited->value / aspect + 0.5);
    Show(other, proposed);
    // Show has just cleared the flag, but a proposed size still has to be applied like a typed
    // one.
    other->changed = true;
    proposing_ = false;
}

// The box can be ticked only while the document holds backdrop pixels; the tick itself is not
// altered here.
void CKsSurfacePage::UpdateControls() {
    ViewBackdrop->setEnabled(!Document().backdropPixels.empty());
}

// Reads just the two sizes again; the other fields keep what they show. All the flags are cleared,
// so an edit that was not applied before this call is no longer reported by HasChanges.
void CKsSurfacePage::ReadValues() {
    const SceneProperties *s = Scene();
    if (!s)
        return;
    // Keeps the refreshed height from proposing a width, and the other way round, since both come
    // from the scene.
    proposing_ = true;
    // Compares whole numbers, as ApplyToScene truncates: a typed 400.7 matches a stored 400 and
    // stays as it is.
    if (int(BitmapHeight->value) != s->BitmapHeight || !BitmapHeight->valid)
        Show(BitmapHeight, s->BitmapHeight);
    if (int(BitmapWidth->value) != s->BitmapWidth || !BitmapWidth->valid)
        Show(BitmapWidth, s->BitmapWidth);
    proposing_ = false;
    for (CKsNumEditCtrl *f : {Specular, Diffuse, Ambient, Azimuth, Inclination, BitmapHeight,
                              BitmapWidth, Shininess, Specularity})
        f->changed = false;
    modesChanged_ = backdropChanged_ = false;
}

// Writes the whole page, not just the changed fields, and leaves the changed flags set; ReadValues
// is what clears them.
void CKsSurfacePage::ApplyToScene() {
    SceneProperties *s = Scene();
    if (!s)
        return;
    s->BitmapHeight = int32_t(std::trunc(BitmapHeight->value));
    s->BitmapWidth = int32_t(std::trunc(BitmapWidth->value));
    s->LightAzimuth = Azimuth->value;
    s->LightInclination = Inclination->value;
    s->LightAmbient = Grey(Ambient->value);
    s->LightSpecular = Grey(Specular->value);
    s->LightDiffuse = Grey(Diffuse->value);
    s->MaterialShininess = Shininess->value * 0.01;
    s->MaterialSpecular = Grey(Specularity->value);
    s->ShadeMode = Flat->Checked() ? 1 : 0;
    s->ModelMode = Wireframe->Checked() ? 1 : 0;
    FromColourWord(background_, &s->BackgroundColor);
    FromColourWord(nullColour_, &s->NoDataColor);
    s->BackdropImage = ViewBackdrop->Checked();
}

// The two colours are not looked at, because OnColourButton applies them to the scene at once.
bool CKsSurfacePage::HasChanges() {
    for (CKsNumEditCtrl *f : {Specular, Diffuse, Ambient, Azimuth, Inclination, BitmapHeight,
                              BitmapWidth, Shininess, Specularity})
        if (f->changed)
            return true;
    return modesChanged_ || backdropChanged_;
}

// An accepted colour goes straight to the scene and the preview. Since ApplyToScene writes the
// whole page, edits waiting in other fields go with it; a cancelled dialog changes nothing.
void CKsSurfacePage::OnColourButton(bool backdrop) {
    if (!Initialised())
        return;
    // A reference, so that the choice lands in the member that ApplyToScene reads; it must be
    // assigned before that call.
    uint32_t &kept = backdrop ? background_ : nullColour_;
    CTitledColourDialog dialog(backdrop ? "Backdrop Colour" : "Null-Value Colour", kept, this);
    if (!dialog.Execute())
        return;
    kept = dialog.Color;
    ApplyToScene();
    InvalidatePreview();
}

void CKsSurfacePage::OnBackdropImage() {
    if (!Initialised())
        return;
    Document().ChooseBackdrop();
    // Choosing may have changed whether there are pixels, so the check box is enabled or disabled
    // afresh.
    UpdateControls();
    if (SceneProperties *s = Scene())
        s->BackdropImage = ViewBackdrop->Checked();
    // Set by hand, whatever the tick says, because a new picture behind the same tick would
    // otherwise not be reported by HasChanges.
    backdropChanged_ = true;
}

} // namespace kestrane
