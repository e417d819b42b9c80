/*
 * Shows the windows of a host object as sub-windows of a main window, and turns menus, tools,
 * pointer moves and dialogs into host commands or statement text. Statements go through session_,
 * while the system's exports are run by number through the host's RunMenuCommand, with macro_ as
 * the handler. After an action, Sync compares the host's window list with views_, adds, removes
 * and refreshes views, and lets UpdateTools set the state of the tools. The syncing_ flag keeps
 * widget changes made by the code itself from being taken for actions of the user. Start follows
 * the constructor; Shutdown stops the system before the views and the tables go, and its work is
 * done once.
 */
#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <map>

#include <algorithm>

#include "browser_view.h"
#include "bvtables32.h"
#include "delimited_text.h"
#include "ovforms/application.h"
#include "ovforms/dialogs.h"
#include "ovforms/modal_driver.h"
#include "ovhost/quote.h"
#include "ovwin/files.h"
#include "ovwin/message_box.h"
#include "ovwin/module.h"

namespace ovhostapp {
namespace {

// The same name is used to load the module and later to find its handle in HasExport, so the two
// must stay equal.
constexpr const char *kDesk = "ovdesk.dll";
// Milliseconds between two calls of Tick.
constexpr int kTickMs = 400;

// Sets ok to false and gives an empty string when the text cannot be written as a literal. A
// caller has to test ok before it puts the result into a statement; ok itself must not be null.
std::string Quoted(const std::string &text, bool *ok) {
    std::optional<std::string> q = ovhost::QuoteMB(text);
    *ok = q.has_value();
    return q.value_or(std::string());
}

// What a user reads on a tool, button or menu item of the system: the caption of the window
// the export opens (the export's name stays in the tip). An export not listed shows its
// name without "call".
QString ReadableCaption(const std::string &exportName) {
    // Built at the first call and kept. The keys are matched exactly, with case, so callovAbout
    // and callOVAbout would be different exports.
    static const std::map<std::string, const char *> kCaptions = {
        {"callOVPickTool", "Grid Info Pick"},
        {"callPointToPoint", "Point to Point Visibility"},
        {"callViewshed", "Viewshed Analysis"},
        {"callMakeDrape", "Drape Image"},
        {"callGridInfo", "Grid Info"},
        {"callCrossSection", "Cross Section"},
        {"callRegionInfo", "Region Info"},
        {"callLineInfo", "Line Info"},
        {"callGridTrim", "Grid Trim"},
        {"callQuickLegend", "Grid Legends"},
        {"callPreferences", "Preferences..."},
        {"callovAbout", "About Ovrelle..."},
        {"callGridCreateHelp", "Grid Creation Help"},
        {"callDataAggHelp", "Data Aggregation Help"},
        {"callOV2Help", "Ovrelle Help"},
        {"callOVTutorial", "Tutorial"},
        {"callGridImport", "Import Grid..."},
        {"callInterpolate", "Interpolation..."},
        {"callsvariAnalysis", "Variogram Analysis..."},
        {"callVoronoi", "Voronoi Regions..."},
        {"callPointDensity", "Point Density..."},
        {"callPointDensity2", "Point Density (Kernel)..."},
        {"callModel", "Grid Calculator..."},
        {"callGridBuffer", "Grid Buffer..."},
        {"callpoly2point", "Polygons to Points..."},
        {"callSimplePointAgg", "Simple Point Aggregation..."},
        {"callComplexPointAgg", "Complex Point Aggregation..."},
        {"callKernelSmoothing", "Kernel Smoothing..."},
        {"callRegiontoGrid", "Region to Grid..."},
        {"callPolygonOverlay", "Polygon Overlay..."},
        {"callCorrelation", "Grid Correlation..."},
        {"callGrouper", "Grouping Analysis..."},
        {"callPC", "Principal Components..."},
        {"callSignificance", "Significance Test..."},
        {"callPA", "Proximity Analysis..."},
        {"callConvertGrid", "Convert Grid..."},
    };
    auto it = kCaptions.find(exportName);
    if (it != kCaptions.end())
        return QString::fromLatin1(it->second);
    // Searching from position 0 backwards finds the prefix at the start alone: callFoo gives Foo,
    // while a name without the prefix is shown whole.
    std::string t = exportName.rfind("call", 0) == 0 ? exportName.substr(4) : exportName;
    return QString::fromStdString(t);
}

// The Qt standard icon that fits an export, where one does.
QIcon ExportIcon(const QStyle &style, const std::string &exportName) {
    static const std::map<std::string, QStyle::StandardPixmap> kIcons = {
        {"callGridInfo", QStyle::SP_MessageBoxInformation},
        {"callOVPickTool", QStyle::SP_FileDialogInfoView},
        {"callovAbout", QStyle::SP_MessageBoxInformation},
        {"callOV2Help", QStyle::SP_DialogHelpButton},
        {"callGridCreateHelp", QStyle::SP_DialogHelpButton},
        {"callDataAggHelp", QStyle::SP_DialogHelpButton},
        {"callGridImport", QStyle::SP_DialogOpenButton},
        {"callPreferences", QStyle::SP_FileDialogDetailedView},
        {"callInterpolate", QStyle::SP_FileDialogContentsView},
    };
    auto it = kIcons.find(exportName);
    // An export not listed gets a null icon, which leaves its button or menu item with its text.
    return it == kIcons.end() ? QIcon() : style.standardIcon(it->second);
}

} // namespace

// The order matters here: session_ and macro_ are built on the host, and BuildMenus needs both
// host_ and area_. Nothing is loaded or opened yet; that is left to Start.
MainWindow::MainWindow(const StartOptions &options, QWidget *parent)
    : QMainWindow(parent), options_(options) {
    setObjectName("HostMainWindow");
    setWindowTitle("ovhost");
    forms::SetApplicationTitle("ovhost");
    // The destructor takes this back, so that no pointer to a destroyed window stays behind.
    forms::SetApplicationOwner(this);
    forms::ModalDriver::Instance().Install();

    ovhost::HostOptions o;
    o.applicationDirectory = options_.applicationDirectory;
    // SystemInfo(9): the system makes this window the owner of its own.
    o.mainWindow = forms::WindowHandle(this);
    host_ = ovhost::Host::Create(o);
    session_ = std::make_unique<HostSession>(*host_);
    macro_ = std::make_unique<ovhost::MacroProgram>(*host_);
    dialogs_ = std::make_unique<HostDialogsForms>(this);
    host_->SetMacroHandlers(macro_.get());
    host_->SetDialogs(dialogs_.get());
    // A window a host call changed is drawn once when the call returns, in its own view.
    host_->SetWindowPainter([this](int32_t id) {
        // While Sync runs, it refreshes the views itself, and after Shutdown there are no views
        // left to draw.
        if (syncing_ || shutDown_)
            return;
        // The id may belong to a browser or to a window that has no view yet; the lookup then
        // gives null and nothing is drawn.
        if (MapView *m = MapViewOf(id))
            m->Refresh(true);
    });

    area_ = new QMdiArea(this);
    area_->setObjectName("MapArea");
    area_->setBackground(QColor(160, 160, 160));
    setCentralWidget(area_);
    // Clicking a sub-window brings the host's window to the front. Sync activates sub-windows too,
    // and without the syncing_ test that would come back here as if the user had done it. Qt
    // passes null when no sub-window is active any more.
    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
        if (syncing_ || !sub)
            return;
        for (const auto &[id, view] : views_) {
            if (view == sub)
                session_->BringToFront(id);
        }
        UpdateTools();
    });
    pointerLabel_ = new QLabel(this);
    pointerLabel_->setObjectName("PointerPosition");
    statusBar()->addPermanentWidget(pointerLabel_);
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName("HostStatus");
    statusBar()->addPermanentWidget(statusLabel_);
    BuildMenus();
    resize(1000, 760);

    // Created here but started in Start, so no Tick comes before the system and the first tables
    // have been dealt with.
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &MainWindow::Tick);
}

