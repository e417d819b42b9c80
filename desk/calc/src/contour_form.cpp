/*
 * Runs the contour dialog: it edits a table of levels with their colours and pens, then has the
 * engine build region or polyline contours from a grid, with an optional legend. Level values live
 * in the spreadsheet and styles in parallel text lists, where entry r belongs to table row r and
 * entry 0 holds a caption, so both must grow and shrink together. On OK the rows become level
 * records, the engine runs, the legend is drawn and the result is opened. In profile mode the same
 * form edits a colour profile file and hands its path back. Recolouring touches the grid's own
 * ramp, which is saved on selection and restored later.
 */
#include "contour_form.h"

#include <QFile>
#include <QPainter>
#include <QTextStream>

#include <cstring>

#include "desk_state.h"
#include "dialog_openers.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/application.h"
#include "ovforms/float_format.h"
#include "ovwin/files.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

// Built on first use, so a drawer can be set even while other source files are still running their
// static initialisers. While it is empty, no legend is drawn.
ContourLegendDrawer &LegendDrawer() {
    static ContourLegendDrawer drawer;
    return drawer;
}

// Indexed by ContourStyle. These texts fill entry 0 of the style lists, which lets the lists be
// indexed by the 1-based table row.
const char *const kStyleCaptions[kContourStyleCount] = {
    "Brush Pattern",      "Brush Fore Colour",    "Brush Back Colour",
    "Region Pen Width",   "Region Pen Pattern",   "Region Pen Colour",
    "Polyline Pen Width", "Polyline Pen Pattern", "Polyline Pen Colour"};

// The order of the style fields in a profile row.
const ContourStyle kProfileOrder[9] = {csRegionPenWidth, csRegionPenPattern, csRegionPenColour,
                                       csBrushPattern,   csBrushFore,        csBrushBack,
                                       csPlinePenWidth,  csPlinePenPattern,  csPlinePenColour};

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

// Text that isn't a whole number counts as 0: " 12 " gives 12, "x" gives 0.
int32_t StyleNumber(const QString &text) {
    bool ok = false;
    int32_t value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// A real number with the decimal places preference and the separator given.
QString Fixed(double value) {
    return forms::FloatToStrF(value, forms::ffFixed, 15, Desk().DecimalPlaces);
}

// A profile's number: fixed with the decimal places preference and "." whatever the user's
// settings and the process's locale.
QString ProfileNumber(double value) {
    return QString::number(value, 'f', Desk().DecimalPlaces);
}

// Holds the number settings' decimal separator at "." while it lives.
class DotSeparator {
public:
    DotSeparator() : saved_(forms::FormatSettings().DecimalSeparator) {
        forms::FormatSettings().DecimalSeparator = QLatin1Char('.');
    }
    // Being a destructor, this also restores the separator on the early returns of a profile load.
    ~DotSeparator() { forms::FormatSettings().DecimalSeparator = saved_; }

private:
    QChar saved_;
};

// The 8 x 8 images of the host's fill patterns, one bit per pixel, row after row (bit 7
// leftmost). Image k of the list: the patterns numbered k + 10 and the small set below.
uint8_t PatternRow(int image, int y) {
    // Images repeat in groups of eight: image 11 gives 3, the falling diagonal. The index must not
    // be negative, which the drawing code ensures by replacing such values with 0.
    switch (image % 8) {
    case 0:
        return 0xFF; // solid
    case 1:
        return y % 2 ? 0x00 : 0xFF; // horizontal lines
    case 2:
        return 0x88; // vertical lines
    case 3:
        return uint8_t(0x80 >> (y % 8)); // diagonal down
    case 4:
        return uint8_t(0x01 << (y % 8)); // diagonal up
    case 5:
        // Both diagonals in one byte: row 0 gives 0x81, the two outer pixels, and row 3 gives
        // 0x18, the two middle ones.
        return uint8_t((0x80 >> (y % 8)) | (0x01 << (y % 8))); // cross-hatch
    case 6:
        return y % 2 ? 0xAA : 0x55; // checker
    default:
        return y % 4 ? 0x00 : 0x11; // dots
    }
}

// Patterns 3 to 8 have fixed places in the list and the others follow the offset, so 12 gives
// image 2. Patterns 1, 2 and 9 come out negative; the caller paints 1 and 2 without an image and
// uses image 0 for 9.
int PatternImageIndex(int pattern) {
    switch (pattern) {
    case 3:
        return 11;
    case 4:
        return 16;
    case 5:
        return 19;
    case 6:
        return 24;
    case 7:
        return 31;
    case 8:
        return 34;
    default:
        return pattern - 10;
    }
}

// A host colour packs red in the high byte: 16711680 is 0xFF0000, pure red. The value -1 means no
// colour and gives the substitute passed in, while unreadable text gives white.
QColor ScreenColour(const QString &hostColour, const QColor &none) {
    bool ok = false;
    int32_t c = hostColour.trimmed().toInt(&ok);
    if (!ok)
        return Qt::white;
    if (c == -1)
        return none;
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Splits a host clause "Brush (p, f, b)" or "Pen (w, p, c)": the fields after "(" and up to
// ")"; a brush without background gives two fields.
QStringList ClauseFields(const QString &clause) {
    // "Brush (2, 255, 0)" yields "2", "255" and "0". Without an opening bracket the list is empty,
    // which the callers reject by its size.
    int open = clause.indexOf('(');
    if (open < 0)
        return {};
    QString rest = clause.mid(open + 1).trimmed();
    if (rest.endsWith(')'))
        rest.chop(1);
    QStringList fields = rest.split(',');
    for (QString &f : fields)
        f = f.trimmed();
    return fields;
}

constexpr int kClientWidth = 394, kClientHeight = 422;

} // namespace

void SetContourLegendDrawer(ContourLegendDrawer drawer) {
    LegendDrawer() = std::move(drawer);
}

// Decides whether a style text may enter the table, for profile files and for styles read back
// from the host alike. Text that isn't a whole number fails.
bool ValidContourStyle(ContourStyle style, const QString &text) {
    bool ok = false;
    qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || text.trimmed().isEmpty())
        return false;
    switch (style) {
    case csRegionPenWidth:
    case csPlinePenWidth:
        // The widths 8 to 10 are refused: 7 and 11 pass, 9 does not.
        return (v >= 0 && v <= 7) || (v >= 11 && v <= 2047);
    case csRegionPenPattern:
    case csPlinePenPattern:
        return v >= 1 && v <= 118;
    case csBrushPattern:
        return v >= 1 && v <= 71;
    case csBrushBack:
        // The background is the one colour that may be -1, for none; 16777215 is 0xFFFFFF, the
        // largest packed colour.
        return v == -1 || (v >= 0 && v <= 16777215);
    default:
        return v >= 0 && v <= 16777215;
    }
}

