// The calculator and the grid query end to end: the host stand-in loads ovdesk.so as its
// macro program does, grids reach the Grid Manager through their tables, its menu items open
// the dialogs, and the real spatial library computes what they send.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"
#include "ovforms/controls.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovhost/script.h"

namespace {

constexpr const char *kUtm = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
constexpr int kSide = 6;

QWidget *TopLevel(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

class CalcRun : public testing::Test {
protected:
    void SetUp() override {
        const char *old = getenv("OVRELLE_REGISTRY");
        savedRegistry_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("OVRELLE_REGISTRY", dir_.filePath("registry").toStdString().c_str(), 1);
        host_ = ovhost::Host::Create();
        program_ = std::make_unique<ovhost::MacroProgram>(*host_);
        std::string error;
        ASSERT_TRUE(program_->Load("ovdesk.dll", &error)) << error;
        int32_t result = -1;
        ASSERT_TRUE(program_->Start(&result, &error)) << error;
        driver().TakeFailures();
        if (result != 0)
            GTEST_SKIP() << "initDll refused: a bound entry of the grid libraries is missing";
    }
    void TearDown() override {
        driver().ClearSteps();
        if (program_)
            program_->Stop();
        program_.reset();
        host_.reset();
        if (savedRegistry_)
            setenv("OVRELLE_REGISTRY", savedRegistry_->c_str(), 1);
        else
            unsetenv("OVRELLE_REGISTRY");
    }
    static forms::ModalDriver &driver() { return forms::ModalDriver::Instance(); }

    std::string Out(const std::string &name) {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    // A grid of kSide x kSide nodes 100 m apart with the values value(column, row), opened in
    // the host (which lists it in the Grid Manager).
    template <class Fn> void MakeGrid(const std::string &name, Fn value) {
        std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kUtm, 500000, 500000 + 100 * (kSide - 1),
                               4000000, 4000000 + 100 * (kSide - 1), kSide, kSide, OV_GRID_NUMERIC,
                               0, name.c_str()),
                  0u);
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 100;
        for (int r = 0; r < kSide; ++r) {
            std::vector<float> row(kSide);
            for (int c = 0; c < kSide; ++c)
                row[c] = float(value(c, r));
            ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, kSide, row.data()), 0u);
        }
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
    }
    void Do(const std::string &statement) {
        std::string error;
        ASSERT_EQ(host_->Application().Do(statement, &error), 0) << statement << ": " << error;
    }
    std::string Eval(const std::string &expression) {
        ovhost::Variant v;
        std::string error;
        EXPECT_EQ(host_->Application().Eval(expression, &v, &error), 0)
            << expression << ": " << error;
        return v.Text();
    }
    // The Grid Manager's menu item, as the user chooses it.
    void Choose(const char *entry) {
        QWidget *manager = TopLevel("GridManager");
        ASSERT_NE(manager, nullptr);
        for (QAction *action : manager->findChildren<QAction *>())
            if (action->text() == entry) {
                ASSERT_TRUE(action->isEnabled()) << entry;
                action->trigger();
                return;
            }
        FAIL() << "no menu item " << entry;
    }
    std::vector<float> Cells(const std::string &grd) {
        GridHeader *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(grd.c_str(), nullptr));
        std::vector<float> cells;
        if (!grid)
            return cells;
        int cols = grid->ncols, rows = grid->nrows;
        cells.resize(size_t(cols) * rows);
        for (int r = 0; r < rows; ++r)
            ovReadGRDRow(grid, uint16_t(r), 0, uint16_t(cols), &cells[size_t(r) * cols]);
        ovCloseGrid(reinterpret_cast<intptr_t>(grid));
        return cells;
    }
    std::string MessagesShown() {
        std::string shown;
        for (const QString &line : driver().TakeLog())
            if (line.startsWith("message"))
                shown += line.toStdString() + "\n";
        return shown;
    }

    QTemporaryDir dir_;
    std::unique_ptr<ovhost::Host> host_;
    std::unique_ptr<ovhost::MacroProgram> program_;
    std::optional<std::string> savedRegistry_;
};

