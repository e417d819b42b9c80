// Coordinate systems as the host holds them: the parsed record and its clause in the one
// writer form, conversions of points between systems, units and distances.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "coord_struct.h"

namespace ovhost {

struct CoordSys {
    CoordStruct cs{};
    std::string clause; // the writer's form ("CoordSys Earth Projection 1, 104")

    bool IsLatLong() const { return cs.type == kCoordLongLat; }
    bool IsNonEarth() const { return cs.type == kCoordNonEarth; }
    // Metres per coordinate unit; 0 for longitude/latitude.
    double MetresPerUnit() const;
    // The units keyword of the coordinates: "degree" for longitude/latitude, else e.g. "m".
    std::string UnitsName() const;
    // The same system with other units (projected and NonEarth systems).
    CoordSys WithUnits(std::string_view unit) const;

    // Parses a clause text ("CoordSys ..."); throws HostError when it is not a clause the
    // host can use.
    static CoordSys Parse(std::string_view clause);
    // Longitude/latitude on WGS 84: the session's system at start and "Set CoordSys Earth".
    static CoordSys LatLong();
    // The system of a parsed record.
    static CoordSys FromStruct(const CoordStruct &cs);
};

// The two describe the same system (same clause).
bool SameSystem(const CoordSys &a, const CoordSys &b);

// Converts n (x, y) pairs in place. Systems without a conversion between them (NonEarth and
// earth) pass the numbers through unchanged, as the host does; a point that fails to convert
// throws HostError.
void ConvertPoints(const CoordSys &from, const CoordSys &to, double *xy, size_t n);

// Metres per unit of a unit name ("m", "survey ft", ...); 0 when the name is not a unit.
double MetresPerUnitName(std::string_view unit);
// As above, but throws HostError naming the unit when it is not one.
double UnitFactor(std::string_view unit);

// Distance between two points in the system, in the unit: great-circle for
// longitude/latitude, Cartesian otherwise.
double Distance(const CoordSys &cs, double x1, double y1, double x2, double y2,
                std::string_view unit);

// The mean earth radius of the great-circle distances, in metres.
constexpr double kEarthRadius = 6371007.181;

} // namespace ovhost
