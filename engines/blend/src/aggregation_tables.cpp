/*
 * Writes the results of an aggregation run into up to three host tables: regions, deviational
 * ellipses and aggregated points. Create opens the ones the header asks for and notes their paths;
 * the row methods then turn normalised centres back into world coordinates, build the
 * tab-separated text and a map object, and pass both to Append. A table that was not asked for has
 * a zero handle, which callers test before sending it a row. Close ends a good run and zeroes the
 * handles, so the destructor deletes the tables only when a handle is still open.
 */
#include "aggregation_tables.h"

#include "run_support.h"

#include "bvterra/bvterra.h"
#include "ovwin/crt.h"

#include <cmath>
#include <cstring>
#include <new>

namespace blend {

namespace {

// Catalogue numbers of the column names.
constexpr int32_t kFirstStatisticName = 1950;
constexpr int32_t kXCentreName = 1960;
constexpr int32_t kYCentreName = 1961;
constexpr int32_t kXAggnName = 1962;
constexpr int32_t kYAggnName = 1963;
constexpr int32_t kSamplesName = 1964; // then Y_Rotation, X_Std, Y_Std, X_Length, Y_Length

constexpr uint32_t kRowColours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFFFF00};
constexpr uint32_t kBrushColour = 0xFF8020;
constexpr uint32_t kBrushBackground = 0xFFFFFF;
constexpr uint16_t kPointSymbol = 34;
constexpr uint32_t kPointColour = 0xFF50FF;
constexpr uint16_t kPointSize = 5;
constexpr int kEllipseVertices = 360;
constexpr double kDegreesPerRadian = 57.29577950560105;
constexpr double kRadiansPerDegree = 0.017453292522222223;
constexpr double kQuarterTurn = 1.57079633;

ColumnDescriptor Column(int32_t nameId, uint8_t type) {
    ColumnDescriptor c;
    std::memset(&c, 0, sizeof c);
    // The cleared struct and the limit of one byte less than the field keep the name terminated
    // even when it is cut short.
    std::strncpy(c.name, ovApiGetString(nameId), sizeof c.name - 1);
    c.type = type;
    return c;
}

// Bit k of mask adds the column named 1950 + k, so a mask of 5 gives the two centre columns, then
// 1950 and 1952. The row text has to list its fields in this same order.
std::vector<ColumnDescriptor> CentreAndStatistics(int32_t xName, int32_t yName, uint32_t mask) {
    std::vector<ColumnDescriptor> columns{Column(xName, kColumnFloat), Column(yName, kColumnFloat)};
    for (int k = 0; k < OV_AGGREGATION_STATISTIC_COUNT; ++k)
        if (mask & (1u << k))
            columns.push_back(Column(kFirstStatisticName + k, kColumnFloat));
    return columns;
}

void SetPenAndBrush(TablePen *pen, TableBrush *brush, int32_t extra, uint32_t colour) {
    pen->width = 1;
    pen->pattern = 2;
    pen->extra = extra;
    pen->colour = static_cast<int32_t>(colour);
    brush->pattern = 1;
    brush->foreColour = kBrushColour;
    brush->backColour = kBrushBackground;
}

} // namespace

uint32_t TableFailure() {
    // The low 14 bits of the host's error go into bits 12 to 25 of the code; higher bits are
    // dropped. Error 5 turns 0x20000191 into 0x20005191.
    return kTableFailed | ((static_cast<uint32_t>(TableLastError()) & 0x3FFF) << 12);
}

AggregationTables::AggregationTables(const AggregationFileHeader &head, const BucketGrid &grid,
                                     const ZScale &z)
    : head_(head), grid_(grid), z_(z) {}

// A run that did not get to its clean-up keeps none of its tables.
AggregationTables::~AggregationTables() {
    // Close zeroes the handles, so a handle still set means the run ended early. This also covers
    // a Create that failed at its second or third table: those made before it are still open and
    // are deleted here.
    if (region_ || ellipse_ || point_)
        Discard();
}

