// The exports of Vectorize: the preparation pass, the passes of the three modes and the
// assembly of the result arrays.
#include "vectorize/vectorize.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "cell_mask.h"
#include "tracer.h"

namespace vectorize {
namespace {

constexpr int kBadArguments = -10;

// Chains keep the order in which they were traced, and Assemble relies on it: the first chain is
// written without a tag. Single cells come from both Prepare and TraceAll, with those of Prepare
// first.
struct Traced {
    std::vector<Chain> chains;
    std::vector<Cell> singles;
};

// Sorts the set cells into the working masks, classifying each against the mask as the pass
// has left it so far (a cell dropped earlier already counts as not set for later neighbours).
void Prepare(int mode, BitMask &mask, BitMask &boundary, BitMask &second, Traced &traced) {
    for (int r = 0; r < mask.Rows(); ++r) {
        for (int c = 0; c < mask.Cols(); ++c) {
            const Cell cell{c, r};
            const int cls = CellClass(mask, cell);
            if (cls == 0)
                continue;
            // Clearing happens inside the scan, so the row-by-row order affects the result: a cell
            // dropped here changes the class of neighbours reached later. Class 0 cells change no
            // mask, and mode 0 leaves second empty.
            if (cls > 0) {
                boundary.Set(cell);
            } else if (mode == 0) {
                mask.Clear(cell);
            } else if (cls == -1) {
                traced.singles.push_back(cell);
                mask.Clear(cell);
            } else {
                second.Set(cell);
            }
        }
    }
}

// Collects results until the tracer has no start left. It stops at the first non-zero code, and
// Vectorize then discards what was gathered.
int TraceAll(Tracer &tracer, TraceMode mode, Traced &traced) {
    for (;;) {
        // Declared inside the loop because the previous chain has been moved from; each call of
        // Next gets an empty one.
        Chain chain;
        Cell single;
        Tracer::Found found;
        const int rc = tracer.Next(mode, chain, single, found);
        if (rc != 0)
            return rc;
        if (found == Tracer::Found::Nothing)
            return 0;
        if (found == Tracer::Found::Single)
            traced.singles.push_back(single);
        else
            traced.chains.push_back(std::move(chain));
    }
}

int Trace(int rows, int cols, const uint8_t *bytes, int mode, Traced &traced) {
    BitMask mask(rows, cols, bytes);
    BitMask boundary(rows, cols);
    BitMask second(rows, cols);
    Prepare(mode, mask, boundary, second, traced);
    if (mode == 0) {
        Tracer tracer(mask, boundary, second);
        return TraceAll(tracer, TraceMode::Regions, traced);
    }
    if (mode == 1) {
        Tracer tracer(mask, boundary, second);
        return TraceAll(tracer, TraceMode::Everything, traced);
    }
    // Regions first without the corner-joined and line cells, then those cells on their own.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (second.Get({c, r}))
                mask.Clear({c, r});
    {
        // The boundary starts were classified while the cells of second were still set in mask;
        // they are not classified again after the clearing.
        Tracer regions(mask, boundary, second);
        if (const int rc = TraceAll(regions, TraceMode::Regions, traced); rc != 0)
            return rc;
    }
    // The walk needs a mask of its own, because the tracer clears single cells from second as it
    // goes. With noBoundary empty, starts come from second only.
    BitMask lines = second;
    BitMask noBoundary(rows, cols);
    Tracer rest(lines, noBoundary, second);
    return TraceAll(rest, TraceMode::Everything, traced);
}

// Writes the chains and single cells into new arrays. count as the result arrays' rule gives
// it; nothing is allocated when it is not above 0.
int Assemble(const Traced &traced, int **xs, int **ys, int *count) {
    int64_t points = 0;
    for (const Chain &chain : traced.chains)
        points += static_cast<int64_t>(chain.Points());
    const int64_t chains = static_cast<int64_t>(traced.chains.size());
    const int64_t singles = static_cast<int64_t>(traced.singles.size());
    // Every chain but the first is preceded by one separator, and a single cell takes a separator
    // and a point. Chains of 4 and 6 points with one single cell give 10 + 1 + 2 = 13. With
    // nothing traced the total is -1, which goes to count with a return of 0 while xs and ys stay
    // untouched.
    const int64_t total = points + (chains - 1) + 2 * singles;
    if (total <= 0) {
        *count = static_cast<int>(total);
        return 0;
    }
    auto fail = [&](int code) {
        *xs = nullptr;
        *ys = nullptr;
        return code;
    };
    // The total assumes a first chain that needs no separator. Three single cells alone would give
    // 5 entries, but the loops below would write 6.
    if (chains == 0)
        return fail(-1);
    for (size_t i = 0; i < traced.chains.size(); ++i) {
        // The first chain has no separator to carry its tag, so it has to be an outer boundary.
        // The length check below exempts the last chain.
        if (i == 0 && traced.chains[i].tag < 0)
            return fail(-5);
        if (i + 1 < traced.chains.size() && traced.chains[i].Points() < 2)
            return fail(-5);
    }
    if (total > INT32_MAX)
        return fail(-1);
    int *x = new (std::nothrow) int[static_cast<size_t>(total)];
    int *y = new (std::nothrow) int[static_cast<size_t>(total)];
    // Either allocation may have failed alone; delete[] accepts the null one.
    if (!x || !y) {
        delete[] x;
        delete[] y;
        return fail(-1);
    }
    size_t k = 0;
    for (size_t i = 0; i < traced.chains.size(); ++i) {
        const Chain &chain = traced.chains[i];
        if (i > 0) {
            // Columns count from 0, so -1 in x marks a separator, and y carries the tag of the
            // chain that follows.
            x[k] = -1;
            y[k++] = chain.tag;
        }
        for (const Piece &piece : chain.pieces) {
            for (const Cell &cell : piece) {
                x[k] = cell.col;
                y[k++] = cell.row;
            }
        }
    }
    for (const Cell &cell : traced.singles) {
        x[k] = -1;
        y[k++] = 1;
        x[k] = cell.col;
        y[k++] = cell.row;
    }
    *xs = x;
    *ys = y;
    *count = static_cast<int>(total);
    return 0;
}

} // namespace
} // namespace vectorize

int Vectorize(int rows, int cols, char *mask, int mode, int **xs, int **ys, int *count) {
    // Checked before anything is written, so the outputs keep their values here, as they do when
    // tracing fails.
    if (rows < 1 || cols < 1 || !mask || mode < 0 || mode > 2 || !xs || !ys || !count)
        return vectorize::kBadArguments;
    try {
        vectorize::Traced traced;
        const int rc =
            vectorize::Trace(rows, cols, reinterpret_cast<const uint8_t *>(mask), mode, traced);
        if (rc != 0)
            return rc;
        return vectorize::Assemble(traced, xs, ys, count);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

// Frees the arrays Assemble made with new[]. Each pointer is reset, so a repeated call does
// nothing; pointers that Vectorize left untouched must be null beforehand.
void delete_xy_bounds(int **xs, int **ys) {
    if (xs) {
        delete[] *xs;
        *xs = nullptr;
    }
    if (ys) {
        delete[] *ys;
        *ys = nullptr;
    }
}
