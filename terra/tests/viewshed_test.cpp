// Viewsheds over small generated terrains: the window, the classes and their colours, the
// earth-curvature limits, the complex method's heights and ramp, the metadata, the errors
// and the inputs as passed after every call; the gap filler and the pair search of the sweep.
#include "viewshed_sweep.h"

#include "terrain_fixture.h"
#include "file_bytes.h"

#include "ovwin/last_error.h"

#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

namespace {

using terratest::MetadataValue;
using terratest::OpenedGrid;

constexpr const char *kLongLat = "CoordSys Earth Projection 1, 104";
using terratest::kMetres;

// The radius is in metres whatever the grid's coordinates are, so on a longitude/latitude grid x
// and y are degrees while the radius stays a ground distance.
ViewshedPoint Point(double x, double y, double radius, int16_t method = 0, double eye = 2,
                    double offset = 0) {
    ViewshedPoint p;
    p.method = method;
    p.radiusUnits = kMetres;
    p.x = x;
    p.y = y;
    p.viewpointHeight = eye;
    p.offset = offset;
    p.radius = radius;
    return p;
}

// Counts the calls to Refuse, which cancels at the first one; set it to 0 before a run that checks
// it.
int32_t gCalls = 0;
int32_t Refuse(int32_t) {
    ++gCalls;
    return 0;
}

class Viewshed : public terratest::TerrainFixture {
protected:
    // 201 x 201 nodes of 100 m from (0, 20000): flat ground at 0 unless given.
    GridHeader *Plain(const std::string &name,
                      const std::function<float(int, int)> &height = [](int, int) { return 0.f; }) {
        return Terrain(name, 201, 201, 100, 0, 20000, height);
    }

