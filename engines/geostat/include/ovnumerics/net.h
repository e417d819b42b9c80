// The in-memory grid of the computation libraries: a head (frame, steps, sizes, z range, blank
// value, names) and rows of cells with an optional one-bit-per-cell mask and two boundary
// index lists. TNet is the flat form of the same grid that crosses library boundaries.
//
// The grid classes are templates over a build description, because several libraries compile
// them with their own field and cell types. A build names
//   Frame   the type of xmin, xmax, ymin, ymax;
//   ZRange  the type of zmin, zmax (and the bounds of SetHeightBounds);
//   Step    the type of dx, dy;
//   Cell    the type of a cell;
//   Blank   the type of the blank value;
//   kInitSetsBlank, kInitBlank   whether Init sets the blank value, and to what;
//   kMinZStart, kMaxZStart       the values minZmax starts from;
//   Allocate<T>(n), NoMemory()   the allocator (null on failure) and the report of a failure
// (the last two from NetBuildDefaults unless the build gives its own). NumericsBuild below is
// ovnumerics' own build, which the library exports; TNet, the point classes and the solvers
// exist in it only. A build that needs members of its own derives a class from NetParm<Build>.
//
// Ownership: a grid owns its names, its boundary lists and its mask. It owns its rows and its
// attached block too, unless it took them by assignment from another grid: then it shares
// them and releasing it (Free or the destructor) leaves them to their owner, which must
// outlive it.
//
// Allocation failures: the operations that allocate return false (VectorBounds 1), report the
// failure through the build's NoMemory and leave the grid as it was before the call.
#pragma once
#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "ovnumerics/export.h"

