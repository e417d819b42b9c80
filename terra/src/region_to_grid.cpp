// Region to grid: the regions of a host table written into a new grid, each node inside a
// region taking a value of the region's row (a numeric column, or a class per distinct text or
// per row). The table is read twice: the first pass fixes the grid's box, value range and
// classes and sizes the ring arrays for the largest region, the second writes each region's
// spans into the new grid, merged a row at a time where the rows fit in memory.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "file_services.h"
#include "grid_row_merge.h"
#include "open_table.h"
#include "output_grid.h"
#include "region_spans.h"

#include "ovwin/row_pool.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using terra::Fail;
using terra::RegionBuild;

constexpr ApiErrorCode kTooManyClasses = 0x2106a1dfu;
constexpr ApiErrorCode kNoRegion = OV_API_ERROR_K2(0x15a);
constexpr ApiErrorCode kRingMemory = 0x21073105u;
constexpr ApiErrorCode kRowBufferMemory = 0x21075105u;
constexpr ApiErrorCode kCancelled = OV_API_ERROR_K2(0x100);
constexpr ApiErrorCode kBadArgument = OV_API_ERROR(OV_ERR_INVALID);
constexpr int32_t kNumeric = 1;
constexpr int32_t kClassified = 2;
constexpr uint32_t kHighestClassIndex = 65534;
// The second pass's batches: their jobs' buffers stay near this, and no batch holds more
// rows than kMostBatchRows.
constexpr size_t kBatchBytes = size_t{64} << 20;
constexpr size_t kMostBatchRows = 1024;
// Table rows a job of the row pool rasterises.
constexpr int32_t kRowsPerJob = 8;
// Relative widening of a value range that holds one value only.
constexpr double kFlatRange = 1.525925496537921e-6;

struct Run {
    std::string tablePath;
    int32_t column = 0;
    std::string outputName;
    double cellSize = 0;
    std::string description;
    int32_t outputKind = 0;
    uint8_t zUnitsCode = 0;
    std::string zUnitsName;
    ProgressCallback progress = nullptr;
};

std::string Bounded(const char *text, size_t limit) {
    std::string s = text ? text : "";
    if (s.size() > limit)
        s.resize(limit);
    return s;
}

struct ClassEntryInMemory {
    std::string label;
    uint8_t red = 0, green = 0, blue = 0;
};

struct FirstPass {
    int32_t regions = 0;
    int32_t mostRings = 0, mostRingPoints = 0, mostRegionPoints = 0;
    double xmin = HUGE_VAL, xmax = -HUGE_VAL, ymin = HUGE_VAL, ymax = -HUGE_VAL;
    double low = 1e37, high = -1e37;
    std::vector<ClassEntryInMemory> classes; // index 0 unlabelled
    std::vector<uint16_t> regionClass;       // per region from 1
};

// Progress of one pass: reported when the percentage grew; false when the caller cancels.
class PassProgress {
public:
    PassProgress(ProgressCallback callback, int32_t base) : callback_(callback), base_(base) {}
    bool Report(int32_t row, int32_t rows) {
        int32_t p = base_ + static_cast<int32_t>(static_cast<double>(row) / rows * 50);
        if (p <= last_)
            return true;
        last_ = p;
        return !callback_ || callback_(p) != 0;
    }

private:
    ProgressCallback callback_;
    int32_t base_;
    int32_t last_ = 0;
};

std::string ClassName(const Run &run, const char *attributes, int32_t row) {
    if (run.column < 1) {
        char text[16];
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(row));
        return text;
    }
    static thread_local char field[kMIAttrStrSize];
    field[0] = '\0';
    ovGetFieldFromMIAttrStr(attributes, run.column, field);
    return field;
}

double RegionValue(const Run &run, const char *attributes) {
    double value = 0.0;
    ovGetValueFromMIAttrStr(attributes, run.column, &value);
    return value;
}

