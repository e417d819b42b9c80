/*
 * Carries grids through temporary files into a standardised stack in memory. PrepareStack has the
 * shared preparation align the grids, then writes them row by row, one file per grid and a last
 * one of ones. LoadStandardizedStack reads the files back by their position in StackFiles, finds
 * the cells valid in all grids and scales each grid over those. StackFiles owns the names between
 * the two calls, so it must be empty before the first and stay alive until the second.
 */
#include "stack_files.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include "affinity_codes.h"
#include "grid_stack.h"
#include "ovwin/files.h"
#include "work_files.h"

namespace affinity {
namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

const factor::StackRules kRules = {
    kTooFewGrids, kOtherCoordSys, kOtherUnits, kTempNotMade, kNoOverlap, kNoOverlap,
    kTempNotPositioned, kTempNotDeleted, kCancelled,
    2, 5, 9, -1,
    -1, -1,
    true};

void Check(int32_t code) {
    if (code != kOk)
        Raise(code);
}

} // namespace

StackFiles::~StackFiles() {
    // Results are ignored because a destructor should not raise; after Remove the list is empty
    // and nothing happens here.
    for (const std::string &name : names_)
        std::remove(name.c_str());
}

const std::string &StackFiles::Make(const std::string &folder) {
    std::string path;
    if (win::GetTempFileName(folder.empty() ? "./" : folder, "ovs", &path) == 0)
        Raise(kTempNotMade);
    // Recorded before the caller opens the file, so a failed open still gets it cleaned up. The
    // returned reference holds only until the next Make, which may move the strings.
    names_.push_back(path);
    return names_.back();
}

void StackFiles::Remove() {
    bool removed = true;
    for (const std::string &name : names_) {
        // A file that is already gone counts as removed, and one failure does not stop the others
        // from being tried.
        if (std::remove(name.c_str()) != 0 && errno != ENOENT)
            removed = false;
    }
    names_.clear();
    if (!removed)
        Raise(kTempNotDeleted);
}

void PrepareStack(int32_t count, GridHeader **grids, int32_t cellRule, const Progress &progress,
                  StackFiles *files, Lattice *lattice) {
    if (count < 2 || !grids)
        Raise(kTooFewGrids);
    factor::GridStack stack;
    // The callback uses Offer, so a cancel goes back through the shared code as a return value and
    // is raised here by Check.
    Check(factor::PrepareGridStack(
        count, grids, nullptr, cellRule, kRules,
        [&](int32_t percent) { return progress.Offer(progress.At(percent)); }, &stack));
    lattice->ncols = stack.Columns();
    lattice->nrows = stack.Rows();
    lattice->cell = stack.CellSize();
    lattice->x0 = stack.X0();
    lattice->y0 = stack.Y0();
    lattice->coordSys = grids[0]->coordSys ? grids[0]->coordSys : "";

    // Every file is made before the first grid is read.
    const std::string folder = factor::FolderOf(grids[0]->path);
    std::vector<File> out;
    for (int32_t i = 0; i <= count; ++i) {
        File f(std::fopen(files->Make(folder).c_str(), "wb"));
        if (!f)
            Raise(kTempNotMade);
        out.push_back(std::move(f));
    }
    const size_t ncols = static_cast<size_t>(lattice->ncols);
    const std::vector<uint8_t> ones(ncols, 1);
    std::vector<double> values(ncols * static_cast<size_t>(count));
    std::vector<uint8_t> mask(ncols);
    int32_t gridsDone = 0;
    for (int32_t j = 0; j < lattice->nrows; ++j) {
        // Row j of grid g starts at values + g · ncols. The mask read with it is not written;
        // LoadStandardizedStack finds null cells from the values themselves.
        Check(stack.ReadRow(j, values.data(), mask.data()));
        for (int32_t g = 0; g < count; ++g) {
            if (std::fwrite(values.data() + g * ncols, sizeof(double), ncols, out[g].get()) != ncols)
                Raise(kTempNotMade);
        }
        if (std::fwrite(ones.data(), 1, ncols, out[count].get()) != ncols)
            Raise(kTempNotMade);
        // The grids' points follow the rows, as a pass per grid would reach them.
        while (gridsDone < count &&
               static_cast<int64_t>(j + 1) * count >= static_cast<int64_t>(gridsDone + 1) * lattice->nrows) {
            // With 2 grids and 10 rows, the fifth row satisfies 5 · 2 ≥ 1 · 10 and reports 18, and
            // the tenth reports 18 + 80 / 2 = 58. With more grids than rows one row reports
            // several points.
            progress.Report(18 + gridsDone * 80 / count);
            ++gridsDone;
        }
    }
    for (File &f : out) {
        // Buffered data may fail to reach the disk only at the close, and FileCloser would drop
        // that result, so the pointer is released and closed by hand.
        if (std::fclose(f.release()) != 0)
            Raise(kTempNotMade);
    }
    Check(stack.Release());
    progress.Report(100);
}

void LoadStandardizedStack(int32_t count, const Lattice &lattice, StackFiles &files,
                           StandardizedStack *stack) {
    const size_t cells = lattice.Cells();
    std::vector<File> in;
    for (int32_t g = 0; g < count; ++g) {
        File f(std::fopen(files.Names().at(static_cast<size_t>(g)).c_str(), "rb"));
        if (!f)
            Raise(kTempNotMade);
        in.push_back(std::move(f));
    }
    stack->grids = count;
    stack->cells = cells;
    stack->z.resize(cells * static_cast<size_t>(count));
    stack->validity.assign(cells, 0);
    for (int32_t g = 0; g < count; ++g) {
        double *z = stack->z.data() + static_cast<size_t>(g) * cells;
        if (std::fread(z, sizeof(double), cells, in[g].get()) != cells)
            Raise(kTempShort);
        for (size_t k = 0; k < cells; ++k) {
            // A null in one grid excludes the cell from all, so every grid must be read before any
            // statistics are taken.
            if (z[k] < -1e37)
                stack->validity[k] = -1;
        }
    }
    // Closes the files, since Windows would refuse to delete them while open.
    in.clear();
    size_t valid = 0;
    for (size_t k = 0; k < cells; ++k)
        valid += stack->Valid(k) ? 1 : 0;
    if (valid == 0)
        Raise(kNoValidCell);
    for (int32_t g = 0; g < count; ++g) {
        double *z = stack->z.data() + static_cast<size_t>(g) * cells;
        // Sums of each value less the first valid one: the same mean and variance without
        // the digits large values with small differences would lose, and exactly 0 for a
        // constant grid.
        double shift = 0;
        for (size_t k = 0; k < cells; ++k) {
            if (stack->Valid(k)) {
                shift = z[k];
                break;
            }
        }
        double sum = 0, squares = 0;
        for (size_t k = 0; k < cells; ++k) {
            if (stack->Valid(k)) {
                const double d = z[k] - shift;
                sum += d;
                squares += d * d;
            }
        }
        const double n = static_cast<double>(valid);
        const double meanShifted = sum / n;
        // For 1000001 and 1000003 the shifted values are 0 and 2, so the variance is 4 / 2 − 1² =
        // 1, the mean 1000002 and the results −1 and 1.
        const double variance = squares / n - meanShifted * meanShifted;
        // Written as a negation so that a NaN variance is refused as well.
        if (!(variance > 0))
            Raise(kNoVariance);
        const double mean = shift + meanShifted, deviation = std::sqrt(variance);
        for (size_t k = 0; k < cells; ++k)
            z[k] = stack->Valid(k) ? (z[k] - mean) / deviation : 0.0;
    }
    files.Remove();
}

} // namespace affinity
