// Vectorize's grid members: the old grid file, the class mask and the display window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ovwin/message_box.h"
#include "scratch_folder.h"
#include "vectorize/net_grid.h"

namespace {

using vectorize::fstr;
using vectorize::T_gw_parm;
using vectorize::T_net_parm;

// Low byte first on any machine: 3 gives 03 00 and -2 gives FE FF.
void PutI16(std::string &out, int16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutF32(std::string &out, float v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

// The header of a file with cols 3, rows 2, nBound 2 (row indices {1, 0}, column indices
// {2, 1}) and blank -9999, then six f32 cells 1 ... 6. rowsField replaces the row count.
std::string SmallFile(int16_t rowsField = 2) {
    // The title's 156 bytes, two counts, eight floats, the bound count, two lists of two and the
    // blank make 156 + 4 + 32 + 2 + 8 + 4 = 206 bytes before the first cell. The tests below cut
    // the file at offsets that depend on this.
    std::string out(156, '\0');
    std::memcpy(out.data(), "old grid", 8);
    PutI16(out, 3);
    PutI16(out, rowsField);
    for (float f : {1.0f, 2.0f, 100.0f, 102.0f, 200.0f, 202.0f, 1.0f, 6.0f})
        PutF32(out, f);
    PutI16(out, 2);
    PutI16(out, 1);
    PutI16(out, 0);
    PutI16(out, 2);
    PutI16(out, 1);
    PutF32(out, -9999.0f);
    for (int i = 1; i <= 6; ++i)
        PutF32(out, static_cast<float>(i));
    return out;
}

class NetGrid : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const std::string &bytes) {
        const std::string path = (folder_.Dir() / name).string();
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    void SetUp() override { ASSERT_TRUE(folder_.Make("vectorize_net")); }
    void TearDown() override { folder_.Restore(); }
    ovtest::ScratchFolder folder_;
};

TEST_F(NetGrid, ReadsHeaderListsAndCells) {
    T_net_parm grid;
    ASSERT_TRUE(grid.AssignFname(Write("small.grd", SmallFile()).c_str()));
    long bytes = 0;
    // The returned stream belongs to the caller, who deletes it below.
    fstr *stream = grid.Read(1, 0, 4, bytes);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(bytes, 206);
    EXPECT_EQ(grid.cols, 3);
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.nBound, 2);
    // The sums of the two index lists: 1 + 0 and 2 + 1.
    EXPECT_EQ(grid.sumRow, 1);
    EXPECT_EQ(grid.sumCol, 3);
    EXPECT_FLOAT_EQ(grid.blank, -9999.0f);
    EXPECT_FLOAT_EQ(grid.xmax, 102.0f);
    EXPECT_STREQ(grid.title, "old grid");
    float firstCell = 0;
    EXPECT_TRUE(stream->readF32(firstCell)); // the stream stands at the first cell
    EXPECT_FLOAT_EQ(firstCell, 1.0f);
    delete stream;

    ASSERT_EQ(grid.Read(2, 4), 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(grid.z[r][c], static_cast<float>(r * 3 + c + 1));
    EXPECT_EQ(grid.z[2], nullptr);

    // Null is no failure here: the cells were read and the file closed, which the byte count shows
    // by including 6 cells of 4 bytes.
    EXPECT_EQ(grid.Read(2, 1, 4, bytes), nullptr); // closed after reading
    EXPECT_EQ(bytes, 206 + 24);
}

TEST_F(NetGrid, DamagedOrMissingFilesAreNotRead) {
    const std::string whole = SmallFile();
    // The cuts fall in different parts: 197 is inside the index lists at 194 to 202, and 3 bytes
    // off the end leave one byte of the last cell. 30000 rows would need 360000 bytes of cells
    // where 24 are present.
    struct Damaged {
        const char *name;
        std::string bytes;
    } damaged[] = {
        {"cut_in_cells", whole.substr(0, whole.size() - 3)},
        {"claims_30000_rows", SmallFile(30000)},
        {"negative_rows", SmallFile(-2)},
        {"cut_in_lists", whole.substr(0, 197)},
        {"cut_in_header", whole.substr(0, 100)},
        {"empty", ""},
    };
    for (const Damaged &d : damaged) {
        SCOPED_TRACE(d.name);
        T_net_parm grid;
        ASSERT_TRUE(grid.AssignFname(Write(d.name, d.bytes).c_str()));
        EXPECT_EQ(grid.Read(2, 4), -1);
        // Still finding -7 afterwards shows that a failed read leaves the caller's count
        // untouched.
        long bytes = -7;
        EXPECT_EQ(grid.Read(2, 0, 4, bytes), nullptr);
        EXPECT_EQ(bytes, -7);
    }
    // AssignFname accepts a name without a file behind it; the failure comes at Read.
    T_net_parm missing;
    ASSERT_TRUE(missing.AssignFname((folder_.Dir() / "none.grd").c_str()));
    EXPECT_EQ(missing.Read(1, 4), -1);
}

TEST_F(NetGrid, SmallerElementsSitPackedAtTheStartOfTheirRows) {
    std::string bytes = SmallFile().substr(0, 206);
    bytes += "abcdef"; // two rows of three 1-byte cells
    T_net_parm grid;
    ASSERT_TRUE(grid.AssignFname(Write("bytes.grd", bytes).c_str()));
    // With an element size of 1 a row holds three bytes, not floats, so the rows are compared as
    // memory. The second row starts at z[1] and does not run on behind the first.
    ASSERT_EQ(grid.Read(2, 1), 0);
    EXPECT_EQ(std::memcmp(grid.z[0], "abc", 3), 0);
    EXPECT_EQ(std::memcmp(grid.z[1], "def", 3), 0);
}

TEST(NetGridMask, ClassAreaBits) {
    T_net_parm grid;
    grid.UpbH(6, 2, 1, 1);
    ASSERT_TRUE(grid.InitHeight()); // every cell blank (0)
    grid.z[1][3] = 7.0f;
    grid.z[0][0] = std::nanf("");
    // Marks the cells equal to 7 and the NaN ones. Bits run on across rows, the highest bit of a
    // byte first: with 6 columns, cell (1, 3) is bit 1 * 6 + 3 = 9, the second bit of byte 1,
    // hence 0x40.
    grid.InitClassArea(7.0);
    ASSERT_NE(grid.bitArea, nullptr);
    EXPECT_EQ(grid.BitAreaSize(), 2);
    EXPECT_EQ(grid.bitArea[0], 0x80); // the NaN cell, bit 0
    EXPECT_EQ(grid.bitArea[1], 0x40); // row 1, column 3: bit 9
}

TEST(NetGridWindow, DefaultStepsAndIndexLimits) {
    T_net_parm grid;
    grid.UpbH(100, 50, 1, 1);
    T_gw_parm window{};
    window.width = 400;
    window.height = 300;
    // 400 / 100 = 4 and 300 / 50 = 6, and the smaller serves both axes. The window then has room
    // for 300 / 4 = 75 rows, more than the grid's 50, so the limits below stop at row 49.
    grid.SetDefaultSteps(window);
    EXPECT_EQ(window.stepX, 4);
    EXPECT_EQ(window.stepY, 4);
    EXPECT_EQ(window.shownCols, 100);
    EXPECT_EQ(window.shownRows, 75);
    EXPECT_EQ(window.mode, 2);
    int c0 = -1, r0 = -1, c1 = -1, r1 = -1;
    grid.FindIndexLimits(window, nullptr, c0, r0, c1, r1);
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(c1, 99);
    EXPECT_EQ(r1, 49);
    // Pixels are divided by the step of 4: 8 and 4 give 2 and 1 at the start, 40 and 20 give 10
    // and 5 at the end, where one more cell is added.
    vectorize::RECT part{8, 4, 40, 20};
    grid.FindIndexLimits(window, &part, c0, r0, c1, r1);
    EXPECT_EQ(c0, 2);
    EXPECT_EQ(r0, 1);
    EXPECT_EQ(c1, 11);
    EXPECT_EQ(r1, 6);
}

TEST(NetGridMemory, AFailedAllocationIsShownAsTheLibrarySays) {
    std::string text, caption;
    unsigned type = 0;
    auto previous = win::SetMessageBoxHook([&](void *, const std::string &t, const std::string &c,
                                               unsigned ty) {
        text = t;
        caption = c;
        type = ty;
        return win::IDOK;
    });
    vectorize::VectorizeBuild::NoMemory();
    // The hook writes to locals of this test, so it has to be taken out before they go.
    win::SetMessageBoxHook(previous);
    EXPECT_EQ(text, "NEW = NULL ");
    EXPECT_EQ(caption, "Mistake...");
    EXPECT_EQ(type & win::MB_ICONMASK, static_cast<unsigned>(win::MB_ICONERROR));
}

} // namespace