uint32_t AggregationTables::Create(const std::string &base) {
    // One byte longer than the header field and zeroed, since the field may fill all its bytes and
    // leave no terminator.
    char coordSys[sizeof head_.coordSys + 1] = {};
    std::memcpy(coordSys, head_.coordSys, sizeof head_.coordSys);
    CoordStruct cs;
    ovCoordString2CoordStruct(coordSys, &cs);
    const uint32_t mask = StatisticsMask(head_.statistics);

    auto create = [&](const std::string &path, const std::vector<ColumnDescriptor> &columns,
                      TableHandle *handle) -> uint32_t {
        *handle = TableCreate(path.c_str(), columns.data(), static_cast<int32_t>(columns.size()),
                              &cs, kTableCreateOption);
        if (!*handle)
            return TableFailure();
        // Noted only once the table exists, so Discard never tries to drop a file this run did not
        // make.
        paths_.push_back(path);
        return 0;
    };
    if (head_.tableFlags & OV_AGGREGATION_REGION_TABLE) {
        if (uint32_t code = create(base + "AggRegion.tab",
                                   CentreAndStatistics(kXCentreName, kYCentreName, mask), &region_))
            return code;
    }
    if (head_.tableFlags & OV_AGGREGATION_ELLIPSE_TABLE) {
        std::vector<ColumnDescriptor> columns{Column(kSamplesName, kColumnInteger)};
        for (int32_t id = kSamplesName + 1; id <= kSamplesName + 5; ++id)
            columns.push_back(Column(id, kColumnFloat));
        if (uint32_t code = create(base + "Ellipse.tab", columns, &ellipse_))
            return code;
    }
    if (head_.pointTable == 1) {
        if (uint32_t code =
                create(base + ".tab", CentreAndStatistics(kXAggnName, kYAggnName, mask), &point_))
            return code;
    }
    return 0;
}

uint32_t AggregationTables::Append(TableHandle table, const std::string &text,
                                   const TableObject &object, int32_t *row) {
    if (!TableAppendRow(table, text.c_str(), &object, row))
        return TableFailure();
    // The counter moves on only after the host has accepted the row; a refused row leaves this
    // step out.
    ++*row;
    return 0;
}

uint32_t AggregationTables::RegionRow(double cx, double cy, const GroupStatistics &s) {
    const double x = grid_.WorldX(cx), y = grid_.WorldY(cy);
    const double d = head_.aggregationDistance;
    TableObject object;
    std::memset(&object, 0, sizeof object);
    TableCornerObject &corners = object.corners;
    if (head_.technique == kAggregationSquareCell) {
        // The cell of side d, counted from the frame's lower-left corner, that holds the centre.
        const double column = d > 0 ? std::floor((x - head_.frameXmin) / d) : 0;
        const double row = d > 0 ? std::floor((y - head_.frameYmin) / d) : 0;
        corners.kind = kObjectRectangle;
        corners.xmin = d > 0 ? head_.frameXmin + column * d : x;
        corners.ymin = d > 0 ? head_.frameYmin + row * d : y;
        corners.xmax = corners.xmin + d;
        corners.ymax = corners.ymin + d;
        SetPenAndBrush(&corners.pen, &corners.brush, 0, 0);
    } else {
        corners.kind = kObjectEllipse;
        corners.xmin = x - d;
        corners.ymin = y - d;
        corners.xmax = x + d;
        corners.ymax = y + d;
        // The six pen colours are dealt out in turn, the seventh ellipse starting again with the
        // first. Square cells do not advance the index.
        SetPenAndBrush(&corners.pen, &corners.brush, 1,
                       kRowColours[colourIndex_++ % std::size(kRowColours)]);
    }
    const std::string text =
        crt::Format("%g\t%g\t", x, y) + StatisticsText(s, head_.statistics, z_);
    return Append(region_, text, object, &regionRow_);
}

