// The output grid's geometry, the temporary grid of normalised values between the
// interpolation and the output, and the numeric grid written from it (stage 99).
#include "natural_neighbour_run.h"

#include "bvcells/bvcells.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <span>

namespace blend::nn {

namespace {

constexpr size_t kOutputReadBytes = size_t{1} << 18;

using TmpFileNameFn = uint32_t (*)(char *);
using CheckForDiskSpaceFn = int32_t (*)(const char *, uint32_t);

std::string Field(const char *text, size_t size) {
    return std::string(text, strnlen(text, size));
}

double GridCount(double extent, double cell) {
    return std::trunc(std::ceil(extent / cell + 0.1));
}

} // namespace

float NullValue() {
    return std::bit_cast<float>(kNullBits);
}

void ComputeGridFrame(NaturalNeighbourRun *run) {
    const double u = run->cellSizeReal;
    double xmin, xmax, ymin, ymax, t = 0;
    if (run->hullMode == 1) {
        // The grown hull reaches at most this far from the data, between two corner steps.
        t = run->hullMarginReal / std::cos(run->cornerAngle / 2);
        xmin = run->dataXmin;
        xmax = run->dataXmax;
        ymin = run->dataYmin;
        ymax = run->dataYmax;
    } else {
        xmin = run->regionXmin;
        xmax = run->regionXmax;
        ymin = run->regionYmin;
        ymax = run->regionYmax;
        run->regionXmin = 1e37;
        run->regionXmax = -1e37;
        run->regionYmin = 1e37;
        run->regionYmax = -1e37;
    }
    const double x0 = std::floor((xmin - t) / u - 1.00001) * u;
    const double x1 = std::ceil((xmax + t) / u + 1.00001) * u;
    const double y0 = std::floor((ymin - t) / u - 1.00001) * u;
    const double y1 = std::ceil((ymax + t) / u + 1.00001) * u;
    run->gridX0 = (x0 - run->cx) / run->scale;
    run->gridX1 = (x1 - run->cx) / run->scale;
    run->gridY0 = (y0 - run->cy) / run->scale;
    run->gridY1 = (y1 - run->cy) / run->scale;
    const double columns = GridCount(run->gridX1 - run->gridX0, run->cellSize);
    const double rows = GridCount(run->gridY1 - run->gridY0, run->cellSize);
    const auto count = [](double n) {
        return n >= 0 && n <= 65535 ? static_cast<uint16_t>(n) : uint16_t{0};
    };
    run->gridColumns = count(columns);
    run->gridRows = count(rows);
    run->lastColumn = static_cast<uint16_t>(run->gridColumns - 1);
    run->lastRow = static_cast<uint16_t>(run->gridRows - 1);
    const double e = run->cellSize * 0.0001;
    run->nodeLowX = run->gridX0 - e;
    run->nodeLowY = run->gridY0 - e;
    run->nodeHighX = run->gridX0 + e;
    run->nodeHighY = run->gridY0 + e;
}

uint32_t CheckGridCounts(const NaturalNeighbourRun &run) {
    // A cell so small that the counts leave 16 bits (0 marks them) gives no grid.
    if (run.gridColumns < 2 || run.gridRows < 2)
        return kBadCellSize;
    return 0;
}

uint32_t CreateTemporaryGrid(NaturalNeighbourRun *run) {
    auto tmpFileName =
        reinterpret_cast<TmpFileNameFn>(win::GetProcAddress(run->gate, "ovGetTmpFileName"));
    auto checkForDiskSpace = reinterpret_cast<CheckForDiskSpaceFn>(
        win::GetProcAddress(run->gate, "ovCheckForDiskSpace"));
    if (!tmpFileName || !checkForDiskSpace)
        return run->result = kTempGridCreate;
    std::vector<char> name;
    try {
        name.assign(260, '\0');
    } catch (const std::bad_alloc &) {
        return run->result = kNameMemory;
    }
    tmpFileName(name.data());
    name.back() = '\0';
    run->tempGrid.name = name.data();

    const uint64_t values = uint64_t{run->gridColumns} * run->gridRows;
    const uint64_t bytes = std::min<uint64_t>(4 * values, std::numeric_limits<uint32_t>::max());
    if (checkForDiskSpace(name.data(), static_cast<uint32_t>(bytes)) == 0)
        return run->result = kDiskSpace;
    if (run->tempGrid.name.empty() || !(run->tempGrid.file = OpenRunFile(run->tempGrid.name, true)))
        return run->result = kTempGridCreate;

    std::vector<float> block;
    try {
        block.assign(kGridBlock, NullValue());
    } catch (const std::bad_alloc &) {
        return run->result = kNullBlockMemory;
    }
    for (uint64_t done = 0; done < values;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(values - done, kGridBlock));
        if (std::fwrite(block.data(), 4, count, run->tempGrid.file) != count)
            return run->result = kDiskSpace;
        done += count;
    }
    if (std::fflush(run->tempGrid.file) != 0)
        return run->result = kDiskSpace;
    return 0;
}

