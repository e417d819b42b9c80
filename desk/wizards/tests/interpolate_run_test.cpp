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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "host_statements.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/graph.h"
#include "ovforms/layout_check.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovhost/script.h"
#include "ovsmooth/ovsmooth.h"
#include "ovwin/files.h"
#include "ovwin/message_box.h"
#include "point_table_writer.h"

namespace {

constexpr const char *kUtm31 = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

// Spot heights on a lattice of 100 m, jittered off it: a smooth hill over the first 12 x 12.
bool WritePoints(const std::string &path, int columns = 12, int rows = 12) {
    std::vector<ovtest::TablePoint> points;
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            double dx = i - 5.5, dy = j - 5.5;
            points.push_back({500000 + 100 * i + 7 * std::sin(i * 3.0 + j),
                              5200000 + 100 * j + 7 * std::cos(j * 5.0 + i),
                              100 + 50 * std::exp(-(dx * dx + dy * dy) / 12)});
        }
    return ovtest::WritePointTable(path, kUtm31, points);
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
        ovtest::HostDo(host_->Application(), statements);
    }
    static std::string Eval(const std::string &expression) {
        return ovtest::HostEval(host_->Application(), expression);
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
    // Start page, method item, table page with the table (the point table unless named) and
    // its column.
    void ToMethodPage(const char *methodItem, const char *table = "spots") {
        auto &driver = forms::ModalDriver::Instance();
        driver.Set("MethodGroup", methodItem);
        driver.Click("StartNext");
        driver.Set("TableList", table);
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
    // The grid beside the table holds the hill: its values near the spot heights' range
    // (100.3 to 147.96; a smoothed surface rises a little towards the summit of 150 between
    // them) and spanning most of it, on nodes 20 m apart over the points (with the margin of
    // the method).
    static void ExpectHill(const std::string &tab) {
        std::string grd = tab.substr(0, tab.size() - 4) + ".grd";
        double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
        uint16_t columns = 0, rows = 0;
        ASSERT_EQ(ovGetGridInfo(grd.c_str(), &xmin, &xmax, &ymin, &ymax, &zmin, &zmax, &columns,
                                &rows, nullptr, nullptr, nullptr),
                  0u);
        EXPECT_GE(zmin, 100.0);
        EXPECT_LE(zmax, 150.0);
        EXPECT_GT(zmax - zmin, 40.0);
        EXPECT_NEAR(xmin, 500000, 150);
        EXPECT_NEAR(xmax, 501100, 150);
        EXPECT_NEAR(ymin, 5200000, 150);
        EXPECT_NEAR(ymax, 5201100, 150);
        EXPECT_NEAR(columns, (xmax - xmin) / 20 + 1, 0.5);
        EXPECT_NEAR(rows, (ymax - ymin) / 20 + 1, 0.5);
    }
    // A control of the wizard, looked at from a step while the wizard is shown.
    template <class T> static T *Control(forms::TForm &form, const char *name) {
        T *control = form.findChild<T *>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // The x extents the wizard shows on its extents page (filled when the points were read).
    static std::pair<double, double> XExtentsShown(forms::TForm &form) {
        auto number = [&](const char *name) {
            auto *panel = Control<forms::TPanel>(form, name);
            bool ok = false;
            double value = panel ? panel->Text().remove(',').toDouble(&ok) : 0;
            EXPECT_TRUE(ok) << name << ": " << (panel ? panel->Text().toStdString() : "");
            return value;
        };
        return {number("XMinPanel"), number("XMaxPanel")};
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

// The description and the z unit go into the point file's head and from there into the
// grid's: a user who goes back from a method page and corrects them gets the corrected ones,
// on every page that grids the point file.
TEST_F(InterpolateRun, LabelsCorrectedAfterBackReachTheGrid) {
    struct Case {
        const char *method, *back, *between, *cell, *file, *finish;
    };
    const Case cases[] = {
        {"&Inverse distance weighting", "IdwBack", nullptr, "IdwCellSize", "IdwFileEdit",
         "IdwFinish"},
        {"&Rectangular (Bilinear) ", "RectBack", nullptr, "RectCellSize", "RectFileEdit",
         "RectFinish"},
        {"&Triangulation with smoothing", "Tin1Back", "Tin1Next", "Tin2CellSize", "Tin2FileEdit",
         "Tin2Finish"},
    };
    auto &driver = forms::ModalDriver::Instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        std::string tab = Out(std::string("labels_") + c.finish + ".tab");
        driver.Set("MethodGroup", c.method);
        driver.Click("StartNext");
        driver.Set("TableList", "spots");
        driver.Set("ColumnList", "Height");
        driver.Set("DescriptionEdit", "Spot heights, first go");
        driver.Set("UnitCombo", "Feet");
        driver.Click("TableNext");
        driver.Click(c.back);
        driver.Set("UnitCombo", "Meters");
        driver.Set("DescriptionEdit", "Spot heights");
        driver.Click("TableNext");
        if (c.between)
            driver.Click(c.between);
        driver.Set(c.cell, "20");
        driver.Set(c.file, QString::fromStdString(tab));
        driver.Click(c.finish);
        CallInterpolate();
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
        std::string grd = tab.substr(0, tab.size() - 4) + ".grd";
        char description[32] = {}, units[32] = {}, coordSys[256] = {};
        ASSERT_EQ(ovGetGridInfo(grd.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, coordSys, description, units),
                  0u);
        EXPECT_STREQ(description, "Spot heights");
        EXPECT_STREQ(units, "Meters");
        TearDown();
        SetUp();
    }
}

// Every bounded number a page proposes is accepted as it stands: a key that changes nothing
// in each of the page's number fields, then leaving it, shows no refusal, and the page goes on.
TEST_F(InterpolateRun, EveryProposedNumberIsAcceptedUnchanged) {
    struct Case {
        const char *method, *next, *cancel;
    };
    const Case cases[] = {
        {"&Triangulation with smoothing", "Tin1Next", "Tin2Cancel"},
        {"&Inverse distance weighting", nullptr, "IdwCancel"},
        {"&Rectangular (Bilinear) ", nullptr, "RectCancel"},
        {"&Natural Neighbour", nullptr, "NnsCancel"},
        {"&Kriging", nullptr, "Kriging1Cancel"},
        {"&Custom Point Estimation", nullptr, "CustomCancel"},
    };
    auto &driver = forms::ModalDriver::Instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        int fields = 0;
        ToMethodPage(c.method);
        driver.Run([&fields](forms::TForm &form) {
            for (auto *edit : form.findChildren<forms::TDoubleEdit *>()) {
                if (!edit->isVisibleTo(&form) || !edit->isVisible() || !edit->isEnabled() ||
                    edit->isReadOnly())
                    continue;
                ++fields;
                edit->setFocus();
                QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
                QCoreApplication::sendEvent(edit, &end);
                edit->clearFocus();
            }
        });
        if (c.next)
            driver.Click(c.next);
        driver.Click(c.cancel);
        CallInterpolate();
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
        QStringList messages = Messages();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        EXPECT_GE(fields, 1);
    }
}

// The points of a selection are copied into a temporary table, which is gone once the point
// file is made; the next Next makes the point file again, so a selection of other rows is
// gridded, not the earlier one.
TEST_F(InterpolateRun, SelectionIsReadAgainOnEachNext) {
    auto &driver = forms::ModalDriver::Instance();
    Do("Select * from spots where Height > 140"); // a dozen points on the hilltop
    std::pair<double, double> hilltop, all, again;
    driver.Set("MethodGroup", "&Rectangular (Bilinear) ");
    driver.Click("StartNext");
    driver.Set("TableList", "Selection");
    driver.Set("ColumnList", "Height");
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) { hilltop = XExtentsShown(form); });
    driver.Click("RectBack");
    // The copy's query table was closed; the user selects every point before going on.
    driver.Run([&](forms::TForm &) {
        EXPECT_EQ(Eval("SelectionInfo(3)"), "0");
        Do("Select * from spots");
    });
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) { all = XExtentsShown(form); });
    driver.Click("RectBack");
    driver.Run([&](forms::TForm &) { Do("Select * from spots where Height > 140"); });
    driver.Click("TableNext");
    driver.Run([&](forms::TForm &form) { again = XExtentsShown(form); });
    driver.Click("RectCancel");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(Messages().isEmpty());

    // The whole table spans 0 to 1100 m from 500000 in x (give or take the 7 m of jitter),
    // the hilltop only the middle.
    EXPECT_LT(all.first, 500010);
    EXPECT_GT(all.second, 501090);
    EXPECT_GT(hilltop.first, 500300);
    EXPECT_LT(hilltop.second, 500800);
    EXPECT_EQ(again, hilltop);
}

