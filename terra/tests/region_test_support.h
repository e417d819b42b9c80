// Pieces of the tests of the region tools: regions in host tables, grids made and opened
// through the grid library, and a way to make the grid library's writes fail part way.
#pragma once
#include "bvcells/bvcells.h"
#include "opened_grid.h"
#include "terra_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace terratest {

constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";

// Rings kept alive for the objects that point at them.
struct Shapes {
    std::vector<std::vector<double>> rings;
    std::vector<std::vector<TablePart>> parts;

    // A region of rings given as x, y lists (without their closing point).
    TableObject Region(std::vector<std::vector<double>> ringPoints, int32_t brush = 0) {
        parts.emplace_back();
        for (auto &points : ringPoints) {
            rings.push_back(points);
            parts.back().push_back({static_cast<int32_t>(points.size() / 2), 0, nullptr});
        }
        size_t first = rings.size() - ringPoints.size();
        for (size_t i = 0; i < ringPoints.size(); ++i)
            parts.back()[i].points = rings[first + i].data();
        TableObject o{};
        o.kind = kObjectRegion;
        o.region.ringCount = static_cast<int16_t>(ringPoints.size());
        o.region.rings = parts.back().data();
        o.region.brush.pattern = 2;
        o.region.brush.foreColour = brush;
        return o;
    }
};

inline std::vector<double> Square(double x0, double y0, double x1, double y1) {
    return {x0, y0, x0, y1, x1, y1, x1, y0};
}


// The shape of a grid to make: nodes xmin..xmax by cell in x and y from ymin.
struct Lattice {
    double xmin = 0, ymin = 0, cell = 1;
    int cols = 11, rows = 11;
    double XMax() const { return xmin + (cols - 1) * cell; }
    double YMax() const { return ymin + (rows - 1) * cell; }
};

// A numeric grid beside tab whose node (row, col) holds value(row, col) (null: -1e37);
// true when every step succeeded.
inline bool MakeNumericGrid(const std::string &tab, const Lattice &l, double zMin, double zMax,
                            const std::function<float(int, int)> &value, uint8_t zUnitsCode = 7,
                            uint8_t dataKind = 0, const char *coordSys = kPlane) {
    GridHeader *g = nullptr;
    if (ovCreateGrid(&g, tab.c_str(), coordSys, l.xmin, l.XMax(), l.ymin, l.YMax(),
                     static_cast<uint16_t>(l.cols), static_cast<uint16_t>(l.rows), OV_GRID_NUMERIC,
                     dataKind, "source"))
        return false;
    g->numericInfo->zMin = zMin;
    g->numericInfo->zMax = zMax;
    g->numericInfo->zUnitsCode = zUnitsCode;
    std::snprintf(g->numericInfo->zUnitsText, OV_Z_UNITS_CAPACITY, "%s", "metres");
    g->numericInfo->inflectionCount = 2;
    g->numericInfo->inflections[0] = {static_cast<float>(zMin), 0, 0, 255};
    g->numericInfo->inflections[1] = {static_cast<float>(zMax), 255, 0, 0};
    bool ok = true;
    std::vector<float> row(static_cast<size_t>(l.cols));
    for (int r = 0; r < l.rows && ok; ++r) {
        for (int c = 0; c < l.cols; ++c)
            row[static_cast<size_t>(c)] = value(r, c);
        ok = ovWriteGRDRow(g, static_cast<uint16_t>(r), 0, static_cast<uint16_t>(l.cols),
                           row.data()) == 0;
    }
    if (!ok) {
        ovCancelGridCreate(g);
        return false;
    }
    return ovFinishGridCreate(g) == 0;
}

// A table of one region row.
inline bool MakeRegionTable(const std::string &path, const TableObject &region) {
    return MakeTable(path, {Column("Name", kColumnChar, 20)}, kPlane, {{"\"r\"", region}});
}

// The descriptor the process holds open on path, or -1.
inline int OpenDescriptorOf(const std::string &path) {
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, ec);
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target == wanted)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// Makes every later write through the descriptor held on path fail: a descriptor open for
// reading only takes its place. True when there was one.
inline bool SpoilWritesTo(const std::string &path) {
    int fd = OpenDescriptorOf(path);
    if (fd < 0)
        return false;
    int readOnly = ::open("/dev/null", O_RDONLY);
    bool spoiled = readOnly >= 0 && ::dup2(readOnly, fd) == fd;
    if (readOnly >= 0)
        ::close(readOnly);
    return spoiled;
}

// The names in a folder that begin with prefix.
inline std::vector<std::string> NamesStartingWith(const TempDir &dir, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &name : dir.Names())
        if (name.rfind(prefix, 0) == 0)
            found.push_back(name);
    return found;
}

} // namespace terratest
