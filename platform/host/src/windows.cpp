// Map and browser windows of the session.
#include <algorithm>
#include <cmath>

#include "host_error.h"
#include "raster_layer.h"
#include "session.h"

namespace ovhost {
namespace {

// A table's extent in another system (the corners converted).
Bounds ExtentIn(const Table &t, const CoordSys &system) {
    Bounds b = t.Extent();
    if (b.empty)
        return b;
    // Four x, y pairs. All four corners are needed because a rectangle can come out tilted or bent
    // in the other system.
    double xy[8] = {b.xmin, b.ymin, b.xmax, b.ymin, b.xmin, b.ymax, b.xmax, b.ymax};
    ConvertPoints(t.system, system, xy, 4);
    Bounds out;
    for (int i = 0; i < 4; ++i)
        out.Add(xy[2 * i], xy[2 * i + 1]);
    return out;
}

} // namespace

Window &Session::NewMapWindow(const std::vector<Table *> &tables) {
    if (tables.empty())
        throw HostError("Map From needs a table.");
    // Checked before anything is created, so a refusal uses up no window id and adds no window.
    for (Table *t : tables) {
        if (!t->mappable)
            throw HostError("Table " + t->name + " is not mappable.");
    }
    auto w = std::make_unique<Window>();
    w->id = nextWindowId_++;
    w->kind = WindowKind::Map;
    for (Table *t : tables)
        w->layers.push_back(Layer{t, false, false});
    // The first table decides the map's coordinate system; the others are converted to it.
    w->system = tables[0]->system;
    w->xyUnits = w->system.UnitsName();
    w->distanceUnits = w->system.IsLatLong() ? "mi" : w->system.UnitsName();
    ZoomEntire(*w);
    // Taken before the move, which empties w but leaves the window itself where it is.
    Window &ref = *w;
    windows_.push_back(std::move(w));
    front_ = ref.id;
    MarkChanged(ref);
    return ref;
}

Window &Session::NewBrowser(Table &t) {
    if (t.kind == TableKind::Raster)
        throw HostError("Cannot browse raster table " + t.name + ".");
    auto w = std::make_unique<Window>();
    w->id = nextWindowId_++;
    w->kind = WindowKind::Browser;
    w->table = &t;
    Window &ref = *w;
    windows_.push_back(std::move(w));
    front_ = ref.id;
    return ref;
}

void Session::ZoomEntire(Window &w) {
    Bounds b;
    for (const Layer &l : w.layers)
        b.Add(ExtentIn(*l.table, w.system));
    if (b.empty) {
        w.centerX = w.centerY = 0;
        w.zoom = 1;
        return;
    }
    w.centerX = (b.xmin + b.xmax) / 2;
    w.centerY = (b.ymin + b.ymax) / 2;
    double width = b.xmax - b.xmin;
    double height = b.ymax - b.ymin;
    double aspect = w.heightInches > 0 ? w.widthInches / w.heightInches : 1;
    // Zoom is the map width shown. With a 6 by 3 inch window and an extent 100 wide and 80 high,
    // the aspect is 2 and the height needs 80 * 2 = 160, so zoom is 160.
    w.zoom = std::max(width, height * aspect);
    // A single point has no width or height, and zoom must stay above zero.
    if (!(w.zoom > 0))
        w.zoom = 1;
    MarkChanged(w);
}

void Session::AddLayer(Window &w, Table &t) {
    if (!t.mappable)
        throw HostError("Table " + t.name + " is not mappable.");
    for (const Layer &l : w.layers) {
        if (l.table == &t)
            throw HostError("Table " + t.name + " is already a layer of this map.");
    }
    // The new layer goes to the front of the list, so the numbers of the existing layers move up
    // by one.
    w.layers.insert(w.layers.begin(), Layer{&t, false, false});
    MarkChanged(w);
}

std::vector<SearchHit> Session::SearchAt(Window &w, double x, double y) const {
    std::vector<SearchHit> hits;
    // Three pixels around the point.
    double pixel = w.zoom / std::max(1.0, w.widthInches * options_.pixelsPerInch);
    // With zoom 800, a 5 inch window and 100 pixels per inch, a pixel is 1.6 map units and the
    // tolerance 4.8.
    double tolerance = 3 * pixel;
    for (const Layer &l : w.layers) {
        const Table &t = *l.table;
        if (t.kind == TableKind::Raster)
            continue;
        for (size_t r = 0; r < t.RowCount(); ++r) {
            GeometryPtr g = t.ObjectAt(r);
            if (!g)
                continue;
            // The point is given in the window's system, so the object is converted to it before
            // the test.
            GeometryPtr in = InSystem(g, w.system);
            if (HitTest(*in, x, y, tolerance))
                hits.push_back(SearchHit{t.name, t.RowId(r)});
        }
    }
    return hits;
}

} // namespace ovhost
