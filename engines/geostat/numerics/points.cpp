// Scattered point data: block arrays, loading from a table, frames, counts and thinning.
#include "ovnumerics/points.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ovnumerics/helpers.h"

using ovnumerics_detail::TruncToInt;

// ---- BlkArr ----

template <class T> bool BlkArr<T>::Start(int n) {
    // Overwrites the fields without freeing, so the array must not own blocks when this is called.
    // At least one block is allocated.
    nBlocks = 0;
    count = 0;
    blocks = nullptr;
    return Grow(std::max(n, 1));
}

// `n` counts blocks, not elements. Existing blocks move to the new table by pointer, so element
// addresses stay valid. On failure the array is unchanged.
template <class T> bool BlkArr<T>::Grow(int n) {
    if (n <= nBlocks)
        return true;
    T **table = NumericsBuild::Allocate<T *>(static_cast<size_t>(n) + 1);
    if (!table)
        return false;
    for (int b = 0; b < nBlocks; ++b)
        table[b] = blocks[b];
    for (int b = nBlocks; b < n; ++b) {
        table[b] = NumericsBuild::Allocate<T>(kBlockSize);
        if (!table[b]) {
            // Frees just the blocks made by this call: failing at b = 3 with nBlocks = 1 deletes 2
            // and 1, and the old blocks remain in use.
            while (b-- > nBlocks)
                delete[] table[b];
            delete[] table;
            return false;
        }
    }
    table[n] = nullptr;
    delete[] blocks;
    blocks = table;
    nBlocks = n;
    return true;
}

// Deletes the element storage but nothing the elements point to; arrays of strings go through
// ReleaseNames.
template <class T> void BlkArr<T>::Release() {
    if (blocks) {
        for (int b = 0; b < nBlocks; ++b)
            delete[] blocks[b];
        delete[] blocks;
    }
    Forget();
}

// Drops the pointers without deleting, for a holder whose blocks belong to someone else.
template <class T> void BlkArr<T>::Forget() {
    blocks = nullptr;
    nBlocks = 0;
    count = 0;
}

// The member definitions live in this source file, so a further element type needs its own line
// here to link.
template struct BlkArr<T_point_XY>;
template struct BlkArr<char *>;
template struct BlkArr<float>;
template struct BlkArr<T_ps>;

namespace {

// Zeroing the buffer and copying at most size - 1 characters guarantees the terminator, even when
// the text is cut. Null text gives an empty string. `size` must be at least 1.
char *CopyText(const char *text, size_t size) {
    char *buffer = NumericsBuild::Allocate<char>(size);
    if (buffer) {
        std::memset(buffer, 0, size);
        if (text)
            std::strncpy(buffer, text, size - 1);
    }
    return buffer;
}

// Relies on `count` covering exactly the names allocated so far, which is why AcceptTable raises
// it after each one.
void ReleaseNames(BlkArr<char *> &names) {
    if (names.blocks)
        for (int i = 0; i < names.count; ++i)
            delete[] names[i];
    names.Release();
}

// Orders by cell, then by `keep`, so dropped entries precede kept ones. The last entry of a cell
// is therefore a kept one whenever the cell has any, which ThinOut_init depends on.
bool Less(const T_ps &a, const T_ps &b) {
    if (a.col != b.col)
        return a.col < b.col;
    if (a.row != b.row)
        return a.row < b.row;
    return a.keep < b.keep;
}

// Quicksort with the middle entry as pivot. Which of several entries of one cell ends last
// (and so survives a thinning pass) follows from this exact partitioning; the smaller part is
// sorted first by recursion, the larger by the loop, which keeps the stack shallow and does
// not change the order.
void SortEntries(BlkArr<T_ps> &a, int l, int r) {
    while (l < r) {
        int i = l;
        int j = r;
        // The pivot is a copy because the swaps below may move the entry it came from. The two
        // scans need no bounds check: the pivot stops them at first, and later the entries already
        // swapped do.
        const T_ps pivot = a[l + (r - l) / 2];
        do {
            while (Less(a[i], pivot))
                ++i;
            while (Less(pivot, a[j]))
                --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - l < r - i) {
            if (l < j)
                SortEntries(a, l, j);
            l = i;
        } else {
            if (i < r)
                SortEntries(a, i, r);
            r = j;
        }
    }
}

} // namespace

