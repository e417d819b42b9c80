// The main window driven in-process without a display: tables opened through File > Open Table,
// the map drawn by the host's renderer, the system (a stand-in of ovdesk) started and stopped,
// its tools and menu items, pan and zoom, browsers, the status bar and the host's dialogs.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qt_application.h"
#include "browser_view.h"
#include "main_window.h"
#include "map_view.h"
#include "ovforms/application.h"
#include "ovforms/modal_driver.h"
#include "sample_data.h"

namespace {

namespace fs = std::filesystem;
using ovhostapp::MainWindow;
using ovhostapp::MapView;

const testing::Environment *const kQt =
    testing::AddGlobalTestEnvironment(new ovtest::QtApplicationEnvironment);

std::string ReadText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ovhost-window-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        log_ = (dir_ / "desk.log").string();
        setenv("OVHOST_DESK_LOG", log_.c_str(), 1);
        // The host's temporary names go here, where the test sees what is left of them.
        setenv("TMPDIR", dir_.c_str(), 1);
        std::string error;
        ASSERT_TRUE(ovhosttest::WritePointTable(Path("points.tab"), ovhosttest::kNonEarth, &error))
            << error;
        ASSERT_TRUE(ovhosttest::WriteSampleGrid(Path("grid.tab"), &error)) << error;
        forms::ModalDriver::Instance().ClearSteps();
        forms::ModalDriver::Instance().TakeFailures();
    }
    void TearDown() override {
        window_.reset();
        unsetenv("OVHOST_DESK_LOG");
        unsetenv("TMPDIR");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    // A window whose system is the ovdesk stand-in (or none).
    MainWindow &Open(bool withDesk = true) {
        ovhostapp::StartOptions options;
        options.applicationDirectory = withDesk ? OVHOST_TEST_DESK_DIR : dir_.string();
        window_ = std::make_unique<MainWindow>(options);
        window_->resize(900, 700);
        window_->show();
        QString error;
        EXPECT_TRUE(window_->Start(&error)) << error.toStdString();
        return *window_;
    }

    void Do(const std::string &statements) {
        std::string error;
        EXPECT_TRUE(window_->Session().Do(statements, &error)) << statements << "\n" << error;
    }
    std::string Eval(const std::string &expression) {
        std::string text, error;
        EXPECT_TRUE(window_->Session().Eval(expression, &text, &error)) << expression << "\n"
                                                                        << error;
        return text;
    }
    // Lets queued tool events and pointer positions reach the host.
    void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    MapView *FrontMap() {
        window_->Sync(false);
        return window_->MapViewOf(window_->Host().FrontWindow());
    }

    // Opens the sample points and grid through File > Open Table.
    MapView *OpenSamples() {
        auto &driver = forms::ModalDriver::Instance();
        driver.ChooseFiles(
            {QString::fromStdString(Path("points.tab")), QString::fromStdString(Path("grid.grd"))});
        window_->findChild<QAction *>("OpenTableAction")->trigger();
        EXPECT_TRUE(driver.TakeFailures().isEmpty());
        MapView *map = FrontMap();
        if (map) {
            map->parentWidget()->resize(640, 500);
            Settle();
            map->Refresh(true);
        }
        return map;
    }

    QPoint PixelOf(MapView &map, double x, double y) {
        QPointF p = map.ToPixel(QPointF(x, y));
        return QPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
    }

    std::vector<std::string> DeskLog() { return Lines(ReadText(log_)); }

    fs::path dir_;
    std::string log_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowTest, StartsTheSystemAndStopsItWhenTheWindowCloses) {
    MainWindow &w = Open();
    ASSERT_TRUE(w.DeskStarted()) << w.DeskState().toStdString();
    std::vector<std::string> log = DeskLog();
    ASSERT_EQ(log.size(), 1u);
    // The check value of the macro program, and the main window as the owner of the system's.
    EXPECT_EQ(log[0], "initDll 20506 owner " + std::to_string(forms::WindowHandle(&w)));
    // The system's tools and items can be used where it exports them.
    EXPECT_TRUE(w.ToolAction(1118)->isEnabled());
    EXPECT_TRUE(w.ToolAction(1121)->isEnabled());
    EXPECT_FALSE(w.ToolAction(1115)->isEnabled()); // no callViewshed
    EXPECT_TRUE(w.MenuItemAction(120997)->isEnabled());
    EXPECT_FALSE(w.MenuItemAction(121001)->isEnabled()); // no callQuickLegend
    OpenSamples();
    w.close();
    log = DeskLog();
    EXPECT_EQ(log.back(), "clearDll");
    EXPECT_EQ(w.Host().Windows().size(), 0u);
}

