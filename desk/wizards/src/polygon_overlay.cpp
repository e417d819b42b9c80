// callPolygonOverlay and its dialog. A data table in another coordinate system is first
// committed as a temporary copy in the update table's system, which ovcensus requires; the
// update table is closed while ovcensus writes into its file and opened again afterwards,
// whatever the run's outcome.
#include "polygon_overlay.h"

#include <QPointer>

#include <cmath>

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "library_binding.h"
#include "messages.h"
#include "ovcensus/ovcensus.h"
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

const char *const kTool = "Polygon Overlay";
// The engine's file as the messages name it; the loader takes ".DLL" as ".dll".
const char *const kCensus = "ovcensus.DLL";
// Both calls of ovPolygonsException take this value, so the count shown by Advise and the problem
// table written after a run are judged by one measure.
constexpr double kSliverTolerance = 0.0001;

// The 3 added to top centres a text of height 16 on an input of height 22 in the same row: row 64
// puts the label at 67.
forms::TLabel *Label(QWidget *parent, const char *name, const char *caption, int left, int top) {
    auto *label = new forms::TLabel(parent, name, caption);
    label->setGeometry(left, top + 3, 110, 16);
    return label;
}

// A temporary copy of the data table, dropped from the host (which deletes its files) when
// it goes.
class DataCopy {
public:
    ~DataCopy() { Drop(); }
    void Drop() {
        if (path.empty())
            return;
        // The path is cleared first, so a second call, such as the destructor's after an explicit
        // Drop, finds nothing to do.
        std::string copy = path;
        path.clear();
        try {
            // Drop Table needs an open table, and Commit Table As wrote the copy without opening
            // it. Number 0 in Tableinfo means the table opened last, so nothing may be opened
            // between these two commands.
            HostDo("Open Table " + Quote(copy));
            HostDo("Drop Table Tableinfo(0,1)");
        } catch (const HostError &) {
            // Reached when either command fails; the files are then removed without the host.
            DeleteTableFiles(copy);
        }
    }
    std::string path;
};

// The update table, opened again by its path when the run is over.
class ClosedTable {
public:
    ~ClosedTable() {
        // An exception leaving a destructor would end the program, so a HostError is swallowed
        // here. RunOverlay calls Reopen itself on success, where the error can still reach the
        // user.
        try {
            Reopen();
        } catch (const HostError &) {
        }
    }
    void Reopen() {
        if (path.empty())
            return;
        // Emptying the path before the command keeps the destructor from opening the table a
        // second time, or from retrying an open that has just failed.
        std::string table = path;
        path.clear();
        HostDo("Open Table " + Quote(table));
    }
    std::string path;
};

} // namespace

// The engine calls this from inside its run, through a plain function pointer. The return value
// steers the run: 1 lets it go on, 0 asks it to stop. A progress window that is gone counts as no
// wish to cancel.
int32_t OverlayProgress(int32_t percent) {
    try {
        QPointer<TProgress> p = ProgressWindow();
        if (!p)
            return 1;
        // Taking an event can run code that destroys the window, so the QPointer is tested again
        // before the gauge is touched.
        p->PumpOneMessage();
        if (!p)
            return 1;
        p->Gauge1->SetProgress(percent);
        // The engine does not return to the event loop between calls, so the gauge is painted at
        // once and not merely scheduled for painting.
        p->Gauge1->repaint();
        // Asked after the event was taken, so a click on Cancel handled in this same call already
        // counts.
        if (p->CancelRequested()) {
            p->Hide();
            return 0;
        }
        return 1;
    } catch (...) {
        // No exception may travel through the engine's own frames; a failure to show progress lets
        // the run continue.
        return 1;
    }
}

