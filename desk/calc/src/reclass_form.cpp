/*
 * Edits a table of value ranges and turns a numeric grid into a reclassified one, or, in profile
 * mode, edits a single stored profile without any grid. The base form's table holds the bounds and
 * the third column, while colours_ runs beside it with one decimal colour text per row. The base's
 * row hooks, the mode buttons and the profile loader all have to keep the two in step. FormShow
 * picks the grid and fills the first ranges, or loads the profile; OK then passes the rows through
 * RangeRecords to the engine and opens the result.
 */
#include "reclass_form.h"

#include <QPainter>

#include <cstring>

#include "desk_state.h"
#include "dialog_openers.h"
#include "host_bridge.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/float_format.h"
#include "ovforms/ini_file.h"
#include "ovwin/files.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

QString ClassName(int row) {
    return "Class " + QString::number(row);
}

constexpr int kClientWidth = 416, kClientHeight = 389;

} // namespace

Treclass2::Treclass2(QWidget *owner, bool profileMode) : TLevelForm(owner, "reclass2") {
    ProfileMode = profileMode;
    SetCaption("Numeric Grid Reclassification Tool");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(39000);
    SetClientSize(kClientWidth, kClientHeight);

    Panel1 = new forms::TPanel(this, "Panel1");
    Panel1->setGeometry(0, 0, kClientWidth, 81);
    Label2 = new forms::TLabel(Panel1, "Label2", "&Grid:");
    Label2->setGeometry(8, 10, 40, 16);
    ComboBox1 = new forms::TComboBox(Panel1, "ComboBox1");
    ComboBox1->setGeometry(56, 8, 352, 22);
    ComboBox1->OnChange = Bind(&Treclass2::ComboBox1Change);
    Label2->SetFocusControl(ComboBox1);
    BRVBitBtn1 = new forms::TBRVBitBtn(Panel1, "BRVBitBtn1", "&Numeric");
    BRVBitBtn1->setGeometry(56, 36, 100, 38);
    BRVBitBtn1->OnClick = Bind(&Treclass2::BRVBitBtn1Click);
    BRVBitBtn2 = new forms::TBRVBitBtn(Panel1, "BRVBitBtn2", "&Classified");
    BRVBitBtn2->setGeometry(164, 36, 100, 38);
    BRVBitBtn2->setFont(QFont("Tahoma", 9));
    // Matches the initial value of classified_, which is true; the button state, the column header
    // "Class" and the flag have to agree.
    BRVBitBtn2->SetDown(true);
    BRVBitBtn2->OnClick = Bind(&Treclass2::BRVBitBtn2Click);

    Label1 = new forms::TLabel(this, "Label1", "&Ranges:");
    Label1->setGeometry(8, 86, 100, 16);
    vaSpread1->setGeometry(8, 104, 312, 200);
    vaSpread1->SetMaxCols(4);
    vaSpread1->SetColHeader(1, ">= Value");
    vaSpread1->SetColHeader(2, "< Value");
    vaSpread1->SetColHeader(3, "Class");
    vaSpread1->SetColHeader(4, "Colour");
    vaSpread1->SetColOwnerDrawn(4, true);
    vaSpread1->SetColLocked(4, true);
    vaSpread1->OnDblClick = [this](forms::TObject *s, int c, int r) { vaSpread1DblClick(s, c, r); };
    vaSpread1->OnDrawItem = [this](forms::TObject *s, int c, int r, QPainter &p, const QRect &rc) {
        vaSpread1DrawItem(s, c, r, p, rc);
    };
    Label1->SetFocusControl(vaSpread1);
    auto button = [this](const char *name, const char *caption, int top) {
        auto *b = new forms::TButton(this, name, caption);
        b->setGeometry(328, top, 80, 25);
        return b;
    };
    Button1 = button("Button1", "&Insert", 104);
    Button1->OnClick = [this](forms::TObject *) { InsertLevel(); };
    Button2 = button("Button2", "&Delete", 134);
    Button2->OnClick = [this](forms::TObject *) { DeleteLevel(); };
    Button7 = button("Button7", "Inter&vals...", 164);
    Button7->OnClick = [this](forms::TObject *) { RunIntervals(); };
    Button3 = button("Button3", "&Load...", 204);
    Button3->OnClick = Bind(&Treclass2::Button3Click);
    Button4 = button("Button4", "&Save...", 234);
    Button4->OnClick = Bind(&Treclass2::Button4Click);

    Panel3 = new forms::TPanel(this, "Panel3");
    Panel3->setGeometry(0, 310, kClientWidth, 40);
    Label7 = new forms::TLabel(Panel3, "Label7", "&File name:");
    Label7->setGeometry(8, 12, 60, 16);
    Edit7 = new forms::TEdit(Panel3, "Edit7");
    Edit7->setGeometry(70, 10, 250, 21);
    Edit7->setMaxLength(260);
    Label7->SetFocusControl(Edit7);
    Button8 = new forms::TButton(Panel3, "Button8", "Bro&wse...");
    Button8->setGeometry(328, 8, 80, 25);
    Button8->OnClick = [this](forms::TObject *) { BrowseOutputTable(*SaveDialog1, *Edit7); };

    Button5 = new forms::TButton(this, "Button5", "OK");
    Button5->setGeometry(244, 358, 80, 25);
    Button5->SetDefault(true);
    // OK closes the dialog by default, so Button5Click has to set mrNone wherever the dialog
    // should stay open.
    Button5->ModalResult = forms::mrOk;
    Button5->OnClick = Bind(&Treclass2::Button5Click);
    Button6 = new forms::TButton(this, "Button6", "Cancel");
    Button6->setGeometry(328, 358, 80, 25);
    Button6->SetCancel(true);
    Button6->ModalResult = forms::mrCancel;

    OpenDialog1 = std::make_unique<forms::TOpenDialog>(this);
    OpenDialog1->DefaultExt = "pfr";
    OpenDialog1->Options = forms::TOpenOptions(forms::ofPathMustExist | forms::ofFileMustExist);
    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog2 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog2->DefaultExt = "pfr";

    // Slot 0 is a placeholder, so that colours_[row] can be indexed with the table's rows, which
    // count from 1. With n rows the vector holds n + 1 entries.
    colours_.assign(1, "Blank");
    vaSpread1->setFont(QFont("Tahoma", font().pointSize()));
    vaSpread1->SetMaxRows(0);
}

