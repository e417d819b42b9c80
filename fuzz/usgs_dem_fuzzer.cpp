// A USGS DEM file into the importer, as ovImport offers it a file. Missing profiles are void,
// so a header alone may claim a large lattice: those beyond 2^22 cells are identified only.
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return ovfuzz::FuzzReaderWithin(0, "quad.dem", data, size, uint64_t(1) << 22);
}
