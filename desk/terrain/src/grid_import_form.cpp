/*
 * Collects grid files of foreign formats and imports them as tables through functions looked up by
 * name in ovingest.dll. AddFile has the library identify a file into an IMPORTINFO record,
 * AskValues fills in what the record says is lacking, and a clash of output names leads to a
 * further dialog; the result becomes an entry whose index equals its row in the string grid. The
 * property pages show and edit the entry of the current row. OK checks the output names first,
 * then imports row by row and, if asked, opens the results. Answers can be remembered by file type
 * until the list is emptied.
 */
#include "grid_import_form.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <strings.h>

#include "bvcells/api_error.h"
#include "desk_state.h"
#include "dialog_openers.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/float_format.h"
#include "ovforms/help.h"
#include "preferences_form.h"
#include "progress_form.h"
#include "projection_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

constexpr int kRecordSize = sizeof(IMPORTINFO);
// Taken off the file name column while the rows overflow, to make up for the scroll bar: 313
// becomes 296. The scrollBar_ flag records that this was done, so that it is applied once and
// undone once.
constexpr int kColumnNarrowing = 17;
// Lengths of text without the closing zero. CopyText clears one byte more than it is told, so the
// fields filled with these limits have to hold 255 and 32 bytes.
constexpr size_t kClauseBytes = 254;
constexpr size_t kShortText = 31;

// The error_code overload keeps a bad path from throwing. An error, an empty path and a directory
// all count as no file.
bool FileExists(const std::string &path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The field must hold at least limit + 1 bytes. They are cleared first, so the text ends in a zero
// even when it is cut: 40 bytes with a limit of 31 leave 31 and the zero. The limit counts bytes,
// not characters.
void CopyText(char *field, size_t limit, const std::string &text) {
    std::memset(field, 0, limit + 1);
    std::memcpy(field, text.data(), std::min(limit, text.size()));
}

// Reads a field that may be filled to its last byte: strnlen stops at size, so a closing zero is
// not required.
std::string FieldText(const char *field, size_t size) {
    return std::string(field, strnlen(field, size));
}

QString Fixed(double value) {
    return forms::FloatToStrF(value, forms::ffFixed, 15, Desk().DecimalPlaces);
}

// The help file while the dialog lives: the Quillmere edition has its own.
std::string HelpDirectory() {
    TPreferences *preferences = Desk().Preferences.Get();
    return preferences ? preferences->HelpDir() : std::string();
}

void OpenGridImport() {
    TImport dialog(nullptr);
    dialog.ShowModal();
}

// Runs when the constants of this namespace are initialised, so the opener is registered before
// any dialog is asked for by name.
const bool kRegistered = (RegisterDialogOpener("TImport", &OpenGridImport), true);

} // namespace

// ---- TGridImportInfo ------------------------------------------------------------------------

const std::vector<std::pair<std::string, uint8_t>> &TGridImportInfo::Units() {
    // The order matters: the combo is filled in it, FormHide uses the item index to look the code
    // up here, and FormShow and Combobox1Change take index 13 to be "User Defined", code 65. A
    // unit inserted above that row means changing the 13 in both places; one added at the end, as
    // "Radians" is, changes nothing else.
    static const std::vector<std::pair<std::string, uint8_t>> units = {
        {"Centimeters", 6},    {"Chains", 31},       {"Degrees", 64},       {"Feet", 3},
        {"Inches", 2},         {"Kilometers", 1},    {"Links", 30},         {"Meters", 7},
        {"Miles", 0},          {"Millimeters", 5},   {"Nautical Miles", 9}, {"Rods", 32},
        {"US Survey Feet", 8}, {"User Defined", 65}, {"Yards", 4},          {"dB", 128},
        {"dBm", 129},          {"dBW", 130},         {"dBuV/m", 131},       {"Radians", 132},
    };
    return units;
}

// One form for two questions, chosen by Mode, which the caller sets before showing it: 0 asks for
// the units, 1 for the null value. The combo and the number edit occupy the same rectangle, and
// FormShow makes just one of them visible.
TGridImportInfo::TGridImportInfo(QWidget *owner) : TForm(owner, "GridImportInfo") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(25005);
    SetClientSize(300, 130);
    Combobox1 = new forms::TComboBox(this, "Combobox1");
    Combobox1->setGeometry(8, 10, 284, 22);
    for (const auto &[name, code] : Units())
        Combobox1->AddItem(QString::fromStdString(Tr(name)), code);
    Combobox1->OnChange = Bind(&TGridImportInfo::Combobox1Change);
    Label1 = new forms::TLabel(this, "Label1", "Units name:");
    Label1->setGeometry(8, 42, 90, 16);
    Edit2 = new forms::TEdit(this, "Edit2");
    Edit2->setGeometry(100, 40, 192, 22);
    Edit2->SetMaxLength(31);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(8, 10, 284, 22);
    DoubleEdit1->AllowNegative = true;
    // A starting value only: FormShow does not reset it, so a later question begins with the
    // number last entered.
    DoubleEdit1->SetValue(-9999.0);
    CheckBox1 = new forms::TCheckBox(this, "CheckBox1", "&Use for all imports of similar type.");
    CheckBox1->setGeometry(8, 70, 284, 20);
    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(217, 98, 75, 25);
    Button1->ModalResult = forms::mrOk;
    Button1->SetDefault(true);
}

