/*
 * Holds the open tables and windows of a session, runs statements, expressions and menu commands
 * on them, and turns tool events into a selection or a call of the macro handlers. Changes do not
 * draw at once: they put window ids into changed_, which is worked off when the outermost host
 * call leaves, so each EnterCall needs its LeaveCall. Layers, browsers, queries and the selection
 * hold plain pointers to tables, and Detach removes these for a table that goes away.
 */
#include "session.h"

#include <algorithm>
#include <cmath>

#include "host_error.h"
#include "ovwin/files.h"
#include "raster_layer.h"

namespace ovhost {

// Returns -1 for a negative size, one above a million pixels, or NaN; the test is written as !(p
// >= 0) because every comparison with NaN is false. For example, 6.5 inches at 96 pixels per inch
// give 624.
int PixelsFor(double inches, double pixelsPerInch) {
    double p = std::round(inches * pixelsPerInch);
    if (!(p >= 0) || p > 1e6)
        return -1;
    return static_cast<int>(p);
}

Session::Session(const HostOptions &options, RasterHandlers *handlers)
    : numberFormat(options.localDecimal, options.localGroup), sessionSystem_(CoordSys::LatLong()),
      options_(options), handlers_(handlers) {
    // Both pens start with width 1, pattern 2 and colour 0, the brush with pattern 2 and white for
    // both colours.
    currentPen = Pen{1, 2, 0};
    currentBorderPen = Pen{1, 2, 0};
    currentBrush = Brush{2, 0xFFFFFF, 0xFFFFFF};
}

Session::~Session() {
    CloseAll();
}

// Each statement runs before the next is read. An error in a later one therefore leaves the
// effects of the earlier ones in place.
void Session::Do(std::string_view text) {
    TokenCursor c(text);
    while (!c.AtEnd())
        Statement(c);
}

// The text must be a single expression. It is parsed to its end first, so with something left over
// nothing is evaluated.
Value Session::Eval(std::string_view text) {
    TokenCursor c(text);
    ExprPtr e = ParseExpression(c);
    if (!c.AtEnd())
        c.Unexpected("end of expression");
    return Evaluate(e);
}

void Session::LeaveCall() {
    if (--depth_ == 0)
        RedrawPending();
}

// Looks among the built-in numbers first, then the buttons, then the menu items. A button or item
// defined with a built-in number is therefore not reached. The result is true or a HostError, and
// a cancelled dialog also counts as true.
bool Session::RunMenuCommand(int32_t id) {
    switch (id) {
    case 610:
        for (auto &w : windows_) {
            if (w->kind == WindowKind::Map)
                MarkChanged(*w);
        }
        return true;
    case 1701:
        currentTool_ = 1701;
        return true;
    case 1111:
        // Follows the capture browser; nothing of the session changes.
        return true;
    case 501: {
        // The dialog edits a copy. If it is cancelled, or CheckPen throws, the current pen stays
        // as it was.
        Pen p = currentPen;
        if (dialogs && dialogs->LineStyle(dialogOwner, &p.width, &p.pattern, &p.colour)) {
            CheckPen(p);
            currentPen = p;
        }
        return true;
    }
    case 502: {
        int32_t brush[3] = {currentBrush.pattern, currentBrush.fore, currentBrush.back};
        int32_t pen[3] = {currentBorderPen.width, currentBorderPen.pattern,
                          currentBorderPen.colour};
        if (dialogs && dialogs->RegionStyle(dialogOwner, brush, pen)) {
            Brush b{brush[0], brush[1], brush[2]};
            Pen p{pen[0], pen[1], pen[2]};
            // Both are checked before either is stored, so brush and border pen change together or
            // not at all.
            CheckBrush(b);
            CheckPen(p);
            currentBrush = b;
            currentBorderPen = p;
        }
        return true;
    }
    case 504: {
        Font f = currentFont;
        if (dialogs && dialogs->TextStyle(dialogOwner, &f.name, &f.style, &f.size, &f.fore)) {
            CheckFont(f);
            currentFont = f;
        }
        return true;
    }
    case 102: {
        std::string path;
        if (dialogs && dialogs->OpenTable(dialogOwner, &path) && !path.empty())
            OpenTable(path, "");
        return true;
    }
    default:
        break;
    }
    auto b = buttons.find(id);
    if (b != buttons.end()) {
        if (!b->second.enabled)
            throw HostError("Button " + std::to_string(id) + " is disabled.");
        currentTool_ = id;
        return true;
    }
    auto m = menuItems.find(id);
    if (m != menuItems.end()) {
        // A copy, because the handler runs macro code that may change menuItems while the item is
        // in use.
        MenuItemDefinition item = m->second;
        if (macroHandlers)
            macroHandlers->MenuItemChosen(item);
        return true;
    }
    throw HostError("Invalid menu command: " + std::to_string(id) + ".");
}

// The word "selection" is taken before the table names and gives null while nothing is selected.
Table *Session::FindTable(std::string_view name) const {
    if (SameWord(name, "selection"))
        return selection;
    for (const auto &t : tables_) {
        if (SameWord(t->name, name))
            return t.get();
    }
    return nullptr;
}

Window *Session::FindWindow(int32_t id) const {
    for (const auto &w : windows_) {
        if (w->id == id)
            return w.get();
    }
    return nullptr;
}

std::vector<int32_t> Session::WindowIds() const {
    std::vector<int32_t> ids;
    for (const auto &w : windows_)
        ids.push_back(w->id);
    return ids;
}

void Session::MarkChanged(Window &w) {
    // Ids are queued rather than pointers, so a window closed before the redraw is simply not
    // found. Each id is queued once, however many changes it had.
    if (std::find(changed_.begin(), changed_.end(), w.id) == changed_.end())
        changed_.push_back(w.id);
}

void Session::TableChanged(Table &t) {
    for (auto &w : windows_) {
        for (const Layer &l : w->layers) {
            // The root tables are compared, so a window that shows a query of the table is marked
            // as well.
            if (&l.table->Root() == &t.Root())
                MarkChanged(*w);
        }
    }
}

void Session::RedrawPending() {
    // A host call made during a redraw brings the depth back to 0 and comes here again. It returns
    // at once, and the loop already running picks up what it marked.
    if (redrawQueued_)
        return;
    redrawQueued_ = true;
    // A redraw may call back (plug-ins, the system); whatever it changes is drawn next time.
    while (!changed_.empty()) {
        std::vector<int32_t> ids;
        ids.swap(changed_);
        for (int32_t id : ids) {
            // Looked up anew for each id, since an earlier redraw in this round may have closed
            // the window.
            Window *w = FindWindow(id);
            if (w && w->kind == WindowKind::Map && options_.redrawAfterStatements && redrawWindow)
                redrawWindow(*w);
        }
        if (!options_.redrawAfterStatements)
            changed_.clear();
    }
    redrawQueued_ = false;
}

// The window comes to the front and the event is stored before any handler runs, so macro code can
// read it from command.
void Session::ToolEvent(const CommandState &cmd, int32_t window) {
    front_ = window;
    command = cmd;
    command.valid = true;
    if (currentTool_ == 1701) {
        // The selector: the first object at the point becomes the selection.
        Window *w = FindWindow(window);
        if (!w)
            return;
        std::vector<SearchHit> hits = SearchAt(*w, cmd.x, cmd.y);
        if (hits.empty()) {
            selection = nullptr;
            return;
        }
        Table *t = FindTable(hits[0].table);
        if (!t)
            return;
        std::vector<size_t> cols;
        for (size_t i = 0; i < t->Root().columns.size(); ++i)
            cols.push_back(i);
        // Row ids in hits count from 1 and the rows of a query from 0, so a hit with rowId 1
        // selects row 0. The query is made on the root table with all its columns.
        selection = &MakeQuery(t->Root(), {hits[0].rowId - 1}, cols, "");
        return;
    }
    auto b = buttons.find(currentTool_);
    if (b == buttons.end() || !macroHandlers)
        return;
    // Copied because the tool's macro may redefine or remove the button while it runs.
    ToolDefinition tool = b->second.tool;
    macroHandlers->ToolUsed(tool);
}

namespace {

// 45°30'36.0": the sign before the whole, seconds to a tenth (carried into the minutes).
std::string DmsText(double value, const NumberFormat &local) {
    // Rounded once, before the split, so the seconds cannot show as 60.0: 9.99999 gives 359999.64,
    // rounded to 360000 tenths, which is 10 degrees, 0 minutes and 0.0 seconds.
    const auto tenths = static_cast<int64_t>(std::llround(std::fabs(value) * 36000.0));
    const int64_t degrees = tenths / 36000, minutes = tenths / 600 % 60;
    const double seconds = static_cast<double>(tenths % 600) / 10.0;
    // A tiny negative value that rounds to zero gets no minus sign.
    return std::string(value < 0 && tenths > 0 ? "-" : "") + std::to_string(degrees) +
           "\u00B0" + std::to_string(minutes) + "'" + local.Format(seconds, "0.0") + "\"";
}

} // namespace

std::string Session::StatusTextAt(double x, double y) const {
    Window *w = Front();
    if (!w || w->kind != WindowKind::Map)
        return {};
    NumberFormat local(options_.localDecimal, options_.localGroup);
    std::string zoom =
        "Zoom: " + local.Format(w->ZoomIn(w->distanceUnits), "#.##") + " " + w->distanceUnits;
    if (!w->displayPosition)
        return zoom;
    if (options_.displayDms && w->system.IsLatLong())
        return DmsText(x, local) + " " + DmsText(y, local) + "\t" + zoom;
    const char *picture = w->system.IsLatLong() ? "0.000000" : "0.00";
    return local.Format(x, picture) + " " + local.Format(y, picture) + " " + w->xyUnits + "\t" +
           zoom;
}

void Session::Detach(Table &t) {
    // Queries of a base table close with it.
    for (size_t i = 0; i < tables_.size();) {
        Table *q = tables_[i].get();
        if (q->kind == TableKind::Query && q->base == &t) {
            CloseTable(*q);
            // Closing a query may close queries based on it too, so the positions are no longer
            // reliable and the search starts again.
            i = 0;
            continue;
        }
        ++i;
    }
    if (selection == &t)
        selection = nullptr;
    for (size_t i = 0; i < windows_.size();) {
        Window &w = *windows_[i];
        bool removed = false;
        if (w.kind == WindowKind::Browser && w.table == &t) {
            removed = true;
        } else if (w.kind == WindowKind::Map) {
            size_t before = w.layers.size();
            w.layers.erase(std::remove_if(w.layers.begin(), w.layers.end(),
                                          [&](const Layer &l) { return l.table == &t; }),
                           w.layers.end());
            if (w.layers.size() != before) {
                MarkChanged(w);
                // A map window closes only when this table was its last layer. A map that had no
                // layers before is left open.
                removed = w.layers.empty();
            }
        }
        if (removed) {
            CloseWindow(w);
            // i stays as it is, because the next window has moved into this place; w is no longer
            // valid.
            continue;
        }
        ++i;
    }
    searchHits.erase(std::remove_if(searchHits.begin(), searchHits.end(),
                                    [&](const SearchHit &h) { return SameWord(h.table, t.name); }),
                     searchHits.end());
}

void Session::CloseWindow(Window &w) {
    // The erase below destroys w, but its id is still needed for the front window.
    int32_t id = w.id;
    changed_.erase(std::remove(changed_.begin(), changed_.end(), id), changed_.end());
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](const std::unique_ptr<Window> &p) { return p.get() == &w; }),
                   windows_.end());
    if (front_ == id)
        front_ = windows_.empty() ? 0 : windows_.back()->id;
}

void Session::CloseAll() {
    // Goes on until the list is empty, so it relies on CloseTable removing the table from tables_.
    // It starts with the last one because closing a base table takes its queries with it.
    while (!tables_.empty())
        CloseTable(*tables_.back());
    windows_.clear();
    front_ = 0;
    for (const std::string &p : tempReservations) {
        // The name was only reserved; a file the caller never used goes again.
        if (win::FileSize(p) == 0)
            win::DeleteFile(p);
    }
    tempReservations.clear();
}

} // namespace ovhost
