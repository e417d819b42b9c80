/*
 * Runs an aggregation in stages that hand over through files: the raw stage goes to a scratch
 * file, BucketStage sorts it into ".BSO", and AggregationStage maps that, lets the chosen
 * technique work on a scratch copy and writes ".BAG" and the tables. Results are codes with 0 for
 * success, and a failed stage keeps the later ones from running. Scope guards own the files on
 * disk, so an early return still attempts their deletion, and ".BAG" survives only if it is marked
 * as kept at the very end.
 */
#include "complex_aggregation.h"

#include "aggregation_file.h"
#include "aggregation_run.h"
#include "aggregation_tables.h"
#include "bucket_grid.h"
#include "run_support.h"

#include "ovwin/files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <utility>

namespace blend {

namespace {

// A result file that cannot be written completely.
constexpr uint32_t kResultWrite = 0x206a6106;

struct FileCloser {
    // The result of fclose is lost here, so the success path closes the file by hand to see write
    // errors.
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool Exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A file of this run under the output's names, deleted on the way out unless kept.
class RunOutput {
public:
    explicit RunOutput(std::string path) : path_(std::move(path)) {}
    ~RunOutput() {
        if (!kept_)
            win::DeleteFile(path_);
    }
    RunOutput(const RunOutput &) = delete;
    RunOutput &operator=(const RunOutput &) = delete;
    void Keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// Zero distances pass, and so does a coincidentStatistic of -1, which later switches merging off.
bool CheckArguments(const ComplexAggregationParams &p) {
    return p.pointFile && p.outputPath &&
           (p.technique == kAggregationForwardStepping || p.technique == kAggregationCluster ||
            p.technique == kAggregationSquareCell) &&
           p.coincidentDistance >= 0 && p.coincidentStatistic >= -1 &&
           p.coincidentStatistic <= kStatisticSum && p.aggregationDistance >= 0;
}

// Maps a scratch file of `bytes` zero bytes; false when it cannot be made.
bool MapScratch(ScratchFile *file, win::MappedFile *map, uint64_t bytes) {
    // Create comes first because it sets the path. If Open then fails, the file is left to the
    // ScratchFile's destructor.
    return file->Create() && map->Open(file->Path(), win::MappedFile::Access::ReadWrite, bytes);
}

// The aggregation stage on ".BSO": the result file, the tables and the group counters.
uint32_t AggregationStage(const std::string &base, const std::string &sortedPath,
                          const std::string &resultPath, Progress &progress) {
    // ".BSO" goes at the end whatever happens; its own deletion is checked below.
    RunOutput sortedFile(sortedPath);
    // Declared after sortedFile, so on an early return the mapping is destroyed before the file is
    // deleted.
    win::MappedFile sorted;
    if (!sorted.Open(sortedPath, win::MappedFile::Access::ReadOnly) ||
        sorted.Size() < OV_AGGREGATION_HEAD_SIZE)
        return kSortedOpen;
    AggregationFileHeader head;
    std::memcpy(&head, sorted.Data(), sizeof head);
    const uint32_t n = head.pointCount;
    // A point takes 20 bytes, 16 for x and y and 4 for the value; the ull keeps the product in 64
    // bits for large n.
    if (sorted.Size() < OV_AGGREGATION_HEAD_SIZE + 20ull * n)
        return kSortedOpen;

    AggregationRun run(head, progress);
    run.n = n;
    run.grid = BucketGrid::Of(head);
    run.z = ZScaleOf(head.zmin, head.zmax);
    // Dividing by the scale undoes WorldX and WorldY: with scale 1000, a distance of 50 becomes
    // 0.05.
    run.d = head.aggregationDistance / run.grid.scale;
    run.c = head.coincidentDistance / run.grid.scale;
    run.settings = {run.z, run.d, head.expectedExponent};
    run.mask = StatisticsMask(head.statistics);
    run.valueIndex = ValueIndex(head.statistics);
    run.merging =
        head.coincidentStatistic != -1 && head.coincidentDistance != head.aggregationDistance;

    // Files of the stage, in the order they are made; each failure closes what is open.
    File result(std::fopen(resultPath.c_str(), "wb+"));
    if (!result)
        return kResultCreate;
    // Guarded only once fopen has succeeded, so a failed open deletes nothing under that name.
    RunOutput resultFile(resultPath);
    if (std::fwrite(sorted.Data(), OV_AGGREGATION_HEAD_SIZE, 1, result.get()) != 1)
        return kResultCreate;
    ScratchFile statusFile, workFile, scoreFile;
    win::MappedFile status, work, score;
    if (!MapScratch(&statusFile, &status, 2ull * n))
        return kStatusCreate;
    if (!MapScratch(&workFile, &work, sorted.Size()))
        return kWorkCreate;
    // The run gets a writable copy because ".BSO" is mapped read-only.
    std::memcpy(work.Data(), sorted.Data(), sorted.Size());
    sorted.Close();
    const bool cluster = head.technique == kAggregationCluster;
    if (cluster && !MapScratch(&scoreFile, &score, 8ull * n))
        return kScoreCreate;
    AggregationTables tables(head, run.grid, run.z);
    // From here on a failure is held in code instead of returned, so that the clean-up below
    // always runs.
    uint32_t code = tables.Create(base);

    // Positions come first, then values: with n = 1000 the values start 16000 bytes after the
    // head.
    run.xy = reinterpret_cast<double *>(work.Data() + OV_AGGREGATION_HEAD_SIZE);
    run.value = reinterpret_cast<float *>(work.Data() + OV_AGGREGATION_HEAD_SIZE + 16ull * n);
    run.status = reinterpret_cast<uint16_t *>(status.Data());
    run.score = cluster ? reinterpret_cast<double *>(score.Data()) : nullptr;
    run.tables = &tables;

    if (!code) {
        try {
            CountBuckets(run.grid, run.xy, n, &run.buckets);
        } catch (const std::bad_alloc &) {
            code = kCountMemory;
        }
    }
    if (!code) {
        // With d = 0.05 the margin is 0.0005 for square cells and 0.1 otherwise, and wide is set
        // for a bucket step below 0.1.
        run.margin = head.technique == kAggregationSquareCell ? 0.01 * run.d : 2 * run.d;
        run.wide = run.grid.step < 2 * run.d;
        try {
            code = cluster ? ClusterTechnique(run) : SteppingPass(run);
        } catch (const std::bad_alloc &) {
            code = cluster ? kClusterMemory : kBufferMemory;
        }
    }
    int64_t written = -1;
    if (!code) {
        try {
            written = WriteResultPoints(run, result.get());
        } catch (const std::bad_alloc &) {
            code = kBufferMemory;
        }
        if (!code && written < 0)
            code = kResultWrite;
    }

    // Clean-up: buffers, files, tables, then the scratch files and ".BSO".
    if (std::fclose(result.release()) != 0 && !code)
        code = kResultWrite;
    const uint32_t tablesClosed = tables.Close();
    if (!code)
        code = tablesClosed;
    status.Close();
    work.Close();
    score.Close();
    // Delete stands before the test of code, so the file is removed after a failure too, while the
    // first error stays the one reported.
    if (!statusFile.Delete() && !code)
        code = kStatusNotDeleted;
    if (cluster && !scoreFile.Delete() && !code)
        code = kScoreNotDeleted;
    if (!workFile.Delete() && !code)
        code = kWorkNotDeleted;
    sortedFile.Keep();
    // This failure replaces any earlier code; resultFile is not kept, so ".BAG" goes as well.
    if (!win::DeleteFile(sortedPath)) {
        tables.Discard();
        return kSortedNotDeleted;
    }
    if (!code) {
        const GroupCounters &k = run.counters;
        // A group replaces its points by one: of 100 inputs, an aggregated group of 5 and a
        // coincident group of 3 leave 94 written, and 94 + 5 + 3 - 1 - 1 = 100.
        const int64_t total = written + k.aggregatedPoints + k.coincidentPoints -
                              k.aggregationGroups - k.coincidentGroups;
        if (total != head.inputCount)
            code = kCountersDiffer;
    }
    // Any result but 0 leaves no table and no ".BAG" of the run.
    if (code)
        tables.Discard();
    else
        resultFile.Keep();
    return code;
}

} // namespace

ScratchFile::~ScratchFile() {
    Delete();
}

bool ScratchFile::Create() {
    return win::GetTempFileName(win::GetTempPath(), "~ov", &path_) != 0;
}

bool ScratchFile::Delete() {
    if (path_.empty())
        return true;
    // A file that is already gone counts as deleted, as the raw stage is after a successful
    // BucketStage. On failure the path stays, so the destructor tries again.
    const bool gone = win::DeleteFile(path_) || !Exists(path_);
    if (gone)
        path_.clear();
    return gone;
}

uint32_t ComplexAggregation(const ComplexAggregationParams &params) {
    if (!CheckArguments(params))
        return kBadArgument;
    const std::string base = BaseName(params.outputPath);
    const std::string sortedPath = StageName(base, "BSO");
    const std::string resultPath = StageName(base, "BAG");
    Progress progress(params.progress);

    ScratchFile raw;
    // Filled by WriteRawStage; AggregationStage reads the head again from ".BSO", where
    // BucketStage has added frame and step.
    AggregationFileHeader head;
    uint32_t code = raw.Create() ? WriteRawStage(params, raw.Path(), &head) : kRawStageCreate;
    if (!code)
        code = BucketStage(raw.Path(), sortedPath);
    if (!code)
        code = AggregationStage(base, sortedPath, resultPath, progress);
    return code;
}

} // namespace blend