void TGridImportInfo::FormShow() {
    DoubleEdit1->SetDigits(Desk().DecimalPlaces);
    const bool units = Mode == 0;
    Combobox1->setVisible(units);
    Label1->setVisible(units);
    Edit2->setVisible(units);
    DoubleEdit1->setVisible(!units);
    if (units) {
        Combobox1->SetItemIndex(13);
        // Called directly, so that the name edit is enabled and coloured to match the index
        // whether or not setting it from code raises OnChange.
        Combobox1Change(Combobox1);
        Combobox1->setFocus();
    } else {
        DoubleEdit1->setFocus();
    }
}

void TGridImportInfo::Combobox1Change(forms::TObject *) {
    const bool userDefined = Combobox1->ItemIndex() == 13;
    Edit2->setEnabled(userDefined);
    Edit2->SetColor(userDefined ? palette().color(QPalette::Base)
                                : palette().color(QPalette::Button));
}

// Leaves the answer in NullValue, or in UnitCode and UnitsName, where AskValues reads it after
// ShowModal. The modal result is not looked at here, so the caller has to discard the values after
// a cancel. Without a valid index the former units stay as they were.
void TGridImportInfo::FormHide() {
    if (Mode == 1) {
        NullValue = DoubleEdit1->Value();
        return;
    }
    int index = Combobox1->ItemIndex();
    if (index < 0 || index >= static_cast<int>(Units().size()))
        return;
    const auto &[name, code] = Units()[static_cast<size_t>(index)];
    UnitCode = code;
    if (code == 65) {
        std::string text = Edit2->Text().toStdString();
        while (!text.empty() && AnsiNameLength(text) > 31) {
            text.pop_back();
            // A character cut in the middle of its bytes goes whole.
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
                text.pop_back();
            if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80))
                text.pop_back();
        }
        UnitsName = text;
    } else {
        // Code 131 gets a fixed name whose capital D differs from the list's entry; the other
        // listed units pass on their translated name. "Feet" thus gives code 3 and Tr("Feet").
        UnitsName = code == 131 ? "DBuV/m" : Tr(name);
    }
}

// ---- TGridImportFileName --------------------------------------------------------------------

TGridImportFileName::TGridImportFileName(QWidget *owner)
    : TForm(owner, "GridImportFileName"), SaveDialog1(this) {
    // Shown when the proposed .tab or its .grd already exists. The caller fills Panel1 and Edit1
    // and clears Accepted beforehand, and takes ProposedName only after mrOk with Accepted set.
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(25000);
    SetClientSize(420, 104);
    Label1 = new forms::TLabel(this, "Label1", "Source:");
    Label1->setGeometry(8, 12, 60, 16);
    Panel1 = new forms::TPanel(this, "Panel1");
    Panel1->setGeometry(72, 8, 340, 22);
    Label2 = new forms::TLabel(this, "Label2", "&Output:");
    Label2->setGeometry(8, 44, 60, 16);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(72, 40, 340, 22);
    Edit1->OnChange = Bind(&TGridImportFileName::Edit1Change);
    Label2->SetFocusControl(Edit1);
    Button2 = new forms::TButton(this, "Button2", "&Browse...");
    Button2->setGeometry(72, 72, 75, 25);
    Button2->OnClick = Bind(&TGridImportFileName::Button2Click);
    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(337, 72, 75, 25);
    Button1->ModalResult = forms::mrOk;
    Button1->SetDefault(true);
    Button1->OnClick = Bind(&TGridImportFileName::Button1Click);
    SaveDialog1.Options = forms::ofPathMustExist | forms::ofHideReadOnly;
}

void TGridImportFileName::FormShow() {
    SetCaption("File Exists!  Choose new name:");
    ProposedName = Edit1->Text().toStdString();
    // Both names are kept because a clash with either file bars the choice: dem.tab is checked
    // together with dem.grd.
    GridName = ChangeFileExt(ProposedName, ".grd");
    Edit1->SetMaxLength(260);
    Edit1->setFocus();
}

void TGridImportFileName::Edit1Change(forms::TObject *) {
    ProposedName = Edit1->Text().toStdString();
    GridName = ChangeFileExt(ProposedName, ".grd");
}

void TGridImportFileName::Button2Click(forms::TObject *) {
    SaveDialog1.InitialDir = QString::fromStdString(Desk().LastDirectory);
    SaveDialog1.FileName = QString::fromStdString(FilePart(Edit1->Text().toStdString()));
    SaveDialog1.Filter = "MapInfo Tables (*.tab)|*.tab";
    if (!SaveDialog1.Execute())
        return;
    const std::string chosen = SaveDialog1.FileName.toStdString();
    Desk().LastDirectory = DirectoryPart(chosen);
    const std::string tab = ChangeFileExt(chosen, ".tab"), grid = ChangeFileExt(chosen, ".grd");
    Edit1->SetText(QString::fromStdString(tab));
    // Assigned here as well as in Edit1Change, so that CheckName sees the new names whatever
    // SetText raises.
    ProposedName = tab;
    GridName = grid;
    CheckName();
}

