/*
 * Lays out the controls for the selected grid and its drape and carries values between them and
 * the GridLayer. UpdateControls enables what suits the selected row, sets precision and ranges,
 * then calls ReadValues, which fills the controls and remembers the slider positions. HasChanges
 * compares against those positions and the edit marks, and ApplyToScene writes the settings back
 * after PolygonCountCheck has had its chance to move the resolution slider. Clip limits are shown
 * as world coordinates but stored as node indices, so both directions convert.
 */
#include "loaded_grids_page.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "grid_layer.h"
#include "ks_doc.h"
#include "ovwin/message_box.h"
#include "scene_sheet.h"

namespace kestrane {

// The ids given to the number fields are the ones NumberFields lists with their ranges, so the two
// must be kept in step.
CKsLoadedGridsPage::CKsLoadedGridsPage(CKsPropertySheetBase &sheet)
    : CKsPropertyPageBase(sheet, IDD, "Loaded Grids") {
    auto *page = new QGridLayout(this);
    auto slider = [](QWidget *parent, int id, int high) {
        auto *s = new CKsSliderCtrl(parent, QString::number(id));
        s->SetRange(0, high);
        return s;
    };
    auto label = [](QWidget *parent, const QString &name, const char *caption, QWidget *buddy) {
        auto *l = new forms::TLabel(parent, name, caption);
        l->SetFocusControl(buddy);
        return l;
    };
    auto field = [this](QWidget *parent, int id) {
        // AddField takes no parent, so the field is moved into its group box afterwards.
        CKsNumEditCtrl *f = AddField(id);
        f->setParent(parent);
        return f;
    };

    GridGroup = new forms::TGroupBox(this, "GridGroup", "Grid");
    auto *grid = new QGridLayout(GridGroup);
    // The position is Alpha in percent: 100 is stored as Alpha 1.0.
    Transparency = slider(GridGroup, 1159, 100);
    DrawUnderside = new forms::TCheckBox(GridGroup, "1206", "&Draw Underside");
    // Counts thousandths of the grid's columns: 1000 previews all of them, 250 a quarter.
    Resolution = slider(GridGroup, 1160, 1000);
    grid->addWidget(label(GridGroup, "TransparencyLabel", "&Transparency:", Transparency), 0, 0);
    grid->addWidget(Transparency, 0, 1);
    grid->addWidget(DrawUnderside, 1, 0, 1, 2);
    grid->addWidget(label(GridGroup, "ResolutionLabel", "&Preview Resolution:", Resolution), 2, 0);
    grid->addWidget(Resolution, 2, 1);
    page->addWidget(GridGroup, 0, 0, 1, 2);

    BaseGroup = new forms::TGroupBox(this, "BaseGroup", "Base");
    auto *base = new QGridLayout(BaseGroup);
    ShowBase = new forms::TCheckBox(BaseGroup, "1205", "Show &Base");
    Thickness = field(BaseGroup, 1120);
    ThicknessLabel = label(BaseGroup, "1199", "Thic&kness:", Thickness);
    base->addWidget(ShowBase, 0, 0, 1, 2);
    base->addWidget(ThicknessLabel, 1, 0);
    base->addWidget(Thickness, 1, 1);
    page->addWidget(BaseGroup, 1, 0);

    ZGroup = new forms::TGroupBox(this, "ZGroup", "Z Values");
    auto *z = new QGridLayout(ZGroup);
    Exaggeration = field(ZGroup, 1117);
    ExaggerationSpin = new forms::TUpDown(ZGroup, "1008");
    ExaggerationSpin->SetRange(0, 500);
    ExaggerationSpin->SetBuddy(Exaggeration);
    Normalized = new forms::TRadioButton(ZGroup, "1187", "Normali&zed Mode");
    TrueScale = new forms::TRadioButton(ZGroup, "1188", "True S&cale Mode");
    z->addWidget(label(ZGroup, "ExaggerationLabel", "Exa&ggeration:", Exaggeration), 0, 0);
    z->addWidget(Exaggeration, 0, 1);
    z->addWidget(ExaggerationSpin, 0, 2);
    z->addWidget(Normalized, 1, 0, 1, 3);
    z->addWidget(TrueScale, 2, 0, 1, 3);
    page->addWidget(ZGroup, 1, 1);

    ClipGroup = new forms::TGroupBox(this, "ClipGroup", "Clipping");
    auto *clip = new QGridLayout(ClipGroup);
    XMin = field(ClipGroup, 1122);
    XMax = field(ClipGroup, 1123);
    YMin = field(ClipGroup, 1124);
    YMax = field(ClipGroup, 1125);
    XReset = new forms::TButton(ClipGroup, "1135", "&Reset");
    YReset = new forms::TButton(ClipGroup, "1136", "Re&set");
    clip->addWidget(new forms::TLabel(ClipGroup, "XLabel", "X"), 0, 0);
    clip->addWidget(label(ClipGroup, "XMinLabel", "&Min:", XMin), 0, 1);
    clip->addWidget(XMin, 0, 2);
    clip->addWidget(label(ClipGroup, "XMaxLabel", "M&ax:", XMax), 0, 3);
    clip->addWidget(XMax, 0, 4);
    clip->addWidget(XReset, 0, 5);
    clip->addWidget(new forms::TLabel(ClipGroup, "YLabel", "Y"), 1, 0);
    clip->addWidget(label(ClipGroup, "YMinLabel", "Mi&n:", YMin), 1, 1);
    clip->addWidget(YMin, 1, 2);
    clip->addWidget(label(ClipGroup, "YMaxLabel", "Ma&x:", YMax), 1, 3);
    clip->addWidget(YMax, 1, 4);
    clip->addWidget(YReset, 1, 5);
    page->addWidget(ClipGroup, 2, 0, 1, 2);

    DrapeGroup = new forms::TGroupBox(this, "DrapeGroup", "Drape");
    auto *drape = new QGridLayout(DrapeGroup);
    DrapeTransparency = slider(DrapeGroup, 1200, 100);
    HideNull = new forms::TCheckBox(DrapeGroup, "1204", "&Hide When Over Null Value");
    drape->addWidget(label(DrapeGroup, "DrapeTransparencyLabel", "Transparenc&y:", DrapeTransparency), 0, 0);
    drape->addWidget(DrapeTransparency, 0, 1);
    drape->addWidget(HideNull, 1, 0, 1, 2);
    page->addWidget(DrapeGroup, 3, 0, 1, 2);
    page->setRowStretch(4, 1);
    for (QWidget *w : std::initializer_list<QWidget *>{Transparency, Resolution, DrapeTransparency})
        w->setMinimumWidth(160);
    for (QWidget *w : std::initializer_list<QWidget *>{Thickness, Exaggeration, XMin, XMax, YMin, YMax})
        w->setMinimumWidth(80);

    // What the page shows before a grid is read.
    Transparency->SetPosition(100);
    Resolution->SetPosition(0);
    DrapeTransparency->SetPosition(100);
    HideNull->SetChecked(true);
    ShowBase->SetChecked(false);
    DrawUnderside->SetChecked(false);

    // ReadValues sets these boxes too; the reading_ test keeps that from counting as an edit by
    // the user.
    for (forms::TCheckBox *check : {DrawUnderside, ShowBase, HideNull})
        check->OnClick = [this](forms::TObject *) {
            if (Initialised() && !reading_)
                buttonsChanged_ = true;
        };
    for (forms::TRadioButton *button : {Normalized, TrueScale})
        button->OnClick = [this](forms::TObject *) {
            if (Initialised() && !reading_)
                buttonsChanged_ = true;
        };
    XReset->OnClick = [this](forms::TObject *) { OnReset(true); };
    YReset->OnClick = [this](forms::TObject *) { OnReset(false); };
    ExaggerationSpin->OnDeltaPos = [this](forms::TObject *, int position, int delta, bool &) {
        if (!Initialised())
            return;
        // The handler works out the coming value itself from position and delta, and stops at 0:
        // position 0 with delta -1 shows 0.
        Show(Exaggeration, std::max(0, position + delta));
        // Show has just cleared the mark, so it is set again to make the step count as an edit.
        Exaggeration->changed = true;
    };
}

// Precision 2 gives 0.005, and 0 or a negative precision gives 0.5. Above 11 the result stays at
// 5e-13, the value the formula would give for 12.
double CKsLoadedGridsPage::HalfUnit(int precision) {
    if (precision > 11)
        return 5e-13;
    return 0.5 * std::pow(10.0, -std::max(precision, 0));
}

std::vector<NumberField> CKsLoadedGridsPage::NumberFields() const {
    std::vector<NumberField> table = {{1120, 0.0, kFloatMax}, {1117, 0.0, 500.0}};
    // The clip ranges follow the selected grid (set with it).
    const int ids[4] = {1122, 1123, 1124, 1125};
    // The pointers are null until the constructor has made the fields; until then the widest range
    // is reported.
    CKsNumEditCtrl *fields[4] = {XMin, XMax, YMin, YMax};
    for (int i = 0; i < 4; ++i)
        table.push_back({ids[i], fields[i] ? fields[i]->minimum : -kFloatMax,
                         fields[i] ? fields[i]->maximum : kFloatMax});
    return table;
}

// Puts a value into a field on the program's behalf. The changed mark is cleared last, so the
// value doesn't count as an edit; OnReset and the spin button set the mark again after calling
// this.
void CKsLoadedGridsPage::Show(CKsNumEditCtrl *field, double value) {
    field->value = value;
    field->valid = true;
    field->Format();
    field->Check();
    field->changed = false;
}

// The drape index isn't compared with the grid's drapes here, so callers check it before using it.
// The drape pointer must not be null, since it is written even when nothing is selected.
GridLayer *CKsLoadedGridsPage::SelectedGrid(int *drape) const {
    int g = -1, d = -1;
    *drape = -1;
    if (!ParentSheet().GetSelection(&g, &d))
        return nullptr;
    GridLayer *grid = Grid(g);
    if (grid && d != kGridRowKey)
        *drape = d;
    return grid;
}

void CKsLoadedGridsPage::OnActivated() {
    ReadValues();
    FormatAll();
}

void CKsLoadedGridsPage::SetRanges(const GridLayer &grid) {
    // The shown text is rounded and may lie just outside the grid, so each limit gives way by half
    // a unit. With precision 2, an xmax of 10.126 is shown as 10.13; the limit of 10.131 still
    // accepts it.
    const double h = HalfUnit(Precision());
    XMin->minimum = XMax->minimum = grid.xmin - h;
    XMin->maximum = XMax->maximum = grid.xmax + h;
    YMin->minimum = YMax->minimum = grid.ymin - h;
    YMin->maximum = YMax->maximum = grid.ymax + h;
    Thickness->minimum = 0.0;
    Thickness->maximum = kFloatMax;
    Exaggeration->minimum = 0.0;
    Exaggeration->maximum = 500.0;
}

// Switches Thickness on regardless of the base setting, so UpdateControls has to narrow it
// afterwards.
void CKsLoadedGridsPage::EnableGrid(bool on) {
    for (QWidget *w : std::initializer_list<QWidget *>{
             GridGroup, Transparency, DrawUnderside, Resolution, BaseGroup, ShowBase, Thickness,
             ThicknessLabel, ZGroup, Exaggeration, ExaggerationSpin, Normalized, TrueScale,
             ClipGroup, XMin, XMax, YMin, YMax, XReset, YReset})
        w->setEnabled(on);
}

void CKsLoadedGridsPage::EnableDrape(bool on) {
    for (QWidget *w : std::initializer_list<QWidget *>{DrapeGroup, DrapeTransparency, HideNull})
        w->setEnabled(on);
}

void CKsLoadedGridsPage::UpdateControls() {
    int drape = -1;
    GridLayer *grid = SelectedGrid(&drape);
    if (!grid) {
        EnableGrid(false);
        EnableDrape(false);
        return;
    }
    if (drape >= 0) {
        EnableGrid(false);
        // The drape controls are enabled only when ActiveDrape is a valid index and that drape has
        // a file name.
        const bool active = grid->ActiveDrape >= 0 && size_t(grid->ActiveDrape) < grid->drapes.size() &&
                            !grid->drapes[size_t(grid->ActiveDrape)].fileName.empty();
        EnableDrape(active);
    } else {
        EnableGrid(true);
        EnableDrape(false);
        // A thickness has no use while the base is hidden.
        Thickness->setEnabled(grid->ShowBase);
        ThicknessLabel->setEnabled(grid->ShowBase);
    }
    if (forms::TTabSheet *tab = ParentSheet().PageControl()->Pages(2))
        tab->SetCaption(QString::fromStdString(grid->BaseName()));
    for (CKsNumEditCtrl *f : {Thickness, Exaggeration, XMin, XMax, YMin, YMax})
        f->precision = int16_t(Precision());
    // Must come before ReadValues, which skips a clip value outside its field's range: with the
    // limits of the grid selected before, the fields could keep that grid's numbers.
    SetRanges(*grid);
    ReadValues();
}

void CKsLoadedGridsPage::ReadValues() {
    int drape = -1;
    GridLayer *grid = SelectedGrid(&drape);
    // A grid without columns or rows has nothing to show, and ncols is a divisor below.
    if (!grid || grid->ncols == 0 || grid->nrows == 0)
        return;
    // From here to the end of the method, clicks on the boxes and radio buttons are taken as the
    // page's own.
    reading_ = true;
    Normalized->SetChecked(grid->ExaggerationMode == 0);
    TrueScale->SetChecked(grid->ExaggerationMode != 0);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint16_t code = 0;
    // The clip extents are signed node indices. A negative one is raised to 0 first, because -1
    // turned into uint32_t would be 4294967295.
    grid->NodeWorldPoint(uint32_t(std::max(grid->MinClipExtentX, 0)),
                         uint32_t(std::max(grid->MinClipExtentY, 0)), &x0, &y0, &code);
    grid->NodeWorldPoint(uint32_t(std::max(grid->MaxClipExtentX, 0)),
                         uint32_t(std::max(grid->MaxClipExtentY, 0)), &x1, &y1, &code);
    // A clip field takes a value only within its range.
    auto clip = [](CKsNumEditCtrl *f, double v) {
        if (f->minimum <= v && v <= f->maximum)
            Show(f, v);
    };
    clip(XMin, x0);
    clip(YMin, y0);
    clip(XMax, x1);
    clip(YMax, y1);
    Show(Exaggeration, grid->HeightExaggeration);
    // The spin button holds whole numbers: an exaggeration of 2.5 sets it to 2, while the field
    // shows 2.5.
    ExaggerationSpin->SetPosition(int(grid->HeightExaggeration));
    // The field shows world units and the grid stores model units; ApplyToScene converts back.
    Show(Thickness, grid->ModelToWorldLength(grid->SkirtHeight));
    ShowBase->SetChecked(grid->ShowBase);
    DrawUnderside->SetChecked(grid->DrawUnderside);
    // Rounds to the nearest thousandth: 50 preview columns of 200 give 250. The remembered
    // numbers, not the grid's own, are what HasChanges compares with, so this rounding doesn't
    // look like an edit.
    readResolution_ = int(std::trunc(double(grid->previewCols) / grid->ncols * 1000 + 0.5));
    readTransparency_ = int(std::trunc(grid->Alpha * 100 + 0.5));
    Resolution->SetPosition(readResolution_);
    Transparency->SetPosition(readTransparency_);
    // Seeded at the first read only; afterwards PolygonCountCheck keeps it up to date.
    if (appliedResolution_ < 0)
        appliedResolution_ = readResolution_;
    if (drape >= 0 && size_t(drape) < grid->drapes.size()) {
        const DrapeLayer &d = grid->drapes[size_t(drape)];
        readDrapeTransparency_ = int(std::trunc(d.Alpha * 100 + 0.5));
        DrapeTransparency->SetPosition(readDrapeTransparency_);
        HideNull->SetChecked(d.HideNullPixels);
    }
    // A clip field skipped for its range didn't pass through Show and may still carry an old mark.
    for (CKsNumEditCtrl *f : {Thickness, Exaggeration, XMin, XMax, YMin, YMax})
        f->changed = false;
    buttonsChanged_ = false;
    reading_ = false;
}

void CKsLoadedGridsPage::PolygonCountCheck() {
    int drape = -1;
    GridLayer *grid = SelectedGrid(&drape);
    const int resolution = Resolution->Position();
    // A resolution already accepted isn't asked about again.
    if (!grid || resolution == appliedResolution_) {
        appliedResolution_ = resolution;
        return;
    }
    // The count runs on a scratch layer carrying the slider's resolution, so the real grid stays
    // untouched if the user cancels. For 2000 columns, 1000 rows and position 500, the probe gets
    // 1000 preview columns and 500 rows, keeping the grid's proportions.
    GridLayer probe;
    probe.Visible = grid->Visible;
    probe.ncols = grid->ncols;
    probe.MinClipExtentX = grid->MinClipExtentX;
    probe.MaxClipExtentX = grid->MaxClipExtentX;
    probe.MinClipExtentY = grid->MinClipExtentY;
    probe.MaxClipExtentY = grid->MaxClipExtentY;
    probe.previewCols = uint32_t(std::trunc(grid->ncols * resolution * 0.001));
    probe.previewRows = grid->ncols ? uint32_t(double(probe.previewCols) * grid->nrows / grid->ncols) : 0;
    const long long count = probe.PolygonCount(false);
    if (count > 1000000) {
        char text[160];
        // The format takes an int, so a larger count is capped: 3000000000 appears as 2147483647.
        std::snprintf(text, sizeof text,
                      "This grid has %d visible polygons. \nDo you want to continue with render?",
                      int(std::min<long long>(count, 2147483647)));
        if (win::MessageBox(&ParentSheet(), text, "Kestrane", win::MB_OKCANCEL | win::MB_ICONQUESTION) ==
            win::IDCANCEL)
            Resolution->SetPosition(appliedResolution_);
    }
    // Read again because Cancel may have moved the slider back.
    appliedResolution_ = Resolution->Position();
}

void CKsLoadedGridsPage::ApplyToScene() {
    int drape = -1;
    GridLayer *grid = SelectedGrid(&drape);
    if (!grid || grid->ncols == 0 || grid->nrows == 0)
        return;
    // Comes before the preview size is stored, since the answer decides which slider position that
    // size is computed from.
    PolygonCountCheck();
    grid->ExaggerationMode = TrueScale->Checked() ? 1 : 0;
    for (CKsNumEditCtrl *f : {Thickness, Exaggeration, XMin, XMax, YMin, YMax})
        f->Check();
    // Turns a world coordinate into the nearest node index. With low 100, high 300 and n 50, a
    // value of 203 gives 25.75, plus 0.5 is 26.25, so node 26. A value half a display unit below
    // low still rounds to node 0.
    auto node = [](double v, double low, double high, uint32_t n) {
        return std::trunc((v - low) / (high - low) * n + 0.5);
    };
    auto store = [](CKsNumEditCtrl *f, double index, uint32_t n, int32_t *into) {
        // An invalid field, or an index outside 0 to n, leaves the stored limit as it was. The
        // isfinite test also catches the division by zero of a grid whose two edges coincide.
        if (f->valid && std::isfinite(index) && index >= 0 && index <= n)
            *into = int32_t(index);
    };
    store(XMin, node(XMin->value, grid->xmin, grid->xmax, grid->ncols), grid->ncols,
          &grid->MinClipExtentX);
    store(XMax, node(XMax->value, grid->xmin, grid->xmax, grid->ncols), grid->ncols,
          &grid->MaxClipExtentX);
    store(YMin, node(YMin->value, grid->ymin, grid->ymax, grid->nrows), grid->nrows,
          &grid->MinClipExtentY);
    store(YMax, node(YMax->value, grid->ymin, grid->ymax, grid->nrows), grid->nrows,
          &grid->MaxClipExtentY);
    if (Exaggeration->valid)
        grid->HeightExaggeration = Exaggeration->value;
    const bool thicknessChanged = Thickness->changed;
    if (Thickness->valid)
        grid->SkirtHeight = grid->WorldToModelLength(Thickness->value);
    grid->ShowBase = ShowBase->Checked();
    grid->DrawUnderside = DrawUnderside->Checked();
    grid->previewCols = uint32_t(std::trunc(grid->ncols * Resolution->Position() * 0.001));
    // The division is allowed because grids without columns have returned at the top.
    grid->previewRows = uint32_t(double(grid->previewCols) * grid->nrows / grid->ncols);
    grid->Alpha = Transparency->Position() * 0.01;
    // Drape settings are stored only when a drape row is selected; for a grid row the index is -1.
    if (drape >= 0 && size_t(drape) < grid->drapes.size()) {
        DrapeLayer &d = grid->drapes[size_t(drape)];
        d.HideNullPixels = HideNull->Checked();
        d.Alpha = DrapeTransparency->Position() * 0.01;
    }
    // Done after all settings are stored, so whatever the refresh reads from the grid is already
    // new.
    if (thicknessChanged)
        ParentSheet().RefreshGridList();
    // The base box may have been switched since UpdateControls ran, so the thickness controls
    // follow it here. On a drape row they stay disabled.
    const bool thickness = ShowBase->Checked() && drape < 0;
    Thickness->setEnabled(thickness);
    ThicknessLabel->setEnabled(thickness);
}

// An edited field counts only while its value is valid. A slider moved and put back is no change,
// but a box clicked twice still is, since clicks set a flag rather than being compared. ReadValues
// resets the basis for all of these.
bool CKsLoadedGridsPage::HasChanges() {
    for (CKsNumEditCtrl *f : {Thickness, Exaggeration, XMin, XMax, YMin, YMax})
        if (f->changed && f->valid)
            return true;
    return buttonsChanged_ || Transparency->Position() != readTransparency_ ||
           Resolution->Position() != readResolution_ ||
           DrapeTransparency->Position() != readDrapeTransparency_;
}

// Fills in the grid's full extent along one axis. The grid itself keeps its clip limits until
// ApplyToScene runs.
void CKsLoadedGridsPage::OnReset(bool x) {
    int drape = -1;
    GridLayer *grid = SelectedGrid(&drape);
    if (!Initialised() || !grid)
        return;
    CKsNumEditCtrl *low = x ? XMin : YMin, *high = x ? XMax : YMax;
    Show(low, x ? grid->xmin : grid->ymin);
    Show(high, x ? grid->xmax : grid->ymax);
    // Show clears the marks, and without them HasChanges would overlook the reset.
    low->changed = high->changed = true;
}

// HideNull is enabled only for a drape row with an active drape. Otherwise YReset is returned,
// even if it is disabled itself.
QWidget *CKsLoadedGridsPage::LastControl() const {
    return HideNull->isEnabled() ? static_cast<QWidget *>(HideNull) : YReset;
}

// UpdateControls doesn't enable the grid and drape groups together, so at most one of the two
// buttons qualifies; with nothing selected the result is null.
QWidget *CKsLoadedGridsPage::LastEnabledControl() const {
    if (YReset->isEnabled())
        return YReset;
    return HideNull->isEnabled() ? HideNull : nullptr;
}

} // namespace kestrane