    // Hands over pointers to the caller's own records, not to copies, so a field that a run fails
    // to put back shows up in the caller's vector.
    ApiErrorCode Run(GridHeader *grid, std::vector<ViewshedPoint> &points, const std::string &out,
                     uint16_t model = 0, ProgressCallback progress = nullptr) {
        std::vector<ViewshedPoint *> pointers;
        for (auto &p : points)
            pointers.push_back(&p);
        return ovViewShed(static_cast<uint16_t>(points.size()), pointers.data(), grid,
                          dir_.File(out + ".tab").c_str(), "viewshed", model, progress);
    }
};

// The record fields a run scales and must put back.
struct Snapshot {
    double xmin, xmax, ymin, ymax, cellSize, zMin, zMax;
    explicit Snapshot(const GridHeader &g)
        : xmin(g.xmin), xmax(g.xmax), ymin(g.ymin), ymax(g.ymax), cellSize(g.cellSize),
          zMin(g.numericInfo->zMin), zMax(g.numericInfo->zMax) {}
    bool operator==(const Snapshot &o) const {
        // The comparison is exact on purpose: a value scaled and then divided back could differ in
        // its last digit and would fail here.
        return xmin == o.xmin && xmax == o.xmax && ymin == o.ymin && ymax == o.ymax &&
               cellSize == o.cellSize && zMin == o.zMin && zMax == o.zMax;
    }
};

std::string Label(GridHeader *grid, int index, uint32_t *colour) {
    char label[256] = "";
    ClassDictItem item{};
    // The label is read into the local buffer, so the item must point at it before the call. When
    // the entry can't be read the result is "(none)" and the colour is left as it was.
    item.label = label;
    if (ovGetGRCDictItem(grid, index, &item) != 0)
        return "(none)";
    *colour = static_cast<uint32_t>(item.red | item.green << 8 | item.blue << 16);
    return label;
}

TEST_F(Viewshed, WindowAndClassesOfOnePoint) {
    // Nodes 0..1000 every 10 m, a wall at x = 550 higher than the eye.
    GridHeader *grid = Terrain("hill", 101, 101, 10, 0, 1000,
                               [](int c, int) { return c == 55 ? 30.f : 0.f; });
    ASSERT_NE(grid, nullptr);
    std::vector<ViewshedPoint> points = {Point(500, 500, 100)};
    ASSERT_EQ(Run(grid, points, "simple"), 0u);

    OpenedGrid out(dir_.File("simple.grc"));
    ASSERT_TRUE(out);
    // The window is one column wider to the east and one row deeper to the south than the circle's
    // box of 400 to 600: (610 - 400) / 10 + 1 = 22. The unary plus hands the macro a copy of the
    // field rather than a reference to it.
    EXPECT_EQ(+out->ncols, 22);
    EXPECT_EQ(+out->nrows, 22);
    EXPECT_DOUBLE_EQ(+out->xmin, 400);
    EXPECT_DOUBLE_EQ(+out->xmax, 610);
    EXPECT_DOUBLE_EQ(+out->ymin, 390);
    EXPECT_DOUBLE_EQ(+out->ymax, 600);
    ASSERT_NE(+out->classDictionary, nullptr);
    EXPECT_EQ(+out->classDictionary->classCount, 3);
    uint32_t colour = 0;
    EXPECT_EQ(Label(out.Get(), 1, &colour), "Invisible");
    EXPECT_EQ(colour, 0x0000FFu);
    EXPECT_EQ(Label(out.Get(), 2, &colour), "Visible");
    EXPECT_EQ(colour, 0x00FF00u);
    EXPECT_EQ(Label(out.Get(), 3, &colour), "View Point");
    EXPECT_EQ(colour, 0x808080u);

    // Window row 10 is y = 500; column 10 is x = 500.
    const std::vector<uint16_t> row = out.ClassRow(10);
    EXPECT_EQ(row[10], 3);    // the view point
    EXPECT_EQ(row[12], 2);    // x = 520, before the wall
    EXPECT_EQ(row[15], 2);    // the wall itself
    // The line from the eye at 2 m over the 30 m wall, 50 m away, has climbed to 2 + 28 x 80 / 50
    // = 46.8 m here, far above the ground.
    EXPECT_EQ(row[18], 1);    // x = 580, behind it
    EXPECT_EQ(row[0], 2);     // x = 400, open ground to the west
}

TEST_F(Viewshed, FlatGroundAndTheEarthsCurvature) {
    GridHeader *grid = Plain("flat");
    ASSERT_NE(grid, nullptr);
    // A 2 m eye on a sphere of 6371 km sees flat ground to about sqrt(2 x 6371000 x 2) = 5048 m,
    // and to about 5829 m with 4/3 of that radius. The limits leave a 300 m band around each
    // horizon unchecked; model 0 has no horizon on this plane grid.
    const struct {
        uint16_t model;
        double seenTo, hiddenFrom;
    } cases[] = {{0, 9800, 1e9}, {1, 4900, 5200}, {2, 5700, 6000}};
    for (const auto &c : cases) {
        std::vector<ViewshedPoint> points = {Point(10000, 10000, 10000)};
        const std::string name = "flat" + std::to_string(c.model);
        ASSERT_EQ(Run(grid, points, name, c.model), 0u) << c.model;
        OpenedGrid out(dir_.File(name + ".grc"));
        ASSERT_TRUE(out);
        ASSERT_EQ(+out->ncols, 201);
        int invisible = 0;
        for (int r = 0; r < 201; ++r) {
            const std::vector<uint16_t> row = out.ClassRow(r);
            for (int col = 0; col < 201; ++col) {
                // The point is the centre of the grid, so the distance is the same whether rows
                // are counted from the north or the south.
                const double d = std::hypot(col * 100.0 - 10000, r * 100.0 - 10000);
                invisible += row[col] == 1;
                // Distance 0 is left out because that node has the view point's own class. The
                // bound of 9899 keeps the nodes near the rim of the 10000 m circle out of the
                // check.
                if (d > 0 && d < std::min(c.seenTo, 9899.0)) {
                    ASSERT_EQ(row[col], 2) << c.model << " at " << col << ", " << r;
                }
                if (d >= c.hiddenFrom && d < 9899.0) {
                    ASSERT_EQ(row[col], 1) << c.model << " at " << col << ", " << r;
                }
            }
        }
        // Without curvature no node at all may be invisible, and this count also takes in the rim
        // and the corners outside the circle.
        if (c.model == 0) {
            EXPECT_EQ(invisible, 0);
        }
        // Along the axis: seen up to the limit, hidden from just beyond it.
        const std::vector<uint16_t> axis = out.ClassRow(100);
        // The loop above stops short of the limit itself; this looks at the node exactly on it,
        // column 149 for 4900 m in model 1.
        EXPECT_EQ(axis[100 + static_cast<int>(std::min(c.seenTo, 9800.0) / 100)], 2) << c.model;
        if (c.model != 0) {
            EXPECT_EQ(axis[100 + static_cast<int>(c.hiddenFrom / 100)], 1) << c.model;
        }
    }
}

TEST_F(Viewshed, ComplexMethodHeightsAndRamp) {
    GridHeader *flat = Plain("flat");
    // The same ground with a wall 10 m high at x = 12000.
    GridHeader *walled = Plain("walled", [](int c, int) { return c == 120 ? 10.f : 0.f; });
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(walled, nullptr);

    // Method 1 stores how far the sight line can drop before the node is lost, as a positive
    // height, or how far the node lies below the line, as a negative one.
    std::vector<ViewshedPoint> points = {Point(10000, 10000, 10000, 1)};
    ASSERT_EQ(Run(flat, points, "heights"), 0u);
    {
        OpenedGrid out(dir_.File("heights.grd"));
        ASSERT_TRUE(out);
        EXPECT_EQ(+out->gridType, OV_GRID_NUMERIC);
        EXPECT_TRUE(+out->displayFlags & OV_DISPLAY_NEAREST_CORNER);
        const NumericGridInfo &info = *out->numericInfo;
        EXPECT_EQ(+info.zUnitsCode, kMetres);
        ASSERT_EQ(+info.inflectionCount, 4);
        const ColourInflection stops[4] = {info.inflections[0], info.inflections[1],
                                           info.inflections[2], info.inflections[3]};
        // The two middle stops sit just either side of 0, so the ramp jumps from red to green
        // there instead of blending: hidden ground is dark red to red, seen ground green to dark
        // green.
        EXPECT_FLOAT_EQ(+stops[0].value, static_cast<float>(+info.zMin));
        EXPECT_FLOAT_EQ(+stops[1].value, -0.0001f);
        EXPECT_FLOAT_EQ(+stops[2].value, 0.0001f);
        EXPECT_FLOAT_EQ(+stops[3].value, static_cast<float>(+info.zMax));
        const uint8_t rgb[4][3] = {{128, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 128, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(stops[i].red == rgb[i][0] && stops[i].green == rgb[i][1] &&
                        stops[i].blue == rgb[i][2])
                << i;
        }
        for (int r = 0; r < 201; ++r) {
            const std::vector<float> row = out.Row(r);
            // On flat ground without curvature nothing blocks the view, so each node inside the
            // circle holds the full eye height of 2 m.
            for (int c = 0; c < 201; ++c)
                if (std::hypot(c * 100.0 - 10000, r * 100.0 - 10000) < 9899.0) {
                    ASSERT_NEAR(row[c], 2.0, out.Tolerance()) << c << ", " << r;
                }
        }
    }

    ASSERT_EQ(Run(walled, points, "behind"), 0u);
    OpenedGrid out(dir_.File("behind.grd"));
    ASSERT_TRUE(out);
    const std::vector<float> axis = out.Row(100);
    EXPECT_NEAR(axis[110], 2.0, out.Tolerance()); // before the wall: the whole eye height
    // Behind it the sight line over the wall's top, 2 + 5000 x 8 / 2000 m, lies above the
    // ground 5 km out.
    EXPECT_NEAR(axis[150], -22.0, out.Tolerance());
    // The shadow starts right behind the wall: column 121 is 2100 m out, where the line is 2 +
    // 2100 x 8 / 2000 = 10.4 m up. Column 200, on the circle's edge, is left out.
    for (int c = 121; c <= 199; ++c) {
        EXPECT_LT(axis[c], 0) << c;
    }
}

TEST_F(Viewshed, TwoPointsCountTheirViews) {
    // A wall at x = 100 hides the ground west of it from the western point; the eastern
    // point's radius does not reach there.
    GridHeader *grid = Terrain("two", 101, 101, 10, 0, 1000,
                               [](int c, int) { return c == 10 ? 40.f : 0.f; });
    ASSERT_NE(grid, nullptr);
    std::vector<ViewshedPoint> points = {Point(300, 500, 300), Point(700, 500, 300)};
    ASSERT_EQ(Run(grid, points, "two"), 0u);
    OpenedGrid out(dir_.File("two.grc"));
    ASSERT_TRUE(out);
    // Two points can give a node 0, 1 or 2 views, and the view points have a class of their own,
    // hence four. A node seen by n points gets class n + 1.
    ASSERT_EQ(+out->classDictionary->classCount, 4);
    uint32_t colour = 0;
    // Three colours of the ramp whose stops lie at 0, 1, 1, 2, 3: the first three stops
    // share the first colour, so yellow, orange and red.
    EXPECT_EQ(Label(out.Get(), 1, &colour), "NumVisible 0");
    EXPECT_EQ(colour, 0x00FFFFu);
    EXPECT_EQ(Label(out.Get(), 2, &colour), "NumVisible 1");
    EXPECT_EQ(colour, 0x0080FFu);
    EXPECT_EQ(Label(out.Get(), 3, &colour), "NumVisible 2");
    EXPECT_EQ(colour, 0x0000FFu);
    EXPECT_EQ(Label(out.Get(), 4, &colour), "View Point");
    EXPECT_EQ(colour, 0x808080u);

    ASSERT_DOUBLE_EQ(+out->xmin, 0);
    // The row is worked out from the window's north edge, since the window does not start at the
    // grid's own first row.
    const std::vector<uint16_t> row = out.ClassRow(static_cast<int>((out->ymax - 500) / 10));
    EXPECT_EQ(row[5], 1);  // x = 50: behind the wall, outside the eastern radius
    EXPECT_EQ(row[25], 2); // x = 250: the western point only
    EXPECT_EQ(row[50], 3); // x = 500: both
    // A view point's class replaces the count of views at its node.
    EXPECT_EQ(row[30], 4); // the view points
    EXPECT_EQ(row[70], 4);
}

TEST_F(Viewshed, MetadataOfASimpleRun) {
    GridHeader *grid = Plain("flat");
    ASSERT_NE(grid, nullptr);
    // The height and offset are fractions and differ from each other, so a swapped or truncated
    // value would show in the metadata.
    std::vector<ViewshedPoint> points = {Point(10000, 10000, 1000, 0, 2.5, 0.5)};
    ASSERT_EQ(Run(grid, points, "meta", 1), 0u);
    const std::string tab = terratest::ReadFile(dir_.File("meta.tab"));
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Creation Method"), "ViewShed (3.0)");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Source File"), std::string(+grid->path));
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Created By"), "tester");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Viewshed\\Viewshed Type"), "Simple");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Viewshed\\View Point number"), "1");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Viewshed\\Earth Curvature Influence"),
              "Normal Earth Curvature Correction");
    EXPECT_EQ(MetadataValue(tab, "View Point1"), " (    10000.000000 ,    10000.000000 )");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Viewshed\\View Point Height1"), "        2.500000 ");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Viewshed\\Viewshed  Offset1"), "        0.500000 ");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Viewshed\\Viewing Radius1"), "     1000.000000 ");
    // In the order written.
    size_t at = 0;
    // Each search starts where the previous key was found, so a key that was written too early is
    // not found and fails the test.
    for (const char *key : {"Creation Method", "Source File", "\\Ov\\Date", "Created By",
                            "Viewshed Type", "View Point number", "Earth Curvature",
                            "\"View Point1\"", "View Point Height1", "Offset1", "Radius1"}) {
        const size_t found = tab.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }

    // A complex run names its type and no point count.
    points[0].method = 1;
    ASSERT_EQ(Run(grid, points, "meta2", 2), 0u);
    const std::string tab2 = terratest::ReadFile(dir_.File("meta2.tab"));
    EXPECT_EQ(MetadataValue(tab2, "\\Ov\\Viewshed\\Viewshed Type"), "Complex");
    EXPECT_EQ(MetadataValue(tab2, "\\Ov\\Viewshed\\View Point number"), "(none)");
    EXPECT_EQ(MetadataValue(tab2, "\\Ov\\Viewshed\\Earth Curvature Influence"),
              "4/3 Earth Radius Curvature Correction");
}

