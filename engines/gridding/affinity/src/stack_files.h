// The library's build of the grid-stack preparation: the grids brought onto one lattice
// (the shared preparation under this library's numbers and points), each grid's lattice
// values written as read to a stack file beside a mask file of ones, all under new names in
// the first grid's folder; and the stack loaded back standardised.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "progress.h"

namespace affinity {

struct Lattice {
    int32_t ncols = 0, nrows = 0;
    double cell = 0, x0 = 0, y0 = 0;
    std::string coordSys; // the first grid's
    size_t Cells() const { return static_cast<size_t>(ncols) * static_cast<size_t>(nrows); }
};

// The N stack files and the mask file (names[N]); whatever is left is removed with the
// object, so no failure leaves one behind.
class StackFiles {
public:
    StackFiles() = default;
    ~StackFiles();
    StackFiles(const StackFiles &) = delete;
    StackFiles &operator=(const StackFiles &) = delete;

    const std::vector<std::string> &Names() const { return names_; }
    // Makes a new empty file in the folder; raises 258 when none can be made.
    const std::string &Make(const std::string &folder);
    // Removes every file; raises 905 when one cannot be deleted.
    void Remove();

private:
    std::vector<std::string> names_;
};

// Raises 901 (fewer than 2 grids), 917 (bad progress range), 907, 908, 258, 906, 904, 905
// and 256 (cancelled). Progress points 2, 5, 9, 18 + i × 80 / N, then the part's end.
void PrepareStack(int32_t count, GridHeader **grids, int32_t cellRule, const Progress &progress,
                  StackFiles *files, Lattice *lattice);

// z-values of every grid, grid after grid over the lattice cells, and the cells null in any.
struct StandardizedStack {
    int32_t grids = 0;
    size_t cells = 0;
    std::vector<double> z;          // grids × cells
    std::vector<int8_t> validity;   // −1 where a grid is null, else 0
    const double *Grid(int32_t g) const { return z.data() + static_cast<size_t>(g) * cells; }
    bool Valid(size_t cell) const { return validity[cell] == 0; }
};

// Reads the stack files, standardises each grid over the cells valid in all of them and
// removes the files. Raises 258, 259 (a short file), 915 (no cell valid in all), 911 (a grid
// without variance), 905.
void LoadStandardizedStack(int32_t count, const Lattice &lattice, StackFiles &files,
                           StandardizedStack *stack);

} // namespace affinity
