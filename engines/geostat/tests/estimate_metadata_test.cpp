// The metadata of the estimate's .tab.
#include "estimate_test_support.h"

namespace {

using namespace estimate_test;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Checks the name and value pairs that a kriging run writes into the .tab of its estimate. The
// fixture prepares a simple kriging request with known numbers; a test adjusts the method or the
// model, runs it and reads the pairs back through Kriging, which drops those that come before the
// solution method. One request is compared as a whole list, the other methods and a model of three
// structures key by key.
class KrigingMetadataTest : public ::testing::Test {
protected:
    Folder folder;
    Request req;
    void SetUp() override {
        req.pointFile = folder.Write(FixtureP());
        req.outTab = folder.Path("est.tab");
        req.varianceTab = folder.Path("est_var.tab");
        req.method = 0;
        req.minPoints = 3;
        req.maxPoints = 10;
        req.mean = 12.5;
        // Range 10, sill 2, nugget 0.5, angle 30 and ratio 1 all differ, so two fields swapped in
        // the written text would show.
        req.model = Spherical(10, 2, 0.5f, 30, 1);
    }
    Pairs Kriging();
};

bool HasKey(const Pairs &pairs, const std::string &key) {
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first == key; });
}

// The kriging's own pairs: from the solution method on (the grid library writes its own
// before them).
Pairs KrigingPairs(const Pairs &all) {
    // If the key is absent the search stops at the end and the result is an empty list.
    const auto from = std::find_if(
        all.begin(), all.end(), [](const auto &p) { return p.first == "\\Ov\\Solution Method"; });
    return Pairs(from, all.end());
}

Pairs KrigingMetadataTest::Kriging() {
    return KrigingPairs(Metadata(req.outTab));
}

TEST_F(KrigingMetadataTest, SimpleKrigingWritesTheTableInOrder) {
    ASSERT_EQ(req.Run(), 0u);
    // Compared as one list, so order, count and spelling all matter, down to the blank before a
    // number and the missing zero in " .5000".
    const Pairs expected = {
        {"\\Ov\\Solution Method", "Simple Kriging"},
        {"\\Ov\\Cell Size", " 4.000"},
        {"\\Ov\\Number of Nodes in X direction", "250"},
        {"\\Ov\\Number of Nodes in Y direction", "2"},
        {"\\Ov\\Min. Points", "3"},
        {"\\Ov\\Max. Points", "10"},
        {"\\Ov\\Block size in X direction", "1"},
        {"\\Ov\\Block size in Y direction", "1"},
        {"\\Ov\\Simple Kriging\\Mean Value", " 12.500"},
        {"\\Ov\\Variogram Modeling\\Nested Structures", "1"},
        {"\\Ov\\Variogram Modeling\\Nested Structure 1",
         "Spherical -  Range=  10.0000 Sill=  2.0000 Angle=  30.0000 Anis=  1.0000"},
        {"\\Ov\\Variogram Modeling\\NuggetEffect=", " .5000"},
    };
    EXPECT_EQ(Kriging(), expected);
    // The .tab of the variance grid must carry none of these keys.
    const Pairs variance = Metadata(req.varianceTab);
    for (const auto &p : expected)
        EXPECT_FALSE(HasKey(variance, p.first)) << p.first;
}

TEST_F(KrigingMetadataTest, MethodsAndStructures) {
    req.method = 1;
    ASSERT_EQ(req.Run(), 0u);
    Pairs m = Kriging();
    EXPECT_FALSE(HasKey(m, "\\Ov\\Simple Kriging\\Mean Value"));
    EXPECT_FALSE(HasKey(m, "\\Ov\\Universal Kriging\\Trend Polynomial"));
    EXPECT_EQ(m.front().second, "Ordinary Kriging");

    struct Case {
        int a10, a20;
        const char *trend;
    };
    for (const Case &c : {Case{1, 1, " a10*x+a20*x*x"}, Case{0, 0, " "}}) {
        req.method = 2;
        // Both flags are set on each pass, so the second pass clears those of the first. The first
        // flag adds the x term and the fourth the x*x term; with neither, the trend is a single
        // blank.
        req.drift[0] = c.a10;
        req.drift[3] = c.a20;
        ASSERT_EQ(req.Run(), 0u);
        m = Kriging();
        EXPECT_EQ(m.front().second, "Universal Kriging");
        const auto it = std::find_if(m.begin(), m.end(), [](const auto &p) {
            return p.first == "\\Ov\\Universal Kriging\\Trend Polynomial";
        });
        ASSERT_NE(it, m.end());
        EXPECT_EQ(it->second, c.trend);
    }

    req.method = 1;
    req.model.nStructures = 3;
    req.model.type[1] = 4;
    req.model.range[1] = 1.5f;
    req.model.sill[1] = 0.001f;
    // A structure of type 0 is still counted and written under its number, but its text starts at
    // " Range= " with no model name before it.
    req.model.type[2] = 0;
    req.model.range[2] = 5;
    req.model.ratio[2] = 1;
    ASSERT_EQ(req.Run(), 0u);
    m = Kriging();
    EXPECT_TRUE(HasKey(m, "\\Ov\\Variogram Modeling\\Nested Structure 1"));
    EXPECT_TRUE(HasKey(m, "\\Ov\\Variogram Modeling\\Nested Structure 2"));
    EXPECT_TRUE(HasKey(m, "\\Ov\\Variogram Modeling\\Nested Structure 3"));
    EXPECT_FALSE(HasKey(m, "\\Ov\\Variogram Modeling\\Nested Structure 4"));
    for (const auto &p : m) {
        if (p.first == "\\Ov\\Variogram Modeling\\Nested Structure 2") {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(p.second.rfind("Power -  Power= ", 0), 0u) << p.second;
        }
        if (p.first == "\\Ov\\Variogram Modeling\\Nested Structure 3") {
            EXPECT_EQ(p.second.rfind(" Range= ", 0), 0u) << p.second;
        }
    }
}

} // namespace