// The name is checked again even after Browse, because the text may have been edited since. A
// refusal replaces the button's mrOk with mrNone, which keeps the dialog open.
void TGridImportFileName::Button1Click(forms::TObject *) {
    CheckName();
    if (!Accepted)
        SetModalResult(forms::mrNone);
}

// The extension is not forced to .tab here; OutputNamesFree sees to that before the import. A
// refused name stays in the edit for the user to correct.
void TGridImportFileName::CheckName() {
    if (FileExists(ProposedName) || FileExists(GridName)) {
        ShowInfo(Tr("Cannot overwrite existing file (.tab or .grd)"));
        Accepted = false;
        return;
    }
    Edit1->SetText(QString::fromStdString(ProposedName));
    Accepted = true;
}

// ---- TImport --------------------------------------------------------------------------------

std::string TImport::TypeName(uint32_t typeId) {
    // Indexed by the library's type id, so a name may not change its position. Id 3 gives "DTED";
    // id 0, and ids from 13 up, which lie past the end of the table, give an empty name.
    static const char *const kNames[] = {
        "",     "USGS DEM",   "USGS SDTS", "DTED",      "CRC 500", "GEOSOFT", "GSC ASCII",
        "MONA", "ASCII Grid", "Swedish",   "ASCII GRC", "OS DEM",  "MIG"};
    return typeId < std::size(kNames) ? kNames[typeId] : "";
}

TImport::TImport(QWidget *owner) : TForm(owner, "Import"), OpenDialog1(this) {
    // Taken before the edition's own help replaces it, so that the destructor can put the former
    // file back.
    previousHelpFile_ = forms::HelpFile();
    if (Desk().QuillmereEdition)
        forms::SetHelpFile(Desk().ProgramDirectory + HelpDirectory() + "/qv.chm");
    Build();
    Projection = new TProjection(this);
    Projection->CheckBox1->setVisible(true);
    ImportInfo = new TGridImportInfo(this);
    ImportFileName = new TGridImportFileName(this);
    // Element 0 stands for the heading row and has no record, so entries_[row] belongs to the grid
    // row of the same number. Element 1 goes with the blank first data row.
    entries_.resize(2);
    LoadImporter();
}

// The library stays loaded for as long as the dialog lives, since BindImport looks its function up
// again for each use. A handle that is null after a failed load is not freed.
TImport::~TImport() {
    forms::SetHelpFile(previousHelpFile_);
    entries_.clear();
    if (ingest_)
        win::FreeLibrary(ingest_);
}