// "&Average value" is proposed each time Tin_1 is entered from the table page; coming back
// from Tin_2 keeps the user's choice.
TEST_F(InterpolateRun, TriangulationStatisticProposedOnEachEntry) {
    auto &driver = forms::ModalDriver::Instance();
    int shown[4] = {-1, -1, -1, -1};
    auto statistic = [&](int *into) {
        driver.Run([into](forms::TForm &form) {
            if (auto *group = Control<forms::TRadioGroup>(form, "TriStatistic"))
                *into = group->ItemIndex();
        });
    };
    ToMethodPage("&Triangulation with smoothing");
    statistic(&shown[0]);
    driver.Set("TriStatistic", "Ma&ximum value");
    driver.Click("Tin1Next");
    driver.Click("Tin2Back");
    statistic(&shown[1]);
    driver.Click("Tin1Back");
    driver.Click("TableNext");
    statistic(&shown[2]);
    driver.Set("TriStatistic", "S&um of values");
    driver.Click("Tin1Back");
    driver.Set("IgnoreZeroCheck", "1"); // a new point file on the way
    driver.Click("TableNext");
    statistic(&shown[3]);
    driver.Click("Tin1Cancel");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_EQ(shown[0], 1);
    EXPECT_EQ(shown[1], 2); // back from Tin_2: still the maximum
    EXPECT_EQ(shown[2], 1);
    EXPECT_EQ(shown[3], 1);
}