Treclass2::~Treclass2() = default;

std::string Treclass2::TooManyLevelsText() const {
    return ProfileMode ? "Cannot have more than 2048 contour levels"
                       : "Cannot have more than 2048 levels";
}

// The colour is kept as decimal text, the same form in which profiles store it, with red in the
// low byte as the drawing code reads it.
QString Treclass2::ValueColour(double value) const {
    uint8_t r, g, b;
    LevelColour(value, r, g, b);
    return QString::number(WindowsColour(r, g, b));
}

// Drops the colours of the rows but keeps the placeholder in slot 0, without which later rows
// would be one off.
void Treclass2::ClearRowValues() {
    colours_.assign(1, "Blank");
}

// The row's bounds must be set before this is called, because both the new value and the colour
// are taken from its upper bound.
void Treclass2::AddFilledRow(int row) {
    if (classified_)
        vaSpread1->SetText(3, row, ClassName(row));
    else
        SetCell(3, row, Upper(row));
    // The position is capped at the end of the vector, so a row past the last colour is appended.
    // With two rows (size 3), row 3 is appended, while row 2 goes in before the old second colour
    // and moves it up.
    colours_.insert(colours_.begin() + std::min<size_t>(size_t(row), colours_.size()),
                    ValueColour(Upper(row)));
}

void Treclass2::AddInsertedRow(int row) {
    // A class inserted while the output is classified is named after its row, as a fill
    // names it.
    if (classified_)
        vaSpread1->SetText(3, row, ClassName(row));
    else
        SetCell(3, row, Upper(row));
    colours_.insert(colours_.begin() + std::min<size_t>(size_t(row), colours_.size()),
                    ValueColour(Lower(row)));
}

// Later colours move down one slot, following their rows. A row that has no colour entry is
// ignored.
void Treclass2::RemoveRowValues(int row) {
    if (size_t(row) < colours_.size())
        colours_.erase(colours_.begin() + row);
}

// Going to numeric output rewrites the third column and the colours from the lower bounds, so
// class names and hand-picked colours are lost.
void Treclass2::BRVBitBtn1Click(forms::TObject *) {
    BRVBitBtn1->SetDown(true);
    BRVBitBtn2->SetDown(false);
    vaSpread1->SetColHeader(3, "New Value");
    for (int row = 1; row <= Rows(); ++row) {
        SetCell(3, row, Lower(row));
        colours_[size_t(row)] = ValueColour(Lower(row));
    }
    classified_ = false;
}