// File > Exit ends the program also when a tool of the system left a window of its own shown,
// which the rule of the last window closed would wait for.
TEST_F(WindowTest, ExitEndsTheProgramWhateverAToolLeftShown) {
    MainWindow &w = Open();
    QWidget leftOver;
    leftOver.setWindowTitle("Progress");
    leftOver.show();
    QTimer::singleShot(0, &w, [&w] { w.findChild<QAction *>("ExitAction")->trigger(); });
    // Only for the failing case, where the loop would not end of itself.
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(120000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(leftOver.isVisible());
    EXPECT_EQ(DeskLog().back(), "clearDll");
    EXPECT_FALSE(forms::QuitRequested());
}

TEST_F(WindowTest, RunsWithoutTheSystem) {
    MainWindow &w = Open(false);
    EXPECT_FALSE(w.DeskStarted());
    EXPECT_NE(w.DeskState().indexOf("ovdesk.dll"), -1) << w.DeskState().toStdString();
    EXPECT_FALSE(w.ToolAction(1118)->isEnabled());
    EXPECT_FALSE(w.ButtonAction(1125)->isEnabled());
    EXPECT_TRUE(w.ToolAction(MainWindow::kSelector)->isEnabled());
    ASSERT_NE(OpenSamples(), nullptr);
    EXPECT_TRUE(DeskLog().empty());
}

TEST_F(WindowTest, DrawsThePointsOverTheGridInOneMapWindow) {
    MainWindow &w = Open();
    MapView *map = OpenSamples();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(w.Host().Windows().size(), 1u);
    std::string win = std::to_string(map->Window());
    EXPECT_EQ(Eval("MapperInfo(" + win + ", 9)"), "2");
    EXPECT_EQ(Eval("LayerInfo(" + win + ", 1, 1)"), "points"); // the grid beneath
    EXPECT_EQ(Eval("LayerInfo(" + win + ", 2, 1)"), "grid");
    EXPECT_EQ(ovhosttest::CheckPointsOverGrid(map->Picture()), "");
    // What the view shows is its widget's picture too.
    EXPECT_EQ(ovhosttest::CheckPointsOverGrid(map->grab().toImage()), "");

    // File > Save Window As: the host's picture of the view's size.
    auto &driver = forms::ModalDriver::Instance();
    driver.ChooseFile(QString::fromStdString(Path("saved.bmp")));
    w.findChild<QAction *>("SaveWindowAction")->trigger();
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
    QImage saved(QString::fromStdString(Path("saved.bmp")));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), map->size());
    EXPECT_EQ(ovhosttest::CheckPointsOverGrid(saved), "");
}

TEST_F(WindowTest, APickToolClickSetsCommandInfoAndCallsItsExport) {
    MainWindow &w = Open();
    MapView *map = OpenSamples();
    ASSERT_NE(map, nullptr);
    Do("Alter Button ID 1118 Enable ");
    w.ToolAction(1118)->trigger();
    ASSERT_EQ(w.Host().CurrentTool(), 1118);
    QTest::mouseClick(map, Qt::LeftButton, {}, PixelOf(*map, 2050, 1450));
    Settle();
    std::vector<std::string> log = DeskLog();
    ASSERT_EQ(log.size(), 2u);
    std::istringstream pick(log[1]);
    std::string word, hits;
    double x = 0, y = 0;
    int n = -1;
    pick >> word >> x >> y >> hits >> n;
    EXPECT_EQ(word, "pick");
    // Within a pixel of the point clicked, and the host finds the point there.
    double pixel = map->Transform().UnitsPerPixel();
    EXPECT_NEAR(x, 2050, pixel);
    EXPECT_NEAR(y, 1450, pixel);
    EXPECT_EQ(n, 1);
    // A disabled button is refused by the host: the tool stays as it was.
    Do("Alter Button ID 1118 Disable run menu command 1701");
    w.ToolAction(1118)->trigger();
    EXPECT_EQ(w.Host().CurrentTool(), 1701);
    EXPECT_TRUE(w.ToolAction(MainWindow::kSelector)->isChecked());
}

