// Pieces of the overlay engine's tests: a scratch folder that is also the temporary folder,
// region tables made through the table library, and tables and grids read back.
#pragma once
#include "scratch_folder.h"

#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace censustest {

namespace fs = std::filesystem;

constexpr const char *kPlane =
    "CoordSys NonEarth Units \"m\" Bounds (-1000000, -1000000) (1000000, 1000000)";
constexpr const char *kOtherPlane =
    "CoordSys NonEarth Units \"ft\" Bounds (-1000000, -1000000) (1000000, 1000000)";
constexpr const char *kLatLong = "CoordSys Earth Projection 1, 104";

// A ring as x, y pairs without its closing point.
using RingPoints = std::vector<double>;

inline RingPoints Box(double x0, double y0, double x1, double y1) {
    return {x0, y0, x1, y0, x1, y1, x0, y1};
}

// One row: its values as an MIAttrStr and its region's rings (none: no object).
struct Row {
    std::string values;
    std::vector<RingPoints> rings;
};

inline ColumnDescriptor Column(const char *name, uint8_t type, uint8_t width = 0) {
    ColumnDescriptor d{};
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.type = type;
    d.width = width;
    return d;
}

inline CoordStruct System(const char *clause) {
    CoordStruct cs{};
    ovCoordString2CoordStruct(clause, &cs);
    return cs;
}

inline bool MakeTable(const std::string &path, const std::vector<ColumnDescriptor> &columns,
                      const std::vector<Row> &rows, const char *clause = kPlane) {
    CoordStruct cs = System(clause);
    TableHandle h = TableCreate(path.c_str(), columns.data(), static_cast<int32_t>(columns.size()),
                                &cs, kTableCreateOption);
    if (!h)
        return false;
    bool ok = true;
    for (const Row &row : rows) {
        std::vector<TablePart> parts;
        for (const RingPoints &ring : row.rings)
            parts.push_back(
                {static_cast<int32_t>(ring.size() / 2), 0, const_cast<double *>(ring.data())});
        TableObject o{};
        o.kind = kObjectNone;
        if (!parts.empty()) {
            o.kind = kObjectRegion;
            o.region.ringCount = static_cast<int16_t>(parts.size());
            o.region.rings = parts.data();
            o.region.pen = {1, 0, 2, 0, 0};
            o.region.brush = {1, 0, 0};
        }
        ok = TableAppendRow(h, row.values.c_str(), &o, nullptr) && ok;
    }
    return TableClose(h) && ok;
}

// The usual data table: a name, a value and a third text column.
inline std::vector<ColumnDescriptor> NameValueColumns() {
    return {Column("Name", kColumnChar, 20), Column("Value", kColumnFloat),
            Column("Label", kColumnChar, 20)};
}

// A row read back: its text and its region's rings (as stored: without the closing point),
// with the object's style and label point.
struct ReadRow {
    std::string values;
    int kind = 0;
    std::vector<RingPoints> rings;
    TablePen pen{};
    TableBrush brush{};
    double labelX = 0, labelY = 0;
};

inline std::vector<ReadRow> ReadTable(const std::string &path) {
    std::vector<ReadRow> rows;
    TableHandle h = TableOpen(path.c_str(), kTableModeRead);
    if (!h)
        return rows;
    const int32_t n = TableRowCount(h, nullptr);
    for (int32_t r = 1; r <= n; ++r) {
        std::string text(kMIAttrStrSize, '\0');
        TableObject o{};
        o.kind = kObjectNone;
        if (!TableReadRow(h, r, text.data(), &o))
            break;
        ReadRow row;
        row.values = text.c_str();
        row.kind = o.kind;
        if (o.kind == kObjectRegion) {
            for (int k = 0; k < o.region.ringCount; ++k) {
                const TablePart &p = o.region.rings[k];
                row.rings.emplace_back(p.points, p.points + 2 * p.count);
            }
            row.pen = o.region.pen;
            row.brush = o.region.brush;
            row.labelX = o.region.labelX;
            row.labelY = o.region.labelY;
        }
        rows.push_back(row);
    }
    TableClose(h);
    return rows;
}

inline std::vector<ColumnDescriptor> ReadColumns(const std::string &path) {
    std::vector<ColumnDescriptor> columns;
    TableHandle h = TableOpen(path.c_str(), kTableModeRead);
    if (!h)
        return columns;
    columns.resize(static_cast<size_t>(TableColumnCount(h, nullptr)));
    TableColumnInfo(h, columns.data());
    TableClose(h);
    return columns;
}

