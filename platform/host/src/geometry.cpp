/*
 * Carries map objects between the host's own Geometry form, the table library's record form and
 * other coordinate systems, and answers measuring and hit questions about them. FromTableObject
 * puts the points of every kind into parts, so Extent, NodeCount, InSystem, Length and HitTest can
 * all work on the same nested vectors. ToTableObject goes the other way and leaves the record
 * pointing into vectors supplied by the caller. Coordinates mean something only together with the
 * system stored beside them; InSystem changes both in a copy, because a GeometryPtr refers to a
 * const object that others may share.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host_error.h"

namespace ovhost {

// The first point sets all four edges, so the initial zeros never count as a corner: adding (5, 7)
// to a new Bounds gives 5..5 by 7..7, not 0..5 by 0..7.
void Bounds::Add(double x, double y) {
    if (empty) {
        xmin = xmax = x;
        ymin = ymax = y;
        empty = false;
        return;
    }
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
}

void Bounds::Add(const Bounds &b) {
    // An empty box still holds zeros in its edges, and adding those would stretch the result to
    // the origin.
    if (b.empty)
        return;
    Add(b.xmin, b.ymin);
    Add(b.xmax, b.ymax);
}

Bounds Geometry::Extent() const {
    Bounds b;
    for (const auto &part : parts) {
        for (const XY &p : part)
            b.Add(p.x, p.y);
    }
    // Text has only its anchor in parts, so b is a single point here and the box is built from the
    // letter height. With height 10, five characters and the anchor at (100, 50), w is 30 and the
    // box runs 85..115 by 45..55. Without a height the box stays the bare anchor.
    if (kind == GeometryKind::Text && !b.empty && textHeight > 0) {
        // The text's box: its anchor at the centre, about 0.6 letter heights per character.
        double w = 0.6 * textHeight * static_cast<double>(text.size());
        Bounds t;
        t.Add(b.xmin - w / 2, b.ymin - textHeight / 2);
        t.Add(b.xmin + w / 2, b.ymin + textHeight / 2);
        return t;
    }
    return b;
}

size_t Geometry::NodeCount() const {
    size_t n = 0;
    for (const auto &part : parts)
        n += part.size();
    return n;
}

// Flattens the points of all parts into x, y pairs, converts them in one ConvertPoints call and
// writes them back in the same order. A null g is returned as it is.
GeometryPtr InSystem(const GeometryPtr &g, const CoordSys &system) {
    if (!g || SameSystem(g->system, system))
        return g;
    auto copy = std::make_shared<Geometry>(*g);
    std::vector<double> xy;
    for (const auto &part : copy->parts) {
        for (const XY &p : part) {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
    }
    // A height is a distance and cannot be converted by itself, so a helper point one letter
    // height above the anchor goes through the conversion too. For an anchor at (10, 20) and
    // height 3 it is (10, 23).
    if (copy->kind == GeometryKind::Text && copy->textHeight > 0 && !xy.empty()) {
        xy.push_back(xy[0]);
        xy.push_back(xy[1] + copy->textHeight);
    }
    ConvertPoints(g->system, system, xy.data(), xy.size() / 2);
    size_t k = 0;
    for (auto &part : copy->parts) {
        for (XY &p : part) {
            p.x = xy[k++];
            p.y = xy[k++];
        }
    }
    // After the loop k stands just past the last real coordinate, which is where the helper pair
    // begins. Its distance from the converted anchor is the height in the new units.
    if (copy->kind == GeometryKind::Text && copy->textHeight > 0 && k + 1 < xy.size())
        copy->textHeight = std::hypot(xy[k] - xy[0], xy[k + 1] - xy[1]);
    copy->system = system;
    return copy;
}

const char *KindName(GeometryKind kind) {
    switch (kind) {
    case GeometryKind::Point:
        return "Point";
    case GeometryKind::Line:
        return "Line";
    case GeometryKind::Polyline:
        return "Polyline";
    case GeometryKind::Region:
        return "Region";
    case GeometryKind::Rect:
        return "Rectangle";
    case GeometryKind::Ellipse:
        return "Ellipse";
    case GeometryKind::Text:
        return "Text";
    }
    return "";
}

// The numbers do not follow the order of GeometryKind (Point comes first there but gives 5), so
// the enumerator must not be cast instead.
int32_t KindNumber(GeometryKind kind) {
    switch (kind) {
    case GeometryKind::Ellipse:
        return 2;
    case GeometryKind::Line:
        return 3;
    case GeometryKind::Polyline:
        return 4;
    case GeometryKind::Point:
        return 5;
    case GeometryKind::Region:
        return 7;
    case GeometryKind::Rect:
        return 8;
    case GeometryKind::Text:
        return 10;
    }
    return 0;
}

double Length(const Geometry &g, std::string_view unit) {
    UnitFactor(unit);
    double total = 0;
    for (const auto &part : g.parts) {
        bool closed = g.kind == GeometryKind::Region;
        size_t n = part.size();
        if (g.kind != GeometryKind::Line && g.kind != GeometryKind::Polyline && !closed)
            return 0;
        // Region rings are stored open, so one extra step closes them: with four points i runs
        // from 1 to 4, and i % n makes the last side go from part[3] to part[0]. A ring of two
        // points gets no closing side, which would count the same stretch twice.
        for (size_t i = 1; i < n + (closed && n > 2 ? 1 : 0); ++i) {
            const XY &a = part[i - 1];
            const XY &b = part[i % n];
            total += Distance(g.system, a.x, a.y, b.x, b.y, unit);
        }
    }
    return total;
}

namespace {

// Projects p on the line through a and b and limits t to 0..1, so beyond an end the distance is to
// that end. For p (5, 4), a (0, 0) and b (2, 0), t is 2.5, cut to 1, and the result is hypot(3, 4)
// = 5. A segment of no length counts as the point a.
double SegmentDistance(const XY &p, const XY &a, const XY &b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = dx * dx + dy * dy;
    double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Counts how often a ray from (x, y) towards larger x crosses the ring; an odd count means inside.
// j trails i by one and starts at the last point, which supplies the closing side.
bool InsideRing(const std::vector<XY> &ring, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const XY &a = ring[i];
        const XY &b = ring[j];
        // One end must lie above y and the other not, so a corner shared by two sides is not
        // counted twice and the division never meets b.y equal to a.y.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

} // namespace

bool HitTest(const Geometry &g, double x, double y, double tolerance) {
    XY p{x, y};
    switch (g.kind) {
    case GeometryKind::Point:
        return !g.parts.empty() && !g.parts[0].empty() &&
               std::hypot(g.parts[0][0].x - x, g.parts[0][0].y - y) <= tolerance;
    case GeometryKind::Line:
    case GeometryKind::Polyline:
        for (const auto &part : g.parts) {
            for (size_t i = 1; i < part.size(); ++i) {
                if (SegmentDistance(p, part[i - 1], part[i]) <= tolerance)
                    return true;
            }
        }
        return false;
    case GeometryKind::Region: {
        int inside = 0;
        for (const auto &ring : g.parts) {
            if (ring.size() >= 3 && InsideRing(ring, x, y))
                ++inside;
        }
        // An odd number of enclosing rings is a hit. A point in a hole lies in both the outer ring
        // and the hole's ring, which makes 2 and so a miss.
        return inside % 2 == 1;
    }
    case GeometryKind::Rect:
    case GeometryKind::Ellipse:
    case GeometryKind::Text: {
        Bounds b = g.Extent();
        if (b.empty)
            return false;
        if (g.kind == GeometryKind::Ellipse) {
            double cx = (b.xmin + b.xmax) / 2, cy = (b.ymin + b.ymax) / 2;
            double rx = (b.xmax - b.xmin) / 2, ry = (b.ymax - b.ymin) / 2;
            if (rx <= 0 || ry <= 0)
                return false;
            // Scales the ellipse to a unit circle. With corners (0, 0) and (10, 4), the point (8,
            // 3) gives u = 0.6 and v = 0.5, and 0.36 + 0.25 is within 1.
            double u = (x - cx) / rx, v = (y - cy) / ry;
            return u * u + v * v <= 1.0;
        }
        return x >= b.xmin - tolerance && x <= b.xmax + tolerance && y >= b.ymin - tolerance &&
               y <= b.ymax + tolerance;
    }
    }
    return false;
}

namespace {

Pen PenFrom(const TablePen &p) {
    return Pen{p.width, p.pattern, p.colour};
}
TablePen TablePenFrom(const Pen &p) {
    TablePen t{};
    t.width = static_cast<uint16_t>(p.width);
    t.pattern = p.pattern;
    t.colour = p.colour;
    return t;
}
// The host marks a transparent background with a back colour of -1, while the table keeps a
// separate flag; PutBrush turns it back.
Brush BrushFrom(const TableBrush &b, uint8_t transparent) {
    return Brush{b.pattern, b.foreColour, transparent ? -1 : b.backColour};
}
void PutBrush(const Brush &b, TableBrush *t, uint8_t *transparent) {
    t->pattern = b.pattern;
    t->foreColour = b.fore;
    t->backColour = b.back < 0 ? 0xFFFFFF : b.back;
    *transparent = b.back < 0 ? 1 : 0;
}

std::vector<XY> Pairs(const double *v, int32_t n) {
    std::vector<XY> out;
    for (int32_t i = 0; i < n; ++i)
        out.push_back({v[2 * i], v[2 * i + 1]});
    return out;
}

} // namespace

// Copies the points, text and font name out of the record, so the result does not depend on the
// library's arrays afterwards. A row without an object gives null, and a kind not listed here
// throws HostError.
GeometryPtr FromTableObject(const TableObject &o, const CoordSys &system) {
    auto g = std::make_shared<Geometry>();
    g->system = system;
    switch (o.kind) {
    case kObjectNone:
        return nullptr;
    case kObjectPoint:
    case kObjectFontPoint:
    case kObjectCustomPoint:
        g->kind = GeometryKind::Point;
        g->parts = {{{o.point.x, o.point.y}}};
        g->symbol = Symbol{o.point.shape, static_cast<int32_t>(o.point.colour), o.point.size};
        break;
    case kObjectLine:
        g->kind = GeometryKind::Line;
        g->parts = {{{o.line.x1, o.line.y1}, {o.line.x2, o.line.y2}}};
        g->pen = PenFrom(o.line.pen);
        break;
    case kObjectPolyline:
        g->kind = GeometryKind::Polyline;
        g->parts = {Pairs(o.polyline.points, o.polyline.count)};
        g->pen = PenFrom(o.polyline.pen);
        break;
    case kObjectMultiPolyline:
        g->kind = GeometryKind::Polyline;
        for (uint16_t s = 0; s < o.multiPolyline.sectionCount; ++s)
            g->parts.push_back(
                Pairs(o.multiPolyline.sections[s].points, o.multiPolyline.sections[s].count));
        g->pen = PenFrom(o.multiPolyline.pen);
        break;
    case kObjectRegion:
        g->kind = GeometryKind::Region;
        for (int16_t r = 0; r < o.region.ringCount; ++r)
            g->parts.push_back(Pairs(o.region.rings[r].points, o.region.rings[r].count));
        g->pen = PenFrom(o.region.pen);
        g->brush = BrushFrom(o.region.brush, o.region.brushTransparent);
        break;
    case kObjectRectangle:
    case kObjectEllipse:
        g->kind = o.kind == kObjectRectangle ? GeometryKind::Rect : GeometryKind::Ellipse;
        g->parts = {{{o.corners.xmin, o.corners.ymin}, {o.corners.xmax, o.corners.ymax}}};
        g->pen = PenFrom(o.corners.pen);
        g->brush = BrushFrom(o.corners.brush, o.corners.brushTransparent);
        break;
    case kObjectText:
        g->kind = GeometryKind::Text;
        g->parts = {{{o.text.x, o.text.y}}};
        g->text = o.text.text ? o.text.text : "";
        g->angle = o.text.angle;
        g->anchor = o.text.anchor;
        g->textHeight = o.text.height;
        // The name may fill the whole array without a terminating zero, so its length is limited
        // by the array size.
        g->font.name = std::string(o.text.fontName, strnlen(o.text.fontName, sizeof o.text.fontName));
        g->font.style = o.text.fontStyle;
        g->font.size = o.text.fontSize;
        g->font.fore = o.text.foreColour;
        g->font.back = o.text.backColour;
        break;
    default:
        throw HostError("Unsupported map object in table.");
    }
    return g;
}

// Point, Line and Text read parts[0] directly, so g must have the parts described at
// Geometry::parts. Multi-section polylines and regions also point into *parts, which must then
// stay alive and unchanged as long as *storage.
bool ToTableObject(const Geometry &g, TableObject *o, std::vector<double> *storage,
                   std::vector<TablePart> *parts) {
    std::memset(o, 0, sizeof *o);
    storage->clear();
    parts->clear();
    // push takes raw pointers into storage while it is still growing. Reserving two doubles for
    // each point beforehand keeps the vector from moving and leaving earlier parts with dangling
    // pointers.
    storage->reserve(2 * g.NodeCount() + 2);
    parts->reserve(g.parts.size());
    auto push = [&](const std::vector<XY> &part) {
        double *start = storage->data() + storage->size();
        for (const XY &p : part) {
            storage->push_back(p.x);
            storage->push_back(p.y);
        }
        parts->push_back(TablePart{static_cast<int32_t>(part.size()), 0, start});
    };
    switch (g.kind) {
    case GeometryKind::Point:
        o->point.kind = kObjectPoint;
        o->point.x = g.parts[0][0].x;
        o->point.y = g.parts[0][0].y;
        o->point.shape = static_cast<uint16_t>(g.symbol.shape);
        o->point.colour = static_cast<uint32_t>(g.symbol.colour);
        o->point.size = static_cast<uint16_t>(g.symbol.size);
        return true;
    case GeometryKind::Line:
        o->line.kind = kObjectLine;
        o->line.x1 = g.parts[0][0].x;
        o->line.y1 = g.parts[0][0].y;
        o->line.x2 = g.parts[0][1].x;
        o->line.y2 = g.parts[0][1].y;
        o->line.pen = TablePenFrom(g.pen);
        return true;
    case GeometryKind::Polyline:
        for (const auto &part : g.parts)
            push(part);
        if (parts->size() == 1) {
            o->polyline.kind = kObjectPolyline;
            o->polyline.count = (*parts)[0].count;
            o->polyline.points = (*parts)[0].points;
            o->polyline.pen = TablePenFrom(g.pen);
        } else {
            o->multiPolyline.kind = kObjectMultiPolyline;
            o->multiPolyline.sectionCount = static_cast<uint16_t>(parts->size());
            o->multiPolyline.sections = parts->data();
            o->multiPolyline.pen = TablePenFrom(g.pen);
        }
        return true;
    case GeometryKind::Region: {
        for (const auto &part : g.parts)
            push(part);
        o->region.kind = kObjectRegion;
        o->region.ringCount = static_cast<int16_t>(parts->size());
        o->region.rings = parts->data();
        o->region.pen = TablePenFrom(g.pen);
        PutBrush(g.brush, &o->region.brush, &o->region.brushTransparent);
        Bounds b = g.Extent();
        o->region.labelX = (b.xmin + b.xmax) / 2;
        o->region.labelY = (b.ymin + b.ymax) / 2;
        return true;
    }
    case GeometryKind::Rect:
    case GeometryKind::Ellipse: {
        // Extent sorts the two corners, so xmin and ymin are the smaller values whichever corner
        // was stored first.
        Bounds b = g.Extent();
        o->corners.kind = g.kind == GeometryKind::Rect ? kObjectRectangle : kObjectEllipse;
        o->corners.xmin = b.xmin;
        o->corners.ymin = b.ymin;
        o->corners.xmax = b.xmax;
        o->corners.ymax = b.ymax;
        o->corners.pen = TablePenFrom(g.pen);
        PutBrush(g.brush, &o->corners.brush, &o->corners.brushTransparent);
        return true;
    }
    case GeometryKind::Text: {
        TableTextObject &t = o->text;
        t.kind = kObjectText;
        t.x = g.parts[0][0].x;
        t.y = g.parts[0][0].y;
        t.angle = g.angle;
        t.height = g.textHeight;
        t.anchor = static_cast<uint16_t>(g.anchor >= 1 && g.anchor <= 9 ? g.anchor : 5);
        t.fontStyle = static_cast<uint16_t>(g.font.style);
        t.fontSize = static_cast<uint16_t>(g.font.size);
        t.foreColour = g.font.fore;
        t.backColour = g.font.back;
        // Copies at most one byte less than the array holds; the memset above has already put the
        // terminating zero in place.
        std::memcpy(t.fontName, g.font.name.c_str(),
                    std::min(g.font.name.size(), sizeof t.fontName - 1));
        t.text = g.text.c_str();
        return true;
    }
    }
    return false;
}

} // namespace ovhost
