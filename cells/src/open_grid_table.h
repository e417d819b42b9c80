// The library's one table of open grids; a grid's id is its slot, from 1.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>
#include <string>

namespace cells {

constexpr int32_t kTableGrowth = 256;

// Stores grid in the lowest free slot, growing the table by 256 when it is full; returns the
// id, or 0 when the table could not grow.
int32_t TakeSlot(GridHeader *grid);
// Frees the slot of id (the record is not touched).
void ReleaseSlot(int32_t id);
// The slot that holds grid, or 0.
int32_t SlotOf(const GridHeader *grid);
int32_t TableCapacity();

// Drive and folder of the bvcells library file, with a trailing "/".
const std::string &ModuleDirectory();

} // namespace cells
