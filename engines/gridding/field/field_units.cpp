/*
 * Translates units and coordinate system texts into the factors, names, codes and decisions the
 * exports need. The density export takes its divisor and its label from two functions that share
 * one set of area codes. The longitude/latitude test decides whether distances are measured on the
 * sphere, for which the great circle function gives metres. No function keeps state between calls.
 */
#include "field_units.h"

#include "bvcells/bvcells.h"
#include "ovwin/crt.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace field {

// Multiplies square metres into the unit: 10000 * 0.0001 is 1 hectare for code 6. Unlisted codes,
// 3 among them, mean square metres. AreaUnitName must keep the same cases, or the label would not
// match the numbers.
double AreaUnitFactor(int32_t code) {
    switch (code) {
    case 1:
        return 3.867478527759214e-7; // 1 / 1608^2: the mile of 1608 m is deliberate
    case 2:
        return 1e-6;
    case 4:
        return 10.763910416709722;
    case 5:
        return 0.000247104552407169;
    case 6:
        return 0.0001;
    default:
        return 1.0;
    }
}

const char *AreaUnitName(int32_t code) {
    switch (code) {
    case 1:
        return "Per Sq. Mile";
    case 2:
        return "Per Sq. Kilometer";
    case 4:
        return "Per Sq. Foot";
    case 5:
        return "Per Acre";
    case 6:
        return "Per Hectare";
    default:
        return "Per Sq. Meter";
    }
}

std::string CoordUnitAbbreviation(const std::string &coordSys) {
    // Starts as an empty text, so the result is empty if the call writes nothing.
    char units[OV_UNITS_TEXT_SIZE] = "";
    ovGetUnitsFromCoordSys(coordSys.c_str(), units);
    return units;
}

uint8_t UnitCodeFromAbbreviation(const std::string &abbreviation) {
    static const struct {
        const char *name;
        uint8_t code;
    } kUnits[] = {{"mi", 0},  {"km", 1},  {"in", 2}, {"ft", 3},        {"yd", 4},
                  {"mm", 5},  {"cm", 6},  {"m", 7},  {"survey ft", 8}, {"nmi", 9},
                  {"li", 30}, {"ch", 31}, {"rd", 32}};
    // Case is ignored but the whole name must match: "KM" gives 1, "meters" gives 65.
    for (const auto &u : kUnits)
        if (strcasecmp(abbreviation.c_str(), u.name) == 0)
            return u.code;
    return 65;
}

bool IsLongLatCoordSys(const std::string &coordSys) {
    char first[256], second[256], third[256];
    int projection = 0;
    // Wants three words and a number, as in "CoordSys Earth Projection 1, 104", where the last
    // conversion reads 1 and stops at the comma. The width 255 leaves room for the terminating
    // zero.
    if (std::sscanf(coordSys.c_str(), "%255s %255s %255s %d", first, second, third, &projection) !=
        4)
        return false;
    return strcasecmp(second, "earth") == 0 && projection == 1;
}

namespace {

const char *SkipBlanks(const char *p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// "(a, b) (c, d)" with any blanks, numbers in the C locale.
bool ReadBoundPairs(const char *p, double *v) {
    for (int pair = 0; pair < 2; ++pair) {
        p = SkipBlanks(p);
        // At the end of the text this compares the terminating zero, fails and returns, so nothing
        // beyond it is read.
        if (*p++ != '(')
            return false;
        for (int k = 0; k < 2; ++k) {
            char *end = nullptr;
            // The first pair lands in v[0] and v[1], the second in v[2] and v[3].
            v[2 * pair + k] = crt::StrToD(p, &end);
            if (end == p)
                return false;
            p = SkipBlanks(end);
            if (*p++ != (k == 0 ? ',' : ')'))
                return false;
        }
    }
    return true;
}

} // namespace

// A NonEarth text with bounds (10, 20) (100, 200) comes back with ( 0, 0 ) ( 100, 200 ). Without
// NonEarth, a parenthesis or two readable pairs the text is returned unchanged.
std::string RewriteNonEarthBounds(const std::string &coordSys) {
    if (coordSys.find("NonEarth") == std::string::npos)
        return coordSys;
    size_t open = coordSys.find('(');
    if (open == std::string::npos)
        return coordSys;
    double v[4];
    if (!ReadBoundPairs(coordSys.c_str() + open, v))
        return coordSys;
    double a = v[0], b = v[1], c = v[2], d = v[3];
    // The box is widened to hold the origin.
    a = a > 0 ? 0 : a;
    b = b > 0 ? 0 : b;
    c = c < 0 ? 0 : c;
    d = d < 0 ? 0 : d;
    return coordSys.substr(0, open) + crt::Format("( %g, %g ) ( %g, %g )", a, b, c, d);
}

double GreatCircleDistance(double lon1, double lat1, double lon2, double lat2) {
    const double toRadians = 0.01745329231621442;
    double l1 = lon1 * toRadians, p1 = lat1 * toRadians;
    double l2 = lon2 * toRadians, p2 = lat2 * toRadians;
    double c = std::cos(l2 - l1) * std::cos(p1) * std::cos(p2) + std::sin(p1) * std::sin(p2);
    // Rounding can push the cosine just past 1 for points that coincide, and acos would then
    // return NaN.
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    // The angle times the sphere's radius in metres; one degree along the equator gives about
    // 111195.
    return 6370997.0 * std::acos(c);
}

std::string LocalTimeText() {
    return crt::CTime(std::time(nullptr));
}

} // namespace field
