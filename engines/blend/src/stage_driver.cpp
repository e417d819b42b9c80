// The stage driver of a natural-neighbour run: the run state and its constants, the stages in
// their order with their reports, and the release of everything a run took.
#include "natural_neighbour_run.h"

#include "gradient_limit.h"
#include "hull_stage.h"
#include "network_build.h"
#include "node_interpolation.h"

#include "ovwin/files.h"

#include <cmath>
#include <new>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace blend::nn {

namespace {

void SetConstants(RunConstants *k) {
    k->readBlock = 4096;
    k->netBlockA = 2048;
    k->netBlockB = 16384;
    k->netBlockC = 8192;
    k->gridBlock = 16384;
    k->huge = 1e15;
    k->tolerance = 1e-10;
    k->negTolerance = -1e-10;
    k->tolerance9 = 1e-9;
    k->negTolerance9 = -1e-9;
    k->nearOne = 0.999999999;
    k->circleFactor = 1.00000001;
    k->factor9 = 1.000000001;
    k->factor10 = 1.0000000001;
    k->big10 = 1e10;
    k->big20 = 1e20;
    k->tiny = 5e-11;
    k->tiny13a = k->tiny13b = 1e-13;
    k->tiny10a = k->tiny10b = 1e-10;
    k->far = 20000.0;
    k->framePoints = kFramePoints;
    k->pi = 4 * std::atan(1.0);
    k->halfPi = k->pi / 2;
    k->twoPi = 2 * k->pi;
    k->threeHalfPi = 3 * k->pi / 2;
    k->twoThirdsPi = 2 * k->pi / 3;
    k->maxStart = -1e37f;
    k->minStart = 1e37f;
    k->searchMarker = -1;
}

template <typename V> void Free(V *v) {
    V().swap(*v);
}

void Close(std::FILE **file) {
    if (*file)
        std::fclose(*file);
    *file = nullptr;
}

// Deletes a run's file by its name and, once that is done, lets go of what it holds before
// closing it: closing a file that was opened with truncation starts writing its cached
// contents to the disk, and the deletion would then wait for that writing to end. Its
// stream's pending output is dropped for the same reason. False when the name stays.
bool DeleteRunFile(RunFile *f) {
    if (!win::DeleteFile(f->name))
        return false;
    if (f->file) {
        __fpurge(f->file);
        (void)!ftruncate(fileno(f->file), 0);
    }
    return true;
}

// The base name: the path up to the last "." of its file name, with that "."; a path without
// one gives the whole path and a ".". The path itself stays as it is, since this file system
// does not take "name." for "name".
void MakeBaseName(NaturalNeighbourRun *run) {
    const std::string &path = run->inputPath;
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        run->baseName = path + ".";
    else
        run->baseName = path.substr(0, dot + 1);
}

uint32_t Optional(StageFn stage, NaturalNeighbourRun *run) {
    return stage ? stage(run) : 0;
}

uint32_t Required(StageFn stage, NaturalNeighbourRun *run) {
    return stage ? stage(run) : (run->result = kStageMissing);
}

// Stages 1 to 99 over the reset run; the first failure ends them.
uint32_t RunStages(NaturalNeighbourRun *run, const char *outputGrid) {
    const StageTable &stages = Stages();
    const auto stop = [run](uint32_t code) { return run->result = code; };

    if (!ReportStage(run, 1))
        return run->result;
    if (!(run->input = std::fopen(run->inputPath.c_str(), "rb")))
        return stop(kInputRead);
    MakeBaseName(run);
    ReadAggregationHead(run);
    if (run->pointCount < 3)
        return stop(kFewPoints);
    if (uint32_t code = CheckAggregationHead(run, win::FileSize(run->inputPath)))
        return stop(code);

    if (!ReportStage(run, 2))
        return run->result;
    if (uint32_t code = Optional(stages.outputNames, run))
        return stop(code);

    if (!ReportStage(run, 3))
        return run->result;
    run->hullCounters.fill(0);
    if (uint32_t code = EnterHullStage(run))
        return stop(code);
    if (uint32_t code = Required(stages.hull, run))
        return stop(code);
    if (run->stopAfterHull == 1)
        return stop(0);

    if (!ReportStage(run, 4))
        return run->result;
    if (uint32_t code = WriteBucketFile(run))
        return stop(code);
    if (!(run->bucketFile.file = std::fopen(run->bucketFile.name.c_str(), "rb")))
        return stop(kInputRead);
    ComputeGridFrame(run);
    if (uint32_t code = CheckGridCounts(*run))
        return stop(code);

    if (!ReportStage(run, 5))
        return run->result;
    if (uint32_t code = CreateTemporaryGrid(run))
        return stop(code);

    if (!ReportStage(run, 6))
        return run->result;
    if (uint32_t code = Optional(stages.outputNames, run))
        return stop(code);

    if (!ReportStage(run, 7))
        return run->result;
    if (uint32_t code = Optional(stages.mask, run))
        return stop(code);

    if (!ReportStage(run, 8))
        return run->result;
    run->hullCounters.fill(0);
    if (uint32_t code = Optional(stages.network, run))
        return stop(code);
    if (!ReportStage(run, 8))
        return run->result;
    if (run->noOvershoot == 1)
        if (uint32_t code = Optional(stages.overshoot, run))
            return stop(code);

    if (!ReportStage(run, 9))
        return run->result;
    if (uint32_t code = Required(stages.interpolation, run))
        return stop(code);

    if (!ReportStage(run, 99))
        return run->result;
    return stop(WriteOutputGrid(run, outputGrid));
}

} // namespace

