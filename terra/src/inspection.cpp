// Inspection: grid values written into the rows of a host table. Point inspection gives each
// point the value of every grid there; line inspection gives each line statistics of every
// grid sampled along it; region inspection statistics of every grid inside each region.
// ovLineStats is the statistics of one line.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "line_vertices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace {

constexpr ApiErrorCode kNoColumns = OV_API_ERROR(0x119);
constexpr ApiErrorCode kNotOpened = OV_API_ERROR(OV_ERR_OPEN);
constexpr ApiErrorCode kPutFailed = OV_API_ERROR(0x1DF);
constexpr ApiErrorCode kTooFewVertices = OV_API_ERROR(0x154);
constexpr ApiErrorCode kNoLines = OV_API_ERROR(0x15C);
constexpr ApiErrorCode kNoRegions = OV_API_ERROR(0x15A);
constexpr ApiErrorCode kNoMemory = OV_API_ERROR(OV_ERR_MEMORY);
constexpr ApiErrorCode kCancelled = OV_CODE_CANCELLED;
constexpr ApiErrorCode kBadArgument = OV_API_ERROR(OV_ERR_INVALID);
// Size in bytes of the one attribute buffer that TablePass uses for every row.
constexpr size_t kRowBuffer = 4000;
// The float constant widened to double, which is not the same number as the double literal -1e37.
// ovLineStats puts it in the fields that have no value.
constexpr double kNone = static_cast<double>(-1e37f);

bool IsPoint(uint8_t kind) {
    return kind == kObjectPoint || kind == kObjectFontPoint || kind == kObjectCustomPoint;
}
bool IsLine(uint8_t kind) {
    return kind == kObjectLine || kind == kObjectPolyline || kind == kObjectMultiPolyline;
}

// The table, closed and opened again around the statistics calls that open it themselves.
class Table {
public:
    explicit Table(const char *path) : path_(path) {}
    ~Table() { Close(); }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    // The old handle is overwritten without being closed, so Close has to come first when the
    // table is already open.
    bool Open() {
        handle_ = TableOpen(path_, kTableModeReadWrite);
        return handle_ != 0;
    }
    // Resetting the handle to 0 makes a second Close do nothing, so the destructor can follow an
    // explicit Close.
    void Close() {
        if (handle_)
            TableClose(handle_);
        handle_ = 0;
    }
    TableHandle Get() const { return handle_; }
    const char *Path() const { return path_; }

private:
    // Borrowed from the caller; the string must outlive this object, because Open uses it again
    // each time.
    const char *path_;
    TableHandle handle_ = 0;
};

// Each caller comes here directly after the table call that failed, before it makes another one.
ApiErrorCode TableFailed() {
    return terra::Fail(terra::TableFailure());
}

// Fills the chosen columns of one taken row in attributes: 0, or the failure that ends the
// call.
using RowFiller = std::function<ApiErrorCode(Table &, int32_t row, char *attributes)>;