// Builds the controls and their handlers without asking the host anything. The lists, extents and
// cell size are filled afterwards by ListUpdateTables, UpdateTableChosen and FillDataLists, so the
// dialog is not ready to show straight after construction.
TpolygonOverlay::TpolygonOverlay(QWidget *owner) : TForm(owner, "polygonOverlay") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(420, 290);
    SetCaption("Polygon Overlay");
    SetHelpContext(2955);
    Label(this, "DataTableLabel", "&Data Table:", 8, 8)
        ->SetFocusControl(DataTableCombo = new forms::TComboBox(this, "DataTableCombo"));
    DataTableCombo->setGeometry(120, 8, 290, 22);
    DataTableCombo->OnChange = Guarded(&TpolygonOverlay::DataTableChange);
    Label(this, "DataColumnLabel", "Data &Column:", 8, 36)
        ->SetFocusControl(DataColumnCombo = new forms::TComboBox(this, "DataColumnCombo"));
    DataColumnCombo->setGeometry(120, 36, 290, 22);
    DataColumnCombo->OnChange = Guarded(&TpolygonOverlay::DataColumnChange);
    Label(this, "UpdateTableLabel", "Table to &update:", 8, 64)
        ->SetFocusControl(UpdateTableCombo = new forms::TComboBox(this, "UpdateTableCombo"));
    UpdateTableCombo->setGeometry(120, 64, 290, 22);
    UpdateTableCombo->OnChange = Guarded(&TpolygonOverlay::UpdateTableChange);
    auto *group = new forms::TGroupBox(this, "UpdateColumnGroup", "Update Column");
    group->setGeometry(8, 94, 402, 80);
    ExistingButton = new forms::TRadioButton(group, "ExistingButton", "&Existing Column");
    ExistingButton->setGeometry(10, 20, 140, 20);
    ExistingButton->SetChecked(true);
    NewButton = new forms::TRadioButton(group, "NewButton", "&New Column");
    NewButton->setGeometry(10, 48, 140, 20);
    ExistingButton->OnClick = Guarded(&TpolygonOverlay::ColumnChoiceClick);
    NewButton->OnClick = Guarded(&TpolygonOverlay::ColumnChoiceClick);
    auto *columnLabel = Label(group, "ColumnLabel", "C&olumn:", 160, 32);
    // Label made it 110 wide, which from 160 would reach 270 and run under the inputs that start
    // at 222; 60 ends it at 220.
    columnLabel->setGeometry(160, 35, 60, 16);
    ExistingColumnCombo = new forms::TComboBox(group, "ExistingColumnCombo");
    // Shares its rectangle with NewColumnEdit; ApplyColumnChoice shows one of the two at a time.
    ExistingColumnCombo->setGeometry(222, 32, 170, 22);
    NewColumnEdit = new forms::TEdit(group, "NewColumnEdit");
    NewColumnEdit->setGeometry(222, 32, 170, 22);
    NewColumnEdit->SetMaxLength(31);
    // Filters typed keys: a null character drops the key, and backspace must pass or the text
    // could not be corrected. Text set by code, such as a proposed data column name, does not come
    // this way, which is why OkClick checks the name again.
    NewColumnEdit->OnKeyPress = [](forms::TObject *, QChar &key) {
        ushort c = key.unicode();
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '\b')
            key = QChar();
    };
    Label(this, "CellSizeLabel", "Cell &size:", 8, 184)
        ->SetFocusControl(CellSize = new forms::TDoubleEdit(this, "CellSize"));
    CellSize->setGeometry(120, 184, 120, 22);
    CellSize->SetDigits(4);
    CellSize->SetMinValue(0);
    CellSize->SetMinCompare(forms::dMinLessThanEqualTo);
    CellSize->SetMaxCompare(forms::dMaxMoreThanEqualTo);
    // The extents are read when the check runs, so a cell size is judged against the update table
    // chosen at that moment.
    CellSize->OnVerifyValue = [this](forms::TObject *, double, double cell, bool &accept) {
        GridSize size = GridSizeCheck(XMax - XMin, YMax - YMin, cell);
        if (!size.accepted) {
            accept = false;
            // Splits the refusal after its last space: the front is translated, the last word is
            // appended as it is. For "a b 12" the last space is at 3, so cut is 4 and "12" stays
            // untranslated. Without a space find_last_of gives npos, cut wraps to 0 and the whole
            // text is shown as it stands.
            size_t cut = size.refusal.find_last_of(' ') + 1;
            ShowInfo(Tr(size.refusal.substr(0, cut)) + size.refusal.substr(cut));
        }
    };
    UnitsLabel = Label(this, "UnitsLabel", "m", 246, 184);
    ProblemCheck = new forms::TCheckBox(this, "ProblemCheck", "Create &problem table");
    ProblemCheck->setGeometry(8, 216, 200, 20);
    AdviseButton = new forms::TButton(this, "AdviseButton", "&Advise");
    AdviseButton->setGeometry(170, 255, 75, 25);
    AdviseButton->OnClick = Guarded(&TpolygonOverlay::AdviseClick);
    OkButton = new forms::TButton(this, "OkButton", "OK");
    OkButton->setGeometry(250, 255, 75, 25);
    OkButton->SetDefault(true);
    OkButton->OnClick = Guarded(&TpolygonOverlay::OkClick);
    CancelButton = new forms::TButton(this, "CancelButton", "Cancel");
    CancelButton->setGeometry(335, 255, 75, 25);
    CancelButton->SetCancel(true);
    CancelButton->OnClick = Guarded(&TpolygonOverlay::CancelClick);
    // Comes last because it reads the radio buttons and touches both column inputs and their
    // label, which must all exist.
    ApplyColumnChoice();
}

