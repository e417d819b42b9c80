// A grid opened through the grid library for the length of a scope, for tests that read back
// what an operation wrote.
#pragma once
#include "bvcells/bvcells.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace terratest {

// What the grid library's row reads give for a node without a value.
constexpr float kNullRead = -2e37f;

class OpenedGrid {
public:
    explicit OpenedGrid(const std::string &tab)
        : grid_(reinterpret_cast<GridHeader *>(ovOpenGridStdCall(tab.c_str(), nullptr))) {}
    ~OpenedGrid() {
        if (grid_)
            ovCloseGridStdCall(reinterpret_cast<intptr_t>(grid_));
    }
    OpenedGrid(const OpenedGrid &) = delete;
    OpenedGrid &operator=(const OpenedGrid &) = delete;
    GridHeader *operator->() const { return grid_; }
    GridHeader *Get() const { return grid_; }
    explicit operator bool() const { return grid_ != nullptr; }
    std::vector<float> Row(int row) const {
        std::vector<float> v(grid_->ncols);
        ovReadGRDRow(grid_, static_cast<uint16_t>(row), 0, grid_->ncols, v.data());
        return v;
    }
    std::vector<uint16_t> ClassRow(int row) const {
        std::vector<uint16_t> v(grid_->ncols);
        ovReadGRCRow(grid_, static_cast<uint16_t>(row), 0, grid_->ncols, v.data());
        return v;
    }
    // The node nearest to (x, y).
    float At(double x, double y) const {
        int c = static_cast<int>(std::lround((x - grid_->xmin) / grid_->cellSize));
        int r = static_cast<int>(std::lround((grid_->ymax - y) / grid_->cellSize));
        return Row(r)[static_cast<size_t>(c)];
    }
    uint16_t ClassAt(double x, double y) const {
        int c = static_cast<int>(std::lround((x - grid_->xmin) / grid_->cellSize));
        int r = static_cast<int>(std::lround((grid_->ymax - y) / grid_->cellSize));
        return ClassRow(r)[static_cast<size_t>(c)];
    }
    // How far a decoded value may lie from the value that was written: half a code step of
    // the grid's 16-bit range, and the rounding of the range's ends to single precision.
    double Tolerance() const {
        double zMin = grid_->numericInfo->zMin, zMax = grid_->numericInfo->zMax;
        return (zMax - zMin) / 65534.0 * 0.51 +
               4 * FLT_EPSILON * std::max(std::fabs(zMin), std::fabs(zMax));
    }

private:
    GridHeader *grid_;
};

} // namespace terratest