// The pass over every row shared by the three inspections. taken counts the rows whose
// object the operation takes.
ApiErrorCode TablePass(Table &table, bool clear, const std::function<bool(uint8_t)> &takes,
                       const RowFiller &fill, ProgressCallback progress, int32_t *taken) {
    // The early returns below leave the table open, and the destructor of the caller's Table
    // closes it.
    if (!table.Open())
        return TableFailed();
    int32_t columns = 0;
    TableColumnCount(table.Get(), &columns);
    if (columns <= 0)
        return terra::Fail(kNoColumns);
    int32_t rows = 0;
    TableRowCount(table.Get(), &rows);
    std::vector<char> attributes;
    try {
        attributes.assign(kRowBuffer, 0);
    } catch (const std::bad_alloc &) {
        return terra::Fail(kNoMemory);
    }
    int32_t last = 0;
    *taken = 0;
    // Table rows are numbered from 1, so the last one equals the row count.
    for (int32_t row = 1; row <= rows; ++row) {
        // With clear set, nothing of the previous row can remain in the buffer when this row is
        // read.
        if (clear)
            std::fill(attributes.begin(), attributes.end(), 0);
        TableObject object{};
        // A row that cannot be read is passed over without an error, and it neither counts as
        // taken nor reports progress.
        if (!TableReadRowSized(table.Get(), row, attributes.data(),
                               static_cast<int32_t>(kRowBuffer), &object))
            continue;
        if (takes(object.kind)) {
            ++*taken;
            // fill may close and reopen the table, so the handle is asked for again after it and
            // never kept in a local variable. A failure ends the pass before this row is written,
            // but after the earlier rows have been.
            if (ApiErrorCode rc = fill(table, row, attributes.data()))
                return rc;
            if (!TableWriteRow(table.Get(), row, attributes.data(), nullptr))
                return TableFailed();
        }
        // The product is taken in 64 bits because 100 times a row number passes the 32-bit limit
        // above row 21,474,836. The callback runs only when the whole percentage rises: with 250
        // rows, rows 1 and 2 give 0 and row 3 brings the first call, with 1.
        const auto p = static_cast<int32_t>(int64_t{100} * row / rows);
        if (p > last) {
            last = p;
            // A callback that returns 0 cancels the pass; the current row and those before it have
            // already been handed to TableWriteRow.
            if (progress && progress(p) == 0)
                return terra::Fail(kCancelled);
        }
    }
    table.Close();
    return 0;
}

ApiErrorCode PointInspection(const char *tablePath, const int32_t *columns, uint16_t gridCount,
                             GridHeader **grids, double noValue, ProgressCallback progress) {
    // The arrays may be null only when gridCount is 0.
    if (!tablePath || (gridCount > 0 && (!columns || !grids)))
        return terra::Fail(kBadArgument);
    std::vector<CoordStruct> systems;
    try {
        systems.resize(gridCount);
    } catch (const std::bad_alloc &) {
        return terra::Fail(kNoMemory);
    }
    // The coordinate systems are converted once, before the pass, and not again for each row. A
    // null grid or one without a system is refused here, before the table is opened.
    for (uint16_t g = 0; g < gridCount; ++g) {
        if (!grids[g] || !grids[g]->coordSys)
            return terra::Fail(kBadArgument);
        ovCoordString2CoordStruct(grids[g]->coordSys, &systems[g]);
    }
    Table table(tablePath);
    auto fill = [&](Table &t, int32_t row, char *attributes) -> ApiErrorCode {
        // TablePass has already read the row's attributes. For each grid the same row is read
        // again with a null attribute buffer, just to get the point in that grid's coordinate
        // system, so the read system must be set first. If this second read fails, the column for
        // the grid keeps its content.
        for (uint16_t g = 0; g < gridCount; ++g) {
            GridHeader *grid = grids[g];
            if (!TableSetReadCoordSys(t.Get(), &systems[g]))
                return TableFailed();
            TableObject object{};
            if (!TableReadRow(t.Get(), row, nullptr, &object))
                continue;
            int32_t kind = 0;
            double value = 0;
            const char *text = nullptr;
            ovGetGridValue(object.point.x, object.point.y, grid, &kind, &value, &text);
            // A point without a value gets a text in a classified grid's column and noValue in the
            // column of any other grid.
            const bool classified = grid->gridType == OV_GRID_CLASSIFIED;
            switch (kind) {
            case OV_VALUE_NUMBER:
                ovPutdValueToMIAttrStr(attributes, columns[g], value);
                break;
            case OV_VALUE_CLASS:
                ovPutStrValueToMIAttrStr(attributes, columns[g], text ? text : "");
                break;
            case OV_VALUE_OUTSIDE:
            case OV_VALUE_NULL:
                if (classified)
                    ovPutStrValueToMIAttrStr(attributes, columns[g],
                                             kind == OV_VALUE_OUTSIDE ? "Off Grid" : "Null");
                else
                    ovPutdValueToMIAttrStr(attributes, columns[g], noValue);
                break;
            default: // an invalid class index: the field stays as read
                break;
            }
        }
        return 0;
    };
    int32_t taken = 0;
    // The count of taken rows is not looked at, so a table without points returns 0, whereas line
    // and region inspection report an error when no row fits.
    return TablePass(table, false, IsPoint, fill, progress, &taken);
}

