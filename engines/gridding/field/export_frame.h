// What every export of ovfield shares: the module's one job, reading the point file, the
// output test, running the driver, the metadata and the last error.
#pragma once
#include "bvcells/api_error.h"
#include "bvterra/point_file.h"
#include "gridding_job.h"
#include "grid_metadata.h"
#include "point_reader.h"

#include <string>

namespace field {

// A fresh job in module storage with the callback stored and the point file read into it.
// The header is the caller's. Returns 0 or the reader's code.
ApiErrorCode BeginJob(const char *pointFile, ProgressCallback progress, PointFileHeader *header,
                      GriddingJob **job);

// The header's texts into the job (coordinate system, description, z-unit name and code)
// and the output path.
void TakeHeaderTexts(GriddingJob *job, const PointFileHeader &header, const char *output);

// Tests that the output can be written, then runs the driver. 0 or a code; on a failure
// the empty file of the test is taken away again.
ApiErrorCode RunJob(GriddingJob *job);

// Sets code as the thread's last error when it is not 0, and returns it.
ApiErrorCode Report(ApiErrorCode code);

// Frees the points of the module's job.
void ReleaseJob();

// Runs an export's body: nothing escapes it, the job's memory is freed after it, and its
// result is left as the last error.
template <typename Body> ApiErrorCode Guarded(Body body) noexcept {
    ApiErrorCode rc;
    try {
        rc = body();
    } catch (...) {
        rc = OV_API_ERROR(OV_ERR_MEMORY);
    }
    ReleaseJob();
    return Report(rc);
}

// The diagonal of the header's extent.
double ExtentDiagonal(const PointFileHeader &header);

} // namespace field
