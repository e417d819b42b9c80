// Shared routines of the tool dialogs: host tables made readable by the point readers, the
// table and column lists, the unit lists and codes, and the list of displayed grids.
#pragma once
#include <cstdint>
#include <string>

#include "bvcells/grid_records.h"

namespace forms {
class TComboBox;
class TListBox;
} // namespace forms

namespace ovdesk {

// Makes a host table readable by the point-file readers, which open table files
// themselves. table is a table name in and a table file path out. Views and images are
// refused; unsaved edits of a base or linked table are committed once the user agrees;
// query results, linked tables and tables the table library cannot open become a
// temporary copy (isTemporary set: the caller deletes it when done). 0 ready, 1 refused or
// failed (the reason was shown).
int32_t PrepareTableForPoints(std::string &table, int32_t xColumn, int32_t yColumn,
                              int32_t valueColumn, bool &isTemporary);

// The steps of PrepareTableForPoints that the tools reading a table's map objects take in
// their own order. name is a table name that may stand bare.
// Unsaved edits committed once the user agrees ("Table has unsaved Edits..."); false when
// the user cancels. True at once without unsaved edits.
bool CommitUnsavedEdits(const std::string &name);
// A temporary native copy of the columns ("*" for all) of a table, its .tab path.
std::string CopyTableColumns(const std::string &name, const std::string &columns);
// Whether an answer of ovCanTablesOpenTable asks for a temporary copy (the table library's
// 1934 or 1342, as the answer or as its extended value).
bool ReadThroughCopy(uint32_t canOpenCode);
enum class TableFile { Readable, NeedsCopy, Refused };
// The table's file as the table library can open it, needs a copy, or refuses it (the answer
// is LastResultCode and shown); path is the file either way.
TableFile OpenableTableFile(const std::string &name, std::string *path);

// The tables of the host whose type digit occurs in "125" (with "Selection" first when
// rows are selected), the first made current and its columns listed: 1 no table open, 2 none
// listed, 3 no column of the accepted types, 0 filled. columnTypes holds the accepted
// column type digits ("2348" numeric, "34" integer).
template <class TableList, class ColumnList>
int32_t FillTableList(TableList &tables, ColumnList &columns, const std::string &columnTypes);
// The columns of the current table whose type digit occurs in columnTypes, the first made
// current: 0, or 3 when none.
template <class TableList, class ColumnList>
int32_t FillColumnList(TableList &tables, ColumnList &columns, const std::string &columnTypes);

// The unit names, translated, in the order the dialogs show them; distanceOnly leaves out
// "Degrees", "User Defined" and the units of values.
void FillUnitsCombo(forms::TComboBox &combo, bool distanceOnly);
// The unit code of a name as shown (translated, letter case counts); 255 for another name.
uint8_t UnitCodeFromName(const std::string &name);
// The name of a unit code, translated; "Degrees" for 64 and 135, "Unknown" for others.
void UnitNameFromCode(uint8_t code, std::string &name);

// The displayed grids of the Grid Manager whose type matches kindMask (1 numeric, 2
// classified, 3 both), in list order; each entry carries its GridHeader as item data and
// shows the full path, or only the file name when the preferences turn path names off.
void FillGridCombo(forms::TComboBox &combo, int32_t kindMask);
// The same into a list box (a check list box keeps each grid in its item's record).
void FillGridCombo(forms::TListBox &list, int32_t kindMask);
// Selects the entry of a filled grid list that carries the Grid Manager's current grid, else
// the first, and gives its grid; null for an empty list.
GridHeader *SelectCurrentGrid(forms::TComboBox &combo);

} // namespace ovdesk
