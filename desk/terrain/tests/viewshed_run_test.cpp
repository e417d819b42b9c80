// "Viewshed" end to end with the real spatial library: by a click of the viewshed map tool
// and from the points selected in the host, what the dialog proposes, what it refuses, and the
// grid it maps.
#include <string>
#include <vector>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/layout_check.h"
#include "ovwin/message_box.h"

namespace {

// The menu text for the tests that start from the host's selection; the others choose map tool
// 1115 and click.
constexpr const char *kEntry = "&Viewshed Analysis";

// There are two ways into the dialog: a map click with tool 1115, which needs the macro handlers
// set here, and the menu entry, which takes its points from the selection. In both, the driver's
// steps are queued first, because the dialog opens and closes within the call that starts it.
class ViewshedRun : public desktest::DeskRun {
protected:
    void SetUp() override {
        DeskRun::SetUp();
        // The macro program hears the map tools' events, as the host's runner sets it up.
        if (host_ && program_)
            host_->SetMacroHandlers(program_.get());
    }
    void TearDown() override {
        // The handler pointer is taken back while the program still exists; the base class may
        // release it afterwards.
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    // 101 x 51 nodes 10 m apart over 500000..501000 x 4000000..4000500, a gentle hill.
    void MakeTerrain(const std::string &name, uint8_t zUnits = 7) {
        std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        // 101 nodes make 100 intervals over 1000 m and 51 make 50 over 500 m, which gives the 10 m
        // spacing both ways.
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 501000, 4000000,
                               4000500, 101, 51, OV_GRID_NUMERIC, 0, name.c_str()),
                  0u);
        // The range is set before the first row is written and covers every value: the highest is
        // 49 + 0.9 = 49.9, at column 49 in a row ending in 9. Column 50 starts again from 0, so
        // the surface is a ridge with a sudden drop.
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 50;
        // The default code counts as a length; a test passes 65 to get a grid whose z units are
        // refused.
        grid->numericInfo->zUnitsCode = zUnits;
        for (int r = 0; r < 51; ++r) {
            std::vector<float> row(101);
            for (int c = 0; c < 101; ++c)
                row[c] = float(c % 50) + float(r % 10) / 10.0f;
            ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, 101, row.data()), 0u);
        }
        // The grid is finished before the host opens it as a table.
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
        Do("Map From " + name);
        // Chosen in the Grid Manager's list as a click does (the newest grid is the last).
        QWidget *manager = desktest::TopLevel("GridManager");
        ASSERT_NE(manager, nullptr);
        auto *list = manager->findChild<forms::TCheckNListBox *>("CheckNListBox1");
        ASSERT_NE(list, nullptr);
        QString error;
        ASSERT_TRUE(list->ScriptSet("#" + QString::number(list->count() - 1), &error))
            << error.toStdString();
    }
    // A point table with the objects given, all selected.
    void SelectObjects(const std::vector<std::string> &objects) {
        Do("Create Table Marks (Name Char(10)) File \"" + Out("Marks.tab") + "\"");
        Do(std::string("Create Map For Marks ") + desktest::kUtm);
        // Sets the coordinate system in which the numbers of the CreatePoint and CreateLine texts
        // are read. They are UTM metres, so this has to come before the inserts.
        Do(std::string("Set ") + desktest::kUtm);
        // Every row gets the name "m", which lets a test select nothing by asking for another
        // name.
        for (const std::string &object : objects)
            Do("Insert Into Marks (Name, obj) Values (\"m\", " + object + ")");
        Do("Select * From Marks");
    }
    // The result is returned as well as checked, so that a caller can wrap it in ASSERT_TRUE and
    // stop; an ASSERT in here could not end the test itself.
    bool Click(double x, double y) {
        std::string error;
        bool ok = host_->Click(x, y, &error);
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(program_->LastFailure(), "");
        return ok;
    }
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        // Every answer and step was used.
        EXPECT_EQ(driver().Pending(), 0u);
    }
};

// A copy of what the dialog proposed, taken while it is open, since the form can no longer be
// asked once the click or menu call has returned.
struct Seen {
    double x = 0, y = 0, radius = 0;
    std::string output, unitLabel, points;
    QStringList curvatures;
    int curvature = -1;
    bool xyShown = false, listShown = false;
};

// Queue this before any Set step, or it records the test's own input in place of the proposals.
void Record(forms::TForm &form, Seen *seen) {
    auto number = [&](const char *name) {
        auto *edit = form.findChild<forms::TDoubleEdit *>(name);
        // A missing field gives -1, which cannot be mistaken for a proposed coordinate or radius
        // in these tests.
        return edit ? edit->Value() : -1.0;
    };
    seen->x = number("DoubleEdit4");
    seen->y = number("DoubleEdit5");
    seen->radius = number("DoubleEdit8");
    seen->output = form.findChild<forms::TEdit *>("Edit1")->Text().toStdString();
    auto *curvature = form.findChild<forms::TComboBox *>("ComboBox2");
    seen->curvatures = curvature->Items();
    seen->curvature = curvature->ItemIndex();
    auto *points = form.findChild<forms::TComboBox *>("ComboBox1");
    // Visibility is asked relative to the form, so the answer does not depend on whether the form
    // itself is on screen at that moment.
    seen->listShown = points->isVisibleTo(&form);
    // Joined into one string, so that a single comparison covers the number of points, their text
    // and their order.
    seen->points = points->Items().join("|").toStdString();
    seen->xyShown = form.findChild<forms::TDoubleEdit *>("DoubleEdit4")->isVisibleTo(&form);
    EXPECT_TRUE(forms::LayoutFaults(form).isEmpty())
        << forms::LayoutFaults(form).join("\n").toStdString();
}

