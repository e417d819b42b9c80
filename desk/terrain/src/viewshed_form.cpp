/*
 * Computes a viewshed grid from one view point or a list of them and opens it in the host.
 * ViewshedFromSelection takes the points from the host's selection and callViewshed takes a
 * position from the map; both refuse unsuitable grids and pass the points to UseSinglePoint or
 * UsePointList before showing the dialog. UpdateGrid fits the units, curvature choices, radius and
 * file name to the chosen grid, and OK turns the fields into one record per point for a single
 * library call. Both entry points share the dialog object held in Desk().ViewShed, so the points
 * must be set before each showing.
 */
#include "viewshed_form.h"

#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>

#include <cmath>

#include "desk_state.h"
#include "dialog_openers.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "map_capture.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/application.h"
#include "ovforms/float_format.h"
#include "ovwin/registry.h"
#include "preferences_form.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kHelpContext = 36000;
constexpr int kNameCapacity = 260;
// The inner quotes belong to the value, because the picture is pasted into host expressions as a
// string literal.
constexpr char kRealPicture[] = "\"###############.###############\"";
constexpr const char *kToolName = "Viewshed";
// The library counts the view points in 16 bits and takes them as signed on the way.
constexpr size_t kMostViewPoints = 32767;

// Only the two coordinate edits ask for negative values; heights, offset and radius keep the
// default.
forms::TDoubleEdit *NumberEdit(QWidget *parent, const char *name, double value, int x, int y,
                               bool negative = false) {
    auto *edit = new forms::TDoubleEdit(parent, name);
    edit->setGeometry(x, y, 120, 22);
    edit->AllowNegative = negative;
    edit->SetValue(value);
    return edit;
}

// Callers pass the y of the edit in the same row, and the label sits 3 pixels lower to line up
// with its text. Without a target the label gets no focus link.
forms::TLabel *MakeLabel(QWidget *parent, const char *name, const char *text, int x, int y,
                       int width, QWidget *target = nullptr) {
    auto *label = new forms::TLabel(parent, name, text);
    label->setGeometry(x, y + 3, width, 16);
    if (target)
        label->SetFocusControl(target);
    return label;
}

// Shows the reason itself, so a caller only has to return on true. Unit codes up to 32 pass as
// lengths and 33 is refused. The test for numericInfo must come first, as the second half
// dereferences it.
bool Rejected(const GridHeader &grid) {
    if (grid.gridType == OV_GRID_CLASSIFIED) {
        ShowInfo(Tr("Cannot create a viewshed from a classified grid"));
        return true;
    }
    if (!grid.numericInfo || grid.numericInfo->zUnitsCode > 32) {
        ShowInfo(Tr("Your Grid Z-Units are not Linear!"));
        return true;
    }
    return false;
}

bool GridSelected() {
    TGridManager *manager = Desk().GridManager.Get();
    // The order of the tests keeps null pointers from being followed. Callers rely on the last
    // one: after true, Desk().CurrentGrid can be dereferenced.
    return manager && manager->CheckNListBox1 && manager->CheckNListBox1->ItemIndex() >= 0 &&
           Desk().CurrentGrid;
}

// Creates the dialog on first use and returns the same object while Desk().ViewShed holds it, so
// field contents such as the radius carry over from one showing to the next.
TViewShed &Dialog() {
    if (!Desk().ViewShed)
        Desk().ViewShed.Set(new TViewShed(nullptr));
    return *static_cast<TViewShed *>(Desk().ViewShed.Get());
}

// The selected object's coordinate n in the system set last.
std::string SelectedCoordinate(const std::string &sel, int n) {
    // The number format is changed for this one evaluation so that the text has a point as its
    // decimal sign, and is then set to "Local" again. For a table named Query1 and n = 1 the host
    // evaluates ObjectGeography(Query1.obj, 1); callers use 1 for x and 2 for y.
    HostDo("Set Format Number \"9,999.9\"");
    std::string expression = "format$(ObjectGeography(";
    expression += BareName(sel);
    expression += ".obj, ";
    expression += std::to_string(n);
    expression += "), ";
    expression += kRealPicture;
    expression += ")";
    std::string text = HostEvalText(expression);
    HostDo("Set Format Number \"Local\"");
    return text;
}