TEST_F(Viewshed, RefusalsLeaveNoOutputAndTheInputsAsPassed) {
    // The null node at column 20, row 20 is x = 200, y = 1000 - 200 = 800, where a view point is
    // placed further down.
    GridHeader *grid = Terrain("dem", 101, 101, 10, 0, 1000, [](int c, int r) {
        return c == 20 && r == 20 ? terratest::kNullCell : static_cast<float>(c % 7);
    });
    GridHeader *classes = Classified("classes", 0, 20, 10, {"a"}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(classes, nullptr);
    const Snapshot before(*grid);
    // The position lies off the nodes, so a run that moved the caller's point to the nearest node
    // would be noticed.
    const ViewshedPoint passed = Point(500.25, 499.5, 120, 0, 3, 1);

    std::vector<ViewshedPoint> points = {passed};
    // Covers the grid's scaled fields, the whole point record, the closed handle and the missing
    // output. It compares against the original point, so a test must undo its own change to the
    // record before calling it.
    auto unchanged = [&] {
        EXPECT_TRUE(Snapshot(*grid) == before);
        EXPECT_EQ(std::memcmp(&points[0], &passed, sizeof passed), 0);
        EXPECT_EQ(+grid->fileHandle, 0);
        EXPECT_FALSE(Exists("out.grc") || Exists("out.grd") || Exists("out.tab"));
    };

    EXPECT_EQ(Run(classes, points, "out"), 0x20000051u);
    // A refusal is reported twice, as the return value and as the last error, with the same code.
    EXPECT_EQ(win::GetLastError(), 0x20000051u);
    unchanged();

    grid->numericInfo->zUnitsCode = 65;
    EXPECT_EQ(Run(grid, points, "out"), 0x28041178u);
    EXPECT_EQ(win::GetLastError(), 0x28041178u);
    grid->numericInfo->zUnitsCode = kMetres;
    points[0].radiusUnits = 13; // degrees
    EXPECT_EQ(Run(grid, points, "out"), 0x2800D178u);
    points[0].radiusUnits = kMetres;
    unchanged();

    gCalls = 0;
    // The handle is opened beforehand so that the check for 0 in unchanged has something to prove.
    ASSERT_EQ(ovFastAccess(grid, 1), 0u); // a kept handle, closed by the call
    ASSERT_GT(+grid->fileHandle, 2);
    EXPECT_EQ(Run(grid, points, "out", 1, Refuse), 256u);
    // The first 0 from the callback ends the run; it is not asked again.
    EXPECT_EQ(gCalls, 1);
    unchanged();

    // The first point is valid and only the second stands on the null node, so one good point does
    // not save the run.
    std::vector<ViewshedPoint> onNull = {passed, Point(200, 800, 100)};
    onNull[0].method = 1;
    EXPECT_EQ(Run(grid, onNull, "out"), 300u);
    EXPECT_TRUE(Snapshot(*grid) == before);
    EXPECT_DOUBLE_EQ(+onNull[1].x, 200);
    EXPECT_FALSE(Exists("out.grd") || Exists("out.tab"));

    // Models run from 0 to 2; an unknown model and a null list of points share one code.
    EXPECT_EQ(Run(grid, points, "out", 3), 0x2000016Eu);
    EXPECT_EQ(ovViewShed(1, nullptr, grid, dir_.File("out.tab").c_str(), "", 0, nullptr),
              0x2000016Eu);

    // A run that succeeds puts everything back as well.
    ASSERT_EQ(Run(grid, points, "out", 1), 0u);
    EXPECT_TRUE(Snapshot(*grid) == before);
    EXPECT_EQ(std::memcmp(&points[0], &passed, sizeof passed), 0);
}

TEST_F(Viewshed, HostFormTakesTheGridsZUnitsForTheRadius) {
    GridHeader *grid = Terrain("hill", 101, 101, 10, 0, 1000, [](int, int) { return 0.f; });
    ASSERT_NE(grid, nullptr);
    ViewshedPoint records[1] = {Point(500, 500, 100)};
    records[0].radiusUnits = 64; // not a length; replaced by the grid's metres
    // This form takes the records themselves in one array instead of pointers to them. The unit
    // code it replaces for the run must be back afterwards. The 22 columns are the window of the
    // same 100 m radius in the first test.
    ASSERT_EQ(MBViewShed(1, records, grid, dir_.File("mb.tab").c_str(), "mb", 0, nullptr), 0u);
    EXPECT_EQ(+records[0].radiusUnits, 64);
    OpenedGrid out(dir_.File("mb.grc"));
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->ncols, 22);
    // Uses the same records again, with their odd unit code still in place.
    EXPECT_EQ(VBViewShedStdCall(1, records, grid, dir_.File("vb.tab").c_str(), "vb", 0, nullptr),
              0u);
}

