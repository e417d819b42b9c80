/*
 * Checks the two growable arrays, BlkArr and GrowArray, and the sorts that run over them. A BlkArr
 * grows by whole blocks of a power-of-two size and leaves stored elements where they are, while a
 * GrowArray's capacity grows by a step that the caller can give. The tests build lists by
 * appending or inserting, then compare counts, block counts, capacities and contents. The sorts
 * take inclusive first and last indexes and work in place.
 */
#include "ovblocks/block_arrays.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ovblocks::BlkArr;
using ovblocks::GrowArray;

TEST(BlkArr, FirstInsertAllocatesOneBlockAndTheSecondBlockLeavesElementsInPlace) {
    BlkArr<double> list(0, 8);
    EXPECT_EQ(list.BlockCount(), 0);
    list.Append(0.0);
    EXPECT_EQ(list.BlockCount(), 1);
    EXPECT_EQ(list.Capacity(), 256);
    // Addresses taken while only one block exists; the 257th append must leave them all valid, so
    // callers may hold element pointers while appending.
    std::vector<const double *> addresses{list.Element(0)};
    for (int i = 1; i < 256; ++i) {
        list.Append(i);
        addresses.push_back(list.Element(i));
    }
    EXPECT_EQ(list.BlockCount(), 1);
    list.Append(256.0);
    EXPECT_EQ(list.BlockCount(), 2);
    EXPECT_EQ(list.Count(), 257);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(list.Element(i), addresses[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(list[i], i);
    }
    EXPECT_EQ(list[256], 256.0);
}

TEST(BlkArr, InsertAfterAnIndexMovesTheLaterElementsUp) {
    BlkArr<int> list;
    for (int v : {10, 11, 12, 13, 14})
        list.Append(v);
    // The second argument is the index to insert after: 99 lands at index 3, and -1 below puts 7
    // in front.
    list.Insert(99, 2);
    std::vector<int> got;
    for (int i = 0; i < list.Count(); ++i)
        got.push_back(list[i]);
    EXPECT_EQ(got, (std::vector<int>{10, 11, 12, 99, 13, 14}));
    list.Insert(7, -1);
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(list.Count(), 7);
}

TEST(BlkArr, SmallBlocksResizeAndPreallocateFreeWhatTheyHeld) {
    BlkArr<int> list(10, 2); // blocks of 4
    // Ten elements in blocks of 4 round up to 3 blocks, room for 12, so only the 13th append adds
    // a block.
    EXPECT_EQ(list.BlockCount(), 3);
    for (int i = 0; i < 12; ++i)
        list.Append(i);
    EXPECT_EQ(list.BlockCount(), 3);
    list.Append(12);
    EXPECT_EQ(list.BlockCount(), 4);
    // The argument counts elements, not blocks: 20 / 4 = 5.
    list.ResizeBlocks(20);
    EXPECT_EQ(list.BlockCount(), 5);
    EXPECT_EQ(list[12], 12);
    list.ResizeBlocks(4);
    EXPECT_EQ(list.BlockCount(), 1);
    // Preallocating also empties the list: 9 elements need 3 blocks, and the count is 0.
    list.Preallocate(9);
    EXPECT_EQ(list.BlockCount(), 3);
    EXPECT_EQ(list.Count(), 0);
    list.Preallocate(0);
    EXPECT_EQ(list.BlockCount(), 0);
    list.Clear();
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(BlkArr, ListsOfListsOwnTheirElements) {
    BlkArr<BlkArr<double>> rows;
    for (int r = 0; r < 300; ++r) {
        // The temporary dies with this statement, so the stored row needs storage of its own.
        rows.Append(BlkArr<double>());
        for (int i = 0; i <= r % 3; ++i)
            rows[r].Append(r + i);
    }
    EXPECT_EQ(rows[299].Count(), 3); // 299 % 3 + 1
    EXPECT_EQ(rows[5][2], 7.0);
}

TEST(GrowArray, GrowsByTheStepGivenAndKeepsTheOrder) {
    GrowArray<double> items(0);
    EXPECT_EQ(items.Capacity(), 0);
    for (int i = 0; i < 5; ++i) {
        items.Append(i);
        EXPECT_EQ(items.Capacity(), i + 1);
    }
    // The array is full at 5, so a step of 10 gives capacity 15.
    items.Insert(9, 0, 10);
    EXPECT_EQ(items.Capacity(), 15);
    EXPECT_EQ(items[0], 0);
    EXPECT_EQ(items[1], 9);
    EXPECT_EQ(items[5], 4);
    items.Release();
    EXPECT_EQ(items.Count(), 0);
}

TEST(Sorts, AscendingDescendingAndDegenerateLists) {
    const std::vector<std::vector<double>> cases = {
        {}, {3}, {2, 2, 2, 2}, {5, 1, 4, 1, 5, 9, 2, 6, 5, 3}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}};
    for (const auto &values : cases) {
        // Blocks of 4 make the ten-element cases span three blocks.
        BlkArr<double> list(0, 2);
        GrowArray<double> grow;
        for (double v : values) {
            list.Append(v);
            grow.Append(v);
        }
        // For the empty case the last index is -1, which the sort must accept.
        ovblocks::SortAscending(list, 0, list.Count() - 1);
        ovblocks::SortAscending(grow, 0, grow.Count() - 1);
        std::vector<double> expected = values;
        std::sort(expected.begin(), expected.end());
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list[i], expected[static_cast<size_t>(i)]);
            EXPECT_EQ(grow[i], expected[static_cast<size_t>(i)]);
        }
    }
    struct Shape {
        double area;
    };
    std::vector<Shape> shapes{{1}, {3}, {2}, {3}, {0.5}};
    // Only the pointers are reordered; the shapes stay in place.
    BlkArr<Shape *> order;
    for (Shape &s : shapes)
        order.Append(&s);
    ovblocks::SortByAreaDescending(order, 0, order.Count() - 1);
    std::vector<double> areas;
    for (int i = 0; i < order.Count(); ++i)
        areas.push_back(order[i]->area);
    EXPECT_EQ(areas, (std::vector<double>{3, 3, 2, 1, 0.5}));
}

TEST(Sorts, ASortedRunOfManyElementsNeedsNoDeepNesting) {
    BlkArr<double> list;
    // Gives 0, 1, -2, 3, -4 and so on: magnitudes rise while signs alternate.
    for (int i = 0; i < 200000; ++i)
        list.Append(i % 2 ? i : -i);
    ovblocks::SortAscending(list, 0, list.Count() - 1);
    for (int i = 1; i < list.Count(); ++i)
        ASSERT_LE(list[i - 1], list[i]);
}

} // namespace
