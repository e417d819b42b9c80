// Point values of grids and the conversions between map points and nodes.
#include "coordsys_units.h"

#include "bvcells/bvcells.h"
#include "grid_file.h"
#include "grid_io.h"
#include "result.h"
#include "twins.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cells {

namespace {

// Goes out by pointer with OV_VALUE_BAD_CLASS. Being static, it stays valid after the call and
// must not be freed by the caller.
const char kInvalidIndexText[] = "Invalid Dictionary Index";
// A numeric grid with this zUnitsCode is interpolated by AngularMethod, even when the
// nearest-corner flag is set.
constexpr int32_t kDegreesUnitsCode = 64;
// One full turn counted in codes: 1 + 65534 = 65535, so codes 1 and 65535 stand for the same
// direction.
constexpr double kWrapCodes = 65534.0;

// Nodes are cell centres, so the grid reaches half a cell beyond the outer nodes: with xmin 0 and
// cellSize 10, x = -5 is still inside. The negated form makes a NaN coordinate count as outside.
bool Outside(const GridHeader &g, double x, double y) {
    double h = g.cellSize / 2;
    return !(x >= g.xmin - h && x <= g.xmax + h && y >= g.ymin - h && y <= g.ymax + h);
}

// The node whose cell holds the point (the point is inside the grid).
void NodeOf(const GridHeader &g, double x, double y, int32_t *row, int32_t *col) {
    double h = g.cellSize / 2;
    // With xmin 0 and cellSize 10, x = 14 gives 19 / 10, so column 1, whose cell spans 5 to 15. A
    // point exactly on the right edge gives ncols, which the clamp below brings back to the last
    // column.
    double c = std::trunc((x - (g.xmin - h)) / g.cellSize);
    // Rows count down from the top while y grows upwards. With 5 rows, ymin 0 and cellSize 10, y =
    // 14 gives 4 - 1 = row 3.
    double r = g.nrows - 1 - std::trunc((y - (g.ymin - h)) / g.cellSize);
    *col = static_cast<int32_t>(std::clamp(c, 0.0, g.ncols - 1.0));
    *row = static_cast<int32_t>(std::clamp(r, 0.0, g.nrows - 1.0));
}

// The four-byte buffer relies on Usable having limited bytesPerValue to 1, 2 or 4. Code 0 is a
// successful read of a null cell.
bool ReadCode(int fd, const GridHeader &g, int32_t row, int32_t col, uint32_t *code) {
    uint8_t cell[4] = {};
    if (!ReadAt(fd, cell, g.bytesPerValue, CellOffset(g, row, col)))
        return false;
    *code = LoadCode(cell, g.bytesPerValue);
    return true;
}

// A node's map position with its undecoded code. Interpolation works on codes throughout and the
// result alone is decoded; valid is false for code 0.
struct Corner {
    double x, y, code;
    bool valid;
};

// The code may be fractional and means nothing when valid is false.
struct Interpolated {
    double code;
    bool valid;
};

// A is upper left, B upper right, C lower left, D lower right.
struct Cell {
    Corner a, b, c, d;
    // The point after Bracket has held it within the outer node lines, which keeps U and V between
    // 0 and 1.
    double x, y;
    // Position of the point in the cell: u from C towards D, v from C towards A.
    double U() const { return (x - c.x) / (d.x - c.x); }
    double V() const { return (y - c.y) / (a.y - c.y); }
};

double Sq(double v) {
    return v * v;
}

// Validity plays no part in the choice: when the nearest corner is null the answer is null, even
// if another corner has a value.
Interpolated NearestCorner(const Cell &s) {
    const Corner *best = &s.a;
    double bestDist = Sq(s.x - s.a.x) + Sq(s.y - s.a.y);
    double dist = Sq(s.x - s.b.x) + Sq(s.y - s.b.y);
    // The equal sign lets B win a tie with A, while C and D must be strictly nearer. At the centre
    // of a cell all four distances are equal and B is taken.
    if (dist <= bestDist) {
        best = &s.b;
        bestDist = dist;
    }
    for (const Corner *corner : {&s.c, &s.d}) {
        dist = Sq(s.x - corner->x) + Sq(s.y - corner->y);
        if (dist < bestDist) {
            best = corner;
            bestDist = dist;
        }
    }
    return {best->code, best->valid};
}

// Interpolates up both sides, then across. With a 30, b 50, c 10, d 20 and the point in the
// middle, left is 20, right is 35 and the result 27.5.
double Bilinear(const Cell &s) {
    double fy = s.V();
    double left = s.c.code + fy * (s.a.code - s.c.code);
    double right = s.d.code + fy * (s.b.code - s.d.code);
    return left + s.U() * (right - left);
}

// With one corner missing, the value in the half of the cell that holds the other three
// (the plane through them); valid false when the point lies in the other half.
Interpolated Triangle(const Cell &s) {
    // Expects exactly one missing corner; A is taken to be the missing one when the other three
    // are valid. The half tests are strict, so a point on the diagonal still gets a value.
    double u = s.U(), v = s.V();
    double a = s.a.code, b = s.b.code, c = s.c.code, d = s.d.code;
    if (!s.d.valid) { // triangle A B C, west of the diagonal C-B
        if (v < u)
            return {0, false};
        // With a 30, b 50, c 10, u 0.25 and v 0.75 this is 10 + 15 + 5 = 30.
        return {c + v * (a - c) + u * (b - a), true};
    }
    if (!s.b.valid) { // triangle A C D, west of the diagonal A-D
        if (u + v > 1)
            return {0, false};
        return {c + u * (d - c) + v * (a - c), true};
    }
    if (!s.c.valid) { // triangle A B D, east of the diagonal A-D
        if (u + v < 1)
            return {0, false};
        // Measured back from B, since C is missing here: u = 0, v = 1 gives a, and u = 1, v = 0
        // gives d.
        return {b + (1 - u) * (a - b) + (1 - v) * (d - b), true};
    }
    // triangle B C D, east of the diagonal C-B
    if (v > u)
        return {0, false};
    return {c + u * (d - c) + v * (b - d), true};
}

int ValidCount(const Cell &s) {
    return s.a.valid + s.b.valid + s.c.valid + s.d.valid;
}

// Three valid corners use their plane; in the missing corner's half, and with fewer than three,
// the nearest corner decides. A null therefore spreads only to points nearest to a null corner.
Interpolated BilinearMethod(const Cell &s) {
    int n = ValidCount(s);
    if (n == 4)
        return {Bilinear(s), true};
    if (n < 3)
        return NearestCorner(s);
    Interpolated t = Triangle(s);
    return t.valid ? t : NearestCorner(s);
}

// Directions wrap around the code range: neighbours are compared the short way round.
Interpolated AngularMethod(Cell s) {
    // Works on this method's own copy of the cell. With C 65000 and A 500 the difference exceeds
    // half a turn, so C becomes -534 and the halfway code is -17 rather than 32750.
    auto unwrap = [](Corner &moved, const Corner &against) {
        if (!moved.valid || !against.valid)
            return;
        if (moved.code - against.code > 32766)
            moved.code -= kWrapCodes;
        else if (against.code - moved.code > 32766)
            moved.code += kWrapCodes;
    };
    unwrap(s.c, s.a);
    unwrap(s.d, s.b);
    // There is no fallback to the nearest corner here: fewer than three valid corners, or a point
    // in the missing corner's half, give null.
    int n = ValidCount(s);
    Interpolated result{0, false};
    if (n == 4)
        result = {Bilinear(s), true};
    else if (n == 3)
        result = Triangle(s);
    if (!result.valid)
        return result;
    // Brings a code that left the range back by one turn, so -17 becomes 65517.
    if (result.code > kWrapCodes)
        result.code -= kWrapCodes;
    else if (result.code < 1)
        result.code += kWrapCodes;
    return result;
}

// The two node lines around a coordinate, the point held within the outer node lines so that
// values extend flat to the grid's outer edge.
void Bracket(double offset, double cellSize, int count, int *first, double *clamped) {
    // Needs a count of at least 2, which Usable ensures. With cellSize 10 and 5 nodes the limit is
    // 40.
    double limit = cellSize * (count - 1);
    *clamped = std::clamp(offset, 0.0, limit);
    // An offset of 40 gives i = 4, held to 3 so that first + 1 is still a node.
    int i = static_cast<int>(std::trunc(*clamped / cellSize));
    *first = std::clamp(i, 0, count - 2);
}

uint32_t NumericValue(int fd, const GridHeader &g, double x, double y, int32_t *kind, double *value,
                      const char **text) {
    // A null cell is an answer, not an error: kind says so, value and text stay as the caller set
    // them, and the return is 0. The units text is handed out by pointer, not copied.
    const NumericGridInfo &info = *g.numericInfo;
    uint32_t code = 0;
    if (g.displayFlags & OV_DISPLAY_NODE_VALUE) {
        int32_t row, col;
        NodeOf(g, x, y, &row, &col);
        if (!ReadCode(fd, g, row, col, &code))
            return OV_API_ERROR(OV_ERR_READ);
        if (code == 0) {
            *kind = OV_VALUE_NULL;
            return 0;
        }
        *kind = OV_VALUE_NUMBER;
        *value = DecodeCode(code, info.zMin, info.zMax, g.bytesPerValue);
        *text = info.zUnitsText;
        return 0;
    }
    int col, rowBelowTop;
    double px, pyFromTop;
    Bracket(x - g.xmin, g.cellSize, g.ncols, &col, &px);
    // Measured down from ymax because row 0 is the top row.
    Bracket(g.ymax - y, g.cellSize, g.nrows, &rowBelowTop, &pyFromTop);
    int top = rowBelowTop, bottom = rowBelowTop + 1;

    // Each row holds two neighbouring cells of up to four bytes, so two reads fetch all four
    // corners.
    uint8_t cells[2][8] = {};
    if (!ReadAt(fd, cells[0], 2 * g.bytesPerValue, CellOffset(g, top, col)) ||
        !ReadAt(fd, cells[1], 2 * g.bytesPerValue, CellOffset(g, bottom, col)))
        return OV_API_ERROR(OV_ERR_READ);
    auto corner = [&](int r, int c) {
        uint32_t code = LoadCode(cells[r] + c * g.bytesPerValue, g.bytesPerValue);
        return Corner{g.xmin + (col + c) * g.cellSize, g.ymax - (r ? bottom : top) * g.cellSize,
                      static_cast<double>(code), code != 0};
    };
    // The order must match A, B, C, D: top left, top right, bottom left, bottom right.
    Cell s{corner(0, 0), corner(0, 1), corner(1, 0), corner(1, 1), g.xmin + px, g.ymax - pyFromTop};
    Interpolated result;
    if (info.zUnitsCode == kDegreesUnitsCode)
        result = AngularMethod(s);
    else if (g.displayFlags & OV_DISPLAY_NEAREST_CORNER)
        result = NearestCorner(s);
    else
        result = BilinearMethod(s);
    if (!result.valid) {
        *kind = OV_VALUE_NULL;
        return 0;
    }
    *kind = OV_VALUE_NUMBER;
    *value = DecodeCode(result.code, info.zMin, info.zMax, g.bytesPerValue);
    *text = info.zUnitsText;
    return 0;
}

uint32_t ClassValue(int fd, const GridHeader &g, double x, double y, int32_t *kind, double *value,
                    const char **text) {
    // Codes here are dictionary indices, which cannot be averaged, so the cell holding the point
    // decides alone.
    int32_t row, col;
    NodeOf(g, x, y, &row, &col);
    uint32_t index = 0;
    if (!ReadCode(fd, g, row, col, &index))
        return OV_API_ERROR(OV_ERR_READ);
    if (index == 0) {
        *kind = OV_VALUE_NULL;
        return 0;
    }
    // The entries run up to and including highestIndex, and a slot may be null. A missing
    // dictionary and an empty slot both end as OV_VALUE_BAD_CLASS with the index as value, not as
    // a failure.
    const ClassDictionary *dict = g.classDictionary;
    const ClassEntry *entry =
        dict && dict->entries && index <= dict->highestIndex ? dict->entries[index] : nullptr;
    if (!entry) {
        *kind = OV_VALUE_BAD_CLASS;
        *value = index;
        *text = kInvalidIndexText;
        return 0;
    }
    // A value dictionary answers with the entry's number and leaves the text null; otherwise the
    // index and the label are returned.
    if (g.dataKind & OV_KIND_VALUE_DICT) {
        *kind = OV_VALUE_NUMBER;
        *value = entry->value;
        return 0;
    }
    *kind = OV_VALUE_CLASS;
    *value = index;
    *text = entry->label;
    return 0;
}

// Two rows and two columns are the least that Bracket can work with.
bool Usable(const GridHeader *g) {
    return g && g->ncols >= 2 && g->nrows >= 2 && g->cellSize > 0 &&
           (g->bytesPerValue == 1 || g->bytesPerValue == 2 || g->bytesPerValue == 4);
}

} // namespace

} // namespace cells