// The class index of a name; a new class takes the region's brush colour.
ApiErrorCode ClassOf(const std::string &name, const TableRegionObject &region, FirstPass *pass,
                     uint16_t *index) {
    auto &classes = pass->classes;
    if (classes.empty())
        classes.emplace_back();
    for (size_t i = 1; i < classes.size(); ++i) {
        if (classes[i].label == name) {
            *index = static_cast<uint16_t>(i);
            return 0;
        }
    }
    if (classes.size() > kHighestClassIndex)
        return kTooManyClasses;
    auto colour = static_cast<uint32_t>(region.brush.foreColour);
    classes.push_back({name, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                       static_cast<uint8_t>(colour)});
    *index = static_cast<uint16_t>(classes.size() - 1);
    return 0;
}

ApiErrorCode ReadFirstPass(const Run &run, TableHandle table, int32_t rows, char *attributes,
                           FirstPass *pass) {
    pass->regionClass.reserve(static_cast<size_t>(rows) + 1);
    pass->regionClass.push_back(0);
    PassProgress progress(run.progress, 0);
    for (int32_t row = 1; row <= rows; ++row) {
        if (!progress.Report(row, rows))
            return kCancelled;
        TableObject object;
        if (!TableReadRow(table, row, attributes, &object) || object.kind != kObjectRegion)
            continue;
        const TableRegionObject &region = object.region;
        ++pass->regions;
        int32_t ringCount = region.rings ? std::max<int32_t>(region.ringCount, 0) : 0;
        pass->mostRings = std::max(pass->mostRings, ringCount);
        int32_t regionPoints = 0;
        for (int32_t r = 0; r < ringCount; ++r) {
            const TablePart &part = region.rings[r];
            if (part.count <= 0 || !part.points)
                continue;
            pass->mostRingPoints = std::max(pass->mostRingPoints, part.count + 1);
            regionPoints += part.count + 1;
            for (int32_t j = 0; j < part.count; ++j) {
                double x = part.points[2 * j], y = part.points[2 * j + 1];
                pass->xmin = std::min(pass->xmin, x);
                pass->xmax = std::max(pass->xmax, x);
                pass->ymin = std::min(pass->ymin, y);
                pass->ymax = std::max(pass->ymax, y);
            }
        }
        pass->mostRegionPoints = std::max(pass->mostRegionPoints, regionPoints);
        if (run.outputKind == kNumeric) {
            double v = RegionValue(run, attributes);
            if (v < pass->low)
                pass->low = v;
            if (v > pass->high)
                pass->high = v;
        } else {
            uint16_t index = 0;
            if (ApiErrorCode r = ClassOf(ClassName(run, attributes, row), region, pass, &index))
                return r;
            pass->regionClass.push_back(index);
        }
    }
    return pass->regions == 0 ? kNoRegion : 0;
}

struct GridBox {
    double xmin, xmax, ymin, ymax;
    int32_t cols, rows;
    terra::NodeFrame frame;
};

GridBox BoxAround(const FirstPass &pass, double c) {
    GridBox box{};
    box.xmin = (std::floor(pass.xmin / c) - 2) * c;
    box.xmax = (std::ceil(pass.xmax / c) + 2) * c;
    box.ymin = (std::floor(pass.ymin / c) - 2) * c;
    box.ymax = (std::ceil(pass.ymax / c) + 2) * c;
    box.frame = terra::NodeFrame::ForBox(box.xmin, box.xmax, box.ymin, box.ymax, c, 0, 0);
    const terra::NodeFrame &f = box.frame;
    double cols = std::trunc(std::ceil((f.xmax - f.xmin) / f.spacing + 0.1));
    double rows = std::trunc(std::ceil((f.ymax - f.ymin) / f.spacing + 0.1));
    // Grids count rows and columns in 16 bits.
    box.cols = cols >= 1 && cols <= 65535 ? static_cast<int32_t>(cols) : 0;
    box.rows = rows >= 1 && rows <= 65535 ? static_cast<int32_t>(rows) : 0;
    box.frame.cols = box.cols;
    box.frame.rows = box.rows;
    return box;
}