// Works from the coordinates copied into members, not from the store, because the group's slots
// have already been changed when the row is written. It needs more than two members, as the
// spreads are divided by n - 2; GroupRows calls it from four upwards.
uint32_t AggregationTables::EllipseRow(const std::vector<GroupMember> &members) {
    const size_t n = members.size();
    std::vector<double> wx(n), wy(n);
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        wx[i] = grid_.WorldX(members[i].x);
        wy[i] = grid_.WorldY(members[i].y);
        mx += wx[i];
        my += wy[i];
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double sxx = 0, syy = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = wx[i] - mx, dy = wy[i] - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double D = sxx - syy, C = sxy;
    double theta;
    // With C other than 0 the numerator is positive, so the angle takes the sign of C. With C = 0
    // the division is impossible: the angle is then a quarter turn when the spread in x is larger,
    // otherwise 0.
    if (C != 0)
        theta = std::atan((D + std::sqrt(D * D + 4 * C * C)) / (2 * C));
    else
        theta = D > 0 ? std::atan(HUGE_VAL) : 0.0; // no direction stands out: rotation 0
    // Brings a negative angle into the range from 0 to a quarter turn: D = 0 and C = -1 give
    // atan(-1), which is -45 degrees, and 45 degrees after the shift.
    if (theta < 0)
        theta += kQuarterTurn;
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    double sx = 0, sy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = wx[i] - mx, dy = wy[i] - my;
        sx += (cosT * dx - sinT * dy) * (cosT * dx - sinT * dy);
        sy += (sinT * dx - cosT * dy) * (sinT * dx - cosT * dy);
    }
    const double sigmaX = std::sqrt(sx / static_cast<double>(n - 2));
    const double sigmaY = std::sqrt(sy / static_cast<double>(n - 2));

    std::vector<double> vertices;
    try {
        vertices.resize(2 * kEllipseVertices);
    } catch (const std::bad_alloc &) {
        return 0; // no room for the outline: the row is left out
    }
    for (int k = 0; k < kEllipseVertices; ++k) {
        // One vertex per degree, from 0 to 359; the first vertex is not repeated at the end. Each
        // is a point of the upright ellipse turned clockwise by theta and moved to the mean
        // centre.
        const double t = k * kRadiansPerDegree;
        vertices[2 * k] = mx + sigmaX * std::cos(t) * cosT + sigmaY * std::sin(t) * sinT;
        vertices[2 * k + 1] = my - sigmaX * std::cos(t) * sinT + sigmaY * std::sin(t) * cosT;
    }
    TablePart ring{kEllipseVertices, 0, vertices.data()};
    TableObject object;
    std::memset(&object, 0, sizeof object);
    TableRegionObject &region = object.region;
    region.kind = kObjectRegion;
    region.ringCount = 1;
    SetPenAndBrush(&region.pen, &region.brush, 0, 0);
    region.labelX = mx;
    region.labelY = my;
    // ring and vertices are locals, so the object can be used only until this method returns; the
    // row has to be appended before that.
    region.rings = &ring;
    const std::string text =
        crt::Format("%i\t%g\t%g\t%g\t%g\t%g", static_cast<int>(n), theta * kDegreesPerRadian,
                    sigmaX, sigmaY, 2 * sigmaX, 2 * sigmaY);
    return Append(ellipse_, text, object, &ellipseRow_);
}

uint32_t AggregationTables::PointRow(double cx, double cy, const GroupStatistics &s) {
    const double x = grid_.WorldX(cx), y = grid_.WorldY(cy);
    TableObject object;
    std::memset(&object, 0, sizeof object);
    object.point.kind = kObjectPoint;
    object.point.x = x;
    object.point.y = y;
    object.point.shape = kPointSymbol;
    object.point.colour = kPointColour;
    object.point.size = kPointSize;
    const std::string text =
        crt::Format("%g\t%g\t", x, y) + StatisticsText(s, head_.statistics, z_);
    return Append(point_, text, object, &pointRow_);
}

uint32_t AggregationTables::Close() {
    uint32_t result = 0;
    TableHandle *handles[] = {&region_, &ellipse_, &point_};
    for (TableHandle *handle : handles) {
        // A failure does not stop the loop, so the remaining tables are still closed, and the
        // first error is the one returned. Zeroing each handle, even after a failed close, makes a
        // second call do nothing.
        if (*handle && !TableClose(*handle) && !result)
            result = TableFailure();
        *handle = 0;
    }
    return result;
}

void AggregationTables::Discard() {
    // The drop needs a handle opened for writing, so each file is closed and then opened again by
    // its path. paths_ outlives Close, so tables that were already closed can still be discarded;
    // one that does not open again is passed over.
    Close();
    for (const std::string &path : paths_)
        if (TableHandle again = TableOpen(path.c_str(), kTableModeReadWrite))
            TableDrop(again);
    paths_.clear();
}

} // namespace blend
