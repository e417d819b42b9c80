// Distance units of coordinate-system texts: shared with the viewer, which reads grid files
// without the grid library.
#include "coordsys_units.h"

#include "bvcells/bvcells.h"

#include <strings.h>

namespace cells {

std::string UnitsFromCoordSys(const std::string &coordSys) {
    size_t open = coordSys.find('"');
    if (open == std::string::npos)
        return "degree";
    // Without a closing quote everything after the first quote is the name. An empty pair of
    // quotes gives an empty name, which UnitsCodeOfName does not know.
    size_t close = coordSys.find('"', open + 1);
    std::string name = coordSys.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                            : close - open - 1);
    return name.substr(0, OV_UNITS_TEXT_SIZE - 1);
}

// Only whole names match: "FT" gives 3, but "feet" gives 999. The "degree" that UnitsFromCoordSys
// returns for a text without quotes is in the table and gives 64.
int32_t UnitsCodeOfName(const std::string &name) {
    static const struct {
        const char *name;
        int32_t code;
    } kUnits[] = {{"degree", 64}, {"m", 7},   {"mi", 0},  {"km", 1}, {"in", 2},
                  {"ft", 3},      {"yd", 4},  {"mm", 5},  {"cm", 6}, {"survey ft", 8},
                  {"nmi", 9},     {"li", 30}, {"ch", 31}, {"rd", 32}};
    for (const auto &unit : kUnits)
        if (strcasecmp(unit.name, name.c_str()) == 0)
            return unit.code;
    return 999;
}

} // namespace cells
