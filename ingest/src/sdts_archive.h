// The SDTS reader: a transfer packed as a gzip-compressed tar archive is unpacked into a
// fresh temporary folder by the gzip and tar of the "gnu" folder beside this library, handed
// to ConvertSdtsRaster, and the folder removed again.
#pragma once
#include "ovingest/ovingest.h"

#include <cstdint>

namespace ingest {

// The decompressed archive may take at most this many bytes; a larger one is refused.
constexpr uint64_t kMaxSdtsArchiveBytes = uint64_t(2) << 30;

// Unpacks, converts and cleans up; 0x08000200 when the archive cannot be unpacked (no gzip
// or tar, not gzip, not a tar of regular files and folders with safe names, too large, no
// "*iden.ddf" at its top), else the conversion's answer. The process's working folder never
// changes.
unsigned long ExtractSdtsArchive(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                                 const char *outputName, ImportCallback callback, void *context);

} // namespace ingest