// Wraps a member function as an event handler that turns exceptions into a message, so that none
// escapes into the event loop. The handlers below can therefore let a HostError pass; the dialog
// then stays open.
forms::TNotifyEvent
TpolygonOverlay::Guarded(void (TpolygonOverlay::*handler)(forms::TObject *)) {
    return [this, handler](forms::TObject *sender) {
        try {
            (this->*handler)(sender);
        } catch (const std::exception &failure) {
            // The failure may have come in the middle of a run, with the progress window still up;
            // it goes before the message appears.
            HideProgress();
            ShowToolFailure(kTool, failure.what());
        }
    };
}

int TpolygonOverlay::ListUpdateTables() {
    UpdateTableCombo->Clear();
    // "Selection" and query results are not offered: the overlay closes the table, writes
    // into its file and opens it again by its path.
    int32_t n = HostEvalInt("numtables()");
    // Host tables are numbered from 1. A table is listed when attribute 3 is "1" or "5" and
    // attribute 5 is "T"; the count returned lets the caller stop when none qualifies.
    for (int32_t i = 1; i <= n; ++i) {
        std::string number = std::to_string(i);
        std::string type = HostEvalText("Tableinfo (" + number + ",3)");
        if ((type == "1" || type == "5") && HostEvalText("Tableinfo (" + number + ",5)") == "T")
            UpdateTableCombo->AddItem(Q(HostEvalText("Tableinfo(" + number + ",1)")));
    }
    return UpdateTableCombo->Count();
}

void TpolygonOverlay::ShowUnits(const std::string &coordSys) {
    char units[256] = {};
    // The library function may be unbound and a non-zero result means failure; in both cases the
    // caption keeps its earlier text.
    if (lib::ovGetUnitsFromCoordSys && lib::ovGetUnitsFromCoordSys(coordSys.c_str(), units) == 0)
        UnitsLabel->SetCaption(QString::fromUtf8(units));
}

// Brings everything that depends on the update table into step with the list. It must run once
// before the dialog is shown and again after each change of table, since the cell size check uses
// the extents stored here.
void TpolygonOverlay::UpdateTableChosen() {
    std::string table = BareName(Str(UpdateTableCombo->Text()));
    // The host reports coordinates in the coordinate system set for the session, so the table's
    // own is set before its extents are read.
    HostDo("Set coordsys table " + table);
    XMin = HostEvalReal("tableinfo (" + table + ",20)");
    XMax = HostEvalReal("tableinfo (" + table + ",22)");
    YMin = HostEvalReal("tableinfo (" + table + ",21)");
    YMax = HostEvalReal("tableinfo (" + table + ",23)");
    // The limits follow the diagonal of the extents: 300 by 400 gives d = 500, so the largest cell
    // is 250 and the proposed one 2.5. The maximum is set first, so that the new value meets the
    // new limit and not the previous table's.
    double d = std::hypot(XMax - XMin, YMax - YMin);
    CellSize->SetMaxValue(d / 2);
    CellSize->ForceValue(d / 200);
    ShowUnits(HostEvalText("TableInfo(" + table + ",29)"));
    ExistingColumnCombo->Clear();
    int32_t m = HostEvalInt("tableinfo(" + table + ",4)");
    for (int32_t j = 1; j <= m; ++j) {
        // The call is left without its closing bracket; the attribute number and the bracket are
        // added below, 3 for the type and 1 for the name. Columns are addressed by position as
        // Col1, Col2 and so on.
        std::string col = "columninfo (" + table + ",Col" + std::to_string(j);
        if (HostEvalText(col + ",3)") == "8")
            ExistingColumnCombo->AddItem(Q(HostEvalText(col + ",1)")));
    }
    if (ExistingColumnCombo->Count() > 0) {
        ExistingButton->setEnabled(true);
        ExistingColumnCombo->SetItemIndex(0);
    } else {
        // Without a column of type 8 a new one is the sole choice, so the button is switched
        // before the other is disabled.
        NewButton->SetChecked(true);
        ExistingButton->setEnabled(false);
    }
    ApplyColumnChoice();
}