TEST_F(ViewshedRun, AClickOfTheMapToolOpensTheDialogThereAndMapsTheResult) {
    MakeTerrain("terrain");
    Do("run menu command id 1115");
    EXPECT_EQ(host_->CurrentTool(), 1115);
    driver().TakeLog();
    Seen seen;
    driver().Run([&](forms::TForm &form) { Record(form, &seen); });
    // 40 characters, more than the grid keeps: the description read back at the end is the first
    // 31.
    driver().Set("Edit2", "0123456789012345678901234567890123456789");
    driver().Click("Button1");
    ASSERT_TRUE(Click(500400, 4000200));
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_NEAR(seen.x, 500400, 1e-6);
    EXPECT_NEAR(seen.y, 4000200, 1e-6);
    // The proposed radius is the longer side of the grid, 1000 m against 500 m.
    EXPECT_NEAR(seen.radius, 1000, 1e-6);
    EXPECT_TRUE(seen.xyShown);
    EXPECT_FALSE(seen.listShown);
    EXPECT_EQ(seen.curvatures, QStringList({"No Earth Correction", "Normal Earth Correction",
                                            "4/3 Earth Correction"}));
    // Index 1 is "Normal Earth Correction", so the projected grid does not start with the first
    // choice.
    EXPECT_EQ(seen.curvature, 1);
    EXPECT_EQ(seen.output, Out("terrain_Viewshed.tab"));
    EXPECT_EQ(Eval("TableInfo(0,1)"), "terrain_Viewshed");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "terrain_Viewshed");
    // The simple method gives a classified grid.
    GridHeader *result = reinterpret_cast<GridHeader *>(
        ovOpenGrid(Out("terrain_Viewshed.grc").c_str(), nullptr));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(int(result->gridType), int(OV_GRID_CLASSIFIED));
    // The result has as many columns as the terrain it was made from.
    EXPECT_EQ(int(result->ncols), 101);
    EXPECT_EQ(std::string(result->description), "0123456789012345678901234567890");
    ovCloseGrid(reinterpret_cast<intptr_t>(result));
}

TEST_F(ViewshedRun, ALongitudeLatitudeGridOffersTheCurvaturesAndUnits) {
    std::string tab = Out("geo.tab");
    GridHeader *grid = nullptr;
    // A small area of 0.01 by 0.005 degrees. At 40 degrees north that is about 853 m wide and 555
    // m high, so the width is the longer side.
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), "CoordSys Earth Projection 1, 104", 3.0, 3.01,
                           40.0, 40.005, 101, 51, OV_GRID_NUMERIC, 0, "geo"),
              0u);
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = 50;
    grid->numericInfo->zUnitsCode = 7;
    for (int r = 0; r < 51; ++r) {
        // Each row is constant and one higher than the row before, from 0 to 50, which just fills
        // the range set above.
        std::vector<float> row(101, float(r));
        ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, 101, row.data()), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    Do("Open Table \"" + tab + "\"");
    Do("Map From geo");
    QWidget *manager = desktest::TopLevel("GridManager");
    ASSERT_NE(manager, nullptr);
    auto *list = manager->findChild<forms::TCheckNListBox *>("CheckNListBox1");
    QString error;
    ASSERT_TRUE(list->ScriptSet("#0", &error)) << error.toStdString();
    Do("run menu command id 1115");
    driver().TakeLog();
    Seen seen;
    QString unit;
    driver().Run([&](forms::TForm &form) {
        Record(form, &seen);
        unit = form.findChild<forms::TComboBox *>("ComboBox7")->Text();
    });
    driver().Set("ComboBox2", "4/3 Earth Curvature");
    driver().Set("ComboBox7", "Kilometers");
    // The radius is entered after the unit, so 0.5 stands for half a kilometre, less than the 853
    // m proposed.
    driver().Set("DoubleEdit8", "0.5");
    driver().Click("Button1");
    ASSERT_TRUE(Click(3.005, 40.002));
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // The list differs from that of a projected grid: there is no choice without correction, and
    // the words end in "Curvature". "Normal" is therefore index 0 here and 1 there.
    EXPECT_EQ(seen.curvatures, QStringList({"Normal Earth Curvature", "4/3 Earth Curvature"}));
    EXPECT_EQ(seen.curvature, 0);
    EXPECT_EQ(unit, "Meters");
    // The proposed radius: the longer side, about 850 m at 40 degrees north.
    EXPECT_NEAR(seen.radius, 853, 5);
    EXPECT_EQ(Eval("TableInfo(0,1)"), "geo_Viewshed");
}

