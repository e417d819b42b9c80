// Vectorize through its exports: masks drawn as rows of '#' (set) and '.' (not set), the
// result read back as cells and separators.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vectorize/vectorize.h"

namespace {

using Entry = std::pair<int, int>; // (column, row), or (-1, tag) for a separator
// Column -1 cannot be a grid cell, so a separator never compares equal to a traced cell. In the
// expected lists tag 1 precedes a further outer chain or a single cell, and -1 a loop round a
// hole.
constexpr Entry Sep(int tag) { return {-1, tag}; }

struct Mask {
    int rows = 0, cols = 0;
    std::vector<char> bytes;
};

Mask Draw(const std::vector<std::string> &picture) {
    Mask m;
    m.rows = static_cast<int>(picture.size());
    m.cols = static_cast<int>(picture.front().size());
    // Rounds the bit count up to whole bytes: a 3 x 3 picture has 9 bits, and (9 - 1) / 8 + 1
    // gives 2. The bytes start at zero because the loop below sets bits and clears none.
    m.bytes.assign(static_cast<size_t>((m.rows * m.cols - 1) / 8 + 1), 0);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            if (picture[r][c] == '#') {
                // For column 3, row 1 of an 8-wide mask k is 11, which is byte 1 and the bit 0x80
                // >> 3 = 0x10.
                const int k = r * m.cols + c;
                m.bytes[k >> 3] = static_cast<char>(m.bytes[k >> 3] | (0x80 >> (k & 7)));
            }
    return m;
}

// An 8 x 8 mask with the given cells set.
Mask Cells(const std::vector<Entry> &cells) {
    std::vector<std::string> picture(8, std::string(8, '.'));
    for (auto [c, r] : cells)
        picture[r][c] = '#';
    return Draw(picture);
}

std::vector<Entry> Block(int c0, int r0, int c1, int r1) {
    std::vector<Entry> cells;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            cells.push_back({c, r});
    return cells;
}

// Appends without sorting or dropping duplicates, because it also builds expected chains, where
// order and repeated cells count. The first list comes by value, so the caller's own stays as it
// was.
std::vector<Entry> Join(std::vector<Entry> a, const std::vector<Entry> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Outcome {
    int rc = 0;
    int count = 0;
    std::vector<Entry> entries;
};

Outcome Trace(Mask mask, int mode) {
    Outcome out;
    int *xs = nullptr;
    int *ys = nullptr;
    // A value no test expects: if Vectorize leaves the count alone, the comparisons with -1 or a
    // list size fail instead of passing by luck.
    out.count = 12345;
    out.rc = Vectorize(mask.rows, mask.cols, mask.bytes.data(), mode, &xs, &ys, &out.count);
    if (out.rc == 0 && out.count > 0) {
        for (int k = 0; k < out.count; ++k)
            out.entries.push_back({xs[k], ys[k]});
        delete_xy_bounds(&xs, &ys);
        EXPECT_EQ(xs, nullptr);
        EXPECT_EQ(ys, nullptr);
    }
    return out;
}

// Each mode listed must give the same expected entries; a shape whose result depends on the mode
// gets one case per result, such as Line and LineDropped.
struct Case {
    const char *name;
    std::vector<Entry> cells;
    std::vector<int> modes;
    std::vector<Entry> expected; // empty: result 0 with count -1
};

// Runs clockwise round the 5 x 5 square from (1, 1), each later loop leaving out the corner the
// previous one ended on and the last stopping short of the start: 5 + 4 + 4 + 3 = 16 cells.
std::vector<Entry> Outer16() {
    std::vector<Entry> ring;
    for (int c = 1; c <= 5; ++c)
        ring.push_back({c, 1});
    for (int r = 2; r <= 5; ++r)
        ring.push_back({5, r});
    for (int c = 4; c >= 1; --c)
        ring.push_back({c, 5});
    for (int r = 4; r >= 2; --r)
        ring.push_back({1, r});
    return ring;
}

std::vector<Entry> WithoutCell(std::vector<Entry> cells, Entry gone) {
    std::erase(cells, gone);
    return cells;
}

const std::vector<Case> &Cases() {
    // Built once, on the first call. The expected lists fix the start cell and the direction as
    // well as the shape: Line goes out from (1, 1) to (5, 1) and back to (2, 1), eight entries
    // with the start written once.
    static const std::vector<Case> cases = {
        {"Block3", Block(1, 1, 3, 3), {0, 1, 2},
         {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}}},
        {"TwoBlocks", Join(Block(1, 1, 2, 2), Block(5, 1, 6, 2)), {0},
         {{1, 1}, {2, 1}, {2, 2}, {1, 2}, Sep(1), {5, 1}, {6, 1}, {6, 2}, {5, 2}}},
        {"CornerTouch", Join(Block(1, 1, 2, 2), Block(3, 3, 4, 4)), {0},
         {{1, 1}, {2, 1}, {2, 2}, {1, 2}, Sep(1), {3, 3}, {4, 3}, {4, 4}, {3, 4}}},
        {"Hole", WithoutCell(Block(1, 1, 5, 5), {3, 3}), {0, 1, 2},
         Join(Join(Outer16(), {Sep(-1)}), {{3, 2}, {2, 3}, {3, 4}, {4, 3}})},
        {"LineDropped", Block(1, 1, 5, 1), {0}, {}},
        {"Line", Block(1, 1, 5, 1), {1, 2},
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {"DiagonalDropped", {{1, 1}, {2, 2}, {3, 3}}, {0}, {}},
        {"Diagonal", {{1, 1}, {2, 2}, {3, 3}}, {1, 2}, {{1, 1}, {2, 2}, {3, 3}, {2, 2}}},
        {"HookOnePass", {{1, 1}, {2, 1}, {3, 1}, {1, 2}}, {1},
         {{1, 1}, {2, 1}, {3, 1}, {2, 1}, {1, 2}}},
        {"HookTwoPasses", {{1, 1}, {2, 1}, {3, 1}, {1, 2}}, {2},
         {{1, 1}, {2, 1}, {1, 2}, Sep(1), {3, 1}}},
        {"TailOnePass", Join(Block(1, 1, 2, 2), {{3, 3}, {4, 4}}), {1},
         {{1, 1}, {2, 1}, {2, 2}, {3, 3}, {4, 4}, {3, 3}, {2, 2}, {1, 2}}},
        {"TailTwoPasses", Join(Block(1, 1, 2, 2), {{3, 3}, {4, 4}}), {2},
         {{1, 1}, {2, 1}, {2, 2}, {1, 2}, Sep(1), {3, 3}, {4, 4}}},
        {"PlusOnePass",
         {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {1, 3}, {2, 3}, {4, 3}, {5, 3}},
         {1},
         {{3, 2}, {3, 1}, {3, 2}, {4, 3}, {5, 3}, {4, 3}, {3, 4}, {3, 5}, {3, 4}, {2, 3}, {1, 3},
          {2, 3}}},
        {"PlusTwoPasses",
         {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {1, 3}, {2, 3}, {4, 3}, {5, 3}},
         {2},
         {{3, 2}, {4, 3}, {3, 4}, {2, 3}, Sep(1), {3, 1}, Sep(1), {1, 3}, Sep(1), {5, 3}, Sep(1),
          {3, 5}}},
        {"TRegions", Join(Block(1, 1, 5, 1), {{3, 2}, {3, 3}}), {0},
         {{2, 1}, {3, 1}, {4, 1}, {3, 2}}},
        {"TOnePass", Join(Block(1, 1, 5, 1), {{3, 2}, {3, 3}}), {1},
         {{2, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {4, 1}, {3, 2}, {3, 3}, {3, 2}}},
        {"TTwoPasses", Join(Block(1, 1, 5, 1), {{3, 2}, {3, 3}}), {2},
         {{2, 1}, {3, 1}, {4, 1}, {3, 2}, Sep(1), {1, 1}, Sep(1), {5, 1}, Sep(1), {3, 3}}},
        {"BlocksByCellOnePass", Join(Join(Block(1, 1, 2, 2), Block(4, 4, 5, 5)), {{3, 3}}), {1},
         {{1, 1}, {2, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {5, 5}, {4, 5}, {4, 4}, {3, 3}, {2, 2},
          {1, 2}}},
        {"BlocksByCellTwoPasses", Join(Join(Block(1, 1, 2, 2), Block(4, 4, 5, 5)), {{3, 3}}),
         {2},
         {{1, 1}, {2, 1}, {2, 2}, {1, 2}, Sep(1), {4, 4}, {5, 4}, {5, 5}, {4, 5}, Sep(1),
          {3, 3}}},
        {"BlockAndCellRegions", Join(Block(1, 1, 2, 2), {{5, 5}}), {0},
         {{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
        {"BlockAndCell", Join(Block(1, 1, 2, 2), {{5, 5}}), {1, 2},
         {{1, 1}, {2, 1}, {2, 2}, {1, 2}, Sep(1), {5, 5}}},
        {"Empty", {}, {0, 1, 2}, {}},
    };
    return cases;
}

TEST(Vectorize, TracesTheShapesAsTheirChains) {
    for (const Case &c : Cases()) {
        for (int mode : c.modes) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            const Outcome out = Trace(Cells(c.cells), mode);
            ASSERT_EQ(out.rc, 0);
            if (c.expected.empty()) {
                EXPECT_EQ(out.count, -1);
            } else {
                // The count includes separators: TwoBlocks has 4 + 1 + 4 = 9 entries.
                EXPECT_EQ(out.count, static_cast<int>(c.expected.size()));
                EXPECT_EQ(out.entries, c.expected);
            }
        }
    }
}

TEST(Vectorize, WholeGridAndGridEdges) {
    const Outcome full = Trace(Draw({"###", "###", "###"}), 0);
    ASSERT_EQ(full.rc, 0);
    EXPECT_EQ(full.entries,
              (std::vector<Entry>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}));
    for (int mode : {1, 2})
        EXPECT_EQ(Trace(Draw({"###", "###", "###"}), mode).entries, full.entries);

    // A hole beside the grid's right edge: the wall cell between it and the outside is passed
    // twice, with the loop round the hole inserted at its first pass.
    const Outcome wall = Trace(Draw({"#####", "#####", "#.###", ".##.#", ".####", ".####"}), 0);
    ASSERT_EQ(wall.rc, 0);
    // The wall cell (4, 3) is the 8th and the 12th entry, with (3, 2), (2, 3) and (3, 4) between
    // them. The hole thus gets no separator or chain of its own, unlike the Hole case.
    EXPECT_EQ(wall.entries,
              (std::vector<Entry>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3},
                                  {3, 2}, {2, 3}, {3, 4}, {4, 3}, {4, 4}, {4, 5}, {3, 5}, {2, 5},
                                  {1, 5}, {1, 4}, {1, 3}, {2, 2}, {1, 1}, {0, 2}, {0, 1}}));
}

TEST(Vectorize, PassageBetweenBlocks) {
    // Blocks at columns 1-2 and 6-7 of rows 1-3, the passage in row 2.
    const std::vector<std::string> picture = {".........", ".##...##.", ".#######.", ".##...##.",
                                              "........."};
    const Outcome once = Trace(Draw(picture), 1);
    ASSERT_EQ(once.rc, 0);
    // The walk goes out along row 2 and comes back the same way, so (3, 2), (4, 2) and (5, 2) each
    // appear twice. (2, 2) and (6, 2) have all four sides set and are left out as interior.
    EXPECT_EQ(once.entries,
              (std::vector<Entry>{{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 1}, {7, 1}, {7, 2},
                                  {7, 3}, {6, 3}, {5, 2}, {4, 2}, {3, 2}, {2, 3}, {1, 3}, {1, 2}}));

    // Tracing regions drops the middle of the passage and leaves two chains; the second pass
    // gives it back as a cell of its own.
    const Outcome regions = Trace(Draw(picture), 0);
    ASSERT_EQ(regions.rc, 0);
    EXPECT_EQ(regions.entries,
              (std::vector<Entry>{{1, 1}, {2, 1}, {3, 2}, {2, 3}, {1, 3}, {1, 2}, Sep(1), {6, 1},
                                  {7, 1}, {7, 2}, {7, 3}, {6, 3}, {5, 2}}));
    const Outcome twice = Trace(Draw(picture), 2);
    ASSERT_EQ(twice.rc, 0);
    // Building the expectation from the result of mode 0 also requires that mode 2 give the same
    // two chains first, in the same order.
    std::vector<Entry> withCell = regions.entries;
    withCell.insert(withCell.end(), {Sep(1), {4, 2}});
    EXPECT_EQ(twice.entries, withCell);
}

TEST(Vectorize, SingleCellsWithoutAChainAreRefused) {
    EXPECT_EQ(Trace(Cells({{4, 4}}), 0).count, -1);
    for (int mode : {1, 2}) {
        // The pointers start as non-null markers so that the nulling shows; Trace starts them at
        // null and could not tell. The count must keep its 7, so this refusal writes the pointers
        // but not the count.
        int *xs = reinterpret_cast<int *>(0x10);
        int *ys = reinterpret_cast<int *>(0x20);
        int count = 7;
        Mask m = Cells({{4, 4}});
        EXPECT_EQ(Vectorize(m.rows, m.cols, m.bytes.data(), mode, &xs, &ys, &count), -1);
        EXPECT_EQ(xs, nullptr);
        EXPECT_EQ(ys, nullptr);
        EXPECT_EQ(count, 7);
    }
}

TEST(Vectorize, BadArgumentsAreRefusedBeforeTheMaskIsRead) {
    Mask m = Cells(Block(1, 1, 3, 3));
    // Each row breaks one rule and keeps the other arguments valid, so a refusal can be put down
    // to that rule: a zero or negative size, a null mask, or a mode outside 0 to 2.
    struct Bad {
        int rows, cols;
        char *mask;
        int mode;
    } bad[] = {{0, 8, m.bytes.data(), 0},  {8, 0, m.bytes.data(), 0}, {-3, 8, m.bytes.data(), 1},
               {8, 8, nullptr, 0},        {8, 8, m.bytes.data(), 3}, {8, 8, m.bytes.data(), -1}};
    for (const Bad &b : bad) {
        int *xs = reinterpret_cast<int *>(0x10);
        int *ys = reinterpret_cast<int *>(0x20);
        int count = 7;
        // The sign of the result is fixed here, not the exact code. Unlike the refusal of a lone
        // cell, these must leave the pointers as well as the count untouched.
        EXPECT_LT(Vectorize(b.rows, b.cols, b.mask, b.mode, &xs, &ys, &count), 0);
        EXPECT_EQ(xs, reinterpret_cast<int *>(0x10));
        EXPECT_EQ(ys, reinterpret_cast<int *>(0x20));
        EXPECT_EQ(count, 7);
    }
}

} // namespace

namespace {

// Random masks of every density: regions (modes 0 and 2) always trace; every entry written is
// a set cell, and the cells of a chain follow each other as neighbours. Tracing everything in
// one pass may refuse shapes of crossing diagonal arms (-2, -3) but never runs away.
TEST(Vectorize, RandomMasksGiveWellFormedChains) {
    // A fixed seed makes the sequence of masks the same on each run, so the trial number in a
    // failure message is enough to find the mask again. Adding or reordering random() calls
    // changes the masks that follow.
    std::mt19937 random(20261218);
    for (int trial = 0; trial < 3000; ++trial) {
        const int rows = 1 + static_cast<int>(random() % 14);
        const int cols = 1 + static_cast<int>(random() % 14);
        const unsigned density = random() % 100;
        std::vector<std::string> picture(rows, std::string(cols, '.'));
        for (auto &line : picture)
            for (char &cell : line)
                if (random() % 100 < density)
                    cell = '#';
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " mode " + std::to_string(mode));
            const Outcome out = Trace(Draw(picture), mode);
            if (mode == 1)
                ASSERT_TRUE(out.rc == 0 || out.rc == -1 || out.rc == -2 || out.rc == -3) << out.rc;
            else
                ASSERT_TRUE(out.rc == 0 || out.rc == -1) << out.rc;
            bool inChain = true;
            Entry previous{-1, 0};
            for (const Entry &e : out.entries) {
                if (e.first == -1) {
                    // A separator puts column -1 back into previous, so the first cell of the next
                    // chain is not compared with the last of the one before.
                    previous = e;
                    ASSERT_TRUE(e.second == 1 || e.second == -1);
                    continue;
                }
                ASSERT_EQ(picture[e.second][e.first], '#');
                if (inChain && previous.first >= 0) {
                    // Differences of at most 1 admit side and corner neighbours, such as (2, 1) to
                    // (1, 2). The step from the last cell back to the first is not checked.
                    ASSERT_LE(std::abs(previous.first - e.first), 1);
                    ASSERT_LE(std::abs(previous.second - e.second), 1);
                }
                previous = e;
            }
        }
    }
}

} // namespace
