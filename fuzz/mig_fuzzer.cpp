// A grid of the host's own format into the importer, read through the grid-handler stand-in
// that the host's program directory (in this process's own registry) points at. The reader
// loads and frees the handler at every call; the target holds it loaded for the whole run,
// since the fuzzer keeps counters inside every instrumented module it has seen.
#include "reader_fuzz.h"

#include "ovwin/module.h"
#include "ovwin/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool handler = [] {
        ovfuzz::Scratch::Get(); // the process's own registry store first
        if (!win::LoadLibrary(std::string(OV_GRID_HANDLER_DIR) + "/mig.ghl"))
            return false;
        return win::RegWriteString("SOFTWARE\\MapInfo\\MapInfo\\Professional",
                                   "ProgramDirectory", OV_GRID_HANDLER_DIR);
    }();
    if (!handler)
        ovfuzz::Finding("the grid handler cannot be loaded or found through the registry");
    return ovfuzz::FuzzReader(6, "grid.mig", data, size);
}