// Puts the two stacked column inputs in line with the radio buttons: the chosen one is visible,
// enabled and in window colour. The label's shortcut key is moved along, as it would otherwise
// lead to the hidden input.
void TpolygonOverlay::ApplyColumnChoice() {
    bool existing = ExistingButton->Checked();
    ExistingColumnCombo->setVisible(existing);
    ExistingColumnCombo->setEnabled(existing);
    ExistingColumnCombo->SetColor(existing ? WindowColour() : ButtonFaceColour());
    NewColumnEdit->setVisible(!existing);
    NewColumnEdit->setEnabled(!existing);
    NewColumnEdit->SetColor(existing ? ButtonFaceColour() : WindowColour());
    if (auto *label = findChild<forms::TLabel *>("ColumnLabel"))
        label->SetFocusControl(existing ? static_cast<QWidget *>(ExistingColumnCombo)
                                        : static_cast<QWidget *>(NewColumnEdit));
}

// Handles the two results that leave a dialog to show: 3 blocks the column list and OK until
// another data table is chosen, 0 proposes the data column's name for the new column. Results 1
// and 2 are left to the caller, which ends the tool.
int32_t TpolygonOverlay::FillDataLists() {
    int32_t filled = FillTableList(*DataTableCombo, *DataColumnCombo, "2348");
    if (filled == 3) {
        DataColumnCombo->setEnabled(false);
        OkButton->setEnabled(false);
    } else if (filled == 0) {
        NewColumnEdit->SetText(DataColumnCombo->Text());
    }
    return filled;
}

void TpolygonOverlay::ShowDataUnits() {
    DataCoordSys = HostEvalText("TableInfo(" + BareName(Str(DataTableCombo->Text())) + ",29)");
    ShowUnits(DataCoordSys);
}

void TpolygonOverlay::DataTableChange(forms::TObject *) {
    bool columns = FillColumnList(*DataTableCombo, *DataColumnCombo, "2348") != 3;
    if (!columns)
        ShowInfo(Tr("No Valid Columsn for selected table"));
    // Both are set either way, so choosing a table with usable columns lifts the block left by one
    // without.
    DataColumnCombo->setEnabled(columns);
    OkButton->setEnabled(columns);
    if (columns)
        NewColumnEdit->SetText(DataColumnCombo->Text());
}

void TpolygonOverlay::DataColumnChange(forms::TObject *) {
    // The proposal follows the data column and replaces whatever the edit held, a typed name
    // included.
    NewColumnEdit->SetText(DataColumnCombo->Text());
}

void TpolygonOverlay::UpdateTableChange(forms::TObject *) {
    UpdateTableChosen();
}

void TpolygonOverlay::ColumnChoiceClick(forms::TObject *) {
    ApplyColumnChoice();
}

void TpolygonOverlay::CancelClick(forms::TObject *) {
    SetModalResult(forms::mrCancel);
}

// Counts the problem regions for the present cell size without touching the update table: the
// engine writes them into a table beside the data table, whose rows are counted before its files
// are deleted.
void TpolygonOverlay::AdviseClick(forms::TObject *) {
    EngineLibrary engine(kCensus);
    auto exception = engine.Bind<ovPolygonsExceptionFn>("ovPolygonsException");
    if (!exception)
        return;
    std::string data = BareName(Str(DataTableCombo->Text()));
    std::string dataPath = HostEvalText("TableInfo(" + data + ",19)");
    std::string coordSys = HostEvalText("TableInfo(" + data + ",29)");
    int32_t column = HostEvalInt("ColumnInfo(" + data + ", " +
                                 BareName(Str(DataColumnCombo->Text())) + ", 2)");
    const double cell = CellSize->Value();
    // The name is built from the data table's path: "a.tab" gives "a_exception.tab".
    const std::string table = ChangeFileExt(dataPath, "_exception.tab");
    // The advice's table goes right after its rows are counted, whatever happens on the way.
    struct Remove {
        std::string path;
        ~Remove() {
            for (const char *ending : {"_exception.tab", "_exception.map", "_exception.dat",
                                       "_exception.id"})
                DeleteFileIfExists(ChangeFileExt(path, ending));
        }
    } remove{dataPath};
    HourGlass hourGlass;
    ShowProgress("Creating Exception Table");
    RunLibraryCall([&] {
        return exception(dataPath.c_str(), table.c_str(), coordSys.c_str(), column, column, cell,
                         kSliverTolerance, &OverlayProgress);
    });
    HideProgress();
    // RunLibraryCall leaves the engine's result here; anything but 0 is a failure.
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        return;
    }
    HostDo("Open table " + Quote(table));
    // Number 0 is the table just opened. The rows are read before it is closed, and it is closed
    // before the destructor deletes its files.
    std::string rows = HostEvalText("tableinfo(0,8)");
    HostDo("Close table tableinfo(0,1)");
    ShowInfo(Tr("This cell size causes ") + rows + Tr(" problem regions"));
}