// Builds the controls in code around vaSpread1, which already exists when this body starts.
// ProfileMode is just stored here; FormShow rearranges the form for it.
TContour2::TContour2(QWidget *owner, bool profileMode) : TLevelForm(owner, "Contour2") {
    ProfileMode = profileMode;
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(2000);
    SetClientSize(kClientWidth, kClientHeight);

    Panel1 = new forms::TPanel(this, "Panel1");
    Panel1->setGeometry(0, 0, kClientWidth, 97);
    Label2 = new forms::TLabel(Panel1, "Label2", "&Grid:");
    Label2->setGeometry(8, 10, 40, 16);
    ComboBox1 = new forms::TComboBox(Panel1, "ComboBox1");
    ComboBox1->setGeometry(56, 8, 330, 22);
    ComboBox1->OnChange = Bind(&TContour2::ComboBox1Change);
    Label2->SetFocusControl(ComboBox1);
    CheckBox12 = new forms::TCheckBox(Panel1, "CheckBox12", "Create &contours");
    CheckBox12->setGeometry(8, 40, 150, 20);
    CheckBox12->SetChecked(true);
    CheckBox11 = new forms::TCheckBox(Panel1, "CheckBox11", "Create l&egend");
    CheckBox11->setGeometry(8, 66, 150, 20);
    BRVBitBtnPolyline = new forms::TBRVBitBtn(Panel1, "BRVBitBtnPolyline", "&Polylines");
    BRVBitBtnPolyline->setGeometry(200, 38, 90, 52);
    BRVBitBtnPolyline->OnClick = Bind(&TContour2::BRVBitBtnPolylineClick);
    BRVBitBtnRegion = new forms::TBRVBitBtn(Panel1, "BRVBitBtnRegion", "&Regions");
    BRVBitBtnRegion->setGeometry(296, 38, 90, 52);
    BRVBitBtnRegion->SetDown(true);
    BRVBitBtnRegion->OnClick = Bind(&TContour2::BRVBitBtnRegionClick);

    Label12 = new forms::TLabel(this, "Label12", "Inter&val list:");
    Label12->setGeometry(8, 102, 120, 16);
    vaSpread1->setGeometry(8, 120, 290, 218);
    vaSpread1->SetMaxCols(3);
    vaSpread1->SetColHeader(1, ">= Value");
    vaSpread1->SetColHeader(2, "< Value");
    vaSpread1->SetColHeader(3, "Colour");
    // The colour column is painted from the style lists and holds no text to type over. A double
    // click on it opens the host's style dialog instead.
    vaSpread1->SetColOwnerDrawn(3, true);
    vaSpread1->SetColLocked(3, true);
    vaSpread1->OnDblClick = [this](forms::TObject *s, int c, int r) { vaSpread1DblClick(s, c, r); };
    vaSpread1->OnDrawItem = [this](forms::TObject *s, int c, int r, QPainter &p, const QRect &rc) {
        vaSpread1DrawItem(s, c, r, p, rc);
    };
    Label12->SetFocusControl(vaSpread1);
    auto button = [this](const char *name, const char *caption, int top,
                         void (TContour2::*handler)(forms::TObject *)) {
        auto *b = new forms::TButton(this, name, caption);
        b->setGeometry(306, top, 80, 25);
        b->OnClick = Bind(handler);
        return b;
    };
    Button1 = button("Button1", "&Insert", 120, &TContour2::Button1Click);
    Button2 = button("Button2", "&Delete", 150, &TContour2::Button2Click);
    Button10 = button("Button10", "I&ntervals...", 180, &TContour2::Button10Click);
    Button7 = button("Button7", "Gr&adient...", 210, &TContour2::Button7Click);
    Button3 = button("Button3", "&Load...", 250, &TContour2::Button3Click);
    Button4 = button("Button4", "&Save As...", 280, &TContour2::Button4Click);
    NoteLabel = new forms::TLabel(this, "NoteLabel", "All Colours are MAPINFO  RGB colours");
    NoteLabel->setGeometry(306, 310, 80, 16);
    NoteLabel->setVisible(false);

    Panel3 = new forms::TPanel(this, "Panel3");
    Panel3->setGeometry(0, 344, kClientWidth, 40);
    Label7 = new forms::TLabel(Panel3, "Label7", "&File name:");
    Label7->setGeometry(8, 12, 60, 16);
    Edit7 = new forms::TEdit(Panel3, "Edit7");
    Edit7->setGeometry(70, 10, 228, 21);
    Edit7->setMaxLength(260);
    Label7->SetFocusControl(Edit7);
    Button8 = new forms::TButton(Panel3, "Button8", "&Browse...");
    Button8->setGeometry(306, 8, 80, 25);
    Button8->OnClick = Bind(&TContour2::Button8Click);

    Button5 = new forms::TButton(this, "Button5", "OK");
    Button5->setGeometry(222, 390, 80, 25);
    Button5->SetDefault(true);
    // The button asks for mrOk. A click handler that refuses the input sets the result to mrNone,
    // which keeps the dialog open.
    Button5->ModalResult = forms::mrOk;
    Button5->OnClick = Bind(&TContour2::Button5Click);
    Button13 = new forms::TButton(this, "Button13", "Cancel");
    Button13->setGeometry(306, 390, 80, 25);
    Button13->SetCancel(true);
    Button13->ModalResult = forms::mrCancel;

    OpenDialog1 = std::make_unique<forms::TOpenDialog>(this);
    OpenDialog1->DefaultExt = "pfc";
    OpenDialog1->Filter = "Contour Profiles (*.pfc)|*.pfc";
    OpenDialog1->Title = "Open Colour Profile";
    OpenDialog1->Options = forms::TOpenOptions(forms::ofPathMustExist | forms::ofFileMustExist);
    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->Title = "Save Contours As";
    SaveDialog2 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog2->DefaultExt = "pfc";
    SaveDialog2->Filter = "Contour Profiles (*.pfc)|*.pfc";
    SaveDialog2->Title = "Save Profile As";
    SaveDialog2->Options = forms::TOpenOptions(forms::ofOverwritePrompt);
    // Comes last because it uses the table and the kind buttons, which must exist by then.
    FormCreate();
}

