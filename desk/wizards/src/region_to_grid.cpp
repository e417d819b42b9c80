// callRegiontoGrid and its dialog: the table's bounds come from the host through the fixed
// number picture, a 200th of the larger side is proposed as the cell, and "OK" has bvterra
// rasterise the regions and maps the grid.
#include "region_to_grid.h"

#include <algorithm>
#include <cmath>

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "point_tool_parts.h"
#include "point_wizard.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

using interpolate::ButtonFaceColour;
using interpolate::HourGlass;
using interpolate::Q;
using interpolate::Str;
using interpolate::WindowColour;

namespace {

const char *const kTool = "Region to Grid";

// Drops one character at a time from the end until AnsiNameLength gives at most 31; the converted
// text is measured again each round, so the result never depends on QString's own count.
QString CutTo31(QString text) {
    while (AnsiNameLength(Str(text)) > 31)
        text.chop(1);
    return text;
}

// The top passed in is that of the 22-high control beside the label. The label is 16 high and goes
// down by half the difference, 3, so a control at 64 has its label at 67.
forms::TLabel *Label(QWidget *parent, const char *name, const char *caption, int left, int top,
                     int width = 110) {
    auto *label = new forms::TLabel(parent, name, caption);
    label->setGeometry(left, top + 3, width, 16);
    return label;
}

} // namespace

