/*
 * Takes a line's two ends or one point from the host's map and hands them back as numbers in the
 * current grid's coordinate system. Both capture routines collect coordinates as text from host
 * expressions, pass them through Reproject, convert them with StrToFloatDot and compare them with
 * the grid's bounds. The host keeps state between statements: the coordinate system set last
 * decides how coordinates are read, so the order of the statements matters. An exception raised
 * outside the try blocks passes to the caller instead of becoming a return code.
 */
#include "map_capture.h"

#include <QString>

#include <cstring>
#include <stdexcept>

#include "bvterra/bvterra.h"
#include "desk_state.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"

namespace ovdesk {

namespace {

// The escaped quotes belong to the text, because it is pasted into host expressions as the string
// argument of format$.
constexpr char kRealPicture[] = "\"###############.###############\"";

struct Line {
    std::string x1, y1, x2, y2;
};

std::string GridPath(const GridHeader &grid) {
    return grid.path ? grid.path : "";
}

// Throws instead of returning null. Both callers call it outside their try blocks, so a missing
// grid reaches their caller as HostError and not as code 4.
GridHeader &Current() {
    if (!Desk().CurrentGrid)
        throw HostError("No grid selected");
    return *Desk().CurrentGrid;
}

// Swallows any exception, so it suits only statements whose failure does not matter to the steps
// after them.
void Ignoring(const std::string &statement) {
    try {
        HostDo(statement);
    } catch (...) {
    }
}

std::string Coordinate(const std::string &expression) {
    return HostEvalRealText(expression);
}

// The grid's coordinate system as the host may read it: the clause from the grid's file,
// parsed and written back by bvterra, so that only a clause bvterra understands, in its own
// words and on one line, reaches the host. Empty when there is none.
} // namespace

std::string RewrittenCoordClause(const std::string &clause) {
    if (clause.empty())
        return {};
    auto parse = reinterpret_cast<decltype(&::ovCoordString2CoordStruct)>(
        TerraEntry("ovCoordString2CoordStruct"));
    auto write = reinterpret_cast<decltype(&::CoordStruct2CoordString)>(
        TerraEntry("CoordStruct2CoordString"));
    if (!parse || !write)
        return {};
    CoordStruct cs{};
    // Both bvterra calls count as successful only when they return 1; any other result gives the
    // empty clause.
    if (parse(clause.c_str(), &cs) != 1)
        return {};
    char out[256] = {};
    if (write(&cs, out) != 1)
        return {};
    // The search for the terminator stops after 255 bytes, so a buffer filled to its end still
    // gives a bounded string.
    std::string written(out, strnlen(out, sizeof out - 1));
    // One control character, such as a line break or a tab, discards the whole clause, since a
    // line break would split the host statement built from it.
    for (char c : written)
        if (static_cast<unsigned char>(c) < 32)
            return {};
    return written;
}

std::string GridCoordClause(const GridHeader &grid) {
    if (!grid.coordSys || !*grid.coordSys)
        return {};
    return RewrittenCoordClause(grid.coordSys);
}

namespace {

// Steps of both routines: the points made in the host, read back in the grid's system.
void Reproject(const GridHeader &grid, std::string *x, std::string *y, int count) {
    // Reproject throws before its UnDim when a step fails, so the points may still be declared
    // from an earlier run; a failing Dim is therefore passed over.
    for (int i = 1; i <= count; ++i)
        Ignoring("Dim Point" + std::to_string(i) + " as object");
    // The points must be created before the Set below: their numbers are in the system the caller
    // has set, and ObjectGeography then reads the same points in the grid's system. Setting the
    // clause first would take the input numbers as grid coordinates already.
    for (int i = 1; i <= count; ++i)
        HostDo("point" + std::to_string(i) + " = CreatePoint (" + DeformatNumber(x[i - 1]) + ", " +
               DeformatNumber(y[i - 1]) + ")");
    std::string clause = GridCoordClause(grid);
    if (clause.empty())
        throw HostError("no coordinate system");
    HostDo("Set " + clause);
    for (int i = 1; i <= count; ++i) {
        std::string p = "Point" + std::to_string(i);
        x[i - 1] = Coordinate("ObjectGeography (" + p + ", 1)");
        y[i - 1] = Coordinate("ObjectGeography (" + p + ", 2)");
    }
    for (int i = 1; i <= count; ++i)
        HostDo("UnDim point" + std::to_string(i));
}

// The object's coordinates 1 to count (4: a line's two ends, 2: a point).
void ObjectEnds(const std::string &table, Line *line, int count = 4) {
    HostDo("Set Coordsys Table " + BareName(table));
    // The order matches the host's numbering, 1 to 4 for x1, y1, x2, y2. With count 2 only x1 and
    // y1 are filled; a count above 4 would run past the array.
    std::string *into[] = {&line->x1, &line->y1, &line->x2, &line->y2};
    for (int n = 1; n <= count; ++n)
        *into[n - 1] = HostEvalText("format$(ObjectGeography (" + BareName(table) + ".obj, " +
                                    std::to_string(n) + "), " + kRealPicture + ")");
}

// An empty table name answers false before any host expression is built from it.
bool ObjectIs(const std::string &table, const char *kind) {
    return !table.empty() && HostEvalText("str$(" + BareName(table) + ".obj)") == kind;
}

std::string GestureText(int n) {
    return HostEvalText("format$(CommandInfo(" + std::to_string(n) + "), " + kRealPicture + ")");
}

} // namespace

int32_t GetLineFromMap(int32_t mode, double *x1, double *y1, double *x2, double *y2) {
    Line line;
    if (mode == 0) {
        HostDo("Set Coordsys Window FrontWindow()");
        line = {GestureText(1), GestureText(2), GestureText(5), GestureText(6)};
        // Both ends come through the same picture, so comparing text is enough to tell a click
        // from a drag. A click is then taken as a search for an existing line under it.
        if (line.x1 == line.x2 && line.y1 == line.y2) {
            std::string found =
                HostEvalText("SearchPoint (frontwindow(), " + DeformatNumber(line.x1) + ", " +
                             DeformatNumber(line.y1) + ")");
            if (found == "0") {
                ShowInfo(Tr("Please draw a line"));
                return 1;
            }
            std::string table = HostEvalText("SearchInfo (1,1)");
            std::string row = HostEvalText("SearchInfo (1,2)");
            // The row found must be fetched first, because ObjectIs and ObjectEnds read the object
            // of the table's current row.
            if (!table.empty())
                HostDo("Fetch rec " + row + " from " + BareName(table));
            if (!ObjectIs(table, "Line")) {
                ShowInfo(Tr("Please select a Line object"));
                return 2;
            }
            ObjectEnds(table, &line);
        }
    } else {
        std::string table = HostEvalText("SelectionInfo (2)");
        if (!table.empty())
            HostDo("Fetch first from " + BareName(table));
        if (!ObjectIs(table, "Line")) {
            ShowInfo(Tr("Please select a Line object"));
            return 3;
        }
        ObjectEnds(table, &line);
    }
    GridHeader &grid = Current();
    std::string x[2] = {line.x1, line.x2}, y[2] = {line.y1, line.y2};
    // The ends are collected here first, so the caller's variables stay untouched if a conversion
    // throws. With code 5 they have already been written.
    double ends[4];
    try {
        Reproject(grid, x, y, 2);
        ends[0] = StrToFloatDot(x[0]);
        ends[1] = StrToFloatDot(y[0]);
        ends[2] = StrToFloatDot(x[1]);
        ends[3] = StrToFloatDot(y[1]);
    } catch (const std::exception &) {
        ShowInfo("Error Getting Bounds of Line");
        return 4;
    }
    *x1 = ends[0], *y1 = ends[1], *x2 = ends[2], *y2 = ends[3];
    auto inside = [&grid](double px, double py) {
        return grid.xmin <= px && px <= grid.xmax && grid.ymin <= py && py <= grid.ymax;
    };
    // The bounds themselves count as inside, with no margin: for xmin 0 and xmax 100 an end at x =
    // 100 passes and one at 100.1 gives code 5.
    if (!inside(*x1, *y1) || !inside(*x2, *y2)) {
        ShowInfo(Tr("Ends of Line do not lie within grid") + " " + GridPath(grid));
        return 5;
    }
    return 0;
}

int32_t GetPointFromMap(int32_t mode, double *x, double *y) {
    std::string px, py;
    if (mode == 0) {
        HostDo("Set Coordsys Window FrontWindow()");
        px = GestureText(1);
        py = GestureText(2);
    } else {
        std::string table = HostEvalText("SelectionInfo (2)");
        if (!table.empty())
            HostDo("Fetch first from " + BareName(table));
        if (!ObjectIs(table, "Point")) {
            ShowInfo(Tr("Please select a Point object"));
            return 3;
        }
        Line line;
        ObjectEnds(table, &line, 2);
        px = line.x1;
        py = line.y1;
    }
    GridHeader &grid = Current();
    double vx = 0, vy = 0;
    try {
        Reproject(grid, &px, &py, 1);
        vx = StrToFloatDot(px);
        vy = StrToFloatDot(py);
    } catch (const std::exception &) {
        ShowInfo("Error Getting ends of line");
        return 4;
    }
    *x = vx, *y = vy;
    double c = grid.cellSize / 2;
    // Half a cell is allowed on each side, unlike for lines: with xmin 0, xmax 100 and cellSize
    // 10, x may run from -5 to 105.
    if (vx < grid.xmin - c || vx > grid.xmax + c || vy < grid.ymin - c || vy > grid.ymax + c) {
        ShowInfo(Tr("Point does not lie within grid ") + GridPath(grid));
        return 5;
    }
    return 0;
}

bool IsLatLongCoordSys(const std::string &clause) {
    QString text = QString::fromStdString(clause).toLower().trimmed();
    text.remove(' ');
    const QString wanted = "coordsysearthprojection1";
    // The number must end right after the 1. "CoordSys Earth Projection 1, 104" becomes
    // "coordsysearthprojection1,104" and matches, while projection 10 leaves a 0 there and does
    // not. The search then goes on to a later occurrence.
    for (qsizetype at = text.indexOf(wanted); at >= 0; at = text.indexOf(wanted, at + 1)) {
        qsizetype after = at + wanted.size();
        if (after == text.size() || text[after] == ',')
            return true;
    }
    return false;
}

} // namespace ovdesk
