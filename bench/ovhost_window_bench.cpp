// The host's desktop program opening a table of 10^5 points while map windows are open: the
// work should follow what is visible (the new layer drawn in the window that shows it), not
// the number of windows. Runs offscreen, without the system.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QMdiSubWindow>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bvtables32.h"
#include "coordsys_clause.h"
#include "main_window.h"
#include "map_view.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kUtm31 = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

std::string Folder() {
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "ovhost-bench-XXXXXX").string();
        std::string made = mkdtemp(pattern.data());
        std::atexit([] { fs::remove_all(Folder()); });
        return made;
    }();
    return folder;
}

// A point table of `rows` random points over 10 km, one float column.
std::string PointTable(const std::string &name, int rows) {
    const std::string path = Folder() + "/" + name + ".tab";
    ovcrs::ClauseServices services;
    services.datumParameters = [](int16_t d, DatumBlock *b) { DatumParameters(d, b); };
    services.completeCoordStruct = [](CoordStruct *cs) { CompleteCoordStruct(cs); };
    CoordStruct cs;
    ovcrs::ParseCoordClause(kUtm31, &cs, services);
    ColumnDescriptor col{};
    std::snprintf(col.name, sizeof col.name, "Value");
    col.type = kColumnFloat;
    TableHandle h = TableCreate(path.c_str(), &col, 1, &cs, kTableCreateOption);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(0, 10000);
    for (int i = 0; i < rows; ++i) {
        TableObject o{};
        o.point.kind = kObjectPoint;
        o.point.x = 500000 + spread(random);
        o.point.y = 5400000 + spread(random);
        o.point.shape = 34;
        o.point.size = 4;
        TableAppendRow(h, std::to_string(i % 97).c_str(), &o, nullptr);
    }
    TableClose(h);
    return path;
}

const std::string &LargeTable() {
    static const std::string large = PointTable("large", 100000);
    return large;
}

// The program without the system, with `table` shown in `windows` map windows.
std::unique_ptr<ovhostapp::MainWindow> WindowsOf(const std::string &table, int windows) {
    ovhostapp::StartOptions options;
    options.loadDesk = false;
    auto window = std::make_unique<ovhostapp::MainWindow>(options);
    window->resize(1000, 760);
    window->show();
    QString error;
    window->Start(&error);
    window->OpenTables({QString::fromStdString(table)}, &error);
    const std::string name = fs::path(table).stem().string();
    for (int i = 1; i < windows; ++i)
        window->Session().Do("Map From " + name);
    window->Sync(false);
    QApplication::processEvents();
    return window;
}

void OpenLargeTable(benchmark::State &state) {
    static const std::string small = PointTable("small", 50);
    const std::string &large = LargeTable();
    // The small table in every window, as a user comparing views would have it.
    std::unique_ptr<ovhostapp::MainWindow> shown = WindowsOf(small, int(state.range(0)));
    ovhostapp::MainWindow &window = *shown;
    QString error;
    for (auto _ : state) {
        window.OpenTables({QString::fromStdString(large)}, &error);
        QApplication::processEvents();
        state.PauseTiming();
        window.Session().Do("Close Table large");
        window.Sync(false);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    window.Shutdown();
}
BENCHMARK(OpenLargeTable)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Idle with a tool window of the system open (the host then draws the grids' windows now and
// then, as their pictures may change unseen): four map windows of the large table should cost
// next to nothing while nobody works. The counter is the CPU the program takes a second.
void IdleWithToolWindow(benchmark::State &state) {
    std::unique_ptr<ovhostapp::MainWindow> shown = WindowsOf(LargeTable(), 4);
    ovhostapp::MainWindow &window = *shown;
    QWidget tool(&window, Qt::Tool);
    tool.show();
    double busy = 0, seconds = 0;
    for (auto _ : state) {
        const std::clock_t cpu = std::clock();
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        busy += double(std::clock() - cpu) / CLOCKS_PER_SEC;
        seconds += clock.elapsed() / 1000.0;
    }
    state.counters["cpu_per_second"] = busy / seconds;
    window.Shutdown();
}
BENCHMARK(IdleWithToolWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