TEST_F(Viewshed, GeographicGridOnTheSphere) {
    // 0.001 degree cells near the equator, about 111 m.
    GridHeader *grid = Terrain("geo", 201, 201, 0.001, 10, 0.1, [](int, int) { return 0.f; },
                               kLongLat);
    ASSERT_NE(grid, nullptr);
    const Snapshot before(*grid);
    // Both models must give the same horizon here: on a geographic grid model 0 does not mean flat
    // ground.
    for (uint16_t model : {0, 1}) {
        std::vector<ViewshedPoint> points = {Point(10.1, 0, 9000)};
        const std::string name = "geo" + std::to_string(model);
        ASSERT_EQ(Run(grid, points, name, model), 0u) << model;
        EXPECT_TRUE(Snapshot(*grid) == before);
        OpenedGrid out(dir_.File(name + ".grc"));
        ASSERT_TRUE(out);
        // Degrees such as 0.001 are not exact in binary, so the quotient is rounded; truncating
        // could land one row or column off.
        const int centreRow = static_cast<int>(std::lround((out->ymax - 0) / 0.001));
        const int centreCol = static_cast<int>(std::lround((10.1 - out->xmin) / 0.001));
        const std::vector<uint16_t> row = out.ClassRow(centreRow);
        // The horizon of a 2 m eye lies about 5 km out, 45 cells; model 0 uses the normal earth.
        EXPECT_EQ(row[centreCol + 40], 2) << model;
        EXPECT_EQ(row[centreCol - 40], 2) << model;
        // 50 cells are about 5.5 km, past the horizon yet well inside the 9000 m radius, so the
        // node is hidden and not merely out of range.
        EXPECT_EQ(row[centreCol + 50], 1) << model;
        EXPECT_EQ(row[centreCol - 60], 1) << model;
        EXPECT_EQ(out.ClassRow(centreRow - 40)[centreCol], 2) << model;
        EXPECT_EQ(out.ClassRow(centreRow + 55)[centreCol], 1) << model;
    }
}

