// The conversion of an extracted SDTS raster transfer: identification into an IMPORTINFO or
// import into a numeric grid with its .tab.
#pragma once
#include "ovingest/ovingest.h"

namespace ingest {

// mode 1 identifies (info may be null), any other mode imports. archivePath: the archive's
// absolute path (it names the output); prefix: the folder and file-name prefix of the
// modules; outputName: absolute. The answer is the result word (stage << 26) | (extended <<
// 12) | code, or the grid writer's error when the grid cannot be created. Any failure after
// the grid was created removes it.
unsigned long ConvertSdtsRaster(uint16_t mode, IMPORTINFO *info, const char *archivePath,
                                const char *prefix, const char *outputName,
                                ImportCallback callback, void *context);

} // namespace ingest