// Covers a form destroyed without having been hidden. After FormHide this does nothing, since the
// first restore forgets the grid.
TContour2::~TContour2() {
    RestoreRamp();
}

void TContour2::FormCreate() {
    regions_ = true;
    vaSpread1->setFont(QFont("Tahoma", font().pointSize()));
    vaSpread1->SetMaxRows(0);
    ClearRowValues();
    ShowKind();
}

// Leaves just the captions, so the next style added lands at index 1, the first table row.
void TContour2::ClearRowValues() {
    for (int s = 0; s < kContourStyleCount; ++s)
        styles_[s].assign(1, QString(kStyleCaptions[s]));
}

int32_t TContour2::ValueColour(double value) const {
    uint8_t r, g, b;
    LevelColour(value, r, g, b);
    return HostColour(r, g, b);
}

// Inserts one default entry into each list, in the order of the captions. Inserting at row 3 moves
// the old row 3 to 4; a row past the end is appended. The level colour c goes to the brush
// foreground and the polyline pen, and brush pattern 2 is solid.
void TContour2::AppendStyles(int row, int32_t colour) {
    QString c = QString::number(colour);
    const QString values[kContourStyleCount] = {"2", c, "-1", "1", "2", "0", "1", "2", c};
    for (int s = 0; s < kContourStyleCount; ++s) {
        auto &list = styles_[s];
        list.insert(list.begin() + std::min<size_t>(size_t(row), list.size()), values[s]);
    }
}

// The lower value must already be in the table, since the row's colour is worked out from it.
void TContour2::AddFilledRow(int row) {
    AppendStyles(row, ValueColour(Lower(row)));
}

// An inserted level takes its brush pattern, background and line pen from its neighbour, but its
// colour from its own value.
void TContour2::AddInsertedRow(int row) {
    // Copied from the row the new one goes before (now row + 1).
    std::array<QString, 4> copied;
    const ContourStyle kept[4] = {csBrushPattern, csBrushBack, csPlinePenWidth, csPlinePenPattern};
    // Must be tested and copied ahead of AppendStyles, which moves the neighbour's entries down by
    // one. A row added at the end has no neighbour and keeps the defaults.
    bool before = size_t(row) < styles_[0].size();
    for (int k = 0; k < 4; ++k)
        if (before)
            copied[k] = styles_[kept[k]][row];
    AppendStyles(row, ValueColour(Lower(row)));
    if (before)
        for (int k = 0; k < 4; ++k)
            styles_[kept[k]][row] = copied[k];
}

// Rows count from 1 here; row 0 would erase the captions and shift every style against its table
// row.
void TContour2::RemoveRowValues(int row) {
    for (auto &list : styles_)
        if (size_t(row) < list.size())
            list.erase(list.begin() + row);
}

// Bands end at the last upper bound, while lines have no upper column in use and end at the last
// value.
double TContour2::IntervalsMaximum() const {
    return regions_ ? Upper(Rows()) : Lower(Rows());
}