void TImport::Build() {
    SetCaption("Grid Import");
    SetHelpContext(50000);
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(480, 430);
    Label12 = new forms::TLabel(this, "Label12", "&Import Files:");
    Label12->setGeometry(8, 8, 200, 16);
    AdvStringGrid1 = new forms::TAdvStringGrid(this, "AdvStringGrid1");
    AdvStringGrid1->setGeometry(8, 26, 384, 130);
    AdvStringGrid1->SetColCount(2);
    // One heading row and one data row are the least this grid has. An empty first cell in row 1
    // is what marks the list as empty; AddFile, Button3Click and Button1Click test for it.
    AdvStringGrid1->SetRowCount(2);
    AdvStringGrid1->SetFixedCols(0);
    AdvStringGrid1->SetFixedRows(1);
    AdvStringGrid1->SetColWidth(0, 313);
    AdvStringGrid1->SetColWidth(1, 66);
    AdvStringGrid1->SetOptions(forms::goRowSelect);
    AdvStringGrid1->OnSelectCell = [this](forms::TObject *s, int c, int r, bool &ok) {
        GridSelectCell(s, c, r, ok);
    };
    Label12->SetFocusControl(AdvStringGrid1);
    Button2 = new forms::TButton(this, "Button2", "&Add...");
    Button2->setGeometry(398, 26, 75, 25);
    Button2->OnClick = Bind(&TImport::Button2Click);
    Button3 = new forms::TButton(this, "Button3", "&Remove");
    Button3->setGeometry(398, 57, 75, 25);
    Button3->OnClick = Bind(&TImport::Button3Click);
    Button3->setEnabled(false);

    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(8, 164, 465, 150);
    GeneralPage = new forms::TTabSheet(PageControl1, "GeneralPage", "General");
    ProjectionPage = new forms::TTabSheet(PageControl1, "ProjectionPage", "Projection");
    ExtentsPage = new forms::TTabSheet(PageControl1, "ExtentsPage", "Extents");
    MetaDataPage = new forms::TTabSheet(PageControl1, "MetaDataPage", "Meta Data");
    auto label = [](QWidget *page, const char *name, const char *caption, int top) {
        auto *l = new forms::TLabel(page, name, caption);
        l->setGeometry(8, top + 3, 80, 16);
        return l;
    };
    auto panel = [](QWidget *page, const char *name, int top, int width = 350) {
        auto *p = new forms::TPanel(page, name);
        p->setGeometry(92, top, width, 22);
        return p;
    };
    label(GeneralPage, "PathnameLabel", "Pathname:", 8);
    PathnamePanel = panel(GeneralPage, "PathnamePanel", 8);
    label(GeneralPage, "CellSizeLabel", "Cell size:", 36);
    CellSizePanel = panel(GeneralPage, "CellSizePanel", 36, 160);
    label(GeneralPage, "DimensionsLabel", "Dimensions:", 64);
    DimensionsPanel = panel(GeneralPage, "DimensionsPanel", 64, 160);
    ProjectionLabel = new forms::TLabel(ProjectionPage, "ProjectionLabel");
    ProjectionLabel->setGeometry(8, 8, 440, 54);
    ProjectionLabel->setWordWrap(true);
    ProjectionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Button6 = new forms::TButton(ProjectionPage, "Button6", "&Projection...");
    Button6->setGeometry(8, 70, 100, 25);
    Button6->OnClick = Bind(&TImport::Button6Click);
    Button6->setEnabled(false);
    label(ExtentsPage, "XMinLabel", "X-min:", 8);
    XMinPanel = panel(ExtentsPage, "XMinPanel", 8, 160);
    label(ExtentsPage, "XMaxLabel", "X-max:", 36);
    XMaxPanel = panel(ExtentsPage, "XMaxPanel", 36, 160);
    label(ExtentsPage, "YMinLabel", "Y-min:", 64);
    YMinPanel = panel(ExtentsPage, "YMinPanel", 64, 160);
    label(ExtentsPage, "YMaxLabel", "Y-max:", 92);
    YMaxPanel = panel(ExtentsPage, "YMaxPanel", 92, 160);
    auto *descriptionLabel = label(MetaDataPage, "DescriptionLabel", "&Description:", 8);
    Edit2 = new forms::TEdit(MetaDataPage, "Edit2");
    Edit2->setGeometry(92, 8, 350, 22);
    Edit2->SetMaxLength(31);
    Edit2->OnChange = Bind(&TImport::Edit2Change);
    descriptionLabel->SetFocusControl(Edit2);
    label(MetaDataPage, "ZUnitsLabel", "Z-units:", 36);
    ZUnitsPanel = panel(MetaDataPage, "ZUnitsPanel", 36, 160);
    label(MetaDataPage, "NullValueLabel", "Null value:", 64);
    NullValuePanel = panel(MetaDataPage, "NullValuePanel", 64, 160);

    auto *fileLabel = new forms::TLabel(this, "FileNameLabel", "&File name:");
    fileLabel->setGeometry(8, 326, 80, 16);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(92, 322, 381, 22);
    Edit1->OnChange = Bind(&TImport::Edit1Change);
    fileLabel->SetFocusControl(Edit1);
    CheckBox2 = new forms::TCheckBox(this, "CheckBox2", "&Open all grids after import");
    CheckBox2->setGeometry(8, 356, 300, 20);
    CheckBox2->SetChecked(true);
    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(317, 396, 75, 25);
    Button1->ModalResult = forms::mrOk;
    Button1->SetDefault(true);
    Button1->OnClick = Bind(&TImport::Button1Click);
    Button4 = new forms::TButton(this, "Button4", "Cancel");
    Button4->setGeometry(398, 396, 75, 25);
    Button4->ModalResult = forms::mrCancel;
    Button4->SetCancel(true);

    OpenDialog1.Filter = "All Files (*.*)|*.*|DEM Files (*.dem)|*.dem|ASCII Files (*.txt)|*.txt|"
                         "STDS Files (.sdts)|*.sdts|MapInfo Grids (*.mig)|*.mig";
    OpenDialog1.Options = forms::ofFileMustExist | forms::ofPathMustExist | forms::ofHideReadOnly;
    // Nothing is listed yet, so the properties stay disabled until AddFile fills row 1.
    EnableProperties(false);
}

// Loads the library, asks for the number of formats, then for their ids. A failure shows a message
// and leaves the dialog usable as a window; without the library, BindImport reports again when
// files are added.
void TImport::LoadImporter() {
    ingest_ = win::LoadLibrary(Desk().ProgramDirectory + "ovingest.dll");
    if (!ingest_) {
        ShowInfo(Tr("Error loading ovingest.dll"));
        return;
    }
    auto count =
        reinterpret_cast<ovGetImpTypeCntFn>(win::GetProcAddress(ingest_, "ovGetImpTypeCnt"));
    if (!count) {
        ShowInfo(Tr("Error finding ovImpCount"));
        return;
    }
    // A negative count is taken as none. The buffer must have its full size before the next
    // library call, which is given a pointer but no length.
    int n = std::max(count(), 0);
    typeIds_.assign(static_cast<size_t>(n), 0);
    auto types = reinterpret_cast<ovGetImpTypesFn>(win::GetProcAddress(ingest_, "ovGetImpTypes"));
    if (!types) {
        typeIds_.clear();
        ShowInfo(Tr("Error finding ovGetImpTypes"));
        return;
    }
    types(typeIds_.data());
    // One slot for each type id, at the same index. If an earlier step failed, slots_ stays empty
    // and AddFile works without remembered answers.
    slots_.assign(typeIds_.size(), Slot{});
}

