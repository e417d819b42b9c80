// Grid files laid out byte by byte as the format stores them, for the tests and benchmarks
// that read grids without the grid library writing them (and so can make damaged ones): the
// 1024-byte head, the cells as stored, what follows them (relief shades, a class dictionary)
// and the four-byte trailer.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovtest {

struct GridFileSpec {
    std::string tag = "DOZE1"; // "DOZE" and the kind: '1' numeric, '8' classified
    float version = 2.0f;
    uint16_t ncols = 2, nrows = 2;
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    float firstZmin = 0, firstZmax = 0; // the pair at 45 and 49
    float zmin = 0, zmax = 0;           // the pair at 53 and 57
    std::string description = "fixture";
    std::string zUnits = {};
    std::string coordSys = "CoordSys NonEarth Units \"m\"";
    // The display block at 136: "BMPC", its flags, brightness and contrast.
    bool displayBlock = false;
    uint32_t displayBlockFlags = 0;
    uint8_t brightness = 127, contrast = 30;
    uint8_t displayFlags = 0; // at 513
    uint16_t inflectionCount = 0;
    std::vector<ColourInflection> inflections = {}; // the first 64 are stored
    uint8_t dataKind = 0;                           // at 1023
    std::vector<uint8_t> cells = {};                // the cells' bytes, rows from the top
    std::vector<uint8_t> after = {};                // what follows the cells
    bool trailer = true;
};

std::vector<uint8_t> GridFileBytes(const GridFileSpec &spec);

// The bytes at path; false when they cannot be written whole.
bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);

// value's bytes appended to bytes.
template <typename T> void AppendBytes(std::vector<uint8_t> &bytes, const T &value) {
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

} // namespace ovtest