// Only builds and wires the controls. ListTables and TableChosen must run before ShowModal,
// because FormShow fills the unit list but neither the tables nor the columns.
TRegiontoGrid::TRegiontoGrid(QWidget *owner) : TForm(owner, "RegiontoGrid") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(420, 300);
    SetCaption("Region to Grid");
    SetHelpContext(28000);
    Label(this, "TableLabel", "Source &table:  ", 8, 8)->SetFocusControl(
        TableCombo = new forms::TComboBox(this, "TableCombo"));
    TableCombo->setGeometry(120, 8, 290, 22);
    TableCombo->OnChange = Guarded(&TRegiontoGrid::TableChange);
    Label(this, "ColumnLabel", "&Column:  ", 8, 36)->SetFocusControl(
        ColumnCombo = new forms::TComboBox(this, "ColumnCombo"));
    ColumnCombo->setGeometry(120, 36, 290, 22);
    ColumnCombo->OnChange = Guarded(&TRegiontoGrid::ColumnChange);
    Label(this, "CellSizeLabel", "Cell &size:", 8, 64)->SetFocusControl(
        CellSize = new forms::TDoubleEdit(this, "CellSize"));
    CellSize->setGeometry(120, 64, 120, 22);
    CellSize->SetMinValue(0);
    // With this comparison the minimum itself is void, so 0 is refused along with negative
    // numbers.
    CellSize->SetMinCompare(forms::dMinLessThanEqualTo);
    CellSize->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Cell Size must be greater than 0"));
    };
    // The extents are read when the check runs, so a typed cell size is measured against the table
    // chosen at that moment. An accepted value also refreshes the two size panels; a refused one
    // leaves them as they were.
    CellSize->OnVerifyValue = [this](forms::TObject *, double, double cell, bool &accept) {
        GridSize size = GridSizeCheck(float(XMax - XMin), float(YMax - YMin), cell);
        if (!size.accepted) {
            accept = false;
            // The refusal is cut after its last blank: the words before it are translated and the
            // last piece is appended as it is. Without a blank, npos + 1 wraps to 0 and the whole
            // text is appended untranslated.
            size_t cut = size.refusal.find_last_of(' ') + 1;
            ShowInfo(Tr(size.refusal.substr(0, cut)) + size.refusal.substr(cut));
            return;
        }
        DimensionsPanel->SetCaption(Q(size.Dimensions()));
        FileSizePanel->SetCaption(Q(size.FileSize()));
    };
    CellUnitsLabel = Label(this, "CellUnitsLabel", "", 246, 64, 160);
    Label(this, "DimensionsLabel", "Dimensions:", 8, 92);
    DimensionsPanel = new forms::TPanel(this, "DimensionsPanel");
    DimensionsPanel->setGeometry(120, 92, 120, 22);
    Label(this, "FileSizeLabel", "File size:", 250, 92, 60);
    FileSizePanel = new forms::TPanel(this, "FileSizePanel");
    FileSizePanel->setGeometry(312, 92, 98, 22);
    Label(this, "DescriptionLabel", "&Data description:", 8, 122)->SetFocusControl(
        DescriptionEdit = new forms::TEdit(this, "DescriptionEdit"));
    DescriptionEdit->setGeometry(120, 122, 290, 22);
    DescriptionEdit->SetMaxLength(31);
    UnitLabel = Label(this, "UnitLabel", "&Unit type:", 8, 150);
    UnitCombo = new forms::TComboBox(this, "UnitCombo");
    UnitCombo->setGeometry(120, 150, 160, 22);
    UnitLabel->SetFocusControl(UnitCombo);
    UnitCombo->OnChange = Guarded(&TRegiontoGrid::UnitChange);
    CustomUnitLabel = Label(this, "CustomUnitLabel", "Custom type &entry: ", 8, 178);
    CustomUnitEdit = new forms::TEdit(this, "CustomUnitEdit");
    CustomUnitEdit->setGeometry(120, 178, 290, 22);
    CustomUnitEdit->SetMaxLength(31);
    CustomUnitLabel->SetFocusControl(CustomUnitEdit);
    Label(this, "FileLabel", "File &name:  ", 8, 208)->SetFocusControl(
        FileEdit = new forms::TEdit(this, "FileEdit"));
    FileEdit->setGeometry(120, 208, 205, 22);
    FileEdit->SetMaxLength(260);
    FileEdit->OnEnter = Guarded(&TRegiontoGrid::FileEnter);
    FileEdit->OnExit = Guarded(&TRegiontoGrid::FileExit);
    FileEdit->OnChange = Guarded(&TRegiontoGrid::FileChange);
    BrowseButton = new forms::TButton(this, "BrowseButton", "&Browse...");
    BrowseButton->setGeometry(330, 207, 80, 24);
    BrowseButton->OnClick = Guarded(&TRegiontoGrid::BrowseClick);
    OkButton = new forms::TButton(this, "OkButton", "OK");
    OkButton->setGeometry(250, 265, 75, 25);
    OkButton->SetDefault(true);
    OkButton->setEnabled(false);
    OkButton->OnClick = Guarded(&TRegiontoGrid::OkClick);
    CancelButton = new forms::TButton(this, "CancelButton", "Cancel");
    CancelButton->setGeometry(335, 265, 75, 25);
    CancelButton->SetCancel(true);
    CancelButton->OnClick = Guarded(&TRegiontoGrid::CancelClick);
    SaveDialog1 = new forms::TSaveDialog(this);
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Title = "Save Table As";
}

TRegiontoGrid::~TRegiontoGrid() {
    delete SaveDialog1;
}

// Binds a handler to this form and keeps its std::exceptions from escaping into the event loop.
// The progress window is hidden first, since a handler that throws while it is up never reaches
// its own HideProgress.
forms::TNotifyEvent TRegiontoGrid::Guarded(void (TRegiontoGrid::*handler)(forms::TObject *)) {
    return [this, handler](forms::TObject *sender) {
        try {
            (this->*handler)(sender);
        } catch (const std::exception &failure) {
            HideProgress();
            ShowToolFailure(kTool, failure.what());
        }
    };
}

std::string TRegiontoGrid::Table() const {
    return BareName(Str(TableCombo->Text()));
}

int TRegiontoGrid::ListTables() {
    TableCombo->Clear();
    int32_t n = HostEvalInt("NumTables()");
    for (int32_t i = 1; i <= n; ++i) {
        std::string number = std::to_string(i);
        // Attribute 3 is the table type, 1 for a base table, and attribute 5 tells whether it is
        // mappable. Query results therefore stay out of the list.
        if (HostEvalText("TableInfo(" + number + ",3)") == "1" &&
            HostEvalText("TableInfo(" + number + ", 5)") == "T")
            TableCombo->AddItem(Q(HostEvalText("TableInfo(" + number + ",1)")));
    }
    return TableCombo->Count();
}

