// Host tables on disk: what Close, Drop, Commit and Alter leave behind, damaged files, and
// number texts under another local format.
#include "host_test_support.h"

#include "ovwin/message_box.h"

using namespace hosttest;

namespace {

class TablesTest : public HostTest {};

bool Exists(const std::string &p) {
    return std::filesystem::exists(p);
}

TEST_F(TablesTest, DropDeletesTheFilesOfABaseTableAndNothingOfAQuery) {
    OpenPoints();
    Do("select * from pts where Count > 10 into ovQuery noselect");
    Do("Drop Table ovQuery");
    EXPECT_TRUE(Exists(dir / "pts.tab"));
    EXPECT_TRUE(Exists(dir / "pts.map"));
    EXPECT_TRUE(Exists(dir / "pts.dat"));
    EXPECT_EQ(Eval("TableInfo(pts,8)"), "5");
    EXPECT_EQ(Eval("NumTables()"), "1");
}

// A table opened by a path relative to the working folder is known by its whole path, so
// that a file beside it can be named from TableInfo.
TEST_F(TablesTest, RelativePathIsKnownByTheWholePath) {
    OpenPoints();
    Do("Close Table pts");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    std::string error;
    int rc = app->Do("Open Table \"./sub/../pts\"", &error);
    std::filesystem::current_path(before);
    ASSERT_EQ(rc, 0) << error;
    std::string whole = (std::filesystem::path(dir.Path()) / "pts.tab").lexically_normal().string();
    EXPECT_EQ(Eval("TableInfo(pts,19)"), whole);
    EXPECT_EQ(Eval("PathToDirectory$(TableInfo(pts,19))"),
              (std::filesystem::path(dir.Path()).lexically_normal() / "").string());
}

TEST_F(TablesTest, DropOfTheBaseTable) {
    OpenPoints();
    WriteText(dir / "pts.id", "");
    WriteText(dir / "pts.ind", "");
    WriteText(dir / "pts.txt", "kept");
    Do("Drop Table pts");
    for (const char *ext : {".tab", ".map", ".dat", ".id", ".ind"})
        EXPECT_FALSE(Exists(dir / (std::string("pts") + ext))) << ext;
    EXPECT_TRUE(Exists(dir / "pts.txt"));
    EXPECT_EQ(Eval("NumTables()"), "0");
}

TEST_F(TablesTest, CloseReleasesTheFilesForTheTableLibrary) {
    OpenPoints();
    Do("Insert Into pts (Name, Value, Count) Values (\"P6\", 9, 60)");
    Do("Set ProgressBars off Commit Table pts Set ProgressBars on");
    // A library writes the committed table while the host has it open.
    TableHandle h = TableOpen((dir / "pts.tab").c_str(), kTableModeReadWrite);
    ASSERT_NE(h, 0) << TableLastError();
    int32_t rows = 0;
    TableRowCount(h, &rows);
    EXPECT_EQ(rows, 6);
    EXPECT_TRUE(TableAppendRow(h, "\"P7\"\t10\t70\t0", nullptr, nullptr));
    EXPECT_TRUE(TableClose(h));
    Do("Close Table pts");
    Do("Open Table \"%D/pts.tab\"");
    EXPECT_EQ(Eval("TableInfo(pts,8)"), "7");
    Do("Fetch rec 7 from pts");
    EXPECT_EQ(Eval("pts.Name + \" \" + Str$(pts.Count)"), "P7 70");
}

TEST_F(TablesTest, AlterTableIsOnDiskWhenItReturns) {
    OpenPoints();
    Do("Alter Table \"pts\" ( add g1 Float ) Interactive");
    TableHandle h = TableOpen((dir / "pts.tab").c_str(), kTableModeRead);
    ASSERT_NE(h, 0);
    EXPECT_EQ(TableColumnCount(h, nullptr), 5);
    TableClose(h);
}

TEST_F(TablesTest, TextObjectsAreCommittedWithTheirFontAngleAndAnchor) {
    OpenPoints();
    Do("Map From pts Set Map Layer 1 Editable On Set CoordSys Table pts Dim atext as object");
    Do("Set Style Font (\"Courier New\",1,12,255,16777215)");
    Do("atext = CreateText(FrontWindow(), 500100, 1000, \"say \"\"hi\"\"\", 30, 5, 0)");
    Do("Insert into pts(obj) Values(atext)");
    Do("Commit Table pts");
    EXPECT_EQ(Eval("TableInfo(pts,9)"), "F");
    EXPECT_NE(ReadText(dir / "pts.map").find("Text \"say \"\"hi\"\"\""), std::string::npos);
    Do("Close Table pts");
    Do("Open Table \"" + dir / "pts.tab" + "\"");
    Do("Fetch Last From pts");
    EXPECT_EQ(Eval("str$(pts.obj)"), "Text");
    EXPECT_EQ(Eval("ObjectInfo(pts.obj, 3)"), "say \"hi\"");
    EXPECT_EQ(Eval("ObjectInfo(pts.obj, 2)"), "Font (\"Courier New\",1,12,255,16777215)");
    EXPECT_EQ(Eval("ObjectGeography(pts.obj, 5)"), "500100");
    EXPECT_EQ(Eval("ObjectGeography(pts.obj, 6)"), "1000");
}

TEST_F(TablesTest, DamagedTablesAreRefusedWithTheHostsText) {
    WritePointTable(dir / "good.tab", kUtm15, FivePoints());
    std::string tab = ReadText(dir / "good.tab");
    std::string map = ReadText(dir / "good.map");
    // Every prefix of the definition and of the objects file.
    for (size_t n = 0; n < tab.size(); n += 7) {
        WriteText(dir / "bad.tab", Replace(tab.substr(0, n), "good.", "bad."));
        WriteText(dir / "bad.map", map);
        WriteText(dir / "bad.dat", ReadText(dir / "good.dat"));
        std::string error;
        if (app->Do(P("Open Table \"%D/bad.tab\""), &error) == 0) {
            Do("Close Table bad");
            continue;
        }
        EXPECT_FALSE(error.empty());
    }
    for (size_t n = 0; n + 1 < map.size(); n += 11) {
        WriteText(dir / "bad.tab", Replace(tab, "good.", "bad."));
        WriteText(dir / "bad.map", map.substr(0, n));
        std::string error;
        EXPECT_NE(app->Do(P("Open Table \"%D/bad.tab\""), &error), 0) << n;
        EXPECT_NE(error.find("bad.tab"), std::string::npos) << error;
    }
    EXPECT_EQ(Eval("NumTables()"), "0");
}

// A delimited text file opens as a read-only table: the header names the columns, numeric
// columns are Float and the others Char; quotes may hold the delimiter.
TEST_F(TablesTest, DelimitedTextOpensAsATableOfTypedColumns) {
    struct Case {
        const char *name, *text;
    } cases[] = {
        {"comma.csv", "Name,Lon,Lat,Height\r\n\"A, north\",2.35,48.85,35\r\n\r\nB,2.5,48.9,\r\n"},
        {"semi.txt", "Name;Lon;Lat;Height\n\"A; north\";2.35;48.85;35\nB;2.5;48.9;\n"},
        {"tab.csv", "Name\tLon\tLat\tHeight\nA; north\t2.35\t48.85\t35\nB\t2.5\t48.9\t\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir / c.name, c.text);
        Do(std::string("Open Table \"%D/") + c.name + "\"");
        const std::string t = Eval("TableInfo(0, 1)");
        EXPECT_EQ(Eval("TableInfo(" + t + ", 4)"), "4");
        EXPECT_EQ(Eval("TableInfo(" + t + ", 8)"), "2");
        EXPECT_EQ(Eval("TableInfo(" + t + ", 5)"), "F");
        EXPECT_EQ(Eval("TableInfo(" + t + ", 6)"), "T");
        EXPECT_EQ(Eval("ColumnInfo(" + t + ", \"Name\", 3)"), std::to_string(kColumnChar));
        EXPECT_EQ(Eval("ColumnInfo(" + t + ", \"Lon\", 3)"), std::to_string(kColumnFloat));
        EXPECT_EQ(Eval("ColumnInfo(" + t + ", \"Height\", 3)"), std::to_string(kColumnFloat));
        Do("Fetch First From " + t);
        EXPECT_NE(Eval(t + ".Name").find("north"), std::string::npos);
        EXPECT_EQ(Eval(t + ".Lat"), "48.85");
        // A text table is never written in place.
        EXPECT_NE(DoFails("Drop Table " + t).find("read-only"), std::string::npos);
        Do("Close Table " + t);
        EXPECT_TRUE(Exists(dir / c.name));
    }
    // Header fields that are no identifiers, twice the same name, an empty one.
    WriteText(dir / "names.csv", "1st col,x,X,,y (m)\n1,2,3,4,5\n");
    Do("Open Table \"%D/names.csv\"");
    EXPECT_EQ(Eval("ColumnInfo(names, \"COL1\", 1)"), "_1st_col");
    EXPECT_EQ(Eval("ColumnInfo(names, \"COL3\", 1)"), "X_2");
    EXPECT_EQ(Eval("ColumnInfo(names, \"COL4\", 1)"), "Col4");
    EXPECT_EQ(Eval("ColumnInfo(names, \"COL5\", 1)"), "y__m_");
}

// A column that would be numeric but for a few fields opens as text, and the user is told which
// field kept it so: its line in the file and its column. A table without such a field, or a
// column of words, opens without a word.
TEST_F(TablesTest, ATextTableNamesTheFieldThatKeepsAColumnFromNumbers) {
    std::vector<std::string> boxes;
    win::MessageBoxHook previous = win::SetMessageBoxHook(
        [&](void *, const std::string &text, const std::string &, unsigned type) {
            boxes.push_back(text);
            EXPECT_EQ(type & win::MB_ICONMASK, win::MB_ICONINFORMATION);
            return win::IDOK;
        });
    std::string bad = "x,y,z,label\n", good = bad;
    for (int line = 2; line <= 60; ++line) {
        std::string row = std::to_string(line) + ".5," + std::to_string(2 * line) + ",";
        bad += row +
               (line == 51   ? "abc"
                : line == 55 ? "n/a"
                             : std::to_string(line % 7)) +
               ",site " + std::to_string(line) + "\n";
        good += row + std::to_string(line % 7) + ",site " + std::to_string(line) + "\n";
    }
    bad.insert(bad.find("\n") + 1, "\n"); // a blank line 2: lines count as the file has them
    WriteText(dir / "badnum.csv", bad);
    WriteText(dir / "goodnum.csv", good);
    Do("Open Table \"%D/badnum.csv\"");
    std::vector<std::string> afterBad = boxes;
    Do("Open Table \"%D/goodnum.csv\"");
    win::SetMessageBoxHook(std::move(previous));
    ASSERT_EQ(afterBad.size(), 1u);
    EXPECT_NE(afterBad[0].find("line 52, column \"z\": \"abc\" is not a number"), std::string::npos)
        << afterBad[0];
    EXPECT_NE(afterBad[0].find("badnum.csv"), std::string::npos) << afterBad[0];
    EXPECT_EQ(boxes.size(), 1u) << boxes.back();
    EXPECT_EQ(Eval("ColumnInfo(badnum, \"z\", 3)"), std::to_string(kColumnChar));
    EXPECT_EQ(Eval("ColumnInfo(goodnum, \"z\", 3)"), std::to_string(kColumnFloat));
    EXPECT_EQ(Eval("ColumnInfo(badnum, \"label\", 3)"), std::to_string(kColumnChar));
}

// Create Points gives every row a point at two columns in the chosen system and makes the
// table mappable on disk, where the system's libraries read it; a text table needs a native
// copy first, and a row without numbers leaves the table as it was.
TEST_F(TablesTest, CreatePointsMakesAPointTableOfANativeCopy) {
    WriteText(dir / "spots.csv", "Lon,Lat,Height\n2.35,48.85,35\n-1.5,47.2,12.5\n");
    Do("Open Table \"%D/spots.csv\"");
    EXPECT_NE(DoFails("Create Points For spots Using Lon, Lat").find("Commit Table spots As"),
              std::string::npos);
    Do("Commit Table spots As \"%D/spots_pts.tab\"");
    Do("Open Table \"%D/spots_pts.tab\"");
    Do("Create Points For spots_pts Using Lon, Lat Symbol (34, 255, 6) "
       "CoordSys Earth Projection 1, 104");
    EXPECT_EQ(Eval("TableInfo(spots_pts, 5)"), "T");
    EXPECT_EQ(Eval("TableInfo(spots_pts, 9)"), "F");
    Do("Fetch Last From spots_pts");
    EXPECT_EQ(Eval("ObjectGeography(spots_pts.obj, 1)"), "-1.5");

    TableHandle h = TableOpen((dir / "spots_pts.tab").c_str(), kTableModeRead);
    ASSERT_NE(h, 0) << TableLastError();
    CoordStruct cs{};
    EXPECT_TRUE(TableCoordSys(h, &cs));
    char buffer[256];
    TableObject object{};
    ASSERT_TRUE(TableReadRowSized(h, 1, buffer, sizeof buffer, &object));
    EXPECT_EQ(object.point.kind, kObjectPoint);
    EXPECT_DOUBLE_EQ(object.point.x, 2.35);
    EXPECT_DOUBLE_EQ(object.point.y, 48.85);
    TableClose(h);

    WriteText(dir / "bad.csv", "Lon,Lat\n2.35,48.85\nnorth,47.2\n");
    Do("Open Table \"%D/bad.csv\"");
    Do("Commit Table bad As \"%D/bad_pts.tab\"");
    Do("Open Table \"%D/bad_pts.tab\"");
    std::string error = DoFails("Create Points For bad_pts Using Lon, Lat");
    EXPECT_NE(error.find("row 2"), std::string::npos) << error;
    EXPECT_NE(error.find("\"north\""), std::string::npos) << error;
    EXPECT_EQ(Eval("TableInfo(bad_pts, 5)"), "F");
}

class CommaLocaleTest : public HostTest {
    ovhost::HostOptions Options() override {
        ovhost::HostOptions o;
        o.localDecimal = ',';
        return o;
    }
};

TEST_F(CommaLocaleTest, LocalFormatUsesTheHostsOwnSeparatorNotTheCLibrarys) {
    struct Row {
        const char *format;
        const char *expression;
        const char *expected;
    } rows[] = {
        {"Local", "format$(1234.5, \"#.##\")", "1234,5"},
        {"Local", "FormatNumber$(1234567.125)", "1234567,125"},
        {"Local", "DeformatNumber$(\"1234,5\")", "1234.5"},
        {"Local", "DeformatNumber$(\"-0,000125\")", "-0.000125"},
        {"9,999.9", "format$(1234.5, \"###############.###############\")", "1234.5"},
        {"9,999.9", "format$(1234.5, \"#,###.00\")", "1,234.50"},
        {"9,999.9", "FormatNumber$(1234567.5)", "1,234,567.5"},
        {"9,999.9", "DeformatNumber$(\"1,234.5\")", "1234.5"},
        {"9.999,9", "format$(1234.5, \"#,###.#\")", "1.234,5"},
    };
    for (const Row &r : rows) {
        Do(std::string("Set Format Number \"") + r.format + "\"");
        EXPECT_EQ(Eval(r.expression), r.expected) << r.format << ": " << r.expression;
    }
    Do("Set Format Number \"Local\"");
    EXPECT_FALSE(DoFails("Dim s as string s = DeformatNumber$(\"1.234,5\")").empty());
    EXPECT_FALSE(DoFails("Set Format Number \"9,9,9\"").empty());
}

} // namespace
