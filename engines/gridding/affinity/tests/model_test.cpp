// The term table, the training pass, the cascade, the statistics and the progress of the
// array export, on samples small enough to follow by hand.
#include "affinity_codes.h"
#include "potential_model.h"
#include "ovaffinity/ovaffinity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace affinity;

// With 3 orders for each of 2 features there are 3 × 3 = 9 terms, and a term number reads as
// base-3 digits, lowest first: 5 = 2 + 1 × 3 gives order 2 for feature 0 and order 1 for feature
// 1.
TEST(TermTableTest, OrdersRunWithTheFirstFeatureFastest) {
    const TermTable table = TermTable::Build(2, 3);
    EXPECT_EQ(table.Terms(), 9);
    EXPECT_EQ(table.Order(5, 0), 2);
    EXPECT_EQ(table.Order(5, 1), 1);

    const TermTable line = TermTable::Build(1, 2);
    ASSERT_EQ(line.Terms(), 2);
    std::vector<double> out(2), scratch(2);
    const double x = 0.75;
    // The terms are the Hermite values of order 0 and 1, that is 1 and 2x, so 0.75 gives 1 and
    // 1.5.
    line.Values(&x, out.data(), scratch);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 1.5);
}

// H(n+1) = 2x H(n) - 2n H(n-1). At x = 3 this runs 1, 6, 6 × 6 - 2 = 34 and 6 × 34 - 4 × 6 = 180.
TEST(TermTableTest, HermiteFollowsTheRecurrence) {
    EXPECT_EQ(Hermite(0, 3), 1);
    EXPECT_EQ(Hermite(1, 3), 6);
    EXPECT_EQ(Hermite(2, 3), 4 * 9 - 2);
    EXPECT_EQ(Hermite(3, 3), 8 * 27 - 12 * 3);
}

// Calls the array export on flat vectors, f values per point, by building the pointer arrays it
// expects. The vectors are taken by value, so the pointers stay valid for the whole call.
int32_t Arr(int32_t f, int32_t d, std::vector<int32_t> classes, std::vector<double> x,
            std::vector<double> items, std::vector<int32_t> *itemClasses,
            std::vector<double> *stats, ProgressCallback cb = nullptr, int32_t m = 2) {
    std::vector<double *> samplePtrs, itemPtrs;
    for (size_t i = 0; i < classes.size(); ++i)
        samplePtrs.push_back(&x[i * static_cast<size_t>(std::max(f, 1))]);
    // A width of at least 1 keeps the loop below finite and the pointers within the data when f is
    // 0.
    const size_t width = static_cast<size_t>(std::max(f, 1));
    for (size_t i = 0; i * width < items.size(); ++i)
        itemPtrs.push_back(&items[i * width]);
    // Items start at 7 and statistics at -1, neither a possible result here, so an entry left
    // unwritten shows up. The statistics hold one entry per class and one for the whole.
    itemClasses->assign(itemPtrs.size(), 7);
    stats->assign(static_cast<size_t>(m) + 1, -1);
    return ovPotentialFunctionsArr(f, d, m, static_cast<uint32_t>(classes.size()), classes.data(),
                                   samplePtrs.data(), static_cast<uint32_t>(itemPtrs.size()),
                                   itemPtrs.data(), itemClasses->data(), stats->data(), cb);
}

TEST(ArrayExportTest, NoTermTableFor_D1_Or_F0) {
    std::vector<int32_t> cls;
    std::vector<double> stats;
    EXPECT_EQ(Arr(1, 1, {0, 1}, {1, 2}, {0}, &cls, &stats), 913);
    EXPECT_EQ(Arr(0, 2, {0, 1}, {1, 2}, {0}, &cls, &stats), 913);
}

// The kernel for the terms 1 and 2x is K = 1 + 4xy. After the start the function is 1 - 4x, and x
// = 1 of class 1 gives -3, already the right sign, so that sample changes nothing. The two
// corrections then lead to f(x) = 1 + 2x.
TEST(ArrayExportTest, OnePassTrainsAndTheCascadeDecides) {
    // Start (1, −2) from x = −1; x = −2 (class 1, K = 9) shrinks to (0, 2); x = −0.5
    // (class 0, K = −1) grows to (1, 1).
    const std::vector<int32_t> classes = {0, 1, 1, 0};
    const std::vector<double> x = {-1, 1, -2, -0.5};
    std::vector<double> coefficients;
    // The resize sits inside the argument so that the pointer is taken after the vector has its
    // two entries.
    TrainFunction(TermTable::Build(1, 2), 0, 4, classes.data(), x.data(),
                  (coefficients.resize(2), coefficients.data()), nullptr);
    EXPECT_EQ(coefficients, (std::vector<double>{1, 1}));

    std::vector<int32_t> items;
    std::vector<double> stats;
    ASSERT_EQ(Arr(1, 2, classes, x, {0, -1, -0.5}, &items, &stats), 0);
    // With f(x) = 1 + 2x the items give 1, -1 and 0; zero counts as non-negative and goes to class
    // 0.
    EXPECT_EQ(items, (std::vector<int32_t>{0, 1, 0}));
    // The samples -1, 1, -2 and -0.5 give -1, 3, -3 and 0. The first two fall in the wrong class
    // and the last two in the right one, hence half of each class and half overall.
    EXPECT_EQ(stats, (std::vector<double>{50, 50, 50}));
}

