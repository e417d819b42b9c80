// "Cross Section" end to end with the real spatial library: a polyline drawn with the map
// tool, the data table under the graph, the refusals, and the window's place kept on close.
#include <QSplitter>

#include <string>
#include <vector>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/string_grid.h"
#include "ovwin/message_box.h"
#include "ovwin/registry.h"

namespace {

// The bounds match the extent of the grid from MakeFlat. The same text serves for the grid, the
// map of the line table and the session's coordinates, so all of them are in the same metres.
constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000, 500)";

// Runs the program inside the host. A test makes a grid, draws a line with the map tool or selects
// one, and then looks at the CrossSection window. The graph takes its grids from the Grid
// Manager's list, so MakeFlat also sets the grid's active mark there.
class CrossSectionRun : public desktest::DeskRun {
protected:
    void SetUp() override {
        DeskRun::SetUp();
        driver().TakeLog();
        if (host_ && program_)
            host_->SetMacroHandlers(program_.get());
    }
    void TearDown() override {
        // The window is closed while host and program still exist, and the events are processed so
        // that what its closing posts is handled before the handlers are removed.
        if (QWidget *w = desktest::TopLevel("CrossSection"))
            w->close();
        QApplication::processEvents();
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    // 101 x 51 nodes 10 m apart over (0, 0) to (1000, 500), z 100 m everywhere.
    void MakeFlat(const std::string &name, bool active) {
        std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kPlane, 0, 1000, 0, 500, 101, 51,
                               OV_GRID_NUMERIC, 0, name.c_str()),
                  0u);
        grid->numericInfo->zMin = 100;
        grid->numericInfo->zMax = 100;
        grid->numericInfo->zUnitsCode = 7;
        for (int r = 0; r < 51; ++r) {
            std::vector<float> row(101, 100.0f);
            ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, 101, row.data()), 0u);
        }
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
        Do("Map From " + name);
        auto *list = List();
        ASSERT_NE(list, nullptr);
        QString error;
        const int item = list->count() - 1;
        ASSERT_TRUE(list->ScriptSet("#" + QString::number(item), &error)) << error.toStdString();
        // Scripting column 1 flips the mark, so it is done only when the state differs from the
        // one wanted; the check after it confirms the result.
        if (active != list->Checked(item, 1)) {
            ASSERT_TRUE(list->ScriptSet("#" + QString::number(item) + ":1", &error))
                << error.toStdString();
        }
        ASSERT_EQ(list->Checked(item, 1), active);
    }
    forms::TCheckNListBox *List() {
        QWidget *manager = desktest::TopLevel("GridManager");
        return manager ? manager->findChild<forms::TCheckNListBox *>("CheckNListBox1") : nullptr;
    }
    bool Draw(const std::vector<std::pair<double, double>> &points) {
        // The command selects the map tool, which must be current before the host delivers the
        // points to it.
        Do("run menu command id 1121");
        std::string error;
        bool ok = host_->Draw(points, false, &error);
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(program_->LastFailure(), "");
        return ok;
    }
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        EXPECT_EQ(driver().Pending(), 0u);
    }
};

TEST_F(CrossSectionRun, APolylineOfTheMapToolShowsTheGraphAndTheDistanceTable) {
    MakeFlat("flat", true);
    ASSERT_TRUE(Draw({{0, 250}, {1000, 250}}));
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    QWidget *window = desktest::TopLevel("CrossSection");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto *table = window->findChild<forms::TAdvStringGrid *>("AdvStringGrid1");
    ASSERT_NE(table, nullptr);
    // The line of 1000 m is sampled every 10 m, which gives 101 samples, and column 0 holds the
    // captions. Column c is sample c at (c - 1) * 10 m, so column 2 reads 10 and column 101 reads
    // 1000.
    EXPECT_EQ(table->ColCount(), 102);
    EXPECT_EQ(table->Cells(0, 0), "Sample No.");
    EXPECT_EQ(table->Cells(0, 1), "Horizontal Distance");
    EXPECT_EQ(table->Cells(101, 0), "101");
    EXPECT_EQ(table->Cells(101, 1), "1000.0000");
    EXPECT_EQ(table->Cells(2, 1), "10.0000");
    ASSERT_EQ(table->RowCount(), 3);
    EXPECT_EQ(table->Cells(0, 2), "True Distance(flat.grd)");
    // On a flat grid the distance along the surface equals the horizontal one: (100 - 1) * 10 =
    // 990.
    EXPECT_EQ(table->Cells(100, 2), "  990.00");
    auto *legend = window->findChild<forms::TListBox *>("ListBox1");
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->Items(), QStringList({"flat.grd"}));
    // The host variable is gone again.
    std::string error;
    ovhost::Variant v;
    // A result other than 0 means that the expression failed, because the variable is no longer
    // defined.
    EXPECT_NE(host_->Application().Eval("str$(aPline)", &v, &error), 0);
}