// ---- T_point_data ----

T_point_data::T_point_data() {
    Init0();
}

// The copy is a view: it takes the arrays and the counter but does not raise the count. With
// ownsPoints false its release frees none of them, so it must not be used after the owners have
// freed the arrays.
T_point_data::T_point_data(const T_point_data &other) : T_net_parm(other) {
    tag = other.tag;
    name = other.name;
    names = other.names;
    points = other.points;
    values = other.values;
    counter = other.counter;
    value = other.value;
    blank = other.blank;
    ownsPoints = false;
}

T_point_data &T_point_data::operator=(const T_point_data &other) {
    if (this == &other)
        return *this;
    T_net_parm::operator=(other);
    // Matching counter and value blocks mean both objects already refer to the same data, so
    // releasing here would destroy what is about to be assigned.
    const bool same = counter && counter == other.counter && values.blocks == other.values.blocks;
    tag = other.tag;
    value = other.value;
    blank = other.blank;
    // Turning an owner into a view here would lose its share of the count, and the arrays would
    // never be freed.
    if (same && ownsPoints)
        return *this; // already the owner of exactly these arrays
    if (!same)
        ReleasePoints();
    name = other.name;
    names = other.names;
    points = other.points;
    values = other.values;
    counter = other.counter;
    ownsPoints = false;
    return *this;
}

T_point_data::~T_point_data() {
    Done();
}

// Clears the counter without releasing, so it suits new objects; a later ReleasePoints then finds
// nothing to free.
void T_point_data::Init0() {
    tag = 0;
    counter = nullptr;
    name = nullptr;
}

// `values` and `name` belong to each owner separately, while `points` and `names` are shared and
// counted. With two owners the first release lowers the count to 1 and just forgets the shared
// arrays; the second reaches 0 and deletes them with the counter.
void T_point_data::ReleasePoints() {
    // A view forgets everything and leaves the count alone. It then becomes an empty owner, ready
    // to take new data.
    if (!ownsPoints) {
        values.Forget();
        names.Forget();
        points.Forget();
        name = nullptr;
        counter = nullptr;
        ownsPoints = true;
        return;
    }
    if (!counter)
        return;
    values.Release();
    delete[] name;
    name = nullptr;
    if (--*counter > 0) {
        names.Forget();
        points.Forget();
    } else {
        ReleaseNames(names);
        points.Release();
        delete counter;
    }
    counter = nullptr;
}

void T_point_data::Done() {
    ReleasePoints();
    Free();
}

// Old points are released first, so a failed load leaves none behind. The new arrays are built in
// locals and handed over once every allocation has succeeded.
bool T_point_data::AcceptTable(const TTable &table) {
    ReleasePoints();
    const int n = std::max(table.count, 0);
    if (n > 0 && (!table.x || !table.y || !table.z))
        return false;
    const bool named = table.names != nullptr;

    BlkArr<T_point_XY> xy;
    BlkArr<float> z;
    BlkArr<char *> text;
    int32_t *count = new (std::nothrow) int32_t(1);
    char *newTitle = table.title ? CopyText(table.title, kTitleSize) : nullptr;
    bool ok = count && (!table.title || newTitle) && xy.Start(1) && z.Start(1) &&
              (!named || text.Start(1));
    for (int i = 0; ok && i < n; ++i) {
        // Reached when the current blocks are full: with one block, i = kBlockSize asks for two.
        // All arrays grow together, and float's block size stands for each of them.
        if (i == BlkArr<float>::kBlockSize * xy.nBlocks) {
            const int grown = i / BlkArr<float>::kBlockSize + 1;
            ok = xy.Grow(grown) && z.Grow(grown) && (!named || text.Grow(grown));
            if (!ok)
                break;
        }
        xy[i].set(table.x[i], table.y[i]);
        z[i] = table.z[i];
        if (named) {
            const char *source = table.names[i] ? table.names[i] : "";
            char *copy = CopyText(source, std::strlen(source) + 1);
            if (!copy) {
                ok = false;
                break;
            }
            text[i] = copy;
            text.count = i + 1; // the names made so far, for the release below
        }
    }
    if (!ok) {
        ReleaseNames(text);
        xy.Release();
        z.Release();
        delete count;
        delete[] newTitle;
        NumericsBuild::NoMemory();
        return false;
    }

    points = xy;
    values = z;
    names = text;
    points.count = n;
    values.count = n;
    names.count = named ? n : 0;
    // `blank` has to be set before MaxMinZ, which compares the values against it.
    blank = table.blank;
    MaxMinZ();
    SetScale();
    if (newTitle) {
        delete[] title;
        title = newTitle;
    }
    counter = count;
    ownsPoints = true;
    return true;
}