ApiErrorCode CreateOutput(const Run &run, const FirstPass &pass, const GridBox &box,
                          const char *coordSys, terra::OutputGrid *grid) {
    if (run.outputKind == kNumeric) {
        if (ApiErrorCode r = grid->Create(run.outputName.c_str(), coordSys, box.xmin, box.xmax,
                                          box.ymin, box.ymax, static_cast<uint16_t>(box.cols),
                                          static_cast<uint16_t>(box.rows), OV_GRID_NUMERIC, 0,
                                          run.description.c_str()))
            return r;
        double low = pass.low, high = pass.high;
        if (low == high) {
            if (low == 0) {
                low = -1e-5;
                high = 1e-5;
            } else if (low > 0) {
                low = pass.low * (1 - kFlatRange);
                high = pass.high * (1 + kFlatRange);
            } else {
                low = pass.low * (1 + kFlatRange);
                high = pass.high * (1 - kFlatRange);
            }
        }
        NumericGridInfo *info = grid->Get()->numericInfo;
        info->zMin = static_cast<float>(low);
        info->zMax = static_cast<float>(high);
        info->zUnitsCode = run.zUnitsCode;
        if (info->zUnitsText)
            std::snprintf(info->zUnitsText, OV_Z_UNITS_CAPACITY, "%s", run.zUnitsName.c_str());
        return 0;
    }
    auto highest = static_cast<uint32_t>(pass.classes.size() - 1);
    uint8_t dataKind = highest <= 255 ? 2 : 0;
    if (ApiErrorCode r =
            grid->Create(run.outputName.c_str(), coordSys, box.xmin, box.xmax, box.ymin, box.ymax,
                         static_cast<uint16_t>(box.cols), static_cast<uint16_t>(box.rows),
                         OV_GRID_CLASSIFIED, dataKind, run.description.c_str()))
        return r;
    for (uint32_t i = 1; i <= highest; ++i) {
        const ClassEntryInMemory &e = pass.classes[i];
        uint16_t index = 0;
        uint32_t colour =
            e.red | (static_cast<uint32_t>(e.green) << 8) | (static_cast<uint32_t>(e.blue) << 16);
        if (ApiErrorCode r = ovAddGRCDictItem(grid->Get(), &index, e.label.c_str(), 0.0, colour))
            return r;
    }
    return 0;
}

// One table row of the second pass: the region's rings as read, then its spans.
struct RegionJob {
    int32_t row = 0;
    bool region = false; // the row holds a region
    float value = 0;
    uint16_t classIndex = 0;
    ApiErrorCode code = 0; // of copying or rasterising the rings
    bool anyCrossing = false;
    int32_t firstRow = 0, lastRow = -1;
    terra::RegionRings rings;
    terra::SpanTable spans;
};

// The region's spans and the grid rows they may lie on; none when it meets no row line.
void RasteriseRegion(const GridBox &box, RegionJob *job) {
    const terra::NodeFrame &frame = box.frame;
    terra::RegionRings *rings = &job->rings;
    job->anyCrossing = false;
    if (job->code || rings->RingCount() == 0)
        return;
    terra::NormaliseRings(frame, RegionBuild::kNewGrid, rings);
    if ((job->code = terra::PrepareRings(rings, RegionBuild::kNewGrid)))
        return;
    terra::OrderRingsByArea(rings);
    terra::ClassifyRings(rings);
    if ((job->code = terra::BuildSpanTable(*rings, frame, RegionBuild::kNewGrid, &job->spans,
                                           &job->anyCrossing)))
        return;
    if (!job->anyCrossing)
        return;
    double top = -HUGE_VAL, bottom = HUGE_VAL;
    for (const terra::RingInfo &info : rings->info) {
        top = std::max(top, info.ymax);
        bottom = std::min(bottom, info.ymin);
    }
    job->firstRow =
        static_cast<int32_t>(std::max(0.0, std::floor((frame.ymax - top) / frame.spacing)));
    job->lastRow = static_cast<int32_t>(std::min(static_cast<double>(frame.rows - 1),
                                                 std::ceil((frame.ymax - bottom) / frame.spacing)));
}

