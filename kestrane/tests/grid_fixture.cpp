/*
 * Writes grid files for the tests: a GridSpec is copied field by field into the writer's own spec,
 * the cell codes are appended as bytes, and the result is stored under the given path. A helper
 * builds the coordinate clause for a UTM zone.
 */
#include "grid_fixture.h"

#include "grid_file_writer.h"

namespace kestrane_test {

std::string WriteGrid(const std::string &path, const GridSpec &spec) {
    ovtest::GridFileSpec grid;
    grid.tag = spec.tag;
    grid.version = spec.version;
    grid.ncols = spec.ncols, grid.nrows = spec.nrows;
    grid.xmin = spec.xmin, grid.xmax = spec.xmax, grid.ymin = spec.ymin, grid.ymax = spec.ymax;
    // The first pair is not the one the viewer reads.
    grid.firstZmin = -1.0f, grid.firstZmax = -2.0f;
    grid.zmin = spec.zmin, grid.zmax = spec.zmax;
    grid.description = spec.description;
    grid.zUnits = spec.zUnits;
    grid.coordSys = spec.coordSys;
    grid.inflectionCount = spec.inflectionCount;
    for (const GridSpec::Inflection &i : spec.inflections)
        grid.inflections.push_back({i.value, i.r, i.g, i.b});
    std::vector<uint16_t> codes = spec.codes;
    // Without codes of its own, a spec gives a flat grid with code 1000 in every cell.
    if (codes.empty())
        codes.assign(size_t(spec.ncols) * spec.nrows, 1000);
    for (uint16_t code : codes)
        ovtest::AppendBytes(grid.cells, code);
    if (spec.cutCellBytes > 0)
        grid.cells.resize(grid.cells.size() - size_t(spec.cutCellBytes));
    // A cut file gets no trailer, so it really ends within the cell data.
    grid.trailer = spec.cutCellBytes == 0;
    ovtest::WriteBytes(path, ovtest::GridFileBytes(grid));
    return path;
}

std::string UtmZone(int zone) {
    // Zone 31 gives 31 * 6 - 183 = 3 degrees east.
    int meridian = zone * 6 - 183;
    return "CoordSys Earth Projection 8, 104, \"m\", " + std::to_string(meridian) +
           ", 0, 0.9996, 500000, 0";
}

} // namespace kestrane_test
