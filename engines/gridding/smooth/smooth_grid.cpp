/*
 * Rewrites the cells of an in-memory height grid in place and makes independent copies of one.
 * Blank cells stay blank through scaling and normalizing, and make each difference they enter
 * blank. Substitution leaves the z range as it was, scaling multiplies it, the derivatives
 * recompute it and normalizing relies on it, so the order of calls matters.
 */
#include "smooth_grid.h"

#include <cstring>

namespace smooth {

int T_net_parm::Substitute(float oldValue, float newValue) {
    int changed = 0;
    // Passing blank as oldValue fills the empty cells, since blanks are compared like other values
    // here.
    for (int r = 0; z && r < rows && z[r]; ++r)
        for (int c = 0; c < cols; ++c)
            if (z[r][c] == oldValue) {
                z[r][c] = newValue;
                ++changed;
            }
    return changed;
}

void T_net_parm::Multiply(float factor) {
    for (int r = 0; z && r < rows && z[r]; ++r)
        for (int c = 0; c < cols; ++c)
            if (z[r][c] != blank)
                z[r][c] *= factor;
    zmin *= factor;
    zmax *= factor;
}

void T_net_parm::Xderivative() {
    if (!z || cols < 2)
        return;
    const double step = dx;
    for (int r = 0; r < rows && z[r]; ++r) {
        float *row = z[r];
        // From the last cell back, so that each difference reads the values as they were.
        for (int c = cols - 1; c >= 1; --c)
            row[c] = (row[c] == blank || row[c - 1] == blank)
                         ? blank
                         : static_cast<float>((row[c] - row[c - 1]) / step);
        row[0] = row[1];
    }
    minZmax();
}

void T_net_parm::Yderivative() {
    if (!z || rows < 2)
        return;
    const double step = dy;
    for (int c = 0; c < cols; ++c) {
        for (int r = rows - 1; r >= 1; --r)
            z[r][c] = (z[r][c] == blank || z[r - 1][c] == blank)
                          ? blank
                          : static_cast<float>((z[r][c] - z[r - 1][c]) / step);
        z[0][c] = z[1][c];
    }
    minZmax();
}

void T_net_parm::XYderivative() {
    // The second pass differences the results of the first, which gives the mixed derivative: with
    // unit steps the rows 1 2 and 3 7 become 1 1 and 4 4, then 3 3 and 3 3.
    Xderivative();
    Yderivative();
}

void T_net_parm::Normalize() {
    // A flat grid would otherwise divide by zero below.
    if (zmax == zmin)
        return;
    const float width = static_cast<float>(zmax - zmin);
    for (int r = 0; z && r < rows && z[r]; ++r)
        for (int c = 0; c < cols; ++c)
            if (z[r][c] != blank)
                z[r][c] = static_cast<float>((z[r][c] - zmin) / width);
    zmin = 0;
    zmax = 1;
}

bool CopyGridDeep(const T_net_parm &source, T_net_parm &target) {
    // target must not be source itself, because its rows are released before those of source are
    // read.
    target.Free();
    target.XYminmax(source.xmin, source.xmax, source.ymin, source.ymax);
    target.dx = source.dx;
    target.dy = source.dy;
    target.cols = source.cols;
    target.rows = source.rows;
    target.zmin = source.zmin;
    target.zmax = source.zmax;
    target.blank = source.blank;
    if (!target.InitHeight() || !target.InitBitArea(target.blank - 1.0f))
        return false;
    std::memset(target.bitArea, 0xFF, static_cast<size_t>(std::max(target.BitAreaSize(), 1)));
    for (int r = 0; source.z && r < source.rows && source.z[r]; ++r)
        std::memcpy(target.z[r], source.z[r], sizeof(float) * static_cast<size_t>(source.cols));
    return true;
}

} // namespace smooth