// Replaces the numeric values with names made from the row numbers; unlike the switch to numeric,
// it leaves the colours alone.
void Treclass2::BRVBitBtn2Click(forms::TObject *) {
    BRVBitBtn2->SetDown(true);
    BRVBitBtn1->SetDown(false);
    vaSpread1->SetColHeader(3, "Class");
    for (int row = 1; row <= Rows(); ++row)
        vaSpread1->SetText(3, row, ClassName(row));
    classified_ = true;
}

// Cuts the last four characters, taken to be an extension such as ".tab", so "elev.tab" becomes
// "elev_reclass.tab". A shorter path is kept whole, and with no grid the proposal is just
// "_reclass.tab".
void Treclass2::ProposeOutput() {
    std::string path = Grid && Grid->path ? Grid->path : "";
    if (path.size() >= 4)
        path.resize(path.size() - 4);
    Edit7->SetText(Q(path + "_reclass.tab"));
    // With the cursor at the end, the file name rather than the start of a long path is in view.
    Edit7->setCursorPosition(int(Edit7->text().size()));
}

void Treclass2::FormShow() {
    SetCaption("Numeric Grid Reclassification Tool");
    OpenDialog1->Title = "Open Reclass Profile";
    OpenDialog1->Filter = "Reclass Profiles (*.pfr)|*.pfr";
    SaveDialog1->Title = "Save Table As";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog2->Title = "Save Profile As";
    SaveDialog2->Filter = "Reclass Profiles (*.pfr)|*.pfr";
    // With the grid and output panels hidden, the remaining controls move up by 80 pixels; Insert,
    // for instance, goes from 104 to 24. The profile has to load, otherwise the dialog is
    // cancelled, and the return keeps the grid list out of this mode.
    if (ProfileMode) {
        Panel1->setVisible(false);
        Panel3->setVisible(false);
        Button5->setVisible(false);
        Label1->move(8, 6);
        vaSpread1->setGeometry(8, 24, 312, 234);
        for (forms::TButton *b : {Button1, Button2, Button7, Button3, Button4})
            b->move(328, b->y() - 80);
        Button6->move(328, 266);
        SetClientSize(kClientWidth, 298);
        if (!LoadReclassProfile(ProfilePath)) {
            ShowInfo(Tr("Error Loading Profile"));
            SetModalResult(forms::mrCancel);
        }
        return;
    }
    FillGridCombo(*ComboBox1, 1);
    Grid = SelectCurrentGrid(*ComboBox1);
    if (!Grid)
        return;
    ProposeOutput();
    // The starting ranges need the grid's minimum and maximum, so without numericInfo the table is
    // left as it is.
    if (Grid && Grid->numericInfo)
        FillLevelTable(0, 10, true, Grid->numericInfo->zMax, Grid->numericInfo->zMin);
}

// Changes the grid and overwrites the output name, including one typed by hand; the ranges already
// in the table stay.
void Treclass2::ComboBox1Change(forms::TObject *) {
    int i = ComboBox1->ItemIndex();
    if (i < 0)
        return;
    Grid = reinterpret_cast<GridHeader *>(ComboBox1->ItemData(i));
    ProposeOutput();
}

void Treclass2::vaSpread1DrawItem(forms::TObject *, int col, int row, QPainter &painter,
                                  const QRect &rect) {
    if (col != 4 || row < 1 || size_t(row) >= colours_.size())
        return;
    bool ok = false;
    uint32_t c = colours_[size_t(row)].toUInt(&ok);
    // Red sits in the low byte: the text "33023" is 0x80FF and paints red 255, green 128, blue 0.
    // Text that does not parse as a number is painted white.
    painter.fillRect(rect.adjusted(1, 1, -1, -1),
                     ok ? QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) : QColor(Qt::white));
}

void Treclass2::vaSpread1DblClick(forms::TObject *, int col, int row) {
    // Colours can be picked in classified mode only, as RangeRecords passes them to the engine
    // only there.
    if (col != 4 || !classified_ || row < 1 || size_t(row) >= colours_.size())
        return;
    forms::TColorDialog dialog(this);
    dialog.Color = colours_[size_t(row)].toUInt();
    forms::LoadCustomColours(dialog);
    if (!dialog.Execute())
        return;
    forms::StoreCustomColours(dialog);
    colours_[size_t(row)] = QString::number(dialog.Color);
    vaSpread1->viewport()->update();
}