// Does the whole ending when the window was never closed; after closeEvent the call of Shutdown
// returns at once.
MainWindow::~MainWindow() {
    Shutdown();
    // The modules go after the tables that their plug-in partners held.
    macro_.reset();
    // The host is cut off from the dialogs and from the painter, which captures this window,
    // before the objects behind them go. The session was built on the host and is therefore
    // released first.
    host_->SetDialogs(nullptr);
    host_->SetWindowPainter(nullptr);
    session_.reset();
    host_.reset();
    // Another window may have become the owner in the meantime, and its claim is left alone.
    if (forms::ApplicationOwner() == this)
        forms::SetApplicationOwner(nullptr);
}

// The result speaks of the tables alone: a system that is missing or refuses to start is reported
// in the status bar and does not make this false. The timer starts in either case.
bool MainWindow::Start(QString *error) {
    StartSystem();
    bool ok = true;
    if (!options_.tables.isEmpty())
        ok = OpenTables(options_.tables, error);
    Sync(true);
    timer_->start(kTickMs);
    return ok;
}

// Loads and starts the system module and leaves the outcome as text in deskState_. A failure is
// not fatal; the host then runs with the system's tools disabled.
void MainWindow::StartSystem() {
    if (!options_.loadDesk) {
        // Returns without UpdateTools, because BuildMenus has already set the tools for a system
        // that is not running.
        deskState_ = "The system is not loaded.";
        return;
    }
    // No separator is added between the two parts, so the directory is expected to bring its own.
    std::string path = host_->Options().applicationDirectory + win::MapModuleFileName(kDesk);
    if (!win::FileExists(path)) {
        deskState_ = QString("No %1 in %2: the host runs without the system.")
                         .arg(kDesk, QString::fromStdString(host_->Options().applicationDirectory));
        Report(deskState_);
        UpdateTools();
        return;
    }
    std::string why;
    int32_t result = 0;
    // Start is not tried when Load fails, and why holds the reason of whichever call failed. Three
    // outcomes are told apart: a call failed, the module ran but declined with a result, or it is
    // running.
    if (!macro_->Load(kDesk, &why) || !macro_->Start(&result, &why)) {
        deskState_ = QString::fromStdString(why);
    } else if (!macro_->Started()) {
        deskState_ = QString("%1 refused to start (%2).").arg(kDesk).arg(result);
    } else {
        deskState_ = QString("%1 started (%2).").arg(kDesk).arg(result);
    }
    Report(deskState_);
    UpdateTools();
}