TEST_F(WindowTest, DragAndPolylineToolsHandTheirShapesToTheirExports) {
    MainWindow &w = Open();
    MapView *map = OpenSamples();
    ASSERT_NE(map, nullptr);
    double pixel = map->Transform().UnitsPerPixel();

    w.ToolAction(1114)->trigger();
    QPoint from = PixelOf(*map, 650, 550), to = PixelOf(*map, 3350, 2350);
    QTest::mousePress(map, Qt::LeftButton, {}, from);
    QTest::mouseMove(map, to);
    QTest::mouseRelease(map, Qt::LeftButton, {}, to);
    Settle();
    std::istringstream p2p(DeskLog().back());
    std::string word;
    double v[4] = {};
    p2p >> word >> v[0] >> v[1] >> v[2] >> v[3];
    EXPECT_EQ(word, "p2p");
    EXPECT_NEAR(v[0], 650, pixel);
    EXPECT_NEAR(v[1], 550, pixel);
    EXPECT_NEAR(v[2], 3350, pixel);
    EXPECT_NEAR(v[3], 2350, pixel);

    w.ToolAction(1121)->trigger();
    for (QPoint p : {from, PixelOf(*map, 2050, 1450)}) {
        QTest::mouseClick(map, Qt::LeftButton, {}, p);
        w.Sync(false); // the window's refreshes leave a shape being drawn alone
    }
    QTest::mouseClick(map, Qt::LeftButton, {}, to);
    QTest::mouseDClick(map, Qt::LeftButton, {}, to);
    Settle();
    EXPECT_EQ(DeskLog().back(), "section Polyline 3");
}

TEST_F(WindowTest, PanAndZoomMoveTheHostsWindowAndLeaveTheSessionAsItWas) {
    MainWindow &w = Open();
    std::string error;
    ASSERT_TRUE(
        ovhosttest::WritePointTable(Path("utm.tab"), ovhosttest::kUtm15, &error, 500000, 4000000))
        << error;
    ASSERT_TRUE(w.OpenTables({QString::fromStdString(Path("utm.tab"))}, nullptr));
    MapView *map = FrontMap();
    ASSERT_NE(map, nullptr);
    map->Refresh(true);
    const std::string win = std::to_string(map->Window());
    const std::string tables = Eval("NumTables()"), last = Eval("TableInfo(0, 1)");
    // The session keeps longitude and latitude while the view works in the window's metres.
    ovhostapp::MapGeometry before = map->Transform().Geometry();
    EXPECT_NEAR(before.centerX, 502000, 10);
    double lon = std::stod(Eval("MapperInfo(" + win + ", 3)"));
    EXPECT_NEAR(lon, -93, 0.5);

    w.ToolAction(MainWindow::kPanTool)->trigger();
    QPoint start(300, 200), end(400, 250);
    QTest::mousePress(map, Qt::LeftButton, {}, start);
    QTest::mouseMove(map, end);
    QTest::mouseRelease(map, Qt::LeftButton, {}, end);
    Settle();
    ovhostapp::MapGeometry panned = map->Transform().Geometry();
    double pixel = map->Transform().UnitsPerPixel();
    EXPECT_NEAR(panned.centerX, before.centerX - 100 * pixel, 1e-6 * pixel);
    EXPECT_NEAR(panned.centerY, before.centerY + 50 * pixel, 1e-6 * pixel);
    EXPECT_LT(std::stod(Eval("MapperInfo(" + win + ", 3)")), lon);

    // Zooming in at a point keeps that point under the pointer.
    w.ToolAction(MainWindow::kZoomInTool)->trigger();
    QPointF at = map->ToMap(QPointF(120.5, 90.5));
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(120, 90));
    Settle();
    EXPECT_NEAR(map->Transform().UnitsPerPixel(), pixel / 2, pixel * 1e-6);
    QPointF still = map->ToMap(QPointF(120.5, 90.5));
    EXPECT_NEAR(still.x(), at.x(), pixel * 1e-3);
    EXPECT_NEAR(still.y(), at.y(), pixel * 1e-3);

    // Nothing of the probes is left: the same tables, the same last table, the same system.
    EXPECT_EQ(Eval("NumTables()"), tables);
    EXPECT_EQ(Eval("TableInfo(0, 1)"), last);
    EXPECT_NEAR(std::stod(Eval("MapperInfo(" + win + ", 3)")), -93, 0.5);
    Do("Set CoordSys Table utm");
    EXPECT_NEAR(std::stod(Eval("MapperInfo(" + win + ", 3)")), map->Transform().Geometry().centerX,
                1e-3);
    for (const auto &entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().rfind("ovh", 0), 0u) << entry.path();
}