// The maximum-points spin reaches the point count, also past 9999.
TEST_F(InterpolateRun, MaximumPointsReachTheCount) {
    auto &driver = forms::ModalDriver::Instance();
    std::string many = Out("many.tab");
    if (!win::FileExists(many)) {
        ASSERT_TRUE(WritePoints(many, 101, 100)); // 10100 points
    }
    Do("Open Table \"" + many + "\"");
    struct Seen {
        int maximum = -1, value = -1;
    };
    Seen small, large, typed, beyond;
    auto look = [&](Seen *into) {
        driver.Run([into](forms::TForm &form) {
            if (auto *spin = Control<forms::TSpinEdit>(form, "IdwMaxPoints"))
                into->maximum = spin->maximum(), into->value = spin->Value();
        });
    };
    ToMethodPage("&Inverse distance weighting");
    look(&small);
    driver.Click("IdwBack");
    driver.Set("TableList", "many");
    driver.Set("ColumnList", "Height");
    driver.Click("TableNext");
    look(&large);
    driver.Set("IdwMaxPoints", "10100");
    look(&typed);
    driver.Set("IdwMaxPoints", "10101");
    look(&beyond);
    driver.Click("IdwCancel");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_EQ(small.maximum, 144);
    EXPECT_EQ(small.value, 25);
    EXPECT_EQ(large.maximum, 10100);
    EXPECT_EQ(large.value, 25);
    EXPECT_EQ(typed.value, 10100);
    EXPECT_EQ(beyond.value, 10100);
}

} // namespace

namespace {

// Every page of every form the system has, as a user sees it: no two controls over each
// other, none cut off by its parent, no accelerator mark shown as it stands. The forms are
// the ones alive once ovdesk has started and the wizard with the forms it owns.
QStringList LayoutAndCaptionFaults(QWidget &form) {
    const bool wasShown = form.isVisible();
    form.show();
    QCoreApplication::processEvents();
    QString name = form.objectName();
    QStringList faults;
    for (const QString &fault : forms::LayoutFaults(form))
        faults << name + ": " + fault;
    for (const QLabel *label : form.findChildren<QLabel *>()) {
        QString shown = forms::ShownText(*label);
        if (shown.contains('&'))
            faults << name + ": " + label->objectName() + " shows \"" + shown + "\"";
    }
    if (!wasShown)
        form.hide();
    return faults;
}

} // namespace

