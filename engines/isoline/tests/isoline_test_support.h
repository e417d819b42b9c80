// A scratch folder per test (also the temporary folder and the registry), numeric grid files
// written byte for byte, and the contour tables read back.
#pragma once
#include "grid_file_writer.h"
#include "scratch_folder.h"
#include "ovisoline/ovisoline.h"

#include "bvtables32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace isoline_test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <typename T> T At(const std::string &bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <typename T> void Put(std::string *bytes, size_t offset, T value) {
    if (bytes->size() < offset + sizeof value)
        bytes->resize(offset + sizeof value);
    std::memcpy(bytes->data() + offset, &value, sizeof value);
}

template <typename T> void Append(std::string *bytes, T value) {
    Put(bytes, bytes->size(), value);
}

inline const char *kPlaneClause =
    "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";

// A numeric grid: z(row, column) with row 0 the northern row (NAN for a null cell), codes of
// 2 or 4 bytes encoded as the grid library encodes them.
struct GridSpec {
    int ncols = 9, nrows = 9;
    double xmin = 0, ymin = 0, cellSize = 1;
    float zmin = 0, zmax = 10;
    std::function<double(int row, int col)> z;
    int bytesPerCell = 2;
    std::string coordSys = kPlaneClause;
    uint8_t dataKind = 0xFF; // 0xFF: the kind of bytesPerCell
};

inline void WriteGrid(const fs::path &path, const GridSpec &g) {
    ovtest::GridFileSpec grid;
    grid.ncols = static_cast<uint16_t>(g.ncols);
    grid.nrows = static_cast<uint16_t>(g.nrows);
    grid.xmin = g.xmin;
    grid.xmax = g.xmin + (g.ncols - 1) * g.cellSize;
    grid.ymin = g.ymin;
    grid.ymax = g.ymin + (g.nrows - 1) * g.cellSize;
    grid.firstZmin = grid.zmin = g.zmin;
    grid.firstZmax = grid.zmax = g.zmax;
    grid.description.clear();
    grid.coordSys = g.coordSys.substr(0, 255);
    grid.dataKind = g.dataKind != 0xFF ? g.dataKind : g.bytesPerCell == 4 ? 1 : 0;
    const double steps = g.bytesPerCell == 4 ? 4294967294.0 : 65534.0;
    const double f = steps / (static_cast<double>(g.zmax) - g.zmin);
    for (int r = 0; r < g.nrows; ++r)
        for (int c = 0; c < g.ncols; ++c) {
            const double v = g.z(r, c);
            const double code = std::isnan(v) ? 0.0 : std::trunc(f * (v - g.zmin) + 1.5);
            if (g.bytesPerCell == 4)
                ovtest::AppendBytes(grid.cells, static_cast<uint32_t>(code));
            else
                ovtest::AppendBytes(grid.cells, static_cast<uint16_t>(code));
        }
    ovtest::WriteBytes(path.string(), ovtest::GridFileBytes(grid));
}

// The cone of the tests: 9 x 9 nodes, cell 1 from (0, 0), z = 10 - 2.5 max(|r - 4|, |c - 4|).
inline GridSpec Cone(int bytesPerCell = 2) {
    GridSpec g;
    g.z = [](int r, int c) { return 10.0 - 2.5 * std::max(std::abs(r - 4), std::abs(c - 4)); };
    g.bytesPerCell = bytesPerCell;
    return g;
}

// A classified grid over 0..ncols-1 x 0..nrows-1 of the 2-byte indices cells (rows from the
// top) with the classes 1 "a" and 2 "b".
inline void WriteTwoClassGrid(const fs::path &path, uint16_t ncols, uint16_t nrows,
                              const std::vector<uint16_t> &cells) {
    ovtest::GridFileSpec grid;
    grid.tag = "DOZE8";
    grid.ncols = ncols, grid.nrows = nrows;
    grid.xmax = ncols - 1.0, grid.ymax = nrows - 1.0;
    grid.description.clear();
    grid.coordSys.clear();
    for (uint16_t index : cells)
        ovtest::AppendBytes(grid.cells, index);
    ovtest::AppendBytes(grid.after, uint16_t{2});
    for (uint16_t index : {uint16_t{1}, uint16_t{2}}) {
        ovtest::AppendBytes(grid.after, index);
        grid.after.insert(grid.after.end(), 5, 0);
        ovtest::AppendBytes(grid.after, uint16_t{1});
        grid.after.push_back(index == 1 ? 'a' : 'b');
    }
    ovtest::WriteBytes(path.string(), ovtest::GridFileBytes(grid));
}