// Writes one span of nodes straight into the grid.
ApiErrorCode WriteSpan(const RegionJob &job, bool numeric, uint16_t row, uint16_t first,
                       uint16_t count, std::vector<float> *values, std::vector<uint16_t> *indices,
                       GridHeader *grid) {
    if (numeric) {
        std::fill(values->begin(), values->begin() + count, job.value);
        return ovWriteGRDRow(grid, row, first, count, values->data());
    }
    std::fill(indices->begin(), indices->begin() + count, job.classIndex);
    return ovWriteGRCRow(grid, row, first, count, indices->data());
}

// Where the spans go: into the grid's rows in memory while they fit (merge), else straight
// into the grid. Either way the nodes end as the spans written one by one in order leave them.
struct SpanSink {
    bool numeric = true;
    std::vector<float> values;
    std::vector<uint16_t> indices;
    GridHeader *grid = nullptr;
    std::unique_ptr<terra::GridRowMerge> merge;

    // firstSpan: the region's first span, written through the grid library at once.
    ApiErrorCode Put(const RegionJob &job, uint16_t row, uint16_t first, uint16_t count,
                     bool firstSpan) {
        if (merge) {
            try {
                return numeric ? merge->SetValue(row, first, count, job.value, firstSpan)
                               : merge->SetIndex(row, first, count, job.classIndex, firstSpan);
            } catch (const std::bad_alloc &) {
                // No room for another row: what is merged goes to the file, the rest straight.
                const ApiErrorCode flushed = merge->Flush();
                merge.reset();
                if (flushed)
                    return flushed;
            }
        }
        return WriteSpan(job, numeric, row, first, count, &values, &indices, grid);
    }
    ApiErrorCode Finish() { return merge ? merge->Flush() : 0; }
};

// Writes one region's nodes. 0 also when the region meets no row line.
ApiErrorCode WriteRegion(const RegionJob &job, SpanSink *sink) {
    if (job.code)
        return job.code;
    if (!job.anyCrossing)
        return 0;
    const terra::SpanTable *spans = &job.spans;
    bool firstSpan = true;
    for (int32_t row = job.firstRow; row <= job.lastRow; ++row) {
        for (int32_t k = 0; k < spans->SpanCount(row); ++k) {
            int32_t s = spans->Start(row, k), e = spans->End(row, k);
            if (s > e) {
                if (s == e + 1)
                    s = e;
                else
                    std::swap(s, e);
            }
            if (e == s)
                continue;
            if (ApiErrorCode written =
                    sink->Put(job, static_cast<uint16_t>(row), static_cast<uint16_t>(s),
                              static_cast<uint16_t>(e - s), firstSpan))
                return written;
            firstSpan = false;
        }
    }
    return 0;
}

std::string ColumnName(const Run &run, TableHandle table) {
    int32_t count = 0;
    TableColumnCount(table, &count);
    if (count <= 0)
        return "";
    std::vector<ColumnDescriptor> columns(static_cast<size_t>(count));
    TableColumnInfo(table, columns.data());
    if (run.column > count)
        return "";
    // Below 1 the values came from the first column, or the classes from the row numbers.
    if (run.column < 1)
        return run.outputKind == kNumeric ? columns[0].name : "RowID";
    return columns[static_cast<size_t>(run.column - 1)].name;
}

// The metadata pairs in their order; 0, or the result of the first pair refused.
ApiErrorCode Describe(const Run &run, const std::string &columnName, terra::OutputGrid *grid) {
    char date[32];
    const char *user = getenv("USERNAME");
    const struct {
        int32_t key;
        const char *value;
    } pairs[] = {{1, "Region To Grid (2.1)"},
                 {4, run.tablePath.c_str()},
                 {5, columnName.c_str()},
                 {2, terra::DateText(date)},
                 {3, user ? user : ""}};
    for (const auto &pair : pairs)
        if (ApiErrorCode r = grid->Describe(ovApiGetString(pair.key), pair.value))
            return r;
    return 0;
}

