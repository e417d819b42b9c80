// Cancel on the progress window as the window system delivers it: a click on the window of
// the progress, not an event handed straight to its button, while the wizard that started
// the gridding is the modal window; and keys typed into a page through the X server. Runs on
// a real X server (xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "host_statements.h"
#include "ovforms/form.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovhost/script.h"
#include "ovwin/files.h"
#include "point_table_writer.h"
#ifdef OV_XTEST
#include "xtest_pointer.h"
#endif

namespace {

constexpr const char *kUtm31 = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

// A hill of spot heights on a jittered lattice of 10 m.
bool WritePoints(const std::string &path, int side) {
    std::vector<ovtest::TablePoint> points;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            points.push_back({500000 + 10 * i + 0.7 * std::sin(i * 3.0 + j),
                              5200000 + 10 * j + 0.7 * std::cos(j * 5.0 + i),
                              100 + 50 * std::sin(i / 7.0) * std::cos(j / 9.0)});
    return ovtest::WritePointTable(path, kUtm31, points);
}

// Clicks the progress window's Cancel through the window once the window is up; the click
// comes in the first update of the computation.
class ClickCancelOnProgress : public QObject {
public:
    ~ClickCancelOnProgress() override { qApp->removeEventFilter(this); }
    void Arm() { qApp->installEventFilter(this); }
    bool clicked = false;
    bool inFront = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (clicked || event->type() != QEvent::Show || watched->objectName() != "Progress")
            return false;
        auto *progress = qobject_cast<QWidget *>(watched);
        auto *button = progress ? progress->findChild<QPushButton *>("CancelButton") : nullptr;
        if (!button)
            return false;
        clicked = true;
        QTimer::singleShot(0, progress, [this, progress, button] {
            QWidget *modal = QApplication::activeModalWidget();
            QWindow *window = progress->windowHandle();
            // In front of the wizard: a window of the wizard's, shown after it.
            inFront = modal && window && modal != progress &&
                      window->transientParent() == modal->windowHandle() && window->isVisible();
            QPoint at = button->mapTo(progress, button->rect().center());
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        });
        return false;
    }
};

class ProgressCancel : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // On a display the driver would leave the dialogs to a user.
        forms::ModalDriver::Instance().SetMode(forms::ModalDriver::Mode::Scripted);
        host_ = ovhost::Host::Create().release();
        program_ = new ovhost::MacroProgram(*host_);
        std::string error;
        ASSERT_TRUE(program_->Load("ovdesk.dll", &error)) << error;
        int32_t result = -1;
        ASSERT_TRUE(program_->Start(&result, &error)) << error;
        started_ = result == 0;
        forms::ModalDriver::Instance().TakeFailures();
        dir_ = new QTemporaryDir();
    }
    static void TearDownTestSuite() {
        delete program_;
        delete host_;
        delete dir_;
    }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "initDll refused: a bound entry of the grid libraries is missing";
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server (xvfb-run) and the xcb platform";
    }
    static void Do(const std::string &statements) {
        ovtest::HostDo(host_->Application(), statements);
    }
    static std::string Eval(const std::string &expression) {
        return ovtest::HostEval(host_->Application(), expression);
    }
    static ovhost::Host *host_;
    static ovhost::MacroProgram *program_;
    static bool started_;
    static QTemporaryDir *dir_;
};

ovhost::Host *ProgressCancel::host_ = nullptr;
ovhost::MacroProgram *ProgressCancel::program_ = nullptr;
bool ProgressCancel::started_ = false;
QTemporaryDir *ProgressCancel::dir_ = nullptr;