// Checks a new column's name, then hands over to RunOverlay. An empty newName tells RunOverlay to
// write into the existing column, so a blank entry must be refused here and not passed on.
void TpolygonOverlay::OkClick(forms::TObject *) {
    std::string newName;
    if (NewButton->Checked()) {
        QString trimmed = NewColumnEdit->Text().trimmed();
        // The trimmed text is written back so that the edit shows the name that will really be
        // used.
        NewColumnEdit->SetText(trimmed);
        newName = Str(trimmed);
        if (newName.empty()) {
            ShowInfo(Tr("Cannot have a blank column name."));
            return;
        }
        if (newName[0] >= '0' && newName[0] <= '9') {
            ShowInfo(Tr("Cannot start a column name with a number."));
            return;
        }
        // The name stands bare in the host's Alter Table, whatever way it came into the edit.
        if (!IsPlainColumnName(newName)) {
            ShowInfo(
                Tr("The column name may hold only the letters A to Z, digits and underscores."));
            return;
        }
    }
    if (RunOverlay(newName))
        SetModalResult(forms::mrOk);
}

// Returns false in two cases the user can correct in the dialog: the same table chosen twice, or a
// new column name already taken. Every other return closes the dialog, after a refusal to continue
// or a reported error as well as after success.
bool TpolygonOverlay::RunOverlay(const std::string &newName) {
    const std::string update = BareName(Str(UpdateTableCombo->Text()));
    const std::string data = BareName(Str(DataTableCombo->Text()));
    // Paths, systems and column numbers are asked while both tables are open; the host cannot
    // answer for the update table once it is closed.
    const std::string updatePath = HostEvalText("Tableinfo (" + update + ", 19)");
    const std::string updateCoordSys = HostEvalText("Tableinfo (" + update + ", 29)");
    std::string dataPath = HostEvalText("TableInfo(" + data + ",19)");
    const int32_t dataColumn = HostEvalInt("ColumnInfo(" + data + ", " +
                                           BareName(Str(DataColumnCombo->Text())) + ", 2)");
    std::string dataCoordSys = HostEvalText("TableInfo(" + data + ",29)");
    if (dataPath == updatePath) {
        ShowInfo(Tr("Cannot use the same for table for both Update and Data tables."));
        return false;
    }
    HourGlass hourGlass;
    // Declared before closed, hence destroyed after it: on an early return the update table is
    // opened again first, then the copy is dropped.
    DataCopy copy;
    // A result of 0 means the systems differ. When the function is not bound they are treated as
    // different and the copy is made.
    if (!lib::ovDoCoordSysMatch ||
        lib::ovDoCoordSysMatch(updateCoordSys.c_str(), dataCoordSys.c_str()) == 0) {
        std::string temp;
        if (!MakeTempFileName(temp))
            throw HostError("no temporary file name");
        std::string copyPath = ChangeFileExt(temp, ".tab");
        // The temporary name served to find a free base name; the copy itself uses that name with
        // ".tab".
        DeleteFileIfExists(temp);
        HostDo("Commit Table " + data + " As " + Quote(copyPath) + " CoordSys  Table " + update);
        // Set once the commit has succeeded, so Drop has a table to open. From here both engine
        // calls read the copy, in the update table's system, with the column number taken from the
        // original.
        copy.path = copyPath;
        dataPath = copyPath;
        dataCoordSys = updateCoordSys;
    }
    EngineLibrary engine(kCensus);
    if (!engine.Loaded())
        return true;
    auto overlay = engine.Bind<ovPolygonOverlayFn>("ovPolygonOverlay");
    if (!overlay)
        return true;
    // Asked before the table is altered or closed, so a refusal leaves the update table as it was.
    if (!AskOkCancel(Tr("The update table will be closed temporarily.") + "\n" +
                     Tr("Press OK to continue or Cancel to abort."))) {
        HideProgress();
        return true;
    }
    double xmin, ymin, xmax, ymax;
    try {
        xmin = HostEvalReal("tableinfo(" + data + ",20)");
        ymin = HostEvalReal("tableinfo(" + data + ",21)");
        xmax = HostEvalReal("tableinfo(" + data + ",22)");
        ymax = HostEvalReal("tableinfo(" + data + ",23)");
    } catch (const HostError &failure) {
        ShowInfo(failure.what());
        return true;
    }
    int32_t updateColumn = 0;
    if (newName.empty()) {
        updateColumn = HostEvalInt("columninfo (" + update + "," +
                                   BareName(Str(ExistingColumnCombo->Text())) + ",2)");
    } else {
        int32_t m = HostEvalInt("TableInfo (" + update + ",4)");
        // The names are compared before Alter Table runs. On a match the copy is dropped on
        // return, and the next OK makes a new one.
        for (int32_t j = 1; j <= m; ++j) {
            if (HostEvalText("ColumnInfo (" + update + ", Col" + std::to_string(j) + ", 1)") ==
                newName) {
                ShowInfo(Tr("The column \"" + newName +
                            "\" is already in the table. Please pick a different name."));
                return false;
            }
        }
        HostDo("Set progressbars off Alter Table " + update + " (Add " + BareName(newName) +
               " Float) " + "Set progressbars on");
        // The host is asked for the new column's number, which must happen before the table is
        // closed.
        updateColumn = HostEvalInt("columninfo (" + update + "," + BareName(newName) + ",2)");
    }
    const double cell = CellSize->Value();
    try {
        HostDo("Close Table " + update);
    } catch (const HostError &failure) {
        ShowInfo(failure.what());
        return true;
    }
    ClosedTable closed;
    // Set after Close Table has succeeded; had it failed, the table would still be open and need
    // no reopening.
    closed.path = updatePath;
    ShowProgress("Creating Grid");
    // The engine writes into the update table's file, and the extents passed are those of the data
    // table. On failure the return below leaves the reopening and the dropping to the destructors.
    RunLibraryCall([&] {
        return overlay(updatePath.c_str(), dataPath.c_str(), dataColumn, updateColumn, xmin, ymin,
                       xmax, ymax, cell, &OverlayProgress);
    });
    HideProgress();
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        return true;
    }
    std::string problems;
    if (ProblemCheck->Checked()) {
        auto exception = engine.Bind<ovPolygonsExceptionFn>("ovPolygonsException");
        if (!exception)
            return true;
        // When a copy was made this lies beside the copy and bears its temporary name. It is a
        // table of its own, so dropping the copy leaves it in place.
        problems = ChangeFileExt(dataPath, "_problems.tab");
        ShowProgress("Creating Exception Table");
        RunLibraryCall([&] {
            return exception(dataPath.c_str(), problems.c_str(), dataCoordSys.c_str(), dataColumn,
                             dataColumn, cell, kSliverTolerance, &OverlayProgress);
        });
        HideProgress();
        if (Desk().LastResultCode != 0) {
            ShowApiError();
            return true;
        }
    }
    copy.Drop();
    if (!problems.empty())
        OpenGridResult(problems);
    // Must be the last table opened: Browse below takes table 0, which would otherwise be the
    // problem table.
    closed.Reopen();
    HostDo("Browse * from TableInfo(0,1)");
    return true;
}

} // namespace ovdesk

// Exported entry of the tool. The update table is chosen before the data lists are filled, and
// UpdateTableChosen is called directly, so the extents and cell size are in place before the
// dialog is shown.
extern "C" OVDESK_API void callPolygonOverlay(void) {
    using namespace ovdesk;
    RunToolExport(kTool, [] {
        TpolygonOverlay dialog(nullptr);
        if (HostEvalInt("numtables()") == 0) {
            ShowInfo(Tr("No Open Tables"));
            return;
        }
        if (dialog.ListUpdateTables() == 0) {
            ShowInfo(Tr("No Valid Tables"));
            return;
        }
        dialog.UpdateTableCombo->SetItemIndex(0);
        dialog.UpdateTableChosen();
        switch (dialog.FillDataLists()) {
        case 1:
            ShowInfo(Tr("No Open Tables"));
            return;
        case 2:
            ShowInfo(Tr("No Valid Tables"));
            return;
        case 3:
            ShowInfo(Tr("No Valid Columns for selected table"));
            // The dialog is still shown, as another data table may have a usable column;
            // FillDataLists has disabled OK until then.
            break;
        default:
            break;
        }
        dialog.ShowDataUnits();
        dialog.ShowModal();
    });
}
