// The stores of a traced level: segments into lines, joining, closing, and growth.
#include "isoline_test_support.h"
#include "line_store.h"

namespace isoline_test {
namespace {

using isoline::LineStore;
using isoline::Point;

// Flattens each line to x, y, x, y in walking order, so an equality check covers the order of the
// lines and the direction of each as well as their points. The fourth point of a line sits at
// indices 6 and 7.
std::vector<std::vector<double>> Lines(const LineStore &s) {
    std::vector<std::vector<double>> out;
    for (size_t i = 0; i < s.LineCount(); ++i) {
        std::vector<double> line;
        s.ForEachPoint(s.LineAt(i), [&](const Point &p) {
            line.push_back(p.x);
            line.push_back(p.y);
        });
        out.push_back(line);
    }
    return out;
}

// Points on the x axis by number.
Point P(double x) {
    return {x, 0};
}

// Brings expected lines into the form that Lines returns: {1, 2} becomes {1, 0, 2, 0}. The
// argument is a copy, so it is rewritten in place.
std::vector<std::vector<double>> OnAxis(std::vector<std::vector<double>> xs) {
    for (auto &line : xs) {
        std::vector<double> xy;
        for (double x : line) {
            xy.push_back(x);
            xy.push_back(0);
        }
        line = xy;
    }
    return xs;
}

TEST(LineStoreTest, ASegmentGoesToTheOldestLineByTheFourTestsInOrder) {
    struct Case {
        const char *what;
        std::vector<std::pair<double, double>> segments;
        std::vector<std::vector<double>> lines;
    } cases[] = {
        {"P at an end appends Q", {{1, 2}, {2, 3}}, {{1, 2, 3}}},
        {"Q at a start prepends P", {{1, 2}, {0, 1}}, {{0, 1, 2}}},
        {"Q at an end appends P", {{1, 2}, {3, 2}}, {{1, 2, 3}}},
        {"P at a start prepends Q", {{1, 2}, {1, 0}}, {{0, 1, 2}}},
        {"no end met starts a line", {{1, 2}, {5, 6}}, {{1, 2}, {5, 6}}},
        // Both lines have an end the segment meets: the older one takes it.
        {"the oldest line wins", {{5, 6}, {1, 2}, {2, 5}}, {{2, 5, 6}, {1, 2}}},
        // One line, two tests hold: P at its end comes before Q at its start.
        {"the first test of a line wins", {{1, 2}, {2, 1}}, {{1, 2, 1}}},
    };
    for (const Case &c : cases) {
        // A new store for each case, because the lines of an earlier one would otherwise take the
        // segments.
        LineStore s;
        ASSERT_TRUE(s.Allocate(100, 100));
        for (const auto &[p, q] : c.segments)
            s.AddSegment(P(p), P(q));
        EXPECT_EQ(Lines(s), OnAxis(c.lines)) << c.what;
    }
}

TEST(LineStoreTest, JoiningReversesAndExchangesLinesSoThatTheirEndsMeet) {
    struct Case {
        const char *what;
        std::vector<std::vector<double>> lines, joined;
    } cases[] = {
        {"tail to head", {{1, 2}, {2, 3}}, {{1, 2, 3}}},
        {"tail to tail: the later one reversed", {{1, 2}, {4, 3, 2}}, {{1, 2, 3, 4}}},
        {"head to head: reversed, then put first", {{2, 3}, {2, 1, 0}}, {{0, 1, 2, 3}}},
        {"head to tail: put first", {{2, 3}, {0, 1, 2}}, {{0, 1, 2, 3}}},
        {"several in one pass, the order of the rest kept",
         {{1, 2}, {7, 8}, {3, 4}, {2, 3}, {9, 10}},
         {{1, 2, 3, 4}, {7, 8}, {9, 10}}},
        {"one line gathers the others in turn",
         {{5, 6}, {1, 2}, {3, 4}, {2, 3}, {4, 5}},
         {{1, 2, 3, 4, 5, 6}}},
        // A line closed on the first point of an older one would be reversed for ever by the
        // tests as they stand; it comes first instead.
        {"a closed line at the start of another", {{2, 3}, {2, 8, 9, 2}}, {{2, 9, 8, 2, 3}}},
        {"nothing meets", {{1, 2}, {3, 4}}, {{1, 2}, {3, 4}}},
    };
    for (const Case &c : cases) {
        LineStore s;
        ASSERT_TRUE(s.Allocate(100, 100));
        for (const auto &line : c.lines) {
            std::vector<Point> points;
            for (double x : line)
                points.push_back(P(x));
            // Whole lines go in through AddLine because AddSegment would already attach 2-3 to
            // 1-2, leaving JoinLines nothing to do.
            s.AddLine(points.data(), points.size());
        }
        s.JoinLines();
        EXPECT_EQ(Lines(s), OnAxis(c.joined)) << c.what;
        // The count kept with a line has to drop the shared point too: {1, 2} and {4, 3, 2} hold
        // five points, the joined line four.
        for (size_t i = 0; i < s.LineCount(); ++i)
            EXPECT_EQ(static_cast<size_t>(s.LineAt(i).count), c.joined[i].size()) << c.what;
    }
}

// The limit holds for x and y separately: with a cell of 1.0 the near line ends 0.4 and 0.5 from
// its start and closes, though the straight distance is about 0.64. The far line misses by 0.6 in
// x alone.
TEST(LineStoreTest, EndsWithinHalfACellCloseAndFartherOnesStayOpen) {
    LineStore s;
    ASSERT_TRUE(s.Allocate(100, 100));
    const Point near[] = {{0, 0}, {2, 0}, {2, 2}, {0.4, 0.5}};
    const Point far[] = {{5, 5}, {7, 5}, {7, 7}, {5.6, 5}};
    s.AddLine(near, 4);
    s.AddLine(far, 4);
    s.CloseNearRings(1.0);
    const auto lines = Lines(s);
    // Closing moves the last point onto the first. An added fifth point would leave 0.4 and 0.5
    // here.
    EXPECT_EQ(lines[0][6], 0);
    EXPECT_EQ(lines[0][7], 0);
    EXPECT_EQ(lines[1][6], 5.6);
}

TEST(LineStoreTest, TheStoresCountAsFullTenEntriesBeforeTheirEnd) {
    LineStore s;
    ASSERT_TRUE(s.Allocate(30, 100));
    int added = 0;
    while (!s.Full()) {
        // Segment n runs from 3n to 3n + 1 and meets no other, so each one starts a line and takes
        // two new point slots. After ten the last slot used is 20, which is not past the limit;
        // the eleventh brings it to 22.
        s.AddSegment(P(3 * added), P(3 * added + 1));
        ++added;
    }
    // Points from slot 1 on: 2 per segment, full once the last slot used passes 30 - 10.
    EXPECT_EQ(added, 11);
    // Full holds when either store is; eleven lines of 100 show that the points ended the loop.
    EXPECT_TRUE(s.PointsFull());
    EXPECT_FALSE(s.LinesFull());
    EXPECT_LE(static_cast<size_t>(s.PointSlotsUsed()), s.PointCapacity() - 1);
}

TEST(LineStoreTest, EnlargingThroughTheScratchFileKeepsTheEntries) {
    isoline::ScratchFile scratch;
    ASSERT_TRUE(scratch.Name());
    LineStore s;
    ASSERT_TRUE(s.Allocate(40, 20));
    for (int i = 0; i < 5; ++i)
        s.AddSegment(P(i), P(i + 1));
    // Each segment starts where the one before ended, so the store holds a single line of six
    // points, 0 to 5, which both enlargements must carry over.
    const auto before = Lines(s);
    EXPECT_EQ(s.EnlargePoints(&scratch, 80), isoline::ScratchFile::Pass::kDone);
    EXPECT_EQ(s.EnlargeLines(&scratch, 40), isoline::ScratchFile::Pass::kDone);
    EXPECT_EQ(s.PointCapacity(), 80u);
    EXPECT_EQ(s.LineCapacity(), 40u);
    EXPECT_EQ(Lines(s), before);
    EXPECT_EQ(scratch.Uses(), 3);
    // Without its file the store cannot pass.
    std::filesystem::remove(scratch.Path());
    EXPECT_EQ(s.EnlargeLines(&scratch, 80), isoline::ScratchFile::Pass::kNoFile);
}

} // namespace
} // namespace isoline_test