// "Set <clause>" with the grid's system as bvterra reads and writes it.
void SetGridSystem(const GridHeader &grid) {
    // The host answers ObjectGeography in its current coordinate system, so this must run before
    // SelectedCoordinate. Throwing on an empty clause stops the tool before coordinates are read
    // in some other system.
    const std::string clause = GridCoordClause(grid);
    if (clause.empty())
        throw HostError("the grid's coordinate system is not one the spatial library takes");
    std::string statement = "Set ";
    statement += clause;
    HostDo(statement);
}

// Row i of the selection becomes its current row.
void FetchRow(const std::string &sel, int32_t i) {
    // Expressions on the table's .obj refer to the row fetched last, so this has to come before
    // IsPoint and SelectedCoordinate. Rows count from 1.
    std::string statement = "Fetch rec ";
    statement += std::to_string(i);
    statement += " from ";
    statement += BareName(sel);
    HostDo(statement);
}

bool IsPoint(const std::string &sel) {
    std::string expression = "str$(";
    expression += BareName(sel);
    expression += ".obj)";
    return HostEvalText(expression) == "Point";
}

} // namespace

TViewShed::TViewShed(QWidget *owner) : TForm(owner, "ViewShed") {
    SetCaption("Viewshed");
    SetBorderStyle(forms::bsDialog);
    SetHelpContext(kHelpContext);
    SetClientSize(436, 436);

    ComboBox3 = new forms::TComboBox(this, "ComboBox3");
    ComboBox3->setGeometry(64, 8, 364, 22);
    Label1 = MakeLabel(this, "Label1", "&Grid:", 8, 8, 52, ComboBox3);
    ComboBox3->OnChange = Bind(&TViewShed::ComboBox3Change);

    RadioGroup1 = new forms::TRadioGroup(this, "RadioGroup1", "Viewshed method");
    RadioGroup1->setGeometry(8, 38, 420, 72);
    RadioGroup1->SetItems({"&Simple calculation (classified grid: visible / invisible)",
                           "&Complex calculation ( +/- height to make JUST visible)"});
    RadioGroup1->SetItemIndex(0);

    Label3 = MakeLabel(this, "Label3", "&Looking from: ", 8, 120, 100);
    DoubleEdit4 = NumberEdit(this, "DoubleEdit4", 0, 140, 120, true);
    Label4 = MakeLabel(this, "Label4", "&X:", 118, 120, 20, DoubleEdit4);
    DoubleEdit5 = NumberEdit(this, "DoubleEdit5", 0, 292, 120, true);
    Label5 = MakeLabel(this, "Label5", "&Y:", 270, 120, 20, DoubleEdit5);
    // Holds the point list and stays hidden until UsePointList shows it. Button1Click later takes
    // its visibility as the sign of where the points come from.
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(118, 150, 310, 22);
    ComboBox1->hide();

    DoubleEdit6 = NumberEdit(this, "DoubleEdit6", 1.0, 140, 182);
    Label6 = MakeLabel(this, "Label6", "&Viewpoint height:", 8, 182, 128, DoubleEdit6);
    Label8 = MakeLabel(this, "Label8", "", 268, 182, 160);
    DoubleEdit7 = NumberEdit(this, "DoubleEdit7", 1.0, 140, 212);
    Label7 = MakeLabel(this, "Label7", "Viewshed &offset:", 8, 212, 128, DoubleEdit7);
    Label9 = MakeLabel(this, "Label9", "", 268, 212, 160);
    // The starting 0 means that no radius is set yet, which makes UpdateGrid work one out from the
    // grid.
    DoubleEdit8 = NumberEdit(this, "DoubleEdit8", 0, 140, 242);
    Label10 = MakeLabel(this, "Label10", "Viewing &radius:", 8, 242, 128, DoubleEdit8);
    Label11 = MakeLabel(this, "Label11", "(meters / feet)", 268, 242, 160);
    // Shares its place with Label11, and UpdateGrid shows one of the two: the list for a
    // latitude/longitude grid, the fixed unit name for others.
    ComboBox7 = new forms::TComboBox(this, "ComboBox7");
    ComboBox7->setGeometry(268, 242, 160, 22);
    ComboBox7->hide();

    ComboBox2 = new forms::TComboBox(this, "ComboBox2");
    ComboBox2->setGeometry(140, 274, 288, 22);
    Label12 = MakeLabel(this, "Label12", "&Earth curvature:", 8, 274, 128, ComboBox2);
    Edit2 = new forms::TEdit(this, "Edit2");
    Edit2->setGeometry(140, 306, 288, 22);
    Edit2->SetMaxLength(31);
    Label13 = MakeLabel(this, "Label13", "&Description:", 8, 306, 128, Edit2);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(140, 338, 204, 22);
    Edit1->SetMaxLength(kNameCapacity);
    Label14 = MakeLabel(this, "Label14", "&File name:", 8, 338, 128, Edit1);
    Button3 = new forms::TButton(this, "Button3", "&Browse...");
    Button3->setGeometry(352, 337, 76, 25);
    Button3->OnClick = Bind(&TViewShed::Button3Click);

    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(268, 400, 75, 25);
    Button1->SetDefault(true);
    Button1->OnClick = Bind(&TViewShed::Button1Click);
    Button2 = new forms::TButton(this, "Button2", "Cancel");
    Button2->setGeometry(353, 400, 75, 25);
    Button2->ModalResult = forms::mrCancel;
    Button2->SetCancel(true);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->Title = "Save Table As";

    // The place of the last use, else the middle of the screen.
    QRect screen(0, 0, 1024, 768);
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->geometry();
    uint32_t top = 0, left = 0;
    int y = win::RegReadDWord(kPreferencesKey, "VST", &top) ? int32_t(top) : screen.height() / 2;
    int x = win::RegReadDWord(kPreferencesKey, "VSL", &left) ? int32_t(left) : screen.width() / 2;
    // The registry holds unsigned values, and the cast above restores negative ones so that they
    // fail this test. A stored 0xFFFFFFF6 becomes -10 and, on a screen 768 high, is replaced by
    // 384.
    if (y < 0 || y > screen.height())
        y = screen.height() / 2;
    if (x < 0 || x > screen.width())
        x = screen.width() / 2;
    move(x, y);
}

