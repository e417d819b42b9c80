#include "string_table.h"

namespace kestrane {

const char *const kFailedToOpenDocument = "Failed to open document.";
const char *const kUntitled = "Untitled";

std::string LoadString(int id) {
    switch (id) {
    case IDS_RENDERING_SCENE:
        return "Rendering Scene";
    case IDS_NOT_GRID_FORMAT:
        return "Selected file is not in Ovrelle Grid Format.";
    case IDS_CANNOT_LOAD_INTO_MEMORY:
        return "Could not load selected file into memory.";
    case IDS_COORDSYS_MISMATCH:
        return "Load failed.\nThe projection, datum and boundries of the selected grid must be "
               "ths same as the first grid loaded.";
    case IDS_NOT_NEAR_MASTER:
        return "The grids boundries must be close to those of the Master Grid.";
    default:
        return {};
    }
}

} // namespace kestrane
