// The viewer's own messages, by the ids its loading routines return (0 is success).
#pragma once
#include <string>

namespace kestrane {

enum StringId : int {
    IDS_RENDERING_SCENE = 107,
    IDS_NOT_GRID_FORMAT = 61252,
    IDS_CANNOT_LOAD_INTO_MEMORY = 61253,
    IDS_COORDSYS_MISMATCH = 61254,
    IDS_NOT_NEAR_MASTER = 61271,
    IDS_DRAPE_NOT_LOADED = 61249,
    IDS_NOT_DRAPE_FORMAT = 61215,
    IDS_DRAPE_COORDSYS = 61210,
    IDS_DRAPE_READ_ERROR = 61211,
    IDS_DRAPE_NOT_OVER_GRID = 61212,
    IDS_CANNOT_LOAD_BITMAP = 61246,
    IDS_DRAPE_TO_8BIT_FAILED = 61213,
    IDS_DRAPE_TO_24BIT_FAILED = 61214,
    IDS_NOT_ENOUGH_MEMORY_TO_PRINT = 61208,
    IDS_FAILED_TO_INIT_OPENGL = 61314,
    IDS_EXPORT_OUT_OF_MEMORY = 57347,
    IDS_SCENE_PROPERTIES = 61243,
};

// The text of a message id; empty for an id the table does not hold.
std::string LoadString(int id);

// The framework's own texts.
extern const char *const kFailedToOpenDocument;
extern const char *const kUntitled;

} // namespace kestrane