TEST_F(InterpolateRun, EveryPageOfEveryFormKeepsItsControlsApart) {
    QStringList faults;
    int walked = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<forms::TForm *>(top); form && !form->isVisible()) {
            faults << LayoutAndCaptionFaults(*form);
            ++walked;
        }
    auto &driver = forms::ModalDriver::Instance();
    driver.Run([&](forms::TForm &wizard) {
        faults << LayoutAndCaptionFaults(wizard);
        ++walked;
        for (forms::TForm *owned : wizard.findChildren<forms::TForm *>()) {
            faults << LayoutAndCaptionFaults(*owned);
            ++walked;
        }
    });
    driver.Click("StartCancel");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_GE(walked, 3);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// A table opened by a path relative to the working folder: the proposed output lies in the
// table's folder and Finish takes it as proposed.
TEST_F(InterpolateRun, ProposalForATableOpenedByARelativePathIsAccepted) {
    Do("Close Table spots");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_->path().toStdString());
    std::string error;
    int rc = host_->Application().Do("Open Table \"spots.tab\"", &error);
    std::filesystem::current_path(before);
    ASSERT_EQ(rc, ovhost::kAutomationOk) << error;
    auto &driver = forms::ModalDriver::Instance();
    std::string proposed;
    ToMethodPage("&Inverse distance weighting");
    driver.Run([&](forms::TForm &form) {
        if (auto *edit = Control<forms::TEdit>(form, "IdwFileEdit"))
            proposed = edit->Text().toStdString();
    });
    driver.Set("IdwCellSize", "20");
    driver.Click("IdwFinish");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    EXPECT_EQ(proposed, Out("Height.tab"));
    ExpectMapped(Out("Height.tab"));
}

// A user's own points: a text file of 2,000 longitudes and latitudes is opened, saved as a
// native table, given points by Create Points and gridded by the wizard.
TEST_F(InterpolateRun, TextPointsInLongitudeAndLatitudeGridThroughTheWizard) {
    const std::string csv = Out("stations.csv");
    {
        std::ofstream out(csv);
        out << "Station;Lon;Lat;Height\n";
        for (int i = 0; i < 2000; ++i) {
            // A scatter over one degree by one, heights rising to the north-east.
            const double lon = 2.0 + std::fmod(i * 0.618034, 1.0);
            const double lat = 48.0 + std::fmod(i * 0.414214, 1.0);
            out << "\"S " << i << "\";" << lon << ";" << lat << ";"
                << 100 * (lon - 2) + 50 * (lat - 48) << "\n";
        }
    }
    Do("Open Table \"" + csv + "\"");
    Do("Commit Table stations As \"" + Out("stations.tab") + "\"");
    Do("Close Table stations");
    Do("Open Table \"" + Out("stations.tab") + "\"");
    Do("Create Points For stations Using Lon, Lat CoordSys Earth Projection 1, 104");
    EXPECT_EQ(Eval("TableInfo(stations, 8)"), "2000");
    EXPECT_EQ(Eval("TableInfo(stations, 29)"), "CoordSys Earth Projection 1, 104");

    auto &driver = forms::ModalDriver::Instance();
    ToMethodPage("&Inverse distance weighting", "stations");
    driver.Set("IdwCellSize", "0.01");
    driver.Set("IdwFileEdit", QString::fromStdString(Out("stations_idw.tab")));
    driver.Click("IdwFinish");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    ExpectMapped(Out("stations_idw.tab"));
}

