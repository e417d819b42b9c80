// The host GIS stand-in as a library: one Host per process holds the session (tables,
// windows, variables, styles, button pads, menus) behind the automation object
// HostApplication, and offers what the desktop program and the headless script runner need
// on top: macro programs and their tools, tool events in map windows, the host's own dialogs,
// rendering of map windows.
//
//   auto host = ovhost::Host::Create();
//   std::string error;
//   host->Application().Do("Open Table \"/data/points.tab\" Map From TableInfo(0,1)", &error);
//
// Everything runs on the thread that made the host; calls may nest (a plug-in or an export
// called by the host may call back into HostApplication before the outer call returns).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovhost/automation.h"
#include "ovwin/export.h"

class QImage;

namespace ovhost {

struct HostOptions {
    // The host's program directory (with a trailing "/"); empty: the program directory of
    // the libraries (build/bin). The registry value ProgramDirectory points here, and the
    // raster-handler plug-ins and the projection file mapinfow.prj are found here.
    std::string programDirectory;
    // ApplicationDirectory$(): the system's program directory; empty: programDirectory.
    std::string applicationDirectory;
    // A projection file to install as <programDirectory>/mapinfow.prj when that is missing.
    std::string projectionFile;
    // Raster-handler plug-ins by path; empty: <programDirectory>/ovraster.rhl.
    std::vector<std::string> rasterHandlers;
    // SystemInfo(3): the host's version number.
    int32_t version = 900;
    // SystemInfo(9): the host's main window.
    int64_t mainWindow = 0x00400001;
    // The "Local" number format: decimal separator and grouping character (0: none).
    char localDecimal = '.';
    char localGroup = 0;
    // MapperInfo(…, 21): map windows in longitude and latitude show positions in degrees,
    // minutes and seconds, in the status text too (45°30'36.0" -12°15'0.0").
    bool displayDms = false;
    // Pixels per inch of windows and saved pictures.
    double pixelsPerInch = 96.0;
    // Write HKLM "SOFTWARE\MapInfo\MapInfo\Professional" value "ProgramDirectory".
    bool writeRegistry = true;
    // Answer the running-object lookup "MapInfo.Application" with this host.
    bool registerRunningObject = true;
    // Redraw changed map windows (reading rasters through their plug-ins) when the outermost
    // host call returns, as the host's window would paint.
    bool redrawAfterStatements = true;
    // The macro program "OV.MBX" with the button pad "OV", its tools and menu items.
    bool standardMacroProgram = true;
};

// How a tool takes its input in a map window.
enum class ToolKind { Click, Drag, Polyline, Region };

struct ToolDefinition {
    int32_t id = 0;
    ToolKind kind = ToolKind::Click;
    std::string exportName; // the system export the macro program calls
};

struct MenuItemDefinition {
    int32_t id = 0;
    std::string text;
    std::string exportName;
};

// The macro program's handlers: the host calls them after a tool event (CommandInfo set,
// the map window in front) and when one of its menu items is chosen.
class MacroHandlers {
public:
    virtual ~MacroHandlers() = default;
    virtual void ToolUsed(const ToolDefinition &tool) = 0;
    virtual void MenuItemChosen(const MenuItemDefinition &item) = 0;
};

// Answers to the host's own modal dialogs. Return false for Cancel. Without answers the
// dialogs are cancelled.
class HostDialogs {
public:
    virtual ~HostDialogs() = default;
    virtual bool LineStyle(int64_t owner, int32_t *width, int32_t *pattern, int32_t *colour) = 0;
    virtual bool RegionStyle(int64_t owner, int32_t brush[3], int32_t borderPen[3]) = 0;
    virtual bool TextStyle(int64_t owner, std::string *fontName, int32_t *style, int32_t *size,
                           int32_t *colour) = 0;
    virtual bool OpenTable(int64_t owner, std::string *path) = 0;
};

// One member of the host's projection file, as its coordinate-system chooser lists it.
struct ProjectionChoice {
    std::string category, name;
    std::string clause; // "CoordSys Earth Projection 1, 104", "CoordSys Nonearth Units \"m\""
};

class OV_EXPORT Host {
public:
    // The value the standard macro program keeps in its global OVCHECK and passes to
    // initDll as checkValue.
    static constexpr int32_t kCheckValue = 20506;

    static std::unique_ptr<Host> Create(const HostOptions &options = {});
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    HostApplication &Application();
    const HostOptions &Options() const;
    // The members of <programDirectory>mapinfow.prj in file order, for the host's own
    // coordinate-system chooser; empty when the file cannot be read. A member whose units are
    // no known code is left out.
    std::vector<ProjectionChoice> ProjectionChoices() const;

    // Macro programs (MBApplications): name and globals.
    void RegisterProgram(const std::string &name,
                         const std::vector<std::pair<std::string, Variant>> &globals);
    // A button pad of tools and buttons, and menu items.
    void AddButtonPad(const std::string &pad, const std::vector<ToolDefinition> &tools);
    void AddMenuItem(const MenuItemDefinition &item);
    // The text a menu item shows now (after "Alter Menu Item ... Text"); "" for no such item.
    std::string MenuItemText(int32_t id) const;
    void SetMacroHandlers(MacroHandlers *handlers);
    void SetDialogs(HostDialogs *dialogs);
    // Who draws a map window that a host call changed, when the outermost call returns: by
    // default the host draws it off screen at its size in inches; a desktop program draws its
    // own view of the window instead (null: back to the default).
    void SetWindowPainter(std::function<void(int32_t window)> painter);
    // The standard macro program's tools: 1118 pick, 1114 point to point, 1115 viewshed,
    // 1119 drape, and the stand-in's ids for the tools without one (README.md).
    static std::vector<ToolDefinition> StandardTools();
    static std::vector<MenuItemDefinition> StandardMenuItems();
    // The push buttons of the "OV" pad: pressing one runs its export, as a menu item does,
    // so they are registered with the menu items and share their kind of record.
    static std::vector<MenuItemDefinition> StandardButtons();

    // The current tool (1701: the selector) and the front window (0: none).
    int32_t CurrentTool() const;
    int32_t FrontWindow() const;
    std::vector<int32_t> Windows() const;

    // Tool events in the front map window, in the window's coordinates: a click, a drag from
    // (x1, y1) to (x2, y2), a drawn polyline or region. They set CommandInfo and call the
    // current tool's handler. False with the text when there is no map window in front or the
    // handler failed.
    bool Click(double x, double y, std::string *error);
    bool Drag(double x1, double y1, double x2, double y2, std::string *error);
    bool Draw(const std::vector<std::pair<double, double>> &points, bool region,
              std::string *error);
    // The pointer is over the front map window at (x, y): the status text changes and the
    // registered callback object hears of it.
    void PointerAt(double x, double y);
    std::string StatusText() const;

    // The window drawn into an image of the given size (vector layers from their tables,
    // raster layers through their plug-ins). False when the window is no map window.
    bool RenderWindow(int32_t window, int widthPixels, int heightPixels, QImage *image);

    // Loads the raster-handler plug-ins now (otherwise at the first raster table).
    void LoadRasterHandlers();

    // Frees everything the session holds: closes every table (raster tables through their
    // plug-ins) and the windows. Called by the destructor too.
    void CloseAll();

private:
    Host();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The host's side of clause rewriting: a CoordSys clause parsed and written back in the one
// writer form; false (and out empty) when the text is not exactly one clause.
OV_EXPORT bool RewriteCoordClause(std::string_view clause, std::string *out);

} // namespace ovhost
