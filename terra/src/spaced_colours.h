// Evenly spaced colours of a colour ramp, for ramps that belong to a grid and for those an
// operation makes for itself.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>

namespace terra {

// n colours (red, green, blue bytes) spread evenly over the m stops' value range into out
// (3 n bytes). Nothing is written with fewer than 2 stops, n of 0 or a range without span.
void LinearSpacedColours(const ColourInflection *stops, int m, uint16_t n, uint8_t *out);

} // namespace terra