// ListColumns has to precede EnableUnitsByColumn, which asks the host for the type of the column
// selected there.
void TRegiontoGrid::TableChosen() {
    ReadExtents();
    ListColumns();
    EnableUnitsByColumn();
}

void TRegiontoGrid::ReadExtents() {
    std::string table = Table();
    // The host gives coordinates in the session's coordinate system, so it is set to the table's
    // own before the bounds are asked for. Note the attribute order below: 20 and 21 are the lower
    // x and y, 22 and 23 the upper ones.
    HostDo("Set Coordsys Table " + table);
    XMin = HostEvalReal("TableInfo(" + table + ",20)");
    XMax = HostEvalReal("TableInfo(" + table + ",22)");
    YMin = HostEvalReal("TableInfo(" + table + ",21)");
    YMax = HostEvalReal("TableInfo(" + table + ",23)");
    try {
        std::string coordSys = HostEvalText("TableInfo(" + table + ",29)");
        char units[256] = {};
        if (lib::ovGetUnitsFromCoordSys && lib::ovGetUnitsFromCoordSys(coordSys.c_str(), units) == 0)
            CellUnitsLabel->SetCaption(QString::fromUtf8(units));
    } catch (const HostError &) {
        // The units label is only a help.
    }
    // Narrowed to float as in the cell size check, so both work from the same extents. For 1000 by
    // 500 the cell is 5, the columns are ceil(1000 / 5 + 1) = 201 and the rows 101; the size is
    // (201 * 101 * 2 + 1028) / 1024, shown as 40k.
    float w = float(XMax - XMin), h = float(YMax - YMin);
    double cell = std::max(w, h) / 200.0;
    CellSize->ForceValue(cell);
    auto count = [cell](double extent) {
        // When both extents are 0 the cell is 0 as well and 0 / 0 is no number. Converting that to
        // an integer is undefined, so 33000 stands in for a count that is not finite or too large.
        double cells = std::ceil(extent / cell + 1);
        return std::isfinite(cells) && cells < 1e12 ? int64_t(cells) : int64_t(33000);
    };
    int64_t cols = count(w), rows = count(h);
    DimensionsPanel->SetCaption(Q(std::to_string(cols) + " x " + std::to_string(rows)));
    FileSizePanel->SetCaption(Q(std::to_string((cols * rows * 2 + 1028) / 1024) + "k"));
}

void TRegiontoGrid::ListColumns() {
    std::string table = Table();
    int32_t m = HostEvalInt("TableInfo(" + table + ",4)");
    ColumnCombo->Clear();
    for (int32_t j = 1; j <= m; ++j) {
        // An unfinished expression on purpose: the closing ", 3 )" asks for the column's type and
        // ", 1 )" for its name.
        std::string col = "ColumnInfo(" + table + ",Col" + std::to_string(j);
        std::string type = HostEvalText(col + ", 3 )");
        // Character (1), decimal (2), integer (3), small integer (4) and float (8) columns can
        // supply a cell value; dates, logicals and objects are passed over.
        if (type == "1" || type == "2" || type == "3" || type == "4" || type == "8")
            ColumnCombo->AddItem(Q(HostEvalText(col + ", 1 )")));
    }
    if (ColumnCombo->Count() == 0) {
        OkButton->setEnabled(false);
        return;
    }
    OkButton->setEnabled(true);
    ColumnCombo->SetItemIndex(0);
    if (!UserName)
        ProposeOutput();
}

void TRegiontoGrid::ProposeOutput() {
    std::string folder = HostEvalText("pathtoDirectory$(Tableinfo (" + Table() + ",19))");
    FileEdit->SetText(Q(folder + Str(ColumnCombo->Text()) + ".tab"));
}

