/*
 * Turns one table row into weighted polygon parts. ReadRegionRow takes the name and value from the
 * row text, BuildRings copies the object's polygons into closed rings, and GroupParts sorts the
 * rings into outer rings with holes and divides the value by area. Containment is decided by
 * RingInside along a single horizontal line. Parts hold pointers to the rings, so the rings must
 * be complete before grouping and must outlive the parts.
 */
#include "region_parts.h"

#include "engine_frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace census {

namespace {

// Two neighbouring ordinates must lie further apart than this for a scan line to be put between
// them.
constexpr double kVertexGap = 1e-5;
// Four pi, the factor that makes the circularity of a circle 1; a square gives about 0.785 and a
// 100 by 1 rectangle about 0.031.
constexpr double kFourPi = 12.566370614359172;

// [begin, end) of field n, or false when the text has fewer fields.
bool FieldBounds(const std::string &text, int32_t n, size_t *begin, size_t *end) {
    // Adjacent tabs enclose an empty field, which still counts. In "a", TAB, "bc" field 2 is [2,
    // 4) and field 3 does not exist.
    size_t start = 0;
    for (int32_t f = 1; f < n; ++f) {
        const size_t tab = text.find('\t', start);
        if (tab == std::string::npos)
            return false;
        start = tab + 1;
    }
    const size_t tab = text.find('\t', start);
    *begin = start;
    *end = tab == std::string::npos ? text.size() : tab;
    return true;
}

} // namespace

std::string FirstWordOfField(const std::string &text, int32_t n) {
    size_t b, e;
    if (!FieldBounds(text, n, &b, &e))
        return std::string();
    while (b < e && text[b] == ' ')
        ++b;
    size_t w = b;
    while (w < e && text[w] != ' ')
        ++w;
    return text.substr(b, w - b);
}

double NumberOfField(const std::string &text, int32_t n) {
    size_t b, e;
    if (!FieldBounds(text, n, &b, &e))
        return 0;
    while (b < e && text[b] == ' ')
        ++b;
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over here.
    if (b < e && text[b] == '+')
        ++b;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, value);
    (void)ptr;
    // Text after the number is ignored, so "12.5 km" gives 12.5. No number, one out of range, and
    // the spellings "inf" and "nan" that from_chars accepts all give 0.
    return ec == std::errc() && std::isfinite(value) ? value : 0;
}

bool ReadRegionRow(TableHandle table, int32_t row, int32_t nameField, int32_t valueField,
                   RowValues *values, RowRegion *region) {
    std::string text(kMIAttrStrSize, '\0');
    TableObject object{};
    object.kind = kObjectNone;
    if (!TableReadRow(table, row, text.data(), &object))
        return false;
    // Cuts the buffer at its terminator; otherwise the last field would run on into the unused
    // zero bytes.
    text.resize(std::strlen(text.c_str()));
    std::replace(text.begin(), text.end(), '"', ' ');
    values->name = FirstWordOfField(text, nameField);
    values->value = NumberOfField(text, valueField);
    // Parts go first because they point into the rings. Both are emptied even when the row has no
    // region, so nothing of the previous row remains.
    region->parts.Clear();
    region->rings.Clear();
    if (object.kind == kObjectRegion) {
        BuildRings(object.region, region);
        GroupParts(values->value, values->name, region);
    }
    return true;
}

double RingArea(const std::vector<Point> &p) {
    if (p.empty())
        return 0;
    double sum = 0;
    for (size_t k = 1; k < p.size(); ++k)
        sum += p[k - 1].y * p[k].x - p[k].y * p[k - 1].x;
    const size_t n = p.size();
    // The edge from the last point back to the first. For a closed ring the two are equal and this
    // adds 0, so open and closed rings give the same area.
    sum += p[n - 1].y * p[0].x - p[0].y * p[n - 1].x;
    return std::fabs(sum / 2);
}

void BuildRings(const TableRegionObject &object, RowRegion *region) {
    for (int32_t r = 0; r < object.ringCount; ++r) {
        const TablePart &part = object.rings[r];
        // A polygon without vertices is skipped, since the closing step below needs a first point.
        if (part.count < 1)
            continue;
        Ring ring;
        ring.points.reserve(static_cast<size_t>(part.count) + 1);
        for (int32_t i = 0; i < part.count; ++i)
            ring.points.push_back({part.points[2 * i], part.points[2 * i + 1]});
        // The table library hands rings without their closing vertex.
        ring.points.push_back(ring.points.front());
        for (const Point &p : ring.points) {
            ring.ymin = std::min(ring.ymin, p.y);
            ring.ymax = std::max(ring.ymax, p.y);
        }
        ring.area = RingArea(ring.points);
        region->rings.Append(std::move(ring));
    }
}

