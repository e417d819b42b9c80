// The calculator and the grid query end to end: the host stand-in loads ovdesk.so as its
// macro program does, grids reach the Grid Manager through their tables, its menu items open
// the dialogs, and the real spatial library computes what they send.
#include <fstream>
#include <sstream>

#include "desk_run_fixture.h"
#include "ovforms/controls.h"

namespace {

class CalcRun : public desktest::DeskRun {
protected:
    // A 6 x 6 classified grid "cover" of class B (index 2) with one A cell (index 1) at
    // column 2, row 2, opened in the host.
    void MakeClassified();
};
constexpr int kSide = desktest::kSide;
using desktest::TopLevel;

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

TEST_F(CalcRun, ClassifiedReclassFromTheGridManagerWritesAndMapsTheNewGrid) {
    MakeClassified();
    driver().TakeLog();
    // A joins B's class; the new grid is B everywhere.
    driver().Drag("TreeView1", "cover.grc/A", "TreeView2", "cover.grc/B");
    driver().Drag("TreeView1", "cover.grc/B", "TreeView2", "cover.grc/B");
    driver().Click("Button14");
    driver().Click("Button11");
    Choose("&Reclass");
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "cover_Reclass");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "cover_Reclass");
    auto *out = reinterpret_cast<GridHeader *>(ovOpenGrid(Out("cover_Reclass.grc").c_str(), nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(int{out->classDictionary->highestIndex}, 1);
    std::vector<uint16_t> row(kSide);
    ASSERT_EQ(ovReadGRCRow(out, 2, 0, kSide, row.data()), 0u);
    EXPECT_EQ(row, std::vector<uint16_t>(kSide, 1));
    ovCloseGrid(reinterpret_cast<intptr_t>(out));
}

TEST_F(CalcRun, ClassifiedGridFilterRunsTheRealFilter) {
    MakeClassified();
    driver().TakeLog();
    driver().Set("DoubleEdit1", "4");
    driver().Click("Button5");
    Choose("&Classified Grid Filter");
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().Failures().join("\n").toStdString();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "cover_filter");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "cover_filter");
    auto *out = reinterpret_cast<GridHeader *>(ovOpenGrid(Out("cover_filter.grc").c_str(), nullptr));
    ASSERT_NE(out, nullptr);
    std::vector<uint16_t> row(kSide);
    ASSERT_EQ(ovReadGRCRow(out, 2, 0, kSide, row.data()), 0u);
    EXPECT_EQ(row[2], 2);
    ovCloseGrid(reinterpret_cast<intptr_t>(out));
}

void CalcRun::MakeClassified() {
    // 6 x 6 of class B with one A cell inside: four cells of spot, so a limit of 4 removes it.
    const std::string tab = Out("cover.tab");
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 500500, 4000000, 4000500,
                           kSide, kSide, OV_GRID_CLASSIFIED, 2, "cover"),
              0u);
    for (const char *label : {"A", "B"}) {
        uint16_t index = 0;
        ASSERT_EQ(ovAddGRCDictItem(grid, &index, label, 0, 0x0000FF), 0u);
    }
    for (int r = 0; r < kSide; ++r) {
        std::vector<uint16_t> row(kSide, 2);
        if (r == 2)
            row[2] = 1;
        ASSERT_EQ(ovWriteGRCRow(grid, uint16_t(r), 0, kSide, row.data()), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    Do("Open Table \"" + tab + "\"");
}

} // namespace