TViewShed::~TViewShed() = default;

GridHeader *TViewShed::SelectedGrid() const {
    const int i = ComboBox3->ItemIndex();
    return i < 0 ? nullptr : reinterpret_cast<GridHeader *>(ComboBox3->ItemData(i));
}

// Reverses the layout of UsePointList, since the same object may have shown a list before. Hiding
// ComboBox1 also makes Button1Click read the two edits.
void TViewShed::UseSinglePoint(double x, double y) {
    ComboBox1->hide();
    DoubleEdit4->show();
    DoubleEdit5->show();
    Label4->show();
    Label5->show();
    Label3->SetCaption("Looking From:");
    Label3->SetFocusControl(nullptr);
    RadioGroup1->Button(1)->setEnabled(true);
    DoubleEdit4->SetValue(x);
    DoubleEdit5->SetValue(y);
}

void TViewShed::UsePointList(const std::vector<std::string> &xs,
                             const std::vector<std::string> &ys) {
    // Button1Click converts these texts, not the captions built below, so both vectors must stay
    // in step: entry i of each belongs to one point.
    xTexts_ = xs;
    yTexts_ = ys;
    ComboBox1->Clear();
    for (size_t i = 0; i < xs.size(); ++i) {
        std::string item = "( ";
        item += xs[i];
        item += ", ";
        item += ys[i];
        item += " )";
        ComboBox1->AddItem(QString::fromStdString(item));
    }
    DoubleEdit4->hide();
    DoubleEdit5->hide();
    Label4->hide();
    Label5->hide();
    ComboBox1->show();
    Label3->SetCaption("&Looking From:");
    Label3->SetFocusControl(ComboBox1);
    // The chosen row is only the one displayed, as Button1Click sends every point. A list starts
    // out with the simple method, item 0.
    ComboBox1->SetItemIndex(0);
    RadioGroup1->SetItemIndex(0);
}

void TViewShed::FormShow() {
    // UpdateGrid comes last because it needs the selected row and may write the radius into an
    // edit whose number of digits has to be set by then.
    FillGridCombo(*ComboBox3, 1);
    SelectCurrentGrid(*ComboBox3);
    SetCaption(QString::fromStdString(Tr("Viewshed")));
    SaveDialog1->Title = QString::fromStdString(Tr("Save Table As"));
    for (forms::TDoubleEdit *edit : {DoubleEdit4, DoubleEdit5, DoubleEdit6, DoubleEdit7, DoubleEdit8})
        edit->SetDigits(Desk().DecimalPlaces);
    Edit1->SetMaxLength(kNameCapacity);
    UpdateGrid();
}