void GridValueRange(const NaturalNeighbourRun &run, double *zmin, double *zmax) {
    const float m = run.valueMin, big = run.valueMax;
    const float d = big - m;
    const float e = d * 0.00001f;
    const double r = run.valueRange, base = run.zmin;
    if (d != 0) {
        const double lo = r * static_cast<float>(m - e) + base;
        const double hi = r * static_cast<float>(big + e) + base;
        // A flat range widened below a negative value runs downward.
        *zmin = std::min(lo, hi);
        *zmax = std::max(lo, hi);
        return;
    }
    // One value everywhere: a band around it, as wide below a negative value as above a
    // positive one.
    const double v = r * m + base;
    const double w = v != 0 ? std::fabs(v) * 0.00001 : 0.00001;
    *zmin = v - w;
    *zmax = v + w;
}

uint32_t WriteOutputGrid(NaturalNeighbourRun *run, const char *outputGrid) {
    std::FILE *temp = run->tempGrid.file;
    if (!temp)
        return run->result = kTempGridCreate;
    std::rewind(temp);
    const double s = run->scale;
    const std::string description = Field(run->head.description, sizeof run->head.description);
    GridHeader *grid = nullptr;
    const uint16_t columns = run->gridColumns, rows = run->gridRows;
    if (ApiErrorCode code = ovCreateGrid(&grid, outputGrid, run->head.coordSys,
                                         s * run->gridX0 + run->cx, s * run->gridX1 + run->cx,
                                         s * run->gridY0 + run->cy, s * run->gridY1 + run->cy,
                                         columns, rows, OV_GRID_NUMERIC, 0, description.c_str()))
        return run->result = code;

    // The temporary grid is read a block of rows at a time.
    const size_t blockRows = std::clamp<size_t>(kOutputReadBytes / (4 * size_t{columns} + 1), 1,
                                                std::max<size_t>(rows, 1));
    std::vector<float> block;
    try {
        block.resize(blockRows * columns);
    } catch (const std::bad_alloc &) {
        ovCancelGridCreate(grid);
        return run->result = kOutputRowMemory;
    }
    double zmin, zmax;
    GridValueRange(*run, &zmin, &zmax);
    if (!(zmin <= zmax)) {
        // No node received a value: the grid library refuses the reversed range.
        ovCancelGridCreate(grid);
        return run->result = OV_API_ERROR(OV_ERR_Z_RANGE);
    }
    NumericGridInfo *info = grid->numericInfo;
    info->zMin = zmin;
    info->zMax = zmax;
    info->zUnitsCode = run->head.zUnitCode;
    if (info->zUnitsText) {
        const std::string units = Field(run->head.zUnitName, sizeof run->head.zUnitName);
        std::memset(info->zUnitsText, 0, OV_Z_UNITS_CAPACITY + 1);
        std::memcpy(info->zUnitsText, units.data(), std::min<size_t>(units.size(), 32));
    }

    const float null = NullValue();
    const double r = run->valueRange, base = run->zmin;
    size_t blockFirst = 0, blockHeld = 0; // the rows of the block: from, and how many read
    for (uint16_t y = 0; y < rows; ++y) {
        if (y >= blockFirst + blockHeld) {
            const size_t want = std::min<size_t>(blockRows, rows - size_t{y});
            const size_t got = std::fread(block.data(), 4, want * columns, temp);
            blockFirst = y;
            blockHeld = columns > 0 ? got / columns : want;
        }
        if (y >= blockFirst + blockHeld) {
            ovCancelGridCreate(grid);
            return run->result = kTempGridCreate;
        }
        float *const row = block.data() + (y - blockFirst) * size_t{columns};
        for (float &value : std::span<float>(row, columns)) {
            if (std::bit_cast<uint32_t>(value) == kNullBits || value <= null)
                continue;
            // Kept inside the grid's range, which single precision could leave by a step.
            float z = static_cast<float>(std::clamp(r * value + base, zmin, zmax));
            if (z < zmin)
                z = std::nextafter(z, std::numeric_limits<float>::infinity());
            if (z > zmax)
                z = std::nextafter(z, -std::numeric_limits<float>::infinity());
            value = z;
        }
        ovWriteGRDRow(grid, y, 0, columns, row);
    }
    if (ApiErrorCode code = ovFinishGridCreate(grid)) {
        ovCancelGridCreate(grid);
        return run->result = code;
    }
    std::fclose(temp);
    run->tempGrid.file = nullptr;
    return 0;
}

} // namespace blend::nn
