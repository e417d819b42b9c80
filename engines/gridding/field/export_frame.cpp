/*
 * Carries a gridding run from the point file to the output around one job object at namespace
 * scope. BeginJob resets that job and fills in its points, TakeHeaderTexts adds the texts and the
 * output path, and RunJob probes that path before it hands the job to the driver. ReleaseJob
 * empties the point vectors afterwards, so the pointer from BeginJob stays valid but its points
 * are gone.
 */
#include "export_frame.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"
#include "field_units.h"
#include "gridding_driver.h"
#include "ovwin/crt.h"
#include "ovwin/environment.h"
#include "ovwin/files.h"
#include "ovwin/last_error.h"
#include "point_reader.h"

#include <cmath>
#include <cstdio>

namespace field {

namespace {

// One job at a time per loaded library.
GriddingJob moduleJob;

} // namespace

ApiErrorCode BeginJob(const char *pointFile, ProgressCallback progress, PointFileHeader *header,
                      GriddingJob **job) {
    // A fresh job resets the method flags too, so a huff or rectangular left at 1 by one export
    // can't steer the next.
    moduleJob = GriddingJob{};
    moduleJob.progress = progress;
    *job = &moduleJob;
    return ReadPointFile(pointFile, header, &moduleJob.xy, &moduleJob.z, &moduleJob.pointCount);
}

void TakeHeaderTexts(GriddingJob *job, const PointFileHeader &header, const char *output) {
    job->coordSys = FieldText(header.coordSys, sizeof header.coordSys);
    job->description = FieldText(header.description, sizeof header.description);
    job->zUnitName = FieldText(header.zUnitName, sizeof header.zUnitName);
    job->zUnitCode = header.zUnitCode;
    job->outputPath = output ? output : "";
}

ApiErrorCode RunJob(GriddingJob *job) {
    if (job->outputPath.empty())
        return kOutputCreate;
    // Mode "wb" truncates, so the old contents of an existing file are lost even when the run then
    // fails.
    std::FILE *test = std::fopen(job->outputPath.c_str(), "wb");
    if (!test)
        return kOutputCreate;
    if (std::fclose(test) != 0)
        return kOutputClose;
    ApiErrorCode rc = RunGriddingJob(*job);
    // A failed run may have written part of a grid; only a file of size zero is removed.
    if (rc != 0 && win::FileSize(job->outputPath) == 0)
        win::DeleteFile(job->outputPath);
    return rc;
}

ApiErrorCode Report(ApiErrorCode code) {
    if (code != 0)
        win::SetLastError(code);
    return code;
}

void ReleaseJob() {
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    std::vector<double>().swap(moduleJob.xy);
    std::vector<float>().swap(moduleJob.z);
}

double ExtentDiagonal(const PointFileHeader &header) {
    const double w = header.xmax - header.xmin, h = header.ymax - header.ymin;
    return std::sqrt(w * w + h * h);
}

} // namespace field