std::vector<int32_t> calls;
int32_t Record(int32_t p) {
    calls.push_back(p);
    return 1;
}
int32_t RefuseFirst(int32_t p) {
    calls.push_back(p);
    return 0;
}

// Each progress point is reported by two calls with the same value, so the list is checked in
// pairs. A refusal stops at once: the second call of the first pair is not made.
TEST(ArrayExportTest, ProgressIsCalledTwicePerPointAndACancelGives256) {
    std::vector<int32_t> items;
    std::vector<double> stats;
    calls.clear();
    ASSERT_EQ(Arr(1, 2, {0, 1, 1, 0}, {-1, 1, -2, -0.5}, {0, -1, -0.5}, &items, &stats, &Record), 0);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], 2);
    EXPECT_EQ(calls[1], 2);
    EXPECT_EQ(calls[calls.size() - 2], 100);
    EXPECT_EQ(calls.back(), 100);
    for (size_t i = 0; i + 1 < calls.size(); i += 2)
        EXPECT_EQ(calls[i], calls[i + 1]) << i;

    calls.clear();
    EXPECT_EQ(Arr(1, 2, {0, 1, 1, 0}, {-1, 1, -2, -0.5}, {0}, &items, &stats, &RefuseFirst), 256);
    EXPECT_EQ(calls, (std::vector<int32_t>{2}));
}

TEST(ArrayExportTest, AFunctionWithoutSamplesOfItsClassOrHigherIsRefused) {
    std::vector<int32_t> items;
    std::vector<double> stats;
    // Three classes, but no sample of class 1 or 2 for the second function.
    EXPECT_EQ(Arr(1, 2, {0, 0}, {1, 2}, {0}, &items, &stats, nullptr, 3), 923);
}

// Valid indices run from 0 to one below the class count. With two classes, 2 is one past the end
// and -1 lies below the start.
TEST(ArrayExportTest, AClassIndexOutsideTheClassesIsRefused) {
    std::vector<int32_t> items;
    std::vector<double> stats;
    EXPECT_EQ(Arr(1, 2, {0, 2}, {1, 2}, {0}, &items, &stats), 933);
    EXPECT_EQ(Arr(1, 2, {0, -1}, {1, 2}, {0}, &items, &stats), 933);
}

TEST(ArrayExportTest, ThreeClassesTakeTheFirstNonNegativeFunction) {
    // Function 0 separates class 0 (x > 0); function 1 class 1 from class 2.
    std::vector<int32_t> items;
    std::vector<double> stats;
    ASSERT_EQ(Arr(1, 2, {0, 1, 2, 0, 1, 2}, {3, -1, -3, 2, -1.5, -2.5}, {4, -1, -4}, &items, &stats,
                  nullptr, 3),
              0);
    // Only the item at 4 is tied to an exact class. The negative ones must fail function 0, but
    // whether they end in class 1 or 2 is left open.
    EXPECT_EQ(items[0], 0);
    EXPECT_NE(items[1], 0);
    EXPECT_NE(items[2], 0);
}

TEST(ShuffleTest, TheSameSeedEveryCallAndOnlyMixedPairsSwap) {
    std::vector<int32_t> a = {0, 0, 1, 1, 2, 2}, b = a;
    std::vector<double> fa = {0, 1, 2, 3, 4, 5}, fb = fa;
    ShuffleSamples(1, 6, 12, a.data(), fa.data());
    ShuffleSamples(1, 6, 12, b.data(), fb.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(fa, fb);
    EXPECT_NE(fa, (std::vector<double>{0, 1, 2, 3, 4, 5}));
    // The features were numbered so that half of each, rounded down, is its original class: 4 and
    // 5 belong to class 2. A feature parted from its class would break this.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i], static_cast<int32_t>(fa[i]) / 2) << "features travel with their class";

    std::vector<int32_t> one = {1, 1};
    std::vector<double> f1 = {0, 1};
    // Only pairs of different classes are swapped, so with a single class no swap can be found and
    // the call must raise 923.
    try {
        ShuffleSamples(1, 2, 4, one.data(), f1.data());
        FAIL() << "one class cannot be shuffled";
    } catch (const AffinityError &e) {
        EXPECT_EQ(e.code, 923);
    }
}

} // namespace