// Field n (from 1) of an MIAttrStr, as it stands.
inline std::string Field(const std::string &text, int n) {
    size_t start = 0;
    for (int f = 1; f < n; ++f) {
        start = text.find('\t', start);
        if (start == std::string::npos)
            return std::string();
        ++start;
    }
    return text.substr(start, text.find('\t', start) - start);
}

// A grid opened through the grid library, its cells read south row first.
class Grid {
public:
    explicit Grid(const std::string &path)
        : header_(reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr))) {}
    ~Grid() {
        if (header_)
            ovCloseGrid(reinterpret_cast<intptr_t>(header_));
    }
    Grid(const Grid &) = delete;
    Grid &operator=(const Grid &) = delete;
    explicit operator bool() const { return header_ != nullptr; }
    GridHeader *operator->() const { return header_; }
    GridHeader *get() const { return header_; }
    // Cell (column, row) with row 0 the southernmost; null cells read -2e37.
    float At(int column, int row) const {
        float v = 0;
        ovReadGRDRow(header_, static_cast<uint16_t>(header_->nrows - 1 - row),
                     static_cast<uint16_t>(column), 1, &v);
        return v;
    }

private:
    GridHeader *header_;
};

// A numeric grid of 4-byte codes whose cell (column, row), row 0 the southernmost, holds
// value(column, row) (NAN for none); cell centres from (xmin, ymin).
template <typename Value>
bool MakeNumericGrid(const std::string &tab, double xmin, double ymin, double cell, int cols,
                     int rows, Value value, const char *description = "Population") {
    GridHeader *g = nullptr;
    if (ovCreateGrid(&g, tab.c_str(), kPlane, xmin, xmin + (cols - 1) * cell, ymin,
                     ymin + (rows - 1) * cell, static_cast<uint16_t>(cols),
                     static_cast<uint16_t>(rows), OV_GRID_NUMERIC, OV_KIND_CODES32, description))
        return false;
    std::vector<float> north(static_cast<size_t>(cols) * rows);
    double zmin = 1e30, zmax = -1e30;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const float v = static_cast<float>(value(c, r));
            north[static_cast<size_t>(rows - 1 - r) * cols + c] = std::isnan(v) ? -1e37f : v;
            if (!std::isnan(v)) {
                zmin = std::min<double>(zmin, v);
                zmax = std::max<double>(zmax, v);
            }
        }
    g->numericInfo->zMin = zmin <= zmax ? zmin : 0;
    g->numericInfo->zMax = zmin <= zmax ? zmax : 0;
    if (ovWriteGRDBlock(g, 0, 0, static_cast<uint16_t>(rows), static_cast<uint16_t>(cols),
                        north.data()) ||
        ovFinishGridCreate(g)) {
        ovCancelGridCreate(g);
        return false;
    }
    return true;
}

// A classified grid whose cell (column, row), row 0 the southernmost, holds class
// index(column, row) (0 none), with the labels of classes 1, 2, ...
template <typename Index>
bool MakeClassGrid(const std::string &tab, double xmin, double ymin, double cell, int cols,
                   int rows, Index index, const std::vector<std::string> &labels) {
    GridHeader *g = nullptr;
    if (ovCreateGrid(&g, tab.c_str(), kPlane, xmin, xmin + (cols - 1) * cell, ymin,
                     ymin + (rows - 1) * cell, static_cast<uint16_t>(cols),
                     static_cast<uint16_t>(rows), OV_GRID_CLASSIFIED, OV_KIND_CODES16, "classes"))
        return false;
    for (const std::string &label : labels) {
        uint16_t i = 0;
        ovAddGRCDictItem(g, &i, label.c_str(), 0, 0x00FF00FF);
    }
    std::vector<uint16_t> north(static_cast<size_t>(cols) * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            north[static_cast<size_t>(rows - 1 - r) * cols + c] =
                static_cast<uint16_t>(index(c, r));
    if (ovWriteGRCBlock(g, 0, 0, static_cast<uint16_t>(rows), static_cast<uint16_t>(cols),
                        north.data()) ||
        ovFinishGridCreate(g)) {
        ovCancelGridCreate(g);
        return false;
    }
    return true;
}

// Each test in a scratch folder that is also the temporary folder.
class CensusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.Make("census"));
        setenv("USERNAME", "tester", 1);
    }
    void TearDown() override { scratch_.Restore(); }
    std::string File(const std::string &name) const { return (scratch_.Dir() / name).string(); }
    // The names in the temporary folder.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(scratch_.Temp()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    ovtest::ScratchFolder scratch_;
};

} // namespace censustest
