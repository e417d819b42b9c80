// The quoting helper: a text with double quotes goes into a statement as one string literal,
// and no text can end the statement or add one.
#include "host_test_support.h"
#include "ovhost/quote.h"

using namespace hosttest;

namespace {

TEST(QuoteMB, DoublesQuotesAndRefusesControlCharacters) {
    EXPECT_EQ(ovhost::QuoteMB("plain"), "\"plain\"");
    EXPECT_EQ(ovhost::QuoteMB("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(ovhost::QuoteMB(""), "\"\"");
    EXPECT_EQ(ovhost::QuoteMB("\""), "\"\"\"\"");
    for (const char *bad : {"a\nb", "a\rb", "a\tb", "a\x01z", "a\x7f"})
        EXPECT_FALSE(ovhost::QuoteMB(bad).has_value()) << bad;
    EXPECT_FALSE(ovhost::QuoteMB(std::string("a\0b", 3)).has_value());
    for (const char *text : {"x", "\"", "a\"\"b", "\"; Drop Table pts \"", "C:\\dir\\f.tab"})
        EXPECT_EQ(ovhost::UnquoteMB(*ovhost::QuoteMB(text)), text);
    EXPECT_FALSE(ovhost::UnquoteMB("\"a\"b\"").has_value());
}

TEST(QuoteMB, IdentifiersAndUnits) {
    EXPECT_TRUE(ovhost::IsIdentifier("Grid_01"));
    EXPECT_TRUE(ovhost::IsIdentifier("\xE6\xA8\x99\xE9\xAB\x98")); // letters of another script
    for (const char *bad : {"", "1st", "a b", "a\"b", "a(b)", "a.b", "a-b"})
        EXPECT_FALSE(ovhost::IsIdentifier(bad)) << bad;
    EXPECT_TRUE(ovhost::IsUnitName("survey ft"));
    EXPECT_TRUE(ovhost::IsUnitName("degree"));
    EXPECT_FALSE(ovhost::IsUnitName("m\" Set"));
}

class QuotedStatementTest : public HostTest {};

// Texts that would end the statement if they were inserted as they are.
TEST_F(QuotedStatementTest, QuotedTextsRoundTripAsOneLiteral) {
    OpenPoints();
    Do("Dim s as string");
    const char *texts[] = {
        "Title \"A\"", "\"", "\"\")", "x\" Drop Table pts \"", "a\"b\" Set ProgressBars off",
        "\"\"\"\""};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        std::string literal = *ovhost::QuoteMB(text);
        Do("s = " + literal);
        EXPECT_EQ(Eval("s"), text);
        EXPECT_EQ(Eval("Len(" + literal + ")"), std::to_string(std::strlen(text)));
        // Stored in a table and read back through the table library.
        Do("Insert Into pts (Name) Values (" + literal + ")");
    }
    EXPECT_EQ(Eval("NumTables()"), "1");
    Do("Commit Table pts Close Table pts Open Table \"%D/pts.tab\"");
    EXPECT_EQ(Eval("TableInfo(pts,8)"), std::to_string(5 + std::size(texts)));
    for (size_t i = 0; i < std::size(texts); ++i) {
        Do("Fetch rec " + std::to_string(6 + i) + " from pts");
        EXPECT_EQ(Eval("pts.Name"), std::string(texts[i]).substr(0, 20));
    }
}

TEST_F(QuotedStatementTest, AnUnquotedQuoteEndsTheLiteralAndTheStatementIsRefused) {
    OpenPoints();
    // The same text inserted raw: the statement does not parse, nothing runs.
    std::string error = DoFails("Insert Into pts (Name) Values (\"x\" Drop Table pts \"\")");
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Eval("NumTables()"), "1");
    EXPECT_EQ(Eval("TableInfo(pts,8)"), "5");
}

TEST_F(QuotedStatementTest, MetadataValuesWithQuotesAreWrittenEscapedAndReadBack) {
    OpenPoints();
    std::string value = "say \"hi\" = \"there\"";
    Do("Metadata Table pts SetKey \"\\User\\Note\" to " + *ovhost::QuoteMB(value));
    // Written at once, into the .tab's metadata block.
    std::string tab = ReadText(dir / "pts.tab");
    EXPECT_NE(tab.find("\"\\User\\Note\" = \"say \"\"hi\"\" = \"\"there\"\"\""), std::string::npos)
        << tab;
    Do("Close Table pts Open Table \"%D/pts.tab\"");
    Do("Dim i as integer Dim k as string Dim v as string");
    Do("Metadata Table pts SetTraverse \"\\User\" Hierarchical Into ID i");
    Do("Metadata Traverse i Next Into Key k Into Value v");
    EXPECT_EQ(Eval("k"), "\\User\\Note");
    EXPECT_EQ(Eval("v"), value);
    // The table library still reads the table with its metadata block.
    TableHandle h = TableOpen((dir / "pts.tab").c_str(), kTableModeRead);
    EXPECT_NE(h, 0) << TableLastError();
    TableClose(h);
}

TEST(RewriteCoordClause, ParsesAndWritesBackOnlyAClause) {
    std::string out;
    EXPECT_TRUE(ovhost::RewriteCoordClause(
        "coordsys   earth projection 8,104,\"m\",-93,0,0.9996,500000,0", &out));
    EXPECT_EQ(out, "CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0");
    EXPECT_TRUE(
        ovhost::RewriteCoordClause("CoordSys NonEarth Units \"m\" Bounds (0,0) (10, 20)", &out));
    EXPECT_EQ(out, "CoordSys NonEarth Units \"m\" Bounds(0, 0) (10, 20)");
    for (const char *bad : {"", "CoordSys", "CoordSys Earth Projection 99, 104",
                            "CoordSys Earth Projection 1, 104 Set ProgressBars off",
                            "CoordSys Earth Projection 1, 104\r\nDrop Table x", "Drop Table x"}) {
        EXPECT_FALSE(ovhost::RewriteCoordClause(bad, &out)) << bad;
        EXPECT_TRUE(out.empty());
    }
}

} // namespace
