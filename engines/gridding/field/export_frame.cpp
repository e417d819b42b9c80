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

enum : int32_t {
    kKeyMethod = 1,
    kKeyDate = 2,
    kKeyCreatedBy = 3,
    kKeySourceFile = 4,
};

} // namespace

ApiErrorCode BeginJob(const char *pointFile, ProgressCallback progress, PointFileHeader *header,
                      GriddingJob **job) {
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
    std::FILE *test = std::fopen(job->outputPath.c_str(), "wb");
    if (!test)
        return kOutputCreate;
    if (std::fclose(test) != 0)
        return kOutputClose;
    ApiErrorCode rc = RunGriddingJob(*job);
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
    std::vector<double>().swap(moduleJob.xy);
    std::vector<float>().swap(moduleJob.z);
}

double ExtentDiagonal(const PointFileHeader &header) {
    const double w = header.xmax - header.xmin, h = header.ymax - header.ymin;
    return std::sqrt(w * w + h * h);
}

std::string CatalogueText(int32_t number) {
    const char *text = ovApiGetString(number);
    return text ? text : "";
}

std::string FormatCatalogueNumber(int32_t number, int32_t value) {
    std::string text = CatalogueText(number);
    size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, crt::Format("%d", value));
    return text;
}

Metadata::Metadata(const std::string &tabPath, const char *method, const PointFileHeader &header)
    : tabPath_(tabPath) {
    Text(kKeyMethod, method);
    Text(kKeySourceFile, FieldText(header.tablePath, sizeof header.tablePath));
}

void Metadata::Text(int32_t key, const std::string &value) {
    // The grid stands without its metadata, so a refused pair is not a failure.
    ovAddMetaData(tabPath_.c_str(), CatalogueText(key).c_str(), value.c_str());
}

void Metadata::Real(int32_t key, double value) {
    Text(key, crt::Format("%g", value));
}

void Metadata::Integer(int32_t key, int32_t value) {
    Text(key, crt::Format("%d", value));
}

void Metadata::Close() {
    Text(kKeyDate, LocalTimeText());
    Text(kKeyCreatedBy, win::UserName());
}

} // namespace field