ApiErrorCode RegionToGrid(const Run &run) {
    if (run.tablePath.empty() || run.outputName.empty() ||
        (run.outputKind != kNumeric && run.outputKind != kClassified) ||
        !(run.cellSize > 0 && std::isfinite(run.cellSize)))
        return kBadArgument;
    terra::OpenTable table(run.tablePath.c_str(), kTableModeRead);
    if (!table)
        return terra::TableFailure();
    int32_t rows = 0;
    TableRowCount(table.Get(), &rows);
    static thread_local char attributes[kMIAttrStrSize];

    FirstPass pass;
    if (ApiErrorCode r = ReadFirstPass(run, table.Get(), rows, attributes, &pass))
        return r;

    // The largest region's rings must fit before anything is written; the first job keeps
    // them.
    terra::RegionRings rings;
    try {
        rings.points.reserve(2 * static_cast<size_t>(pass.mostRegionPoints));
        rings.first.reserve(static_cast<size_t>(pass.mostRings));
        rings.count.reserve(static_cast<size_t>(pass.mostRings));
        rings.info.reserve(static_cast<size_t>(pass.mostRings));
        rings.order.reserve(static_cast<size_t>(pass.mostRings));
        rings.scratch.reserve(2 * static_cast<size_t>(pass.mostRingPoints));
    } catch (const std::bad_alloc &) {
        return kRingMemory;
    }
    GridBox box = BoxAround(pass, run.cellSize);
    if (box.cols == 0 || box.rows == 0)
        return kBadArgument;

    CoordStruct cs{};
    if (!TableCoordSys(table.Get(), &cs))
        return terra::TableFailure();
    char coordSys[256] = "";
    CoordStruct2CoordString(&cs, coordSys);

    SpanSink sink;
    sink.numeric = run.outputKind == kNumeric;
    try {
        if (sink.numeric)
            sink.values.resize(static_cast<size_t>(box.cols));
        else
            sink.indices.resize(static_cast<size_t>(box.cols));
    } catch (const std::bad_alloc &) {
        return kRowBufferMemory;
    }

    terra::OutputGrid grid;
    if (ApiErrorCode r = CreateOutput(run, pass, box, coordSys, &grid))
        return r;
    sink.grid = grid.Get();
    // A row written once costs about what one span written alone does.
    if (terra::GridRowMerge::Fits(static_cast<uint32_t>(box.rows), static_cast<uint32_t>(box.cols)))
        sink.merge = std::make_unique<terra::GridRowMerge>(sink.grid, sink.numeric);

    // The second pass in batches of rows: the calling thread reads a batch and copies its
    // regions' rings, the row pool rasterises them, and the calling thread reports progress
    // and writes the spans row by row in table order, so later regions overwrite earlier
    // ones, and codes and progress come, as in a pass row by row.
    const unsigned threads = win::RowThreads();
    const size_t jobBytes =
        static_cast<size_t>(box.rows) * 6 + 16 * static_cast<size_t>(pass.mostRegionPoints) + 1;
    const int32_t batch = static_cast<int32_t>(
        std::clamp<size_t>(kBatchBytes / jobBytes, 2 * size_t{threads}, kMostBatchRows));
    std::vector<RegionJob> jobs(static_cast<size_t>(std::min(batch, std::max(rows, 1))));
    jobs[0].rings = std::move(rings);
    const bool numeric = run.outputKind == kNumeric;
    PassProgress progress(run.progress, 50);
    size_t region = 0;
    ApiErrorCode result = 0;
    for (int32_t first = 1; first <= rows && result == 0; first += batch) {
        const int32_t count = std::min(batch, rows - first + 1);
        for (int32_t j = 0; j < count; ++j) {
            RegionJob &job = jobs[static_cast<size_t>(j)];
            job.row = first + j;
            TableObject object;
            job.region = TableReadRow(table.Get(), job.row, attributes, &object) &&
                         object.kind == kObjectRegion;
            if (!job.region)
                continue;
            ++region;
            job.value = numeric ? static_cast<float>(RegionValue(run, attributes)) : 0.0f;
            job.classIndex = numeric ? 0 : pass.regionClass[region];
            job.code = terra::CopyRegionRings(object.region, RegionBuild::kNewGrid, &job.rings);
        }
        // A few rows a pool job: handing a job over costs more than writing one region.
        const auto rowsOf = [count](uint32_t part) {
            const int32_t first = static_cast<int32_t>(part) * kRowsPerJob;
            return std::pair{first, std::min(count, first + kRowsPerJob)};
        };
        win::RunRows(
            static_cast<uint32_t>((count + kRowsPerJob - 1) / kRowsPerJob), threads,
            [&](uint32_t part, unsigned, unsigned) {
                const auto [begin, end] = rowsOf(part);
                for (int32_t j = begin; j < end; ++j) {
                    RegionJob &job = jobs[static_cast<size_t>(j)];
                    if (job.region)
                        RasteriseRegion(box, &job);
                }
            },
            [&](uint32_t part, unsigned) {
                const auto [begin, end] = rowsOf(part);
                for (int32_t j = begin; j < end; ++j) {
                    const RegionJob &job = jobs[static_cast<size_t>(j)];
                    if (!progress.Report(job.row, rows)) {
                        result = kCancelled;
                        return false;
                    }
                    if (job.region && (result = WriteRegion(job, &sink)))
                        return false;
                }
                return true;
            });
    }
    if (result == 0)
        result = sink.Finish();
    if (result)
        return result;

    std::string columnName = ColumnName(run, table.Get());
    if (ApiErrorCode r = grid.Finish())
        return r;
    // A grid whose description was refused is taken away again, .tab and all.
    return Describe(run, columnName, &grid);
}