// Turns a caller's statistic code into a field of the result. An unlisted code clears known, and
// the caller then leaves that column alone. The numbering is not shared with RegionField: code 4
// is the range here and the median there, and code 6 is the middle value here and the range there.
double LineField(const LineStatistics &s, uint16_t code, bool *known) {
    *known = true;
    switch (code) {
    case 1: return s.minimum;
    case 2: return s.maximum;
    case 3: return s.mean;
    case 4: return s.range;
    case 5: return s.startValue;
    case 6: return s.middleValue;
    case 7: return s.endValue;
    default: *known = false; return 0;
    }
}

// Works as LineField does, with codes 1 to 11 in a numbering of its own.
double RegionField(const RegionStatistics &s, uint16_t code, bool *known) {
    *known = true;
    switch (code) {
    case 1: return s.minimum;
    case 2: return s.maximum;
    case 3: return s.mean;
    case 4: return s.median;
    case 5: return s.count;
    case 6: return s.range;
    case 7: return s.coefficientOfVariation;
    case 8: return s.standardDeviation;
    case 9: return s.volume;
    case 10: return s.percentNull;
    case 11: return s.sum;
    default: *known = false; return 0;
    }
}

// The grids' files kept open for the samples of line inspection, and closed after it.
class KeptFiles {
public:
    KeptFiles(GridHeader **grids, uint16_t count) : grids_(grids), count_(count) {}
    // Closes each handle above 2 and sets it to 0, including one that was open before Open was
    // called, so the grids come back without an open file. It also runs after a failed Open and
    // then closes the files opened up to that point.
    ~KeptFiles() {
        for (uint16_t g = 0; g < count_; ++g)
            if (grids_[g] && grids_[g]->fileHandle > 2) {
                ::close(static_cast<int>(grids_[g]->fileHandle));
                grids_[g]->fileHandle = 0;
            }
    }
    KeptFiles(const KeptFiles &) = delete;
    KeptFiles &operator=(const KeptFiles &) = delete;
    bool Open() {
        for (uint16_t g = 0; g < count_; ++g) {
            GridHeader *grid = grids_[g];
            // A handle above 2 counts as open already. This also covers a grid listed twice: the
            // second entry finds the handle set by the first and opens nothing.
            if (grid->fileHandle > 2)
                continue;
            const int fd = grid->path ? ::open(grid->path, O_RDONLY | O_CLOEXEC) : -1;
            if (fd < 0)
                return false;
            grid->fileHandle = fd;
        }
        return true;
    }

private:
    GridHeader **grids_;
    uint16_t count_;
};

// The shared body of line and region inspection: compute yields the statistics of one row on one
// grid, and field picks a number from them by code. TablePass supplies the rows and writes each
// back once all grids have filled their columns.
template <typename Stats, typename Compute, typename Field>
ApiErrorCode StatisticsInspection(const char *tablePath, const int32_t *columns,
                                  uint16_t gridCount, GridHeader **grids, uint16_t statCount,
                                  const uint16_t *codes, bool (*takes)(uint8_t), Compute compute,
                                  Field field, ApiErrorCode none, ProgressCallback progress) {
    Table table(tablePath);
    auto fill = [&](Table &t, int32_t row, char *attributes) -> ApiErrorCode {
        for (uint16_t g = 0; g < gridCount; ++g) {
            // compute opens the table by its path itself, so this one is closed around the call.
            // The row's attributes survive because they sit in TablePass's buffer.
            t.Close();
            Stats stats{};
            // One failing row ends the whole inspection; a line with fewer than two vertices, for
            // instance, does so with kTooFewVertices. ovLineStats returns its codes without
            // calling terra::Fail, so that happens here.
            if (ApiErrorCode rc = compute(row, grids[g], &stats))
                return terra::Fail(rc);
            if (!t.Open())
                return TableFailed();
            for (uint16_t s = 0; s < statCount; ++s) {
                bool known = false;
                const double value = field(stats, codes[s], &known);
                if (!known)
                    continue;
                // The columns are laid out grid by grid: with 3 statistics, the third one of the
                // second grid uses columns[1 * 3 + 2], which is columns[5]. A skipped unknown code
                // still takes up its place.
                if (ovPutdValueToMIAttrStr(attributes, columns[size_t{g} * statCount + s],
                                           value) != 0)
                    return terra::Fail(kPutFailed);
            }
        }
        return 0;
    };
    int32_t taken = 0;
    if (ApiErrorCode rc = TablePass(table, true, takes, fill, progress, &taken))
        return rc;
    // The error in none is given only when no row had a fitting object; with at least one, the
    // result is 0.
    return taken == 0 ? terra::Fail(none) : 0;
}

