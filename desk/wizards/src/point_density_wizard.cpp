// callPointDensity and its wizard: the table page reads a table's points once to propose the
// band width, the settings page names the new column, and "&Finish" reads the points again,
// triangulates them, adds the column, closes the table for ovfacet to write the areas into it
// and opens and browses it again.
#include "point_density_wizard.h"

#include <cctype>

#include "desk_state.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "point_tool_parts.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

using interpolate::HourGlass;
using interpolate::Q;
using interpolate::Str;

namespace {

constexpr int kHelpContext = 19010;
const char *const kCaptions[] = {"Region Area: Select Table", "Region Area: Settings"};
// Longest column name in ANSI bytes, not characters; CheckedColumnName cuts longer names down to
// it.
constexpr int kMaxColumnBytes = 20;

forms::TButton *Button(forms::TTabSheet *page, const char *name, const char *caption, int left) {
    auto *button = new forms::TButton(page, name, caption);
    button->setGeometry(left, 250, 75, 25);
    return button;
}

} // namespace

// Shared by FinishClick and PickStep. The order matters: Alter Table needs the table open, while
// the library writes into its file only after the close. The column name goes into the statement
// unquoted, so it must come from CheckedColumnName or an equal check. False means a statement was
// refused and its message has been shown; the caller must then not start the area run.
bool AddAreaColumnAndClose(const std::string &table, const std::string &column) {
    try {
        HostDo("Set progressbars off");
        HostDo("Alter Table " + Quote(table) + " (Add " + BareName(column) + " Float)");
        HostDo("Close Table " + BareName(table));
        HostDo("Set progressbars on");
        return true;
    } catch (const std::exception &failure) {
        ShowInfo(failure.what());
        return false;
    }
}