// Reached from closeEvent, from the end of main and from the destructor; the flag lets the first
// call do the work.
void MainWindow::Shutdown() {
    if (shutDown_ || !host_)
        return;
    // Set before anything is stopped, so that a painter call, a pending pointer pass or a Sync set
    // off by the steps below returns early.
    shutDown_ = true;
    if (timer_)
        timer_->stop();
    // The system ends first, so that closing its grids afterwards does not call it back.
    if (macro_)
        macro_->Stop();
    // Deleting the active sub-window can activate another one. The flag keeps the activation
    // handler and the event filter from calling the session while views_ is being emptied.
    syncing_ = true;
    for (auto &[id, sub] : views_) {
        // The pointer is null when the sub-window has already deleted itself after being closed.
        if (sub)
            delete sub.data();
    }
    views_.clear();
    syncing_ = false;
    host_->CloseAll();
}

// False for any name until the system has started, which is what greys its tools and items. The
// handle is looked up anew at each call instead of being kept.
bool MainWindow::HasExport(const std::string &name) const {
    if (!DeskStarted())
        return false;
    win::Module desk = win::GetModuleHandle(kDesk);
    return desk && win::GetProcAddress(desk, name.c_str());
}

// Fills the maps from command id to action that UpdateTools and the lookup methods read. It runs
// once, from the constructor, after the host and the map area exist.
void MainWindow::BuildMenus() {
    QMenu *file = menuBar()->addMenu("&File");
    file->setObjectName("FileMenu");
    QAction *open = file->addAction("&Open Table...", this, &MainWindow::OpenTableDialog);
    open->setObjectName("OpenTableAction");
    open->setShortcut(QKeySequence::Open);
    QAction *save = file->addAction("Save Window &As...", this, &MainWindow::SaveWindowDialog);
    save->setObjectName("SaveWindowAction");
    file->addSeparator();
    QAction *quit = file->addAction("E&xit", this, &QWidget::close);
    quit->setObjectName("ExitAction");
    quit->setShortcut(QKeySequence::Quit);

    // One group spans both toolbars, so checking a tool in one releases the tool checked in the
    // other.
    toolGroup_ = new QActionGroup(this);
    toolGroup_->setExclusive(true);
    auto addTool = [this](QToolBar *bar, int32_t id, const QString &text, const QString &tip,
                          ovhost::ToolKind kind) {
        QAction *a = bar->addAction(text);
        // The sign is dropped for the object name: ids 5 and -5 would both give Tool5, so two
        // tools must not differ by sign alone.
        a->setObjectName(QString("Tool%1").arg(id < 0 ? -id : id));
        a->setToolTip(tip);
        a->setCheckable(true);
        toolGroup_->addAction(a);
        toolActions_[id] = a;
        toolKinds_[id] = kind;
        connect(a, &QAction::triggered, this, [this, id] { ChooseTool(id); });
    };
    // Pan and the two zooms are handled by the window itself and do not reach the host; Select
    // goes to the host as a command, like the tools on the pad. ChooseTool makes this split.
    QToolBar *main = addToolBar("Main");
    main->setObjectName("MainToolBar");
    addTool(main, kSelector, "Select",
            "Select (1701): the object at the point becomes the selection",
            ovhost::ToolKind::Click);
    addTool(main, kPanTool, "Pan", "Move the map", ovhost::ToolKind::Drag);
    addTool(main, kZoomInTool, "Zoom In", "Zoom in at the point", ovhost::ToolKind::Click);
    addTool(main, kZoomOutTool, "Zoom Out", "Zoom out at the point", ovhost::ToolKind::Click);

    // The button pad of the host's macro program, as it registers it, down the window's side,
    // where every button is in reach at the window's first size.
    QToolBar *pad = new QToolBar("OV", this);
    addToolBar(Qt::LeftToolBarArea, pad);
    pad->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pad->setObjectName("OV");
    if (host_->Options().standardMacroProgram) {
        for (const ovhost::ToolDefinition &t : ovhost::Host::StandardTools())
            addTool(pad, t.id, ReadableCaption(t.exportName),
                    QString("%1 (%2)").arg(QString::fromStdString(t.exportName)).arg(t.id), t.kind);
        for (const ovhost::MenuItemDefinition &b : ovhost::Host::StandardButtons()) {
            // Unlike the tools, these buttons are not checkable and stay outside the group, since
            // a press runs a command once and selects no lasting mode.
            QAction *a =
                pad->addAction(ExportIcon(*style(), b.exportName), ReadableCaption(b.exportName));
            a->setObjectName(QString("Button%1").arg(b.id));
            a->setToolTip(QString("%1 (%2)").arg(QString::fromStdString(b.exportName)).arg(b.id));
            // Buttons and menu items have separate maps, so an id found in both does not replace
            // the other's action.
            buttonActions_[b.id] = a;
            // The lambda outlives the loop, so it captures this copy of the id and not the loop's
            // reference.
            int32_t id = b.id;
            connect(a, &QAction::triggered, this, [this, id] { ChooseMenuItem(id); });
        }
    }

    QMenu *table = menuBar()->addMenu("&Table");
    table->setObjectName("TableMenu");
    QAction *points = table->addAction("Create &Points...", this, &MainWindow::CreatePointsDialog);
    points->setObjectName("CreatePointsAction");

    QMenu *map = menuBar()->addMenu("&Map");
    map->setObjectName("MapMenu");
    map->addAction("Zoom &Entire", this, &MainWindow::ZoomEntire);
    QAction *redraw = map->addAction("&Redraw", this, &MainWindow::Redraw);
    redraw->setShortcut(QKeySequence::Refresh);

    // The macro program's menu: every export it calls without arguments.
    systemMenu_ = menuBar()->addMenu("&Ovrelle");
    systemMenu_->setObjectName("OvrelleMenu");
    // Without the standard macro program the menu is still made, but stays empty.
    if (host_->Options().standardMacroProgram) {
        for (const ovhost::MenuItemDefinition &item : ovhost::Host::StandardMenuItems()) {
            // An item the program names after its export gets the export's caption.
            const bool exportNamed = "call" + item.text == item.exportName;
            // For example, the text GridInfo with the export callGridInfo becomes Grid Info, while
            // a text that differs from its export's name is shown as it stands.
            QAction *a = systemMenu_->addAction(ExportIcon(*style(), item.exportName),
                                                exportNamed ? ReadableCaption(item.exportName)
                                                            : QString::fromStdString(item.text));
            a->setObjectName(QString("MenuItem%1").arg(item.id));
            a->setToolTip(QString::fromStdString(item.exportName));
            menuActions_[item.id] = a;
            int32_t id = item.id;
            connect(a, &QAction::triggered, this, [this, id] { ChooseMenuItem(id); });
        }
    }

    QMenu *window = menuBar()->addMenu("&Window");
    window->addAction("&Tile", area_, &QMdiArea::tileSubWindows);
    window->addAction("&Cascade", area_, &QMdiArea::cascadeSubWindows);
    // Comes last because it works on the action maps filled above; there are no views to set yet.
    UpdateTools();
}