void TViewShed::UpdateGrid() {
    GridHeader *grid = SelectedGrid();
    if (!grid)
        return;
    std::string tab = grid->tabPath ? grid->tabPath : "";
    // Cuts a dot and the three characters after it, so "D:/a/dem.tab" leads to
    // "D:/a/dem_Viewshed.tab". A path without such an ending gets the suffix appended whole.
    if (tab.size() >= 4 && tab[tab.size() - 4] == '.')
        tab.resize(tab.size() - 4);
    tab += "_Viewshed.tab";
    Edit1->SetText(QString::fromStdString(tab));
    const QString zUnits =
        QString::fromStdString(grid->numericInfo ? grid->numericInfo->zUnitsText : "");
    Label8->SetCaption(zUnits);
    Label9->SetCaption(zUnits);
    // Kept as a member because Button1Click must read the unit and curvature lists by the same
    // distinction that filled them.
    latLong_ = IsLatLongCoordSys(grid->coordSys ? grid->coordSys : "");
    ComboBox2->Clear();
    if (latLong_) {
        FillUnitsCombo(*ComboBox7, true);
        // The list holds translated names, so the search uses the translation too; if it finds
        // nothing, the first unit is taken.
        const int meters = ComboBox7->findText(QString::fromStdString(Tr("Meters")));
        ComboBox7->SetItemIndex(meters >= 0 ? meters : 0);
        ComboBox7->show();
        Label11->hide();
        ComboBox2->AddItem("Normal Earth Curvature");
        ComboBox2->AddItem("4/3 Earth Curvature");
        ComboBox2->SetItemIndex(0);
    } else {
        // This list has an extra first row for no correction, so normal curvature is row 1 here
        // but row 0 for latitude/longitude. Button1Click evens out the difference.
        ComboBox7->hide();
        std::string unit;
        UnitNameFromCode(uint8_t(grid->unitsCode), unit);
        Label11->SetCaption(QString::fromStdString(unit));
        Label11->show();
        ComboBox2->AddItem("No Earth Correction");
        ComboBox2->AddItem("Normal Earth Correction");
        ComboBox2->AddItem("4/3 Earth Correction");
        ComboBox2->SetItemIndex(1);
    }
    // Only a radius of 0 is replaced; a value entered or worked out earlier survives a change of
    // grid.
    if (DoubleEdit8->Value() == 0) {
        // The length of the grid's longer side, as the host measures it.
        const std::string units = latLong_ ? "m" : (grid->unitsName ? grid->unitsName : "");
        // The line starts at (xmax, ymax) and follows the longer side. A grid spanning 0 to 300 by
        // 0 to 200 gets the end (0, 200), its 300 long top edge; one spanning 0 to 200 by 0 to 300
        // gets (200, 0), its right edge. Equal sides take the vertical one.
        double x2 = grid->xmin, y2 = grid->ymax;
        if (!(std::fabs(grid->xmax - grid->xmin) > std::fabs(grid->ymax - grid->ymin)))
            x2 = grid->xmax, y2 = grid->ymin;
        auto coordinate = [](double v) {
            // 17 significant digits are enough to carry a double through text without changing it.
            return DeformatNumber(forms::FloatToStrF(v, forms::ffGeneral, 17, 0).toStdString());
        };
        // The host may format the distance with local separators; deformatNumber$ takes them out
        // again so that StrToFloatDot can read the answer.
        std::string expression = "deformatNumber$(format$(Distance (";
        for (const double v : {grid->xmax, grid->ymax, x2, y2}) {
            expression += coordinate(v);
            expression += ", ";
        }
        expression += Quote(units);
        expression += "), ";
        expression += kRealPicture;
        expression += "))";
        DoubleEdit8->SetValue(StrToFloatDot(HostEvalText(expression)));
    }
    if (RadioGroup1->Button(0))
        RadioGroup1->Button(0)->setFocus();
}

void TViewShed::ComboBox3Change(forms::TObject *) {
    UpdateGrid();
}

void TViewShed::Button3Click(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *Edit1);
}

