// The host's main window for a user: the host's map and browser windows as windows of its own,
// File > Open Table, the button pad "OV" and the menu that the host's macro program adds, the
// host's selector and the program's own pan and zoom tools, and a status bar fed by the host's
// status text (which the system's callback object hears of too).
//
// The host's macro program (ovhost::MacroProgram) loads the system's library ovdesk from the
// host's application directory and starts it with initDll when the window starts; it stops it
// with clearDll when the window closes. Without ovdesk the program runs as the bare host.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "create_points_dialog.h"
#include "host_dialogs.h"
#include "host_session.h"
#include "map_view.h"
#include "ovhost/script.h"

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

namespace ovhostapp {

class BrowserView;

struct StartOptions {
    // ApplicationDirectory$(), where ovdesk lies; empty: the host's program directory.
    std::string applicationDirectory;
    // Load and start ovdesk when it is there.
    bool loadDesk = true;
    // Tables to open when the window starts, mapped together in one map window.
    QStringList tables;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The host's selector, and the program's own navigation tools (not tools of the host).
    enum : int32_t { kSelector = 1701, kPanTool = -1, kZoomInTool = -2, kZoomOutTool = -3 };

    explicit MainWindow(const StartOptions &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Starts the system (initDll) and opens the tables of the command line. False when one
    // of the tables could not be opened (the reasons in *error).
    bool Start(QString *error);
    // clearDll, then every table and window of the host closed. Done by closing the window.
    void Shutdown();

    ovhost::Host &Host() { return *host_; }
    HostSession &Session() { return *session_; }
    ovhost::MacroProgram &Macro() { return *macro_; }
    bool DeskStarted() const { return macro_ && macro_->Started(); }
    const QString &DeskState() const { return deskState_; }

    // File > Open Table with these files: tables that can be mapped go into the front map
    // window (or one new map window, grids beneath the other layers), the others into
    // browsers.
    bool OpenTables(const QStringList &paths, QString *error);

    // Table > Create Points as the dialog's OK runs it: a text table first becomes the
    // native table `copy` (replacing a file of that name); a table that was not mappable goes
    // into the front map window. False with the host's text when a statement was refused.
    bool CreatePoints(const std::string &table, const std::string &x, const std::string &y,
                      const std::string &clause, const std::string &copy, QString *error);
    // The tables Create Points can work on: base tables with two numeric columns.
    std::vector<PointSource> PointSources();

    // The views follow the host's windows; force draws every map again.
    void Sync(bool force);
    MapView *MapViewOf(int32_t window) const;
    BrowserView *BrowserOf(int32_t window) const;
    QMdiArea *Area() const { return area_; }

    QAction *ToolAction(int32_t id) const;
    QAction *MenuItemAction(int32_t id) const;
    // A push button of the system's pad.
    QAction *ButtonAction(int32_t id) const;
    QMenu *SystemMenu() const { return systemMenu_; }
    QString StatusText() const;

public slots:
    void OpenTableDialog();
    void CreatePointsDialog();
    void SaveWindowDialog();
    void Redraw();
    void ZoomEntire();

    // A tool event in a map view (kind 0 click, 1 drag, 2 polyline, 3 region).
    void RunToolEvent(int32_t window, int kind, const QVector<QPointF> &points);
    void PointerMoved(int32_t window, const QPointF &map);
    void ChooseTool(int32_t id);
    void ChooseMenuItem(int32_t id);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    // Tables that can be mapped into the front map window, or one new map window.
    void MapTables(const std::vector<std::string> &names, QStringList *failures);
    void StartSystem();
    void AddView(int32_t window);
    void RemoveView(int32_t window);
    void UpdateTools();
    void Report(const QString &text);
    void ReportMacroFailure();
    void Tick();
    void PassPointer();
    bool HasExport(const std::string &name) const;

    StartOptions options_;
    std::unique_ptr<ovhost::Host> host_;
    std::unique_ptr<HostSession> session_;
    std::unique_ptr<ovhost::MacroProgram> macro_;
    std::unique_ptr<HostDialogsForms> dialogs_;
    QString deskState_;

    QMdiArea *area_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QLabel *pointerLabel_ = nullptr; // the pointer's map position, as a desktop GIS shows it
    QMenu *systemMenu_ = nullptr;
    QActionGroup *toolGroup_ = nullptr;
    std::map<int32_t, QAction *> toolActions_;
    std::map<int32_t, QAction *> menuActions_;
    std::map<int32_t, QAction *> buttonActions_;
    std::map<int32_t, ovhost::ToolKind> toolKinds_;
    std::map<int32_t, QPointer<QMdiSubWindow>> views_;
    Navigation navigation_ = Navigation::HostTool;
    QTimer *timer_ = nullptr;
    int ticks_ = 0;
    bool syncing_ = false;
    bool shutDown_ = false;
    // The last pointer position not yet passed to the host.
    bool pointerPending_ = false;
    int32_t pointerWindow_ = 0;
    QPointF pointerAt_;
};

} // namespace ovhostapp
