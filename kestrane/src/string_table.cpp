/*
 * Maps message ids to their English texts and defines two texts that have no id. The texts are
 * compiled in, so a lookup reads no resource and depends on no state or order of calls. A new
 * message needs its id in the header's enum and a case here; without the case its text comes back
 * empty.
 */
#include "string_table.h"

namespace kestrane {

// The header's extern declarations must be seen first: a const pointer at namespace scope is
// otherwise local to its own source file and would not link from others.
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
    case IDS_DRAPE_NOT_LOADED:
        return "Could not load drape file.";
    case IDS_NOT_DRAPE_FORMAT:
        return "Selected file is not in Kestrane DRP format.";
    case IDS_DRAPE_COORDSYS:
        return "Unable to use this drape.\nDrape File and Grid do not use the same Coordinate "
               "System.\n";
    case IDS_DRAPE_READ_ERROR:
        return "Error Reading Drape File.";
    case IDS_DRAPE_NOT_OVER_GRID:
        return "Unable to use this drape.\nThe drape file does not overlie the grid.\n";
    case IDS_CANNOT_LOAD_BITMAP:
        return "Could not load bitmap into memory.";
    case IDS_DRAPE_TO_8BIT_FAILED:
        return "Conversion of Drape BMP to 8-bit failed.";
    case IDS_DRAPE_TO_24BIT_FAILED:
        return "Conversion of Drape BMP to 24-bit failed.";
    case IDS_NOT_ENOUGH_MEMORY_TO_PRINT:
        return "Not enough memory to print.\nTry setting the DPI or printable area in the Print "
               "Properties dialog.";
    case IDS_FAILED_TO_INIT_OPENGL:
        return "Failed to initialize OpenGL.";
    case IDS_SCENE_PROPERTIES:
        return "3D Viewer: Scene Properties";
    case IDS_EXPORT_OUT_OF_MEMORY:
        return "Could not export to BMP: out of memory.";
    // Unknown ids end here, and so does 0, the loading routines' success value. A caller can test
    // for an empty string.
    default:
        return {};
    }
}

} // namespace kestrane
