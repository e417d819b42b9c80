// Lines and points taken from the map in the current grid's coordinate system, through the
// host stand-in, with the real spatial library rewriting the grid's clause.
#include <gtest/gtest.h>

#include <string>

#include "desk_state.h"
#include "map_capture.h"
#include "started_desk.h"

using namespace desktest;

namespace {

// The same clause serves the grid, the maps of the tables and the session, so coordinates written
// in a test come back unconverted and can be compared within 1e-6.
constexpr const char *kUtm = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

// SetUp starts the library on recording, fills a grid header by hand and makes it the current
// grid, then opens a map on the empty table Marks. The host is declared before recording because
// recording wraps its Application.
class MapCapture : public testing::Test {
protected:
    FreshRegistry registry;
    std::unique_ptr<ovhost::Host> host = MakeHost(Fixture("real_terra"));
    RecordingHost recording{host->Application()};
    MessageLog messages;
    TempDir dir;
    // The header holds raw pointers into clause and path. A test that changes clause has to set
    // grid.coordSys again, because the assignment may move the characters.
    std::string clause = kUtm;
    std::string path = "/grids/over.grd";
    GridHeader grid{};

    void SetUp() override {
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        // A grid over 500000..500100 east and 4000000..4000100 north, cells of 10.
        grid.path = path.data();
        grid.coordSys = clause.data();
        grid.gridType = OV_GRID_NUMERIC;
        grid.xmin = 500000;
        grid.xmax = 500100;
        grid.ymin = 4000000;
        grid.ymax = 4000100;
        grid.cellSize = 10;
        ovdesk::Desk().CurrentGrid = &grid;
        // The / of TempDir binds tighter than +, so the full file path is formed first and the
        // closing quote is added to it.
        Do("Create Table Marks (Name Char(10)) File \"" + dir / "Marks.tab" + "\"");
        Do(std::string("Create Map For Marks ") + kUtm);
        Do("Map From Marks");
        // The objects below are written in the grid's system.
        Do(std::string("Set ") + kUtm);
        // Start-up and the statements above are not part of a test, so both logs begin empty.
        messages.Clear();
        recording.statements.clear();
    }
    void TearDown() override {
        // The desk points at a member of this fixture, so the pointer is cleared before the
        // library stops and the member goes away.
        ovdesk::Desk().CurrentGrid = nullptr;
        clearDll();
    }
    // Statements go straight to the host's Application and not through recording, so a test's own
    // SQL is kept apart from what the library sends. The ASSERT leaves only this helper; the
    // caller goes on after a failed statement.
    void Do(const std::string &statements) {
        std::string error;
        ASSERT_EQ(host->Application().Do(statements, &error), 0) << statements << ": " << error;
    }
    // One object in the table, selected.
    void Select(const std::string &object) {
        // A numbered table for each call lets one test select several objects in turn, and the
        // final Select then holds exactly one row.
        std::string table = "Marks" + std::to_string(++tables_);
        Do("Create Table " + table + " (Name Char(10)) File \"" + dir / (table + ".tab") + "\"");
        Do("Create Map For " + table + " " + kUtm);
        Do("Insert Into " + table + " (Name, obj) Values (\"m\", " + object + ")");
        Do("Select * From " + table);
    }
    int tables_ = 0;
    // std::to_string writes six decimals, so 500105.5 becomes 500105.500000 and loses nothing.
    static std::string Point(double x, double y) {
        return "CreatePoint(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
    static std::string Line(double x1, double y1, double x2, double y2) {
        return "CreateLine(" + std::to_string(x1) + ", " + std::to_string(y1) + ", " +
               std::to_string(x2) + ", " + std::to_string(y2) + ")";
    }
};

// With cells of 10 the margin is 5: x = 500100 + 5 = 500105 is accepted, 500105.5 gives 5. The
// first argument 1 reads the selected object, while 0 in the tests below reads the click or drag.
TEST_F(MapCapture, APointMayLieHalfACellOutsideTheGrid) {
    double x = 0, y = 0;
    Select(Point(500105, 4000050));
    EXPECT_EQ(ovdesk::GetPointFromMap(1, &x, &y), 0) << messages.Joined();
    EXPECT_NEAR(x, 500105, 1e-6);
    EXPECT_NEAR(y, 4000050, 1e-6);
    Select(Point(500105.5, 4000050));
    EXPECT_EQ(ovdesk::GetPointFromMap(1, &x, &y), 5);
    EXPECT_EQ(messages.Joined(), "Point does not lie within grid " + path);
}

// Line ends get no half-cell margin: 500100 on the edge passes, 500100.5 is refused with 5,
// although a point there would pass. A selected object that is not a line gives 3.
TEST_F(MapCapture, TheEndsOfALineMustLieOnTheGrid) {
    double x1, y1, x2, y2;
    Select(Line(500010, 4000010, 500100, 4000050));
    EXPECT_EQ(ovdesk::GetLineFromMap(1, &x1, &y1, &x2, &y2), 0) << messages.Joined();
    EXPECT_NEAR(x2, 500100, 1e-6);
    Select(Line(500010, 4000010, 500100.5, 4000050));
    EXPECT_EQ(ovdesk::GetLineFromMap(1, &x1, &y1, &x2, &y2), 5);
    EXPECT_EQ(messages.Joined(), "Ends of Line do not lie within grid " + path);
    // Joined returns the whole log, so the earlier message would spoil the next comparison.
    messages.Clear();
    Select(Point(500010, 4000010));
    EXPECT_EQ(ovdesk::GetLineFromMap(1, &x1, &y1, &x2, &y2), 3);
    EXPECT_EQ(messages.Joined(), "Please select a Line object");
}

// Marks is still empty at the first click, which gives 1; the same click on a point object gives
// 2.
TEST_F(MapCapture, AClickTakesTheObjectUnderIt) {
    double x1, y1, x2, y2;
    std::string error;
    ASSERT_TRUE(host->Click(500050, 4000050, &error)) << error;
    EXPECT_EQ(ovdesk::GetLineFromMap(0, &x1, &y1, &x2, &y2), 1);
    EXPECT_EQ(messages.Joined(), "Please draw a line");
    messages.Clear();
    // Not a line under the click: a point.
    Do("Insert Into Marks (Name, obj) Values (\"p\", " + Point(500050, 4000050) + ")");
    ASSERT_TRUE(host->Click(500050, 4000050, &error)) << error;
    EXPECT_EQ(ovdesk::GetLineFromMap(0, &x1, &y1, &x2, &y2), 2);
    EXPECT_EQ(messages.Joined(), "Please select a Line object");
}

// No object is needed here: the ends come back in the order of the gesture, start first.
TEST_F(MapCapture, ADragGivesTheEndsOfTheGesture) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string error;
    ASSERT_TRUE(host->Drag(500010, 4000020, 500090, 4000080, &error)) << error;
    EXPECT_EQ(ovdesk::GetLineFromMap(0, &x1, &y1, &x2, &y2), 0) << messages.Joined();
    EXPECT_NEAR(x1, 500010, 1e-6);
    EXPECT_NEAR(y1, 4000020, 1e-6);
    EXPECT_NEAR(x2, 500090, 1e-6);
    EXPECT_NEAR(y2, 4000080, 1e-6);
}

// The clause carries a second line that would be a statement of its own if the text were passed on
// whole.
TEST_F(MapCapture, OnlyTheGridsClauseReachesTheHost) {
    clause = std::string(kUtm) + "\nDrop Table Marks";
    grid.coordSys = clause.data();
    double x = 0, y = 0;
    Select(Point(500050, 4000050));
    int32_t result = ovdesk::GetPointFromMap(1, &x, &y);
    for (const std::string &statement : recording.statements)
        EXPECT_EQ(statement.find("Drop"), std::string::npos) << statement;
    // Both outcomes are accepted, reading the point or refusing the clause, but a refusal must be
    // 4 with this message.
    if (result != 0) {
        EXPECT_EQ(result, 4);
        EXPECT_EQ(messages.Joined(), "Error Getting ends of line");
    }
    // Without a clause: the step's own message.
    messages.Clear();
    // A cleared string still gives a valid pointer to a terminator, so the library sees an empty
    // clause and not a null one.
    clause.clear();
    grid.coordSys = clause.data();
    double x1, y1, x2, y2;
    Select(Line(500010, 4000010, 500020, 4000020));
    EXPECT_EQ(ovdesk::GetLineFromMap(1, &x1, &y1, &x2, &y2), 4);
    EXPECT_EQ(messages.Joined(), "Error Getting Bounds of Line");
}

} // namespace
