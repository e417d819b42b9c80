// What the desktop program reads from and asks of the host, all through the host's automation
// members: the windows and their kinds, the map geometry of a map window in its own coordinate
// system, pan and zoom, and the rows of a table for a browser.
//
// The host answers positions in the session's coordinate system only, while tool events and the
// renderer work in the window's own. To read or move a map window in its own system the session
// is switched to the window's for the call and handed back afterwards (see InWindowSystem), so
// that the session the system set up stays as it was.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ovhost/host.h"

namespace ovhostapp {

enum class WindowKind { None = 0, Map = 1, Browser = 2 };

// A map window's view in its own coordinate system: the centre and the extent the host gives
// the window (its zoom across, and the height that its shape in inches makes of it).
struct MapGeometry {
    double centerX = 0, centerY = 0;
    double width = 1, height = 1;
};

class HostSession {
public:
    explicit HostSession(ovhost::Host &host) : host_(host) {}

    ovhost::Host &Host() { return host_; }
    ovhost::HostApplication &App() { return host_.Application(); }

    // One host call; false with the host's text.
    bool Do(const std::string &statements, std::string *error = nullptr);
    bool Eval(const std::string &expression, std::string *text, std::string *error = nullptr);
    // The value's text, "" when the expression fails.
    std::string Text(const std::string &expression);
    // A number; fallback when the expression fails or is no number.
    double Number(const std::string &expression, double fallback = 0);

    WindowKind KindOf(int32_t window);
    std::string Title(int32_t window);
    // The table a browser shows.
    std::string BrowserTable(int32_t window);

    // A text that changes whenever what the map window shows changes in a way the host lets
    // us see: its place, zoom, size, system units, layers and their tables' rows.
    std::string MapSignature(int32_t window);
    // True when a layer of the map window is a raster table, whose picture its plug-in draws
    // from files the system may change without telling the host.
    bool MapHasRaster(int32_t window);

    bool ReadGeometry(int32_t window, MapGeometry *geometry, std::string *error);
    // Centres the window at a point of its own system.
    bool SetCenter(int32_t window, double x, double y, std::string *error);
    // Multiplies the zoom (the distance across the window) by factor; with a point of the
    // window's system that point stays where it is on the screen.
    bool Zoom(int32_t window, double factor, const MapGeometry *keep, double x, double y,
              std::string *error);
    bool ZoomEntire(int32_t window, std::string *error);
    // Makes the window the host's front window (when it is not).
    void BringToFront(int32_t window);

    // The columns of a table and a run of its rows (from 0) as texts.
    std::vector<std::string> Columns(const std::string &table);
    int64_t RowCount(const std::string &table);
    bool ReadRows(const std::string &table, int64_t first, int64_t count,
                  std::vector<std::vector<std::string>> *rows, std::string *error);

    // The names of the open tables.
    std::vector<std::string> TableNames();

    // Runs f with the session's coordinate system switched to the window's; the session's
    // own system is restored afterwards whatever f does.
    bool InWindowSystem(int32_t window, const std::function<bool(std::string *)> &f,
                        std::string *error);

private:
    std::string FreeTableName(const std::string &base);

    ovhost::Host &host_;
};

// A number as host statements read it: "." as separator, enough digits to come back the same.
std::string StatementNumber(double v);

} // namespace ovhostapp
