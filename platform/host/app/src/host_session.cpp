/*
 * Turns questions and commands about windows and tables into host statement texts, runs them
 * through Do and Eval, and converts the answers. Text and Number sit on Eval and replace a failure
 * by a default, while the calls that take an error pointer pass the host's message on. Work that
 * needs a window's own coordinate system goes through InWindowSystem, which borrows the session's
 * system and puts it back. That call and ReadRows each open a temporary table under a free name
 * and remove it before returning.
 */
#include "host_session.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "ovhost/quote.h"
#include "ovwin/files.h"

namespace ovhostapp {
namespace {

std::string Quoted(const std::string &text) {
    std::optional<std::string> q = ovhost::QuoteMB(text);
    // Text that QuoteMB cannot quote becomes an empty literal, which keeps the surrounding
    // statement well formed.
    return q ? *q : std::string("\"\"");
}

std::string Lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::string StatementNumber(double v) {
    char text[40];
    // Seventeen significant digits identify a double exactly: 0.1 is written as
    // 0.10000000000000001. The longest result, with sign and three-digit exponent, has 24
    // characters and fits the buffer.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

bool HostSession::Do(const std::string &statements, std::string *error) {
    std::string text;
    if (App().Do(statements, &text) == ovhost::kAutomationOk)
        return true;
    if (error)
        *error = text;
    return false;
}

bool HostSession::Eval(const std::string &expression, std::string *text, std::string *error) {
    ovhost::Variant v;
    std::string why;
    // On failure *text is left alone, so callers that need a default must supply it, as Text and
    // Number do.
    if (App().Eval(expression, &v, &why) != ovhost::kAutomationOk) {
        if (error)
            *error = why;
        return false;
    }
    *text = v.Text();
    return true;
}

std::string HostSession::Text(const std::string &expression) {
    std::string text;
    return Eval(expression, &text) ? text : std::string();
}

// With a fallback of 0 a failed count looks like an empty list, so the loops over layers, tables
// and columns then run zero times.
double HostSession::Number(const std::string &expression, double fallback) {
    std::string text;
    double v = 0;
    if (!Eval(expression, &text) || !ovhost::Variant::ParseNumber(text, &v))
        return fallback;
    return v;
}

WindowKind HostSession::KindOf(int32_t window) {
    std::vector<int32_t> ids = host_.Windows();
    // Only a window the host still lists is asked for its kind; an unknown id gives None without
    // an evaluation.
    if (std::find(ids.begin(), ids.end(), window) == ids.end())
        return WindowKind::None;
    int kind = static_cast<int>(Number("WindowInfo(" + std::to_string(window) + ", 3)", 0));
    return kind == 1 ? WindowKind::Map : kind == 2 ? WindowKind::Browser : WindowKind::None;
}

std::string HostSession::Title(int32_t window) {
    return Text("WindowInfo(" + std::to_string(window) + ", 1)");
}

std::string HostSession::BrowserTable(int32_t window) {
    return Text("WindowInfo(" + std::to_string(window) + ", 10)");
}

// A failed expression adds an empty part instead of stopping the rest. The cost grows by three
// evaluations per layer on top of twelve fixed ones, so a map with three layers takes 21.
std::string HostSession::MapSignature(int32_t window) {
    const std::string w = std::to_string(window);
    std::string s;
    for (const char *code : {"1", "3", "4", "5", "6", "7", "8", "9", "11"})
        s += Text("MapperInfo(" + w + ", " + code + ")") + "|";
    s += Text("WindowInfo(" + w + ", 4)") + "|" + Text("WindowInfo(" + w + ", 5)") + "|";
    int layers = static_cast<int>(Number("MapperInfo(" + w + ", 9)", 0));
    for (int i = 1; i <= layers; ++i) {
        std::string name = Text("LayerInfo(" + w + ", " + std::to_string(i) + ", 1)");
        s += name + ":" + Text("TableInfo(" + Quoted(name) + ", 8)") +
             Text("TableInfo(" + Quoted(name) + ", 9)") + "|";
    }
    return s;
}

bool HostSession::MapHasRaster(int32_t window) {
    const std::string w = std::to_string(window);
    int layers = static_cast<int>(Number("MapperInfo(" + w + ", 9)", 0));
    for (int i = 1; i <= layers; ++i) {
        std::string name = Text("LayerInfo(" + w + ", " + std::to_string(i) + ", 1)");
        if (Text("TableInfo(" + Quoted(name) + ", 3)") == "4")
            return true;
    }
    return false;
}

std::vector<std::string> HostSession::TableNames() {
    std::vector<std::string> names;
    int n = static_cast<int>(Number("NumTables()", 0));
    for (int i = 1; i <= n; ++i)
        names.push_back(Text("TableInfo(" + std::to_string(i) + ", 1)"));
    return names;
}

// Compares without regard to case. With "OVHOSTBROWSE" and "ovhostBrowse2" open, the base
// "ovhostBrowse" gives "ovhostBrowse3". The name is not reserved, so it must be used before
// another table is opened.
std::string HostSession::FreeTableName(const std::string &base) {
    std::vector<std::string> names = TableNames();
    for (std::string &n : names)
        n = Lower(n);
    std::string name = base;
    for (int i = 2; std::find(names.begin(), names.end(), Lower(name)) != names.end(); ++i)
        name = base + std::to_string(i);
    return name;
}

bool HostSession::InWindowSystem(int32_t window, const std::function<bool(std::string *)> &f,
                                 std::string *error) {
    // A scratch table made mappable in the session's system keeps that system while the
    // session takes the window's; "Set CoordSys Table" gives it back exactly.
    std::string temp;
    if (win::GetTempFileName(win::GetTempPath(), "ovh", &temp) == 0) {
        if (error)
            *error = "No temporary name for the map window's system.";
        return false;
    }
    // Swaps the four-character extension of the temporary name for .tab; the file at the original
    // name is deleted separately at the end.
    std::string tab = temp.substr(0, temp.size() - 4) + ".tab";
    std::string name = FreeTableName("ovhostSession");
    bool ok = Do("Create Table " + name + " (n Integer) File " + Quoted(tab), error);
    if (ok) {
        // Has to come before the switch below, because the scratch table must take on the
        // session's system while that is still in force.
        ok = Do("Create Map For " + name, error);
        if (ok) {
            ok = Do("Set CoordSys Window " + std::to_string(window), error) && f(error);
            std::string restore;
            // Runs even when the switch or f failed. f has to report failure by returning false,
            // since this is reached only once it returns. A failed restore makes the whole call
            // fail, and its message replaces an earlier one.
            if (!Do("Set CoordSys Table " + name, &restore)) {
                if (error)
                    *error = restore;
                ok = false;
            }
        }
        Do("Drop Table " + name);
    }
    win::DeleteFile(temp);
    return ok;
}

bool HostSession::ReadGeometry(int32_t window, MapGeometry *g, std::string *error) {
    const std::string w = std::to_string(window);
    // All six values are read under one switch, so they belong to the same system. error must not
    // be null, because the checks below write through it.
    return InWindowSystem(
        window,
        [&](std::string *why) {
            std::string v[6];
            for (int i = 0; i < 6; ++i) {
                if (!Eval("MapperInfo(" + w + ", " + std::to_string(i + 3) + ")", &v[i], why))
                    return false;
            }
            double n[6];
            for (int i = 0; i < 6; ++i) {
                if (!ovhost::Variant::ParseNumber(v[i], &n[i]) || !std::isfinite(n[i])) {
                    *why = "The host answered no map position.";
                    return false;
                }
            }
            g->centerX = n[0];
            g->centerY = n[1];
            // The values are centre x and y, then the low x and y, then the high x and y. For 100,
            // 50, 80, 40, 120, 60 the centre is (100, 50), the width 40 and the height 20. *g is
            // filled before the extent is checked, so ignore it when the call fails.
            g->width = n[4] - n[2];
            g->height = n[5] - n[3];
            if (!(g->width > 0) || !(g->height > 0)) {
                *why = "The map window has no extent.";
                return false;
            }
            return true;
        },
        error);
}

bool HostSession::SetCenter(int32_t window, double x, double y, std::string *error) {
    const std::string statement = "Set Map Window " + std::to_string(window) + " Center (" +
                                  StatementNumber(x) + ", " + StatementNumber(y) + ")";
    return InWindowSystem(
        window, [&](std::string *why) { return Do(statement, why); }, error);
}

bool HostSession::Zoom(int32_t window, double factor, const MapGeometry *keep, double x, double y,
                       std::string *error) {
    const std::string w = std::to_string(window);
    double zoom = Number("MapperInfo(" + w + ", 1)", 0);
    std::string units = Text("MapperInfo(" + w + ", 12)");
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(zoom > 0) || !(factor > 0) || units.empty()) {
        if (error)
            *error = "The map window has no zoom.";
        return false;
    }
    const std::string statement = "Set Map Window " + w + " Zoom " +
                                  StatementNumber(zoom * factor) + " Units " + Quoted(units);
    // Without a point to keep, the statement holds no coordinates, so no switch of system is
    // needed and x and y are ignored.
    if (!keep)
        return Do(statement, error);
    // The point under the pointer stays put: the centre moves towards it as the view shrinks.
    double cx = x + (keep->centerX - x) * factor;
    // With the point at 10, the centre at 20, a width of 40 and a factor of 0.5, the centre moves
    // to 15. The point was 10 of 40 from the centre and is now 5 of 20, a quarter of the width
    // both times. keep must therefore describe the view before the zoom.
    double cy = y + (keep->centerY - y) * factor;
    return InWindowSystem(
        window,
        [&](std::string *why) {
            return Do(statement, why) &&
                   Do("Set Map Window " + w + " Center (" + StatementNumber(cx) + ", " +
                          StatementNumber(cy) + ")",
                      why);
        },
        error);
}

bool HostSession::ZoomEntire(int32_t window, std::string *error) {
    return Do("Set Map Window " + std::to_string(window) + " Zoom Entire", error);
}

void HostSession::BringToFront(int32_t window) {
    if (host_.FrontWindow() != window)
        Do("Set Window " + std::to_string(window) + " Front");
}

std::vector<std::string> HostSession::Columns(const std::string &table) {
    std::vector<std::string> names;
    const std::string t = Quoted(table);
    int n = static_cast<int>(Number("TableInfo(" + t + ", 4)", 0));
    // Addresses columns by position, Col1 onwards, so their names need not be known beforehand.
    for (int i = 1; i <= n; ++i)
        names.push_back(Text("ColumnInfo(" + t + ", \"Col" + std::to_string(i) + "\", 1)"));
    return names;
}

int64_t HostSession::RowCount(const std::string &table) {
    return static_cast<int64_t>(Number("TableInfo(" + Quoted(table) + ", 8)", 0));
}

bool HostSession::ReadRows(const std::string &table, int64_t first, int64_t count,
                           std::vector<std::vector<std::string>> *rows, std::string *error) {
    rows->clear();
    // The rows are read through a query of their own, so that the table's current row,
    // which the system may rely on, is never moved.
    size_t columns = Columns(table).size();
    std::string name = FreeTableName("ovhostBrowse");
    if (!Do("Select * From " + Quoted(table) + " Into " + name + " noselect", error))
        return false;
    int64_t n = RowCount(name);
    bool ok = true;
    // r counts from 0 and the host's records from 1. With first 200, count 200 and 250 rows,
    // records 201 to 250 are fetched and 50 rows returned. A start past the end gives no rows and
    // still succeeds.
    for (int64_t r = first; ok && r < std::min(n, first + count); ++r) {
        ok = Do("Fetch Rec " + std::to_string(r + 1) + " From " + name, error);
        std::vector<std::string> row;
        for (size_t c = 0; ok && c < columns; ++c) {
            std::string text;
            // A cell that cannot be read becomes an empty text, so later cells keep their column
            // positions. A failed fetch instead ends the run with false, leaving the rows read so
            // far in *rows.
            if (!Eval(name + ".Col" + std::to_string(c + 1), &text))
                text.clear();
            row.push_back(text);
        }
        if (ok)
            rows->push_back(std::move(row));
    }
    Do("Close Table " + name);
    return ok;
}

} // namespace ovhostapp
