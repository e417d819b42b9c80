// Reading a PointFile into the job's point arrays.
#pragma once
#include "bvterra/point_file.h"
#include "gridding_job.h"

namespace field {

// Reads the header into *header and every record into xy (x, y pairs) and z; sets
// *pointCount. 0, kPointFileOpen, kPointFileRead (short file, a coordinate or value that is
// not a finite number, or a record outside the header's extents), kPointFileMagic or
// kPointMemory. The trailing mean is not read.
ApiErrorCode ReadPointFile(const char *path, PointFileHeader *header, std::vector<double> *xy,
                           std::vector<float> *z, uint32_t *pointCount);

// A header text field as a string: up to the first zero or the field's width.
std::string FieldText(const char *field, size_t width);

} // namespace field
