/*
 * Answers row, column and extent questions for the three table kinds, and turns a window's centre
 * and zoom into a map extent or a distance. A query table holds no values: its row and column
 * indexes are looked up in the base table on each access, so edits to the base show through at
 * once.
 */
#include "document.h"

#include <cmath>

#include "host_error.h"
#include "raster_layer.h"
#include "tokenizer.h"

namespace ovhost {

// Defined here, where RasterLayer is a complete type, as the unique_ptr member needs for its
// deletion.
Table::Table() = default;
Table::~Table() = default;

size_t Table::RowCount() const {
    return kind == TableKind::Query ? baseRows.size() : rows.size();
}

const Value &Table::At(size_t r, size_t c) const {
    // Reads the base's own rows, one level deep, so base must be set and must not itself be a
    // query. A stale index throws std::out_of_range.
    if (kind == TableKind::Query)
        return base->rows.at(baseRows.at(r)).values.at(baseColumns.at(c));
    return rows.at(r).values.at(c);
}

GeometryPtr Table::ObjectAt(size_t r) const {
    if (kind == TableKind::Query)
        return base->rows.at(baseRows.at(r)).object;
    if (kind == TableKind::Raster)
        return nullptr;
    return rows.at(r).object;
}

size_t Table::RowId(size_t r) const {
    return kind == TableKind::Query ? baseRows.at(r) + 1 : r + 1;
}

int Table::FindColumn(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (SameWord(columns[i].name, name))
            return static_cast<int>(i);
    }
    // Tried after the real names, so a column actually named "Col2" wins over the second column.
    if (name.size() > 3 && SameWord(name.substr(0, 3), "col")) {
        int j = 0;
        for (char ch : name.substr(3)) {
            // The bound on j is tested before the multiplication, which keeps a long digit string
            // from overflowing int.
            if (ch < '0' || ch > '9' || j > 100000)
                return -1;
            j = j * 10 + (ch - '0');
        }
        if (j >= 1 && static_cast<size_t>(j) <= columns.size())
            return j - 1;
    }
    return -1;
}

Bounds Table::Extent() const {
    Bounds b;
    if (kind == TableKind::Raster && raster) {
        b = raster->MapBounds();
        return b;
    }
    for (size_t r = 0; r < RowCount(); ++r) {
        GeometryPtr g = ObjectAt(r);
        if (g)
            b.Add(InSystem(g, system)->Extent());
    }
    return b;
}

Table &Table::Root() {
    return kind == TableKind::Query && base ? *base : *this;
}
const Table &Table::Root() const {
    return kind == TableKind::Query && base ? *base : *this;
}

Bounds Window::MapExtent() const {
    Bounds b;
    // Zoom 10 in a 5.0 by 3.5 inch window gives a height of 7.
    double h = widthInches > 0 ? zoom * heightInches / widthInches : zoom;
    b.Add(centerX - zoom / 2, centerY - h / 2);
    b.Add(centerX + zoom / 2, centerY + h / 2);
    return b;
}

double Window::ZoomIn(std::string_view unit) const {
    return Distance(system, centerX - zoom / 2, centerY, centerX + zoom / 2, centerY, unit);
}

void Window::SetZoom(double distance, std::string_view unit) {
    double metres = distance * UnitFactor(unit);
    if (!(metres > 0) || !std::isfinite(metres))
        throw HostError("Invalid zoom.");
    if (!system.IsLatLong()) {
        zoom = metres / system.MetresPerUnit();
        return;
    }
    constexpr double kDeg = 180.0 / 3.14159265358979323846;
    // Inverts the haversine along the parallel: at latitude 60 the cosine is 0.5, so 111.195 km
    // spans about 2 degrees. Near a pole, or when the distance is too wide for the parallel, the
    // angle at the earth's centre is used instead.
    double c = std::cos(centerY / kDeg);
    double s = std::sin(metres / (2 * kEarthRadius));
    if (c > 1e-9 && s / c < 1)
        zoom = 2 * std::asin(s / c) * kDeg;
    else
        zoom = metres / kEarthRadius * kDeg;
}

} // namespace ovhost