using namespace cells;

extern "C" {

// A point outside the grid succeeds with OV_VALUE_OUTSIDE, value 0 and a null text. The outputs
// are written only on success, and each pointer may be null.
BVCELLS_API ApiErrorCode ovGetGridValue(double x, double y, GridHeader *grid, int32_t *kind,
                                        double *value, const char **text) {
    int32_t kindOut = OV_VALUE_OUTSIDE;
    double valueOut = 0;
    const char *textOut = nullptr;
    uint32_t rc = 0;
    if (!Usable(grid) || !grid->path ||
        (grid->gridType == OV_GRID_NUMERIC ? !grid->numericInfo
                                           : grid->gridType != OV_GRID_CLASSIFIED))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // Opened before the position is tested, so a file that cannot be opened fails the call even
    // for a point outside.
    CallFile file(*grid, OpenMode::Read);
    if (!file.Valid())
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    if (!Outside(*grid, x, y)) {
        rc = grid->gridType == OV_GRID_NUMERIC
                 ? NumericValue(file.Get(), *grid, x, y, &kindOut, &valueOut, &textOut)
                 : ClassValue(file.Get(), *grid, x, y, &kindOut, &valueOut, &textOut);
    }
    if (rc != 0)
        return Fail(rc);
    if (kind)
        *kind = kindOut;
    if (value)
        *value = valueOut;
    if (text)
        *text = textOut;
    return 0;
}

BVCELLS_API ApiErrorCode ovWorldToGrid(const GridHeader *grid, double x, double y, int32_t *row,
                                       int32_t *col) {
    if (!Usable(grid) || !row || !col)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // On this path row and col are left unwritten.
    if (Outside(*grid, x, y))
        return Fail(OV_CODE_OUTSIDE_GRID);
    NodeOf(*grid, x, y, row, col);
    return 0;
}

BVCELLS_API ApiErrorCode ovGridToWorld(const GridHeader *grid, int32_t row, int32_t col, double *x,
                                       double *y) {
    if (!Usable(grid) || !x || !y)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // The result is the centre of the cell. With 5 rows, cellSize 10 and ymin 0, row 3 gives y =
    // 10, and NodeOf leads from there back to row 3.
    if (row < 0 || row >= grid->nrows || col < 0 || col >= grid->ncols)
        return Fail(OV_CODE_OUTSIDE_GRID);
    *x = col * grid->cellSize + grid->xmin;
    *y = (grid->nrows - row - 1) * grid->cellSize + grid->ymin;
    return 0;
}

BVCELLS_API ApiErrorCode ovGetUnitsFromCoordSys(const char *coordSys, char *units) {
    if (!units)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // A null coordSys is looked up as an empty text. The caller's units buffer must have room for
    // the name and its terminating zero.
    std::string name = UnitsFromCoordSys(coordSys ? coordSys : "");
    std::memcpy(units, name.c_str(), name.size() + 1);
    return 0;
}

} // extern "C"

BVCELLS_TWIN(ovGetGridValueStdCall, ovGetGridValue)
BVCELLS_TWIN(ovWorldToGridStdCall, ovWorldToGrid)
BVCELLS_TWIN(ovGridToWorldStdCall, ovGridToWorld)
