// Checks shared by the tests that read back a written hull table: its ring around the data,
// and its one character column and coordinate system.
#pragma once
#include "blend_test_support.h"

#include "bounding_region.h"

#include "bvterra/bvterra.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace blend_test {

// ring: the table's ring without its closing point. Every point lies inside it, and every
// vertex within `margin` (and a hair) of the box (0, 0)..(width, height).
inline void ExpectRingAround(std::vector<double> ring, const std::vector<Pt> &points,
                             double margin, double width, double height) {
    ring.push_back(ring[0]);
    ring.push_back(ring[1]);
    const auto count = static_cast<int32_t>(ring.size() / 2);
    for (const Pt &p : points)
        EXPECT_EQ(blend::nn::UpwardRayCrossings(ring.data(), count, p.x, p.y) % 2, 1)
            << p.x << " " << p.y;
    const double reach = margin * (1 + 1e-9);
    for (size_t k = 0; k < ring.size(); k += 2) {
        EXPECT_GE(ring[k], -reach);
        EXPECT_LE(ring[k], width + reach);
        EXPECT_GE(ring[k + 1], -reach);
        EXPECT_LE(ring[k + 1], height + reach);
    }
}

// The hull table's one column is "Desc", character, 64 wide; its system matches `coordSys`.
inline void ExpectHullTableColumnAndSystem(const std::string &table, const char *coordSys) {
    const TableHandle t = TableOpen(table.c_str(), kTableModeRead);
    ASSERT_NE(t, 0);
    ColumnDescriptor desc;
    TableColumnInfo(t, &desc);
    EXPECT_EQ(desc.type, kColumnChar);
    EXPECT_EQ(desc.width, 64);
    CoordStruct cs;
    const bool hasSystem = TableCoordSys(t, &cs) != 0;
    TableClose(t);
    ASSERT_TRUE(hasSystem);
    char clause[256];
    CoordStruct2CoordString(&cs, clause);
    EXPECT_EQ(ovDoCoordSysMatch(clause, coordSys), 1) << clause;
}

} // namespace blend_test