void Treclass2::Button3Click(forms::TObject *) {
    OpenDialog1->InitialDir = Q(Desk().LastDirectory);
    OpenDialog1->FileName = "*.pfr";
    if (!OpenDialog1->Execute())
        return;
    std::string file = OpenDialog1->FileName.toStdString();
    // The directory is remembered before loading, so it is kept even when the profile turns out to
    // be unusable.
    Desk().LastDirectory = DirectoryPart(file);
    if (!LoadReclassProfile(file))
        ShowInfo(Tr("Error loading profile"));
}

void Treclass2::Button4Click(forms::TObject *) {
    SaveDialog2->InitialDir = Q(Desk().LastDirectory);
    // Profile mode proposes the profile's own name.
    std::string proposed =
        ProfileMode ? FilePart(ProfilePath)
                    : ChangeFileExt(FilePart(Grid && Grid->path ? Grid->path : ""), ".pfr");
    SaveDialog2->FileName = Q(proposed);
    if (!SaveDialog2->Execute())
        return;
    std::string file = SaveDialog2->FileName.toStdString();
    Desk().LastDirectory = DirectoryPart(file);
    SaveReclassProfile(file);
}

// Each row gives a record with its lower bound, and a closing record carries the upper bound of
// the last row. Rows 0-10, 10-20 and 20-30 give the lower bounds 0, 10, 20 and 30; the upper
// bounds of the first two rows are not passed on. With no rows the records stay at their initial
// values.
std::vector<ReclassRange> Treclass2::RangeRecords(std::vector<std::string> &names) const {
    int n = Rows();
    std::vector<ReclassRange> records(size_t(n) + 2);
    // Sized once, before any c_str() is taken: growing the vector later could move the strings and
    // leave className dangling. For the same reason the caller must keep names unchanged for as
    // long as it uses the records.
    names.assign(size_t(n) + 2, std::string());
    for (int i = 1; i <= n; ++i) {
        ReclassRange &r = records[size_t(i) - 1];
        r.lower = Lower(i);
        if (classified_) {
            names[size_t(i) - 1] = vaSpread1->GetText(3, i).toStdString();
            r.className = names[size_t(i) - 1].c_str();
            r.colour = colours_[size_t(i)].toInt();
        } else {
            r.newValue = Cell(3, i);
        }
    }
    if (n > 0) {
        records[size_t(n)].lower = Upper(n);
        records[size_t(n)].newValue = -1.0;
    }
    return records;
}

void Treclass2::Button5Click(forms::TObject *) {
    try {
        std::string output = Edit7->Text().toStdString();
        int32_t checked = CheckOutputFileName(output, "tab");
        // The name goes back into the edit before the result is tested, so the user sees the name
        // as it stands after the check even when it is refused.
        Edit7->SetText(Q(output));
        if (checked != 0) {
            SetModalResult(forms::mrNone);
            return;
        }
        std::vector<std::string> names;
        std::vector<ReclassRange> records = RangeRecords(names);
        // The same numbers stand for the two kinds in a profile's Type entry: 2 for classified, 1
        // for numeric.
        int32_t kind = classified_ ? 2 : 1;
        EngineLibrary engine("ovisoline.dll");
        auto run = engine.Bind<ovReclassFn>("ovReclass");
        if (!run)
            return;
        ShowProgress("Creating new grid");
        RunLibraryCall([&] {
            // The count includes the closing record, so three ranges are passed as 4.
            return run(Grid, output.c_str(), kind, uint32_t(Rows() + 1), records.data(), nullptr);
        });
        HideProgress();
        if (Desk().LastResultCode == 0) {
            OpenGridResult(output);
            return;
        }
        // The dialog is kept open when ShowApiError returns false; otherwise OK's own result
        // closes it.
        if (!ShowApiError())
            SetModalResult(forms::mrNone);
    } catch (const std::exception &error) {
        // An exception may arrive while the progress window is still up, so it is hidden before
        // the message appears.
        HideProgress();
        ShowError(error.what());
    }
}

