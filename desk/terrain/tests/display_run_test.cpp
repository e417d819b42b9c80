// The terrain tools on a real X display (CTest runs this program under xvfb-run) as a user
// works them: ovhost's main window with the real ovdesk and libraries, the pointer moved and
// pressed through the X server's XTEST extension at the screen positions of the pad's buttons,
// the map, the Grid Manager's list and menu and the dialogs' buttons. The dialogs are modal, so
// the steps run from a timer, inside whatever event loop is running.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"
#include "main_window.h"
#include "map_view.h"
#include "ovforms/application.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/modal_driver.h"
#include "xtest_pointer.h"

namespace {

namespace fs = std::filesystem;
constexpr const char *kUtm = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "desk_terrain_display_tests";
        static char *argv[] = {name, nullptr};
        if (std::getenv("DISPLAY"))
            app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        if (app_)
            forms::EndPooledThreads();
        delete app_;
    }

private:
    QApplication *app_ = nullptr;
};
const testing::Environment *const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

QWidget *Shown(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible() && w->windowHandle() &&
            w->windowHandle()->isExposed())
            return w;
    return nullptr;
}

// Steps of the user, each done once its condition holds, from a timer that runs inside modal
// loops as well.
class User {
public:
    User() : display_(xtest::OpenDisplay()) {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }
    ~User() {
        xtest::CloseDisplay(display_);
    }
    bool Connected() const { return display_ != nullptr; }

    // The pointer pressed on a screen point once where() gives one (a null optional waits).
    void ClickWhen(std::string what, std::function<std::optional<QPoint>()> where) {
        steps_.push_back({std::move(what), std::move(where)});
    }
    // Runs the events until every step was done; false when the time ran out.
    bool Finish(int ms, std::string *stuck) {
        QElapsedTimer clock;
        clock.start();
        while ((!steps_.empty() || phase_ != 0) && clock.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
        if (!steps_.empty())
            *stuck = steps_.front().what;
        return steps_.empty();
    }
    void Settle(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }

private:
    struct Step {
        std::string what;
        std::function<std::optional<QPoint>()> where;
    };
    // One part of a click per tick (the pointer arrives, the button goes down, then up), so
    // that nothing here waits: the release may start a modal loop that runs these ticks.
    void Tick() {
        if (phase_ == 1) {
            xtest::PressButton(display_, true);
            phase_ = 2;
            return;
        }
        if (phase_ == 2) {
            phase_ = 0;
            xtest::PressButton(display_, false);
            return;
        }
        if (steps_.empty())
            return;
        std::optional<QPoint> point = steps_.front().where();
        if (!point)
            return;
        if (std::getenv("OV_DISPLAY_TRACE"))
            fprintf(stderr, "step: %s at %d,%d\n", steps_.front().what.c_str(), point->x(),
                    point->y());
        steps_.pop_front();
        xtest::MovePointer(display_, point->x(), point->y());
        phase_ = 1;
    }

    void *display_;
    QTimer timer_;
    std::deque<Step> steps_;
    int phase_ = 0;
};

std::optional<QPoint> Centre(QWidget *w) {
    if (!w || !w->isVisible() || !w->isEnabled())
        return std::nullopt;
    return w->mapToGlobal(w->rect().center());
}

// A button of a dialog once the dialog is on the screen.
std::function<std::optional<QPoint>()> DialogButton(const char *dialog, const char *button,
                                                    std::function<void(QWidget &)> seen = {}) {
    return [=]() -> std::optional<QPoint> {
        QWidget *form = Shown(dialog);
        if (!form)
            return std::nullopt;
        if (seen)
            seen(*form);
        return Centre(form->findChild<QAbstractButton *>(button));
    };
}

class DisplayRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "this test needs a display: CTest runs it under xvfb-run (Debian package xvfb)";
        ASSERT_TRUE(user_.Connected());
        forms::ModalDriver::Instance().SetMode(forms::ModalDriver::Mode::Interactive);
        std::string pattern = (fs::temp_directory_path() / "ovdesk-display-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        setenv("OVRELLE_REGISTRY", (dir_ / "registry").c_str(), 1);
    }
    void TearDown() override {
        if (window_)
            window_->close();
        window_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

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
    // A table of MIF objects in the grid's system, opened in the host.
    void Import(const std::string &name, const std::vector<std::string> &objects) {
        std::ofstream mif(Path(name + ".mif")), mid(Path(name + ".mid"));
        mif << "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
            << kUtm << "\r\nColumns 1\r\n  Name Char(10)\r\nData\r\n";
        for (const std::string &object : objects) {
            mif << object << "\r\n";
            mid << "\"o\"\r\n";
        }
        mif.close();
        mid.close();
        Do("Import \"" + Path(name + ".mif") + "\" Type \"MIF\"");
    }
    ovhostapp::MapView *FrontMap() {
        window_->Sync(true);
        return window_->MapViewOf(window_->Host().FrontWindow());
    }
    // The screen point of a map position in the front map window.
    std::function<std::optional<QPoint>()> MapPoint(double x, double y) {
        return [this, x, y]() -> std::optional<QPoint> {
            ovhostapp::MapView *map = FrontMap();
            if (!map || !map->isVisible() || !map->HasGeometry())
                return std::nullopt;
            return map->mapToGlobal(map->ToPixel(QPointF(x, y)).toPoint());
        };
    }
    std::function<std::optional<QPoint>()> PadButton(int32_t tool) {
        return [this, tool]() -> std::optional<QPoint> {
            QAction *action = window_->ToolAction(tool);
            if (!action || !action->isEnabled())
                return std::nullopt;
            for (QToolBar *bar : window_->findChildren<QToolBar *>())
                if (QWidget *button = bar->widgetForAction(action))
                    return Centre(button);
            return std::nullopt;
        };
    }
    // The first entry of the Grid Manager's list, on its text (not on its check boxes).
    std::function<std::optional<QPoint>()> FirstGrid() {
        return []() -> std::optional<QPoint> {
            QWidget *manager = Shown("GridManager");
            auto *list = manager ? manager->findChild<forms::TCheckNListBox *>("CheckNListBox1")
                                 : nullptr;
            if (!list || list->count() == 0)
                return std::nullopt;
            QRect item = list->visualItemRect(list->item(0));
            return list->viewport()->mapToGlobal(QPoint(item.right() - 20, item.center().y()));
        };
    }
    std::function<std::optional<QPoint>()> ManagerButton(const char *name) {
        return [=]() -> std::optional<QPoint> {
            QWidget *manager = Shown("GridManager");
            return manager ? Centre(manager->findChild<QAbstractButton *>(name)) : std::nullopt;
        };
    }
    // An entry of the pop-up menu on the screen.
    static std::function<std::optional<QPoint>()> MenuEntry(const char *caption) {
        return [=]() -> std::optional<QPoint> {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *menu = qobject_cast<QMenu *>(w);
                if (!menu || !menu->isVisible())
                    continue;
                for (QAction *action : menu->actions())
                    if (action->text() == caption && action->isEnabled())
                        return menu->mapToGlobal(menu->actionGeometry(action).center());
            }
            return std::nullopt;
        };
    }