TEST_F(WindowTest, ABrowserShowsTheRowsAndLeavesTheCurrentRowAlone) {
    MainWindow &w = Open();
    ASSERT_NE(OpenSamples(), nullptr);
    Do("Fetch Rec 2 From points");
    Do("Browse * From points");
    w.Sync(false);
    ovhostapp::BrowserView *browser = w.BrowserOf(w.Host().FrontWindow());
    ASSERT_NE(browser, nullptr);
    QAbstractItemModel *model = browser->model();
    ASSERT_EQ(model->rowCount(), 4);
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model->data(model->index(3, 0)).toString(), "East");
    EXPECT_EQ(model->data(model->index(3, 1)).toString(), "130");
    EXPECT_EQ(Eval("points.Name"), "Centre");
    EXPECT_EQ(Eval("NumTables()"), "2");
    // A row added in the host shows at the next refresh.
    Do("Insert Into points (Name, Height) Values (\"West\", 7)");
    w.Sync(false);
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->data(model->index(4, 0)).toString(), "West");
    // Closing the browser closes the host's window.
    int32_t id = browser->Window();
    w.Area()->activeSubWindow()->close();
    Settle();
    std::vector<int32_t> ids = w.Host().Windows();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0);
}

TEST_F(WindowTest, TheSystemsMenuItemsCallTheirExports) {
    MainWindow &w = Open();
    w.MenuItemAction(120997)->trigger();
    EXPECT_EQ(DeskLog().back(), "manager");
    EXPECT_EQ(w.SystemMenu()->actions().size(),
              static_cast<qsizetype>(ovhost::Host::StandardMenuItems().size()));
}

TEST_F(WindowTest, ThePadsPushButtonCallsItsExport) {
    MainWindow &w = Open();
    QAction *interpolate = w.ButtonAction(1125);
    ASSERT_NE(interpolate, nullptr);
    EXPECT_TRUE(w.findChild<QToolBar *>("OV")->actions().contains(interpolate));
    EXPECT_EQ(interpolate->text(), "Interpolation...");
    EXPECT_TRUE(interpolate->toolTip().contains("callInterpolate"));
    EXPECT_FALSE(interpolate->isCheckable()); // pressing it leaves the current tool alone
    ASSERT_TRUE(interpolate->isEnabled());
    int32_t tool = w.Host().CurrentTool();
    interpolate->trigger();
    EXPECT_EQ(DeskLog().back(), "interpolate");
    EXPECT_EQ(w.Host().CurrentTool(), tool);
}

