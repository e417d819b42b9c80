// The host tables of an aggregation run: the AggRegion table (a region per group or single
// point), the Ellipse table (the standard deviational ellipse of every group of four or
// more) and the aggregated point table, each with its own row counter.
#pragma once
#include "bucket_grid.h"
#include "group_statistics.h"

#include "bvtables32.h"

#include <string>
#include <vector>

namespace blend {

class AggregationTables {
public:
    AggregationTables(const AggregationFileHeader &head, const BucketGrid &grid, const ZScale &z);
    ~AggregationTables();
    AggregationTables(const AggregationTables &) = delete;
    AggregationTables &operator=(const AggregationTables &) = delete;

    // Creates the requested tables beside base, in the order region, ellipse, point.
    // 0, or 0x20000191 | (TableLastError() << 12).
    uint32_t Create(const std::string &base);

    bool WritesRegions() const { return region_ != 0; }
    bool WritesEllipses() const { return ellipse_ != 0; }
    bool WritesPoints() const { return point_ != 0; }

    // Rows; cx, cy normalised. A refused row gives 0x20000191 | (TableLastError() << 12).
    uint32_t RegionRow(double cx, double cy, const GroupStatistics &s);
    uint32_t EllipseRow(const std::vector<GroupMember> &members);
    uint32_t PointRow(double cx, double cy, const GroupStatistics &s);

    // Closes every table: 0, or the code of a table that could not be written.
    uint32_t Close();
    // Deletes the files of every table made (closing them first).
    void Discard();

private:
    uint32_t Append(TableHandle table, const std::string &text, const TableObject &object,
                    int32_t *row);

    const AggregationFileHeader &head_;
    const BucketGrid &grid_;
    ZScale z_;
    TableHandle region_ = 0, ellipse_ = 0, point_ = 0;
    std::vector<std::string> paths_;
    int32_t regionRow_ = 1, ellipseRow_ = 1, pointRow_ = 1;
    uint32_t colourIndex_ = 0;
};

} // namespace blend
