// A DTED cell into the importer, as ovImport offers it a file.
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return ovfuzz::FuzzReader(3, "grid.dt0", data, size);
}
