// Map objects as the host holds them in tables and object variables. An object keeps the
// coordinate system its coordinates are in; whoever reads it in another system converts it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bvtables32.h"
#include "coordsys.h"
#include "styles.h"

namespace ovhost {

enum class GeometryKind { Point, Line, Polyline, Region, Rect, Ellipse, Text };

struct XY {
    double x = 0, y = 0;
};

struct Bounds {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool empty = true;
    void Add(double x, double y);
    void Add(const Bounds &b);
};

struct Geometry {
    GeometryKind kind = GeometryKind::Point;
    // Point: one part of one point. Line: one part of two points. Polyline: its sections.
    // Region: its rings (not closed). Rect and Ellipse: one part of two corners. Text: one part
    // of the anchor point.
    std::vector<std::vector<XY>> parts;
    Pen pen;
    Brush brush;
    Symbol symbol;
    Font font;
    std::string text; // Text objects
    double angle = 0; // Text objects, degrees
    int32_t anchor = 5;
    double textHeight = 0; // Text objects: height of the letters in coordinate units
    CoordSys system;

    Bounds Extent() const;
    size_t NodeCount() const;
};

using GeometryPtr = std::shared_ptr<const Geometry>;

// The object in another system (a copy; the same object when the systems agree).
GeometryPtr InSystem(const GeometryPtr &g, const CoordSys &system);

// "Point", "Line", "Polyline", "Region", "Rectangle", "Ellipse", "Text" (str$ of an object).
const char *KindName(GeometryKind kind);
// The host's object type numbers (ObjectInfo(obj, 1)).
int32_t KindNumber(GeometryKind kind);

// Length of lines and polylines (and region perimeters) in the unit, measured in the
// object's own system.
double Length(const Geometry &g, std::string_view unit);

// Hit test: the point lies on or in the object, within tolerance (coordinate units).
bool HitTest(const Geometry &g, double x, double y, double tolerance);

// Between the table library's objects and the host's. The TableObject's arrays point into
// *storage, and a text object's text into the geometry; both must outlive it.
GeometryPtr FromTableObject(const TableObject &o, const CoordSys &system);
bool ToTableObject(const Geometry &g, TableObject *o, std::vector<double> *storage,
                   std::vector<TablePart> *parts);

} // namespace ovhost