namespace ovnumerics_detail {

// trunc(v) as an int, saturated at the int range; NaN gives 0. The Parts' index rules
// truncate quotients that can be out of range when a step is 0 or a point lies far outside.
inline int TruncToInt(double v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

} // namespace ovnumerics_detail

// What every build takes unless it gives its own.
struct OV_NUMERICS_API NetBuildDefaults {
    template <class T> static T *Allocate(size_t n) { return new (std::nothrow) T[n]; }
    static void NoMemory() {}
};

// ovnumerics' build: f64 frame and steps, f32 z range, cells and blank.
struct OV_NUMERICS_API NumericsBuild : NetBuildDefaults {
    using Frame = double;
    using ZRange = float;
    using Step = double;
    using Cell = float;
    using Blank = float;
    static constexpr bool kInitSetsBlank = false;
    static constexpr Blank kInitBlank = 0.0f;
    static constexpr ZRange kMinZStart = 1e20f;
    static constexpr ZRange kMaxZStart = -1e20f;
    // Passes "NEW = NULL " to err_mess.
    static void NoMemory();
};

// An empty base for blocks hung on a grid (NetParm::attached); its destructor is virtual so
// that a grid can release whatever derived block it was given.
class T_net_orig {
public:
    T_net_orig() = default;
    T_net_orig(const T_net_orig &) = default;
    T_net_orig &operator=(const T_net_orig &) = default;
    virtual ~T_net_orig() = default;
};

// The flat grid: no ownership, fields in this order.
struct TNet {
    float **z;      // row pointers, row 0 at ymin
    float **second; // a second layer of rows (the kriging variance)
    int32_t cols, rows;
    double xmin, ymin;
    float zmin, zmax;
    double dx, dy;
    float blank;
};

template <class B> class NetHead {
public:
    using Frame = typename B::Frame;
    using ZRange = typename B::ZRange;
    using Step = typename B::Step;
    using Blank = typename B::Blank;
    static constexpr int kFileNameSize = 240;
    static constexpr int kTitleSize = 156;

    char *fileName = nullptr;                     // owned kFileNameSize buffer or null
    char *title = nullptr;                        // owned kTitleSize buffer or null
    Frame xmin = 0, xmax = 0, ymin = 0, ymax = 0; // centres of the first and last columns, rows
    ZRange zmin = 0, zmax = 0;                    // range of the non-blank cells
    Step dx = 0, dy = 0;
    int32_t cols = 0, rows = 0;
    Blank blank = 0;

    NetHead() { NetHead::Init(); }
    NetHead(const NetHead &) = default;
    NetHead &operator=(const NetHead &) = default;
    virtual ~NetHead() = default;

    // fileName and title become null (nothing is freed); builds that say so set the blank.
    virtual void Init();
    // fileName becomes a new buffer holding name, cut to kFileNameSize - 1 characters (a null
    // name gives an empty one). False when the buffer cannot be allocated: the old name stays.
    bool AssignFname(const char *name);
    void XYminmax(Frame xmin, Frame xmax, Frame ymin, Frame ymax);
    void UpbH(int cols, int rows, float dx, float dy);
};

template <class B> class NetParm : public NetHead<B> {
public:
    using typename NetHead<B>::Frame;
    using typename NetHead<B>::ZRange;
    using typename NetHead<B>::Step;
    using typename NetHead<B>::Blank;
    using Cell = typename B::Cell;

    T_net_orig *attached = nullptr; // a block a user hangs on the grid; released by Free
    Cell **z = nullptr;             // rows + 1 row pointers, the last null; row 0 at ymin
    int32_t nBound = 0;             // length of the two boundary lists
    int32_t *boundCol = nullptr, *boundRow = nullptr;
    int32_t sumCol = 0, sumRow = 0;
    uint8_t *bitArea = nullptr; // one bit per cell: cell k = r * cols + c in bit 7 - (k & 7)
                                // of byte k >> 3
    bool ownsRows = true;       // false while z is shared from another grid
    bool ownsAttached = true;   // false while attached is shared from another grid

    NetParm() { NetParm::Init(); }
    // Starts from the default state, then takes other as assignment does.
    NetParm(const NetParm &other) : NetParm() { *this = other; }
    // Shallow: shares other's rows and attached block and copies the frame, steps, sizes and
    // z range; names, blank, boundary lists, sums and mask stay this grid's own. Rows or a
    // block this grid owned before are released.
    NetParm &operator=(const NetParm &other);
    // Takes the flat grid's rows (they now belong to this grid), sizes, steps, blank, xmin,
    // ymin and z range; xmax and ymax follow from the sizes and steps.
    NetParm &operator=(const TNet &net) requires std::same_as<B, NumericsBuild>;
    ~NetParm() override { Free(); }

    // Names, attached block, rows, lists and mask become null (nothing is freed).
    void Init() override;
    // Releases what the grid owns (see above) and nulls every pointer.
    void Free();
    // Allocates the rows when there are none, then sets every cell to blank. False when the
    // rows cannot be allocated.
    bool InitHeight();
    int BitAreaSize() const;
    // Allocates the mask (zeroed) when absent; a cell's bit is set when the cell differs from
    // v, cleared when it equals v. False when the mask cannot be allocated.
    bool InitBitArea(Cell v);
    // InitBitArea with the blank value: 0, or 1 when the mask cannot be allocated.
    int VectorBounds();
    // Every cell whose bit is set becomes (zmin + zmax) / 2.
    void InitZone();
    // other's mask becomes a copy of this one (allocated when other has none), and other gets
    // copies of both boundary lists. False when a copy cannot be allocated: other unchanged.
    bool CopyNetBounds(NetParm &other) const;
    void defCSigma();
    // z range of the cells that differ from blank, from the build's starting values.
    void minZmax();
    // 1 when v lies outside [zmin, zmax] by more than max(|zmin|, |zmax|) x 1e-6, else 0.
    int Mould(float v) const;
    // The bilinear value at (x, y); blank corners take the mean of the valid ones, or
    // (zmin + zmax) / 2 when none is valid. A point outside the frame by a cell or more gives
    // blank.
    float BilinInterpolation(float x, float y) const;
    // out[0][i] and out[1][i]: the map coordinates of boundary node i.
    void PutFloatBounds(float **out) const;
    // The first and last node strictly after the minimum and at or before the maximum of the
    // n x and y values; nothing is set when n < 1.
    void FindIndexLimits(const float *xs, const float *ys, int n, int &c0, int &c1, int &r0,
                         int &r1) const;
    // Non-blank cells are raised to lo and lowered to hi; zmin = lo, zmax = hi.
    void SetHeightBounds(ZRange lo, ZRange hi);
    // Reverses the order of the rows.
    void XReflect();
    // The mask bit of cell (r, c).
    bool Bit(int r, int c) const;

private:
    void ReleaseRows();
    void ReleaseAttached();
};

// ---- NetHead ----

template <class B> void NetHead<B>::Init() {
    fileName = nullptr;
    title = nullptr;
    if constexpr (B::kInitSetsBlank)
        blank = B::kInitBlank;
}

template <class B> bool NetHead<B>::AssignFname(const char *name) {
    char *buffer = B::template Allocate<char>(kFileNameSize);
    if (!buffer) {
        B::NoMemory();
        return false;
    }
    std::memset(buffer, 0, kFileNameSize);
    if (name)
        std::strncpy(buffer, name, kFileNameSize - 1);
    delete[] fileName;
    fileName = buffer;
    return true;
}

template <class B> void NetHead<B>::XYminmax(Frame x0, Frame x1, Frame y0, Frame y1) {
    xmin = x0;
    xmax = x1;
    ymin = y0;
    ymax = y1;
}

template <class B> void NetHead<B>::UpbH(int c, int r, float stepX, float stepY) {
    cols = c;
    rows = r;
    dx = static_cast<Step>(stepX);
    dy = static_cast<Step>(stepY);
}

// ---- NetParm ----

template <class B> void NetParm<B>::Init() {
    NetHead<B>::Init();
    attached = nullptr;
    z = nullptr;
    boundCol = nullptr;
    boundRow = nullptr;
    bitArea = nullptr;
    ownsRows = true;
    ownsAttached = true;
}

template <class B> void NetParm<B>::ReleaseRows() {
    if (z && ownsRows) {
        for (Cell **row = z; *row; ++row)
            delete[] * row;
        delete[] z;
    }
    z = nullptr;
    ownsRows = true;
}

template <class B> void NetParm<B>::ReleaseAttached() {
    if (ownsAttached)
        delete attached;
    attached = nullptr;
    ownsAttached = true;
}

template <class B> NetParm<B> &NetParm<B>::operator=(const NetParm &other) {
    if (this == &other)
        return *this;
    if (z != other.z) {
        ReleaseRows();
        z = other.z;
        ownsRows = false;
    }
    if (attached != other.attached) {
        ReleaseAttached();
        attached = other.attached;
        ownsAttached = false;
    }
    this->dx = other.dx;
    this->dy = other.dy;
    this->cols = other.cols;
    this->rows = other.rows;
    this->xmin = other.xmin;
    this->xmax = other.xmax;
    this->ymin = other.ymin;
    this->ymax = other.ymax;
    this->zmin = other.zmin;
    this->zmax = other.zmax;
    return *this;
}

template <class B>
NetParm<B> &NetParm<B>::operator=(const TNet &net) requires std::same_as<B, NumericsBuild> {
    if (z != net.z)
        ReleaseRows();
    z = net.z;
    ownsRows = true;
    this->cols = net.cols;
    this->rows = net.rows;
    this->dx = net.dx;
    this->dy = net.dy;
    this->blank = net.blank;
    this->xmin = net.xmin;
    this->ymin = net.ymin;
    this->zmin = net.zmin;
    this->zmax = net.zmax;
    this->xmax = net.xmin + (net.cols - 1) * net.dx;
    this->ymax = net.ymin + (net.rows - 1) * net.dy;
    return *this;
}

template <class B> void NetParm<B>::Free() {
    ReleaseAttached();
    delete[] this->fileName;
    this->fileName = nullptr;
    delete[] this->title;
    this->title = nullptr;
    ReleaseRows();
    delete[] boundCol;
    boundCol = nullptr;
    delete[] boundRow;
    boundRow = nullptr;
    delete[] bitArea;
    bitArea = nullptr;
}

template <class B> bool NetParm<B>::InitHeight() {
    const int nRows = std::max(this->rows, 0);
    const int nCols = std::max(this->cols, 0);
    if (!z) {
        Cell **table = B::template Allocate<Cell *>(static_cast<size_t>(nRows) + 1);
        if (!table) {
            B::NoMemory();
            return false;
        }
        for (int r = 0; r < nRows; ++r) {
            table[r] = B::template Allocate<Cell>(static_cast<size_t>(nCols));
            if (!table[r]) {
                while (r-- > 0)
                    delete[] table[r];
                delete[] table;
                B::NoMemory();
                return false;
            }
        }
        table[nRows] = nullptr;
        z = table;
        ownsRows = true;
    }
    const Cell value = static_cast<Cell>(this->blank);
    for (int r = 0; r < nRows && z[r]; ++r)
        std::fill(z[r], z[r] + nCols, value);
    return true;
}

template <class B> int NetParm<B>::BitAreaSize() const {
    const int64_t cells = static_cast<int64_t>(this->cols) * this->rows;
    return static_cast<int>((cells - 1) / 8 + 1);
}

template <class B> bool NetParm<B>::Bit(int r, int c) const {
    const int64_t k = static_cast<int64_t>(r) * this->cols + c;
    return (bitArea[k >> 3] >> (7 - (k & 7))) & 1;
}

template <class B> bool NetParm<B>::InitBitArea(Cell v) {
    if (!bitArea) {
        const int size = std::max(BitAreaSize(), 1);
        bitArea = B::template Allocate<uint8_t>(static_cast<size_t>(size));
        if (!bitArea) {
            B::NoMemory();
            return false;
        }
        std::memset(bitArea, 0, static_cast<size_t>(size));
    }
    if (!z)
        return true;
    int64_t k = 0;
    for (int r = 0; r < this->rows && z[r]; ++r) {
        for (int c = 0; c < this->cols; ++c, ++k) {
            const uint8_t bit = static_cast<uint8_t>(0x80u >> (k & 7));
            if (z[r][c] != v)
                bitArea[k >> 3] |= bit;
            else
                bitArea[k >> 3] &= static_cast<uint8_t>(~bit);
        }
    }
    return true;
}

template <class B> int NetParm<B>::VectorBounds() {
    return InitBitArea(static_cast<Cell>(this->blank)) ? 0 : 1;
}

template <class B> void NetParm<B>::InitZone() {
    if (!z || !bitArea)
        return;
    const Cell middle = static_cast<Cell>((this->zmin + this->zmax) / 2);
    for (int r = 0; r < this->rows && z[r]; ++r)
        for (int c = 0; c < this->cols; ++c)
            if (Bit(r, c))
                z[r][c] = middle;
}

template <class B> bool NetParm<B>::CopyNetBounds(NetParm &other) const {
    const int n = std::max(nBound, 0);
    int32_t *colList = nullptr;
    int32_t *rowList = nullptr;
    if (n > 0) {
        colList = B::template Allocate<int32_t>(static_cast<size_t>(n));
        rowList = B::template Allocate<int32_t>(static_cast<size_t>(n));
    }
    uint8_t *mask = nullptr;
    const bool needMask = bitArea && !other.bitArea;
    if (needMask)
        mask = B::template Allocate<uint8_t>(static_cast<size_t>(std::max(other.BitAreaSize(), 1)));
    if ((n > 0 && (!colList || !rowList)) || (needMask && !mask)) {
        delete[] colList;
        delete[] rowList;
        delete[] mask;
        B::NoMemory();
        return false;
    }
    if (bitArea) {
        const int size = std::max(other.BitAreaSize(), 1);
        if (mask) {
            std::memset(mask, 0, static_cast<size_t>(size));
            other.bitArea = mask;
        }
        std::memcpy(other.bitArea, bitArea,
                    static_cast<size_t>(std::min(std::max(BitAreaSize(), 1), size)));
    }
    if (n > 0) {
        std::copy(boundCol, boundCol + n, colList);
        std::copy(boundRow, boundRow + n, rowList);
    }
    delete[] other.boundCol;
    delete[] other.boundRow;
    other.boundCol = colList;
    other.boundRow = rowList;
    other.nBound = nBound;
    return true;
}

template <class B> void NetParm<B>::defCSigma() {
    sumCol = 0;
    sumRow = 0;
    if (nBound <= 0 || !boundCol || !boundRow)
        return;
    for (int i = 0; i < nBound; ++i) {
        sumCol += boundCol[i];
        sumRow += boundRow[i];
    }
}

template <class B> void NetParm<B>::minZmax() {
    ZRange lo = B::kMinZStart;
    ZRange hi = B::kMaxZStart;
    if (z) {
        const Cell none = static_cast<Cell>(this->blank);
        for (int r = 0; r < this->rows && z[r]; ++r) {
            for (int c = 0; c < this->cols; ++c) {
                const Cell v = z[r][c];
                if (v == none)
                    continue;
                lo = std::min(lo, static_cast<ZRange>(v));
                hi = std::max(hi, static_cast<ZRange>(v));
            }
        }
    }
    this->zmin = lo;
    this->zmax = hi;
}

template <class B> int NetParm<B>::Mould(float v) const {
    const double lo = static_cast<double>(this->zmin);
    const double hi = static_cast<double>(this->zmax);
    const double e = std::max(std::fabs(lo), std::fabs(hi)) * 1e-6;
    return (v < lo - e || v > hi + e) ? 1 : 0;
}

template <class B> float NetParm<B>::BilinInterpolation(float x, float y) const {
    const int nc = this->cols;
    const int nr = this->rows;
    if (!z || nc < 1 || nr < 1)
        return static_cast<float>(this->blank);
    const double fx = (x - this->xmin) / this->dx;
    const double fy = (y - this->ymin) / this->dy;
    if (!(fx > -1.0 && fx < nc) || !(fy > -1.0 && fy < nr))
        return static_cast<float>(this->blank);
    int c = static_cast<int>(fx);
    double u = fx - c;
    int r = static_cast<int>(fy);
    double w = fy - r;
    if (c + 1 == nc) {
        u = 1.0;
        c = c - 1;
    }
    if (r + 1 == nr) {
        w = 1.0;
        r = r - 1;
    }
    int c1 = c + 1;
    int r1 = r + 1;
    // A grid of one column or one row: both corners lie on it.
    if (c < 0)
        c = c1 = 0;
    if (r < 0)
        r = r1 = 0;
    double corner[4] = {static_cast<double>(z[r][c]), static_cast<double>(z[r][c1]),
                        static_cast<double>(z[r1][c]), static_cast<double>(z[r1][c1])};
    const double none = static_cast<double>(this->blank);
    bool valid[4];
    int nValid = 0;
    double total = 0.0;
    for (int i = 0; i < 4; ++i) {
        valid[i] = std::fabs(corner[i] - none) >= 1e-10;
        if (valid[i]) {
            ++nValid;
            total += corner[i];
        }
    }
    if (nValid < 4) {
        const double fill =
            nValid > 0 ? total / nValid
                       : (static_cast<double>(this->zmin) + static_cast<double>(this->zmax)) / 2.0;
        for (int i = 0; i < 4; ++i)
            if (!valid[i])
                corner[i] = fill;
    }
    return static_cast<float>(((1.0 - u) * corner[0] + u * corner[1]) * (1.0 - w) +
                              ((1.0 - u) * corner[2] + u * corner[3]) * w);
}

template <class B> void NetParm<B>::PutFloatBounds(float **out) const {
    if (!out || !boundCol || !boundRow)
        return;
    for (int i = 0; i < nBound; ++i) {
        out[0][i] = static_cast<float>(boundCol[i] * this->dx + this->xmin);
        out[1][i] = static_cast<float>(boundRow[i] * this->dy + this->ymin);
    }
}

template <class B>
void NetParm<B>::FindIndexLimits(const float *xs, const float *ys, int n, int &c0, int &c1, int &r0,
                                 int &r1) const {
    if (n < 1 || !xs || !ys)
        return;
    float x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
    }
    using ovnumerics_detail::TruncToInt;
    c0 = TruncToInt((x0 - this->xmin) / this->dx + 1);
    c1 = TruncToInt((x1 - this->xmin) / this->dx);
    r0 = TruncToInt((y0 - this->ymin) / this->dy + 1);
    r1 = TruncToInt((y1 - this->ymin) / this->dy);
}

