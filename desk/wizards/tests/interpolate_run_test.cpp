// The interpolation wizard end to end: the host stand-in loads ovdesk.so as its macro
// program does, a point table is open, and the forms driver goes through the pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "ovforms/form.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovhost/script.h"
#include "ovwin/files.h"
#include "ovwin/message_box.h"

namespace {

constexpr const char *kUtm31 = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

// 144 spot heights over 1100 x 1100 m: a smooth hill, jittered off a regular lattice.
bool WritePoints(const std::string &path) {
    CoordStruct cs;
    if (ovCoordString2CoordStruct(kUtm31, &cs) != 1)
        return false;
    ColumnDescriptor column{};
    std::snprintf(column.name, sizeof column.name, "Height");
    column.type = kColumnFloat;
    TableHandle table = TableCreate(path.c_str(), &column, 1, &cs, kTableCreateOption);
    if (!table)
        return false;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            TableObject object{};
            object.point.kind = 201;
            object.point.x = 500000 + 100 * i + 7 * std::sin(i * 3.0 + j);
            object.point.y = 5200000 + 100 * j + 7 * std::cos(j * 5.0 + i);
            object.point.shape = 34;
            object.point.size = 6;
            double dx = i - 5.5, dy = j - 5.5;
            std::string value = std::to_string(100 + 50 * std::exp(-(dx * dx + dy * dy) / 12));
            if (!TableAppendRow(table, value.c_str(), &object, nullptr)) {
                TableClose(table);
                return false;
            }
        }
    return TableClose(table) != 0;
}

// Posts Escape to the Cancel button of the progress window when it appears; the engine's
// progress calls let the window see the key.
class EscapeOnProgress : public QObject {
public:
    ~EscapeOnProgress() override { qApp->removeEventFilter(this); }
    void Arm() { qApp->installEventFilter(this); }
    bool posted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (posted || event->type() != QEvent::Show || watched->objectName() != "Progress")
            return false;
        if (auto *button = watched->findChild<QPushButton *>("CancelButton")) {
            QCoreApplication::postEvent(
                button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(
                button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
            posted = true;
        }
        return false;
    }
};

class InterpolateRun : public testing::Test {
protected:
    static void SetUpTestSuite() {
        host_ = ovhost::Host::Create().release();
        program_ = new ovhost::MacroProgram(*host_);
        std::string error;
        ASSERT_TRUE(program_->Load("ovdesk.dll", &error)) << error;
        int32_t result = -1;
        ASSERT_TRUE(program_->Start(&result, &error)) << error;
        started_ = result == 0;
        forms::ModalDriver::Instance().TakeFailures();
        if (!started_)
            return;
        dir_ = new QTemporaryDir();
        points_ = dir_->filePath("spots.tab").toStdString();
        ASSERT_TRUE(WritePoints(points_));
    }
    static void TearDownTestSuite() {
        delete program_;
        delete host_;
        delete dir_;
    }
    void SetUp() override {
        // Without every bound entry of the grid and spatial libraries ovdesk does not start.
        if (!started_)
            GTEST_SKIP() << "initDll refused: a bound entry of the grid libraries is missing";
        Do("Open Table \"" + points_ + "\"");
        forms::ModalDriver::Instance().TakeFailures();
        forms::ModalDriver::Instance().TakeLog();
    }
    void TearDown() override {
        if (!started_)
            return;
        // Leave only the point table open between tests.
        while (Eval("numtables()") != "0")
            Do("Close Table TableInfo(1,1)");
    }

    static void Do(const std::string &statements) {
        std::string error;
        ASSERT_EQ(host_->Application().Do(statements, &error), ovhost::kAutomationOk) << error;
    }
    static std::string Eval(const std::string &expression) {
        ovhost::Variant value;
        std::string error;
        EXPECT_EQ(host_->Application().Eval(expression, &value, &error), ovhost::kAutomationOk)
            << error;
        return value.Text();
    }
    static std::string Out(const std::string &name) {
        return dir_->filePath(QString::fromStdString(name)).toStdString();
    }
    void CallInterpolate() {
        std::vector<ovhost::ExportArgument> args;
        int32_t result = 0;
        std::string error;
        ASSERT_TRUE(program_->Call("callInterpolate", &args, false, &result, &error)) << error;
        // Steps the wizard never took would leak into the next test.
        auto &driver = forms::ModalDriver::Instance();
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
    }
    // Start page, method item, table page with the only table and its column.
    void ToMethodPage(const char *methodItem) {
        auto &driver = forms::ModalDriver::Instance();
        driver.Set("MethodGroup", methodItem);
        driver.Click("StartNext");
        driver.Set("TableList", "spots");
        driver.Set("ColumnList", "Height");
        driver.Click("TableNext");
    }
    // After Finish: the grid is the last table opened, mapped in the front window, and drawn.
    void ExpectMapped(const std::string &tab) {
        ASSERT_TRUE(win::FileExists(tab));
        EXPECT_EQ(Eval("TableInfo(0,3)"), "4"); // a raster table
        EXPECT_EQ(Eval("UCase$(TableInfo(0,19))"),
                  QString::fromStdString(tab).toUpper().toStdString());
        EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), Eval("TableInfo(0,1)"));
        std::string bmp = Out("map.bmp");
        Do("Save Window FrontWindow() as \"" + bmp +
           "\" Type \"BMP\" Width 2 Units \"in\" Height 2 Units \"in\"");
        QImage picture(QString::fromStdString(bmp));
        ASSERT_FALSE(picture.isNull());
        // A grid coloured by its values: more than a handful of colours in the middle.
        QSet<QRgb> colours;
        for (int y = picture.height() / 4; y < 3 * picture.height() / 4; y += 4)
            for (int x = picture.width() / 4; x < 3 * picture.width() / 4; x += 4)
                colours.insert(picture.pixel(x, y));
        EXPECT_GT(colours.size(), 5);
    }
    QStringList Messages() {
        QStringList messages;
        for (const QString &line : forms::ModalDriver::Instance().TakeLog())
            if (line.contains("message", Qt::CaseInsensitive))
                messages << line;
        return messages;
    }

    static ovhost::Host *host_;
    static ovhost::MacroProgram *program_;
    static QTemporaryDir *dir_;
    static std::string points_;
    static bool started_;
};
bool InterpolateRun::started_ = false;