// Several view points are swept on several threads: the grid, its .tab (apart from the date),
// the code and every progress value are those of one thread, for both methods, on the
// sphere, for a cancel among the points and for a point on a null cell.
std::vector<int32_t> gProgress;
// The number of the call, counted from 1, that Log answers with a cancel; -1 never matches, so the
// run goes to its end.
int32_t gStopAt = -1;
// The call number is the length of the list, so the list must be emptied before each run.
int32_t Log(int32_t percent) {
    gProgress.push_back(percent);
    return static_cast<int32_t>(gProgress.size()) == gStopAt ? 0 : 1;
}

// The date line can differ between two otherwise equal runs and would spoil a comparison of the
// text.
std::string WithoutDate(const std::string &tab) {
    std::string kept, line;
    std::istringstream in(tab);
    while (std::getline(in, line))
        if (line.find("\\Ov\\Date") == std::string::npos)
            kept += line + "\n";
    return kept;
}

TEST_F(Viewshed, AnyNumberOfThreadsGivesTheOneThreadGridCodeAndProgress) {
    std::mt19937 random(5);
    std::vector<float> bumps(121 * 121);
    // The bumps are drawn once and stored, so the plane and the spherical grid get the same
    // terrain.
    for (float &b : bumps)
        b = std::uniform_real_distribution<float>(0, 6)(random);
    auto hills = [&](int c, int r) {
        // Columns 91 to 95 of rows 21 to 25 are a null patch, the target of the case with a point
        // on a null cell.
        if (c > 90 && c < 96 && r > 20 && r < 26)
            return terratest::kNullCell;
        return static_cast<float>(30 * std::sin(c / 9.0) * std::cos(r / 13.0)) +
               bumps[static_cast<size_t>(r) * 121 + c];
    };
    GridHeader *plane = Terrain("hills", 121, 121, 10, 0, 1200, hills);
    GridHeader *sphere = Terrain("globe", 121, 121, 0.001, 10, 0.1, hills, kLongLat);
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(sphere, nullptr);
    struct Case {
        const char *what;
        bool geographic;
        int16_t method;
        int32_t stopAt;
        bool onNull;
    };
    const Case cases[] = {
        {"simple", false, 0, -1, false},
        {"complex", false, 1, -1, false},
        {"complex on the sphere", true, 1, -1, false},
        {"simple on the sphere", true, 0, -1, false},
        {"cancelled among the points", false, 0, 40, false},
        {"a point on a null cell", false, 1, -1, true},
    };
    struct Outcome {
        ApiErrorCode code;
        std::vector<int32_t> progress;
        std::string files;
        bool operator==(const Outcome &) const = default;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double cell = c.geographic ? 0.001 : 10, x0 = c.geographic ? 10 : 0;
        const double y0 = c.geographic ? 0.1 - 120 * 0.001 : 0;
        const double metres = c.geographic ? 111.0 : 1.0;
        std::vector<ViewshedPoint> points;
        const int spots[][2] = {{20, 30}, {60, 60}, {100, 15}, {35, 90}, {80, 100}, {10, 110},
                                {110, 70}};
        // Radius, eye height and offset vary from point to point, so the sweeps differ in size.
        // Spot 20, 30 on the plane gets 250 + 800 % 300 = 450 m, an eye of 2 + 30 % 5 = 2 and an
        // offset of 20 % 3 = 2.
        for (const auto &spot : spots)
            points.push_back(Point(x0 + spot[0] * cell, y0 + spot[1] * cell,
                                   (250 + 40 * spot[0] % 300) * metres / (c.geographic ? 1 : 1),
                                   c.method, 2 + spot[1] % 5, spot[0] % 3));
        // The bad point goes in the middle, after four good ones. Rows count from the north but y0
        // is the south edge, so row 23 is 120 - 23 steps up.
        if (c.onNull)
            points.insert(points.begin() + 4,
                          Point(x0 + 93 * cell, y0 + (120 - 23) * cell, 200 * metres, c.method));
        auto run = [&](const char *threads) {
            // Output of the previous run is removed first, or a run that wrote nothing could be
            // matched against old files.
            for (const char *ext : {".tab", ".grd", ".grc"})
                std::filesystem::remove(dir_.File(std::string("many") + ext));
            if (threads)
                setenv("OVRELLE_THREADS", threads, 1);
            else
                unsetenv("OVRELLE_THREADS");
            gProgress.clear();
            gStopAt = c.stopAt;
            Outcome o;
            o.code = Run(c.geographic ? sphere : plane, points, "many", 1, Log);
            // The variable belongs to the whole process, so it is cleared again before the next
            // run or test.
            unsetenv("OVRELLE_THREADS");
            o.progress = gProgress;
            o.files = WithoutDate(ovtest::ReadFile(dir_.File("many.tab"))) + "|" +
                      ovtest::ReadFile(dir_.File(c.method == 1 ? "many.grd" : "many.grc"));
            return o;
        };
        const Outcome one = run("1");
        // Success is expected exactly when the case neither cancels nor has a point on a null
        // cell.
        EXPECT_EQ(one.code == 0, c.stopAt < 0 && !c.onNull) << std::hex << one.code;
        if (one.code == 0) {
            // Two empty results would also be equal, so the baseline must hold more than one byte
            // per node. More than 90 progress calls mean that the cancel at call 40 falls in
            // mid-run.
            EXPECT_GT(one.files.size(), 121u * 121u);
            EXPECT_GT(one.progress.size(), 90u);
        }
        // The cast is needed because a bare nullptr has a type of its own and the list's element
        // type could not be deduced. Null leaves the variable unset, so the library picks the
        // thread count.
        for (const char *threads : {"2", "3", static_cast<const char *>(nullptr)}) {
            SCOPED_TRACE(threads ? threads : "unset");
            EXPECT_TRUE(run(threads) == one);
        }
    }
}

