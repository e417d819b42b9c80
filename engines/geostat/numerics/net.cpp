// The reference build of the grid classes, instantiated once and exported.
#include "ovnumerics/net.h"

#include "ovnumerics/helpers.h"

// The visibility comes from the extern declarations in the header.
template class NetHead<NumericsBuild>;
template class NetParm<NumericsBuild>;

void NumericsBuild::NoMemory() {
    char *text = sum(kNoMemoryText);
    err_mess(text ? text : kNoMemoryText);
    delete[] text;
}

void SetTNet(const T_net_parm &grid, TNet &net) {
    net.z = grid.z;
    net.cols = grid.cols;
    net.rows = grid.rows;
    net.xmin = grid.xmin;
    net.ymin = grid.ymin;
    net.zmin = grid.zmin;
    net.zmax = grid.zmax;
    net.dx = grid.dx;
    net.dy = grid.dy;
    net.blank = grid.blank;
}
