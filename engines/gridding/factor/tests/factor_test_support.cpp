/*
 * Reads result tables back as plain texts and makes the grids the tests run on. A grid is written
 * through the grid library, finished, and opened again from its file; the fixture keeps each
 * opened handle and closes it in TearDown, before the scratch folder is put back. Failures here
 * are mostly non-fatal expectations, so a caller can receive an empty table or a null grid.
 */
#include "factor_test_support.h"

#include "bvtables32.h"

namespace factor_test {

Table ReadTable(const std::string &path) {
    Table t;
    // Paired with TableLibraryTerm below, which is reached even when the table does not open.
    TableLibraryInit(kTableLibraryInitValue);
    const TableHandle h = TableOpen(path.c_str(), kTableModeRead);
    EXPECT_NE(h, 0) << path << ": " << TableLastError();
    if (h) {
        const int32_t columns = TableColumnCount(h, nullptr);
        std::vector<ColumnDescriptor> info(static_cast<size_t>(columns));
        TableColumnInfo(h, info.data());
        for (const ColumnDescriptor &c : info)
            t.columns.emplace_back(c.name);
        const int32_t rows = TableRowCount(h, nullptr);
        // The table library counts rows from 1.
        for (int32_t r = 1; r <= rows; ++r) {
            char text[kMIAttrStrSize];
            EXPECT_EQ(TableReadRow(h, r, text, nullptr), 1);
            std::vector<std::string> fields(1);
            // A tab starts a new field and quotes are dropped, so "b", "e" and an empty text
            // become three fields, the last one empty.
            for (const char *p = text; *p; ++p) {
                if (*p == '\t')
                    fields.emplace_back();
                else if (*p != '"')
                    fields.back() += *p;
            }
            t.rows.push_back(fields);
        }
        TableClose(h);
    }
    TableLibraryTerm();
    return t;
}

void FactorTest::SetUp() { ASSERT_TRUE(scratch_.Make("ovfactor")); }

void FactorTest::TearDown() {
    for (GridHeader *g : open_)
        ovCloseGrid(reinterpret_cast<intptr_t>(g));
    open_.clear();
    scratch_.Restore();
}

GridHeader *FactorTest::Grid(const std::string &name, const GridSpec &spec) {
    const std::string tab = Path(name + ".tab");
    fs::create_directories(fs::path(tab).parent_path());
    GridHeader *grid = nullptr;
    // The bounds run from node to node: 2 columns of cell 1 starting at 0 end at 1, not at 2.
    EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), spec.coordSys.c_str(), spec.west,
                           spec.west + (spec.ncols - 1) * spec.cell, spec.south,
                           spec.south + (spec.nrows - 1) * spec.cell,
                           static_cast<uint16_t>(spec.ncols), static_cast<uint16_t>(spec.nrows),
                           OV_GRID_NUMERIC, 0, name.c_str()),
              0u);
    if (!grid)
        return nullptr;
    // Set before any row is written, because the range decides which code a value is stored as.
    grid->numericInfo->zMin = spec.zMin;
    grid->numericInfo->zMax = spec.zMax;
    for (int r = 0; r < spec.nrows; ++r) {
        std::vector<float> row(spec.values.begin() + r * spec.ncols,
                               spec.values.begin() + (r + 1) * spec.ncols);
        // Anything at or below kNull is handed to the library as -1e38.
        for (float &v : row)
            v = v <= kNull ? -1e38f : v;
        EXPECT_EQ(ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0,
                                static_cast<uint16_t>(spec.ncols), row.data()),
                  0u);
    }
    EXPECT_EQ(ovFinishGridCreate(grid), 0u);
    auto *opened = reinterpret_cast<GridHeader *>(ovOpenGrid(tab.c_str(), nullptr));
    EXPECT_NE(opened, nullptr) << tab;
    if (opened)
        open_.push_back(opened);
    return opened;
}

GridHeader *FactorTest::Small(const std::string &name, std::vector<float> values) {
    GridSpec spec;
    spec.values = std::move(values);
    return Grid(name, spec);
}

std::set<std::string> FactorTest::Files(const fs::path &folder) {
    std::set<std::string> names;
    // Sub-folders are listed by name too, but not entered.
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace factor_test