TPointDensity::TPointDensity(QWidget *owner) : TForm(owner, "PointDensity") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(400, 285);
    SetHelpContext(kHelpContext);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(0, 0, 400, 285);
    const char *names[] = {"TableSheet", "SettingsSheet"};
    for (int i = 0; i < PageCount; ++i) {
        Pages[i] = new forms::TTabSheet(PageControl1, names[i], names[i]);
        // With the tabs hidden, the pages change only through GoTo, so the settings cannot be
        // reached before TableNextClick has read the points.
        Pages[i]->SetTabVisible(false);
        Pages[i]->HelpContext = kHelpContext;
    }

    forms::TTabSheet *t = Pages[TablePage];
    auto *tableLabel = new forms::TLabel(t, "TableLabel", "&Create from table: ");
    tableLabel->setGeometry(8, 8, 250, 16);
    TableList = new forms::TListBox(t, "TableList");
    TableList->setGeometry(8, 26, 380, 210);
    tableLabel->SetFocusControl(TableList);
    TableNext = Button(t, "TableNext", "&Next >>", 230);
    TableNext->SetDefault(true);
    TableNext->OnClick = Guarded(&TPointDensity::TableNextClick);
    TableCancel = Button(t, "TableCancel", "Cancel", 312);
    TableCancel->SetCancel(true);
    TableCancel->OnClick = Guarded(&TPointDensity::CancelClick);

    forms::TTabSheet *s = Pages[SettingsPage];
    auto *columnLabel = new forms::TLabel(s, "ColumnNameLabel", "&Area column name:");
    columnLabel->setGeometry(8, 10, 120, 16);
    ColumnNameEdit = new forms::TEdit(s, "ColumnNameEdit");
    ColumnNameEdit->setGeometry(130, 8, 200, 22);
    // The edit accepts more than the 20 bytes finally allowed; the cut happens in
    // CheckedColumnName.
    ColumnNameEdit->SetMaxLength(31);
    ColumnNameEdit->SetText("PointDensity");
    columnLabel->SetFocusControl(ColumnNameEdit);
    ColumnNameEdit->OnKeyPress = [this](forms::TObject *sender, QChar &key) {
        ColumnNameKeyPress(sender, key);
    };
    SmoothnessGroup = new forms::TRadioGroup(s, "SmoothnessGroup", "Boundary smoothness");
    SmoothnessGroup->setGeometry(8, 40, 380, 50);
    SmoothnessGroup->SetItems({"&Coarse", "&Medium", "F&ine"});
    SmoothnessGroup->SetColumns(3);
    SmoothnessGroup->SetItemIndex(0);
    auto *hull = new forms::TGroupBox(s, "HullGroup", "Hull boundary width");
    hull->setGeometry(8, 100, 380, 80);
    UserDefinedButton = new forms::TRadioButton(hull, "UserDefinedButton", "&User defined");
    UserDefinedButton->setGeometry(10, 20, 160, 20);
    UserDefinedButton->SetChecked(true);
    SelectRegionButton =
        new forms::TRadioButton(hull, "SelectRegionButton", "&Select region from map");
    SelectRegionButton->setGeometry(10, 48, 180, 20);
    UserDefinedButton->OnClick = Guarded(&TPointDensity::BoundaryClick);
    SelectRegionButton->OnClick = Guarded(&TPointDensity::BoundaryClick);
    WidthLabel = new forms::TLabel(hull, "WidthLabel", "&Width:");
    WidthLabel->setGeometry(200, 22, 60, 16);
    WidthEdit = new forms::TDoubleEdit(hull, "WidthEdit");
    WidthEdit->setGeometry(262, 20, 105, 22);
    WidthLabel->SetFocusControl(WidthEdit);
    WidthEdit->SetMinValue(0);
    WidthEdit->SetMinCompare(forms::dMinLessThanEqualTo);
    WidthEdit->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Distance must be greater than 0"));
    };
    // A start value only; TableNextClick replaces it with one derived from the points.
    WidthEdit->ForceValue(1.0);
    SettingsBack = Button(s, "SettingsBack", "<< &Back", 148);
    SettingsBack->OnClick = Guarded(&TPointDensity::SettingsBackClick);
    FinishButton = Button(s, "FinishButton", "&Finish", 230);
    FinishButton->SetDefault(true);
    FinishButton->OnClick = Guarded(&TPointDensity::FinishClick);
    SettingsCancel = Button(s, "SettingsCancel", "Cancel", 312);
    SettingsCancel->SetCancel(true);
    SettingsCancel->OnClick = Guarded(&TPointDensity::CancelClick);
}

TPointDensity::~TPointDensity() {
    DeleteFiles();
}

// Wraps a member handler so that an exception ends here, with the progress window hidden and a
// message shown, instead of passing into the event loop. Handlers that call the host or a library
// should be connected through it.
forms::TNotifyEvent TPointDensity::Guarded(void (TPointDensity::*handler)(forms::TObject *)) {
    return [this, handler](forms::TObject *sender) {
        try {
            (this->*handler)(sender);
        } catch (const std::exception &failure) {
            HideProgress();
            ShowToolFailure("Point Density", failure.what());
        }
    };
}

int TPointDensity::ActivePageIndex() const {
    return PageControl1->ActivePageIndex();
}

double TPointDensity::Smoothness() const {
    return SmoothnessOfItem(SmoothnessGroup->ItemIndex());
}

int TPointDensity::ListTables() {
    TableList->Clear();
    int32_t n = HostEvalInt("NumTables()");
    for (int32_t i = 1; i <= n; ++i) {
        std::string number = std::to_string(i);
        std::string name = HostEvalText("TableInfo (" + number + ",1)");
        std::string type = HostEvalText("TableInfo (" + number + ",3)");
        std::string readOnly = HostEvalText("TableInfo (" + number + ",6)");
        std::string mappable = HostEvalText("TableInfo (" + number + ",5)");
        // Only the first character of the type is compared. The table must be writable because a
        // column is added to it, and mappable because the points come from its objects.
        if ((type.rfind('1', 0) == 0 || type.rfind('5', 0) == 0) && readOnly == "F" &&
            mappable == "T")
            TableList->AddItem(Q(name));
    }
    return TableList->Count();
}