ApiErrorCode RegionToGridCall(const char *tablePath, int32_t column, const char *outputName,
                              double cellSize, const char *description, int32_t outputKind,
                              uint8_t zUnitsCode, const char *zUnitsName,
                              ProgressCallback progress) {
    ApiErrorCode result = 0;
    try {
        Run run;
        run.tablePath = Bounded(tablePath, 259);
        run.column = column;
        run.outputName = Bounded(outputName, 259);
        run.cellSize = cellSize;
        run.description = Bounded(description, OV_DESCRIPTION_CAPACITY);
        run.outputKind = outputKind;
        run.zUnitsCode = zUnitsCode;
        run.zUnitsName = Bounded(zUnitsName, OV_Z_UNITS_CAPACITY - 1);
        run.progress = progress;
        result = RegionToGrid(run);
    } catch (const std::bad_alloc &) {
        result = OV_API_ERROR(OV_ERR_MEMORY);
    }
    return result ? Fail(result) : 0;
}

} // namespace

extern "C" BVTERRA_API ApiErrorCode ovRegionToGridVarA(const char *tablePath, int32_t column,
                                                       const char *outputName, double cellSize,
                                                       const char *description, int32_t outputKind,
                                                       uint8_t zUnitsCode, const char *zUnitsName,
                                                       ProgressCallback progress) {
    return RegionToGridCall(tablePath, column, outputName, cellSize, description, outputKind,
                            zUnitsCode, zUnitsName, progress);
}
BVTERRA_TWIN(ovRegionToGridVarAStdCall, ovRegionToGridVarA)

extern "C" BVTERRA_API ApiErrorCode ovRegionToGrid(const char *tablePath, int32_t column,
                                                   const char *outputName, double cellSize,
                                                   const char *description, int32_t outputKind,
                                                   uint8_t zUnitsCode, const char *zUnitsName) {
    return RegionToGridCall(tablePath, column, outputName, cellSize, description, outputKind,
                            zUnitsCode, zUnitsName, nullptr);
}
BVTERRA_TWIN(ovRegionToGridStdCall, ovRegionToGrid)