// A null result means that the user has already been told, so the callers simply stop.
ovImportVarAFn TImport::BindImport() {
    auto fn = ingest_
                  ? reinterpret_cast<ovImportVarAFn>(win::GetProcAddress(ingest_, "ovImportVarA"))
                  : nullptr;
    if (!fn)
        ShowInfo(Tr("Error finding ovImportVarA"));
    return fn;
}

void TImport::FormShow() {
    AdvStringGrid1->SetCells(0, 0, "File name");
    AdvStringGrid1->SetCells(1, 0, "Type");
    AdvStringGrid1->setFocus();
}

// Frees the records but keeps the paths and names of the entries. The methods that use a record
// therefore test it for null first.
void TImport::FormHide() {
    for (Entry &e : entries_)
        e.record.reset();
}

void TImport::EnableProperties(bool on) {
    const QColor colour = palette().color(on ? QPalette::Base : QPalette::Button);
    PageControl1->setEnabled(on);
    Edit1->setEnabled(on);
    Edit1->SetColor(colour);
    Edit2->setEnabled(on);
    Edit2->SetColor(colour);
}

void TImport::ClearProperties() {
    // Keeps the change handlers of the two edits from writing these blanks into an entry.
    showing_ = true;
    for (forms::TPanel *p : {PathnamePanel, CellSizePanel, DimensionsPanel, XMinPanel, XMaxPanel,
                             YMinPanel, YMaxPanel, ZUnitsPanel, NullValuePanel})
        p->SetCaption("");
    ProjectionLabel->SetCaption("");
    Edit2->SetText("");
    Edit1->SetText("");
    showing_ = false;
}

// Takes each row, the heading included, at the default height. With rows of 24 pixels, five take
// 120 and fit an area of 130, while six take 144 and do not.
bool TImport::RowsFit() const {
    int rowHeight = AdvStringGrid1->verticalHeader()->defaultSectionSize();
    return AdvStringGrid1->RowCount() * rowHeight <= AdvStringGrid1->viewport()->height();
}

// A bit in supplyMask marks a value the user has to supply, and the answer sets the same bit in
// givenMask. An answer remembered in the slot skips its dialog. False means that a question was
// cancelled and the file is to be dropped, though answers remembered before that stay in the slot.
// With a null slot nothing is remembered and each question is asked.
bool TImport::AskValues(IMPORTINFO &record, Slot *slot, const std::string &fileName) {
    if (record.supplyMask & IMPORT_VALUE_COORDSYS) {
        if (slot && slot->coordSys) {
            // The dialog object carries the clause even when it is not shown, so that the copy
            // into the record below serves both cases.
            Projection->CoordSysClause = slot->clause;
        } else {
            Projection->SetCaption(QString::fromStdString("Choose Projection for: " + fileName));
            int result = Projection->ShowModal();
            // Back to its own caption, which stays untranslated here.
            Projection->SetCaption("Choose Projection");
            Projection->setWindowTitle("Choose Projection");
            if (result != forms::mrOk)
                return false;
            if (slot) {
                // With the box unticked the clause serves this file alone, and the next file of
                // the type asks again.
                slot->coordSys = Projection->CheckBox1->Checked();
                if (slot->coordSys)
                    slot->clause = Projection->CoordSysClause;
            }
        }
        CopyText(record.coordSys, kClauseBytes, Projection->CoordSysClause);
        record.givenMask |= IMPORT_VALUE_COORDSYS;
    }
    if (record.supplyMask & IMPORT_VALUE_NULL) {
        double value;
        if (slot && slot->nullValue) {
            value = slot->nullNumber;
        } else {
            ImportInfo->Mode = 1;
            ImportInfo->SetCaption(QString::fromStdString("Enter Null Value for: " + fileName));
            if (ImportInfo->ShowModal() != forms::mrOk)
                return false;
            value = ImportInfo->NullValue;
            if (slot) {
                slot->nullValue = ImportInfo->CheckBox1->Checked();
                if (slot->nullValue)
                    slot->nullNumber = value;
            }
        }
        record.nullValue = value;
        record.givenMask |= IMPORT_VALUE_NULL;
    }
    if (record.supplyMask & IMPORT_VALUE_ZUNITS) {
        if (slot && slot->units) {
            // As with the projection, the remembered units go through the dialog's fields, from
            // which the record is filled below.
            ImportInfo->UnitCode = slot->unitCode;
            ImportInfo->UnitsName = slot->unitsName;
        } else {
            ImportInfo->Mode = 0;
            ImportInfo->SetCaption(QString::fromStdString("Enter Z Value for: " + fileName));
            if (ImportInfo->ShowModal() != forms::mrOk)
                return false;
            if (slot) {
                slot->units = ImportInfo->CheckBox1->Checked();
                if (slot->units) {
                    slot->unitCode = ImportInfo->UnitCode;
                    slot->unitsName = ImportInfo->UnitsName;
                }
            }
        }
        record.unitsCode = ImportInfo->UnitCode;
        CopyText(record.unitsName, kShortText, ImportInfo->UnitsName);
        record.givenMask |= IMPORT_VALUE_ZUNITS;
    }
    return true;
}

