// Voronoi regions of a TinFile's points: the state of one run and the stages that share it.
// Everything inside the run is in the TinFile's normalised units; rings are kept open (the
// closing point is implied) and run clockwise, that is with a positive sum of
// (x[k+1] - x[k]) * (y[k+1] + y[k]).
#pragma once
#include "bvtables32.h"
#include "delaunay.h"
#include "point_set.h"
#include "run_support.h"
#include "voronoi_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace facet {

// Result codes of the run. The extended value names the failing step.
constexpr ApiErrorCode kVoronoiBadArgument = 0x20000185;
constexpr ApiErrorCode kVoronoiTinOpenFailed = 0x20191102;
constexpr ApiErrorCode kVoronoiTinDamaged = 0x20190104; // also: not a full triangulation
constexpr ApiErrorCode kVoronoiNoMemoryPoints = 0x2019a105;
constexpr ApiErrorCode kVoronoiNoMemoryTriangles = 0x2019b105;
constexpr ApiErrorCode kVoronoiNoMemoryWork = 0x2019c105;
constexpr ApiErrorCode kVoronoiNoMemoryCounts = 0x2019d105;
constexpr ApiErrorCode kVoronoiNoMemoryList = 0x2019e105;
constexpr ApiErrorCode kVoronoiNoMemoryOrder = 0x2019f105;
constexpr ApiErrorCode kVoronoiNoMemoryCells = 0x201a0105;
constexpr ApiErrorCode kVoronoiNoMemoryRotation = 0x201a1105; // also the band's work buffer
constexpr ApiErrorCode kVoronoiNoMemoryRings = 0x201a2105;
constexpr ApiErrorCode kVoronoiNoMemoryChains = 0x201a3105;
constexpr ApiErrorCode kVoronoiNoMemoryRegion = 0x201a4105;
constexpr ApiErrorCode kVoronoiNoMemoryCut = 0x201a5105;
constexpr ApiErrorCode kVoronoiNotOneRegion = 0x201af11d;
constexpr ApiErrorCode kVoronoiRegionTooLarge = 0x201b014a;
constexpr ApiErrorCode kVoronoiWalkLost = 0x201b21df;
constexpr ApiErrorCode kVoronoiTooManyPieces = 0x201b41df; // or a kept piece under 3 points
constexpr ApiErrorCode kVoronoiCrossingAmbiguous = 0x201b71df;
constexpr ApiErrorCode kVoronoiNoColumns = 0x20000104;
constexpr ApiErrorCode kVoronoiNoMemoryColumns = 0x20000105;
constexpr ApiErrorCode kVoronoiLastColumnNotFloat = 0x2000011a;
constexpr ApiErrorCode kVoronoiTableFailed = 0x20000191;    // | (TableLastError() << 12)
constexpr ApiErrorCode kVoronoiBadBoundingRow = 0x20000119; // | (row << 12)

// The checked arguments of one call.
struct VoronoiRequest {
    double hullWidth = 0;  // distance (mode 0) or factor (modes 1, 2); see BuildVoronoiCells
    double smoothness = 0; // degrees: 2, 8 or 15
    int16_t hullWidthMode = 0;
    int16_t orderEqualValues = 0;
    int16_t areaMode = 0;
    int16_t hasBoundingRegion = 0;
    std::string tinPath, outputTablePath, sourceTablePath, boundingTablePath;
    int32_t boundingRowId = 0;
};

// The ordered circumcentres round one point. For a hull point, a and b are its two hull
// neighbours (going from the point to b runs clockwise along the hull), ta and tb the third
// vertices of the triangles on the edges to a and to b; chain[0] belongs to the triangle on
// the edge to b and chain.back() to the one on the edge to a.
struct PointFan {
    std::vector<XY> chain;
    bool onHull = false;
    uint32_t a = 0, b = 0, ta = 0, tb = 0;
    std::vector<uint8_t> placed; // scratch of OrderPointFan
    std::vector<XY> work;        // scratch of OrderPointFan
};

// The outer edge of the band round the hull, or the bounding region: rings of points, each
// closed (its last point equal to its first), in one array.
struct Boundary {
    struct Ring {
        size_t first, last; // indices of the first point and of the closing copy
    };
    // The ascending-x and the following descending-x part of a ring (point index ranges).
    struct ChainPair {
        size_t ascFirst, ascLast, descFirst, descLast;
    };
    std::vector<XY> points;
    std::vector<Ring> rings;
    std::vector<ChainPair> chains;
    double xmin = 1e37, xmax = -1e37;
    EdgeIndex index; // the edges of the rings, for crossing tests
};

struct VoronoiRun {
    explicit VoronoiRun(ProgressCallback callback) : progress(callback) {}

    VoronoiRequest request;
    RegionStyle style{};
    Progress progress;