void TContour2::ShowKind() {
    BRVBitBtnRegion->SetDown(regions_);
    BRVBitBtnPolyline->SetDown(!regions_);
    // Lines need a single value, so the upper column is hidden and the first one doubles from 96
    // to 192 to fill the space.
    vaSpread1->SetColHidden(2, !regions_);
    vaSpread1->SetColHeader(1, regions_ ? ">= Value" : "Value");
    vaSpread1->SetColWidth(1, regions_ ? 96 : 192);
}

// Keeps a copy of the grid's colour ramp, because the gradient command changes it in the grid
// itself. The grid is remembered apart from Grid, so a restore reaches the one the copy came from.
void TContour2::SaveRamp() {
    rampGrid_ = Grid;
    if (Grid && Grid->numericInfo) {
        savedCount_ = Grid->numericInfo->inflectionCount;
        // The whole fixed-size array is copied whatever the count, so a restore also brings back
        // entries past it.
        std::memcpy(savedRamp_.data(), Grid->numericInfo->inflections, sizeof(savedRamp_));
    }
}

void TContour2::RestoreRamp() {
    if (rampGrid_ && rampGrid_->numericInfo) {
        rampGrid_->numericInfo->inflectionCount = savedCount_;
        std::memcpy(rampGrid_->numericInfo->inflections, savedRamp_.data(), sizeof(savedRamp_));
    }
    // Forgetting the grid makes a second restore harmless and keeps an old copy from overwriting
    // later changes.
    rampGrid_ = nullptr;
}

void TContour2::ProposeOutput() {
    std::string path = Grid && Grid->path ? Grid->path : "";
    // The last four characters are taken as the extension: "a.grd" proposes "a_contour.tab". With
    // no grid the proposal is just "_contour.tab".
    if (path.size() >= 4)
        path.resize(path.size() - 4);
    Edit7->SetText(Q(path + "_contour.tab"));
    // Puts the cursor at the end, so a long path shows its file name and not its first folders.
    Edit7->setCursorPosition(int(Edit7->text().size()));
}

void TContour2::ChooseGrid(GridHeader *grid) {
    // The restore has to precede the new save, which overwrites the stored copy. Choosing the same
    // grid again thus saves its original ramp and not the recoloured one.
    RestoreRamp();
    Grid = grid;
    SaveRamp();
    ProposeOutput();
    if (Grid && Grid->numericInfo)
        FillLevelTable(0, 10, true, Grid->numericInfo->zMax, Grid->numericInfo->zMin);
}

void TContour2::FormShow() {
    OpenDialog1->Title = "Open Colour Profile";
    SaveDialog1->Title = "Save Contours As";
    SaveDialog2->Title = "Save Profile As";
    // Profile mode has no grid and no output table, so those panels go and the rest moves up. The
    // OK button is rebound from contouring to saving the profile.
    if (ProfileMode) {
        Panel1->setVisible(false);
        Panel3->setVisible(false);
        Button7->setVisible(false);
        Label12->move(8, 6);
        vaSpread1->setGeometry(8, 24, 290, 254);
        // The first button stood at 120; 96 less gives 24, level with the top of the moved table.
        for (forms::TButton *b : {Button1, Button2, Button10, Button3, Button4})
            b->move(306, b->y() - 96);
        Button5->move(222, 288);
        Button13->move(306, 288);
        SetClientSize(kClientWidth, 320);
        Button5->OnClick = Bind(&TContour2::Button6Click);
        // Without a readable profile there is nothing to edit, so the dialog ends as cancelled.
        if (!LoadContourProfile(ProfilePath)) {
            ShowInfo(Tr("Error Loading Profile"));
            SetModalResult(forms::mrCancel);
        }
        return;
    }
    FillGridCombo(*ComboBox1, 1);
    if (GridHeader *grid = SelectCurrentGrid(*ComboBox1))
        ChooseGrid(grid);
}

void TContour2::FormHide() {
    RestoreRamp();
    FreeIntervals();
}

void TContour2::ComboBox1Change(forms::TObject *) {
    int i = ComboBox1->ItemIndex();
    // The item data carries the grid's address as an integer. Index -1 means nothing is selected
    // and leaves the current grid alone.
    if (i >= 0)
        ChooseGrid(reinterpret_cast<GridHeader *>(ComboBox1->ItemData(i)));
}

// Turns n bands into n + 1 lines, since the last upper bound becomes a line of its own: bands 0-10
// and 10-20 give lines at 0, 10 and 20.
void TContour2::BRVBitBtnPolylineClick(forms::TObject *) {
    if (!regions_)
        return;
    regions_ = false;
    int n = Rows();
    if (n > 0) {
        // Read while row n is still the last row, before the table grows.
        double value = Upper(n);
        vaSpread1->SetMaxRows(n + 1);
        SetLower(n + 1, value);
        int32_t colour = ValueColour(value);
        AppendStyles(n + 1, colour);
        // The added line looks like the last band in pattern, background and pen, but has the
        // colour of its own value.
        for (ContourStyle s : {csBrushPattern, csBrushBack, csPlinePenWidth, csPlinePenPattern})
            styles_[s][n + 1] = styles_[s][n];
    }
    ShowKind();
}