void TViewShed::Button1Click(forms::TObject *) {
    GridHeader *grid = SelectedGrid();
    const std::string description = ShortenedToAnsi32(Edit2->Text().toStdString());
    Edit2->SetText(QString::fromStdString(description));
    if (!grid)
        return;
    std::string output = Edit1->Text().toStdString();
    // The name goes back into the edit as the check left it, and a refusal returns without a modal
    // result, so the dialog stays open.
    const int32_t refused = CheckOutputFileName(output, "tab");
    Edit1->SetText(QString::fromStdString(output));
    if (refused != 0)
        return;

    uint16_t curvature = 0;
    int16_t unit = 0;
    // Both branches arrive at one numbering: 0 none, 1 normal, 2 for 4/3. Row 0 of the
    // latitude/longitude list becomes 1, and row 1 of the other list is already 1. With no row
    // chosen either branch gives 0.
    if (latLong_) {
        curvature = uint16_t(ComboBox2->ItemIndex() + 1);
        unit = int16_t(UnitCodeFromName(ComboBox7->Text().toStdString()));
    } else {
        curvature = uint16_t(ComboBox2->ItemIndex() < 0 ? 0 : ComboBox2->ItemIndex());
        unit = int16_t(uint16_t(grid->unitsCode & 0xFFFF));
    }
    // Everything except the position is the same for all points, so it is filled in once and
    // copied into each record.
    ViewshedPoint common{};
    common.method = RadioGroup1->ItemIndex() > 0 ? 1 : 0;
    common.radiusUnits = unit;
    common.viewpointHeight = DoubleEdit6->Value();
    common.offset = DoubleEdit7->Value();
    common.radius = DoubleEdit8->Value();
    std::vector<ViewshedPoint> records;
    // Asks whether the list would show within the dialog, which depends on whether UsePointList or
    // UseSinglePoint ran last and not on the dialog itself being on screen.
    if (ComboBox1->isVisibleTo(this)) {
        for (size_t i = 0; i < xTexts_.size() && i < yTexts_.size(); ++i) {
            ViewshedPoint p = common;
            p.x = StrToFloatDot(xTexts_[i]);
            p.y = StrToFloatDot(yTexts_[i]);
            records.push_back(p);
        }
    } else {
        ViewshedPoint p = common;
        p.x = DoubleEdit4->Value();
        p.y = DoubleEdit5->Value();
        records.push_back(p);
    }
    // The count is passed as uint16_t, where 65537 points would wrap to 1. The limit is lower
    // still, at 32767, and beyond it no call is made.
    if (records.empty() || records.size() > kMostViewPoints)
        return;
    // The addresses are taken only once records is complete, because a later push_back could move
    // the elements and leave these pointers dangling.
    std::vector<ViewshedPoint *> pointers;
    for (ViewshedPoint &p : records)
        pointers.push_back(&p);

    ShowProgress("Solving Viewshed");
    RunLibraryCall([&] {
        return lib::ovViewShed(uint16_t(pointers.size()), pointers.data(), grid, output.c_str(),
                               description.c_str(), curvature, &ovUpdateProgress);
    });
    HideProgress();
    if (Desk().LastResultCode != 0) {
        // The table name is passed together with both data file names, .grd and .grc. After a
        // cancelled run the dialog stays open; other failures close it.
        if (FinishLibraryCall(
                {output, ChangeFileExt(output, ".grd"), ChangeFileExt(output, ".grc")}) == RunResult::Cancelled)
            return;
        SetModalResult(forms::mrCancel);
        return;
    }
    OpenGridResult(output);
    SetModalResult(forms::mrOk);
}

void TViewShed::FormClose(forms::TCloseAction &) {
    // A window left of or above the screen has negative coordinates; the cast stores their bit
    // pattern and the constructor casts it back.
    win::RegWriteDWord(kPreferencesKey, "VST", uint32_t(y()));
    win::RegWriteDWord(kPreferencesKey, "VSL", uint32_t(x()));
    // The dialog is still in its own close handler here, so it does not delete itself but posts a
    // message to the Grid Manager. Posting returns at once and lets the close finish.
    if (TGridManager *manager = Desk().GridManager.Get())
        forms::PostMessage(forms::WindowHandle(manager), kFreeViewShed);
}

