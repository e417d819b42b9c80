// The library's build of the stack preparation: its progress points through the callback,
// the stack files with values as read beside a mask of ones in the first grid's folder, and
// the standardised stack loaded back with the files removed.
#include "affinity_codes.h"
#include "affinity_test_support.h"
#include "stack_files.h"

#include <cmath>
#include <cstdio>

namespace affinity_test {
namespace {

using namespace affinity;

// Filled by Record, which is a plain function and cannot capture; a test clears it before it
// compares.
std::vector<int32_t> points;
int32_t Record(int32_t p) {
    points.push_back(p);
    return 1;
}

// Reads a whole file in chunks of 4096 bytes. A file that cannot be opened gives an empty vector,
// so the size checks of the caller catch it.
std::vector<char> ReadBytes(const std::string &path) {
    std::vector<char> bytes;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

class StackTest : public AffinityTest {};

TEST_F(StackTest, StackFilesHoldTheValuesAsReadSouthFirstBesideAMaskOfOnes) {
    // 3 × 2 nodes; the second grid has a null at its south-west node.
    GridHeader *grids[2] = {
        Grid("g/a", 3, 2, 0, 0, [](int c, int r) { return static_cast<float>(10 * r + c); }),
        Grid("g/b", 3, 2, 0, 0, [](int c, int r) { return c == 0 && r == 0 ? kNull : 5.0f + c; })};
    const auto before = Files(Dir() / "g");
    points.clear();
    StackFiles files;
    Lattice lattice;
    PrepareStack(2, grids, 0, Progress(&Record, 0, 100), &files, &lattice);
    // Each point appears twice because the callback is called twice per point. Progress was given
    // the range 0 to 100, so the values arrive unscaled.
    EXPECT_EQ(points, (std::vector<int32_t>{2, 2, 5, 5, 9, 9, 18, 18, 58, 58, 100, 100}));
    EXPECT_EQ(lattice.ncols, 3);
    EXPECT_EQ(lattice.nrows, 2);
    // One file per grid and then the mask, in that order; the reads below rely on it.
    ASSERT_EQ(files.Names().size(), 3u);
    for (const std::string &name : files.Names())
        EXPECT_EQ(fs::path(name).parent_path(), Dir() / "g") << name;
    EXPECT_EQ(Files(Dir() / "g").size(), before.size() + 3);

    std::vector<char> a = ReadBytes(files.Names()[0]), b = ReadBytes(files.Names()[1]);
    // The files are bare doubles without a header, 6 nodes × 8 bytes. The sizes are asserted
    // before the bytes are read as doubles, so a short file cannot lead past the end.
    ASSERT_EQ(a.size(), 6 * sizeof(double));
    ASSERT_EQ(b.size(), 6 * sizeof(double));
    const auto *av = reinterpret_cast<const double *>(a.data());
    const auto *bv = reinterpret_cast<const double *>(b.data());
    // The grids store 2-byte codes over −1000 … 1000: a step of about 0.03.
    const double expected[6] = {0, 1, 2, 10, 11, 12};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(av[k], expected[k], 0.05) << k;
    EXPECT_LT(bv[0], -1e37) << "a null is kept as read";
    EXPECT_NEAR(bv[1], 6, 0.05);
    std::vector<double> valid(bv + 1, bv + 6);
    // The mask is 1 even at the null of the second grid. Nulls are only found when the stack is
    // loaded, which then marks the cell -1.
    EXPECT_EQ(ReadBytes(files.Names()[2]), std::vector<char>(6, 1));

    StandardizedStack stack;
    LoadStandardizedStack(2, lattice, files, &stack);
    // A null in one grid invalidates the cell for the whole stack, and its standardised value is 0
    // in the first grid too.
    EXPECT_EQ(stack.validity, (std::vector<int8_t>{-1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(stack.Grid(0)[0], 0.0);
    // Grid b over the cells valid in both: 6, 7, 5, 6, 7 as stored.
    double mean = 0, squares = 0;
    for (double v : valid)
        mean += v / 5;
    // The deviation divides by the count, 5, and not by 4. For 6, 7, 5, 6, 7 the mean is 6.2 and
    // the variance 0.56, so the 6 at node 1 becomes about -0.27.
    for (double v : valid)
        squares += (v - mean) * (v - mean) / 5;
    EXPECT_NEAR(stack.Grid(1)[1], (valid[0] - mean) / std::sqrt(squares), 1e-9);
    // Loading removes the working files, so the folder is back to what it held before the
    // preparation.
    EXPECT_EQ(Files(Dir() / "g"), before);
}

// A single grid gives 901, and grids over 0 to 2 and 100 to 102 share no area and give 906. A
// progress part from 30 down to 20 gives 917.
TEST_F(StackTest, PreparationRefusals) {
    GridHeader *a = Grid("g/a", 3, 3, 0, 0, [](int c, int r) { return float(c + r); });
    GridHeader *far = Grid("g/far", 3, 3, 100, 100, [](int c, int r) { return float(c * r); });
    GridHeader *flat = Grid("g/flat", 3, 3, 0, 0, [](int, int) { return 4.0f; });
    const auto code = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const AffinityError &e) {
            return e.code;
        }
        return 0;
    };
    StackFiles files;
    Lattice lattice;
    GridHeader *apart[2] = {a, far}, *constant[2] = {a, flat};
    EXPECT_EQ(code([&] { PrepareStack(1, apart, 0, Progress(nullptr), &files, &lattice); }), 901);
    EXPECT_EQ(code([&] { PrepareStack(2, apart, 0, Progress(nullptr), &files, &lattice); }), 906);
    EXPECT_EQ(code([&] { Progress::Part(&Record, 30, 20); }), 917);
    // A constant grid passes the preparation, because its spread is only computed when the stack
    // is loaded. There the deviation is 0, nothing can be scaled by it, and the load raises 911.
    PrepareStack(2, constant, 0, Progress(nullptr), &files, &lattice);
    StandardizedStack stack;
    EXPECT_EQ(code([&] { LoadStandardizedStack(2, lattice, files, &stack); }), 911);
}

} // namespace
} // namespace affinity_test