// The reverse of the switch to lines: n lines bound n - 1 bands, so the last row and its styles
// go. Lines at 0, 10 and 20 leave rows starting at 0 and 10. A single row stays.
void TContour2::BRVBitBtnRegionClick(forms::TObject *) {
    if (regions_)
        return;
    regions_ = true;
    int n = Rows();
    if (n > 1) {
        vaSpread1->SetMaxRows(n - 1);
        RemoveRowValues(n);
    }
    ShowKind();
}

void TContour2::Button1Click(forms::TObject *) {
    InsertLevel();
}

void TContour2::Button2Click(forms::TObject *) {
    DeleteLevel();
}

void TContour2::Button10Click(forms::TObject *) {
    RunIntervals();
}

void TContour2::Button7Click(forms::TObject *) {
    // The library function is a pointer that may be unbound, so it is tested along with the grid.
    if (!Grid || !lib::ovColorizeGRD)
        return;
    RunLibraryCall([&] { return lib::ovColorizeGRD(Grid, 0, 0); });
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        return;
    }
    // The grid has new colours now, so the styles of all rows are rebuilt from them; styles edited
    // by hand are replaced. Going upward from row 1 keeps each insertion at the end of its list.
    ClearRowValues();
    for (int row = 1; row <= Rows(); ++row) {
        AppendStyles(row, ValueColour(Lower(row)));
        styles_[csBrushBack][row] = "0";
    }
    vaSpread1->viewport()->update();
}

void TContour2::Button3Click(forms::TObject *) {
    OpenDialog1->Title = "Load Colour Profile";
    OpenDialog1->InitialDir = Q(Desk().LastDirectory);
    OpenDialog1->FileName = "*.pfc";
    if (!OpenDialog1->Execute())
        return;
    std::string file = OpenDialog1->FileName.toStdString();
    if (!win::FileExists(file))
        return;
    // Remembered before loading, so the next dialog opens in this folder even if the profile is
    // refused.
    Desk().LastDirectory = DirectoryPart(file);
    if (!LoadContourProfile(file))
        ShowInfo(Tr("Error loading profile"));
}

void TContour2::Button4Click(forms::TObject *) {
    SaveDialog2->InitialDir = Q(Desk().LastDirectory);
    SaveDialog2->FileName = "*.pfc";
    if (!SaveDialog2->Execute())
        return;
    SaveContourProfile();
    // Saving under a chosen name finishes a profile edit; SaveContourProfile has by then put the
    // new name in ProfilePath for the caller.
    if (ProfileMode)
        SetModalResult(forms::mrOk);
}

void TContour2::Button6Click(forms::TObject *) {
    // SaveContourProfile takes its target from the dialog's file name, so the path being edited is
    // put there without showing the dialog.
    SaveDialog2->FileName = Q(ProfilePath);
    SaveContourProfile();
}

void TContour2::Button8Click(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *Edit7);
}

// Builds n + 1 records counted from 0 and n + 2 labels counted from 1, so row i fills levels[i -
// 1] and labels[i]. With no decimals, bands 0-10 and 10-20 give the values 0, 10, 20 and the
// labels "0 to 10 ", "10 to 20 " and "20 ". Label 0 stays empty.
std::vector<ContourLevel> TContour2::LevelRecords(std::vector<std::string> *labels) const {
    int n = Rows();
    std::vector<ContourLevel> levels(size_t(n) + 1);
    if (labels)
        labels->assign(size_t(n) + 2, std::string());
    auto style = [&](ContourStyle s, int row) { return StyleNumber(styles_[s][size_t(row)]); };
    for (int i = 1; i <= n; ++i) {
        ContourLevel &level = levels[size_t(i) - 1];
        level.value = Lower(i);
        if (regions_) {
            level.penWidth = style(csRegionPenWidth, i);
            level.penPattern = style(csRegionPenPattern, i);
            level.penColour = style(csRegionPenColour, i);
            level.brushPattern = style(csBrushPattern, i);
            level.brushForeColour = style(csBrushFore, i);
            level.brushBackColour =
                styles_[csBrushBack][size_t(i)].trimmed() == "-1" ? -1 : style(csBrushBack, i);
            if (labels)
                (*labels)[size_t(i)] =
                    (Fixed(Lower(i)) + " to " + Fixed(Upper(i)) + " ").toStdString();
        } else {
            level.penWidth = style(csPlinePenWidth, i);
            level.penPattern = style(csPlinePenPattern, i);
            level.penColour = style(csPlinePenColour, i);
            if (labels)
                (*labels)[size_t(i)] = (Fixed(Lower(i)) + " ").toStdString();
        }
    }
    // With no rows the single extra record stays zeroed, and index n is still valid for the
    // caller.
    if (n > 0) {
        if (regions_) {
            levels[size_t(n)].value = Upper(n);
            if (labels)
                (*labels)[size_t(n) + 1] = (Fixed(Upper(n)) + " ").toStdString();
        } else {
            // The extra record repeats the last level: a zero record would add a contour at
            // 0.0 whenever the last level lies below 0 and the grid reaches above it.
            levels[size_t(n)] = levels[size_t(n) - 1];
        }
    }
    return levels;
}

