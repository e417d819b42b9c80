/*
 * Writes point files, reads finished grids and their metadata back into plain values, and gives
 * each test a directory of its own. A test stores its points, runs the engine on the file, then
 * checks the result through ReadGrid and Grid::At or through ReadMetadata and KeyIndex. While a
 * test runs, TMP points into its directory, so temporary files left there can be listed; the
 * variable is put back when the test ends.
 */
#include "field_test_support.h"

#include "point_file_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace field_test {

void WritePointFile(const std::string &path, const std::vector<Point> &points,
                    const PointFileFields &fields) {
    ovtest::WritePointFile(path, ovtest::ToRecords(points),
                           {.coordSys = fields.coordSys,
                            .tablePath = fields.tablePath,
                            .zColumn = fields.zColumn,
                            .units = "m",
                            .description = fields.description,
                            .zUnitName = fields.zUnitName,
                            .zUnitCode = fields.zUnitCode});
}

float Grid::At(double x, double y) const {
    // Rows count down from ymax: with ymax 10 and a cell of 1, y = 8 is row 2. The position must
    // lie within a millionth of a cell of a node; otherwise the test fails and 0 is returned.
    double c = (x - xmin) / cell, r = (ymax - y) / cell;
    long col = std::lround(c), row = std::lround(r);
    if (std::fabs(c - col) > 1e-6 || std::fabs(r - row) > 1e-6 || col < 0 || row < 0 ||
        col >= ncols || row >= nrows) {
        ADD_FAILURE() << "no node at (" << x << ", " << y << ")";
        return 0;
    }
    return cells[static_cast<size_t>(row) * ncols + col];
}

Grid ReadGrid(const std::string &tabPath) {
    Grid g;
    auto *h = reinterpret_cast<GridHeader *>(ovOpenGrid(tabPath.c_str(), nullptr));
    if (!h) {
        // Records the failure and returns the grid as constructed, so the calling test carries on.
        ADD_FAILURE() << "cannot open " << tabPath;
        return g;
    }
    g.xmin = h->xmin, g.xmax = h->xmax, g.ymin = h->ymin, g.ymax = h->ymax;
    g.ncols = h->ncols, g.nrows = h->nrows;
    // ncols counts nodes, not cells: 11 columns from 0 to 10 give a cell of 1.
    g.cell = (g.xmax - g.xmin) / (g.ncols - 1);
    g.zMin = h->numericInfo->zMin, g.zMax = h->numericInfo->zMax;
    g.zUnits = h->numericInfo->zUnitsText ? h->numericInfo->zUnitsText : "";
    g.zUnitsCode = h->numericInfo->zUnitsCode;
    g.description = h->description ? h->description : "";
    g.coordSys = h->coordSys ? h->coordSys : "";
    g.cells.resize(static_cast<size_t>(g.ncols) * g.nrows);
    // A row that cannot be read is recorded without leaving the function, so the grid is still
    // closed below.
    for (int r = 0; r < g.nrows; ++r)
        EXPECT_EQ(ovReadGRDRow(h, static_cast<uint16_t>(r), 0, static_cast<uint16_t>(g.ncols),
                               g.cells.data() + static_cast<size_t>(r) * g.ncols),
                  0u);
    ovCloseGrid(reinterpret_cast<intptr_t>(h));
    return g;
}

std::vector<std::pair<std::string, std::string>> ReadMetadata(const std::string &tabPath) {
    std::ifstream in(tabPath, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    std::vector<std::pair<std::string, std::string>> pairs;
    bool inside = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline; it then ends with the text.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        start = end + 1;
        if (line == "begin_metadata") {
            inside = true;
            continue;
        }
        if (line == "end_metadata")
            break;
        // The value runs to the last quote on the line, so it may contain quotes itself: "A" = "x
        // "y" z" gives the key A and the value x "y" z. With a lone quote the search wraps to the
        // start, q3 and q4 meet on it, and the line is skipped.
        size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1);
        size_t q3 = line.find('"', q2 + 1), q4 = line.rfind('"');
        if (!inside || q1 == std::string::npos || q3 == std::string::npos || q4 <= q3)
            continue;
        pairs.emplace_back(line.substr(q1 + 1, q2 - q1 - 1), line.substr(q3 + 1, q4 - q3 - 1));
    }
    return pairs;
}

// Returns the first match, or -1 if the key is absent; as the pairs keep file order, indices also
// show which key comes first.
int KeyIndex(const std::vector<std::pair<std::string, std::string>> &meta, const std::string &key) {
    for (size_t i = 0; i < meta.size(); ++i)
        if (meta[i].first == key)
            return static_cast<int>(i);
    return -1;
}

void FieldTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "ovfield-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // mkdtemp fills in the X characters in place, so the name is valid only after the call.
    dir_ = pattern;
    tmp_ = dir_ / "tmp";
    fs::create_directory(tmp_);
    // The old value is copied before setenv replaces it. hadTmp_ tells a variable that was empty
    // from one that was not set.
    if (const char *old = std::getenv("TMP")) {
        hadTmp_ = true;
        oldTmp_ = old;
    }
    setenv("TMP", tmp_.c_str(), 1);
}

void FieldTest::TearDown() {
    if (hadTmp_)
        setenv("TMP", oldTmp_.c_str(), 1);
    else
        unsetenv("TMP");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(dir_, ec);
}

// The order of the names is unspecified, so sort them before comparing with a list.
std::vector<std::string> FieldTest::TempFiles() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(tmp_))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace field_test