template <class B> void NetParm<B>::SetHeightBounds(ZRange lo, ZRange hi) {
    if (z) {
        const Cell none = static_cast<Cell>(this->blank);
        const Cell low = static_cast<Cell>(lo);
        const Cell high = static_cast<Cell>(hi);
        for (int r = 0; r < this->rows && z[r]; ++r) {
            for (int c = 0; c < this->cols; ++c) {
                Cell &v = z[r][c];
                if (v == none)
                    continue;
                if (v < low)
                    v = low;
                else if (v > high)
                    v = high;
            }
        }
    }
    this->zmin = lo;
    this->zmax = hi;
}

template <class B> void NetParm<B>::XReflect() {
    if (!z)
        return;
    for (int r = 0, s = this->rows - 1; r < s; ++r, --s)
        std::swap(z[r], z[s]);
}

// The reference build, instantiated and exported once by ovnumerics.
extern template class OV_NUMERICS_API NetHead<NumericsBuild>;
extern template class OV_NUMERICS_API NetParm<NumericsBuild>;
using T_net_head = NetHead<NumericsBuild>;
using T_net_parm = NetParm<NumericsBuild>;

// net's rows, sizes, frame origin, z range, steps and blank from grid; net's second layer is
// left as it was and the rows stay the grid's.
OV_NUMERICS_API void SetTNet(const T_net_parm &grid, TNet &net);
