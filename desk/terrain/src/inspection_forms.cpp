/*
 * Writes values from the Grid Manager's active grids into new columns of a host table, at points
 * or as statistics for lines and regions. An opener registered at load time fills a modal dialog
 * with table names; OK checks that the table file opens, settles unsaved edits and collects the
 * grids. Host statements then add the columns, commit and close the table, and the library fills
 * the columns in the file named by path. That order matters, since path and column numbers are
 * asked from the open table. Line and region dialogs share a base class that turns checked boxes
 * into statistic codes.
 */
#include "inspection_forms.h"

#include <QString>

#include <exception>

#include "desk_state.h"
#include "dialog_openers.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

// Limit for a name before UniqueColumnName adds its counter, measured by AnsiNameLength. A full 28
// bytes becomes 30 with "_1" and 31 with "_10", so raising the limit lengthens the final names
// too.
constexpr size_t kColumnNameBytes = 28;

std::string Trim(const std::string &text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string FromUcs4(const std::u32string &text) {
    return QString::fromUcs4(text.data(), qsizetype(text.size())).toStdString();
}

// The grid file's name without directory and extension.
std::string GridBaseName(const GridHeader &grid) {
    // A null path gives an empty name. The cut is at the last dot, so "dem.v2.grd" becomes
    // "dem.v2".
    std::string name = FilePart(grid.path ? grid.path : "");
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The active grids of the Grid Manager in list order; numericOnly keeps the numeric ones.
std::vector<GridHeader *> ActiveGrids(bool numericOnly) {
    // The pointers are borrowed from the Grid Manager, so they must not be deleted here. Without a
    // manager the result is empty.
    std::vector<GridHeader *> grids;
    TGridManager *manager = Desk().GridManager.Get();
    if (!manager)
        return grids;
    int32_t count = 0;
    GridHeader **active = manager->ActiveGrids(&count);
    // The cap counts the grids kept, not those looked at, so skipped null or non-numeric entries
    // take no place. It also bounds the count that is later narrowed to uint16_t for the library.
    for (int32_t i = 0; i < count && grids.size() < kMostInspectedGrids; ++i)
        if (active[i] && (!numericOnly || active[i]->gridType == OV_GRID_NUMERIC))
            grids.push_back(active[i]);
    return grids;
}

// 0 when the table library opens the table file, else the refusal was shown. blank: Line and
// Region Inspection put a blank before the bracketed code.
bool TableOpens(const std::string &path, bool blank) {
    // Result 0 returns true; another code is appended to the message and gives false, on which
    // both OK handlers return and leave the dialog open.
    const uint32_t result = lib::ovCanTablesOpenTable(path.c_str());
    if (result == 0)
        return true;
    std::string text = Tr("Unable to Open Table");
    text += "\n";
    text += Tr("May not be a Native MapInfo table");
    text += blank ? "\n (" : "\n(";
    text += std::to_string(result);
    text += ")";
    ShowInfo(text);
    return false;
}

// The question before unsaved edits are committed; false when the user cancels.
bool CommitAsked(const std::string &table, const char *commitStatement, const char *setOn) {
    // A table without unsaved edits passes without a question. The name goes into this expression
    // bare, while CommitIfEdited quotes it.
    if (HostEvalText("TableInfo (" + table + ",9)") != "T")
        return true;
    if (!AskOkCancel(Tr("Table has unsaved Edits.  Select OK to save and continue, Cancel to abort")))
        return false;
    // The pieces are joined without separators, so commitStatement has to end in a blank and setOn
    // has to begin with one.
    std::string statement = commitStatement;
    statement += BareName(table);
    statement += setOn;
    HostDo(statement);
    return true;
}

// Commits without asking. The OK handlers have been through CommitAsked before this runs, and it
// is called again after columns were added, so that the file has them before the library opens it.
void CommitIfEdited(const std::string &table, const char *commitStatement, const char *setOn) {
    if (HostEvalText("TableInfo(" + Quote(table) + ",9)") != "T")
        return;
    std::string statement = commitStatement;
    statement += BareName(table);
    statement += setOn;
    HostDo(statement);
}

// The column's number in the table, from 1.
int32_t AddColumn(const std::string &table, const std::string &column, const char *type) {
    // The type text brings its own leading blank and the closing parenthesis: column dem_1 with "
    // Float ) Interactive" completes the statement as "( add dem_1 Float ) Interactive".
    std::string statement = "Alter Table ";
    statement += Quote(table);
    statement += " ( add ";
    statement += column;
    statement += type;
    HostDo(statement);
    // The number is asked from the host after the change, by column name. The library is given
    // these numbers and not the names.
    return HostEvalInt("ColumnInfo (" + Quote(table) + "," + Quote(column) + ", 2)");
}

// An empty string means that no row is current; the OK handlers test for it before they build a
// host expression from the name.
std::string CurrentTable(const forms::TListBox &list) {
    const int i = list.ItemIndex();
    return i < 0 ? std::string() : list.Item(i).trimmed().toStdString();
}

forms::TButton *MakeButton(QWidget *parent, const char *name, const char *caption, int x, int y) {
    auto *button = new forms::TButton(parent, name, caption);
    button->setGeometry(x, y, 75, 25);
    return button;
}

} // namespace

// Builds a legal column name that is free in the table: "10m dem-a" becomes "_10m dem-a", then
// "_10m_dem_a", and comes back as "_10m_dem_a_1" if that is free. The counter is added even when
// the plain name is unused, and an empty candidate starts at "_1".
std::string UniqueColumnName(const std::string &candidate, const std::string &table) {
    std::u32string name = QString::fromStdString(candidate).toStdU32String();
    // The underscore goes in before the length is cut, so that it counts towards the 28 bytes.
    if (!name.empty() && name[0] >= U'0' && name[0] <= U'9')
        name.insert(name.begin(), U'_');
    // Whole code points are dropped from the end and the byte length is measured again, so a
    // character that takes several bytes is not split.
    while (!name.empty() && size_t(AnsiNameLength(FromUcs4(name))) > kColumnNameBytes)
        name.pop_back();
    // The letter test is Unicode's, so accented letters stay; blanks, dots and hyphens turn into
    // underscores.
    for (char32_t &c : name)
        if (!(QChar::isLetter(c) || QChar::isDigit(c) || c == U'_'))
            c = U'_';
    const std::string base = FromUcs4(name);
    const std::string quoted = Quote(table);
    // There is no upper bound: the search ends because the table has finitely many columns. The
    // columns are read from the host again for each number tried, so names added earlier in the
    // same run count, and two grids called "dem" get dem_1 and dem_2.
    for (int i = 1;; ++i) {
        const std::string result = base + "_" + std::to_string(i);
        const QString wanted = QString::fromStdString(result);
        bool taken = false;
        const int32_t columns = HostEvalInt("TableInfo(" + quoted + ",4)");
        for (int32_t k = 1; k <= columns && !taken; ++k) {
            const std::string existing = Trim(HostEvalText(
                "ColumnInfo(" + quoted + ",\"Col\"+Str$(" + std::to_string(k) + "),1)"));
            // Case is ignored, so an existing DEM_1 blocks dem_1 and the next try is dem_2.
            taken = QString::fromStdString(existing).compare(wanted, Qt::CaseInsensitive) == 0;
        }
        if (!taken)
            return result;
    }
}

// ---- Point Inspection -----------------------------------------------------------------

TPointInspectionf::TPointInspectionf(QWidget *owner) : TForm(owner, "PointInspectionf") {
    SetCaption("Point Inspection");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(20000);
    SetClientSize(320, 262);

    Label1 = new forms::TLabel(this, "Label1", "&Table to update:");
    Label1->setGeometry(8, 8, 200, 16);
    ListBox1 = new forms::TListBox(this, "ListBox1");
    ListBox1->setGeometry(8, 26, 304, 150);
    Label1->SetFocusControl(ListBox1);
    Label2 = new forms::TLabel(this, "Label2", "&Null value:");
    Label2->setGeometry(8, 191, 90, 16);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(100, 188, 120, 22);
    // The default null value, -9999, is negative, so the field has to accept a sign.
    DoubleEdit1->AllowNegative = true;
    DoubleEdit1->SetDigits(4);
    DoubleEdit1->SetValue(-9999.0);
    Label2->SetFocusControl(DoubleEdit1);

    ButtonOk = MakeButton(this, "ButtonOk", "OK", 156, 228);
    ButtonOk->SetDefault(true);
    // OK gets no ModalResult of its own: the handler sets it once the table has passed the checks,
    // which keeps the dialog open after a refusal. Cancel carries its result directly.
    ButtonOk->OnClick = Bind(&TPointInspectionf::ButtonOkClick);
    Button2 = MakeButton(this, "Button2", "Cancel", 237, 228);
    Button2->ModalResult = forms::mrCancel;
    Button2->SetCancel(true);
}

void TPointInspectionf::FormShow() {
    SetCaption(QString::fromStdString(Tr("Point Inspection")));
    ListBox1->setFocus();
}

// Adds one column for each active grid, lets the library fill them at the table's points, then
// reopens and browses the table. The two early checks leave the dialog open; after them the result
// is mrOk unless the user cancels the commit or an exception arrives.
void TPointInspectionf::ButtonOkClick(forms::TObject *) {
    const std::string table = CurrentTable(*ListBox1);
    if (table.empty()) {
        ShowInfo(Tr("Please select a table"));
        return;
    }
    try {
        if (!TableOpens(HostEvalText("TableInfo (" + table + ",19)"), false))
            return;
        SetModalResult(forms::mrOk);
        if (!CommitAsked(table, "Set ProgressBars off Commit Table ", " Set ProgressBars on")) {
            SetModalResult(forms::mrCancel);
            return;
        }
        // Classified grids are wanted here as well; they get a text column below instead of a
        // number.
        const std::vector<GridHeader *> grids = ActiveGrids(false);
        const double noValue = DoubleEdit1->Value();

        const std::string quoted = Quote(table);
        HostDo("Set ProgressBars off ");
        std::vector<int32_t> columns;
        // columns[i] belongs to grids[i], and the library receives both as parallel arrays. Each
        // name is chosen just before its column is added, so the search sees the columns of the
        // grids before it.
        for (GridHeader *grid : grids)
            columns.push_back(AddColumn(table, UniqueColumnName(GridBaseName(*grid), table),
                                        grid->gridType == OV_GRID_CLASSIFIED
                                            ? " Char(100) ) Interactive"
                                            : " Float ) Interactive"));
        // The path has to be read while the table is open; after the close there is no open table
        // to ask.
        const std::string path = Trim(HostEvalText("Tableinfo(" + quoted + ",19)"));
        // The new columns are committed and the table closed before the library works on the file
        // by its path.
        CommitIfEdited(table, "Set ProgressBars off Commit table ", " Set ProgressBars on");
        HostDo("Close Table " + quoted + " Interactive");
        HostDo("Set ProgressBars on ");
        ShowProgress("Inspecting Points");
        // The library takes a modifiable pointer array and grids is const, hence the copy. It
        // copies pointers only; the grid headers remain the manager's.
        std::vector<GridHeader *> pointers = grids;
        RunLibraryCall([&] {
            return lib::ovPointInspectionVarA(path.c_str(), columns.data(),
                                              uint16_t(pointers.size()), pointers.data(), noValue,
                                              &ovUpdateProgress);
        });
        HideProgress();
        if (Desk().LastResultCode != 0) {
            // The table stays closed: what the library wrote is not shown as a result.
            ShowApiError();
            return;
        }
        // The table is opened by path but browsed by the name quoted before the close, so it has
        // to come back under the same name.
        HostDo("Open Table " + Quote(path));
        HostDo("Browse * From " + quoted + " ");
    } catch (const std::exception &error) {
        // The exception may come before ShowProgress was reached as well as after it. The mrOk set
        // earlier is replaced here.
        HideProgress();
        SetModalResult(forms::mrCancel);
        ShowToolFailure("Point Inspection", error.what());
    }
}

// ---- Line and Region Inspection -------------------------------------------------------

TStatisticsInspection::TStatisticsInspection(QWidget *owner, const char *name,
                                             const char *caption, int helpContext,
                                             const char *groupCaption,
                                             const std::vector<Statistic> &statistics,
                                             int groupWidth)
    : TForm(owner, name), englishCaption_(caption) {
    SetCaption(caption);
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(helpContext);
    // The sizes follow from the number of statistics. Eleven give a group 294 high and a bottom of
    // 342; seven give 198 and 246. The 40 below the group is where the line dialog puts its sample
    // count.
    const int groupHeight = 30 + 24 * int(statistics.size());
    const int listWidth = 190;
    const int width = 8 + listWidth + 8 + groupWidth + 8;
    const int bottom = 8 + groupHeight + 40;
    SetClientSize(width, bottom + 34);

    Label1 = new forms::TLabel(this, "Label1", "&Table to update:");
    Label1->setGeometry(8, 8, listWidth, 16);
    ListBox1 = new forms::TListBox(this, "ListBox1");
    ListBox1->setGeometry(8, 26, listWidth, bottom - 26);
    ListBox1->SetMultiSelect(true);
    Label1->SetFocusControl(ListBox1);
    GroupBox1 = new forms::TGroupBox(this, "GroupBox1", groupCaption);
    GroupBox1->setGeometry(8 + listWidth + 8, 8, groupWidth, groupHeight);
    for (size_t k = 0; k < statistics.size(); ++k) {
        auto *box = new forms::TCheckBox(GroupBox1, statistics[k].name, statistics[k].caption);
        box->setGeometry(10, 22 + 24 * int(k), groupWidth - 20, 20);
        box->SetChecked(statistics[k].checked);
        // Boxes and suffixes_ grow together and share an index, and that index plus one is the
        // statistic's code. Reordering a statistics list therefore changes what is requested from
        // the library.
        Boxes.push_back(box);
        suffixes_.push_back(statistics[k].suffix);
    }
    Button1 = MakeButton(this, "Button1", "OK", width - 166, bottom + 2);
    Button1->SetDefault(true);
    Button1->OnClick = Bind(&TStatisticsInspection::Button1Click);
    Button2 = MakeButton(this, "Button2", "Cancel", width - 83, bottom + 2);
    Button2->ModalResult = forms::mrCancel;
    Button2->SetCancel(true);
}

void TStatisticsInspection::FormShow() {
    SetCaption(QString::fromStdString(Tr(englishCaption_)));
    ListBox1->setFocus();
}

std::string TStatisticsInspection::FailureText() const {
    return lines_ ? "Line Info" : "Region Info";
}

// Checks the choices, then hands the work to UpdateTable. With no box checked or no table chosen
// the dialog stays open and the host is not called.
void TStatisticsInspection::Button1Click(forms::TObject *) {
    bool any = false;
    for (forms::TCheckBox *box : Boxes)
        any = any || box->Checked();
    if (!any) {
        ShowInfo(Tr("No information selected for Update!"));
        return;
    }
    const std::string table = CurrentTable(*ListBox1);
    if (table.empty()) {
        ShowInfo(Tr("Please select a table"));
        return;
    }
    try {
        if (!TableOpens(HostEvalText("TableInfo (" + table + ",19)"), true))
            return;
        SetModalResult(forms::mrOk);
        if (!CommitAsked(table, "Set progressbars off Commit Table ", " Set progressbars on")) {
            SetModalResult(forms::mrCancel);
            return;
        }
        // With the line dialog's minimum, maximum and end value checked, the codes are 1, 2 and 7.
        // The suffixes are translated, so their length can differ by language; UpdateTable
        // measures them afresh.
        std::vector<uint16_t> codes;
        std::vector<std::string> suffixes;
        for (size_t k = 0; k < Boxes.size(); ++k)
            if (Boxes[k]->Checked()) {
                codes.push_back(uint16_t(k + 1));
                suffixes.push_back(Tr(suffixes_[k]));
            }
        // Numeric grids only, since UpdateTable creates nothing but Float columns.
        const std::vector<GridHeader *> grids = ActiveGrids(true);
        if (grids.empty()) {
            ShowInfo(Tr("No Active Grids"));
            return;
        }
        UpdateTable(table, suffixes, grids, codes);
    } catch (const std::exception &error) {
        HideProgress();
        ShowToolFailure(FailureText(), error.what());
    }
}

// Adds a column for each pair of grid and statistic, then closes the table, runs the library on
// its file and opens it again. The columns run grid by grid: with two grids and codes 1, 2 and 7
// there are six, and the second grid's code 2 is at index 1 * 3 + 1 = 4.
void TStatisticsInspection::UpdateTable(const std::string &table,
                                        const std::vector<std::string> &suffixes,
                                        const std::vector<GridHeader *> &grids,
                                        const std::vector<uint16_t> &codes) {
    const std::string quoted = Quote(table);
    HostDo("Set ProgressBars off ");
    CommitIfEdited(table, "Set progressbars off Commit table ", " Set progressbars on");
    std::vector<int32_t> columns;
    for (GridHeader *grid : grids) {
        const QString whole = QString::fromStdString(GridBaseName(*grid));
        for (const std::string &suffix : suffixes) {
            // The grid's part gives way until the name and its suffix fit.
            QString base = whole;
            std::string candidate = base.toStdString() + "_" + suffix;
            // The suffix tells the statistics apart, so the grid name is shortened first:
            // "_Max_Value" takes 10 bytes and leaves 18 for the grid, "_CoeffOfVar_Value" takes 17
            // and leaves 11. The test for an empty base ends the loop when the suffix alone is too
            // long; UniqueColumnName then cuts the rest.
            while (size_t(AnsiNameLength(candidate)) > kColumnNameBytes && !base.isEmpty()) {
                base.chop(1);
                candidate = base.toStdString() + "_" + suffix;
            }
            columns.push_back(
                AddColumn(table, UniqueColumnName(candidate, table), " Float ) Interactive"));
        }
    }
    // Read before the close, because both the library call and the reopening need the path.
    const std::string path = Trim(HostEvalText("Tableinfo(" + quoted + ",19)"));
    CommitIfEdited(table, "Set progressbars off Commit table ", " Set progressbars on");
    HostDo("Close Table " + BareName(table));
    ShowProgress(lines_ ? "Inspecting Lines" : "Inspecting Region");
    std::vector<GridHeader *> pointers = grids;
    const uint32_t samples = Samples();
    RunLibraryCall([&] {
        // The two calls take the same table, columns, grids and codes; the line call also takes
        // the number of samples.
        if (lines_)
            return lib::ovLineInspection(path.c_str(), columns.data(), uint16_t(pointers.size()),
                                         pointers.data(), uint16_t(codes.size()), codes.data(),
                                         samples, &ovUpdateProgress);
        return lib::ovRegionInspection(path.c_str(), columns.data(), uint16_t(pointers.size()),
                                       pointers.data(), uint16_t(codes.size()), codes.data(),
                                       &ovUpdateProgress);
    });
    HideProgress();
    // The table comes back with what the library wrote, also after a failure.
    HostDo("Open Table " + Quote(path) + " Interactive");
    HostDo("Set ProgressBars on ");
    HostDo("Browse * From " + quoted + " ");
    // The error is shown last, when the table is open again and the host's progress bars are back
    // on.
    if (Desk().LastResultCode != 0)
        ShowApiError();
}

TLineInspection::TLineInspection(QWidget *owner)
    : TStatisticsInspection(owner, "LineInspection", "Line Inspection", 2945,
                            "Select attributes to ADD for all active grids",
                            {{"CheckBoxdMin", "M&inimum value", "Min_Value", true},
                             {"CheckBoxdMax", "Ma&ximum value", "Max_Value", true},
                             {"CheckBoxdMean", "&Average value", "Mean_Value", true},
                             {"CheckBoxdRange", "&Range value", "Range_Value", false},
                             {"CheckBox1", "&Start value", "Start_Value", true},
                             {"CheckBox2", "&Middle value", "Middle_Value", true},
                             {"CheckBox3", "&End value", "End_Value", true}},
                            296) {
    lines_ = true;
    // These names are shortcuts into Boxes and must follow the order of the list above.
    CheckBoxdMin = Boxes[0];
    CheckBoxdMax = Boxes[1];
    CheckBoxdMean = Boxes[2];
    CheckBoxdRange = Boxes[3];
    CheckBox1 = Boxes[4];
    CheckBox2 = Boxes[5];
    CheckBox3 = Boxes[6];
    // The sample count under the statistics, inside the list's height.
    const QRect group = GroupBox1->geometry();
    Label2 = new forms::TLabel(this, "Label2", "&Number of samples:");
    // QRect::bottom() is top + height - 1, here 8 + 198 - 1 = 205. The edit field starts at 214
    // and is 22 high, so it ends above the list's lower edge at 246.
    Label2->setGeometry(group.left(), group.bottom() + 12, 130, 16);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(group.left() + 134, group.bottom() + 9, 80, 22);
    // Whole numbers from 1 to 2000, starting at 100, so that the cast in Samples() has no fraction
    // to drop and no negative value to convert.
    DoubleEdit1->SetIntegerMode(true);
    DoubleEdit1->SetMinValue(1);
    DoubleEdit1->SetMinCompare(forms::dMinLessThan);
    DoubleEdit1->SetMaxValue(2000);
    DoubleEdit1->SetMaxCompare(forms::dMaxMoreThan);
    DoubleEdit1->SetValue(100);
    Label2->SetFocusControl(DoubleEdit1);
}

void TLineInspection::FormShow() {
    TStatisticsInspection::FormShow();
    // The first table becomes current on every show, which is why this dialog's opener does not
    // ask Open to select it.
    if (ListBox1->Count() > 0)
        ListBox1->SetItemIndex(0);
}

uint32_t TLineInspection::Samples() {
    return uint32_t(DoubleEdit1->Value());
}

// The positions give codes 1 to 11, and they differ from the line dialog's: range is 6 here and 4
// there. A code has meaning only together with the library call it is passed to.
TRegionInspection::TRegionInspection(QWidget *owner)
    : TStatisticsInspection(
          owner, "RegionInspection", "Region Inspection", 27000,
          "Select attributes to ADD for all active grids:",
          {{"CheckBoxdMin", "M&inimum value", "Min_Value", true},
           {"CheckBoxdMax", "Ma&ximum value", "Max_Value", true},
           {"CheckBoxdMean", "&Average value", "Mean_Value", true},
           {"CheckBoxdMedian", "M&edian value", "Median_Value", false},
           {"CheckBoxdNumCells", "&Number of cells", "NumCells_Value", true},
           {"CheckBoxdRange", "&Range value", "Range_Value", false},
           {"CheckBoxdCoeffOfVar", "&Coefficient of variation", "CoeffOfVar_Value", false},
           {"CheckBoxdStdDev", "&Standard deviation", "StdDev_Value", false},
           {"CheckBoxdVolume", "&Volume", "Volume", false},
           {"CheckBoxdPct", "&Percentage of region with no grid value", "Pct_Null", false},
           {"CheckBox1", "S&um of nodes", "Node_Sum", false}},
          310) {
    CheckBoxdMin = Boxes[0];
    CheckBoxdMax = Boxes[1];
    CheckBoxdMean = Boxes[2];
    CheckBoxdMedian = Boxes[3];
    CheckBoxdNumCells = Boxes[4];
    CheckBoxdRange = Boxes[5];
    CheckBoxdCoeffOfVar = Boxes[6];
    CheckBoxdStdDev = Boxes[7];
    CheckBoxdVolume = Boxes[8];
    CheckBoxdPct = Boxes[9];
    CheckBox1 = Boxes[10];
}

namespace {

// Shows one dialog modally; it lives on the stack and is gone when the call returns. With a count
// of 0 the array is not read and the list stays empty.
template <class Dialog> void Open(const std::string *tables, int count, bool firstCurrent) {
    Dialog dialog(nullptr);
    for (int i = 0; i < count; ++i)
        dialog.ListBox1->AddItem(QString::fromStdString(tables[i]));
    if (firstCurrent && count > 0)
        dialog.ListBox1->SetItemIndex(0);
    dialog.ShowModal();
}

void OpenPointInspection(const std::string *tables, int count) {
    Open<TPointInspectionf>(tables, count, true);
}
void OpenLineInspection(const std::string *tables, int count) {
    Open<TLineInspection>(tables, count, false);
}
void OpenRegionInspection(const std::string *tables, int count) {
    Open<TRegionInspection>(tables, count, false);
}

// The comma expression runs the three registrations while statics are initialised; the bool exists
// only to give them a place to run. The strings are the keys the openers are registered under, so
// they must match the names used to look them up.
const bool registered =
    (RegisterInspectionOpener("TPointInspectionf", &OpenPointInspection),
     RegisterInspectionOpener("TLineInspection", &OpenLineInspection),
     RegisterInspectionOpener("TRegionInspection", &OpenRegionInspection), true);

} // namespace

} // namespace ovdesk