// Gives null for an unknown id. UpdateTools relies on this: it walks the standard lists even when
// the host was set up without the standard macro program and the actions were never made.
QAction *MainWindow::ToolAction(int32_t id) const {
    auto it = toolActions_.find(id);
    return it == toolActions_.end() ? nullptr : it->second;
}

QAction *MainWindow::ButtonAction(int32_t id) const {
    auto it = buttonActions_.find(id);
    return it == buttonActions_.end() ? nullptr : it->second;
}

QAction *MainWindow::MenuItemAction(int32_t id) const {
    auto it = menuActions_.find(id);
    return it == menuActions_.end() ? nullptr : it->second;
}

QString MainWindow::StatusText() const {
    return statusLabel_->text();
}

// Shown for 10000 ms, that is ten seconds, beside the permanent labels, which keep their text.
void MainWindow::Report(const QString &text) {
    statusBar()->showMessage(text, 10000);
}

// Called after a command the host accepted: the macro program behind it can still have failed, and
// that failure is not in the command's own error.
void MainWindow::ReportMacroFailure() {
    if (!macro_->LastFailure().empty())
        Report(QString::fromStdString(macro_->LastFailure()));
}

// Brings the enabled state, the checked tool and the mode of the map views in line with the
// system, navigation_ and the host. It can be called at any time, as it changes no tool itself.
void MainWindow::UpdateTools() {
    // The system's tools and items work while the system runs and has their export.
    for (const ovhost::ToolDefinition &t : ovhost::Host::StandardTools()) {
        if (QAction *a = ToolAction(t.id))
            a->setEnabled(HasExport(t.exportName));
    }
    for (const ovhost::MenuItemDefinition &item : ovhost::Host::StandardMenuItems()) {
        if (QAction *a = MenuItemAction(item.id))
            a->setEnabled(HasExport(item.exportName));
    }
    for (const ovhost::MenuItemDefinition &b : ovhost::Host::StandardButtons()) {
        if (QAction *a = ButtonAction(b.id))
            a->setEnabled(HasExport(b.exportName));
    }
    // A navigation mode of this window hides the host's tool, which stays selected in the host and
    // is shown again when the mode ends.
    int32_t current = navigation_ == Navigation::Pan       ? kPanTool
                      : navigation_ == Navigation::ZoomIn  ? kZoomInTool
                      : navigation_ == Navigation::ZoomOut ? kZoomOutTool
                                                           : host_->CurrentTool();
    // Checking from code does not emit triggered, so this does not run ChooseTool again.
    if (QAction *a = ToolAction(current))
        a->setChecked(true);
    // A host tool that has no action here is treated as a click tool. The views get this kind even
    // while a navigation mode is on.
    auto kind = toolKinds_.find(host_->CurrentTool());
    for (const auto &[id, sub] : views_) {
        if (MapView *m = MapViewOf(id)) {
            m->SetNavigation(navigation_);
            m->SetToolKind(kind == toolKinds_.end() ? ovhost::ToolKind::Click : kind->second);
        }
    }
}

// Either switches a navigation mode of the window or asks the host to change its tool.
void MainWindow::ChooseTool(int32_t id) {
    if (id == kPanTool || id == kZoomInTool || id == kZoomOutTool) {
        navigation_ = id == kPanTool      ? Navigation::Pan
                      : id == kZoomInTool ? Navigation::ZoomIn
                                          : Navigation::ZoomOut;
        UpdateTools();
        return;
    }
    // Set before the command is run. The click has already checked the new action, so if the host
    // refuses it, UpdateTools moves the check back to the tool the host still has.
    navigation_ = Navigation::HostTool;
    ovhost::Variant result;
    std::string error;
    // The host refuses a button the system disabled.
    if (host_->Application().RunMenuCommand(id, &result, &error) != ovhost::kAutomationOk)
        Report(QString::fromStdString(error));
    UpdateTools();
}