void TPointDensity::GoTo(int page) {
    PageControl1->SetActivePageIndex(page);
    SetCaption(kCaptions[page]);
}

// Forgets the cached table together with the files, so the next TableNextClick reads the points
// again instead of trusting a file that is gone.
void TPointDensity::DeleteFiles() {
    DeleteFileIfExists(PointFileName);
    DeleteFileIfExists(TinFileName);
    PointFileName.clear();
    TinFileName.clear();
    CachedTable.clear();
}

void TPointDensity::FormShow() {
    try {
        SetCaption(kCaptions[TablePage]);
        Desk().PickFlags[int(PickWizard::PointDensity)] = false;
        WidthEdit->SetDigits(Desk().DecimalPlaces);
        // The value is set to itself so that the edit shows it with the digits just given.
        WidthEdit->ForceValue(WidthEdit->Value());
        GoTo(TablePage);
        TableList->setFocus();
    } catch (const std::exception &failure) {
        ShowToolFailure("Point Density", failure.what());
    }
}

void TPointDensity::FormHide() {
    DeleteFiles();
}

// Takes the table's name and leaves in source what the points are read from, which FinishClick
// later also writes to and reopens. False means the run must stop.
bool TPointDensity::PreparedTable(const std::string &table, std::string *source) {
    *source = table;
    bool copy = false;
    if (PrepareTableForPoints(*source, 0, 0, 0, copy) != 0)
        return false;
    if (copy) {
        // The areas are written into the table the points come from: a copy would take them.
        DeleteTableFiles(*source);
        ShowInfo(Tr("The areas are written into the point table itself, which cannot be read "
                    "directly. Please save it as a table of its own first."));
        return false;
    }
    return true;
}

// Replaces the current point file. A failure clears PointFileName, which makes TableNextClick read
// again even for the same table. PointFilesMade counts each reading that returns, including those
// that end with an error code.
bool TPointDensity::ReadPoints(const std::string &source, int32_t ignoreZero,
                               const std::string &description, const std::string &unitName,
                               uint8_t unitCode) {
    DeleteFileIfExists(PointFileName);
    ReadMappablePoints(source, 0, ignoreZero, description, unitName, unitCode, &PointFileName);
    ++PointFilesMade;
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        DeleteFileIfExists(PointFileName);
        PointFileName.clear();
        return false;
    }
    return true;
}

void TPointDensity::TableNextClick(forms::TObject *) {
    if (TableList->ItemIndex() < 0) {
        ShowInfo(Tr("Please select a table"));
        return;
    }
    std::string table = Str(TableList->Item(TableList->ItemIndex()));
    // Going back and pressing Next on the same table reuses its point file. The cached name is
    // cleared before a new reading and set only after it succeeds, so it cannot name a table whose
    // reading failed.
    if (table != CachedTable || PointFileName.empty()) {
        HourGlass hourGlass;
        CachedTable.clear();
        std::string source;
        if (!PreparedTable(table, &source))
            return;
        if (!ReadPoints(source, 0, Str(ColumnNameEdit->Text()), "TEMP", 6))
            return;
        CachedTable = table;
    }
    std::string error;
    if (!ReadPointFileHead(PointFileName, &PointHeader, &error)) {
        ShowInfo(Tr("Error reading Point file: ") + error);
        return;
    }
    // The proposed hull width is half the mean spacing: points about 10 units apart give 5.
    WidthEdit->SetValue(PointHeader.MeanSpacing() / 2);
    GoTo(SettingsPage);
    SmoothnessGroup->setFocus();
}

void TPointDensity::SettingsBackClick(forms::TObject *) {
    GoTo(TablePage);
    TableList->setFocus();
}