// Checks what both inspections share before a file or table is opened. columns is needed only when
// there are both grids and statistics, and a null entry in grids is refused because later code
// dereferences it.
bool Arguments(const char *tablePath, const int32_t *columns, uint16_t gridCount,
               GridHeader **grids, uint16_t statCount, const uint16_t *codes) {
    if (!tablePath || (gridCount > 0 && !grids) || (statCount > 0 && !codes) ||
        (gridCount > 0 && statCount > 0 && !columns))
        return false;
    for (uint16_t g = 0; g < gridCount; ++g)
        if (!grids[g])
            return false;
    return true;
}

} // namespace

extern "C" {

BVTERRA_API ApiErrorCode ovLineStats(const char *tablePath, int32_t row, uint32_t sampleCount,
                                     GridHeader *grid, LineStatistics *statistics) {
    if (!tablePath || !grid || !grid->coordSys || !statistics || sampleCount == 0)
        return kBadArgument;
    std::vector<terra::LineVertex> vertices;
    CoordStruct system;
    if (ApiErrorCode rc = terra::ReadLineVertices(tablePath, row, &vertices, &system))
        return rc;
    if (vertices.size() < 2)
        return kTooFewVertices;
    auto count = static_cast<int32_t>(vertices.size());
    // The vertices are passed on as a flat x, y, x, y array, which works only while a vertex is
    // exactly two doubles without padding.
    static_assert(sizeof(terra::LineVertex) == 2 * sizeof(double));
    auto *xy = reinterpret_cast<double *>(vertices.data());
    // Moves the vertices in place from the table's coordinate system to the grid's, so that the
    // samples are taken at the right spots.
    if (ApiErrorCode rc = ovReProjectPoints(&count, xy, nullptr, grid->coordSys, &system, nullptr))
        return rc;
    std::vector<XSectionSample> samples;
    try {
        // Widening before adding 1 keeps the largest sampleCount, 4294967295, from wrapping to a
        // size of 0.
        samples.resize(size_t{sampleCount} + 1);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    // n goes in by address as the wanted number, and everything after the call counts with n
    // instead of sampleCount.
    uint32_t n = sampleCount;
    if (ApiErrorCode rc = ovXSection(grid, &count, xy, &n, samples.data()))
        return rc;

    // The result is built in a local copy and handed over at the end, so a failure leaves the
    // caller's structure untouched. If no sample has a value, these starting numbers are the
    // answer: 100 percent null, a minimum of 1e37 and -1e37 in the other fields set here.
    LineStatistics s;
    s.percentNull = 100;
    s.minimum = static_cast<double>(1e37f);
    s.maximum = s.mean = s.range = s.startValue = s.middleValue = s.endValue = kNone;
    s.minimumX = s.minimumY = s.maximumX = s.maximumY = kNone;
    double sum = 0;
    uint32_t counted = 0;
    size_t lowest = 0, highest = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const XSectionSample sample = samples[i];
        // Written as a negated comparison so that NaN is left out together with the null values at
        // or below -1e37.
        if (!(sample.value > -1e37f))
            continue;
        // Both tests are made for each sample, since the first valued one has to set the minimum
        // and the maximum. The strict comparisons keep the first position among equal values.
        if (sample.value < s.minimum) {
            s.minimum = sample.value;
            lowest = i;
        }
        if (sample.value > s.maximum) {
            s.maximum = sample.value;
            highest = i;
        }
        sum += sample.value;
        ++counted;
    }
    // For samples 5, 9, null, 9, 2 the count is 4 of 5, so percentNull is 20, the mean 6.25 and
    // the range 7, with the maximum placed at the second sample. Start, middle and end go by
    // position: the middle is samples[5 / 2], the null one, and is passed on as it is.
    if (counted > 0) {
        s.percentNull = static_cast<double>(n - counted) / n * 100;
        s.mean = sum / counted;
        s.range = s.maximum - s.minimum;
        s.startValue = samples[0].value;
        s.middleValue = samples[n / 2].value;
        s.endValue = samples[n - 1].value;
        s.minimumX = samples[lowest].x;
        s.minimumY = samples[lowest].y;
        s.maximumX = samples[highest].x;
        s.maximumY = samples[highest].y;
    }
    *statistics = s;
    return 0;
}

BVTERRA_API ApiErrorCode ovPointInspectionVarA(const char *tablePath, const int32_t *columns,
                                               uint16_t gridCount, GridHeader **grids,
                                               double noValue, ProgressCallback progress) {
    return PointInspection(tablePath, columns, gridCount, grids, noValue, progress);
}

BVTERRA_API ApiErrorCode ovPointInspection(const char *tablePath, const int32_t *columns,
                                           uint16_t gridCount, GridHeader **grids,
                                           ProgressCallback progress) {
    // Points off the grid or on a null cell get 0 in a numeric column. A caller that must tell
    // them from a real 0 uses ovPointInspectionVarA with another noValue.
    return PointInspection(tablePath, columns, gridCount, grids, 0, progress);
}

BVTERRA_API ApiErrorCode ovLineInspection(const char *tablePath, const int32_t *columns,
                                          uint16_t gridCount, GridHeader **grids,
                                          uint16_t statCount, const uint16_t *codes,
                                          uint32_t sampleCount, ProgressCallback progress) {
    if (!Arguments(tablePath, columns, gridCount, grids, statCount, codes) || sampleCount == 0)
        return terra::Fail(kBadArgument);
    // Declared before the pass so that the files stay open across all rows and are closed on every
    // way out, cancelling included.
    KeptFiles files(grids, gridCount);
    if (!files.Open())
        return terra::Fail(kNotOpened);
    auto compute = [&](int32_t row, GridHeader *grid, LineStatistics *stats) {
        return ovLineStats(tablePath, row, sampleCount, grid, stats);
    };
    return StatisticsInspection<LineStatistics>(tablePath, columns, gridCount, grids, statCount,
                                                codes, IsLine, compute, LineField, kNoLines,
                                                progress);
}

BVTERRA_API ApiErrorCode ovRegionInspection(const char *tablePath, const int32_t *columns,
                                            uint16_t gridCount, GridHeader **grids,
                                            uint16_t statCount, const uint16_t *codes,
                                            ProgressCallback progress) {
    if (!Arguments(tablePath, columns, gridCount, grids, statCount, codes))
        return terra::Fail(kBadArgument);
    auto compute = [&](int32_t row, GridHeader *grid, RegionStatistics *stats) {
        return ovRegionStats(tablePath, row, grid, stats, nullptr);
    };
    auto isRegion = [](uint8_t kind) { return kind == kObjectRegion; };
    // The unary plus turns the lambda, which captures nothing, into the plain function pointer
    // that the parameter takes expects.
    return StatisticsInspection<RegionStatistics>(tablePath, columns, gridCount, grids, statCount,
                                                  codes, +isRegion, compute, RegionField,
                                                  kNoRegions, progress);
}

} // extern "C"

BVTERRA_TWIN(ovPointInspectionVarAStdCall, ovPointInspectionVarA)
BVTERRA_TWIN(ovPointInspectionStdCall, ovPointInspection)
BVTERRA_TWIN(ovLineStatsStdCall, ovLineStats)
BVTERRA_TWIN(ovLineInspectionStdCall, ovLineInspection)
BVTERRA_TWIN(ovRegionInspectionStdCall, ovRegionInspection)