std::FILE *OpenRunFile(const std::string &name, bool read) {
    const int fd = open(name.c_str(), (read ? O_RDWR : O_WRONLY) | O_CREAT, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    std::FILE *file = nullptr;
    if (fstat(fd, &st) == 0 && (st.st_size == 0 || ftruncate(fd, 0) == 0))
        file = fdopen(fd, read ? "wb+" : "wb");
    if (!file)
        close(fd);
    return file;
}

NaturalNeighbourRun &Run() {
    static NaturalNeighbourRun run;
    return run;
}

StageTable &Stages() {
    static StageTable table = {
        .outputNames = PrepareOutputNames,
        .hull = BuildDataHull,
        .mask = BuildMaskStage,
        .network = BuildNaturalNeighbourNetwork,
        .overshoot = LimitGradientOvershoot,
        .interpolation = InterpolateMaskedNodes,
    };
    return table;
}

void ResetRunState() {
    NaturalNeighbourRun &run = Run();
    // A run never ends without its release; whatever is still open is only let go of here.
    Close(&run.input);
    Close(&run.bucketFile.file);
    Close(&run.tempGrid.file);
    for (RunFile &f : run.networkFiles)
        Close(&f.file);
    run = NaturalNeighbourRun{};
}

bool ReportStage(NaturalNeighbourRun *run, int32_t stage) {
    run->stage = stage;
    if (run->progress && run->progress(stage) == 0) {
        run->result = kCancelledRun;
        return false;
    }
    return true;
}

uint32_t StartRun(NaturalNeighbourRun *run, const char *regionTable, int32_t regionRowId) {
    run->regionTable = regionTable ? regionTable : "";
    run->regionRowId = regionRowId;
    SetConstants(&run->k);
    run->dataXmin = run->dataXmax = run->dataYmin = run->dataYmax = -1e37;
    run->regionXmin = 1e37;
    run->regionXmax = -1e37;
    run->regionYmin = 1e37;
    run->regionYmax = -1e37;
    run->valueMin = run->k.minStart;
    run->valueMax = run->k.maxStart;
    try {
        run->bitTable.resize(16);
    } catch (const std::bad_alloc &) {
        return run->result = kBucketMemory;
    }
    for (size_t k = 0; k < 16; ++k)
        run->bitTable[k] = static_cast<uint16_t>(1u << k);
    return 0;
}

uint32_t RunNaturalNeighbour(std::string aggregationFile, const char *outputGrid,
                             const char *regionTable, int32_t regionRowId) {
    NaturalNeighbourRun &run = Run();
    run.inputPath = std::move(aggregationFile);
    if (uint32_t code = StartRun(&run, regionTable, regionRowId))
        return code;

    try {
        RunStages(&run, outputGrid);
    } catch (const std::bad_alloc &) {
        run.result = kNameMemory;
    }
    return ReleaseRunResources();
}

uint32_t ReleaseRunResources() {
    NaturalNeighbourRun &run = Run();
    Free(&run.bitTable);
    Free(&run.bucketCounts);
    Free(&run.bucketStarts);
    Free(&run.bucketMarks);
    Free(&run.bucketSource);
    Free(&run.store.xy);
    Free(&run.store.values);
    run.store.capacity = 0;
    for (auto &bits : run.pointBits)
        Free(&bits);
    Free(&run.list);
    Free(&run.scratch);
    Free(&run.block5920);
    Free(&run.block32);
    Free(&run.frameSlots);
    Free(&run.frameF32);
    Free(&run.frameI16);
    Free(&run.frameU16);
    Free(&run.heldGrid);
    Free(&run.area.rings);
    Free(&run.area.xy);
    run.mask = InterpolationMask{};
    run.geometry.reset();
    run.ringBuffers.reset();

    Close(&run.input);
    // Every file is deleted before it is closed; the stage-8 files stay after a run that
    // stopped after the hull.
    for (RunFile &f : run.networkFiles) {
        f.view.Reset();
        if (run.stopAfterHull != 1) {
            if (!f.name.empty() && !DeleteRunFile(&f))
                run.result = kStageFileKept;
            f.name.clear();
        }
        Close(&f.file);
        f.buffer.reset();
    }
    for (RunFile *f : {&run.bucketFile, &run.tempGrid}) {
        if (!f->name.empty())
            DeleteRunFile(f);
        f->name.clear();
        Close(&f->file);
    }
    return run.result;
}

} // namespace blend::nn