// Serves both radio buttons. A typed width has no use when the hull is a region picked from the
// map, so its label and edit are disabled then.
void TPointDensity::BoundaryClick(forms::TObject *) {
    bool own = UserDefinedButton->Checked();
    WidthLabel->setEnabled(own);
    WidthEdit->setEnabled(own);
}

void TPointDensity::ColumnNameKeyPress(forms::TObject *, QChar &key) {
    ushort c = key.unicode();
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Backspace arrives here as a character too and must pass for editing to work. Any other
    // character is swallowed by setting the key to null. Pasted text does not come as key presses,
    // so CheckedColumnName tests the whole name again.
    if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '\b')
        key = QChar();
}

void TPointDensity::CancelClick(forms::TObject *) {
    SetModalResult(forms::mrCancel);
}

// Returns the name ready for Alter Table, or an empty string once the user has been told why not.
// The edit is updated along the way, so a corrected name is visible before it is used.
std::string TPointDensity::CheckedColumnName(const std::string &table) {
    std::string name = Str(ColumnNameEdit->Text().trimmed());
    ColumnNameEdit->SetText(Q(name));
    if (name.empty()) {
        ShowInfo(Tr("Please enter a column name"));
        return {};
    }
    // A leading digit gets an underscore in front, so "2ndArea" becomes "_2ndArea". The cast is
    // needed because isdigit is undefined for negative char values.
    if (std::isdigit(static_cast<unsigned char>(name[0])))
        name = "_" + name;
    QString shortened = Q(name);
    // Cutting whole characters from the QString, not bytes from the string, avoids splitting a
    // multi-byte character. "PointDensityPerRegion1" has 22 bytes and loses two characters to
    // become "PointDensityPerRegio". The underscore is added earlier so that it counts towards the
    // limit.
    while (AnsiNameLength(Str(shortened)) > kMaxColumnBytes)
        shortened.chop(1);
    name = Str(shortened);
    ColumnNameEdit->SetText(shortened);
    // The name stands bare in the host's Alter Table, whatever way it came into the edit.
    if (!IsPlainColumnName(name)) {
        ShowInfo(Tr("The column name may hold only the letters A to Z, digits and underscores."));
        return {};
    }
    if (table.empty()) {
        ShowInfo(Tr("Please select a table"));
        return {};
    }
    std::string bare = BareName(table);
    int32_t columns = HostEvalInt("TableInfo (" + bare + ",4)");
    // The host numbers columns from 1. The comparison comes after the prefix and the cut, since
    // either can turn a new name into an existing one.
    for (int32_t j = 1; j <= columns; ++j) {
        if (HostEvalText("ColumnInfo (" + bare + ", Col" + std::to_string(j) + ", 1)") == name) {
            ShowInfo(Tr("Column Name already in table. Please pick a different name."));
            return {};
        }
    }
    return name;
}