void TContour2::Button5Click(forms::TObject *) {
    if (!CheckBox12->Checked() && !CheckBox11->Checked()) {
        ShowInfo(Tr("Please check Create Contours and/or Create Legend"));
        SetModalResult(forms::mrNone);
        return;
    }
    std::string output = Edit7->Text().toStdString();
    int32_t checked = CheckOutputFileName(output, "tab");
    // The check may have changed the name, so the box shows the one that will be used.
    Edit7->SetText(Q(output));
    if (checked != 0) {
        SetModalResult(forms::mrNone);
        return;
    }
    int n = Rows();
    std::vector<std::string> labels;
    std::vector<ContourLevel> levels = LevelRecords(&labels);
    uint32_t result = 0;
    if (CheckBox12->Checked()) {
        if (regions_)
            levels[size_t(n)].penWidth = -1;
        ShowProgress(regions_ ? "Creating Region Contours" : "Creating Polyline Contours");
        EngineLibrary engine("ovisoline.dll");
        if (regions_) {
            auto run = engine.Bind<ovRegionContourFn>("ovRegionContour");
            // If the engine lacks the function, the progress window must be closed here, as the
            // normal call to HideProgress is further down.
            if (!run) {
                HideProgress();
                return;
            }
            int32_t largeRegions = HostEvalInt("systeminfo(3)") >= 450 ? -1 : 0;
            result = RunLibraryCall([&] {
                return run(Grid, output.c_str(), n + 1, levels.data(), largeRegions,
                           &ovUpdateProgress);
            });
        } else {
            auto run = engine.Bind<ovPlineContourFn>("ovPlineContour");
            if (!run) {
                HideProgress();
                return;
            }
            result = RunLibraryCall(
                [&] { return run(Grid, output.c_str(), n + 1, levels.data(), &ovUpdateProgress); });
        }
        HideProgress();
    }
    if (result != 0) {
        // The list names the four files that make up the output table. A cancelled run keeps the
        // dialog open for another try; on other failures the button's result stands. Neither a
        // legend nor the result table follows.
        switch (FinishLibraryCall({output, ChangeFileExt(output, ".map"),
                                   ChangeFileExt(output, ".dat"), ChangeFileExt(output, ".id")})) {
        case RunResult::Cancelled:
            SetModalResult(forms::mrNone);
            return;
        default:
            return;
        }
    }
    if (CheckBox11->Checked()) {
        try {
            // Moves the styles up by one record while the values stay, so that record i has the
            // style of row i and matches labels[i]. It runs from the top down because each source
            // must still be unshifted: for n = 2, record 2 takes from 1, then 1 from 0. This must
            // follow the engine call, which needs the unshifted records.
            for (int i = n; i >= 1; --i) {
                ContourLevel &to = levels[size_t(i)];
                const ContourLevel &from = levels[size_t(i) - 1];
                double value = to.value;
                to = from;
                to.value = value;
            }
            if (levels.size() > size_t(kMaxLevels))
                levels.resize(size_t(kMaxLevels));
            if (LegendDrawer())
                LegendDrawer()(output, n, labels, levels, regions_);
        } catch (...) {
            // A legend that cannot be drawn leaves the contours as they are.
        }
    }
    // A run that made just a legend has no new table to open.
    if (CheckBox12->Checked()) {
        try {
            OpenGridResult(output);
        } catch (const std::exception &error) {
            ShowError(error.what());
        }
    }
}

void TContour2::vaSpread1DblClick(forms::TObject *, int col, int row) {
    // Only the colour column reacts; the row test drops clicks on the header and below the last
    // level.
    if (col != 3 || row < 1 || row > Rows())
        return;
    if (regions_)
        EditRegionStyle(row);
    else
        EditPolylineStyle(row);
    vaSpread1->viewport()->update();
}

namespace {

// For declaring and dropping the host variable, where a failure, such as a name already declared,
// must not stop the style edit.
void HostDoIgnored(const std::string &statement) {
    try {
        HostDo(statement);
    } catch (...) {
    }
}

// Makes this dialog the host's application window while the style dialog runs, then hands that
// role back. What the user picked is not returned: callers read the host's current pen and brush
// afterwards.
void RunStyleDialog(QWidget *dialog, int32_t command) {
    HostDo("Set application window " + std::to_string(forms::WindowHandle(dialog)));
    ovhost::Variant result;
    std::string description;
    Host().RunMenuCommand(command, &result, &description);
    HostDo("Set application window systeminfo(9)");
}

} // namespace