// Branches on the host's selection: no rows offers to choose a point, one point fills the edits,
// several fill the list. A first pass only counts the points; coordinates are read after
// SetGridSystem.
void ViewshedFromSelection() {
    RunToolExport(kToolName, [] {
        if (!GridSelected())
            return;
        GridHeader &grid = *Desk().CurrentGrid;
        if (Rejected(grid))
            return;
        TViewShed &dialog = Dialog();
        // Argument 3 asks the host for the number of selected rows, and 2 further down for the
        // name of the selection table.
        const int32_t rows = HostEvalInt("SelectionInfo(3)");
        if (rows <= 0) {
            // Puts the dialog into the single point layout even if an earlier use left a list. On
            // yes the host command runs and the tool ends without showing the dialog.
            dialog.UseSinglePoint(0, 0);
            std::string question = Tr("There is no point currently selected. ");
            question += "\n";
            question += Tr("Would you like to choose one now?");
            if (AskYesNo(question))
                HostDo("run menu command id 1115");
            else
                dialog.ShowModal();
            return;
        }
        const std::string sel = HostEvalText("SelectionInfo (2)");
        int32_t points = 0, first = 0;
        // The loop leaves the last row current, so the row number of the first point is remembered
        // to fetch it again when it is the only one.
        for (int32_t i = 1; i <= rows; ++i) {
            FetchRow(sel, i);
            if (IsPoint(sel)) {
                if (++points == 1)
                    first = i;
            }
        }
        if (points == 0) {
            ShowInfo(Tr("No Valid Point Objects in Selection!"));
            return;
        }
        if (points == 1) {
            FetchRow(sel, first);
            SetGridSystem(grid);
            const double x = StrToFloatDot(SelectedCoordinate(sel, 1));
            const double y = StrToFloatDot(SelectedCoordinate(sel, 2));
            // The bounds are widened by half a cell on each side: with a cell size of 10 and xmin
            // at 100, an x of 95 is accepted and 94.9 is not.
            const double c = grid.cellSize / 2;
            if (x < grid.xmin - c || x > grid.xmax + c || y < grid.ymin - c ||
                y > grid.ymax + c) {
                std::string text = Tr("Point does not lie within grid ");
                text += grid.path ? grid.path : "";
                ShowInfo(text);
                return;
            }
            dialog.UseSinglePoint(x, y);
            dialog.ShowModal();
            return;
        }
        std::vector<std::string> xs, ys;
        SetGridSystem(grid);
        int32_t visited = 0;
        // visited counts the points met, inside the grid or not, so the walk ends at the last
        // point: with 3 points in 1000 rows it stops after the third.
        for (int32_t i = 1; i <= rows && visited < points; ++i) {
            FetchRow(sel, i);
            if (!IsPoint(sel))
                continue;
            ++visited;
            const std::string xt = SelectedCoordinate(sel, 1);
            const std::string yt = SelectedCoordinate(sel, 2);
            const double x = StrToFloatDot(xt), y = StrToFloatDot(yt);
            // Points outside the bounds are left out of the list without ending the tool, and no
            // half cell is added here. The texts are kept because UsePointList shows and stores
            // them as they are.
            if (x >= grid.xmin && x <= grid.xmax && y >= grid.ymin && y <= grid.ymax) {
                xs.push_back(xt);
                ys.push_back(yt);
            }
        }
        if (xs.empty()) {
            ShowInfo(Tr("No Valid Point Objects in Selection!"));
            return;
        }
        // The limit applies to the points kept, not to the rows selected, so points outside the
        // grid do not count towards it.
        if (xs.size() > kMostViewPoints) {
            ShowInfo(Tr("Too many view points: a viewshed takes at most 32767."));
            return;
        }
        dialog.UsePointList(xs, ys);
        dialog.ShowModal();
    });
}

namespace {
// Evaluated during static initialization, which makes the function available under this name
// without a call from elsewhere in the file.
const bool registered = (RegisterDialogOpener("ViewshedFromSelection", &ViewshedFromSelection), true);
} // namespace

} // namespace ovdesk

using namespace ovdesk;

extern "C" {

OVDESK_API void callViewshed(void) {
    RunToolExport(kToolName, [] {
        TViewShed &dialog = Dialog();
        dialog.UseSinglePoint(0, 0);
        if (!GridSelected())
            return;
        // The grid is checked before the position is asked for, so nobody picks a point for a grid
        // that would be refused.
        if (Rejected(*Desk().CurrentGrid))
            return;
        double x = 0, y = 0;
        // Any result but 0 means there is no position to use, and the tool ends without showing
        // the dialog.
        if (GetPointFromMap(0, &x, &y) != 0)
            return;
        dialog.UseSinglePoint(x, y);
        dialog.ShowModal();
    });
}

} // extern "C"
