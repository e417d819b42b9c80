/*
 * Turns one closed ring of normalised hull vertices into a host table holding a single region
 * object in map units. WriteHullTable resolves the coordinate system, creates the table, sets that
 * system on it and lets WriteRow append the row, each step running only if the one before it
 * succeeded. The run supplies the scale and centre for the way back to map units, and its head
 * supplies the coordinate system.
 */
#include "hull_table.h"

#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "ovwin/crt.h"

#include <cstring>
#include <new>
#include <vector>

namespace blend::nn {

namespace {

constexpr uint8_t kDescWidth = 64;
constexpr uint32_t kBrushColour = 0xFF8020;
constexpr uint32_t kBrushBackground = 0xFFFFFF;

// Text of fewer than three characters counts as no system. The head's field may fill its whole
// array without a terminator, hence strnlen.
std::string HullCoordSys(const NaturalNeighbourRun &run) {
    const AggregationFileHeader &h = run.head;
    const std::string own(h.coordSys, strnlen(h.coordSys, sizeof h.coordSys));
    if (own.size() >= 3)
        return own;
    return crt::Format("CoordSys NonEarth Units \"m\" Bounds (%g, %g) (%g, %g)", h.frameXmin,
                       h.frameYmin, h.frameXmax, h.frameYmax);
}

uint32_t WriteRow(TableHandle table, const NaturalNeighbourRun &run, const double *xy,
                  int32_t count) {
    // The table library's rings do not repeat their first vertex.
    int32_t vertices = count;
    // A closed square comes as 5 vertices and goes out as 4. The exact comparison suits rings
    // closed by copying the first vertex, as CloseAndRotate does. The count test keeps a single
    // vertex from matching itself and leaving an empty ring.
    if (vertices > 1 && xy[0] == xy[2 * (count - 1)] && xy[1] == xy[2 * (count - 1) + 1])
        --vertices;
    std::vector<double> world;
    try {
        world.resize(2 * static_cast<size_t>(vertices));
    } catch (const std::bad_alloc &) {
        return kHullTableMemory;
    }
    for (int32_t k = 0; k < vertices; ++k) {
        // Undoes the normalisation: with scale 500 and cx 2000, x = 0.5 becomes 2250.
        world[2 * k] = run.scale * xy[2 * k] + run.cx;
        world[2 * k + 1] = run.scale * xy[2 * k + 1] + run.cy;
    }
    // The object only points at ring and world, so both must outlive the TableAppendRow call.
    TablePart ring{vertices, 0, world.data()};
    TableObject object;
    std::memset(&object, 0, sizeof object);
    TableRegionObject &region = object.region;
    region.kind = kObjectRegion;
    region.ringCount = 1;
    region.pen.width = 1;
    region.pen.pattern = 2;
    region.brush.pattern = 2;
    region.brush.foreColour = static_cast<int32_t>(kBrushColour);
    region.brush.backColour = static_cast<int32_t>(kBrushBackground);
    // Left in normalised units, as the ring came.
    region.labelX = xy[0];
    region.labelY = xy[1];
    region.rings = &ring;
    int32_t row = 1;
    if (!TableAppendRow(table, "Hull", &object, &row))
        return kHullTableWrite;
    return 0;
}

} // namespace

// One trailing dot is dropped, so "pts." and "pts" both give "ptsB.TAB".
std::string HullTableName(const NaturalNeighbourRun &run) {
    std::string name = run.baseName;
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    name += "B.TAB";
    return name;
}

uint32_t WriteHullTable(const NaturalNeighbourRun &run, const std::string &name, const double *xy,
                        int32_t count) {
    CoordStruct system;
    // Converted before TableCreate, so a system that cannot be converted leaves no table behind.
    if (!ovCoordString2CoordStruct(HullCoordSys(run).c_str(), &system))
        return kHullTableCoordSys;
    if (count < 1)
        return kHullTableWrite;
    ColumnDescriptor desc;
    std::memset(&desc, 0, sizeof desc);
    std::strcpy(desc.name, "Desc");
    desc.type = kColumnChar;
    desc.width = kDescWidth;
    const TableHandle table = TableCreate(name.c_str(), &desc, 1, &system, kTableCreateOption);
    if (!table)
        return kHullTableCreate;
    uint32_t code = TableSetCoordSys(table, &system) ? 0 : kHullTableCreate;
    if (!code)
        code = WriteRow(table, run, xy, count);
    if (!code && !TableClose(table))
        code = kHullTableWrite;
    else if (code)
        TableDrop(table);
    return code;
}

} // namespace blend::nn