// A character column gives classes, which have no unit, so all unit controls go grey. For other
// columns UnitChange decides about the custom entry; it looks at whether UnitCombo is enabled, so
// that state must be set before the call.
void TRegiontoGrid::EnableUnitsByColumn() {
    bool character = false;
    if (ColumnCombo->ItemIndex() >= 0)
        character = HostEvalText("ColumnInfo(" + Table() + "," +
                                 BareName(Str(ColumnCombo->Text())) + " , 3 )") == "1";
    UnitCombo->setEnabled(!character);
    UnitCombo->SetColor(character ? ButtonFaceColour() : WindowColour());
    UnitLabel->setEnabled(!character);
    if (character) {
        CustomUnitLabel->setEnabled(false);
        CustomUnitEdit->setEnabled(false);
        CustomUnitEdit->SetColor(ButtonFaceColour());
    } else {
        UnitChange(nullptr);
    }
}

void TRegiontoGrid::FormShow() {
    try {
        SetCaption("Region to Grid");
        SaveDialog1->Title = "Save Table As";
        CellSize->SetDigits(Desk().DecimalPlaces);
        // The proposal was made before the number of digits was known, so the value is put in
        // again after SetDigits.
        CellSize->ForceValue(CellSize->Value());
        UnitCombo->Clear();
        FillUnitsCombo(*UnitCombo, false);
        UnitCombo->SetItemIndex(UnitCombo->IndexOf(Q(Tr("User Defined"))));
        // TableChosen already ran this while the unit list was still empty. It is repeated now
        // that "User Defined" is selected, so that the custom entry matches the selection.
        EnableUnitsByColumn();
        TableCombo->setFocus();
    } catch (const std::exception &failure) {
        ShowToolFailure(kTool, failure.what());
    }
}

void TRegiontoGrid::TableChange(forms::TObject *) {
    TableChosen();
}

void TRegiontoGrid::ColumnChange(forms::TObject *) {
    // Emptying the file name gives up the user's own choice, and the next column picked proposes a
    // name again.
    if (FileEdit->Text().isEmpty())
        UserName = false;
    if (!UserName)
        ProposeOutput();
    EnableUnitsByColumn();
}

void TRegiontoGrid::UnitChange(forms::TObject *) {
    bool user = UnitCombo->isEnabled() && UnitCombo->Text() == Q(Tr("User Defined"));
    CustomUnitLabel->setEnabled(user);
    CustomUnitEdit->setEnabled(user);
    CustomUnitEdit->SetColor(user ? WindowColour() : ButtonFaceColour());
}

void TRegiontoGrid::FileEnter(forms::TObject *) {
    enteredName_ = Str(FileEdit->Text());
}

// Compares with the text FileEnter stored, so merely tabbing through the edit does not mark the
// name as the user's. A name of blanks only is trimmed to nothing and turns OK off; this comes
// after SetText, as a text change can run FileChange, which turns OK on.
void TRegiontoGrid::FileExit(forms::TObject *) {
    std::string text = Str(FileEdit->Text());
    if (text == enteredName_)
        return;
    QString trimmed = FileEdit->Text().trimmed();
    FileEdit->SetText(trimmed);
    if (trimmed.isEmpty())
        OkButton->setEnabled(false);
    else
        UserName = true;
}

void TRegiontoGrid::FileChange(forms::TObject *) {
    OkButton->setEnabled(true);
}

void TRegiontoGrid::BrowseClick(forms::TObject *) {
    QString before = FileEdit->Text();
    BrowseOutputTable(*SaveDialog1, *FileEdit);
    // A changed text is the sign that a file was chosen; after a cancelled save dialog the name
    // stays a proposal.
    if (FileEdit->Text() != before)
        UserName = true;
}

void TRegiontoGrid::CancelClick(forms::TObject *) {
    SetModalResult(forms::mrCancel);
}