// Serves both the pad's buttons and the system's menu. An export may open, close or change
// windows, hence the forced Sync even after an error.
void MainWindow::ChooseMenuItem(int32_t id) {
    ovhost::Variant result;
    std::string error;
    if (host_->Application().RunMenuCommand(id, &result, &error) != ovhost::kAutomationOk)
        Report(QString::fromStdString(error));
    else
        ReportMacroFailure();
    Sync(true);
}

// Passes a finished gesture to the host: kind 0 is a click, 1 a drag and the others a drawn line
// of points. The signal arrives queued, so the window may have been closed since; the kind test
// then drops the event.
void MainWindow::RunToolEvent(int32_t window, int kind, const QVector<QPointF> &points) {
    if (session_->KindOf(window) != WindowKind::Map || points.isEmpty())
        return;
    // The host's Click, Drag and Draw take no window, so the right one has to be in front first.
    session_->BringToFront(window);
    std::string error;
    bool ok = false;
    switch (kind) {
    case 0:
        ok = host_->Click(points[0].x(), points[0].y(), &error);
        break;
    case 1:
        // A drag needs its start and its end; with any other number of points the host is not
        // called.
        ok = points.size() == 2 &&
             host_->Drag(points[0].x(), points[0].y(), points[1].x(), points[1].y(), &error);
        break;
    default: {
        std::vector<std::pair<double, double>> xy;
        for (const QPointF &p : points)
            xy.push_back({p.x(), p.y()});
        // Kind 3 sets the second argument of Draw; the other kinds that come here leave it false.
        ok = host_->Draw(xy, kind == 3, &error);
        break;
    }
    }
    if (!ok)
        Report(QString::fromStdString(error));
    else
        ReportMacroFailure();
    Sync(true);
}

// Keeps the latest position and schedules one pass. Five moves before the event loop comes round
// again give a single PassPointer with the fifth position.
void MainWindow::PointerMoved(int32_t window, const QPointF &map) {
    pointerWindow_ = window;
    pointerAt_ = map;
    if (pointerPending_)
        return;
    pointerPending_ = true;
    // The system's callback may run statements and dialogs: not inside the view's mouse event.
    QTimer::singleShot(0, this, &MainWindow::PassPointer);
}

void MainWindow::PassPointer() {
    // Cleared first, so that a move arriving while the callback runs a dialog can schedule the
    // next pass.
    pointerPending_ = false;
    // PointerAt names no window, so a position from a map that is no longer in front is dropped.
    if (shutDown_ || host_->FrontWindow() != pointerWindow_)
        return;
    host_->PointerAt(pointerAt_.x(), pointerAt_.y());
    // Tabs in the host's text become four spaces for the label.
    statusLabel_->setText(QString::fromStdString(host_->StatusText()).replace('\t', "    "));
    // In the window's own coordinate system and units, degrees to six decimals.
    ovhost::Variant units;
    std::string error;
    host_->Application().Eval("MapperInfo(" + std::to_string(pointerWindow_) + ", 11)", &units,
                              &error);
    const QString unit = QString::fromStdString(units.Text());
    // So 12.5 is shown as 12.500000 in degrees and as 12.50 in other units. The prefix test
    // accepts both degree and degrees.
    const int decimals = unit.startsWith("degree", Qt::CaseInsensitive) ? 6 : 2;
    pointerLabel_->setText(QString("X: %1  Y: %2 %3")
                               .arg(pointerAt_.x(), 0, 'f', decimals)
                               .arg(pointerAt_.y(), 0, 'f', decimals)
                               .arg(unit));
}

// Opens the given tables, then maps or browses them together. A table that fails is noted and the
// rest go on, so false can be returned with other tables open. The error pointer may be null.
bool MainWindow::OpenTables(const QStringList &paths, QString *error) {
    struct Opened {
        std::string name;
        bool mappable, raster;
    };
    std::vector<Opened> opened;
    QStringList failures;
    for (const QString &given : paths) {
        // A grid file is opened through its table.
        QString path = given;
        // Both endings have three letters after the dot, so dem.grd becomes dem.tab.
        if (path.endsWith(".grd", Qt::CaseInsensitive) ||
            path.endsWith(".grc", Qt::CaseInsensitive))
            path = path.left(path.size() - 3) + "tab";
        bool quoted = false;
        std::string literal = Quoted(path.toStdString(), &quoted);
        std::string why;
        if (!quoted) {
            failures << path + ": the name cannot be given to the host.";
            continue;
        }
        if (!session_->Do("Open Table " + literal, &why)) {
            failures << QString::fromStdString(why);
            continue;
        }
        Opened o;
        // Asks for the table opened last, so it has to follow the Open Table statement directly.
        // The later statements use this name and not the path.
        o.name = session_->Text("TableInfo(0, 1)");
        std::string t = ovhost::QuoteMB(o.name).value_or("\"\"");
        o.mappable = session_->Text("TableInfo(" + t + ", 5)") == "T";
        o.raster = session_->Text("TableInfo(" + t + ", 3)") == "4";
        opened.push_back(o);
    }
    // Grids beneath the other layers: a map lists its top layer first, and a layer added to a
    // map goes on top.
    std::stable_sort(opened.begin(), opened.end(),
                     [](const Opened &a, const Opened &b) { return !a.raster && b.raster; });
    std::vector<std::string> mapped;
    // The sort is stable: with the raster dem given before roads and towns, the loop meets roads,
    // towns, dem.
    for (const Opened &o : opened) {
        std::string why;
        if (!o.mappable) {
            // A table that cannot be mapped gets a browser window instead.
            if (!session_->Do("Browse * From " + o.name, &why))
                failures << QString::fromStdString(why);
        } else {
            mapped.push_back(o.name);
        }
    }
    MapTables(mapped, &failures);
    // The windows the new layers went into were drawn when their statements returned.
    Sync(false);
    // One failure a line for the caller, but joined by spaces for the status bar, which has a
    // single line.
    if (!failures.isEmpty()) {
        if (error)
            *error = failures.join("\n");
        Report(failures.join("  "));
        return false;
    }
    return true;
}

