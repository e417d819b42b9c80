// Relief shading's choice of where the shades wait between its passes.
#pragma once

namespace cells {

// True makes relief shading keep its shades in the temporary file whatever their size, so that
// tests can take that path with small grids; false returns to holding them in memory when
// they fit.
void KeepShadesInFile(bool file);

} // namespace cells
