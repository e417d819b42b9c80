// A grid of the host's own format into the importer, read through the grid-handler stand-in
// that the host's program directory (in this process's own registry) points at.
#include "reader_fuzz.h"

#include "ovwin/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool handler = [] {
        ovfuzz::Scratch::Get(); // the process's own registry store first
        return win::RegWriteString("SOFTWARE\\MapInfo\\MapInfo\\Professional",
                                   "ProgramDirectory", OV_GRID_HANDLER_DIR);
    }();
    if (!handler)
        ovfuzz::Finding("the host's program directory cannot be written");
    return ovfuzz::FuzzReader(6, "grid.mig", data, size);
}