// The version and the class count are checked before anything in the dialog changes, so a rejected
// file leaves the current table and mode untouched.
bool Treclass2::LoadReclassProfile(const std::string &fileName) {
    forms::TIniFile ini(Q(fileName));
    auto invalid = [] {
        ShowInfo(Tr("Invalid Profile"));
        return false;
    };
    if (!ini.ValueExists("Info", "Version") || !ini.ValueExists("Info", "Classes"))
        return invalid();
    QString version = ini.ReadString("Info", "Version", "");
    int kind;
    if (version == "1.0")
        kind = ini.ReadFloat("Value #1", "Value", -999.999) == -999.999 ? 1 : 2;
    else if (version == "2.0")
        kind = ini.ReadInteger("Info", "Type", 2);
    else
        return invalid();
    int n = ini.ReadInteger("Info", "Classes", 0);
    if (n < 0 || n > kMaxLevels)
        return invalid();
    classified_ = kind == 2;
    BRVBitBtn1->SetDown(!classified_);
    BRVBitBtn2->SetDown(classified_);
    vaSpread1->SetColHeader(3, classified_ ? "Class" : "New Value");
    // The rows must exist before their cells are written, and the colours restart from the
    // placeholder so that each push_back below lands on its own row number.
    vaSpread1->SetMaxRows(n);
    colours_.assign(1, "Blank");
    for (int i = 1; i <= n; ++i) {
        QString section = "Value #" + QString::number(i);
        SetLower(i, ini.ReadFloat(section, "Lower", 0));
        SetUpper(i, ini.ReadFloat(section, "Upper", 0));
        if (classified_)
            vaSpread1->SetText(3, i, ini.ReadString(section, "Value", "Error"));
        else
            SetCell(3, i, ini.ReadFloat(section, "Value", 0));
        // Missing entries get defaults rather than failing the load; a colour of 255 has just the
        // low byte set and therefore shows as red.
        colours_.push_back(ini.ReadString(section, "Colour", "255"));
    }
    if (ProfileMode) {
        // Stops is rebuilt from the lower bounds and colours, up to kMaxColourStops entries. The
        // casts keep the low eight bits, so 33023 splits into 255, 128 and 0.
        Stops.clear();
        for (int i = 1; i <= std::min(n, kMaxColourStops); ++i) {
            uint32_t c = colours_[size_t(i)].toUInt();
            Stops.push_back({float(Lower(i)), uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
    }
    vaSpread1->viewport()->update();
    return true;
}

// Writes the 2.0 layout with an explicit Type, which LoadReclassProfile reads to decide whether
// Value is a name or a number. Sections are numbered from 1, as the rows are.
void Treclass2::SaveReclassProfile(const std::string &fileName) {
    forms::TIniFile ini(Q(fileName));
    ini.WriteString("Info", "Version", "2.0");
    ini.WriteInteger("Info", "Classes", Rows());
    ini.WriteInteger("Info", "Type", classified_ ? 2 : 1);
    for (int i = 1; i <= Rows(); ++i) {
        QString section = "Value #" + QString::number(i);
        ini.WriteFloat(section, "Lower", Lower(i));
        ini.WriteFloat(section, "Upper", Upper(i));
        if (classified_)
            ini.WriteString(section, "Value", vaSpread1->GetText(3, i));
        else
            ini.WriteFloat(section, "Value", Cell(3, i));
        ini.WriteString(section, "Colour", colours_[size_t(i)]);
    }
    if (!ini.UpdateFile())
        ShowInfo(Tr("Unable to write ") + fileName);
}

void OpenReclass() {
    Treclass2 dialog(nullptr);
    dialog.ShowModal();
}

namespace {
// Runs during static initialisation, and the comma expression merely gives the call a value to
// store, so the dialog can be opened by its name without other code calling this file.
const bool registered = (RegisterDialogOpener("Treclass2", &OpenReclass), true);
} // namespace

} // namespace ovdesk

OVDESK_API void callReclassDialogMode1(const char *profilePath) {
    using namespace ovdesk;
    RunToolExport("Reclass", [&] {
        // A null, empty or nonexistent path is turned away before the dialog is built.
        if (!profilePath || !*profilePath || !win::FileExists(profilePath)) {
            ShowInfo(Tr("No Profile Selected"));
            return;
        }
        Treclass2 dialog(nullptr, true);
        // Has to be set before ShowModal, because FormShow loads the profile from it.
        dialog.ProfilePath = profilePath;
        dialog.ShowModal();
    });
}