// Expects the names with the top layer first. They go into the front window if that is a map,
// otherwise into a new map. An empty list does nothing.
void MainWindow::MapTables(const std::vector<std::string> &names, QStringList *failures) {
    if (names.empty())
        return;
    std::string why;
    int32_t front = host_->FrontWindow();
    bool ok = true;
    if (front && session_->KindOf(front) == WindowKind::Map) {
        // Added from the last name to the first, since a new layer goes on top: for a, b the layer
        // b is added first and a ends above it. The loop stops at the first failure and keeps the
        // layers already added.
        for (auto it = names.rbegin(); ok && it != names.rend(); ++it)
            ok = session_->Do("Add Map Window " + std::to_string(front) + " Layer " + *it, &why);
    } else {
        std::string list;
        for (const std::string &n : names)
            list += (list.empty() ? "" : ", ") + n;
        // A new map takes its list top layer first, so here the names are joined in their given
        // order.
        ok = session_->Do("Map From " + list, &why);
    }
    if (!ok)
        *failures << QString::fromStdString(why);
}

// Collects the open tables that can give points, with the names of their numeric columns. Nothing
// is changed in the host.
std::vector<PointSource> MainWindow::PointSources() {
    std::vector<PointSource> sources;
    for (const std::string &name : session_->TableNames()) {
        const std::string t = ovhost::QuoteMB(name).value_or("\"\"");
        if (session_->Text("TableInfo(" + t + ", 3)") != "1")
            continue;
        const std::string path = session_->Text("TableInfo(" + t + ", 19)");
        const bool text = tables::IsDelimitedTextPath(path);
        // This test excludes other tables but not delimited text, whose rows are copied to a new
        // table before points are made.
        if (!text && session_->Text("TableInfo(" + t + ", 6)") == "T")
            continue;
        PointSource source;
        source.name = name;
        const int n = static_cast<int>(session_->Number("TableInfo(" + t + ", 4)", 0));
        // Columns are addressed by position, COL1 to COLn, and asked for their real name only once
        // their type is known to be numeric. A missing answer counts as type 0.
        for (int c = 1; c <= n; ++c) {
            const std::string col = t + ", \"COL" + std::to_string(c) + "\"";
            const int type = static_cast<int>(session_->Number("ColumnInfo(" + col + ", 3)", 0));
            if (type == kColumnFloat || type == kColumnDecimal || type == kColumnInteger ||
                type == kColumnSmallInt || type == kColumnLargeInt)
                source.columns.push_back(session_->Text("ColumnInfo(" + col + ", 1)"));
        }
        // One column is needed for x and one for y.
        if (source.columns.size() < 2)
            continue;
        // For example, data/wells.txt gives data/wells.tab.
        if (text)
            source.copyPath = path.substr(0, path.find_last_of('.')) + ".tab";
        sources.push_back(std::move(source));
    }
    return sources;
}

// Creates points in the table itself when copy is empty, otherwise in a new table saved at that
// path. The column names and the clause go into the statement as given. A failure undoes no
// earlier step: if reopening the copy fails, the first table is already closed. The error pointer
// may be null.
bool MainWindow::CreatePoints(const std::string &table, const std::string &x, const std::string &y,
                              const std::string &clause, const std::string &copy,
                              QString *error) {
    std::string name = table, why;
    // Also syncs, because statements that succeeded before the failure may have closed or changed
    // windows.
    auto fail = [&](const std::string &text) {
        if (error)
            *error = QString::fromStdString(text);
        Sync(false);
        return false;
    };
    if (!copy.empty()) {
        bool quoted = false;
        const std::string literal = Quoted(copy, &quoted);
        if (!quoted)
            return fail(copy + ": the name cannot be given to the host.");
        // The text stays as it was; its rows go into a native table that can hold points.
        if (!session_->Do("Commit Table " + table + " As " + literal, &why) ||
            !session_->Do("Close Table " + table, &why) ||
            !session_->Do("Open Table " + literal, &why))
            return fail(why);
        // From here on the work is on the copy, under the name the host gave it.
        name = session_->Text("TableInfo(0, 1)");
    }
    // Read before the points are created, because the question is whether the table could be
    // mapped until now. One that could is not added to a map again.
    const bool wasMapped = session_->Text("TableInfo(" + name + ", 5)") == "T";
    if (!session_->Do("Create Points For " + name + " Using " + x + ", " + y +
                          (clause.empty() ? "" : " " + clause),
                      &why))
        return fail(why);
    QStringList failures;
    if (!wasMapped)
        MapTables({name}, &failures);
    Sync(false);
    // The points exist at this stage even if the mapping failed; the caller is told of the failure
    // all the same.
    if (!failures.isEmpty())
        return fail(failures.join("\n").toStdString());
    return true;
}

