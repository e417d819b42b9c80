// The record check that the cell writers share.
#pragma once
#include "bvcells/grid_records.h"
#include "cell_encoding.h"

namespace cells {

// ovValidateGrid plus a record whose sizes and cell width agree with its data kind.
bool WritableRecord(const GridHeader *grid);

} // namespace cells
