// `ovblend`: the options checked, completed and written into the AggregationFile head, the
// run, the metadata of the finished grid, and the AggregationFile deleted.
#include "natural_neighbour_export.h"

#include "natural_neighbour_run.h"

#include "bvcells/bvcells.h"
#include "ovwin/crt.h"
#include "ovwin/environment.h"
#include "ovwin/files.h"
#include "ovwin/last_error.h"
#include "ovwin/message_box.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace blend::nn {

namespace {

// The block of head fields this code owns. The head is read up to its beginning, and only these
// bytes are written back, so the rest of the file keeps its content.
constexpr size_t kOptionsOffset = offsetof(AggregationFileHeader, maxTriangleSide);
constexpr size_t kOptionsEnd = offsetof(AggregationFileHeader, reserved378);
// Counts the terminator, so the longest accepted path has 259 characters.
constexpr size_t kPathCapacity = 260;

// Every exit of the export goes through here, so the last-error value always matches the returned
// code, including 0 on success.
uint32_t Finish(uint32_t code) {
    win::SetLastError(code);
    return code;
}

// Checks and completes the arguments in their order; 0 or the code of the first failed check.
uint32_t CheckOptions(NaturalNeighbourArgs *a, const AggregationFileHeader &h) {
    // The limits scale with the data's extent. For 300 by 400 the diagonal is 500: a triangle side
    // of 0 or 800 becomes 500, the hull margin may reach 10000, and the cell size may not exceed
    // 300.
    const double dx = h.xmax - h.xmin, dy = h.ymax - h.ymin;
    const double diagonal = std::sqrt(dx * dx + dy * dy);
    if (!a->outputGrid || !a->regionTable)
        return kBadOption;
    if (!(a->maxTriangleSide > 0) || a->maxTriangleSide > diagonal)
        a->maxTriangleSide = diagonal;
    // The conditions are written as the negation of what is allowed, so a NaN fails them too.
    if (a->useRegion == 0 && !(a->hullMargin > 0 && a->hullMargin <= 20 * diagonal &&
                               a->cornerIncrement >= 1 && a->cornerIncrement <= 30))
        return kBadOption;
    if (!(a->cellSize > 0 && a->cellSize <= dx && a->cellSize <= dy))
        return kBadCellSize;
    if (a->solutionMethod < 0 || a->solutionMethod > 2)
        return kBadOption;
    if (a->solutionMethod != 0 && !(a->skewness >= 0.001 && a->skewness <= 1000))
        return kBadOption;
    if (a->solutionMethod == 2 && !(a->slopeWeight >= 0 && a->slopeWeight < 10 &&
                                    a->slopeExponent >= 0 && a->slopeExponent < 10))
        return kBadOption;
    // From here on, options the chosen method or area does not use get fixed values. This must
    // follow the checks, and it means the head and the metadata never carry a caller's leftover
    // setting.
    if (a->solutionMethod == 0) {
        a->skewness = 0;
        a->hermitianSmoothing = 0;
    }
    if (a->solutionMethod != 2) {
        a->slopeWeight = 2.0;
        a->slopeExponent = 2.0;
        a->noOvershoot = 0;
    }
    if (a->useRegion == 0) {
        a->regionRowId = 0;
    } else {
        // BuildDataHull takes the bounding region when the run's margin is not above zero, so a
        // margin left over from the caller must not survive here.
        a->hullMargin = 0;
        a->cornerIncrement = 10.0;
    }
    return 0;
}

// The option block, bytes 296 to 377 of the head.
void FillOptions(const NaturalNeighbourArgs &a, AggregationFileHeader *h) {
    h->maxTriangleSide = a.maxTriangleSide;
    h->hullMargin = a.hullMargin;
    h->cellSize = a.cellSize;
    h->cornerIncrement = a.cornerIncrement;
    h->solutionMethod = a.solutionMethod;
    h->hermitianSmoothing = a.hermitianSmoothing;
    h->skewness = a.skewness;
    h->slopeExponent = a.slopeExponent;
    h->slopeWeight = a.slopeWeight;
    h->noOvershoot = a.noOvershoot;
    h->option358 = 0;
    h->option360 = -1.0;
    h->option368 = 0;
    h->option370 = 0;
    h->writeHullTable = a.writeHullTable;
    h->stopAfterHull = a.stopAfterHull;
    h->option376 = 0;
}

// The head's texts are fixed arrays that may be filled to the last byte, so the length is bounded
// by the array's size.
std::string Field(const char *text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The metadata of the finished grid, one ovAddMetaData call per entry in the table's order.
void AddMetadata(const NaturalNeighbourArgs &a, const AggregationFileHeader &h,
                 const std::string &sourceTable, NaturalNeighbourRun::StringTranslateFn translate) {
    // Each text is copied before the next is asked for: the catalogue reuses its buffer.
    const auto text = [translate](int32_t id) {
        // A null text becomes an empty one, since a std::string cannot be built from a null
        // pointer.
        const char *t = translate(id);
        return std::string(t ? t : "");
    };
    const auto add = [&](int32_t key, const std::string &value) {
        const std::string k = text(key);
        ovAddMetaData(a.outputGrid, k.c_str(), value.c_str());
    };
    const auto number = [](double v) { return crt::Format("%g", v); };

    add(1, text(1901));
    add(4, sourceTable);
    add(7, Field(h.zColumn, sizeof h.zColumn));
    add(1902, text(h.technique == 0 ? 1905 : h.technique == 1 ? 1906 : 1907));
    add(1903, number(h.aggregationDistance));
    // The low three bits select the statistic: 0 to 5 map to texts 1908 to 1913, while 6 and 7
    // share 1914. A value of 11 gives 3 and so text 1911.
    const int statistic = h.statistics & 7;
    add(1904, text(statistic <= 5 ? 1908 + statistic : 1914));
    add(8, number(a.cellSize));
    add(23, number(a.maxTriangleSide));
    if (a.useRegion == 0) {
        add(24, number(a.hullMargin));
        add(1915, number(a.cornerIncrement));
    } else {
        add(25, crt::Format("%s RowID %g", a.regionTable, static_cast<double>(a.regionRowId)));
    }
    // The three methods 0, 1 and 2 use the consecutive texts 37, 38 and 39.
    add(26, text(37 + a.solutionMethod));
    if (a.solutionMethod == 2) {
        add(1918, number(a.slopeWeight));
        add(1919, number(a.slopeExponent));
    }
    add(1916, number(a.skewness));
    // CheckOptions clears the smoothing for method 0, so that method never gets this entry.
    if (a.hermitianSmoothing != 0)
        add(1917, text(41));
    add(1920, text(a.noOvershoot == 0 ? 41 : 40));
    add(2, crt::CTime(std::time(nullptr)));
    add(3, win::UserName());
}

} // namespace

// Takes the arguments by value, so the completions made by CheckOptions stay out of the caller's
// structure. The AggregationFile is deleted only after the run and the metadata are done; every
// earlier return leaves it on disk.
uint32_t NaturalNeighbourExport(NaturalNeighbourArgs a) {
    // Floating-point faults are no traps here; the stages guard the divisions they can meet.
    ResetRunState();
    Run().progress = a.progress;

    win::Module gate = win::GetModuleHandle("ovgate.dll");
    if (!gate)
        return Finish(kGateMissing);
    Run().gate = gate;

    // The path is the run's own copy; one that does not fit is not opened under a shorter name.
    if (!a.aggregationFile || std::strlen(a.aggregationFile) >= kPathCapacity)
        return Finish(kInputUpdate);
    std::string path = a.aggregationFile;
    // Opens an existing file for reading and writing without creating or truncating it.
    std::FILE *file = std::fopen(path.c_str(), "rb+");
    if (!file)
        return Finish(kInputUpdate);

    // The head starts zeroed, so an empty file yields zero extents, which CheckOptions refuses.
    AggregationFileHeader h{};
    (void)!std::fread(&h, 1, kOptionsOffset, file);
    if (uint32_t code = CheckOptions(&a, h)) {
        std::fclose(file);
        return Finish(code);
    }
    FillOptions(a, &h);
    const auto *options = reinterpret_cast<const unsigned char *>(&h) + kOptionsOffset;
    // The seek is needed for more than the position: a stream opened for update must be
    // repositioned between a read and a following write. The same holds for the seek before the
    // read below.
    const bool written = std::fflush(file) == 0 &&
                         std::fseek(file, static_cast<long>(kOptionsOffset), SEEK_SET) == 0 &&
                         std::fwrite(options, 1, kOptionsEnd - kOptionsOffset, file) ==
                             kOptionsEnd - kOptionsOffset &&
                         std::fflush(file) == 0;
    if (written && std::fseek(file, offsetof(AggregationFileHeader, tablePath), SEEK_SET) == 0)
        (void)!std::fread(h.tablePath, 1, sizeof h.tablePath, file);
    const std::string sourceTable = Field(h.tablePath, sizeof h.tablePath);
    // fclose stands first in the condition so that the file is closed even when the write failed.
    // It must be closed before the run, which is given the path.
    if (std::fclose(file) != 0 || !written)
        return Finish(kInputUpdate);

    // The call passes just the path, the grid and the region; the remaining options are in the
    // head by now.
    if (uint32_t code = RunNaturalNeighbour(path, a.outputGrid, a.regionTable, a.regionRowId))
        return Finish(code);

    win::Module desk = win::GetModuleHandle("ovdesk.dll");
    auto translate = desk ? reinterpret_cast<NaturalNeighbourRun::StringTranslateFn>(
                                win::GetProcAddress(desk, "ovStringTranslate"))
                          : nullptr;
    // Reached with the grid's run already finished, so this failure concerns the metadata, whose
    // texts all come from the translate function.
    if (!translate) {
        win::MessageBox(nullptr, "ovdesk.dll is out of date.", "Ovrelle",
                        win::MB_OK | win::MB_ICONINFORMATION);
        return Finish(kDeskOutOfDate);
    }
    Run().stringTranslate = translate;
    AddMetadata(a, h, sourceTable, translate);
    win::DeleteFile(path);
    return Finish(0);
}

} // namespace blend::nn
