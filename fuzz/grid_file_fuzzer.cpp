// Grid files into the grid file library: the header read on its own, then the grid opened and
// read every way a caller reads it (decoded, raw, as colours, point values, histograms,
// dictionary classes, relief shading of a small grid) and closed.
#include "bvcells/bvcells.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Bounds that keep one input quick whatever size the header claims.
constexpr uint16_t kRowsRead = 4;
constexpr uint16_t kColumnsRead = 256;
constexpr uint32_t kCellsForWholeGridWork = 1 << 14;

// The records are packed: their fields are taken by value, never bound to references.
uint16_t Least(uint16_t a, uint16_t b) {
    return a < b ? a : b;
}

void ReadHeaderOnly(const std::string &path) {
    double xmin, xmax, ymin, ymax, zMin, zMax;
    uint16_t ncols, nrows;
    char coordSys[256], description[32], zUnits[32];
    ovGetGridInfo(path.c_str(), &xmin, &xmax, &ymin, &ymax, &zMin, &zMax, &ncols, &nrows, coordSys,
                  description, zUnits);
}

// The rows a display or an engine would read first: the top ones and the last.
std::vector<uint16_t> RowsToRead(const GridHeader &grid) {
    std::vector<uint16_t> rows;
    for (uint16_t r = 0; r < Least(grid.nrows, kRowsRead - 1); ++r)
        rows.push_back(r);
    if (grid.nrows > 0)
        rows.push_back(static_cast<uint16_t>(grid.nrows - 1));
    return rows;
}

void ReadCells(GridHeader *grid) {
    const uint16_t count = Least(grid->ncols, kColumnsRead);
    const bool numeric = grid->gridType == OV_GRID_NUMERIC;
    std::vector<uint8_t> out(size_t{count} * kRowsRead * 4);
    for (uint16_t row : RowsToRead(*grid)) {
        if (numeric)
            ovReadGRDRow(grid, row, 0, count, out.data());
        else
            ovReadGRCRow(grid, row, 0, count, out.data());
        ovReadGRXRow(grid, row, 0, count, out.data());
    }
    const uint16_t rows = Least(grid->nrows, kRowsRead);
    if (numeric)
        ovReadGRDBlock(grid, 0, 0, rows, count, out.data());
    else
        ovReadGRCBlock(grid, 0, 0, rows, count, out.data());

    // Stored codes of whole rows, at the grid's own width.
    std::vector<int32_t> codes(size_t{grid->ncols} * 2 + 1);
    ovGetRawNodeRow(grid, 0, codes.data());
    std::vector<uint8_t> raw(size_t{grid->ncols} * 2 * 4 + 1);
    const uint16_t two = Least(grid->nrows, 2);
    switch (grid->bytesPerValue) {
    case 1:
        ovGetRawNodeRows8(grid, 0, two, raw.data());
        break;
    case 2:
        ovGetRawNodeRows16(grid, 0, two, reinterpret_cast<uint16_t *>(raw.data()));
        break;
    case 4:
        ovGetRawNodeRows32(grid, 0, two, reinterpret_cast<uint32_t *>(raw.data()));
        break;
    }
    if (ovFastAccess(grid, 1) == 0) {
        uint32_t code = 0;
        ovGetRawNode(grid, 0, 0, &code);
        ovGetRawNode(grid, static_cast<uint16_t>(grid->nrows - 1),
                     static_cast<uint16_t>(grid->ncols - 1), &code);
        ovFastAccess(grid, 0);
    }
}

void ReadPointValues(GridHeader *grid) {
    const double xs[] = {grid->xmin, (grid->xmin + grid->xmax) / 2, grid->xmax};
    const double ys[] = {grid->ymin, (grid->ymin + grid->ymax) / 2, grid->ymax};
    for (double x : xs) {
        for (double y : ys) {
            int32_t kind = 0, row = 0, col = 0;
            double value = 0;
            const char *text = nullptr;
            ovGetGridValue(x, y, grid, &kind, &value, &text);
            if (ovWorldToGrid(grid, x, y, &row, &col) == 0)
                ovGridToWorld(grid, row, col, &value, &value);
        }
    }
}

void ReadColours(GridHeader *grid) {
    const NumericGridInfo &info = *grid->numericInfo;
    std::vector<double> values = {info.zMin, info.zMax, (info.zMin + info.zMax) / 2};
    for (uint16_t i = 0; i < Least(info.inflectionCount, OV_MAX_INFLECTIONS); ++i)
        values.push_back(info.inflections[i].value);
    for (double value : values) {
        uint8_t r, g, b;
        int32_t host;
        ovGetRGBColorForValue(&info, value, &r, &g, &b);
        MBGetRGBColorForValue(grid, value, &host);
    }
    const uint16_t count = Least(grid->ncols, kColumnsRead);
    std::vector<uint32_t> colours(size_t{count} * 2);
    for (int16_t mode = 0; mode <= 2; ++mode) {
        ovReadGridRGBRow(grid, 0, 0, count, mode, colours.data());
        ovReadGridRGBBlock(grid, 0, 0, Least(grid->nrows, 2), count, mode, colours.data());
    }
}

void WholeGridWork(GridHeader *grid) {
    if (uint32_t{grid->ncols} * grid->nrows > kCellsForWholeGridWork)
        return;
    if (grid->gridType == OV_GRID_NUMERIC) {
        if (LoadHistogram(grid, 8) == 0 && grid->numericInfo->histogram) {
            for (float percent : {0.0f, 25.0f, 50.0f, 100.0f})
                ovGetValueForPercentile(grid->numericInfo->histogram, percent);
            UnLoadHistogram(grid);
        }
        // Shading rewrites the file in the input's folder and is read back as colours.
        if (ovHillShadeGRD(grid, 315, 45, 127, 30, nullptr) == 0)
            ReadColours(grid);
    } else if (const ClassDictionary *dictionary = grid->classDictionary) {
        std::vector<uint32_t> counts(size_t{dictionary->highestIndex} + 1);
        ovGetGRCHistogram(grid, counts.data());
    }
}

void ReadClasses(GridHeader *grid) {
    const ClassDictionary *dictionary = grid->classDictionary;
    if (!dictionary)
        return;
    // A stored label has a 16-bit length.
    std::vector<char> label(65536 + 1);
    const int32_t last = Least(dictionary->highestIndex, 512);
    for (int32_t index = 0; index <= last + 1; ++index) {
        ClassDictItem item{0, 0, 0, label.data()};
        ovGetGRCDictItem(grid, index, &item);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch::Get();
    ovfuzz::InputFolder folder;
    // The library tells the kinds apart by the header; the name follows the kind as a
    // writer would name it.
    const bool classified = size > 4 && data[4] == '8';
    const std::string path = folder.Path(classified ? "grid.grc" : "grid.grd");
    if (!ovfuzz::WriteFile(path, data, size))
        return 0;

    ReadHeaderOnly(path);
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
    if (!grid)
        return 0;
    if (ovValidateGrid(grid) && grid->ncols > 0 && grid->nrows > 0) {
        ReadCells(grid);
        ReadPointValues(grid);
        if (grid->gridType == OV_GRID_NUMERIC && grid->numericInfo)
            ReadColours(grid);
        ReadClasses(grid);
        WholeGridWork(grid);
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    return 0;
}
