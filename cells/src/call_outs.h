// Calls into the user-interface library and the raster display plug-in. Neither is ever
// loaded from here: they are looked for among the modules already in the process at the
// moment of use, and a missing module or entry point skips the call.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>

namespace cells {

// The progress window of the user interface, bound once per use.
class DeskProgress {
public:
    DeskProgress();
    // Shows the window; nothing without the user interface.
    void Init(const char *caption, int iconMode);
    // false when the user cancelled.
    bool Update(int percent);
    void Destroy();

private:
    using InitFn = int (*)(const char *, int);
    using UpdateFn = int (*)(int);
    using DestroyFn = int (*)();
    InitFn init_ = nullptr;
    UpdateFn update_ = nullptr;
    DestroyFn destroy_ = nullptr;
};

// Asks the host to redraw through the user interface; false when it is not loaded.
bool RefreshHost();
// Hands a new colour ramp to the display; false when the plug-in or its entry is absent.
bool DisplaySetInflections(void *rasterHandle, uint16_t count, const ColourInflection *stops);
// Hands a changed class colour (0x00BBGGRR) to the display; false when the plug-in or its
// entry is absent.
bool DisplaySetClassColour(void *rasterHandle, uint16_t index, uint32_t colour);

} // namespace cells
