// Spherical geometry of grids in longitude/latitude degrees: distances, central angles and
// the great circle through two points with its crossings of a latitude or a longitude.
// Angles are f64 degrees (x longitude east, y latitude north). Degrees become radians by
// kDegreesToRadians and back by kRadiansToDegrees, both single-precision factors as the
// stored results were made with them; they are not pi / 180 at full precision.
// GetGreatCircleDistance takes latitude before longitude, every other function longitude
// first. A great circle is carried as the (not normalised) normal of its plane.
#pragma once

namespace terra {

constexpr double kDegreesToRadians = 0.01745329231621442;
constexpr double kRadiansToDegrees = 57.295780181884766;
constexpr double kSinglePi = 3.1415927410125732;
// The sphere of GetGreatCircleDistance, and the radius of the normal earth of the terrain
// tools.
constexpr double kGreatCircleRadius = 6370997.0;
constexpr double kNormalEarthRadius = 6367444.6570500005;

// Metres between two points on the sphere of radius kGreatCircleRadius.
double GetGreatCircleDistance(double y1, double x1, double y2, double x2);
// The angle between two points seen from the earth's centre, degrees 0..180.
double GetCentralAngle(double x1, double y1, double x2, double y2);
// The arc between two points on a sphere of that radius, in the radius' unit.
double GetGeodesicLength(double x1, double y1, double x2, double y2, double radius);
// The normal P1 x P2 of the great circle through two points.
void GetGeodesicNormal(double *nx, double *ny, double *nz, double x1, double y1, double x2,
                       double y2);
// The latitude of the great circle (through (x1, y1) and (x2, y2), normal n) at longitude x;
// y1 for a meridian. A latitude more than a degree outside the band of y1 and y2 comes back
// negated.
double GetGeodesicLatitude(double x, double x1, double y1, double x2, double y2, double nx,
                           double ny, double nz);
// A longitude between x1 and x2 at which the great circle has latitude y.
double GetGeodesicLongitude(double y, double x1, double y1, double x2, double y2, double nx,
                            double ny, double nz);

} // namespace terra
