// Distance units of coordinate-system texts.
#pragma once
#include <cstdint>
#include <string>

namespace cells {

// The first quoted word of a CoordSys clause (at most 19 characters), "degree" without one.
std::string UnitsFromCoordSys(const std::string &coordSys);
// The shared unit code of a units name (case ignored); 999 when unknown.
int32_t UnitsCodeOfName(const std::string &name);

} // namespace cells