// Loads the row's styles into the host as its current ones, lets the user change them in the
// host's dialog and reads them back. Text from the host reaches the lists only after validation.
void TContour2::EditRegionStyle(int row) {
    auto text = [&](ContourStyle s) { return styles_[s][size_t(row)].toStdString(); };
    HostDo("Set Style Pen MakePen(" + text(csRegionPenWidth) + ", " + text(csRegionPenPattern) +
           ", " + text(csRegionPenColour) + ")");
    // A brush without background is written with two fields, as the host's clause has no -1 for
    // it.
    if (text(csBrushBack) == "-1")
        HostDo("Set Style Brush (" + text(csBrushPattern) + ", " + text(csBrushFore) + ")");
    else
        HostDo("Set Style Brush (" + text(csBrushPattern) + ", " + text(csBrushFore) + ", " +
               text(csBrushBack) + ")");
    HostDoIgnored("dim rectangle as object");
    HostDo("Create rect into variable rectangle (20, 20) (30,30)");
    HostDoIgnored("undim rectangle");
    RunStyleDialog(this, 502);
    // The new rectangle takes the border pen just chosen. Making that the current pen lets
    // CurrentPen() below return the region's border and not the line pen.
    HostDoIgnored("dim rectangle as object");
    HostDo("Create rect into variable rectangle (20, 20) (30,30)set style pen "
           "objectinfo(rectangle, 2)");
    HostDoIgnored("undim rectangle");
    QStringList brush = ClauseFields(Q(HostEvalText("currentBrush()")));
    // Two fields mean the brush has no background, which the lists store as "-1".
    if (brush.size() == 2)
        brush << "-1";
    // The three fields are taken together or not at all, so a row can't end up with half a brush.
    // The pen below is judged separately.
    if (brush.size() == 3 && ValidContourStyle(csBrushPattern, brush[0]) &&
        ValidContourStyle(csBrushFore, brush[1]) && ValidContourStyle(csBrushBack, brush[2])) {
        styles_[csBrushPattern][size_t(row)] = brush[0];
        styles_[csBrushFore][size_t(row)] = brush[1];
        styles_[csBrushBack][size_t(row)] = brush[2];
    }
    QStringList pen = ClauseFields(Q(HostEvalText("CurrentPen()")));
    if (pen.size() == 3 && ValidContourStyle(csRegionPenWidth, pen[0]) &&
        ValidContourStyle(csRegionPenPattern, pen[1]) &&
        ValidContourStyle(csRegionPenColour, pen[2])) {
        styles_[csRegionPenWidth][size_t(row)] = pen[0];
        styles_[csRegionPenPattern][size_t(row)] = pen[1];
        styles_[csRegionPenColour][size_t(row)] = pen[2];
    }
}

// Simpler than the region case: the line pen is already the host's current pen, so no helper
// object is needed.
void TContour2::EditPolylineStyle(int row) {
    auto text = [&](ContourStyle s) { return styles_[s][size_t(row)].toStdString(); };
    HostDo("Set Style Pen MakePen(" + text(csPlinePenWidth) + ", " + text(csPlinePenPattern) +
           ", " + text(csPlinePenColour) + ")");
    RunStyleDialog(this, 501);
    QStringList pen = ClauseFields(Q(HostEvalText("CurrentPen()")));
    if (pen.size() == 3 && ValidContourStyle(csPlinePenWidth, pen[0]) &&
        ValidContourStyle(csPlinePenPattern, pen[1]) &&
        ValidContourStyle(csPlinePenColour, pen[2])) {
        styles_[csPlinePenWidth][size_t(row)] = pen[0];
        styles_[csPlinePenPattern][size_t(row)] = pen[1];
        styles_[csPlinePenColour][size_t(row)] = pen[2];
    }
}

void TContour2::vaSpread1DrawItem(forms::TObject *, int col, int row, QPainter &painter,
                                  const QRect &rect) {
    // The table can be repainted while it has more rows than the style lists, so the bound comes
    // from the lists.
    if (col != 3 || row < 1 || size_t(row) >= styles_[0].size())
        return;
    QRect area = rect.adjusted(1, 1, -1, -1);
    int pattern = 3;
    bool ok = false;
    int p = styles_[csBrushPattern][size_t(row)].toInt(&ok);
    if (ok)
        pattern = p;
    QColor face = palette().color(QPalette::Button);
    QColor fore = ScreenColour(styles_[csBrushFore][size_t(row)], Qt::white);
    QColor back = ScreenColour(styles_[csBrushBack][size_t(row)], face);
    QImage tile(8, 8, QImage::Format_RGB32);
    int image = PatternImageIndex(pattern);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Pattern 1 shows the button face and 2 the plain foreground. For others a set bit
            // takes the background colour, and 7 - x makes x = 0 test the leftmost bit: pattern 12
            // is image 2, 0x88, so columns 0 and 4 show the background.
            QColor c = pattern == 1 ? face
                       : pattern == 2
                           ? fore
                           : ((PatternRow(image < 0 ? 0 : image, y) >> (7 - x)) & 1 ? back : fore);
            tile.setPixelColor(x, y, c);
        }
    painter.fillRect(area, QBrush(tile));
}