    fs::path dir_;
    User user_;
    std::unique_ptr<ovhostapp::MainWindow> window_;
};

TEST_F(DisplayRun, TheTerrainToolsByPointerAsAUserWorksThem) {
    // 101 x 51 nodes 10 m apart over 500000..501000 x 4000000..4000500: a ridge every 500 m.
    GridHeader *grid = nullptr;
    const std::string tab = Path("terrain.tab");
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kUtm, 500000, 501000, 4000000, 4000500, 101, 51,
                           OV_GRID_NUMERIC, 0, "terrain"),
              0u);
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = 50;
    grid->numericInfo->zUnitsCode = 7;
    for (int r = 0; r < 51; ++r) {
        std::vector<float> row(101);
        for (int c = 0; c < 101; ++c)
            row[c] = float(c % 50) / 2;
        ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, 101, row.data()), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);

    ovhostapp::StartOptions options;
    options.applicationDirectory = std::string(OV_BIN_DIR) + "/";
    window_ = std::make_unique<ovhostapp::MainWindow>(options);
    window_->setGeometry(0, 0, 760, 700);
    window_->show();
    QString error;
    ASSERT_TRUE(window_->Start(&error)) << error.toStdString();
    ASSERT_TRUE(window_->DeskStarted()) << window_->DeskState().toStdString();
    ASSERT_TRUE(window_->OpenTables({QString::fromStdString(tab)}, &error))
        << error.toStdString();
    Import("R", {"Region 1\r\n5\r\n500050 4000050\r\n500250 4000050\r\n500250 4000450\r\n"
                 "500050 4000450\r\n500050 4000050"});
    Import("L", {"Pline 2\r\n500600 4000100\r\n500900 4000400"});
    Do("Add Map Layer R, L");
    QWidget *manager = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "GridManager")
            manager = w;
    ASSERT_NE(manager, nullptr);
    manager->move(780, 0);
    manager->show();
    user_.Settle(500);

    // The grid chosen in the Grid Manager; the viewshed tool, a click on the map and OK.
    user_.ClickWhen("the grid in the Grid Manager", FirstGrid());
    user_.ClickWhen("pad button 1115", PadButton(1115));
    user_.ClickWhen("the map for the viewshed", MapPoint(500400, 4000200));
    user_.ClickWhen("OK of Viewshed", DialogButton("ViewShed", "Button1"));
    std::string stuck;
    ASSERT_TRUE(user_.Finish(30000, &stuck)) << "stuck at " << stuck;
    user_.Settle(1500);
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "terrain_Viewshed");
    // "Visible" cells are green on the screen.
    ovhostapp::MapView *map = FrontMap();
    ASSERT_NE(map, nullptr);
    map->Refresh(true);
    user_.Settle(500);
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(map->mapToGlobal(QPoint(0, 0)), map->size());
    int green = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            green += c.green() > 200 && c.red() < 80 && c.blue() < 80;
        }
    screen.save("desk_terrain_display.png");
    EXPECT_GT(green, 200) << "see " << fs::absolute("desk_terrain_display.png");

    // Region and line information: the reports, closed with "&Close".
    Do("Add Map Layer R, L");
    QStringList region, line;
    auto memo = [](QStringList *lines) {
        return [lines](QWidget &form) {
            if (auto *m = form.findChild<forms::TMemo *>("Memo1"))
                *lines = m->Lines();
        };
    };
    user_.ClickWhen("the grid again", FirstGrid());
    user_.ClickWhen("pad button 1122", PadButton(1122));
    user_.ClickWhen("the map in the region", MapPoint(500150, 4000250));
    user_.ClickWhen("&Close of Region Info", DialogButton("RegionInfoF", "Button1", memo(&region)));
    user_.ClickWhen("pad button 1123", PadButton(1123));
    user_.ClickWhen("the map on the line", MapPoint(500750, 4000250));
    user_.ClickWhen("&Close of Line Info", DialogButton("LineInfo", "Button1", memo(&line)));
    ASSERT_TRUE(user_.Finish(30000, &stuck)) << "stuck at " << stuck;
    ASSERT_EQ(region.size(), 24) << region.join("\n").toStdString();
    EXPECT_EQ(region[0].toStdString(), "Grid file:   \tterrain.grd");
    EXPECT_TRUE(region[11].startsWith("# of cells:   \t")) << region[11].toStdString();
    ASSERT_EQ(line.size(), 19) << line.join("\n").toStdString();
    EXPECT_TRUE(line[12].startsWith("Start value:\t")) << line[12].toStdString();

    // Line inspection and slope and aspect from the Grid Manager's "&Analysis" menu.
    user_.ClickWhen("the Analysis button", ManagerButton("AnalysisButton"));
    user_.ClickWhen("&Line Inspection", MenuEntry("&Line Inspection"));
    user_.ClickWhen("table L", [] () -> std::optional<QPoint> {
        QWidget *form = Shown("LineInspection");
        auto *list = form ? form->findChild<forms::TListBox *>("ListBox1") : nullptr;
        const int row = list ? list->IndexOf("L") : -1;
        if (row < 0)
            return std::nullopt;
        return list->viewport()->mapToGlobal(list->visualItemRect(list->item(row)).center());
    });
    user_.ClickWhen("OK of Line Inspection", DialogButton("LineInspection", "Button1"));
    ASSERT_TRUE(user_.Finish(30000, &stuck)) << "stuck at " << stuck;
    user_.Settle(500);
    EXPECT_EQ(Eval("TableInfo(L,4)"), "7");
    user_.ClickWhen("the Analysis button", ManagerButton("AnalysisButton"));
    user_.ClickWhen("Create &Slope && Aspect", MenuEntry("Create &Slope && Aspect"));
    user_.ClickWhen("OK of Slope and Aspect", DialogButton("SlopeandAspect", "Button3"));
    ASSERT_TRUE(user_.Finish(30000, &stuck)) << "stuck at " << stuck;
    user_.Settle(500);
    EXPECT_EQ(Eval("TableInfo(0,1)"), "terrain_Aspect");
}

} // namespace
