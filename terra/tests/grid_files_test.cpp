// Grids as files: copy, rename and delete through their .tab companions, and the conversion of
// version-1 grid files.
#include "grid_fixtures.h"

#include "ovwin/last_error.h"

#include <cstring>
#include <set>

namespace terratest {
namespace {

// Expected when the source is not there, and also when delete or rename meets a .tab whose grid
// lies in another folder.
constexpr ApiErrorCode kOpenFailed = 0x20000102;
// Expected when a target cannot be used: its name holds a quote or a line break, or it leads back
// to the source's own files.
constexpr ApiErrorCode kInvalid = 0x2000016E;

class GridFilesTest : public GridFixture {
protected:
    // Nodes lie at x 0, 10, 20 and y 20, 10, 0, with no value in the middle. The fixture keeps the
    // grid open until TearDown, so the calls under test run while their source is still open.
    GridHeader *Small(const std::string &name) {
        return Numeric(name, 0, 20, 10, {{1, 2, 3}, {4, kNullCell, 6}, {7, 8, 9}});
    }
    // The first line of a text that contains key, without its line end.
    static std::string FirstLineWith(const std::string &text, const std::string &key) {
        size_t at = text.find(key);
        if (at == std::string::npos)
            return "(none)";
        size_t start = text.rfind('\n', at);
        // No line feed before the key means it stands in the first line, which starts at 0.
        start = start == std::string::npos ? 0 : start + 1;
        size_t end = text.find_first_of("\r\n", at);
        // Without a line end after the key, end is npos and substr runs to the end of the text.
        return text.substr(start, end - start);
    }
};

TEST_F(GridFilesTest, CopyRewritesOnlyTheFirstFileLineAndCopiesTheGridByteForByte) {
    ASSERT_TRUE(Small("A"));
    std::string tab = ReadFile(dir_.File("A.tab"));
    // This line also contains "File" and a quoted path, so a copy that rewrote more than the first
    // such line would change it.
    const std::string later = "  \"\\Ov\\Source File\" = \"/elsewhere/old.grd\"\r\n";
    WriteFile(dir_.File("A.tab"), tab + later);

    ASSERT_EQ(ovCopyGrid(dir_.File("A.tab").c_str(), dir_.File("B.tab").c_str()), 0u);
    const std::string copied = ReadFile(dir_.File("B.tab"));
    EXPECT_EQ(FirstLineWith(copied, "File"), "File \"B.grd\"");
    EXPECT_NE(copied.find("File \"B.grd\"\r\n"), std::string::npos);
    EXPECT_NE(copied.find(later), std::string::npos);
    EXPECT_EQ(ReadFile(dir_.File("B.grd")), ReadFile(dir_.File("A.grd")));
    // The copy is a grid of its own.
    OpenedGrid b(dir_.File("B.tab"));
    ASSERT_TRUE(b);
    EXPECT_NEAR(b.Row(1)[2], 6.0, b.Tolerance());

    // A classified grid keeps its cells in a .grc, and the File line of the copy has to carry that
    // extension.
    ASSERT_TRUE(Classified("K", 0, 10, 10, {"one", "two"}, {{1, 2}, {2, 1}}));
    ASSERT_EQ(ovCopyGridStdCall(dir_.File("K.tab").c_str(), dir_.File("L.tab").c_str()), 0u);
    EXPECT_EQ(FirstLineWith(ReadFile(dir_.File("L.tab")), "File"), "File \"L.grc\"");
    EXPECT_EQ(ReadFile(dir_.File("L.grc")), ReadFile(dir_.File("K.grc")));
}

TEST_F(GridFilesTest, CopyRefusesUnsafeTargetsAndMissingGrids) {
    ASSERT_TRUE(Small("A"));
    const std::string a = dir_.File("A.tab"), before = ReadFile(a);
    const std::string grid = ReadFile(dir_.File("A.grd"));
    // A quote or a line feed would break the quoted File line of the new .tab; the third target is
    // the source itself, the fourth its path without the extension.
    for (const std::string &target :
         {dir_.File("x\"y.tab"), dir_.File("x\ny.tab"), a, dir_.File("A")}) {
        // Cleared on each pass, so that the code left by the previous target cannot satisfy the
        // check below.
        win::SetLastError(0);
        EXPECT_EQ(ovCopyGrid(a.c_str(), target.c_str()), kInvalid) << target;
        EXPECT_EQ(win::GetLastError(), kInvalid);
    }
    EXPECT_EQ(ReadFile(a), before);
    EXPECT_EQ(ReadFile(dir_.File("A.grd")), grid);
    // A rename ends with its source gone, so one onto itself has to be refused before anything is
    // removed.
    EXPECT_EQ(ovRenameGrid(a.c_str(), a.c_str()), kInvalid);
    EXPECT_TRUE(Exists("A.tab") && Exists("A.grd"));
    EXPECT_EQ(ovCopyGrid(dir_.File("none.tab").c_str(), dir_.File("B.tab").c_str()), kOpenFailed);
    EXPECT_FALSE(Exists("B.tab"));
}

TEST_F(GridFilesTest, RenameLeavesTheCopyAndRemovesTheSource) {
    ASSERT_TRUE(Small("C"));
    // Read before the call, because C.grd no longer exists when the bytes are compared.
    const std::string grid = ReadFile(dir_.File("C.grd"));
    ASSERT_EQ(ovRenameGrid(dir_.File("C.tab").c_str(), dir_.File("D.tab").c_str()), 0u);
    EXPECT_FALSE(Exists("C.tab"));
    EXPECT_FALSE(Exists("C.grd"));
    EXPECT_EQ(ReadFile(dir_.File("D.grd")), grid);
    OpenedGrid d(dir_.File("D.tab"));
    EXPECT_TRUE(d);
}

TEST_F(GridFilesTest, DeleteRemovesBothFilesButNoneOutsideTheTablesFolder) {
    ASSERT_TRUE(Small("E"));
    EXPECT_EQ(ovDeleteGridStdCall(dir_.File("E.tab").c_str()), 0u);
    EXPECT_FALSE(Exists("E.tab"));
    EXPECT_FALSE(Exists("E.grd"));
    // The .tab went with the first delete, so repeating it fails rather than reporting success.
    EXPECT_EQ(ovDeleteGrid(dir_.File("E.tab").c_str()), kOpenFailed);

    // A .tab whose File line names a grid in another folder.
    ASSERT_EQ(mkdir(dir_.File("other").c_str(), 0700), 0);
    // The name doubles as a path below the test's folder, so "other" has to exist first.
    ASSERT_TRUE(Numeric("other/G", 0, 10, 10, {{1, 2}, {3, 4}}));
    std::string tab = ReadFile(dir_.File("other/G.tab"));
    const size_t at = tab.find("File \"G.grd\"");
    ASSERT_NE(at, std::string::npos);
    // 12 is the length of the text replaced: 4 for File, 1 for the space, 7 for the quoted name.
    tab.replace(at, 12, "File \"" + dir_.File("other/G.grd") + "\"");
    WriteFile(dir_.File("F.tab"), tab);
    ASSERT_TRUE(OpenedGrid(dir_.File("F.tab"))) << "the File line is followed";
    // The grid opened through F.tab just above, so the refusal comes from where the cells lie, not
    // from a broken path. Neither half of the pair may be removed.
    EXPECT_EQ(ovDeleteGrid(dir_.File("F.tab").c_str()), kOpenFailed);
    EXPECT_EQ(ovRenameGrid(dir_.File("F.tab").c_str(), dir_.File("H.tab").c_str()), kOpenFailed);
    EXPECT_TRUE(Exists("F.tab"));
    EXPECT_TRUE(Exists("other/G.grd"));
    EXPECT_FALSE(Exists("H.tab"));
}

// ---- Version-1 files ----------------------------------------------------------------------

struct VersionOne {
    std::string magic = "DOZE1";
    float version = 1.5f;
    uint16_t cols = 11, rows = 6;
    // These extents are square only when read as cell edges: 110 / 11 and 60 / 6 both give 10,
    // while between node centres 110 / 10 gives 11 and 60 / 5 gives 12.
    double xmin = 0, xmax = 110, ymin = 0, ymax = 60;
    float zMin = 0, zMax = 100;
};

// Copies the bytes because fields start at odd offsets such as 0x005, where a cast pointer would
// be misaligned. There is no bounds check, so test the size first.
template <typename T> T At(const std::string &bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}
// The type of v sets how many bytes are written; a plain literal 2 would write an int, hence the
// explicit uint16_t at 0x204.
template <typename T> void Put(std::string &bytes, size_t offset, T v) {
    std::memcpy(&bytes[offset], &v, sizeof v);
}

// Builds a 1024-byte header followed by one 16-bit code per cell. The string starts out zeroed,
// which also ends the texts copied in without their terminators.
std::string VersionOneFile(const VersionOne &g) {
    std::string b(1024, '\0');
    std::memcpy(&b[0], g.magic.data(), 5);
    Put(b, 0x005, g.version);
    Put(b, 0x009, g.cols);
    Put(b, 0x00B, g.rows);
    Put(b, 0x00D, g.xmin);
    Put(b, 0x015, g.xmax);
    Put(b, 0x01D, g.ymin);
    Put(b, 0x025, g.ymax);
    Put(b, 0x02D, g.zMin);
    Put(b, 0x031, g.zMax);
    Put(b, 0x035, g.zMin);
    Put(b, 0x039, g.zMax);
    std::memcpy(&b[0x03D], "old heights", 11);
    std::memcpy(&b[0x05D], "fathoms", 7);
    std::memcpy(&b[0x100], kPlane, std::strlen(kPlane));
    // From here on the fields get nonzero values, so that a converter that forgets to clear or
    // replace one is noticed.
    b[0x200] = 9;
    b[0x201] = char(0x80);
    b[0x202] = 5;
    Put<uint16_t>(b, 0x204, 2);
    Put(b, 0x206, 1.5f);
    Put(b, 0x3C6, 45.0f);
    b[0x3FF] = 3;
    for (size_t i = 0; i < size_t{g.cols} * g.rows; ++i) {
        // Codes run 1, 8, 15 and so on, wrapping at 65536, so neighbouring cells differ and a
        // shifted or swapped copy shows.
        uint16_t code = static_cast<uint16_t>(i * 7 + 1);
        b.append(reinterpret_cast<const char *>(&code), 2);
    }
    return b;
}

// The callback receives nothing but the percentage, so the record is global and has to be cleared
// before each run that uses it.
std::vector<int32_t> g_percents;
int32_t Record(int32_t percent) {
    g_percents.push_back(percent);
    return 0; // ignored: the conversion cannot be cancelled
}

TEST_F(GridFilesTest, UpdateMovesCellEdgeExtentsToNodeCentresAndWritesACurrentHeader) {
    const std::string old = VersionOneFile({});
    WriteFile(dir_.File("old.grd"), old);
    ASSERT_EQ(ovUpdateGrid(dir_.File("old.grd").c_str(), dir_.File("new.xyz").c_str(), 4, nullptr),
              0u);
    const std::string b = ReadFile(dir_.File("new.grd"));
    // 11 x 6 cells of 2 bytes make 132, followed by four zero bytes that the old file does not
    // have.
    ASSERT_EQ(b.size(), 1024u + 132 + 4);
    EXPECT_EQ(b.substr(b.size() - 4), std::string(4, '\0'));
    EXPECT_EQ(b.substr(1024, 132), old.substr(1024));
    // Half a cell of 10 moves each edge inwards: 0 becomes 5, 110 becomes 105 and 60 becomes 55.
    EXPECT_EQ(At<double>(b, 0x00D), 5.0);
    EXPECT_EQ(At<double>(b, 0x015), 105.0);
    EXPECT_EQ(At<double>(b, 0x01D), 5.0);
    EXPECT_EQ(At<double>(b, 0x025), 55.0);
    EXPECT_EQ(At<float>(b, 0x005), 2.0f);
    EXPECT_EQ(b[0x3FF], 0);
    EXPECT_EQ(At<uint16_t>(b, 0x204), 0);
    // The cleared block is 452 bytes long and ends at 0x3C6, where the next field starts.
    EXPECT_EQ(b.substr(0x202, 2 + 2 + 448), std::string(452, '\0'));
    EXPECT_EQ(At<float>(b, 0x3C6), 0.0f);
    EXPECT_EQ(b[0x200], 3);
    EXPECT_STREQ(b.c_str() + 0x05D, "Feet");
    EXPECT_EQ(b.substr(0x03D, 32), old.substr(0x03D, 32));
    EXPECT_EQ(b.substr(0x100, 0x100), old.substr(0x100, 0x100));
    // A plain char may be signed and would then hold -128, which does not equal 0x80.
    EXPECT_EQ(static_cast<uint8_t>(b[0x201]), 0x80);
    EXPECT_EQ(ReadFile(dir_.File("old.grd")), old);
    // The result opens as a grid of the current format.
    OpenedGrid grid(dir_.File("new.grd"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->ncols, 11);
    EXPECT_EQ(grid->xmin, 5.0);
}

TEST_F(GridFilesTest, UpdateKeepsNodeCentreExtentsAndTheUnitsTextForChoiceZero) {
    VersionOne g;
    // Now the node reading is the square one: 100 / 10 and 50 / 5 both give 10, so the extents
    // stay as they are.
    g.xmax = 100;
    g.ymax = 50;
    WriteFile(dir_.File("old.grd"), VersionOneFile(g));
    // A "." in a folder name is no extension.
    ASSERT_EQ(mkdir(dir_.File("v1.d").c_str(), 0700), 0);
    ASSERT_EQ(ovUpdateGrid(dir_.File("old.grd").c_str(), dir_.File("v1.d/new").c_str(), 0, nullptr),
              0u);
    const std::string b = ReadFile(dir_.File("v1.d/new.grd"));
    ASSERT_EQ(b.size(), 1160u);
    EXPECT_EQ(At<double>(b, 0x00D), 0.0);
    EXPECT_EQ(At<double>(b, 0x015), 100.0);
    EXPECT_EQ(At<double>(b, 0x025), 50.0);
    EXPECT_EQ(b[0x200], 65);
    EXPECT_STREQ(b.c_str() + 0x05D, "fathoms");
}

TEST_F(GridFilesTest, UpdateRefusesWhatIsNoConvertibleFile) {
    struct Case {
        const char *what;
        VersionOne grid;
        uint8_t choice;
        ApiErrorCode code;
    };
    // Each variant departs from the convertible default in one respect, so its code can be put
    // down to that alone.
    VersionOne classified, current, edges, flat;
    classified.magic = "DOZE8";
    current.version = 2.0f;
    edges.ymax = 70; // square under neither reading
    flat.zMax = flat.zMin;
    const Case cases[] = {
        {"choice 8", {}, 8, 0x20000173},         {"classified", classified, 1, 0x20000104},
        {"version 2.0", current, 1, 0x20000121}, {"not square", edges, 1, 0x20000171},
        {"flat", flat, 1, 0x20000172},
    };
    for (const Case &c : cases) {
        WriteFile(dir_.File("old.grd"), VersionOneFile(c.grid));
        win::SetLastError(0);
        EXPECT_EQ(ovUpdateGrid(dir_.File("old.grd").c_str(), dir_.File("new.grd").c_str(), c.choice,
                               nullptr),
                  c.code)
            << c.what;
        EXPECT_EQ(win::GetLastError(), c.code) << c.what;
        EXPECT_FALSE(Exists("new.grd")) << c.what;
    }
    WriteFile(dir_.File("short.grd"), "DOZE1");
    EXPECT_EQ(ovUpdateGrid(dir_.File("short.grd").c_str(), dir_.File("new").c_str(), 1, nullptr),
              0x20000103u);
    EXPECT_EQ(ovUpdateGrid(dir_.File("none.grd").c_str(), dir_.File("new").c_str(), 1, nullptr),
              kOpenFailed);
    // The old file itself as the target would lose its cells.
    WriteFile(dir_.File("old.grd"), VersionOneFile({}));
    // The target's extension is replaced by .grd, so old.x leads back to old.grd.
    EXPECT_EQ(ovUpdateGrid(dir_.File("old.grd").c_str(), dir_.File("old.x").c_str(), 1, nullptr),
              kInvalid);
    EXPECT_EQ(ReadFile(dir_.File("old.grd")), VersionOneFile({}));
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(GridFilesTest, UpdateReportsEachPercentageOnceAndNeverZero) {
    VersionOne big;
    big.cols = 100;
    big.rows = 101;
    big.xmax = 99;
    big.ymax = 100;
    WriteFile(dir_.File("big.grd"), VersionOneFile(big));
    g_percents.clear();
    ASSERT_EQ(ovUpdateGrid(dir_.File("big.grd").c_str(), dir_.File("out").c_str(), 1, Record), 0u);
    ASSERT_FALSE(g_percents.empty());
    // As many distinct values as reports, together with the sorted order, means strictly rising
    // percentages.
    EXPECT_EQ(std::set<int32_t>(g_percents.begin(), g_percents.end()).size(), g_percents.size());
    EXPECT_TRUE(std::is_sorted(g_percents.begin(), g_percents.end()));
    EXPECT_GT(g_percents.front(), 0);
    EXPECT_LT(g_percents.back(), 100);
    EXPECT_EQ(ReadFile(dir_.File("out.grd")).size(), 1024u + 20200 + 4);

    // 32 x 16 cells take just 1024 bytes, and a conversion this small finishes without a single
    // report.
    VersionOne small;
    small.cols = 32;
    small.rows = 16;
    small.xmax = 31;
    small.ymax = 15;
    WriteFile(dir_.File("small.grd"), VersionOneFile(small));
    g_percents.clear();
    ASSERT_EQ(ovUpdateGrid(dir_.File("small.grd").c_str(), dir_.File("s").c_str(), 1, Record), 0u);
    EXPECT_TRUE(g_percents.empty());
}

} // namespace
} // namespace terratest
