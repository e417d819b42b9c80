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
};

// The text of a message id; empty for an id the table does not hold.
std::string LoadString(int id);

// The framework's own texts.
extern const char *const kFailedToOpenDocument;
extern const char *const kUntitled;

} // namespace kestrane