// A user reads captions, never export names, and reaches every button of the pad at the
// window's first size.
TEST_F(WindowTest, PadAndMenuSpeakToTheUserAndThePadFitsTheWindow) {
    MainWindow &w = Open();
    QToolBar *pad = w.findChild<QToolBar *>("OV");
    ASSERT_NE(pad, nullptr);
    QCoreApplication::processEvents();
    QList<QAction *> items = pad->actions();
    QMenu *menu = w.findChild<QMenu *>("OvrelleMenu");
    ASSERT_NE(menu, nullptr);
    items += menu->actions();
    std::vector<std::string> exports;
    for (const ovhost::ToolDefinition &t : ovhost::Host::StandardTools())
        exports.push_back(t.exportName);
    for (const ovhost::MenuItemDefinition &m : ovhost::Host::StandardMenuItems())
        exports.push_back(m.exportName);
    for (const ovhost::MenuItemDefinition &b : ovhost::Host::StandardButtons())
        exports.push_back(b.exportName);
    ASSERT_GE(items.size(), 30);
    for (QAction *a : items) {
        std::string text = a->text().toStdString();
        EXPECT_FALSE(text.empty());
        for (const std::string &e : exports) {
            EXPECT_NE(text, e);
            EXPECT_NE(text, e.substr(4)) << "export name shown: " << text;
        }
    }
    for (QAction *a : pad->actions()) {
        QWidget *button = pad->widgetForAction(a);
        ASSERT_NE(button, nullptr) << a->text().toStdString();
        EXPECT_TRUE(button->isVisible()) << a->text().toStdString() << " is in the overflow";
        QRect inWindow(button->mapTo(&w, QPoint(0, 0)), button->size());
        EXPECT_TRUE(w.rect().contains(inWindow)) << a->text().toStdString();
    }
}

TEST_F(WindowTest, ThePointerFeedsTheStatusBarAndTheSystemsCallback) {
    MainWindow &w = Open();
    MapView *map = OpenSamples();
    ASSERT_NE(map, nullptr);
    std::vector<ovhost::ExportArgument> none;
    int32_t result = 0;
    std::string error;
    ASSERT_TRUE(w.Macro().Call("callStatusWatch", &none, false, &result, &error)) << error;
    Do("Set map window frontwindow() Display position");
    QTest::mouseMove(map, PixelOf(*map, 2050, 1450));
    Settle();
    QString status = w.StatusText();
    EXPECT_TRUE(status.startsWith("2050")) << status.toStdString();
    EXPECT_NE(status.indexOf("Zoom:"), -1);
    std::string last = DeskLog().back();
    EXPECT_EQ(last.rfind("status 2050", 0), 0u) << last;
    // The window's own position display shows the point the host's status line shows, in
    // the window's units.
    auto *pointer = w.findChild<QLabel *>("PointerPosition");
    ASSERT_NE(pointer, nullptr);
    for (QPointF at : {QPointF(2050, 1450), QPointF(2060, 1460)}) {
        QTest::mouseMove(map, PixelOf(*map, at.x(), at.y()));
        Settle();
        QStringList host = w.StatusText().split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(host.size(), 3) << w.StatusText().toStdString();
        EXPECT_EQ(pointer->text(), "X: " + host[0] + "  Y: " + host[1] + " " + host[2])
            << w.StatusText().toStdString();
        EXPECT_NEAR(host[0].toDouble(), at.x(), 10);
    }
}

TEST_F(WindowTest, TheHostsDialogsAreFormsTheDriverAnswers) {
    MainWindow &w = Open();
    auto &driver = forms::ModalDriver::Instance();
    driver.Set("WidthEdit", "3");
    driver.Set("PatternEdit", "5");
    driver.Click("OKButton");
    ovhost::Variant ran;
    std::string error;
    ASSERT_EQ(w.Host().Application().RunMenuCommand(501, &ran, &error), 0) << error;
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
    EXPECT_EQ(Eval("CurrentPen()").rfind("Pen (3,5,", 0), 0u) << Eval("CurrentPen()");
    // Cancel leaves the style.
    driver.Set("WidthEdit", "6");
    driver.Click("CancelButton");
    ASSERT_EQ(w.Host().Application().RunMenuCommand(501, &ran, &error), 0) << error;
    EXPECT_EQ(Eval("CurrentPen()").rfind("Pen (3,5,", 0), 0u);

    driver.ChooseFile(QString::fromStdString(Path("points.tab")));
    ASSERT_EQ(w.Host().Application().RunMenuCommand(102, &ran, &error), 0) << error;
    EXPECT_EQ(Eval("TableInfo(0, 1)"), "points");
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

} // namespace