// Takes over the given arrays. Without sharedCount a new counter starts at 1; with it, the first
// user sets it to 1 and later users add 1. Objects may share `xy` and `text`, but each needs its
// own `z`, since ReleasePoints deletes the values for every owner.
bool T_point_data::Init(const char *dataName, int firstUser, int v, int32_t *sharedCount,
                        float missing, BlkArr<T_point_XY> &xy, BlkArr<char *> &text,
                        BlkArr<float> &z) {
    const char *source = dataName ? dataName : "";
    char *newName = CopyText(source, std::strlen(source) + 1);
    char *newTitle = CopyText("New Grig", kTitleSize);
    int32_t *own = sharedCount ? nullptr : new (std::nothrow) int32_t(0);
    // Everything that can fail is allocated before the old data is released, so a failure leaves
    // the object unchanged. It also lets dataName point to the current name.
    if (!newName || !newTitle || (!sharedCount && !own)) {
        delete[] newName;
        delete[] newTitle;
        delete own;
        NumericsBuild::NoMemory();
        return false;
    }
    ReleasePoints();
    counter = sharedCount ? sharedCount : own;
    name = newName;
    if (firstUser || own)
        *counter = 1;
    else
        ++*counter;
    blank = missing;
    value = v;
    points = xy;
    names = text;
    values = z;
    ownsPoints = true;
    MaxMinZ();
    SetScale();
    delete[] title;
    title = newTitle;
    return true;
}

