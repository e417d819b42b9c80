/*
 * Turns a host table into a file the point readers can open, and fills the table, column, unit and
 * grid lists of the tool dialogs. Questions go to the host as text expressions and the answers are
 * compared as strings, so table types appear as digits such as "3". PrepareTableForPoints strings
 * the steps together: type check, unsaved edits, then the table library's answer, which decides
 * between the file itself and a temporary copy. FillTableList ends in FillColumnList, which reads
 * the table's name back from the list, so an entry has to be current first. Grid lists carry
 * GridHeader pointers out of Desk().OpenGridList, which SelectCurrentGrid compares with
 * Desk().CurrentGrid.
 */
#include "tool_helpers.h"

#include <iterator>

#include "bvcells/grid_records.h"
#include "desk_state.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovforms/controls.h"
#include "preferences_form.h"
#include "result_display.h"

namespace ovdesk {

namespace {

// A match sends the table through a temporary copy instead of an error message.
constexpr uint32_t kCopyThroughTemporary[] = {1934, 1342};

struct Unit {
    const char *name;
    uint8_t code;
};

// Name and code of every unit, in the order of the unit lists.
constexpr Unit kDistanceUnits[] = {
    {"Centimeters", 6},    {"Chains", 31},       {"Degrees", 64},       {"Feet", 3},
    {"Inches", 2},         {"Kilometers", 1},    {"Links", 30},         {"Meters", 7},
    {"Miles", 0},          {"Millimeters", 5},   {"Nautical Miles", 9}, {"Rods", 32},
    {"US Survey Feet", 8}, {"User Defined", 65}, {"Yards", 4},
};
// UnitCodeFromName searches kDistanceUnits first, so a name here must differ from those there, in
// translation too; "Degrees (QMP)" is thereby kept apart from "Degrees".
constexpr Unit kValueUnits[] = {
    {"dB", 128},
    {"dBm", 129},
    {"dBW", 130},
    {"dBuV/m", 131},
    {"Radians", 132},
    {"Seconds", 146},
    {"milliSeconds", 145},
    {"microSeconds", 133},
    {"Percent", 134},
    {"Degrees (QMP)", 135},
    {"Calls / hr / sq km", 136},
    {"Msgs / hr / sq km", 137},
    {"Erlangs / hr / sq km", 138},
    {"Simultaneous Calls / sq km", 139},
    {"Erlang", 140},
    {"Bits / Cell", 141},
    {"KBits / sq km", 142},
    {"MBits / sq km", 143},
    {"Events / sec", 144},
};

// These two stand in the distance table but are left out of a distance-only list.
bool OnlyWithValues(uint8_t code) {
    return code == 64 || code == 65;
}

std::string Num(int32_t n) {
    return std::to_string(n);
}

// Value 3, x 1 and y 2 give "col3,col1,col2", or "col3" alone for a mappable table, so the copy
// numbers its columns differently from the source. Both outputs are set only after the copy
// succeeded; a host failure leaves them as they were.
int32_t CopyToTemporaryTable(std::string &table, const std::string &name, int32_t x, int32_t y,
                             int32_t value, bool mappable, bool &isTemporary) {
    std::string columns = "col" + Num(value);
    if (!mappable)
        columns += ",col" + Num(x) + ",col" + Num(y);
    table = CopyTableColumns(name, columns);
    isTemporary = true;
    return 0;
}

template <class List> std::string CurrentText(List &list) {
    int i = list.ItemIndex();
    return i < 0 ? std::string() : list.Item(i).toStdString();
}

} // namespace

std::string CopyTableColumns(const std::string &name, const std::string &columns) {
    std::string temp = HostEvalText("TempFileName$(\"\")");
    // The query table lives only from the select to the Drop Table, so no extra table stays open
    // in the host. The progress bars are off for the commit and come back within the same command.
    HostDo("Set Progressbars off  select " + columns + " from " + name + " into ovQuery noselect " +
           " Commit Table ovQuery as " + Quote(temp) + " set progressbars on Drop Table ovQuery");
    return ChangeFileExt(temp, ".tab");
}

bool CommitUnsavedEdits(const std::string &name) {
    if (HostEvalText("TableInfo (" + name + ",9)") != "T")
        return true;
    if (!AskOkCancel(Tr("Table has unsaved Edits.  Select OK to save and continue, "
                        "Cancel to abort")))
        return false;
    // The commit comes before the table's file is opened or copied, so the readers see the edits
    // the user agreed to save.
    HostDo("Set ProgressBars off Commit Table " + name + " " + "Set ProgressBars on");
    return true;
}

bool ReadThroughCopy(uint32_t canOpenCode) {
    // The table library's own error number travels as the extended value; a plain number is
    // taken as well.
    uint32_t extended = (canOpenCode >> 12) & 0x3FFF;
    for (uint32_t copy : kCopyThroughTemporary)
        if (canOpenCode == copy || extended == copy)
            return true;
    return false;
}

TableFile OpenableTableFile(const std::string &name, std::string *path) {
    *path = HostEvalText("Tableinfo (" + name + ", 19)");
    // The entry is a pointer filled in when the library loads; calling it while null would crash,
    // so it becomes an exception.
    if (!lib::ovCanTablesOpenTable)
        throw HostError("The spatial library is not loaded");
    uint32_t code = lib::ovCanTablesOpenTable(path->c_str());
    if (code == 0)
        return TableFile::Readable;
    if (ReadThroughCopy(code))
        return TableFile::NeedsCopy;
    // Has to be stored before ShowApiError, which takes its text from LastResultCode and then
    // resets it to 0.
    Desk().LastResultCode = code;
    ShowApiError();
    return TableFile::Refused;
}

int32_t PrepareTableForPoints(std::string &table, int32_t xColumn, int32_t yColumn,
                              int32_t valueColumn, bool &isTemporary) {
    // Columns count from 1, and a 0 would put "col0" into the copy's column list.
    if (valueColumn == 0)
        valueColumn = 1;
    try {
        std::string name = BareName(table);
        std::string type = HostEvalText("Tableinfo (" + name + ",3)");
        bool mappable = HostEvalText("TableInfo (" + name + ",5)") == "T";
        // Refused ahead of the edits question, so nobody is asked to save a table that cannot be
        // used anyway.
        if (type == "3" || type == "4") {
            ShowInfo(Tr("Cannot work with View or Image Tables"));
            return 1;
        }
        if ((type == "1" || type == "5") && !CommitUnsavedEdits(name))
            return 1;
        // These types are copied without asking the table library. Type 5 has passed the edits
        // question by now, type 2 is never asked it.
        if (type == "2" || type == "5")
            return CopyToTemporaryTable(table, name, xColumn, yColumn, valueColumn, mappable,
                                        isTemporary);
        std::string path;
        switch (OpenableTableFile(name, &path)) {
        case TableFile::Readable:
            table = path;
            isTemporary = false;
            return 0;
        case TableFile::NeedsCopy:
            return CopyToTemporaryTable(table, name, xColumn, yColumn, valueColumn, mappable,
                                        isTemporary);
        // No message here, as OpenableTableFile has already shown the reason.
        case TableFile::Refused:
            break;
        }
        return 1;
    } catch (const std::exception &e) {
        ShowInfo(std::string("Error Checking Table\n") + e.what());
        return 1;
    }
}

template <class TableList, class ColumnList>
int32_t FillTableList(TableList &tables, ColumnList &columns, const std::string &columnTypes) {
    tables.Clear();
    columns.Clear();
    int32_t count = HostEvalInt("numtables()");
    if (count == 0)
        return 1;
    // Added before the numbered tables, so with rows selected this is the entry made current below
    // and the one whose columns are listed.
    if (HostEvalText("SelectionInfo(3)") != "0")
        tables.AddItem(QStringLiteral("Selection"));
    for (int32_t i = 1; i <= count; ++i) {
        std::string type = HostEvalText("Tableinfo (" + Num(i) + ",3)");
        // find would report an empty text as found at position 0, hence the separate test for an
        // empty answer.
        if (!type.empty() && std::string("125").find(type) != std::string::npos)
            tables.AddItem(QString::fromStdString(HostEvalText("Tableinfo(" + Num(i) + ",1)")));
    }
    if (tables.Count() == 0)
        return 2;
    tables.SetItemIndex(0);
    return FillColumnList(tables, columns, columnTypes);
}

template <class TableList, class ColumnList>
int32_t FillColumnList(TableList &tables, ColumnList &columns, const std::string &columnTypes) {
    columns.Clear();
    std::string name = BareName(CurrentText(tables));
    int32_t count = HostEvalInt("tableinfo(" + name + ",4)");
    for (int32_t j = 1; j <= count; ++j) {
        // Left without its end on purpose: for table Roads and j = 2, ",3)" completes it to
        // "columninfo (Roads,Col2,3)" for the type, and ",1)" asks for the name.
        std::string column = "columninfo (" + name + ",Col" + Num(j);
        std::string type = HostEvalText(column + ",3)");
        if (!type.empty() && columnTypes.find(type) != std::string::npos)
            columns.AddItem(QString::fromStdString(HostEvalText(column + ",1)")));
    }
    if (columns.Count() == 0)
        return 3;
    columns.SetItemIndex(0);
    return 0;
}

// The template bodies are in this source file, so each pairing of list classes has to be
// instantiated here; a caller with another pairing would not link.
#define OVDESK_LIST_PAIR(T, C)                                                                     \
    template int32_t FillTableList<T, C>(T &, C &, const std::string &);                           \
    template int32_t FillColumnList<T, C>(T &, C &, const std::string &);
OVDESK_LIST_PAIR(forms::TListBox, forms::TListBox)
OVDESK_LIST_PAIR(forms::TListBox, forms::TComboBox)
OVDESK_LIST_PAIR(forms::TComboBox, forms::TListBox)
OVDESK_LIST_PAIR(forms::TComboBox, forms::TComboBox)
#undef OVDESK_LIST_PAIR

void FillUnitsCombo(forms::TComboBox &combo, bool distanceOnly) {
    combo.Clear();
    for (const Unit &u : kDistanceUnits) {
        // An entry's index is neither its code nor fixed: "Feet" has code 3 and index 3 in the
        // full list, but index 2 once "Degrees" is left out. Read a choice back by its name.
        if (!distanceOnly || !OnlyWithValues(u.code))
            combo.AddItem(QString::fromStdString(Tr(u.name)));
    }
    if (distanceOnly)
        return;
    for (const Unit &u : kValueUnits)
        combo.AddItem(QString::fromStdString(Tr(u.name)));
}

// Names are compared in the current translation, so a name kept from another language can come
// back as 255.
uint8_t UnitCodeFromName(const std::string &name) {
    for (const Unit &u : kDistanceUnits) {
        if (Tr(u.name) == name)
            return u.code;
    }
    for (const Unit &u : kValueUnits) {
        if (Tr(u.name) == name)
            return u.code;
    }
    return 255;
}

// A round trip through UnitCodeFromName does not keep 135: it is named "Degrees", which reads back
// as 64.
void UnitNameFromCode(uint8_t code, std::string &name) {
    // "Degrees (QMP)" reads back as plain degrees.
    if (code == 135)
        code = 64;
    for (const Unit &u : kDistanceUnits) {
        if (u.code == code) {
            name = Tr(u.name);
            return;
        }
    }
    for (const Unit &u : kValueUnits) {
        if (u.code == code) {
            name = Tr(u.name);
            return;
        }
    }
    name = Tr("Unknown");
}

namespace {

void AddGridItem(forms::TComboBox &combo, const QString &text, GridHeader *grid) {
    combo.AddItem(text, reinterpret_cast<intptr_t>(grid));
}

void AddGridItem(forms::TListBox &list, const QString &text, GridHeader *grid) {
    // The list box takes the pointer in a second step, at the index AddItem returns, while the
    // combo takes it along with the text.
    list.SetItemData(list.AddItem(text), reinterpret_cast<intptr_t>(grid));
}

// The listed grids of a kind with the text each is shown by.
template <class List> void FillGridList(List &list, int32_t kindMask) {
    list.Clear();
    TPreferences *preferences = Desk().Preferences.Get();
    // Full paths are shown as long as no preferences object exists.
    bool fileNamesOnly = preferences && !preferences->ShowGridPathNames();
    for (GridHeader *grid : Desk().OpenGridList) {
        // Mask 3 accepts types 1 and 2. With mask 1 the second comparison is against 0, so the
        // test for types below 1 is what keeps a grid of type 0 from matching the bit that is off.
        if (!grid || grid->gridType < 1 ||
            (grid->gridType != (kindMask & 1) && grid->gridType != (kindMask & 2)))
            continue;
        std::string path = grid->path ? grid->path : "";
        AddGridItem(list, QString::fromStdString(fileNamesOnly ? FilePart(path) : path), grid);
    }
}

} // namespace

void FillGridCombo(forms::TComboBox &combo, int32_t kindMask) {
    FillGridList(combo, kindMask);
}

void FillGridCombo(forms::TListBox &list, int32_t kindMask) {
    FillGridList(list, kindMask);
}

GridHeader *SelectCurrentGrid(forms::TComboBox &combo) {
    if (combo.Count() == 0)
        return nullptr;
    // Remains the first entry when the current grid is not in the list, for instance because its
    // kind was masked out.
    int chosen = 0;
    for (int i = 0; i < combo.Count(); ++i) {
        if (reinterpret_cast<GridHeader *>(combo.ItemData(i)) == Desk().CurrentGrid)
            chosen = i;
    }
    combo.SetItemIndex(chosen);
    return reinterpret_cast<GridHeader *>(combo.ItemData(chosen));
}

} // namespace ovdesk