namespace {

// A user's text file of points: File > Open Table shows it in a browser, Table > Create Points
// saves it as a native table with points in the chosen system and maps it; the projection
// chooser lists the host's projection file.
TEST_F(WindowTest, CreatePointsTurnsATextTableIntoAMappedPointTable) {
    MainWindow &w = Open();
    const std::vector<ovhost::ProjectionChoice> systems = w.Host().ProjectionChoices();
    auto has = [&](const std::string &name, const std::string &clause) {
        return std::any_of(systems.begin(), systems.end(), [&](const auto &c) {
            return c.name == name && c.clause == clause;
        });
    };
    EXPECT_TRUE(has("Longitude / Latitude (WGS 84)", "CoordSys Earth Projection 1, 104"));
    EXPECT_TRUE(has("UTM Zone 2 (WGS 84)",
                    "CoordSys Earth Projection 8, 104, \"m\", -171, 0, 0.9996, 500000, 0"));
    EXPECT_TRUE(has("Non-Earth (meters)", "CoordSys Nonearth Units \"m\""));

    {
        std::ofstream out(Path("spots.csv"));
        out << "Name,Easting,Northing,Height\nA,500100,5400200,12.5\nB,500300,5400100,14\n";
    }
    auto &driver = forms::ModalDriver::Instance();
    driver.ChooseFiles({QString::fromStdString(Path("spots.csv"))});
    w.findChild<QAction *>("OpenTableAction")->trigger();
    EXPECT_EQ(Eval("TableInfo(0, 5)"), "F");
    EXPECT_EQ(w.Host().Windows().size(), 1u); // a browser

    driver.Run([&](forms::TForm &form) {
        auto *x = form.findChild<forms::TComboBox *>("XCombo");
        auto *copy = form.findChild<forms::TEdit *>("CopyEdit");
        ASSERT_NE(x, nullptr);
        ASSERT_NE(copy, nullptr);
        // The likely columns and the proposed copy beside the text.
        EXPECT_EQ(x->Text(), "Easting");
        EXPECT_EQ(copy->Text().toStdString(), Path("spots.tab"));
    });
    driver.Set("CategoryCombo", "Universal Transverse Mercator (WGS 84)");
    driver.Set("ProjectionCombo", "UTM Zone 31 (WGS 84)");
    driver.Click("OKButton");
    w.findChild<QAction *>("CreatePointsAction")->trigger();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_EQ(driver.Pending(), 0u);
    driver.ClearSteps();

    EXPECT_TRUE(fs::exists(Path("spots.tab")));
    EXPECT_EQ(Eval("TableInfo(spots, 19)"), Path("spots.tab"));
    EXPECT_EQ(Eval("TableInfo(spots, 29)").rfind("CoordSys Earth Projection 8, 104", 0), 0u)
        << Eval("TableInfo(spots, 29)");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "spots");
    Do("Set CoordSys Table spots Fetch First From spots");
    EXPECT_EQ(Eval("ObjectGeography(spots.obj, 1)"), "500100");
    ASSERT_NE(FrontMap(), nullptr);

    // Coordinates that are text are refused with their row, and the copy is not mapped.
    {
        std::ofstream out(Path("bad.csv"));
        out << "x,y\n1,2\nnorth,3\n";
    }
    driver.ChooseFiles({QString::fromStdString(Path("bad.csv"))});
    w.findChild<QAction *>("OpenTableAction")->trigger();
    QString error;
    EXPECT_FALSE(w.CreatePoints("bad", "x", "y", "CoordSys Nonearth Units \"m\"", Path("bad.tab"),
                                &error));
    EXPECT_TRUE(error.contains("row 2") && error.contains("north")) << error.toStdString();
    EXPECT_EQ(Eval("TableInfo(bad, 5)"), "F");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "spots");
}

} // namespace