// Works in stages: texts cut to length, edits saved, facts read from the host, output name
// checked, and only then the library run. A refused name leaves the dialog open for correction,
// while declining to save the edits closes it as cancelled.
void TRegiontoGrid::OkClick(forms::TObject *) {
    DescriptionEdit->SetText(CutTo31(DescriptionEdit->Text()));
    CustomUnitEdit->SetText(CutTo31(CustomUnitEdit->Text()));
    std::string table = Table();
    if (HostEvalText("TableInfo (" + table + ",9)") == "T") {
        if (!AskOkCancel(Tr("Table has unsaved Edits.  Select OK to save and continue, Cancel "
                            "to abort"))) {
            SetModalResult(forms::mrCancel);
            return;
        }
        // The library is handed the path of the table file, so edits still pending in the host
        // must be on disk before it reads.
        HostDo("Set progressBars off Commit Table " + table + " " + "Set progressBars on");
    }
    const std::string tableText = Str(TableCombo->Text()), column = Str(ColumnCombo->Text());
    std::string path = HostEvalText("TableInfo (" + Quote(tableText) + ", 19)");
    // The position in ColumnCombo will not do, because unusable columns are left out there: with a
    // date as column 1 and Depth as column 2, Depth is item 0 but its number is 2.
    int32_t columnNumber =
        HostEvalInt("ColumnInfo (" + Quote(tableText) + "," + Quote(column) + ", 2)");
    std::string columnType =
        HostEvalText("ColumnInfo (" + Quote(tableText) + "," + Quote(column) + ", 3)");
    // Type 1 is a character column and asks for a classified grid (2); the other listed types ask
    // for a numeric one (1).
    int32_t gridType = columnType == "1" ? 2 : 1;
    std::string output = Str(FileEdit->Text());
    int32_t check = CheckOutputFileName(output, "tab");
    // Written back before the result is tested, so that the edit shows any change the check made
    // to the name.
    FileEdit->SetText(Q(output));
    if (check != 0)
        return;
    std::string unitName;
    // This code stays in force for a user-defined unit, which is described by its name alone; a
    // listed unit replaces it with its own.
    uint8_t unitCode = 65;
    if (UnitCombo->Text() == Q(Tr("User Defined"))) {
        unitName = Str(CustomUnitEdit->Text());
    } else {
        unitName = Str(UnitCombo->Text());
        unitCode = UnitCodeFromName(unitName);
    }
    const double cell = CellSize->Value();
    const std::string description = Str(DescriptionEdit->Text());
    HourGlass hourGlass;
    ShowProgress("Creating Grid from Regions");
    RunLibraryCall([&]() -> uint32_t {
        // An entry point that was not bound is turned into a result code, so it takes the same
        // failure path as an error of the library itself.
        if (!lib::ovRegionToGridVarA)
            return kFailureInsideDesk;
        return lib::ovRegionToGridVarA(path.c_str(), columnNumber, output.c_str(), cell,
                                       description.c_str(), gridType, unitCode, unitName.c_str(),
                                       &ovUpdateProgress);
    });
    HideProgress();
    if (Desk().LastResultCode != 0) {
        // A failed or cancelled run may have left partial output. The extension depends on the
        // grid type, so both are tried.
        DeleteTableFiles(output);
        DeleteFileIfExists(ChangeFileExt(output, ".grd"));
        DeleteFileIfExists(ChangeFileExt(output, ".grc"));
        // A cancelled run keeps the dialog for another try.
        if (ShowApiError())
            SetModalResult(forms::mrCancel);
        return;
    }
    // Set before the grid is opened: should opening it throw, Guarded reports the failure and the
    // dialog still closes, since the grid has been made.
    SetModalResult(forms::mrOk);
    OpenGridResult(output);
}

} // namespace ovdesk

extern "C" OVDESK_API void callRegiontoGrid(void) {
    using namespace ovdesk;
    RunToolExport(kTool, [] {
        TRegiontoGrid dialog(nullptr);
        if (dialog.ListTables() == 0) {
            ShowInfo(Tr("There are no valid open tables."));
            return;
        }
        dialog.TableCombo->SetItemIndex(0);
        dialog.ColumnCombo->setEnabled(true);
        dialog.ColumnCombo->SetColor(interpolate::WindowColour());
        // Called outright, without relying on SetItemIndex to raise OnChange. The dialog needs its
        // extents, columns and proposed name in place before it is shown.
        dialog.TableChosen();
        dialog.ShowModal();
    });
}