// Lays a square-celled net of 100 columns over the points. For x from 0 to 198 and y from 0 to 101
// the step is 2, rows is trunc(51.5) = 51 and ymax drops to 50 * 2 = 100.
void T_point_data::SetScale() {
    double x0 = 1e33, x1 = -1e33, y0 = 1e33, y1 = -1e33;
    for (int i = 0; i < points.count; ++i) {
        const T_point_XY &p = points[i];
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    xmin = x0;
    xmax = x1;
    ymin = y0;
    ymax = y1;
    // This is the net's own blank, separate from the member `blank` that marks missing values in
    // the data.
    T_net_parm::blank = -999999.0f;
    // Points on one vertical line take the step from their y extent; points at one place
    // take a step of 1.
    float s = static_cast<float>((x1 - x0) / 99);
    if (s == 0.0f)
        s = static_cast<float>((y1 - y0) / 99);
    if (s == 0.0f)
        s = 1.0f;
    cols = 100;
    rows = TruncToInt((y1 - y0) / s + 1);
    dx = s;
    dy = s;
    ymax = ymin + static_cast<double>(rows - 1) * s;
}

// Sets the exact extent and leaves cols, rows, dx and dy alone, so ymax need not fall on a whole
// number of steps as it does after SetScale.
void T_point_data::MaxMinXY() {
    double x0 = 1e25, x1 = -1e25, y0 = 1e25, y1 = -1e25;
    for (int i = 0; i < points.count; ++i) {
        const T_point_XY &p = points[i];
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    xmin = x0;
    xmax = x1;
    ymin = y0;
    ymax = y1;
}

// Blanks are matched within 1e-6. If no value remains, zmin is 1e25 and zmax -1e25.
void T_point_data::MaxMinZ() {
    float lo = 1e25f, hi = -1e25f;
    for (int i = 0; i < values.count; ++i) {
        const float v = values[i];
        if (std::fabs(static_cast<double>(v) - blank) < 1e-6)
            continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    zmin = lo;
    zmax = hi;
}

// Two percent of the frame's diagonal: 30 by 40 has a diagonal of 50 and gives 1.
float T_point_data::DefineVarXlag() const {
    const double w = xmax - xmin;
    const double h = ymax - ymin;
    return static_cast<float>(0.02 * std::sqrt(w * w + h * h));
}

// Counts the non-blank points in `a` columns by `b` rows, stored row by row: with a = 5, column 3
// of row 2 is entry 13. The caller frees the array with delete[]; null means a bad size or no
// memory.
int32_t *T_point_data::ArealDistribution(int a, int b) const {
    if (a < 1 || b < 1)
        return nullptr;
    const size_t cells = static_cast<size_t>(a) * static_cast<size_t>(b);
    int32_t *counts = NumericsBuild::Allocate<int32_t>(cells);
    if (!counts) {
        NumericsBuild::NoMemory();
        return nullptr;
    }
    std::fill(counts, counts + cells, 0);
    const float w = static_cast<float>((xmax - xmin) / a);
    const float h = static_cast<float>((ymax - ymin) / b);
    const int n = std::min(points.count, values.count);
    for (int i = 0; i < n; ++i) {
        if (std::fabs(static_cast<double>(values[i]) - blank) < 1e-6)
            continue;
        const T_point_XY &p = points[i];
        // A zero width or height puts every point in the first column or row; a point
        // beyond the frame (SetScale lowers ymax to whole steps) is counted in the edge cell.
        const int c = w != 0.0f ? TruncToInt((p.x - xmin) / w) : 0;
        const int r = h != 0.0f ? TruncToInt((p.y - ymin) / h) : 0;
        counts[static_cast<size_t>(std::clamp(c, 0, a - 1)) +
               static_cast<size_t>(a) * static_cast<size_t>(std::clamp(r, 0, b - 1))] += 1;
    }
    return counts;
}

// Thins in four passes over nets of side `d`, each leaving at most one kept point per cell. The
// points themselves are untouched; the result is the flags in `list` and the number kept.
bool T_point_data::ThinOut_init(float d, BlkArr<T_ps> &list, int &kept) const {
    const int n = points.count;
    BlkArr<T_ps> entries;
    // Rounds the block count up, and asks for one block even when there are no points.
    if (!entries.Start((std::max(n, 1) - 1) / BlkArr<T_ps>::kBlockSize + 1)) {
        NumericsBuild::NoMemory();
        return false;
    }
    entries.count = n;
    for (int i = 0; i < n; ++i)
        entries[i] = T_ps{i, 0, 0, 1};
    // Without a positive side there is no net to thin on: every point stays.
    if (d > 0.0f && std::isfinite(d)) {
        const float half = d / 2;
        // The half-cell shifts catch close points that a cell border separates: with d = 10, x = 9
        // and x = 11 lie in columns 0 and 1 at first, but both in column 0 once shifted by 5.
        const float offsets[4][2] = {{0, 0}, {half, 0}, {0, half}, {half, half}};
        for (const auto &offset : offsets) {
            for (int i = 0; i < n; ++i) {
                T_ps &e = entries[i];
                // Sorting reorders the entries, so the point is found through `index`, not through
                // i.
                const T_point_XY &p = points[e.index];
                e.col = TruncToInt((p.x - offset[0]) / d);
                e.row = TruncToInt((p.y - offset[1]) / d);
            }
            if (n > 1)
                SortEntries(entries, 0, n - 1);
            // After sorting, entries of one cell are adjacent, and each one followed by a cell
            // mate is dropped: of three, the first two. Flags are never set back to 1, so drops
            // carry over to later passes.
            for (int i = 0; i + 1 < n; ++i)
                if (entries[i].col == entries[i + 1].col && entries[i].row == entries[i + 1].row)
                    entries[i].keep = 0;
        }
    }
    // The caller's old list is freed and replaced by the new blocks, which the caller must
    // release. Entries stand in the order of the last sort, not in point order.
    list.Release();
    list = entries;
    kept = 0;
    for (int i = 0; i < n; ++i)
        kept += list[i].keep;
    return true;
}

// Frees nothing, so the list's blocks stay with the caller.
void T_point_data::ThinOut_clear(BlkArr<T_ps> &, int) {}