bool RingInside(const Ring &inner, const Ring &outer) {
    // A ring inside another cannot reach beyond its Y range, so most pairs are settled here
    // without sorting.
    if (!(inner.ymin >= outer.ymin && outer.ymax >= inner.ymax))
        return false;
    ovblocks::GrowArray<double> ordinates(
        static_cast<int32_t>(inner.points.size() + outer.points.size()));
    for (const Point &p : outer.points)
        ordinates.Append(p.y);
    for (const Point &p : inner.points)
        ordinates.Append(p.y);
    ovblocks::SortAscending(ordinates, 0, ordinates.Count() - 1);
    double line = 0;
    bool found = false;
    for (int32_t k = 1; k < ordinates.Count(); ++k) {
        // The first clear gap above the bottom of inner. A line midway in it touches no vertex of
        // either ring, so the strict test in AppendCrossings misses no edge. With outer from 0 to
        // 10 and inner from 2 to 4, the line is y = 3.
        if (ordinates[k] > inner.ymin && ordinates[k] - ordinates[k - 1] > kVertexGap) {
            line = (ordinates[k - 1] + ordinates[k]) / 2;
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    ovblocks::BlkArr<double> crossings;
    AppendCrossings(inner, line, &crossings);
    if (crossings.Count() < 2)
        return false;
    ovblocks::SortAscending(crossings, 0, crossings.Count() - 1);
    // A point between the first two crossings of inner lies inside inner. An odd number of
    // crossings of outer at or left of it puts it inside outer too: with inner crossed at 3 and 5
    // and outer at 0 and 10, x = 4 has one crossing to its left.
    const double testX = (crossings[0] + crossings[1]) / 2;
    crossings.Reset();
    AppendCrossings(outer, line, &crossings);
    int32_t left = 0;
    for (int32_t i = 0; i < crossings.Count(); ++i)
        if (crossings[i] <= testX)
            ++left;
    return left % 2 == 1;
}

double Circularity(const Ring &outer) {
    double perimeter = 0;
    const std::vector<Point> &p = outer.points;
    // Sums only the edges between neighbouring points, so the ring must already be closed.
    for (size_t k = 1; k < p.size(); ++k)
        perimeter += PlanarDistance(static_cast<float>(p[k - 1].x), static_cast<float>(p[k - 1].y),
                                    static_cast<float>(p[k].x), static_cast<float>(p[k].y));
    return perimeter > 0 ? kFourPi * outer.area / (perimeter * perimeter) : 0;
}

void GroupParts(double value, const std::string &name, RowRegion *region) {
    const int32_t n = region->rings.Count();
    ovblocks::BlkArr<Ring *> order;
    for (int32_t i = 0; i < n; ++i)
        order.Append(&region->rings[i]);
    // Largest first means an outer ring has started its part before its holes look for one. In
    // table order a hole could come first and become a part itself.
    ovblocks::SortByAreaDescending(order, 0, n - 1);
    for (int32_t i = 0; i < n; ++i) {
        const Ring *ring = order[i];
        RegionPart *home = nullptr;
        for (int32_t p = 0; p < region->parts.Count() && !home; ++p)
            if (RingInside(*ring, *region->parts[p].rings[0]))
                home = &region->parts[p];
        if (!home) {
            region->parts.Append(RegionPart());
            home = &region->parts[region->parts.Count() - 1];
        }
        home->rings.Append(ring);
    }
    double total = 0;
    for (int32_t p = 0; p < region->parts.Count(); ++p) {
        RegionPart &part = region->parts[p];
        part.area = part.rings[0]->area;
        for (int32_t h = 1; h < part.rings.Count(); ++h)
            part.area -= part.rings[h]->area;
        part.circularity = Circularity(*part.rings[0]);
        total += part.area;
    }
    const int32_t count = region->parts.Count();
    for (int32_t p = 0; p < count; ++p) {
        RegionPart &part = region->parts[p];
        // A row whose rings enclose nothing still spreads its value, evenly over its parts.
        part.value = total > 0 ? value * part.area / total : value / count;
        part.name.Assign(name.c_str());
    }
}

} // namespace census