namespace {

// The semi-variogram of a point table's column, with the real variogram library.
class VariogramAnalysisRun : public InterpolateRun {
protected:
    void CallAnalysis() {
        std::vector<ovhost::ExportArgument> args;
        int32_t result = 0;
        std::string error;
        ASSERT_TRUE(program_->Call("callsvariAnalysis", &args, false, &result, &error)) << error;
        auto &driver = forms::ModalDriver::Instance();
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
    }
};

TEST_F(VariogramAnalysisRun, WithoutTablesOrMappableOnesNoDialogIsShown) {
    auto &driver = forms::ModalDriver::Instance();
    Do("Close Table spots");
    CallAnalysis();
    EXPECT_TRUE(driver.TakeLog().isEmpty());

    const std::string csv = Out("levels.csv");
    {
        std::ofstream out(csv);
        out << "X;Y;Level\n1;2;3\n4;5;6\n";
    }
    Do("Open Table \"" + csv + "\"");
    driver.Answer(win::IDOK, "No Valid Tables");
    CallAnalysis();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    QStringList log = driver.TakeLog();
    ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
    EXPECT_TRUE(log[0].contains("No Valid Tables")) << log[0].toStdString();
}

TEST_F(VariogramAnalysisRun, ARunShowsTheDisplayToLookAt) {
    auto &driver = forms::ModalDriver::Instance();
    driver.Set("TableList", "spots");
    driver.Set("ColumnList", "Height");
    driver.Click("OkButton");
    bool closeShown = false, okShown = true, cancelShown = true;
    int lagCount = 0;
    driver.Run([&](forms::TForm &form) {
        EXPECT_EQ(form.objectName(), "VariogramDisplay");
        closeShown = Control<QPushButton>(form, "Button5")->isVisible();
        okShown = Control<QPushButton>(form, "Button3")->isVisible();
        cancelShown = Control<QPushButton>(form, "Button4")->isVisible();
        lagCount = form.findChild<forms::TPESGraph *>("PESGraph1")->Points();
    });
    driver.Click("Button5");
    CallAnalysis();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    EXPECT_TRUE(closeShown);
    EXPECT_FALSE(okShown);
    EXPECT_FALSE(cancelShown);
    // The default lag (the diagonal / 250) asks for about 127 classes; ovlag finds fewer.
    EXPECT_GT(lagCount, 10);
}

} // namespace

namespace {

// Kriging with the real variogram and kriging libraries: the model fitted on Finish, the
// variance grid opened and mapped before the estimate grid.
TEST_F(InterpolateRun, KrigingGridsTheSpotHeightsWithTheFittedModel) {
    auto &driver = forms::ModalDriver::Instance();
    std::string tab = Out("kriged.tab");
    ToMethodPage("&Kriging");
    driver.Click("Kriging1Next");
    driver.Set("Kriging2FileEdit", QString::fromStdString(tab));
    driver.Set("Kriging2CellSize", "20");
    driver.Click("Kriging2Finish");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    ExpectMapped(tab);
    ExpectHill(tab);
    ASSERT_EQ(Eval("numtables()"), "3");
    EXPECT_EQ(Eval("UCase$(TableInfo(2,19))"),
              QString::fromStdString(Out("kriged_var.tab")).toUpper().toStdString());
    EXPECT_EQ(Eval("TableInfo(2,3)"), "4");
}

// Natural neighbour with the real aggregation and gridding of ovblend: the simple page's fixed
// settings, and the advanced pages once, each grid opened and mapped.
TEST_F(InterpolateRun, NaturalNeighbourGridsTheSpotHeightsSimpleAndAdvanced) {
    auto &driver = forms::ModalDriver::Instance();
    std::string simple = Out("nn_simple.tab");
    ToMethodPage("&Natural Neighbour");
    driver.Set("NnsSurface", "S&moothed, without overshoot");
    driver.Set("NnsCellSize", "20");
    driver.Set("NnsFileEdit", QString::fromStdString(simple));
    driver.Click("NnsFinish");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    ExpectMapped(simple);
    ExpectHill(simple);
    TearDown();
    SetUp();

    std::string advanced = Out("nn_advanced.tab");
    driver.Set("MethodGroup", "&Natural Neighbour");
    driver.Set("AdvancedButton", "1");
    driver.Click("StartNext");
    driver.Set("TableList", "spots");
    driver.Set("ColumnList", "Height");
    driver.Click("TableNext");
    driver.Click("Nn1Next");
    driver.Set("Nn3Method", "&Linear");
    driver.Click("Nn3Next");
    driver.Set("Nn2CellSize", "20");
    driver.Set("Nn2FileEdit", QString::fromStdString(advanced));
    driver.Click("Nn2Finish");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    ExpectMapped(advanced);
    ExpectHill(advanced);
}

} // namespace