void MainWindow::CreatePointsDialog() {
    std::vector<PointSource> sources = PointSources();
    if (sources.empty()) {
        win::MessageBox(this, "No open table has two numeric columns to take points from.",
                        "Create Points", win::MB_OK | win::MB_ICONINFORMATION);
        return;
    }
    // The list is moved into the dialog and must not be read here afterwards.
    TCreatePoints dialog(this, std::move(sources), host_->ProjectionChoices());
    if (dialog.ShowModal() != forms::mrOk)
        return;
    std::string copy;
    // Leaving at any of the questions below changes nothing, as the first statement is run by
    // CreatePoints.
    if (dialog.NeedsCopy()) {
        copy = dialog.CopyPath();
        if (copy.empty())
            return;
        if (win::FileExists(copy) &&
            win::MessageBox(this, "File " + copy + " already exists. Replace it?", "Create Points",
                            win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
            return;
    }
    QString error;
    if (!CreatePoints(dialog.Table(), dialog.XColumn(), dialog.YColumn(), dialog.Clause(), copy,
                      &error))
        win::MessageBox(this, error.toStdString(), "Create Points",
                        win::MB_OK | win::MB_ICONWARNING);
}

void MainWindow::OpenTableDialog() {
    forms::TOpenDialog dialog(this);
    dialog.Title = "Open Table";
    dialog.Filter = kTableFilter;
    dialog.Options = forms::ofHideReadOnly | forms::ofFileMustExist | forms::ofAllowMultiSelect;
    if (!dialog.Execute())
        return;
    QString error;
    // When the dialog gives no list of files, the single file name is used.
    QStringList files = dialog.Files.isEmpty() ? QStringList{dialog.FileName} : dialog.Files;
    if (!OpenTables(files, &error))
        win::MessageBox(this, error.toStdString(), "Open Table", win::MB_OK | win::MB_ICONWARNING);
}

// Works for a map in front; a browser, or no window at all, gives a null view and a message.
void MainWindow::SaveWindowDialog() {
    int32_t front = host_->FrontWindow();
    MapView *view = MapViewOf(front);
    if (!view) {
        Report("No map window is in front.");
        return;
    }
    forms::TSaveDialog dialog(this);
    dialog.Title = "Save Window As";
    dialog.Filter = "Windows Bitmap (*.bmp)|*.bmp";
    dialog.DefaultExt = "bmp";
    dialog.Options = forms::ofOverwritePrompt | forms::ofPathMustExist;
    if (!dialog.Execute() || dialog.FileName.isEmpty())
        return;
    bool quoted = false;
    std::string literal = Quoted(dialog.FileName.toStdString(), &quoted);
    if (!quoted) {
        Report("The name cannot be given to the host.");
        return;
    }
    // The picture as the window shows it: its size in inches at the host's resolution.
    double ppi = host_->Options().pixelsPerInch;
    std::string why;
    // The view's pixels are turned into inches: 480 pixels at 96 to the inch would give a height
    // of 5.
    if (!session_->Do("Save Window " + std::to_string(front) + " As " + literal +
                          " Type \"BMP\" Width " + StatementNumber(view->width() / ppi) +
                          " Units \"in\" Height " + StatementNumber(view->height() / ppi) +
                          " Units \"in\"",
                      &why))
        Report(QString::fromStdString(why));
}

void MainWindow::Redraw() {
    ovhost::Variant result;
    std::string error;
    // The outcome is not looked at, because the forced Sync below redraws the maps in any case.
    host_->Application().RunMenuCommand(610, &result, &error);
    Sync(true);
}

void MainWindow::ZoomEntire() {
    int32_t front = host_->FrontWindow();
    std::string error;
    // The kind is tested first, so the session is not asked to zoom a browser or a missing window.
    if (session_->KindOf(front) == WindowKind::Map && !session_->ZoomEntire(front, &error))
        Report(QString::fromStdString(error));
    Sync(false);
}

// Null in three cases: the window has no view, its sub-window has been deleted, or it shows
// something other than a map.
MapView *MainWindow::MapViewOf(int32_t window) const {
    auto it = views_.find(window);
    return it == views_.end() || !it->second ? nullptr
                                             : qobject_cast<MapView *>(it->second->widget());
}

BrowserView *MainWindow::BrowserOf(int32_t window) const {
    auto it = views_.find(window);
    return it == views_.end() || !it->second ? nullptr
                                             : qobject_cast<BrowserView *>(it->second->widget());
}

// Makes the widget that fits the kind of window and enters it in views_. Windows of other kinds
// get no entry, so Sync offers them here again each time, without effect.
void MainWindow::AddView(int32_t window) {
    WindowKind kind = session_->KindOf(window);
    QWidget *widget = nullptr;
    if (kind == WindowKind::Map) {
        auto *map = new MapView(*session_, window);
        // Queued, so that the tool runs after the view's mouse handler has returned; the tool may
        // close the very window the event came from. PointerMoved can be direct, since it stores
        // the position and defers the rest.
        connect(map, &MapView::ToolEvent, this, &MainWindow::RunToolEvent, Qt::QueuedConnection);
        connect(map, &MapView::PointerMoved, this, &MainWindow::PointerMoved);
        connect(map, &MapView::Failed, this, &MainWindow::Report);
        connect(map, &MapView::Activated, this, [this](int32_t id) { session_->BringToFront(id); });
        widget = map;
    } else if (kind == WindowKind::Browser) {
        auto *browser = new BrowserView(*session_, window, session_->BrowserTable(window));
        connect(browser, &BrowserView::Activated, this,
                [this](int32_t id) { session_->BringToFront(id); });
        widget = browser;
    } else {
        return;
    }
    // Asked before the new sub-window is added, otherwise the list would never be empty.
    bool first = area_->subWindowList().isEmpty();
    QMdiSubWindow *sub = area_->addSubWindow(widget);
    // Closing deletes the sub-window. The guarded pointer in views_ then turns null, and the
    // filter set below sees the close beforehand.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(QString::fromStdString(session_->Title(window)));
    sub->installEventFilter(this);
    views_[window] = sub;
    sub->resize(640, 480);
    if (first)
        sub->showMaximized();
    else
        sub->show();
}

// For a window the host has already closed. The filter is removed, so that this does not send
// another Close Window, and the deletion is deferred, as an event of the sub-window may still be
// in progress.
void MainWindow::RemoveView(int32_t window) {
    auto it = views_.find(window);
    if (it == views_.end())
        return;
    // Copied, because erasing the entry destroys the pointer it holds.
    QPointer<QMdiSubWindow> sub = it->second;
    views_.erase(it);
    if (sub) {
        sub->removeEventFilter(this);
        sub->hide();
        sub->deleteLater();
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Close && !syncing_) {
        for (auto it = views_.begin(); it != views_.end(); ++it) {
            if (it->second != watched)
                continue;
            int32_t id = it->first;
            // The user closed the window: the host closes it too.
            std::vector<int32_t> ids = host_->Windows();
            // The host may have dropped the window already; the statement is sent for a window it
            // still lists.
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                session_->Do("Close Window " + std::to_string(id));
            // The iterator is invalid after this, so the loop has to end here.
            views_.erase(it);
            break;
        }
    }
    // The event is passed on, so the sub-window still closes and deletes itself.
    return QMainWindow::eventFilter(watched, event);
}

// Makes the views match the host's windows: with windows 1 and 3 in the host and views for 1 and
// 2, view 2 is removed and 3 added. The force flag is handed to the Refresh of each view. A call
// made during another Sync returns at once.
void MainWindow::Sync(bool force) {
    if (syncing_ || shutDown_)
        return;
    syncing_ = true;
    std::vector<int32_t> ids = host_->Windows();
    // Collected first and removed afterwards, since RemoveView erases from the map being walked
    // here.
    std::vector<int32_t> gone;
    for (const auto &[id, sub] : views_) {
        if (!sub || std::find(ids.begin(), ids.end(), id) == ids.end())
            gone.push_back(id);
    }
    for (int32_t id : gone)
        RemoveView(id);
    for (int32_t id : ids) {
        if (!views_.count(id))
            AddView(id);
    }
    for (const auto &[id, sub] : views_) {
        if (!sub)
            continue;
        sub->setWindowTitle(QString::fromStdString(session_->Title(id)));
        if (MapView *m = MapViewOf(id))
            m->Refresh(force);
        else if (BrowserView *b = BrowserOf(id))
            b->Refresh(force);
    }
    auto front = views_.find(host_->FrontWindow());
    // The sub-window is activated only when it is not active yet, and with syncing_ still set, so
    // the host's order of windows is not changed in return.
    if (front != views_.end() && front->second && area_->activeSubWindow() != front->second)
        area_->setActiveSubWindow(front->second);
    syncing_ = false;
    // Runs last, so that views added above get the navigation mode and the tool kind.
    UpdateTools();
}

void MainWindow::Tick() {
    // The system's own windows change maps the host does not tell of (colours of a grid
    // edited in a tool window): while one is open, the maps are drawn again now and then.
    bool systemWindow = false;
    // The type test leaves out popups such as menus and tips, which are top-level widgets as well.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        Qt::WindowType type = w->windowType();
        if (w != this && w->isVisible() &&
            (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
            systemWindow = true;
    }
    // Also picks up windows opened or closed in the host by something other than an action of this
    // window.
    Sync(false);
    // Only a grid's picture can change unseen: the windows without one stay as drawn.
    if (systemWindow && ++ticks_ % 3 == 0) {
        // The counter advances only while such a window is open, so the redraw comes at every
        // third of those ticks: 3 times 400 ms, or about 1.2 seconds.
        for (const auto &[id, sub] : views_) {
            MapView *m = sub ? MapViewOf(id) : nullptr;
            if (m && session_->MapHasRaster(id))
                m->Refresh(true);
        }
    }
}

// Ends the system while the window and its children still exist; the later calls from main and the
// destructor then find the work done.
void MainWindow::closeEvent(QCloseEvent *event) {
    Shutdown();
    event->accept();
    // The program ends with its main window, also when a tool of the system left a window
    // of its own shown or a modal loop waiting.
    forms::QuitApplication();
}

} // namespace ovhostapp
