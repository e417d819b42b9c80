// Units, coordinate-system texts, distances on the sphere and the date text of ovfield.
#pragma once
#include <cstdint>
#include <string>

namespace field {

// Square metres into the area unit: 1 square mile (of 1608 m), 2 square kilometre, 4 square
// foot, 5 acre, 6 hectare; any other code square metre.
double AreaUnitFactor(int32_t code);
// "Per Sq. Mile", "Per Sq. Kilometer", "Per Sq. Foot", "Per Acre", "Per Hectare" or
// "Per Sq. Meter".
const char *AreaUnitName(int32_t code);

// The units abbreviation of a CoordString: its first double-quoted word (at most 19
// characters), "degree" when it has no quote.
std::string CoordUnitAbbreviation(const std::string &coordSys);
// The shared unit code of an abbreviation, compared without case; 65 when unknown.
uint8_t UnitCodeFromAbbreviation(const std::string &abbreviation);

// True when the clause's four leading fields read as "<word> Earth <word> 1" (any case):
// longitude/latitude.
bool IsLongLatCoordSys(const std::string &coordSys);

// A "NonEarth" clause with its two bracketed bounds widened to contain the origin; other
// texts, and clauses whose bounds do not read as two pairs of numbers, unchanged.
std::string RewriteNonEarthBounds(const std::string &coordSys);

// Metres along the 6370997 m sphere between two points given in degrees.
double GreatCircleDistance(double lon1, double lat1, double lon2, double lat2);

// The local time as one line, for "\Ov\Date".
std::string LocalTimeText();

} // namespace field