TEST_F(CalcRun, GridTimesTwoIsComputedAndMapped) {
    MakeGrid("g", [](int c, int r) { return 3.5 * c + 7.25 * r; });
    std::vector<float> input = Cells(Out("g.grd"));
    ASSERT_EQ(input.size(), size_t(kSide * kSide));
    driver().TakeLog();
    driver().Set("Expression", "Grid1*2");
    driver().Click("Execute");
    driver().Set("GridFileName", QString::fromStdString(Out("doubled.tab")));
    driver().Click("OKBtn");
    Choose("&Calculator");
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Eval("UCase$(TableInfo(0,19))"),
              QString::fromStdString(Out("doubled.tab")).toUpper().toStdString());
    EXPECT_EQ(Eval("TableInfo(0,3)"), "4"); // a raster table, mapped
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), Eval("TableInfo(0,1)"));
    std::vector<float> output = Cells(Out("doubled.grd"));
    ASSERT_EQ(output.size(), input.size());
    // 16-bit codes over the output's range: one step is (max - min) / 65534.
    double step = 2 * (3.5 + 7.25) * (kSide - 1) / 65534;
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(output[i], 2 * input[i], step) << i;
}

TEST_F(CalcRun, QueryOfAGroupAndARowWritesItsConditionsAndIsMapped) {
    MakeGrid("a", [](int c, int) { return 10.0 * c; });
    MakeGrid("b", [](int, int r) { return 10.0 * r; });
    MakeGrid("c", [](int c, int r) { return c == r ? 100.0 : 0.0; });
    driver().TakeLog();
    // ( a > 25 AND b > 25 ) OR c > 50 (bounds away from the values: cells are stored in
    // 16-bit steps)
    const char *grids[] = {"a.grd", "b.grd", "c.grd"};
    const char *ops[] = {">", ">", ">"};
    const char *values[] = {"25", "25", "50"};
    for (int i = 0; i < 3; ++i) {
        driver().Set("GridsView", grids[i]);
        driver().Click("NewBtn");
        driver().Set("OperatorCombo", ops[i]);
        driver().Set("ValueEdit", values[i]);
        driver().Click("OKBtn");
    }
    driver().Set("ConditionsView", "#1");
    driver().Click("AndOrBtn");
    driver().Set("ConditionsView", "#0|#1");
    driver().Click("BracketBtn");
    driver().Click("NextBtn");
    driver().Set("FileEdit", QString::fromStdString(Out("query.tab")));
    driver().Click("FinishBtn");
    Choose("Grid &Query");
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Eval("TableInfo(0,3)"), "4");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), Eval("TableInfo(0,1)"));
    std::ifstream in(Out("query.tab"));
    std::stringstream tab;
    tab << in.rdbuf();
    EXPECT_NE(
        tab.str().find(
            "\"\\ov\\Grid Query\\Condition 1\" = \"( a.grd > 25.0000 AND b.grd > 25.0000 )\""),
        std::string::npos)
        << tab.str();
    EXPECT_NE(tab.str().find("\"\\ov\\Grid Query\\Condition 2\" = \"c.grd > 50.0000\""),
              std::string::npos)
        << tab.str();
    std::vector<float> cells = Cells(Out("query.grd"));
    ASSERT_FALSE(cells.empty());
    float trues = 0;
    for (float v : cells)
        trues += v > 0.5f ? 1 : 0;
    // (c > 2 and r > 2): 9 nodes, and the diagonal adds its first three.
    EXPECT_EQ(trues, 12);
}

TEST_F(CalcRun, ContourButtonAndReclassItemRunTheRealEngine) {
    MakeGrid("dem", [](int c, int r) { return 10.0 * c + 10.0 * r; });
    driver().TakeLog();
    QWidget *manager = TopLevel("GridManager");
    ASSERT_NE(manager, nullptr);
    auto *list = manager->findChild<forms::TListBox *>("CheckNListBox1");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->ScriptSet("#0", nullptr));
    auto *contour = manager->findChild<forms::TButton *>("ContourButton");
    ASSERT_NE(contour, nullptr);
    driver().Click("Button5");
    // The Grid Manager is not shown in the test: its handler runs as a press would.
    ASSERT_TRUE(contour->OnClick);
    contour->OnClick(contour);
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "dem_contour");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "dem_contour");

    Do("Close Table dem_contour");
    driver().Click("Button5");
    Choose("&Reclass");
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "dem_reclass");
}

} // namespace
