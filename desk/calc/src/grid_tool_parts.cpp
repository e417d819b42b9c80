/*
 * Pure helpers without shared state: they derive output names, count lattice nodes, estimate file
 * sizes and format numbers for display.
 */
#include "grid_tool_parts.h"

#include <cmath>

#include "ovforms/float_format.h"

namespace ovdesk {
namespace {
constexpr int64_t kUncountable = 33000;
}

std::string SuffixedTab(const std::string &tab, const std::string &suffix) {
    return (tab.size() >= 4 ? tab.substr(0, tab.size() - 4) : std::string()) + suffix;
}

std::string NumberText(double value, int decimals) {
    return forms::FloatToStrF(value, forms::ffNumber, 15, decimals).toStdString();
}

int64_t NodeCount(double extent, double cellSize) {
    // Written as a negation so that a NaN cell size is caught too.
    if (!(cellSize > 0))
        return kUncountable;
    // Extent 100 at cell size 30 gives ceil(4.33) = 5 nodes; the range test precedes the cast,
    // which is undefined for values int64_t cannot hold.
    const double nodes = std::ceil(extent / cellSize + 1);
    if (!std::isfinite(nodes) || nodes > 1e15 || nodes < 0)
        return kUncountable;
    return static_cast<int64_t>(nodes);
}

int64_t GridFileKilobytes(int64_t columns, int64_t rows, int32_t bytesPerValue) {
    return (columns * rows * bytesPerValue + 1028) / 1024;
}

std::string DimensionsText(int64_t columns, int64_t rows) {
    return NumberText(double(columns), 0) + " x " + NumberText(double(rows), 0);
}

} // namespace ovdesk
