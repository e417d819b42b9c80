// What every export of ovfield shares: the module's one job, reading the point file, the
// output test, running the driver, the metadata and the last error.
#pragma once
#include "bvcells/api_error.h"
#include "bvterra/point_file.h"
#include "gridding_job.h"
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

// The metadata of a new grid, key by catalogue number: the method first, the source table,
// the method's keys, and the date and user last (Close).
class Metadata {
public:
    Metadata(const std::string &tabPath, const char *method, const PointFileHeader &header);
    void Text(int32_t key, const std::string &value);
    void Real(int32_t key, double value);
    void Integer(int32_t key, int32_t value);
    void Close();

private:
    std::string tabPath_;
};

// The catalogue text of a number.
std::string CatalogueText(int32_t number);
// The catalogue text of a number with its "%d" replaced by value. The text may come from a
// translation, so it is never used as a format.
std::string FormatCatalogueNumber(int32_t number, int32_t value);

} // namespace field