TEST_F(ViewshedRun, ClicksOffTheGridAndUnsuitableGridsAreRefused) {
    MakeTerrain("terrain");
    Do("run menu command id 1115");
    driver().TakeLog();
    // 501000 + half a cell is the edge of what is taken.
    driver().Answer(win::IDOK,
                    QString::fromStdString("Point does not lie within grid " + Out("terrain.grd")));
    // Nodes are 10 m apart, so half a cell past the last one is 501005; the click lies another 0.5
    // m beyond that.
    ASSERT_TRUE(Click(501005.5, 4000200));
    ExpectNoFailures();

    // The same ground and the same kind of click as would be accepted before, so only the z unit
    // code 65 can cause the refusal. The new grid also becomes the chosen one.
    MakeTerrain("feet_per_second", 65);
    Do("run menu command id 1115");
    driver().Answer(win::IDOK, "Your Grid Z-Units are not Linear!");
    ASSERT_TRUE(Click(500400, 4000200));
    ExpectNoFailures();

    // A classified grid over the same ground, chosen last.
    const std::string tab = Out("classes.tab");
    GridHeader *grid = nullptr;
    // 11 by 6 nodes over the same extent, 100 m apart. The click below lies well inside, so the
    // refusal comes from the grid type and not from the position.
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 501000, 4000000, 4000500,
                           11, 6, OV_GRID_CLASSIFIED, 0, "classes"),
              0u);
    uint16_t forest = 0;
    // The class is added first because the call fills in the code that the rows have to hold.
    ASSERT_EQ(ovAddGRCDictItem(grid, &forest, "Forest", 0, 0x008000), 0u);
    const std::vector<uint16_t> row(11, forest);
    for (int r = 0; r < 6; ++r)
        ASSERT_EQ(ovWriteGRCRow(grid, uint16_t(r), 0, 11, row.data()), 0u);
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    Do("Open Table \"" + tab + "\"");
    Do("Map From classes");
    auto *list = desktest::TopLevel("GridManager")->findChild<forms::TCheckNListBox *>(
        "CheckNListBox1");
    QString error;
    // The last entry is the newest grid, after the two terrains made before it.
    ASSERT_TRUE(list->ScriptSet("#" + QString::number(list->count() - 1), &error))
        << error.toStdString();
    Do("run menu command id 1115");
    driver().Answer(win::IDOK, "Cannot create a viewshed from a classified grid");
    ASSERT_TRUE(Click(500400, 4000200));
    ExpectNoFailures();
}

TEST_F(ViewshedRun, SelectedPointsOnTheGridBecomeTheViewPoints) {
    MakeTerrain("terrain");
    // The second lies east of the grid.
    SelectObjects({"CreatePoint(500100.25, 4000100)", "CreatePoint(501200, 4000100)",
                   "CreatePoint(500900, 4000400.5)"});
    driver().TakeLog();
    Seen seen;
    // Recording comes first, so it sees which controls the dialog shows for a selection before the
    // method is changed.
    driver().Run([&](forms::TForm &form) { Record(form, &seen); });
    // "#1" picks the second button by index, the complex method, which decides that the result is
    // a .grd and not the .grc of the simple one.
    driver().Set("RadioGroup1", "#1");
    driver().Click("Button1");
    Choose(kEntry);
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    EXPECT_TRUE(seen.listShown);
    EXPECT_FALSE(seen.xyShown);
    // The point at x 501200 is 200 m past the east edge at 501000 and is left out without a
    // message. The other two keep their order and their decimals.
    EXPECT_EQ(seen.points, "( 500100.25, 4000100 )|( 500900, 4000400.5 )");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "terrain_Viewshed");
    // The complex method: heights above the line of sight, numeric.
    GridHeader *result = reinterpret_cast<GridHeader *>(
        ovOpenGrid(Out("terrain_Viewshed.grd").c_str(), nullptr));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(int(result->gridType), int(OV_GRID_NUMERIC));
    ovCloseGrid(reinterpret_cast<intptr_t>(result));
}

TEST_F(ViewshedRun, ASelectionWithoutPointsIsRefusedAndNoneAsksForAClick) {
    MakeTerrain("terrain");
    // Something is selected, but it is a line, which cannot serve as a view point; this case is
    // refused outright.
    SelectObjects({"CreateLine(500100, 4000100, 500200, 4000200)"});
    driver().TakeLog();
    driver().Answer(win::IDOK, "No Valid Point Objects in Selection!");
    Choose(kEntry);
    ExpectNoFailures();

    // No row has this name, so the selection is empty. That leads to a question and not to the
    // refusal above.
    Do("Select * From Marks Where Name = \"none\"");
    driver().Answer(win::IDYES, "Would you like to choose one now?");
    Choose(kEntry);
    ExpectNoFailures();
    // Answering Yes opens no dialog; it makes the viewshed tool the current one, so that the next
    // map click can give the point.
    EXPECT_EQ(host_->CurrentTool(), 1115);
}

} // namespace