// Takes a file through identification, missing values and a free output name, and touches the list
// only after that. Leaving at an earlier step therefore adds no row, and the unique_ptr frees the
// record.
void TImport::AddFile(const std::string &path, ovImportVarAFn identify) {
    const std::string fileName = FilePart(path);
    auto record = std::make_unique<IMPORTINFO>();
    // Pins the structure at 654 bytes, so that a changed member or packing stops the build instead
    // of reaching the library with another layout.
    static_assert(kRecordSize == 654);
    std::memset(record.get(), 0, kRecordSize);
    // The first argument 1 has the library fill the record from the file; Button1Click passes the
    // same record with 2 to import it. Progress callbacks are given only there.
    uint32_t word = RunLibraryCall(
        [&] { return identify(1, record.get(), path.c_str(), "", nullptr, nullptr); });
    if (word != 0) {
        ShowImportResult(word, path);
        return;
    }
    // Matched by type id, so that files of one format share their answers. It stays null for an id
    // the library did not list.
    Slot *slot = nullptr;
    for (size_t k = 0; k < typeIds_.size() && k < slots_.size(); ++k)
        if (typeIds_[k] == record->typeId) {
            slot = &slots_[k];
            break;
        }
    if (!AskValues(*record, slot, fileName))
        return;
    // The output goes beside the source by default: /data/n45.dem gives /data/n45.tab, and neither
    // that file nor n45.grd may exist.
    std::string output = ChangeFileExt(path, ".tab");
    if (FileExists(output) || FileExists(ChangeFileExt(path, ".grd"))) {
        ImportFileName->Panel1->SetCaption(QString::fromStdString(fileName));
        ImportFileName->Edit1->SetText(QString::fromStdString(output));
        ImportFileName->Accepted = false;
        // The modal result alone is not enough: the name must also have passed CheckName.
        if (ImportFileName->ShowModal() != forms::mrOk || !ImportFileName->Accepted)
            return;
        output = ImportFileName->ProposedName;
    }

    int row;
    // The blank first data row is used up before a row is added. With one file listed the row
    // count is 2, so the next file gets row 2 and the count becomes 3.
    if (AdvStringGrid1->Cells(0, 1).isEmpty()) {
        row = 1;
    } else {
        row = AdvStringGrid1->RowCount();
        AdvStringGrid1->SetRowCount(row + 1);
    }
    if (entries_.size() <= static_cast<size_t>(row))
        entries_.resize(static_cast<size_t>(row) + 1);
    // Read before the record is moved into the entry, since the local pointer is null afterwards.
    const uint32_t typeId = record->typeId;
    entries_[static_cast<size_t>(row)] = Entry{std::move(record), path, output};
    if (row == 1)
        EnableProperties(true);
    AdvStringGrid1->SetCells(0, row, QString::fromStdString(fileName));
    AdvStringGrid1->SetCells(1, row, QString::fromStdString(TypeName(typeId)));

    // The entry and its cells are in place before the selection moves, because that can call
    // ShowEntry through GridSelectCell. The direct call after it covers a row that was selected
    // already, such as row 1 for the first file.
    AdvStringGrid1->SetRow(row);
    ShowEntry(row);
    if (!RowsFit() && !scrollBar_) {
        scrollBar_ = true;
        AdvStringGrid1->SetColWidth(0, AdvStringGrid1->columnWidth(0) - kColumnNarrowing);
    }
    Button3->setEnabled(true);
}

void TImport::Button2Click(forms::TObject *) {
    OpenDialog1.InitialDir = QString::fromStdString(Desk().LastDirectory);
    if (!OpenDialog1.Execute())
        return;
    // Falls back on the single file name when the dialog returns no list.
    QStringList chosen =
        OpenDialog1.Files.isEmpty() ? QStringList{OpenDialog1.FileName} : OpenDialog1.Files;
    Desk().LastDirectory = DirectoryPart(chosen.front().toStdString());
    // Looked up once for the whole batch, so a missing function gives one message and not one for
    // each file.
    ovImportVarAFn identify = BindImport();
    if (!identify)
        return;
    for (const QString &file : chosen)
        AddFile(file.toStdString(), identify);
}