ovhost::Host *InterpolateRun::host_ = nullptr;
ovhost::MacroProgram *InterpolateRun::program_ = nullptr;
QTemporaryDir *InterpolateRun::dir_ = nullptr;
std::string InterpolateRun::points_;

TEST_F(InterpolateRun, TriangulationFifthOrderAndLinear) {
    for (const char *solution : {"FifthOrderButton", "LinearButton"}) {
        SCOPED_TRACE(solution);
        std::string tab = Out(std::string(solution) + ".tab");
        auto &driver = forms::ModalDriver::Instance();
        ToMethodPage("&Triangulation with smoothing");
        driver.Click("Tin1Next");
        driver.Set(solution, "1");
        driver.Set("Tin2CellSize", "10");
        driver.Set("Tin2FileEdit", QString::fromStdString(tab));
        driver.Click("Tin2Finish");
        CallInterpolate();
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
        ExpectMapped(tab);
        TearDown();
        SetUp();
    }
}

TEST_F(InterpolateRun, InverseDistanceAndRectangular) {
    auto &driver = forms::ModalDriver::Instance();
    std::string idw = Out("idw.tab");
    ToMethodPage("&Inverse distance weighting");
    driver.Set("IdwFileEdit", QString::fromStdString(idw));
    driver.Set("IdwCellSize", "10");
    driver.Click("IdwFinish");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    ExpectMapped(idw);
    TearDown();
    SetUp();

    std::string rect = Out("rect.tab");
    ToMethodPage("&Rectangular (Bilinear) ");
    driver.Set("RectFileEdit", QString::fromStdString(rect));
    driver.Set("RectCellSize", "10");
    driver.Click("RectFinish");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    ExpectMapped(rect);
}

TEST_F(InterpolateRun, CellSizeRefusals) {
    auto &driver = forms::ModalDriver::Instance();
    ToMethodPage("&Rectangular (Bilinear) ");
    // 1100 m wide: a cell of 0.01 gives more than 32000 columns.
    driver.Set("RectCellSize", "0.01");
    driver.Answer(win::IDOK, "Cell Size must be greater than ");
    driver.Set("RectCellSize", "0");
    driver.Answer(win::IDOK, "Cell Size must be greater than 0");
    driver.Set("RectCellSize", "100000");
    driver.Answer(win::IDOK, "Cell Size must be less than ");
    driver.Click("RectCancel");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_EQ(Eval("numtables()"), "1"); // nothing opened
}

TEST_F(InterpolateRun, CancelledRunStaysOpenAndShowsNothing) {
    auto &driver = forms::ModalDriver::Instance();
    std::string tab = Out("cancelled.tab");
    ToMethodPage("&Inverse distance weighting");
    driver.Set("IdwFileEdit", QString::fromStdString(tab));
    driver.Set("IdwCellSize", "2");
    // The user presses Escape on the progress window's Cancel once the gridding runs (not
    // while the points are read on leaving the table page).
    EscapeOnProgress escape;
    driver.Run([&](forms::TForm &) { escape.Arm(); });
    driver.Click("IdwFinish");
    bool stillOpen = false;
    driver.Run([&](forms::TForm &form) { stillOpen = form.isVisible(); });
    driver.Click("IdwCancel");
    CallInterpolate();
    EXPECT_TRUE(escape.posted);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_FALSE(win::FileExists(tab));
    EXPECT_EQ(Eval("numtables()"), "1");
}

TEST_F(InterpolateRun, FailingEngineResultIsShownAndTheOutputDeleted) {
    auto &driver = forms::ModalDriver::Instance();
    std::string tab = Out("failed.tab");
    std::string tri = Out("kept.tri");
    { std::ofstream(tab) << "an earlier file the user agreed to overwrite"; }
    ToMethodPage("&Triangulation with smoothing");
    driver.Set("TriSaveCheck", "1");
    driver.Set("TriFileEdit", QString::fromStdString(tri));
    driver.Click("Tin1Next");
    driver.Set("Tin2FileEdit", QString::fromStdString(tab));
    // The saved triangle file is damaged before the gridding reads it.
    driver.Run([tri](forms::TForm &) {
        std::ofstream(tri, std::ios::binary | std::ios::trunc) << "DOZE2 damaged";
    });
    driver.Click("Tin2Finish");
    driver.Answer(win::IDYES, "overwrite");
    driver.Answer(win::IDOK);
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    QStringList messages = Messages();
    ASSERT_EQ(messages.size(), 2) << messages.join("\n").toStdString();
    // The engine's own error text, not a failure of the wizard.
    EXPECT_TRUE(messages[1].contains("not a grid file")) << messages[1].toStdString();
    EXPECT_FALSE(win::FileExists(tab));
    EXPECT_FALSE(win::FileExists(Out("failed.grd")));
    EXPECT_TRUE(win::FileExists(tri)); // a saved triangle file stays for another try
    EXPECT_EQ(Eval("numtables()"), "1");
}

} // namespace
