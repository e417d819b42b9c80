// ovhost on a real display (CTest runs this program under xvfb-run): started with the sample
// point table and grid on its command line, it shows both in one map window. The test takes a
// screenshot of the display itself and finds the points over the coloured grid in its pixels;
// then it ends the program as the desktop does (SIGTERM), which stops the system first.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ovforms/application.h"
#include "sample_data.h"

namespace {

namespace fs = std::filesystem;

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ovhost_display_tests";
        static char *argv[] = {name, nullptr};
        if (std::getenv("DISPLAY"))
            app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override {
        if (app_)
            forms::EndPooledThreads();
        delete app_;
    }

private:
    QGuiApplication *app_ = nullptr;
};
const testing::Environment *const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

std::string ReadText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Display, ShowsThePointsOverTheColouredGrid) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr)
        << "this test needs a display: CTest runs it under xvfb-run (Debian package xvfb)";
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);

    std::string pattern = (fs::temp_directory_path() / "ovhost-display-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path dir = pattern;
    std::string error;
    ASSERT_TRUE(
        ovhosttest::WritePointTable((dir / "points.tab").string(), ovhosttest::kNonEarth, &error))
        << error;
    ASSERT_TRUE(ovhosttest::WriteSampleGrid((dir / "grid.tab").string(), &error)) << error;
    std::string log = (dir / "desk.log").string();

    QProcess ovhost;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OVHOST_DESK_LOG", QString::fromStdString(log));
    env.insert("QT_QPA_PLATFORM", "xcb");
    ovhost.setProcessEnvironment(env);
    ovhost.setProcessChannelMode(QProcess::ForwardedChannels);
    ovhost.start(OVHOST_PROGRAM, {"--appdir", OVHOST_TEST_DESK_DIR,
                                  QString::fromStdString((dir / "points.tab").string()),
                                  QString::fromStdString((dir / "grid.tab").string())});
    ASSERT_TRUE(ovhost.waitForStarted(10000));

    // The screen as the user sees it, taken until the map is there (or the time is up).
    QImage screen;
    std::string verdict = "no screenshot";
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && ovhost.state() == QProcess::Running) {
        QThread::msleep(300);
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        verdict = ovhosttest::CheckPointsOverGrid(screen);
        if (verdict.empty())
            break;
    }
    screen.save("ovhost_screenshot.png");
    EXPECT_EQ(verdict, "") << "see " << fs::absolute("ovhost_screenshot.png");

    ovhost.terminate();
    ASSERT_TRUE(ovhost.waitForFinished(30000));
    EXPECT_EQ(ovhost.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ovhost.exitCode(), 0);
    // The system was started at the start and stopped at the end.
    std::string calls = ReadText(log);
    EXPECT_EQ(calls.rfind("initDll 20506 owner ", 0), 0u) << calls;
    EXPECT_NE(calls.find("\nclearDll\n"), std::string::npos) << calls;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

} // namespace