namespace {

// The whole grid decoded, northernmost row first.
std::vector<float> GridCells(const std::string &tab) {
    std::vector<float> cells;
    GridHeader *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(tab.c_str(), nullptr));
    if (!grid)
        return cells;
    std::vector<float> row(grid->ncols);
    for (int r = 0; r < grid->nrows; ++r) {
        if (ovReadGRDRow(grid, static_cast<uint16_t>(r), 0, grid->ncols, row.data()) != 0)
            break;
        cells.insert(cells.end(), row.begin(), row.end());
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    return cells;
}

// Custom point estimation with the real ovsmooth: the grid the page makes is the grid the
// estimator makes from the same table when called directly.
TEST_F(InterpolateRun, CustomEstimationGridsWithTheRealEstimator) {
    auto &driver = forms::ModalDriver::Instance();
    const std::string tab = Out("custom_median.tab");
    ToMethodPage("&Custom Point Estimation");
    driver.Set("CustomCellSize", "25");
    driver.Set("CustomSearchRadius", "160");
    driver.Set("CustomMinPoints", "2");
    driver.Set("CustomCalculation", "Me&dian value");
    driver.Set("CustomFileEdit", QString::fromStdString(tab));
    driver.Click("CustomFinish");
    CallInterpolate();
    EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    ExpectMapped(tab);

    char name[261] = {};
    ASSERT_EQ(ovGetMappableTable3dPoints(points_.c_str(), name, 1, 0, "spots", "Meters", 7, nullptr), 0u);
    const std::string direct = Out("custom_direct.tab");
    ASSERT_EQ(ovCustomEstimator(name, direct.c_str(), 25, 160, 1, 2, 0, 5, nullptr), 0u);
    std::remove(name);
    const std::vector<float> fromPage = GridCells(tab), called = GridCells(direct);
    ASSERT_FALSE(fromPage.empty());
    EXPECT_EQ(fromPage, called);
    std::ifstream companion(tab);
    const std::string text((std::istreambuf_iterator<char>(companion)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"Kernel Smoothing (2.5)\""), std::string::npos) << text;
}

} // namespace

namespace {

// Kernel smoothing and point density with the real ovsmooth, on the sample spot heights.
class SmoothingRun : public InterpolateRun {
protected:
    void OpenSamples() {
        Do("Open Table \"" OV_SOURCE_DIR "/samples/spot_heights.csv\"");
        Do("Commit Table spot_heights As \"" + Out("samples.tab") + "\"");
        Do("Close Table spot_heights");
        Do("Open Table \"" + Out("samples.tab") + "\"");
        Do("Create Points For samples Using x, y CoordSys Earth Projection 8, 104, \"m\", 3, 0, "
           "0.9996, 500000, 0");
        ASSERT_EQ(Eval("TableInfo(samples, 8)"), "300");
    }
    void Call(const char *exportName) {
        std::vector<ovhost::ExportArgument> args;
        int32_t result = 0;
        std::string error;
        ASSERT_TRUE(program_->Call(exportName, &args, false, &result, &error)) << error;
        auto &driver = forms::ModalDriver::Instance();
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    }
};

TEST_F(SmoothingRun, KernelSmoothingGridsTheSamplePoints) {
    OpenSamples();
    auto &driver = forms::ModalDriver::Instance();
    const std::string tab = Out("samples_smooth.tab");
    driver.Set("TableList", "samples");
    driver.Set("ColumnList", "z");
    driver.Click("TableNext");
    driver.Set("VarianceCheck", "1");
    driver.Set("FileEdit", QString::fromStdString(tab));
    driver.Click("FinishButton");
    Call("callKernelSmoothing");
    ExpectMapped(tab);
    EXPECT_TRUE(win::FileExists(Out("samples_smooth_Variance.tab")));
}

TEST_F(SmoothingRun, PointDensityGridsTheSamplePoints) {
    OpenSamples();
    auto &driver = forms::ModalDriver::Instance();
    const std::string tab = Out("samples_density.tab");
    driver.Set("TableList", "samples");
    driver.Click("TableNext");
    driver.Set("FileEdit", QString::fromStdString(tab));
    driver.Click("FinishButton");
    Call("callPointDensity2");
    ExpectMapped(tab);
}

} // namespace
