// Cut and damaged table files: every prefix of each file, and single damaged bytes, give a
// failure or the table exactly as it was, never a crash (the suite runs under the sanitizers).
#include <gtest/gtest.h>

#include <set>

#include "table_test_support.h"

using namespace tabletest;

namespace {

// Everything the library gives of a table, or "failed <code>".
std::string Snapshot(const std::string &path, int32_t *code) {
    TableHandle h = TableOpen(path.c_str(), kTableModeRead);
    // Both outcomes go back through `code`, so a caller separates a refused table from one that
    // opened without parsing the text.
    if (!h) {
        *code = TableLastError();
        return "failed " + std::to_string(*code);
    }
    *code = kTableOk;
    std::string s;
    // A null count pointer is accepted here, and the return value alone carries the number of
    // columns.
    int32_t columns = TableColumnCount(h, nullptr);
    std::vector<ColumnDescriptor> cols(static_cast<size_t>(columns));
    TableColumnInfo(h, cols.data());
    for (const ColumnDescriptor &c : cols)
        s += std::string(c.name) + " " + std::to_string(c.type) + " " + std::to_string(c.width) +
             "\n";
    CoordStruct cs;
    // The raw bytes of the struct go into the text with an explicit length, so zero bytes do not
    // cut it short and a single changed bit in the system shows up as a difference.
    if (TableCoordSys(h, &cs))
        s += std::string(reinterpret_cast<const char *>(&cs), sizeof cs);
    int32_t rows = TableRowCount(h, nullptr);
    // Rows are numbered from 1. A row that fails after a good open leaves `code` at kTableOk and
    // puts "unreadable row" in the text, so the comparison with the baseline catches it.
    for (int32_t r = 1; r <= rows; ++r) {
        char text[kMIAttrStrSize];
        TableObject o;
        if (!TableReadRow(h, r, text, &o))
            s += "unreadable row\n";
        else
            s += std::string(text) + "|" + Describe(o) + "\n";
    }
    // The handle is closed before returning because the callers rewrite or remove the table's
    // files straight afterwards.
    TableClose(h);
    return s;
}

// Each test gets its own folder with a fresh sample table and the snapshot of it undamaged. A test
// may therefore leave its files broken without disturbing the next one.
class DamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to cut files
        // that were never written or to compare with an empty baseline.
        ASSERT_TRUE(MakeSampleTable(path_, rows_));
        int32_t code = 0;
        baseline_ = Snapshot(path_, &code);
        ASSERT_EQ(code, kTableOk);
    }

    // `path_` is initialised from `dir_`, and members are initialised in the order they are
    // declared, so the folder has to stay above it.
    TempDir dir_;
    SampleRows rows_;
    std::string path_ = dir_.File("sample.tab");
    std::string baseline_;
    // A damaged file name points at a file that is not there.
    const std::set<int32_t> failures_ = {kTableNotFound,   kTableDamagedDefinition,
                                         kTableDamagedMap, kTableDamagedRows,
                                         kTableNotNative,  kTableUnsupportedContent};
};

TEST_F(DamageTest, EveryPrefixOfEveryFileFailsOrReadsTheSame) {
    for (const char *name : {"sample.tab", "sample.dat", "sample.map"}) {
        std::string file = dir_.File(name);
        const std::string whole = ReadText(file);
        ASSERT_FALSE(whole.empty());
        size_t opened = 0;
        // The lengths run from 0, an empty file, to one byte short of the whole. The full length
        // is left out because it is the baseline itself.
        for (size_t n = 0; n < whole.size(); ++n) {
            WriteText(file, whole.substr(0, n));
            int32_t code = 0;
            std::string got = Snapshot(path_, &code);
            if (code == kTableOk) {
                ++opened;
                EXPECT_EQ(got, baseline_) << name << " cut at " << n;
            } else {
                // A refusal has to carry one of the listed codes. An unexpected code, such as one
                // for a bad argument, fails here even though the table was refused.
                EXPECT_TRUE(failures_.count(code)) << name << " cut at " << n << ": " << code;
            }
        }
        // The file is made whole again before the next name is cut, so each round has one damaged
        // file beside two good ones.
        WriteText(file, whole);
        // The .dat and .map are checked against the sizes the .tab gives; a .tab may only open
        // when it lost nothing but its last line end or the size it gives.
        if (std::string(name) != "sample.tab") {
            EXPECT_EQ(opened, 0u) << name;
        }
    }
}

TEST_F(DamageTest, DamagedBytesNeverCrash) {
    for (const char *name : {"sample.tab", "sample.dat", "sample.map"}) {
        std::string file = dir_.File(name);
        const std::string whole = ReadText(file);
        for (size_t at = 0; at < whole.size(); ++at) {
            for (char c : {'x', '"', '\n', '9', '\0'}) {
                // Writing the byte that is already there would leave the file undamaged, so that
                // combination is skipped.
                if (whole[at] == c)
                    continue;
                std::string damaged = whole;
                damaged[at] = c;
                WriteText(file, damaged);
                int32_t code = 0;
                Snapshot(path_, &code);
                // A changed byte may still leave a readable table, for example when one digit of a
                // coordinate becomes '9'. An open that succeeds is therefore accepted without
                // comparing its contents.
                if (code != kTableOk) {
                    EXPECT_TRUE(failures_.count(code)) << name << " at " << at << ": " << code;
                }
                // A NUL anywhere in the map or the rows damages them, whatever it broke.
                if (c == '\0' && std::string(name) == "sample.map") {
                    EXPECT_EQ(code, kTableDamagedMap) << "at " << at;
                }
                if (c == '\0' && std::string(name) == "sample.dat") {
                    EXPECT_EQ(code, kTableDamagedRows) << "at " << at;
                }
            }
        }
        WriteText(file, whole);
    }
    // With the three files restored the table must read as at the start, which shows that reading
    // the damaged forms changed nothing on disk.
    int32_t code = 0;
    EXPECT_EQ(Snapshot(path_, &code), baseline_);
}