// A classified grid of two classes, 3 x 3.
inline void WriteClassifiedGrid(const fs::path &path) {
    std::vector<uint16_t> cells;
    for (int i = 0; i < 9; ++i)
        cells.push_back(static_cast<uint16_t>(1 + i % 2));
    WriteTwoClassGrid(path, 3, 3, cells);
}

inline ContourLevel Level(double value, int32_t penWidth = 1, int32_t penPattern = 2,
                          int32_t penColour = 0, int32_t brushPattern = 0, int32_t fore = 0,
                          int32_t back = 0) {
    return ContourLevel{value, penWidth, penPattern, penColour, brushPattern, fore, back};
}

struct Pt {
    double x, y;
};

struct Row {
    std::string attributes;
    int kind = 0;
    uint32_t flags = 0;
    TablePen pen{};
    TableBrush brush{};
    std::vector<std::vector<Pt>> parts; // one for a polyline
};

struct Table {
    bool opened = false;
    std::vector<ColumnDescriptor> columns;
    std::vector<Row> rows;
};

inline Table ReadTable(const std::string &path) {
    Table t;
    const TableHandle h = TableOpen(path.c_str(), kTableModeRead);
    if (!h)
        return t;
    t.opened = true;
    const int32_t n = TableColumnCount(h, nullptr);
    t.columns.resize(static_cast<size_t>(std::max(n, 0)));
    if (n > 0)
        TableColumnInfo(h, t.columns.data());
    const int32_t rows = TableRowCount(h, nullptr);
    for (int32_t r = 1; r <= rows; ++r) {
        char text[kMIAttrStrSize] = {};
        TableObject object{};
        object.kind = kObjectNone;
        EXPECT_NE(TableReadRow(h, r, text, &object), 0) << path << " row " << r;
        Row row;
        row.attributes = text;
        row.kind = object.kind;
        if (object.kind == kObjectPolyline) {
            row.flags = object.polyline.flags;
            row.pen = object.polyline.pen;
            std::vector<Pt> line;
            for (int32_t i = 0; i < object.polyline.count; ++i)
                line.push_back({object.polyline.points[2 * i], object.polyline.points[2 * i + 1]});
            row.parts.push_back(line);
        } else if (object.kind == kObjectRegion) {
            row.pen = object.region.pen;
            row.brush = object.region.brush;
            for (int16_t k = 0; k < object.region.ringCount; ++k) {
                const TablePart &part = object.region.rings[k];
                std::vector<Pt> ring;
                for (int32_t i = 0; i < part.count; ++i)
                    ring.push_back({part.points[2 * i], part.points[2 * i + 1]});
                row.parts.push_back(ring);
            }
        }
        t.rows.push_back(row);
    }
    TableClose(h);
    return t;
}

// Twice the signed area of a ring given without its closing point; positive clockwise.
inline double DoubledArea(const std::vector<Pt> &ring) {
    double s = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Pt &a = ring[i], &b = ring[(i + 1) % ring.size()];
        s += (b.x - a.x) * (b.y + a.y);
    }
    return s;
}

// The progress values a run was given, and when to answer 0.
struct ProgressLog {
    std::vector<int32_t> values;
    int cancelAt = -1; // the call (from 0) that answers 0
};
inline ProgressLog &Progress() {
    static ProgressLog log;
    return log;
}
inline int32_t RecordProgress(int32_t percent) {
    ProgressLog &log = Progress();
    log.values.push_back(percent);
    return static_cast<int>(log.values.size()) - 1 == log.cancelAt ? 0 : 1;
}

class ContourTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Scratch files of the engine land in temp_, where the tests can count them.
        ASSERT_TRUE(scratch_.Make("ovisoline"));
        dir_ = scratch_.Dir();
        temp_ = scratch_.Temp();
        setenv("OVRELLE_REGISTRY", (dir_ / "registry").c_str(), 1);
        Progress() = ProgressLog{};
    }
    void TearDown() override {
        scratch_.Restore();
    }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }
    // The files left in the temporary folder.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(temp_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // A grid header naming a grid file; only the path is read.
    GridHeader Grid(const std::string &name) {
        paths_.push_back(Path(name));
        GridHeader g{};
        g.path = paths_.back().data();
        return g;
    }

    fs::path dir_, temp_;

private:
    ovtest::ScratchFolder scratch_;
    std::deque<std::string> paths_;
};

} // namespace isoline_test
