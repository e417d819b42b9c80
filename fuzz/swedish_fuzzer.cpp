// A Swedish land-survey grid into its reader. The library offers that reader no file, so the
// target links the importer's objects and calls it directly.
#include "reader_frame.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return ovfuzz::FuzzReader(ingest::ReadSwedish, "area.txt", data, size);
}
