// The distribution of classes and the order of the filter pass.
#include "class_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace classsieve {
namespace {

T_net_parm Grid(const std::vector<std::vector<int16_t>> &cells) {
    T_net_parm g;
    g.UpbH(static_cast<int>(cells[0].size()), static_cast<int>(cells.size()), 1.0f, 1.0f);
    g.SetInputMould(T_net_parm::kBlank);
    EXPECT_TRUE(g.InitHeight());
    for (size_t r = 0; r < cells.size(); ++r)
        for (size_t c = 0; c < cells[r].size(); ++c)
            g.At(static_cast<int>(c), static_cast<int>(r)) = cells[r][c];
    return g;
}

std::vector<ClassPosition> Distribution(const T_net_parm &g, int32_t classCount) {
    std::vector<ClassPosition> p;
    EXPECT_TRUE(ClassDistribution(g, classCount, nullptr, &p));
    return p;
}

MATCHER_P2(Position, value, count, "") { return arg.value == value && arg.count == count; }

TEST(ClassDistribution, TheHighestValueCountsEveryCellAndRepeatsForMissingClasses) {
    const T_net_parm g = Grid({{1, 1, 2, 3}, {3, 3, 2, 3}});
    // Every class present: ascending, the highest counting all 8 cells.
    EXPECT_THAT(Distribution(g, 2), testing::ElementsAre(Position(1, 2), Position(2, 2),
                                                         Position(3, 8)));
    // A dictionary of five classes, two of them without cells.
    EXPECT_THAT(Distribution(g, 5),
                testing::ElementsAre(Position(1, 2), Position(2, 2), Position(3, 8),
                                     Position(3, 8), Position(3, 8), Position(3, 8)));
    // With null cells the null class comes first.
    const T_net_parm nulls = Grid({{0, 2, 2}});
    EXPECT_THAT(Distribution(nulls, 1), testing::ElementsAre(Position(0, 1), Position(2, 3)));
}

TEST(ClassDistribution, ProgressBeforeEachStepAndItsCancel) {
    const T_net_parm g = Grid({{1, 2}});
    std::vector<int32_t> seen;
    std::vector<ClassPosition> p;
    EXPECT_TRUE(ClassDistribution(g, 4, [&](int32_t v) { seen.push_back(v); return true; }, &p));
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 25, 50, 75, 100}));
    EXPECT_FALSE(ClassDistribution(g, 4, [](int32_t) { return false; }, &p));
}

TEST(OrderPositions, AscendingCountsWithTheGapOrderOfEqualCounts) {
    // The null class first whatever it counted; the halving gaps leave equal counts in the
    // order this scan makes, which is not the stable order.
    std::vector<ClassPosition> p = {{0, 50}, {1, 5}, {2, 3}, {3, 5}, {4, 3}, {5, 9}};
    OrderPositions(&p);
    std::vector<int16_t> values;
    for (const ClassPosition &q : p)
        values.push_back(q.value);
    // gap 3: (1,5)>(4,3) swap -> 0,4,2,3,1,5 (counts 0,3,3,5,5,9); gaps 2 and 1 find no swap.
    EXPECT_EQ(values, (std::vector<int16_t>{0, 4, 2, 3, 1, 5}));
    EXPECT_EQ(p[0].count, 0);
}

} // namespace
} // namespace classsieve