// Parses the file into local lists and touches the table only once every row has passed, so a
// refused profile leaves the current levels as they were.
bool TContour2::LoadContourProfile(const std::string &fileName) {
    DotSeparator dot;
    QFile file(Q(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.isEmpty() || QString::fromLatin1(lines[0]).trimmed() != "\"Contour v.2\"")
        return false;
    auto invalid = [] {
        ShowInfo(Tr("Invalid Colour Profile"));
        return false;
    };
    QString second = lines.size() > 1 ? QString::fromLatin1(lines[1]) : QString();
    bool ok = false;
    // The declared count is checked for range but doesn't set the number of rows, which comes from
    // the lines that follow. One more than kMaxLevels is allowed for the closing bound of the last
    // band.
    int declared = second.left(second.indexOf(',')).trimmed().toInt(&ok);
    if (second.indexOf(',') < 0 || !ok || declared < 0 || declared > kMaxLevels + 1)
        return invalid();
    std::vector<double> values;
    std::array<std::vector<QString>, kContourStyleCount> styles;
    for (int s = 0; s < kContourStyleCount; ++s)
        styles[s].assign(1, QString(kStyleCaptions[s]));
    for (qsizetype l = 2; l < lines.size(); ++l) {
        if (l == lines.size() - 1 && lines[l].isEmpty())
            break; // the line end of the last row
        QStringList fields = QString::fromLatin1(lines[l]).split(',');
        // A row is one value and nine styles. A blank line inside the file has one field and is
        // refused here too.
        if (fields.size() != 10 || values.size() > size_t(kMaxLevels))
            return invalid();
        double value = fields[0].trimmed().toDouble(&ok);
        if (!ok)
            return invalid();
        values.push_back(value);
        for (int k = 0; k < 9; ++k) {
            if (!ValidContourStyle(kProfileOrder[k], fields[k + 1]))
                return invalid();
            styles[kProfileOrder[k]].push_back(fields[k + 1].trimmed());
        }
    }
    // In a band table the last row just closes the band before it, so its styles are dropped:
    // values 0, 10, 20 become the rows 0-10 and 10-20.
    if (regions_ && !values.empty()) {
        for (auto &list : styles)
            list.pop_back();
    }
    int rows = int(values.size()) - (regions_ && !values.empty() ? 1 : 0);
    vaSpread1->SetMaxRows(rows);
    for (int r = 1; r <= rows; ++r) {
        SetLower(r, values[size_t(r) - 1]);
        // The next row's value is this row's upper bound. The last line of a line table has none.
        if (size_t(r) < values.size())
            SetUpper(r, values[size_t(r)]);
    }
    styles_ = std::move(styles);
    if (ProfileMode) {
        Stops.clear();
        // The colour stops handed to the profile's user take the polyline pen colour of each row,
        // unpacked with red in the high byte, up to kMaxColourStops.
        for (int r = 1; r <= std::min(rows, kMaxColourStops); ++r) {
            int32_t c = StyleNumber(styles_[csPlinePenColour][size_t(r)]);
            Stops.push_back(
                {float(values[size_t(r) - 1]), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    vaSpread1->viewport()->update();
    return true;
}

// Writes the table to the name held by SaveDialog2, with the extension forced to .pfc, and makes
// that name the current ProfilePath.
void TContour2::SaveContourProfile() {
    std::string name = ChangeFileExt(SaveDialog2->FileName.toStdString(), ".pfc");
    Desk().LastDirectory = DirectoryPart(name);
    ProfilePath = name;
    DotSeparator dot;
    int n = Rows();
    // A band table also stores the last upper bound, as one more row with the last band's
    // styles, so that it reads back with every band.
    int written = regions_ && n > 0 ? n + 1 : n;
    auto value = [&](int row) { return row <= n ? Lower(row) : Upper(n); };
    QByteArray out = "\"Contour v.2\"\r\n";
    // An empty table writes zeros, which also avoids dividing by a row count of 0. On loading,
    // only the count at the start of this line is read.
    double first = n > 0 ? value(1) : 0, last = n > 0 ? value(written) : 0;
    double step = written > 0 ? (last - first) / written : 0;
    out += (QString::number(written) + "," + ProfileNumber(step) + "," + ProfileNumber(last) + "," +
            ProfileNumber(first))
               .toLatin1() +
           "\r\n";
    for (int r = 1; r <= written; ++r) {
        // The closing row n + 1 has no styles of its own, so it repeats those of row n.
        int from = std::min(r, n);
        QString line = ProfileNumber(value(r));
        for (ContourStyle s : kProfileOrder)
            line += "," + styles_[s][size_t(from)];
        out += line.toLatin1() + "\r\n";
    }
    QFile file(Q(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowInfo(Tr("Unable to write ") + name);
        return;
    }
    file.write(out);
}

void OpenContour() {
    TContour2 dialog(nullptr);
    dialog.SetCaption(Q(Tr("Contour: ") + FilePart(Desk().CurrentGrid && Desk().CurrentGrid->path
                                                       ? Desk().CurrentGrid->path
                                                       : "")));
    dialog.ShowModal();
}

namespace {
// The comma expression gives the constant a value, so the registration runs during static
// initialisation, before any menu asks for the dialog by name.
const bool registered = (RegisterDialogOpener("TContour2", &OpenContour), true);
} // namespace

} // namespace ovdesk

// Edits the given profile and returns -1 when it was accepted, with the path written back to the
// caller's buffer, or 0 otherwise. That includes a cancelled dialog, a missing file and a path too
// long to return, and in those cases the buffer is unchanged.
OVDESK_API int32_t callContourDialogMode1(char *profilePath) {
    using namespace ovdesk;
    int32_t result = 0;
    RunToolExport("Contour", [&] {
        if (!profilePath || !win::FileExists(profilePath)) {
            ShowInfo(Tr("No Profile Selected"));
            return;
        }
        std::string path = profilePath;
        TContour2 dialog(nullptr, true);
        dialog.SetCaption(Q(Tr("Contour: ") + FilePart(path)));
        dialog.ProfilePath = path;
        dialog.SaveDialog2->InitialDir = Q(DirectoryPart(path));
        dialog.SaveDialog2->FileName = Q(path);
        if (dialog.ShowModal() != forms::mrOk)
            return;
        // The caller's buffer holds a path of the system's length, terminator included.
        const std::string &saved = dialog.ProfilePath;
        // A path of 259 characters plus its terminator just fits; 260 characters are refused.
        if (saved.size() + 1 > 260)
            return;
        std::memcpy(profilePath, saved.c_str(), saved.size() + 1);
        result = -1;
    });
    return result;
}
