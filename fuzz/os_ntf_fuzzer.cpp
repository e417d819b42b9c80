// An Ordnance Survey NTF tile into the importer, as ovImport offers it a file. Short columns
// stay null, so a header alone may claim a large grid: those beyond 2^22 cells are identified
// only.
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return ovfuzz::FuzzReaderWithin(8, "tile.ntf", data, size, uint64_t(1) << 22);
}