TEST_F(CrossSectionRun, NoActiveGridWithTheOptionOffShowsNothing) {
    MakeFlat("flat", false);
    ASSERT_TRUE(Draw({{0, 250}, {1000, 250}}));
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    QWidget *window = desktest::TopLevel("CrossSection");
    EXPECT_TRUE(window == nullptr || !window->isVisible());
}

TEST_F(CrossSectionRun, APolylineOfMoreThan32000NodesIsRefused) {
    MakeFlat("flat", true);
    std::vector<std::pair<double, double>> points;
    // This makes 32001 nodes, one over the limit. They are 0.03125 m apart and end at x = 1000,
    // inside the grid, and y alternates between 250 and 251 so that the nodes do not lie on one
    // straight line.
    for (int i = 0; i < 32001; ++i)
        points.emplace_back(i * (1000.0 / 32000), 250 + (i % 2));
    driver().Answer(win::IDOK, "Max 32,000 node limit of 1st segment of polyline");
    ASSERT_TRUE(Draw(points));
    ExpectNoFailures();
    QWidget *window = desktest::TopLevel("CrossSection");
    EXPECT_TRUE(window == nullptr || !window->isVisible());
}

TEST_F(CrossSectionRun, TheWindowKeepsItsLegendWidthAndTableVisibility) {
    MakeFlat("flat", true);
    ASSERT_TRUE(Draw({{0, 250}, {1000, 250}}));
    auto *window = qobject_cast<forms::TForm *>(desktest::TopLevel("CrossSection"));
    ASSERT_NE(window, nullptr);
    auto *splitter = window->findChild<QSplitter *>("Splitter1");
    ASSERT_NE(splitter, nullptr);
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    splitter->setSizes({total - 150, 150});
    QApplication::processEvents();
    auto *table = window->findChild<forms::TAdvStringGrid *>("AdvStringGrid1");
    // Hidden before the close, since closing is what stores the window's state.
    table->hide();
    window->close();
    QApplication::processEvents();
    // Starts at a value that neither entry should hold, so the comparisons cannot pass on what was
    // there before. CSLW receives the legend's width and CSSD is 0 for the hidden table.
    uint32_t value = 99;
    ASSERT_TRUE(win::RegReadDWord("Software\\Brivane\\Ovrelle", "CSLW", &value));
    EXPECT_EQ(value, 150u);
    ASSERT_TRUE(win::RegReadDWord("Software\\Brivane\\Ovrelle", "CSSD", &value));
    EXPECT_EQ(value, 0u);
    // Freed by the Grid Manager.
    QApplication::processEvents();
    EXPECT_EQ(desktest::TopLevel("CrossSection"), nullptr);

    // The first window is gone, so this one is built anew and can know the width and the hidden
    // table only from the registry.
    ASSERT_TRUE(Draw({{0, 250}, {1000, 250}}));
    ExpectNoFailures();
    window = qobject_cast<forms::TForm *>(desktest::TopLevel("CrossSection"));
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(window->findChild<forms::TListBox *>("ListBox1")->width(), 150);
    EXPECT_FALSE(window->findChild<forms::TAdvStringGrid *>("AdvStringGrid1")->isVisible());
}

TEST_F(CrossSectionRun, TheGridManagerTakesTheSelectedLine) {
    MakeFlat("flat", true);
    Do("Create Table Lines (Name Char(10)) File \"" + Out("Lines.tab") + "\"");
    Do(std::string("Create Map For Lines ") + kPlane);
    // Sets the session's coordinate system, in which the coordinates of CreateLine and CreatePoint
    // below are read.
    Do(std::string("Set ") + kPlane);
    Do("Insert Into Lines (Name, obj) Values (\"a\", CreateLine(100, 100, 900, 100))");
    Do("Insert Into Lines (Name, obj) Values (\"b\", CreatePoint(10, 10))");
    Do("Select * From Lines Where Name = \"a\"");
    Choose("Cr&oss Section");
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    QWidget *window = desktest::TopLevel("CrossSection");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto *table = window->findChild<forms::TAdvStringGrid *>("AdvStringGrid1");
    // Still 101 samples although the line is shorter: over 800 m they are 8 m apart and not 10.
    EXPECT_EQ(table->ColCount(), 102);
    // 800 m from end to end.
    EXPECT_EQ(table->Cells(101, 1), "800.0000");

    // Not exactly one row, or not a line.
    Do("Select * From Lines");
    // Two rows are selected here, which is refused before the kind of object matters. The second
    // refusal has one row, but it holds a point.
    driver().Answer(win::IDOK, "Please select a line or polyline object");
    Choose("Cr&oss Section");
    Do("Select * From Lines Where Name = \"b\"");
    driver().Answer(win::IDOK, "Please select a Polyline object");
    Choose("Cr&oss Section");
    ExpectNoFailures();
}

} // namespace
