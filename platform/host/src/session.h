// The host's session: everything `do` and `Eval` work on, and the statements and functions
// of the host language over it. One session per Host.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "expression.h"
#include "number_format.h"
#include "ovhost/host.h"

namespace ovhost {

class RasterHandlers;

struct Variable {
    ValueType declared = ValueType::Null; // Null: takes any value
    Value value;
};

struct Traversal {
    std::string table;
    std::vector<Metadata::Entry> entries;
    size_t next = 0;
};

struct ButtonPad {
    std::string name;
    bool floating = false;
    std::string width = "2", x = "0", y = "0";
    bool shown = true;
};

struct Button {
    ToolDefinition tool;
    std::string pad;
    bool enabled = true;
};

struct SearchHit {
    std::string table;
    size_t rowId = 0;
};

// CommandInfo: what the last tool event left.
struct CommandState {
    bool valid = false;
    double x = 0, y = 0, x2 = 0, y2 = 0; // in `system`
    CoordSys system;
    GeometryPtr object; // a drawn polyline or region
};

// Row context of an expression: inside `where` and for bare column names.
struct RowContext {
    const Table *table = nullptr;
    size_t row = 0; // from 0
};

class Session {
public:
    Session(const HostOptions &options, RasterHandlers *handlers);
    ~Session();

    // The members of HostApplication. Throw HostError.
    void Do(std::string_view text);
    Value Eval(std::string_view text);
    bool RunMenuCommand(int32_t command);

    // Nesting of host calls: the outermost one redraws what changed when it returns.
    void EnterCall() { ++depth_; }
    void LeaveCall();

    // The model.
    const std::vector<std::unique_ptr<Table>> &Tables() const { return tables_; }
    Table *FindTable(std::string_view name) const;
    Window *FindWindow(int32_t id) const;
    Window *Front() const { return FindWindow(front_); }
    int32_t FrontId() const { return front_; }
    std::vector<int32_t> WindowIds() const;
    int32_t CurrentTool() const { return currentTool_; }
    const CoordSys &SessionSystem() const { return sessionSystem_; }
    const HostOptions &Options() const { return options_; }

    // Tool events and the status bar (Host's members).
    void ToolEvent(const CommandState &command, int32_t window);
    std::string StatusTextAt(double x, double y) const;

    // Macro program side.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, Variant>>>> programs;
    std::map<int32_t, Button> buttons;
    std::map<std::string, ButtonPad> pads; // by upper-cased name
    std::map<int32_t, MenuItemDefinition> menuItems;
    MacroHandlers *macroHandlers = nullptr;
    HostDialogs *dialogs = nullptr;
    // The status-bar callback object (SetCallBack).
    AutomationObject *callback = nullptr;
    std::string statusText;
    bool inCallback = false;

    // Redraw of a map window: fills the image (used by the renderer and Save Window).
    std::function<void(Window &)> redrawWindow;
    void MarkChanged(Window &w);
    void RedrawPending();

    // Closes every table and window.
    void CloseAll();

    // --- Evaluation (functions.cpp) ---
    Value Evaluate(const ExprPtr &e, const RowContext &row = {});
    // A table named by an expression: a bare name, a text, a number (0: the last opened).
    Table &TableOf(const ExprPtr &e, const RowContext &row = {});
    Table &TableByValue(const Value &v);
    Window &WindowByValue(const Value &v, bool mapOnly);

    // --- Tables (table_io.cpp) ---
    Table &OpenTable(const std::string &path, const std::string &alias);
    void CloseTable(Table &t);
    void DropTable(Table &t);
    void SaveTable(const Table &t, const std::string &path, const CoordSys *system);
    Table &CreateTable(const std::string &name, const std::vector<Column> &columns,
                       const std::string &path);
    Table &ImportMif(const std::string &path);
    Table &MakeQuery(Table &base, const std::vector<size_t> &rows,
                     const std::vector<size_t> &columns, const std::string &name);
    std::string UniqueTableName(std::string base) const;
    Table *LastOpened() const;
    void AppendRow(Table &t, Row row);
    void RewriteTable(Table &t); // writes a base table at its own path (structure changes)
    // Edits of a table's rows: the windows that show it are drawn again.
    void TableChanged(Table &t);
    std::string TempFileName(const std::string &dir);

    // --- Windows (statements_map.cpp) ---
    Window &NewMapWindow(const std::vector<Table *> &tables);
    Window &NewBrowser(Table &t);
    void ZoomEntire(Window &w);
    void AddLayer(Window &w, Table &t);
    void CloseWindow(Window &w);
    void SaveWindowBmp(Window &w, const std::string &path, int widthPixels, int heightPixels);
    std::vector<SearchHit> SearchAt(Window &w, double x, double y) const;

    // --- Statements (statements*.cpp) ---
    void Statement(TokenCursor &c);

    // Session state the statements and functions share.
    NumberFormat numberFormat;
    CoordSys sessionSystem_;
    std::map<std::string, Variable> variables; // by lower-case name
    std::map<int64_t, Traversal> traversals;
    int64_t nextTraversal = 1;
    Pen currentPen;
    Pen currentBorderPen;
    Brush currentBrush;
    Font currentFont;
    Symbol currentSymbol;
    std::vector<SearchHit> searchHits;
    CommandState command;
    Table *selection = nullptr; // the query table of the selection
    std::string lastError;
    int64_t dialogOwner = 0;
    bool progressBars = true;
    std::vector<std::string> tempReservations; // files TempFileName$ made

    Variable *FindVariable(std::string_view name);

private:
    void Detach(Table &t); // takes a table out of windows, selection and queries

    HostOptions options_;
    RasterHandlers *handlers_;
    std::vector<std::unique_ptr<Table>> tables_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::vector<int32_t> changed_;
    int32_t front_ = 0;
    int32_t nextWindowId_ = 1001;
    int32_t currentTool_ = 1701;
    int32_t queryCount_ = 0;
    int depth_ = 0;
    bool redrawQueued_ = false;
    std::map<const Table *, uint64_t> openOrder_;
    uint64_t openSerial_ = 0;

    friend class Statements;
    friend class MapStatements;
};

// Window height in pixels for a width, keeping the window's proportions.
int PixelsFor(double inches, double pixelsPerInch);

} // namespace ovhost
