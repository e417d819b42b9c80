// The sample data of the ovhost tests, made through the table and grid libraries: a table of
// red point symbols and a numeric grid under them whose ramp runs from blue in the west to
// green in the east, and the checks of a picture that shows both.
#pragma once
#include <QImage>

#include <string>
#include <vector>

namespace ovhosttest {

constexpr const char *kNonEarth =
    "CoordSys NonEarth Units \"m\" Bounds (-10000, -10000) (10000, 10000)";
constexpr const char *kUtm15 = "CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0";

// The grid covers 0..4000 x 0..3000 m (40 x 30 cells of 100 m).
constexpr double kGridWidth = 4000, kGridHeight = 3000;

struct SamplePoint {
    const char *name;
    double x, y;
};
// Points inside the grid, away from its edges and from each other.
std::vector<SamplePoint> SamplePoints();

// A table of the sample points (columns Name Char(10), Height Float), red circles of 12 pt.
// offsetX/offsetY move every point (a table in another system). False with the reason.
bool WritePointTable(const std::string &tab, const char *clause, std::string *error,
                     double offsetX = 0, double offsetY = 0);
// The sample grid through the grid library (its .tab and .grd).
bool WriteSampleGrid(const std::string &tab, std::string *error);

// Colours of the picture: the points' symbol, and the grid's ramp (blue to green through the
// colours between, never any red).
bool IsSymbolColour(QRgb c);
bool IsRampColour(QRgb c);

// Checks a picture that shows the whole grid with the points over it: the box of ramp-coloured
// pixels has the grid's shape, runs from blue to green, and the pixels at the points' places
// inside it are the symbol's colour with the ramp around them. "" when it does, else why not.
std::string CheckPointsOverGrid(const QImage &picture);

} // namespace ovhosttest
