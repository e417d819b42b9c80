// Colours of a numeric grid for display: the 4096-entry colour table built from the grid's
// colour inflections over its z range, the colour index of a stored value code, and the
// default ramp that a grid without inflections gets from the counts of its codes.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>

namespace ovraster {

constexpr int kColourEntries = 4096;

// Entry 0 is white and stands for "no value"; entries 1 to 4095 cover zmin to zmax.
struct ColourTable {
    uint8_t rgb[kColourEntries][3];
};

// Rebuilds the table from `count` inflections (any order) over [zmin, zmax]. Inflections
// whose value is not a finite number take no part.
void BuildColourTable(const ColourInflection *inflections, uint16_t count, double zmin, double zmax,
                      ColourTable *table);

// The colour index (0 to 4095) of a stored code; code 0 (no value) gives 0.
uint16_t ColourIndex16(uint16_t code);
// The indices of all 65536 2-byte codes, for loops over whole rows.
const uint16_t *ColourIndexTable16();
uint16_t ColourIndex32(uint32_t code);

// The counter of the default ramp's census that a stored code adds to (2-byte codes count
// in their own counter).
uint16_t CensusCounter32(uint32_t code);

// The default ramp from a census of 65536 counters (counter 0 unused) of `valued` cells
// with a value: up to five stops from blue through cyan, yellow and orange to red, placed
// at 0, 25, 50, 75 and 100 percent of the cells. Returns the number of stops (0 when no cell
// holds a value).
uint16_t DefaultRamp(const uint32_t *counters, uint64_t valued, double zmin, double zmax,
                     ColourInflection stops[5]);

} // namespace ovraster
