/*
 * Builds the z-units field and creates the grid that the readers then fill row by row.
 */
#include "numeric_grid.h"

#include <cstring>

namespace ingest {

ZUnitsField ZUnitsOf(const IMPORTINFO &info) {
    ZUnitsField field{};
    field[0] = static_cast<uint8_t>(info.unitsCode);
    // The last byte is left out, so the field still ends in zero when the name fills its array.
    std::memcpy(field.data() + 1, info.unitsName, sizeof info.unitsName - 1);
    return field;
}

ZUnitsField ZUnitsNamed(uint16_t code, const char *name) {
    ZUnitsField field{};
    field[0] = static_cast<uint8_t>(code);
    std::strncpy(reinterpret_cast<char *>(field.data() + 1), name, field.size() - 2);
    return field;
}

GridHandle CreateNumericGrid(const std::string &base, const IMPORTINFO &info, uint32_t ncols,
                             uint32_t nrows, const ZUnitsField &units) {
    // The casts would cut larger counts silently; the readers refuse those above 65535 beforehand.
    return ovCreateGrid((base + ".tab").c_str(), info.coordSys, info.xmin, info.xmax, info.ymin,
                        info.ymax, static_cast<uint16_t>(ncols), static_cast<uint16_t>(nrows),
                        info.description, IMPORT_KIND_NUMERIC, units.data(), 0);
}

} // namespace ingest