void TPointDensity::FinishClick(forms::TObject *) {
    // With no table selected the name is empty, which CheckedColumnName refuses.
    std::string table =
        TableList->ItemIndex() < 0 ? std::string() : Str(TableList->Item(TableList->ItemIndex()));
    std::string column = CheckedColumnName(table);
    if (column.empty())
        return;
    // For a picked region nothing is read yet. The wizard waits for the click, and PickStep then
    // takes table, column and smoothness from its controls and does its own reading and
    // triangulation.
    if (SelectRegionButton->Checked()) {
        ArmMapPick(PickWizard::PointDensity, "Use the Pick Tool to pick the Hull Boundary");
        return;
    }
    double width = WidthEdit->Value();
    SetModalResult(forms::mrOk); // the wizard closes after the run unless a cancel keeps it
    HourGlass hourGlass;
    std::string source;
    if (!PreparedTable(table, &source))
        return;
    // The table is about to gain a column, so the points cached for the table page no longer count
    // as current.
    CachedTable.clear();
    if (!ReadPoints(source, -1, "", "", 0))
        return;
    std::string error;
    if (!ReadPointFileHead(PointFileName, &PointHeader, &error)) {
        DeleteFiles();
        ShowInfo(Tr("Error reading Points"));
        return;
    }
    // Replaces the last three characters and keeps the dot, so "points.abc" becomes "points.tri".
    // The point file's extension must therefore have three letters.
    TinFileName = PointFileName.substr(0, PointFileName.size() - 3) + "tri";
    ShowProgress("Creating TRI file");
    EngineLibrary engine("ovfacet.dll");
    auto triangulate = engine.Bind<decltype(&ovGetTriangles)>("ovGetTriangles");
    if (!triangulate) {
        HideProgress();
        DeleteFiles();
        return;
    }
    RunLibraryCall([&] {
        return triangulate(PointFileName.c_str(), TinFileName.c_str(), PointHeader.Diagonal(),
                           0.0, 0, &ovUpdateProgress);
    });
    if (FinishLibraryCall({PointFileName, TinFileName}) != RunResult::Succeeded) {
        DeleteFiles();
        return;
    }
    // Bound before the question and the Alter Table, so that a library without this function
    // leaves the user's table unchanged.
    auto voronoi = engine.Bind<ovVoronoiFn>("ovVoronoi");
    if (!voronoi) {
        HideProgress();
        DeleteFiles();
        return;
    }
    // The last point at which a cancel leaves the table as it was; after it the column is added
    // and the table closed.
    if (!AskOkCancel(Tr("The point table will be closed temporarily.") + "\n" +
                     Tr("Press OK to continue or Cancel to abort."))) {
        HideProgress();
        DeleteFiles();
        return;
    }
    if (!AddAreaColumnAndClose(table, column)) {
        HideProgress();
        DeleteFiles();
        return;
    }
    ShowProgress("Creating Region Area Column");
    RunLibraryCall([&] {
        // The empty table name and row 0 mean that no bounding region is passed, and the hull
        // follows from the width. PickStep passes the picked region's table and row in these
        // places.
        return voronoi(TinFileName.c_str(), "", source.c_str(), 0, width, 1, 0, Smoothness(),
                       &kAreaRegionStyle, "", 0, &ovUpdateProgress);
    });
    if (Desk().LastResultCode != 0) {
        HideProgress();
        // When ShowApiError returns false, the mrOk set at the start is taken back and the dialog
        // stays open for another try.
        if (!ShowApiError())
            SetModalResult(forms::mrNone);
        DeleteFiles();
        return;
    }
    DeleteFiles();
    // The table was closed for the run and is opened again from its source. The browse goes by
    // table number 0, not by name, so no other table should be opened between the two statements.
    HostDo("Open Table " + Quote(source));
    HideProgress();
    HostDo("Browse * from TableInfo(0,1)");
}

} // namespace ovdesk

extern "C" OVDESK_API void callPointDensity(void) {
    using namespace ovdesk;
    RunToolExport("Point Density", [] {
        auto &slot = Desk().PickWizards[int(PickWizard::PointDensity)];
        // A wizard still waiting for a map click from an earlier call is freed first, and its pick
        // flag cleared, so that only one exists at a time.
        slot.Free();
        Desk().PickFlags[int(PickWizard::PointDensity)] = false;
        // A local object's destructor runs on each way out, including the early return for an
        // empty list and an exception, so the release cannot be skipped.
        struct Release {
            ~Release() { ReleaseWizardAfterModal(PickWizard::PointDensity); }
        } release;
        // Created on the heap and held by the slot, because a wizard armed for a pick must outlive
        // this call: PickStep runs on it later and frees it through the same slot.
        auto *wizard = new TPointDensity(nullptr);
        slot.Set(wizard);
        if (wizard->ListTables() == 0) {
            ShowInfo(Tr("There are no valid open tables."));
            return;
        }
        wizard->TableList->SetItemIndex(0);
        wizard->ShowModal();
    });
}
