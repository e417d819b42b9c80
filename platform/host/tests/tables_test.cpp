// Host tables on disk: what Close, Drop, Commit and Alter leave behind, damaged files, and
// number texts under another local format.
#include "host_test_support.h"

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

TEST_F(TablesTest, ACommitThatCannotStoreTextObjectsFailsAndKeepsTheFile) {
    OpenPoints();
    std::string before = ReadText(dir / "pts.map");
    Do("Map From pts Set Map Layer 1 Editable On Set CoordSys Table pts Dim atext as object");
    Do("atext = CreateText(FrontWindow(), 500100, 1000, \"label\", 0, 5, 0)");
    Do("Insert into pts(obj) Values(atext)");
    std::string error = DoFails("Commit Table pts");
    EXPECT_NE(error.find("text objects"), std::string::npos) << error;
    EXPECT_EQ(ReadText(dir / "pts.map"), before);
    EXPECT_EQ(Eval("TableInfo(pts,9)"), "T");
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
