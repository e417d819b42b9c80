/*
 * Checks a table that hands out 32-bit handles, with the slot number in the high 16 bits and a tag
 * in the low 16. Each test starts with a fresh eight-slot table, takes handles, then stores, looks
 * up or drops through them. The last test destroys the table and expects later calls on it to
 * fail.
 */
#include "handle_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace terra;

class HandleTables : public ::testing::Test {
protected:
    void SetUp() override {
        SeedHandleTags();
        table = CreateHandleTable(8, 8);
        ASSERT_NE(table, nullptr);
    }
    // DestroyHandleTable leaves this record readable, so a test may destroy the table first and
    // still pass the pointer here.
    void TearDown() override { FreeHandleTableRecord(table); }
    HandleTable* table = nullptr;
};

TEST_F(HandleTables, FillsSlotsInOrderAndGrows) {
    std::vector<uint32_t> handles;
    for (int i = 0; i < 9; ++i) {
        uint32_t h = NewHandle(table);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(h >> 16, uint32_t(i));
        uint16_t tag = h & 0xFFFF;
        EXPECT_GE(tag, 1);
        EXPECT_LE(tag, 32767);
        handles.push_back(h);
    }
    EXPECT_EQ(table->capacity, 16);
    // Starts non-null so that the null seen below must have been written by the lookup.
    void* object = &handles;
    EXPECT_EQ(LookUpHandle(table, handles[8], &object), 1);
    EXPECT_EQ(object, nullptr);  // nothing stored yet
    int record = 0;
    EXPECT_EQ(StoreHandleObject(table, handles[8], &record), 1);
    EXPECT_EQ(LookUpHandle(table, handles[8], &object), 1);
    EXPECT_EQ(object, &record);
}

TEST_F(HandleTables, RefusesHandlesThatNameNoLiveEntry) {
    uint32_t h = NewHandle(table);
    // Stays within 1..32767 yet always differs from the real tag: 5 becomes 6, and 32767 wraps to
    // 1.
    uint32_t wrongTag = (h & 0xFFFF0000u) | ((h & 0xFFFF) % 32767 + 1);
    // In order: zero, a slot just past the capacity of eight, a live slot with another tag, and a
    // slot not handed out yet.
    const uint32_t refused[] = {0, (8u << 16) | (h & 0xFFFF), wrongTag, (3u << 16) | 1u};
    int record = 0;
    for (uint32_t bad : refused) {
        void* object = nullptr;
        EXPECT_EQ(LookUpHandle(table, bad, &object), 0) << std::hex << bad;
        EXPECT_EQ(StoreHandleObject(table, bad, &record), 0) << std::hex << bad;
        EXPECT_EQ(DropHandle(table, bad), 0) << std::hex << bad;
    }
    EXPECT_EQ(DropHandle(table, h), 1);
    EXPECT_EQ(LookUpHandle(table, h, nullptr), 0);  // a dropped handle is refused
    EXPECT_EQ(DropHandle(table, h), 0);
    uint32_t again = NewHandle(table);
    EXPECT_EQ(again >> 16, 0u);  // the slot is taken anew
}

// The close callback receives only a handle, so the order is collected here and cleared before
// use.
std::vector<uint32_t> closed;
void RecordClose(uint32_t handle) { closed.push_back(handle); }

TEST_F(HandleTables, DestroyClosesLiveSlotsInOrderThenRefusesEverything) {
    uint32_t a = NewHandle(table), b = NewHandle(table), c = NewHandle(table), d = NewHandle(table);
    DropHandle(table, b);
    closed.clear();
    EXPECT_EQ(DestroyHandleTable(table, RecordClose), 1);
    EXPECT_EQ(closed, (std::vector<uint32_t>{a, c, d}));
    EXPECT_EQ(CheckHandleTable(table), nullptr);
    EXPECT_EQ(DestroyHandleTable(table, RecordClose), 0);
    EXPECT_EQ(NewHandle(table), 0u);
    EXPECT_EQ(LookUpHandle(table, a, nullptr), 0);
    // Matching magic and plausible sizes are not enough to pass the check.
    HandleTable forged{kHandleTableMagic, nullptr, 8, 8};
    EXPECT_EQ(CheckHandleTable(&forged), nullptr);  // not a table this library made
}

}  // namespace