    // The TinFile.
    std::vector<XY> xy;
    std::vector<float> z; // real values
    std::vector<Triangle> triangles;
    std::vector<XY> centres;
    double scale = 1, centreX = 0, centreY = 0, frameXmin = 0, frameYmin = 0, maxSide = 0;
    std::string coordSys;

    // Incidence lists: the triangles of point p are incidence[start[p] .. start[p+1]).
    std::vector<uint32_t> incidenceStart, incidence;
    uint32_t maxDeg = 0;

    std::vector<int32_t> order; // the points in the order their cells are written
    std::vector<uint32_t> hull; // hull points in increasing index
    double hullArea = 0;
    double bandWidth = 0; // normalised, hull width modes 0 and 1
    double widthCap = 0;  // normalised, mode 2
    double step = 0;      // arc step in radians

    Boundary boundary;             // the band boundary, or the bounding region as its one ring
    std::vector<XY> region;        // the bounding region, open, clockwise (with a bounding region)
    std::vector<XY> regionOutside; // its corners moved 1e-8 outward

    // Tables of the output.
    TableHandle output = 0, source = 0;
    std::vector<ColumnDescriptor> columns;
    int32_t rowCounter = 0;
};

// The export: checks the arguments and runs.
ApiErrorCode Voronoi(const char *tinFile, const char *outputTable, const char *sourceTable,
                     int16_t hullWidthMode, double hullWidth, int16_t areaMode,
                     int32_t orderEqualValues, double smoothness, const RegionStyle *style,
                     const char *boundingTable, int32_t boundingRow, ProgressCallback progress);
ApiErrorCode RunVoronoi(VoronoiRun *run);
void FreeVoronoiRun(VoronoiRun *run);

// Stages (voronoi_run.cpp).
ApiErrorCode ReadTinForVoronoi(VoronoiRun *run);
void OrderPointsByValue(const std::vector<float> &values, std::vector<int32_t> *order);
void ChainEqualValuePoints(const std::vector<XY> &xy, const std::vector<float> &values,
                           const XY &corner, std::vector<int32_t> *order);

// Cells (voronoi_cells.cpp).
void ComputeCircumcentres(VoronoiRun *run);
ApiErrorCode BuildPointTriangleLists(VoronoiRun *run);
// 0, or kVoronoiTinDamaged when the point's triangles do not form one fan.
ApiErrorCode OrderPointFan(const VoronoiRun &run, uint32_t p, PointFan *fan);
ApiErrorCode BuildVoronoiCells(VoronoiRun *run);

// The two band widths and unit outward normals of a hull point (its cell and its band piece).
struct HullSides {
    XY p, a, b, ta, tb, ma, mb, na, nb;
    double wa = 0, wb = 0;
};
HullSides HullSidesOf(const VoronoiRun &run, uint32_t p, const PointFan &fan);
// The cell ring of a hull point from its fan's chain.
void HullPointCell(const VoronoiRun &run, const HullSides &s, std::vector<XY> chain,
                   std::vector<XY> *ring);
// The corner point of two hull sides that do not turn convexly; returns false when the two
// Voronoi edges (lines ea-lastCentre and eb-firstCentre) meet inside the band, at *inside.
bool HullCorner(const HullSides &s, const XY &ea, const XY &wa, const XY &eb, const XY &wb,
                const XY &lastCentre, const XY &firstCentre, XY *corner, XY *inside, XY *outer);

// Band (voronoi_band.cpp).
ApiErrorCode BuildHullBand(VoronoiRun *run);
// Chains and crossing index of the boundary's rings.
ApiErrorCode BoundaryChains(Boundary *boundary);

// Cuts (voronoi_cut.cpp).
ApiErrorCode ReadBoundingRegion(VoronoiRun *run);
void CutCellToBand(const Boundary &boundary, const XY &p, std::vector<XY> *ring);
ApiErrorCode CutCellToRegion(const VoronoiRun &run, const XY &p, const std::vector<XY> &ring,
                             std::vector<std::vector<XY>> *pieces);

// Output (voronoi_table.cpp).
ApiErrorCode CreateVoronoiTable(VoronoiRun *run);

// What a point's row needs of its cell, worked out on any thread so that writing the row is a
// copy: the pieces' vertices in table coordinates one after another, or the cell's area.
struct VoronoiRow {
    bool tooFewVertices = false; // a piece of fewer than three vertices
    std::vector<double> coords;  // x, y of every vertex, piece after piece
    std::vector<int32_t> counts; // vertices a piece
    double area = 0;             // the area written into the point table
};
void PrepareVoronoiRow(const VoronoiRun &run, const std::vector<std::vector<XY>> &pieces,
                       VoronoiRow *row);
// Writes the row of point p on the calling thread, in point order.
ApiErrorCode WriteVoronoiRow(VoronoiRun *run, uint32_t p, const VoronoiRow &row,
                             std::vector<TablePart> *parts);

} // namespace facet
