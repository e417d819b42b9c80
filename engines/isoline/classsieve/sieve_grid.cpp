/*
 * Builds the in-memory working copy of a classified grid from its file. ShapeLike gives the grid
 * its frame and size, then ReadCells fills it row by row through one reused buffer, so it relies
 * on a successful ShapeLike beforehand.
 */
#include "sieve_grid.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace classsieve {

bool ShapeLike(const GridHeader &source, T_net_parm *grid) {
    grid->Free();
    grid->XYminmax(source.xmin, source.xmax, source.ymin, source.ymax);
    grid->UpbH(source.ncols, source.nrows, 0.0f, 0.0f);
    grid->dx = source.cellSize;
    grid->dy = source.cellSize;
    grid->SetInputMould(T_net_parm::kBlank);
    return grid->InitHeight();
}

namespace {

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(FILE *f) const { std::fclose(f); }
};

} // namespace

bool ReadCells(const GridHeader &source, T_net_parm *grid) {
    if (!source.path)
        return false;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(source.path, "rb"));
    if (!file || std::fseek(file.get(), 1024, SEEK_SET) != 0)
        return false;
    const int width = source.bytesPerValue;
    std::vector<unsigned char> row;
    try {
        row.resize(static_cast<size_t>(grid->cols) * width);
    } catch (...) {
        return false;
    }
    for (int r = 0; r < grid->rows; ++r) {
        // A failure from here on leaves the rows already read in the grid, so the caller must
        // discard it.
        if (std::fread(row.data(), 1, row.size(), file.get()) != row.size())
            return false;
        for (int c = 0; c < grid->cols; ++c) {
            if (width == 1) {
                grid->At(c, r) = row[c];
                continue;
            }
            // The low byte comes first on any host: bytes 0x2C 0x01 give 0x012C, or 300.
            const unsigned value = row[2 * c] | (unsigned{row[2 * c + 1]} << 8);
            if (value > 32767)
                return false;
            grid->At(c, r) = static_cast<int16_t>(value);
        }
    }
    grid->minZmax();
    return true;
}

} // namespace classsieve