void TImport::ShowEntry(int row) {
    if (row < 1 || static_cast<size_t>(row) >= entries_.size() || !entries_[row].record)
        return;
    const Entry &e = entries_[static_cast<size_t>(row)];
    const IMPORTINFO &r = *e.record;
    // Setting the edits can raise their change handlers, which write to the grid's current row.
    // While a selection is changing that may still be the row being left, and without the flag its
    // entry could take over the values of the new one.
    showing_ = true;
    PathnamePanel->SetCaption(QString::fromStdString(e.inputPath));
    CellSizePanel->SetCaption(forms::FloatToStrF(r.cellSize, forms::ffNumber, 15, 8));
    // The first and the last position both count, hence the + 1: from 0 to 90 with a cell size of
    // 10 there are 10 columns. A cell size of zero gives an infinity or a NaN, which the test
    // below keeps off the panel.
    const double cols = std::trunc((r.xmax - r.xmin) / r.cellSize) + 1;
    const double rows = std::trunc((r.ymax - r.ymin) / r.cellSize) + 1;
    if (std::isfinite(cols) && std::isfinite(rows))
        DimensionsPanel->SetCaption(forms::FloatToStrF(cols, forms::ffNumber, 15, 0) + " x " +
                                    forms::FloatToStrF(rows, forms::ffNumber, 15, 0));
    ProjectionLabel->SetCaption(QString::fromStdString(FieldText(r.coordSys, sizeof r.coordSys)));
    // A projection can be chosen only for an entry whose supplyMask asks for one; Button6Click
    // relies on this.
    Button6->setEnabled(r.supplyMask & IMPORT_VALUE_COORDSYS);
    XMinPanel->SetCaption(Fixed(r.xmin));
    XMaxPanel->SetCaption(Fixed(r.xmax));
    YMinPanel->SetCaption(Fixed(r.ymin));
    YMaxPanel->SetCaption(Fixed(r.ymax));
    Edit2->SetText(QString::fromStdString(FieldText(r.description, sizeof r.description)));
    ZUnitsPanel->SetCaption(QString::fromStdString(FieldText(r.unitsName, sizeof r.unitsName)));
    NullValuePanel->SetCaption(Fixed(r.nullValue));
    Edit1->SetText(QString::fromStdString(e.outputName));
    showing_ = false;
}

void TImport::GridSelectCell(forms::TObject *, int, int row, bool &) {
    // Button3Click erases an entry before it changes the grid, so for a moment the heading's
    // element can be the only one left.
    if (entries_.size() > 1)
        ShowEntry(row);
}

void TImport::Edit2Change(forms::TObject *) {
    int row = AdvStringGrid1->Row();
    if (showing_ || row < 1 || static_cast<size_t>(row) >= entries_.size() || !entries_[row].record)
        return;
    // Goes straight into the record that the import passes to the library, cut to 31 bytes if need
    // be.
    CopyText(entries_[row].record->description, kShortText, Edit2->Text().toStdString());
}

// Takes the text as typed. The extension and any clash are dealt with by OutputNamesFree when OK
// is pressed.
void TImport::Edit1Change(forms::TObject *) {
    int row = AdvStringGrid1->Row();
    if (showing_ || row < 1 || static_cast<size_t>(row) >= entries_.size() || !entries_[row].record)
        return;
    entries_[row].outputName = Edit1->Text().toStdString();
}

void TImport::Button6Click(forms::TObject *) {
    int row = AdvStringGrid1->Row();
    if (row < 1 || static_cast<size_t>(row) >= entries_.size() || !entries_[row].record)
        return;
    if (Projection->ShowModal() != forms::mrOk)
        return;
    IMPORTINFO &r = *entries_[row].record;
    for (size_t k = 0; k < typeIds_.size() && k < slots_.size(); ++k)
        if (typeIds_[k] == r.typeId) {
            // Ticking the box makes this clause the answer for files of the type added later;
            // entries already listed keep theirs. Unticking it makes AskValues ask again.
            slots_[k].coordSys = Projection->CheckBox1->Checked();
            if (slots_[k].coordSys)
                slots_[k].clause = Projection->CoordSysClause;
            break;
        }
    // The mark in givenMask needs no change: the button is enabled only where the record asks for
    // a coordinate system, and AskValues set the mark before the entry was listed.
    CopyText(r.coordSys, kClauseBytes, Projection->CoordSysClause);
    ProjectionLabel->SetCaption(QString::fromStdString(FieldText(r.coordSys, sizeof r.coordSys)));
}

void TImport::Button3Click(forms::TObject *) {
    if (AdvStringGrid1->Cells(0, 1).isEmpty())
        return;
    const int y = AdvStringGrid1->Row();
    if (y < 1 || static_cast<size_t>(y) >= entries_.size())
        return;
    // The later entries move up by one, as their rows do below. Erasing first means that a
    // selection event raised by the shrinking grid already finds the new numbering.
    entries_.erase(entries_.begin() + y);
    if (AdvStringGrid1->RowCount() == 2) {
        // An emptied list forgets the remembered answers. The stored values remain in the slots
        // but are not used while their flags are off.
        for (Slot &s : slots_)
            s.coordSys = s.nullValue = s.units = false;
        AdvStringGrid1->SetCells(0, 1, "");
        AdvStringGrid1->SetCells(1, 1, "");
        // The erase left just the heading's element; the blank data row gets its element back.
        entries_.resize(2);
        EnableProperties(false);
        ClearProperties();
        Button6->setEnabled(false);
        Button3->setEnabled(false);
    } else if (y == AdvStringGrid1->RowCount() - 1) {
        // Shortening the grid drops its last row: with a row count of 4 and y = 3 the count
        // becomes 3.
        AdvStringGrid1->SetRowCount(y);
    } else {
        AdvStringGrid1->RemoveRows(y, 1);
    }
    if (RowsFit() && scrollBar_) {
        scrollBar_ = false;
        AdvStringGrid1->SetColWidth(0, AdvStringGrid1->columnWidth(0) + kColumnNarrowing);
    }
    if (AdvStringGrid1->RowCount() > 1 && !AdvStringGrid1->Cells(0, 1).isEmpty()) {
        // Selects the row that moved up, or else the new last one: with files in rows 1 to 3,
        // removing 2 selects the former 3, and removing 3 selects 2.
        int row = std::min(y, AdvStringGrid1->RowCount() - 1);
        AdvStringGrid1->SetRow(row);
        ShowEntry(row);
    }
}