TEST_F(ProgressCancel, AClickOnCancelEndsTheGriddingAndKeepsTheWizard) {
    std::string points = dir_->filePath("hill.tab").toStdString();
    ASSERT_TRUE(WritePoints(points, 60));
    Do("Open Table \"" + points + "\"");
    std::string tab = dir_->filePath("cancelled.tab").toStdString();
    auto &driver = forms::ModalDriver::Instance();
    driver.TakeLog();
    driver.Set("MethodGroup", "&Inverse distance weighting");
    driver.Click("StartNext");
    driver.Set("TableList", "hill");
    driver.Set("ColumnList", "Height");
    driver.Click("TableNext");
    driver.Set("IdwFileEdit", QString::fromStdString(tab));
    driver.Set("IdwCellSize", "2"); // some 300 rows
    ClickCancelOnProgress click;
    driver.Run([&](forms::TForm &) { click.Arm(); });
    driver.Click("IdwFinish");
    bool stillOpen = false;
    QString cellSize;
    driver.Run([&](forms::TForm &form) {
        stillOpen =
            form.isVisible() && form.windowTitle() == "Inverse Distance Weighting Interpolation";
        if (auto *edit = form.findChild<QWidget *>("IdwCellSize"))
            cellSize = edit->property("text").toString();
    });
    driver.Click("IdwCancel");
    std::vector<ovhost::ExportArgument> args;
    int32_t result = 0;
    std::string error;
    ASSERT_TRUE(program_->Call("callInterpolate", &args, false, &result, &error)) << error;
    EXPECT_EQ(driver.Pending(), 0u);
    driver.ClearSteps();

    EXPECT_TRUE(click.clicked);
    EXPECT_TRUE(click.inFront);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(cellSize.toDouble(), 2.0) << cellSize.toStdString();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    // A cancelled run shows no message (the cancelled code is not reported) and no grid.
    for (const QString &line : driver.TakeLog())
        EXPECT_FALSE(line.startsWith("message")) << line.toStdString();
    EXPECT_FALSE(win::FileExists(tab));
    EXPECT_EQ(Eval("numtables()"), "1");
}

// Ctrl+A in a number field selects its text as in every text field, so that what the user
// types then replaces the proposed cell size. The keys go through the X server (XTEST) to the
// field that has the focus.
TEST_F(ProgressCancel, ControlAThenTypingReplacesTheCellSize) {
#ifndef OV_XTEST
    GTEST_SKIP() << "needs the XTEST extension's library (Debian package libxtst-dev)";
#else
    void *display = xtest::OpenDisplay();
    ASSERT_NE(display, nullptr);
    std::string points = dir_->filePath("keys.tab").toStdString();
    ASSERT_TRUE(WritePoints(points, 30));
    Do("Open Table \"" + points + "\"");
    std::string tab = dir_->filePath("typed.tab").toStdString();
    auto &driver = forms::ModalDriver::Instance();
    driver.TakeLog();
    driver.Set("MethodGroup", "&Inverse distance weighting");
    driver.Click("StartNext");
    driver.Set("TableList", "keys");
    driver.Set("ColumnList", "Height");
    driver.Click("TableNext");
    QString proposed, typed;
    driver.Run([&](forms::TForm &form) {
        auto *edit = form.findChild<QLineEdit *>("IdwCellSize");
        ASSERT_NE(edit, nullptr);
        proposed = edit->text();
        // The events of the X server wake the loop; the timer only lets the deadline be seen.
        QTimer tick;
        tick.start(50);
        QDeadlineTimer deadline(30000);
        auto until = [&](const std::function<bool()> &done) {
            while (!done() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        };
        form.activateWindow();
        edit->setFocus();
        until([&] { return QApplication::focusWidget() == edit && form.isActiveWindow(); });
        for (const char *key : {"Control_L", "a"})
            ASSERT_TRUE(xtest::PressKey(display, key, true)) << key;
        for (const char *key : {"a", "Control_L"})
            xtest::PressKey(display, key, false);
        for (const char *key : {"5", "0"}) {
            ASSERT_TRUE(xtest::PressKey(display, key, true)) << key;
            xtest::PressKey(display, key, false);
        }
        until([&] { return edit->text().endsWith("50"); });
        typed = edit->text();
    });
    driver.Set("IdwFileEdit", QString::fromStdString(tab));
    driver.Click("IdwFinish");
    std::vector<ovhost::ExportArgument> args;
    int32_t result = 0;
    std::string error;
    ASSERT_TRUE(program_->Call("callInterpolate", &args, false, &result, &error)) << error;
    EXPECT_EQ(driver.Pending(), 0u);
    driver.ClearSteps();
    xtest::CloseDisplay(display);

    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_NE(proposed.toStdString(), "50");
    EXPECT_EQ(typed.toStdString(), "50");
    std::string grd = tab.substr(0, tab.size() - 4) + ".grd";
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    uint16_t columns = 0, rows = 0;
    ASSERT_EQ(ovGetGridInfo(grd.c_str(), &xmin, &xmax, &ymin, &ymax, nullptr, nullptr, &columns,
                            &rows, nullptr, nullptr, nullptr),
              0u);
    ASSERT_GT(columns, 1);
    EXPECT_NEAR((xmax - xmin) / (columns - 1), 50.0, 1e-6);
    EXPECT_NEAR((ymax - ymin) / (rows - 1), 50.0, 1e-6);
#endif
}

} // namespace
