// The datum and completion services of the table library, as the clause parser needs them.
#pragma once
#include "coordsys_clause.h"

namespace ovtables {

// Fills the block of a numbered datum from the program directory's datum table; a number
// without values gives the block marked kDatumNoValues (coord_struct.h) and false.
bool FillDatumBlock(int32_t datum, DatumBlock *block);

// The parser's services inside the table library: its own datum table and completion, and
// no message boxes (a clause the library cannot use is a failure of the call).
const ovcrs::ClauseServices &TableClauseServices();

} // namespace ovtables
