// Stands in for the facade ovgate's ovOpenGrid and ovCloseGrid, as the raster plug-in finds
// them among the loaded modules.
#include "recorder.h"

#include "ovwin/export.h"

#include <cstdint>

using doubles::Record;

extern "C" {

OV_EXPORT intptr_t ovOpenGrid(const char *path, void *rasterHandle) {
    return Record("ovOpenGrid",
                  {reinterpret_cast<intptr_t>(path), reinterpret_cast<intptr_t>(rasterHandle)},
                  path);
}

OV_EXPORT uint32_t ovCloseGrid(intptr_t gridId) {
    return static_cast<uint32_t>(Record("ovCloseGrid", {gridId}));
}
}
