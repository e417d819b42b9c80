// The AggregationFile's names and its raw stage: the PointFile copied into blocks of 4096
// points behind the 1024-byte head.
#pragma once
#include "ovblend/ovblend.h"

#include <string>

namespace blend {

// The output path up to the last dot of its file name (the whole path when there is none).
std::string BaseName(const std::string &outputPath);
// base + "." + extension ("BSO", "BAG").
std::string StageName(const std::string &base, const char *extension);

// Reads pointFile and writes the raw stage into the existing file rawPath: the head with the
// parameters and the source's texts, and the points in blocks. The head as written is also
// returned in *head. Results: 0, 0x20000102 / 0x20000103 / 0x20000104 (the PointFile),
// 0x20385102 (rawPath), 0x20391105 (block buffers), 0x24399154 (fewer than 2 points).
uint32_t WriteRawStage(const ComplexAggregationParams &params, const std::string &rawPath,
                       AggregationFileHeader *head);

} // namespace blend
