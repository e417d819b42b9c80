// Classified grids for the benchmarks of the classified-grid tools: the nearest of a set of
// random sites decides each cell's class (a Voronoi partition, like a best-server grid), with
// an optional share of cells thrown to a random class. Written through the grid library and
// opened, in a folder of the benchmark's own under the temporary folder.
#pragma once

#include "bvcells/bvcells.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace benchgrid {

namespace fs = std::filesystem;

inline const char *kPlaneClause = "CoordSys NonEarth Units \"m\" Bounds (-100000, -100000) (100000, 100000)";

// The benchmark's folder, made once.
inline const fs::path &Scratch(const char *prefix) {
    static const fs::path dir = [prefix] {
        std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// cells[r * side + c], classes 1 .. classes. The sites lie on a coarse bucket grid so the
// nearest one is found among the nine buckets around a cell.
inline std::vector<uint16_t> VoronoiClasses(int side, int classes, double noiseShare, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> where(0.0, side);
    struct Site { double x, y; uint16_t cls; };
    std::vector<Site> sites;
    for (int k = 0; k < classes; ++k)
        sites.push_back({where(random), where(random), static_cast<uint16_t>(k + 1)});
    const int buckets = std::max(1, static_cast<int>(std::sqrt(classes / 2.0)));
    const double size = static_cast<double>(side) / buckets;
    std::vector<std::vector<int>> bucket(static_cast<size_t>(buckets) * buckets);
    auto at = [&](double v) { return std::min(buckets - 1, static_cast<int>(v / size)); };
    for (int k = 0; k < classes; ++k)
        bucket[static_cast<size_t>(at(sites[k].y)) * buckets + at(sites[k].x)].push_back(k);
    std::vector<uint16_t> cells(static_cast<size_t>(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double x = c + 0.5, y = r + 0.5;
            double best = std::numeric_limits<double>::max();
            uint16_t cls = 1;
            // Widen the ring of buckets until the nearest site found is nearer than the ring.
            for (int reach = 1; reach <= buckets; ++reach) {
                const int bx = at(x), by = at(y);
                for (int j = std::max(0, by - reach); j <= std::min(buckets - 1, by + reach); ++j)
                    for (int i = std::max(0, bx - reach); i <= std::min(buckets - 1, bx + reach); ++i)
                        for (int k : bucket[static_cast<size_t>(j) * buckets + i]) {
                            const double dx = sites[k].x - x, dy = sites[k].y - y;
                            const double d = dx * dx + dy * dy;
                            if (d < best) {
                                best = d;
                                cls = sites[k].cls;
                            }
                        }
                if (best <= (reach * size) * (reach * size))
                    break;
            }
            cells[static_cast<size_t>(r) * side + c] = cls;
        }
    std::bernoulli_distribution noisy(noiseShare);
    std::uniform_int_distribution<int> any(1, classes);
    for (uint16_t &v : cells)
        if (noisy(random))
            v = static_cast<uint16_t>(any(random));
    return cells;
}

// Writes the cells as the classified grid <dir>/<name>.grc (data kind 2 for at most 255
// classes, else 0) with labels "class <i>", and opens it; aborts on any failure.
inline GridHeader *WriteClassified(const fs::path &dir, const std::string &name,
                                   const std::vector<uint16_t> &cells, int side, int classes) {
    GridHeader *out = nullptr;
    const std::string tab = (dir / (name + ".tab")).string();
    const uint8_t kind = classes <= 255 ? 2 : 0;
    if (ovCreateGrid(&out, tab.c_str(), kPlaneClause, 0, side * 10.0, 0, side * 10.0,
                     static_cast<uint16_t>(side), static_cast<uint16_t>(side), OV_GRID_CLASSIFIED,
                     kind, "classes") != 0)
        std::abort();
    for (int i = 1; i <= classes; ++i) {
        uint16_t index = 0;
        const std::string label = "class " + std::to_string(i);
        const uint32_t colour = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
        if (ovAddGRCDictItem(out, &index, label.c_str(), 0, colour) != 0)
            std::abort();
    }
    for (int r = 0; r < side; ++r)
        if (ovWriteGRCRow(out, static_cast<uint16_t>(r), 0, static_cast<uint16_t>(side),
                          cells.data() + static_cast<size_t>(r) * side) != 0)
            std::abort();
    if (ovFinishGridCreate(out) != 0)
        std::abort();
    const intptr_t g = ovOpenGrid((dir / (name + ".grc")).c_str(), nullptr);
    if (!g)
        std::abort();
    return reinterpret_cast<GridHeader *>(g);
}

} // namespace benchgrid