// Every output name free, and none twice: otherwise the row is selected and nothing imported.
bool TImport::OutputNamesFree() {
    std::vector<std::string> taken;
    for (int row = 1; row < AdvStringGrid1->RowCount(); ++row) {
        if (static_cast<size_t>(row) >= entries_.size() || !entries_[row].record)
            continue;
        // A reference, so that a corrected extension is kept in the entry and used by the import.
        // Case is ignored: DEM.TAB stays as it is, while dem.txt becomes dem.tab.
        std::string &name = entries_[row].outputName;
        if (strcasecmp(std::filesystem::path(name).extension().string().c_str(), ".tab") != 0)
            name = ChangeFileExt(name, ".tab");
        // Outputs of this batch are not on the disk yet, so a name used twice can be found only by
        // comparing the entries with each other.
        const bool repeated = std::find(taken.begin(), taken.end(), name) != taken.end();
        if (repeated || FileExists(name) || FileExists(ChangeFileExt(name, ".grd"))) {
            ShowInfo(Tr("Cannot overwrite existing file (.tab or .grd)"));
            AdvStringGrid1->SetRow(row);
            ShowEntry(row);
            return false;
        }
        taken.push_back(name);
    }
    return true;
}

// Turns a nonzero result word into a message, both for the identification in AddFile and for the
// import in Button1Click.
void TImport::ShowImportResult(uint32_t word, const std::string &inputPath) {
    // Stays set when the word is an API failure, and is put back to 0 below for the importer's own
    // results.
    Desk().LastResultCode = word;
    if ((word & OV_API_ERROR_MARK) || word == kFailureInsideDesk) {
        ShowApiError();
        return;
    }
    Desk().LastResultCode = 0;
    const std::string file = FilePart(inputPath);
    switch (word & IMPORT_CODE_MASK) {
    case IMPORT_CANCELLED:
        // A cancelled import gets no message; in Button1Click the loop then goes on to the next
        // row.
        return;
    case IMPORT_CANNOT_OPEN:
        ShowInfo(Tr("The file could not be opened: ") + file);
        return;
    case IMPORT_NOT_MINE: // also the word of a walk without readers
        ShowInfo(Tr("The file is not of a grid format that can be imported: ") + file);
        return;
    case IMPORT_REJECTED:
        ShowInfo(Tr("The file is of a known grid format but cannot be imported: ") + file);
        return;
    // The switch compares masked words, so this constant is masked too; any bits it has outside
    // the mask would otherwise keep the case from matching.
    case IMPORT_FAILED &IMPORT_CODE_MASK:
        ShowInfo(Tr("The import failed: ") + file);
        return;
    default: {
        char hex[16];
        // An unknown code is shown as the whole word, not the masked part. The text has at most 10
        // characters, which with the closing zero fits the 16.
        std::snprintf(hex, sizeof hex, "0x%08X", word);
        ShowInfo(Tr("The import ended with the result ") + hex + ": " + file);
    }
    }
}

void TImport::Button1Click(forms::TObject *) {
    if (AdvStringGrid1->Cells(0, 1).isEmpty())
        return;
    // The names are checked for the whole list before the first import, so a clash that is already
    // there cannot stop the batch halfway. The mrNone keeps the dialog open on the offending row.
    if (!OutputNamesFree()) {
        SetModalResult(forms::mrNone);
        return;
    }
    ovImportVarAFn import = BindImport();
    if (!import)
        return;
    ShowProgress("Importing Grids");
    // A guard object: its destructor hides the progress window on each way out of the loop, an
    // exception included.
    struct HideAtEnd {
        ~HideAtEnd() { HideProgress(); }
    } hideAtEnd;
    for (int row = 1; row < AdvStringGrid1->RowCount(); ++row) {
        if (static_cast<size_t>(row) >= entries_.size() || !entries_[row].record)
            continue;
        Entry &e = entries_[static_cast<size_t>(row)];
        ShowProgress(e.inputPath);
        // The record holds what the identification found together with the user's answers and
        // edits, which is why it is kept from AddFile until now.
        uint32_t word = RunLibraryCall([&] {
            return import(2, e.record.get(), e.inputPath.c_str(), e.outputName.c_str(),
                          &ovUpdateProgress, &ovUpdateProgressText);
        });
        // A failed file is reported and the loop goes on with the next one. Only a result of 0
        // leads to opening the output.
        if (word != 0) {
            ShowImportResult(word, e.inputPath);
        } else if (CheckBox2->Checked()) {
            // A grid the host refuses to open keeps none of the others from opening.
            try {
                OpenGridResult(e.outputName);
            } catch (const std::exception &failure) {
                ShowToolFailure("GridImport", failure.what());
            }
        }
    }
}

} // namespace ovdesk
