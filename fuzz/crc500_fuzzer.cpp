// A CRC 500-metre sheet into the importer, as ovImport offers it a file.
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return ovfuzz::FuzzReader(2, "nk17.hgt", data, size);
}
