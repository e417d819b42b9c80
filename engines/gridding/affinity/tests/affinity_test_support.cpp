/*
 * Builds the inputs of the export tests and reads their results back. Grid and Training write real
 * files under the fixture's scratch folder, and ReadClassified turns a classified grid into
 * labels, colours and cells that can be compared directly. Square makes a region in memory,
 * without a table. SetUp must run before a path is asked for, and TearDown closes the grids that
 * Grid opened before it restores the folder. Failures inside the helpers are recorded with EXPECT,
 * so a helper still returns and its caller has to cope with an empty result or a null grid.
 */
#include "affinity_test_support.h"

#include <cstring>

#include "bvtables32.h"
#include "bvterra/bvterra.h"

namespace affinity_test {

// The corners run anticlockwise from the south-west and the first is not repeated, as
// TrainingRegion requires. The colour stays at its default of 0.
affinity::TrainingRegion Square(double xmin, double ymin, double xmax, double ymax, int32_t code) {
    affinity::TrainingRegion r;
    r.code = code;
    r.xs = {xmin, xmax, xmax, xmin};
    r.ys = {ymin, ymin, ymax, ymax};
    return r;
}

ClassifiedGrid ReadClassified(const std::string &tab) {
    ClassifiedGrid out;
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(tab.c_str(), nullptr));
    EXPECT_NE(grid, nullptr) << tab;
    // EXPECT_NE only records the failure and carries on, so this return is what keeps the null
    // grid from being read.
    if (!grid)
        return out;
    out.ncols = grid->ncols;
    out.nrows = grid->nrows;
    const ClassDictionary *dict = grid->classDictionary;
    EXPECT_NE(dict, nullptr);
    std::vector<std::string> byIndex;
    if (dict) {
        // Dictionary indices start at 1, hence the extra slot. Slot 0 stays an empty string, so a
        // cell of value 0 reads back as an empty label, while a value above the highest index
        // reads as "?".
        byIndex.resize(dict->highestIndex + 1u);
        for (uint16_t i = 1; i <= dict->highestIndex; ++i) {
            const ClassEntry *e = dict->entries[i];
            // An unused index is skipped in labels and colours but keeps its place in byIndex.
            // With gaps, a position in labels is therefore not the dictionary index less one.
            if (!e)
                continue;
            byIndex[i] = e->label ? e->label : "";
            out.labels.push_back(byIndex[i]);
            out.colours.push_back({e->red, e->green, e->blue});
        }
    }
    std::vector<uint16_t> row(grid->ncols);
    // Rows come from the north, so cells starts with the northernmost row; At depends on this when
    // it flips rowFromSouth.
    for (int r = 0; r < out.nrows; ++r) {
        EXPECT_EQ(ovReadGRCRow(grid, static_cast<uint16_t>(r), 0, grid->ncols, row.data()), 0u);
        for (uint16_t v : row)
            out.cells.push_back(v < byIndex.size() ? byIndex[v] : "?");
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    return out;
}

void AffinityTest::SetUp() { ASSERT_TRUE(scratch_.Make("ovaffinity")); }

void AffinityTest::TearDown() {
    // The grids are closed first, so that no handle is still open on a file in the folder when it
    // is restored.
    for (GridHeader *g : open_)
        ovCloseGrid(reinterpret_cast<intptr_t>(g));
    open_.clear();
    scratch_.Restore();
}

GridHeader *AffinityTest::Grid(const std::string &name, int ncols, int nrows, double west,
                               double south, const std::function<float(int, int)> &value,
                               double cell) {
    const std::string tab = Path(name + ".tab");
    fs::create_directories(fs::path(tab).parent_path());
    GridHeader *grid = nullptr;
    // The extent runs from first to last node, not over cell edges: 31 columns of cell 1 from west
    // 0 end at 30.
    EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), kPlane, west, west + (ncols - 1) * cell, south,
                           south + (nrows - 1) * cell, static_cast<uint16_t>(ncols),
                           static_cast<uint16_t>(nrows), OV_GRID_NUMERIC, 0, name.c_str()),
              0u);
    if (!grid)
        return nullptr;
    // The value range is set before the rows are written, because the grid stores 2-byte codes
    // over it. Values read back therefore differ a little from those given, by a step of about
    // 2000 / 65535 = 0.03.
    grid->numericInfo->zMin = -1000;
    grid->numericInfo->zMax = 1000;
    for (int r = 0; r < nrows; ++r) {
        std::vector<float> row(static_cast<size_t>(ncols));
        for (int c = 0; c < ncols; ++c) {
            // Row 0 of the file is the northernmost, while value counts from the south: with 31
            // rows, file row 0 asks for row 30.
            const float v = value(c, nrows - 1 - r);
            // Anything at or below kNull is written as -1e38, so a test makes a null node by
            // returning kNull.
            row[static_cast<size_t>(c)] = v <= kNull ? -1e38f : v;
        }
        EXPECT_EQ(ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0, static_cast<uint16_t>(ncols),
                                row.data()),
                  0u);
    }
    EXPECT_EQ(ovFinishGridCreate(grid), 0u);
    // The finished grid is opened again from disk, so the exports work on stored values. The
    // fixture owns this handle and closes it in TearDown; a test must not close it.
    auto *opened = reinterpret_cast<GridHeader *>(ovOpenGrid(tab.c_str(), nullptr));
    EXPECT_NE(opened, nullptr) << tab;
    if (opened)
        open_.push_back(opened);
    return opened;
}

std::string AffinityTest::Training(const std::string &name, const std::vector<TrainingRow> &rows) {
    const std::string path = Path(name + ".tab");
    CoordStruct cs{};
    EXPECT_EQ(ovCoordString2CoordStruct(kPlane, &cs), 1);
    ColumnDescriptor columns[2] = {};
    std::strcpy(columns[0].name, "Name");
    columns[0].type = kColumnChar;
    columns[0].width = 10;
    std::strcpy(columns[1].name, "Class");
    columns[1].type = kColumnInteger;
    const TableHandle table = TableCreate(path.c_str(), columns, 2, &cs, kTableCreateOption);
    EXPECT_NE(table, 0);
    for (const TrainingRow &row : rows) {
        double points[8] = {row.box.xmin, row.box.ymin, row.box.xmax, row.box.ymin,
                            row.box.xmax, row.box.ymax, row.box.xmin, row.box.ymax};
        // The ring only points at the local array, and the object at the ring, so both have to
        // live until the row is appended.
        TablePart ring{4, 0, points};
        TableObject object{};
        object.region.kind = kObjectRegion;
        object.region.ringCount = 1;
        object.region.pen = {1, 0, 2, 0, 0};
        object.region.brush = {2, row.colour, 0xFFFFFF};
        object.region.rings = &ring;
        // The row text is the quoted name, a tab and the class value. Class is thus the second
        // column, which is why the tests pass 2 as the class column.
        const std::string text = "\"r\"\t" + std::to_string(row.code);
        EXPECT_EQ(TableAppendRow(table, text.c_str(), &object, nullptr), 1);
    }
    EXPECT_EQ(TableClose(table), 1);
    return path;
}

// Lists the names directly in the folder, without descending. Comparing two such sets shows
// whether working files were left behind.
std::set<std::string> AffinityTest::Files(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace affinity_test