// ---- The sweep's parts -------------------------------------------------------------------

TEST(ViewshedGaps, FillNullsWithFiveValuedNeighbours) {
    // Centre of the left block: five valued neighbours; of the right block: four.
    std::vector<uint16_t> classes = {2, 3, 2, 0, 2, 2, 0, //
                                     2, 0, 0, 0, 2, 0, 0, //
                                     3, 0, 0, 0, 2, 0, 0};
    // The arguments are 7 columns, 3 rows and the least number of valued neighbours that fills a
    // gap.
    terra::FillClassGaps(&classes, 7, 3, 5);
    EXPECT_EQ(classes[8], 2);  // (2 + 3 + 2 + 2 + 3) / 5, truncated
    EXPECT_EQ(classes[12], 0); // 2, 2, 2, 2 around it
    EXPECT_EQ(classes[3], 0);  // three valued neighbours (one filled before it comes later)

    const float n = terra::kNoSightValue;
    std::vector<float> heights = {1, 2, -1, n, 1, 1, n, //
                                  -2, n, -3, n, 1, n, n, //
                                  n, n, n, n, 1, n, n};
    terra::FillHeightGaps(&heights, 7, 3, 5);
    // The larger group alone is averaged: (-1 - 2 - 3) / 3 = -2. The mean of all five would be
    // -0.6.
    EXPECT_FLOAT_EQ(heights[8], -2);  // three below 0 against two above
    EXPECT_EQ(heights[12], n);        // four
    std::vector<float> tie = {1, 3, -1, -1, n, n, n, n, n};
    // The threshold drops to 4 here, since a tie needs an even number of neighbours.
    terra::FillHeightGaps(&tie, 3, 3, 4);
    EXPECT_FLOAT_EQ(tie[4], -1); // a tie goes to the group below 0
}

