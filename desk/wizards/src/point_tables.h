// The table page the point wizards share: the tables they read points from and the numeric
// columns of the chosen one, with the X and Y columns of a table that is not mappable.
#pragma once
#include <QString>

namespace forms {
class TComboBox;
class TListBox;
} // namespace forms

namespace ovdesk {

// "Selection" first while rows are selected, then every table of type 1, 2 or 5 (only the
// mappable ones when asked); the first chosen and its columns listed. Without any table open
// the lists stay empty; with none to offer "No Valid Tables" is shown. The columns are not
// listed here: false when there is no table to list them of.
bool ListPointTables(forms::TListBox &tables, bool mappableOnly);

// The numeric columns (types 2, 3, 4, 8) of the chosen table into the column list and the
// X and Y combos (either may be null), the first column chosen, X the second and Y the
// third when there are so many. True when the table is mappable; the combos are left to the
// caller to enable.
bool ListPointColumns(forms::TListBox &tables, forms::TListBox &columns, forms::TComboBox *x,
                      forms::TComboBox *y);

// A description as a point file keeps it: cut until it takes at most 31 bytes in a
// double-byte character set.
QString CutToDescription(QString text);

} // namespace ovdesk
