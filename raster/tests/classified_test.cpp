// Classified grids drawn in their class colours.
#include "classified_display.h"
#include "grid_fixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

const Rgb kWhite{255, 255, 255};
const Rgb kRust{180, 60, 20}, kMoss{40, 120, 30}, kSlate{70, 80, 90};

ClassifiedSpec ThreeClasses(uint8_t dataKind) {
    ClassifiedSpec spec;
    spec.ncols = 4;
    spec.nrows = 3;
    spec.xmax = 3;
    spec.ymax = 2;
    spec.dataKind = dataKind;
    // The codes ascend with a gap between 5 and 9, so the unknown 7 among the cells lies between
    // two real classes. A lookup that settled for the nearest class would draw it moss or slate
    // instead of white.
    spec.classes = {{2, kRust, "rust", 1.5}, {5, kMoss, "moss", 2.5}, {9, kSlate, "slate", 3.5}};
    spec.cells = {2, 5, 9, 0,  //
                  9, 9, 7, 2,  // 7 is no class of the dictionary
                  5, 2, 5, 2}; // alternating classes
    return spec;
}

TEST(ClassifiedDisplay, DrawsEveryKindOfDictionaryInItsClassColours) {
    Scratch scratch;
    for (uint8_t kind : {0x00, 0x02, 0x10, 0x12}) {
        Display display;
        ASSERT_TRUE(display.Open(scratch.Write("c.grc", ClassifiedBytes(ThreeClasses(kind)))))
            << int(kind);
        std::optional<Picture> p = display.ReadAll();
        ASSERT_TRUE(p) << int(kind);
        // Two different reasons give white: code 0 at the end of the first row, and code 7, which
        // the dictionary lacks, in the second.
        const Rgb expected[3][4] = {{kRust, kMoss, kSlate, kWhite},
                                    {kSlate, kSlate, kWhite, kRust},
                                    {kMoss, kRust, kMoss, kRust}};
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(p->At(r, c), expected[r][c]) << int(kind) << " " << r << "," << c;
    }
}

TEST(ClassifiedDisplay, KeepsTheLabelsAndValuesOfTheDictionary) {
    Scratch scratch;
    Display text, values;
    ASSERT_TRUE(text.Open(scratch.Write("t.grc", ClassifiedBytes(ThreeClasses(0x00)))));
    ASSERT_TRUE(values.Open(scratch.Write("v.grc", ClassifiedBytes(ThreeClasses(0x10)))));
    // The casts are unchecked. They hold because both files have just opened as classified grids,
    // and the two displays stay open until the last check.
    auto *t = static_cast<ovraster::ClassifiedDisplay *>(text.Handle());
    auto *v = static_cast<ovraster::ClassifiedDisplay *>(values.Handle());
    ASSERT_EQ(t->classCount, 3);
    // The size depends on the texts: 6 + 14 x 3 plus 13 label characters gives 61 bytes. The
    // dictionary of values below takes a fixed 13 bytes per class, so 6 + 13 x 3 = 45.
    EXPECT_EQ(t->tableSize, 6u + 14 * 3 + 4 + 4 + 5);
    EXPECT_STREQ(t->labels.get() + t->classes[1].labelOffset, "moss");
    EXPECT_STREQ(t->labels.get() + t->classes[2].labelOffset, "slate");
    EXPECT_EQ(v->tableSize, 6u + 13 * 3);
    EXPECT_DOUBLE_EQ(v->classes[2].value, 3.5);
    // The result is an index into classes, not a class code, and -1 must be ruled out before
    // indexing with it.
    EXPECT_EQ(ovraster::FindClass(v, 5), 1);
    EXPECT_EQ(ovraster::FindClass(v, 7), -1);
}

TEST(ClassifiedDisplay, FindsEveryClassOfALargeDictionary) {
    // More classes than ten halvings can reach: each must still find its colour.
    Scratch scratch;
    ClassifiedSpec spec;
    spec.ncols = 100;
    spec.nrows = 30;
    spec.xmax = 99;
    spec.ymax = 29;
    // The colour spells out the class code, low byte first: class 300 gets {44, 1, 1}. No two
    // classes share a colour, so a lookup that lands on a neighbour shows.
    for (uint16_t i = 1; i <= 3000; ++i)
        spec.classes.push_back({i,
                                {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 1},
                                std::string("c").append(std::to_string(i))});
    for (uint16_t i = 1; i <= 3000; ++i)
        spec.cells.push_back(i);
    Display display;
    ASSERT_TRUE(display.Open(scratch.Write("many.grc", ClassifiedBytes(spec))));
    std::optional<Picture> p = display.ReadAll();
    ASSERT_TRUE(p);
    for (uint32_t r = 0; r < 30; ++r)
        for (uint32_t c = 0; c < 100; ++c) {
            // Cells hold the codes row by row from 1, so cell (29, 99) must hold 29 x 100 + 99 + 1
            // = 3000.
            auto i = static_cast<uint16_t>(r * 100 + c + 1);
            ASSERT_EQ(p->At(r, c), (Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 1}))
                << i;
        }
}

} // namespace