// The literal search over every stored pair.
bool LiteralReach(const std::vector<std::pair<float, float>> &pairs, double x, double y,
                  double *reach) {
    bool any = false;
    for (const auto &[height, distance] : pairs) {
        if (static_cast<double>(distance) == x)
            continue;
        // The line from the target through the pair, carried back to distance 0: the height an eye
        // needs there to see over that pair. The largest such height decides. A pair at the
        // target's own distance is skipped above because it would divide by zero.
        const double r = y + (height - y) * x / (x - distance);
        // The first pair that counts overwrites whatever the caller left in reach; if none counts,
        // reach is untouched and the result is false.
        if (!any || r > *reach)
            *reach = r;
        any = true;
    }
    return any;
}

TEST(ViewshedPairs, HullSearchAgreesWithEveryPair) {
    std::mt19937 random(7);
    std::normal_distribution<double> step(0, 4);
    for (int line = 0; line < 200; ++line) {
        terra::SightPairs pairs;
        std::vector<std::pair<float, float>> literal;
        double ground = 100;
        const double dstep = 10 + line % 7;
        // A profile walked sample by sample as the flat sweep stores it, with the
        // out-of-order first pair of the geographic geometry in every third line.
        for (int j = 1; j < 400; ++j) {
            const double d = j * dstep;
            const double zt = ground + step(random);
            double got = 0, want = 0;
            // The question comes before the sample is added, so a target is weighed only against
            // earlier samples. At the first sample both searches are empty and must say so.
            const bool has = pairs.HighestReach(d, zt, &got);
            ASSERT_EQ(has, LiteralReach(literal, d, zt, &want));
            if (has) {
                // The allowance grows with the value, 0.02 at a height of 200, but does not fall
                // below 1e-4 for heights near 0.
                ASSERT_NEAR(got, want, 1e-4 * std::max(1.0, std::fabs(want)))
                    << "line " << line << " sample " << j;
            }
            float distance = static_cast<float>(d - dstep);
            if (line % 3 == 0 && j == 1)
                distance = static_cast<float>(dstep + 0.5); // ahead of the next pair
            // Both stores get the same values rounded to float, so a difference can come only from
            // the search itself.
            pairs.Add(static_cast<float>(ground), distance);
            literal.emplace_back(static_cast<float>(ground), distance);
            // A rise of 60 after every 50 samples puts new high ground in the profile, which makes
            // earlier pairs lose their say.
            ground = zt + (j % 50 == 0 ? 60 : 0);
        }
    }
    // A pair beyond the target is weighed as it stands.
    terra::SightPairs pairs;
    pairs.Add(5, 0);
    pairs.Add(9, 30);
    double got = 0, want = 0;
    // The pair at 0 gives 1 + 4 x 20 / 20 = 5 and the one at 30 gives 1 + 8 x 20 / (20 - 30) =
    // -15, so the result is 5.
    ASSERT_TRUE(pairs.HighestReach(20, 1, &got));
    ASSERT_TRUE(LiteralReach({{5.f, 0.f}, {9.f, 30.f}}, 20, 1, &want));
    EXPECT_DOUBLE_EQ(got, want);
    // Pairs at the target's own distance do not count.
    terra::SightPairs same;
    same.Add(5, 20);
    EXPECT_FALSE(same.HighestReach(20, 1, &got));
}

} // namespace
