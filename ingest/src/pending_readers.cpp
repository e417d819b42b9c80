// The readers of formats that are not read yet. Each keeps its own place in the reader list
// and the type table and answers that it knows no file, so that the walk goes on.
#include "reader_frame.h"

namespace ingest {

#define OV_PENDING_READER(name)                                                                    \
    unsigned long name(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback,         \
                       void *) {                                                                   \
        return IMPORT_NOT_MINE;                                                                    \
    }

OV_PENDING_READER(ReadUsgsDem)
OV_PENDING_READER(ReadOsNtf)
OV_PENDING_READER(ReadSdts)

#undef OV_PENDING_READER

} // namespace ingest
