// Small numeric grid files written byte by byte for the viewer's tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kestrane_test {

struct GridSpec {
    std::string tag = "DOZE1";
    float version = 2.0f;
    uint16_t ncols = 3, nrows = 3;
    double xmin = 0.0, xmax = 1000.0, ymin = 0.0, ymax = 1000.0;
    float zmin = 0.0f, zmax = 100.0f;
    std::string description = "test grid";
    std::string zUnits = "m";
    std::string coordSys = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
    struct Inflection {
        float value;
        uint8_t r, g, b;
    };
    uint16_t inflectionCount = 0; // stored count; the records are those of inflections
    std::vector<Inflection> inflections;
    std::vector<uint16_t> codes; // ncols x nrows; empty: every code 1000
    int64_t cutCellBytes = 0;    // bytes left off the end of the cells
    // 1: the cells are stored as 4-byte codes of the same values (code 0 stays null); any
    // other value is only written into the header's data-kind byte.
    uint8_t dataKind = 0;
};

// Writes the file and returns its path.
std::string WriteGrid(const std::string &path, const GridSpec &spec);

// The 4-byte code of the value a 2-byte code stands for (0 stays null).
uint32_t WideCode(uint16_t code);

// UTM clauses of the two zones the tests compare.
std::string UtmZone(int zone);

} // namespace kestrane_test