TEST_F(DamageTest, FilesThatDoNotAgreeAreRefused) {
    std::string map = ReadText(dir_.File("sample.map"));
    std::string tab = ReadText(path_);
    // A .map whose system differs from the definition's.
    std::string other = map;
    // "-98" is as long as "-99", so the size recorded in the .tab still fits and the disagreement
    // between the two systems is what remains to be refused.
    other.replace(other.find("-99"), 3, "-98");
    WriteText(dir_.File("sample.map"), other);
    int32_t code = 0;
    Snapshot(path_, &code);
    EXPECT_EQ(code, kTableDamagedMap);
    WriteText(dir_.File("sample.map"), map);

    // A data file outside the table's folder is never followed.
    std::string escaped = tab;
    // The 12 characters replaced are the ten of sample.dat and its two quotes. The new name climbs
    // out of the folder with "..".
    escaped.replace(escaped.find("\"sample.dat\""), 12, "\"../x/a.dat\"");
    WriteText(path_, escaped);
    Snapshot(path_, &code);
    EXPECT_EQ(code, kTableDamagedDefinition);
    WriteText(path_, tab);

    // A missing data file.
    std::filesystem::remove(dir_.File("sample.dat"));
    // The .tab and .map were restored above, so the absent rows file is the one thing wrong and
    // the code must say "not found" instead of "damaged".
    Snapshot(path_, &code);
    EXPECT_EQ(code, kTableNotFound);
}

// A .map whose header or objects were replaced by hand, its size told to the .tab.
void ReplaceMapText(const std::string &tabPath, const std::string &mapPath,
                    const std::string &header, const std::string &objects) {
    // The text from "Charset" through the "Data" line is kept, the 6 being the length of
    // "Data\r\n". What stood before and after it is replaced, so repeated calls on the same files
    // do not pile up earlier cases.
    std::string map = ReadText(mapPath);
    const size_t data = map.find("Data\r\n");
    map = header + map.substr(map.find("Charset"), data + 6 - map.find("Charset")) + "\r\n" +
          objects;
    std::string tab = ReadText(tabPath);
    // The search for "Bytes " starts at the .map name so that it finds the map's size and not one
    // given earlier for another file. The number is replaced whole, as the new size may have more
    // or fewer digits.
    const size_t at = tab.find("Bytes ", tab.find(".map"));
    const size_t end = tab.find_first_not_of("0123456789", at + 6);
    tab.replace(at + 6, end - at - 6, std::to_string(map.size()));
    WriteText(tabPath, tab);
    WriteText(mapPath, map);
}

TEST(MapDamage, ANulMakesTheMapDamagedWhateverElseIsWrong) {
    TempDir dir;
    const std::string path = dir.File("points.tab"), mapPath = dir.File("points.map");
    TableHandle h = CreatePointTable(path);
    ASSERT_NE(h, 0);
    TableObject o{};
    o.kind = kObjectPoint;
    // The .tab records six rows, and each case below supplies six objects, so a wrong object count
    // cannot be the cause of a refusal.
    constexpr int kRows = 6;
    for (int32_t i = 0; i < kRows; ++i)
        ASSERT_EQ(TableAppendRow(h, std::to_string(i).c_str(), &o, &i), 1);
    ASSERT_EQ(TableClose(h), 1);
    const std::string written = "Point 653093.3197727234 4278062.7877093945\r\n    Symbol (34,0,5)\r\n";
    const std::string font = "Point 1 2 Symbol (34,255,5,\"Fo" + std::string(1, '\0') + "nt\",1,45)\r\n";
    const std::string nulPoint = "Point 1 2" + std::string(1, '\0') + "\r\n";
    const std::string arc = "Arc 1 2 3 4 0 90\r\n";
    std::string points;
    for (int i = 0; i < kRows - 1; ++i)
        points += written;
    struct Case {
        std::string header, objects;
        int32_t code;
    };
    // The cases work in pairs. An arc or version 9999 alone is unsupported content, but with a NUL
    // added the answer becomes a damaged map, even where the NUL stands in the last object and the
    // arc in the first.
    const Case cases[] = {
        {"Version 300\r\n", points + written, kTableOk},
        {"Version 300\r\n", font + points, kTableDamagedMap},
        {"Version 300\r\n", points + nulPoint, kTableDamagedMap},
        {"Version 300\r\n", arc + points, kTableUnsupportedContent},
        {"Version 300\r\n", arc + points.substr(written.size()) + font, kTableDamagedMap},
        {"Version 9999\r\n", points + written, kTableUnsupportedContent},
        {"Version 9999\r\n", points + nulPoint, kTableDamagedMap},
        {"Version 3" + std::string(1, '\0') + "00\r\n", points + written, kTableDamagedMap},
    };
    for (const Case &c : cases) {
        ReplaceMapText(path, mapPath, c.header, c.objects);
        h = TableOpen(path.c_str(), kTableModeRead);
        EXPECT_EQ(h ? kTableOk : TableLastError(), c.code) << c.header << c.objects.size();
        if (h)
            TableClose(h);
    }
}

} // namespace
