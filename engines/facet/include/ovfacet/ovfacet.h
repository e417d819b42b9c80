/* ovfacet: the triangulation engine. Coincident-point merging and simple aggregation of a
 * PointFile, Delaunay triangulation of a PointFile into a TinFile, and linear and fifth-order
 * gridding of a TinFile into a numeric grid with its .tab companion and, on request, the
 * triangles as a MIF/MID pair.
 *
 * Every export is extern "C", never throws, returns an ApiErrorCode (bvcells/api_error.h)
 * and leaves a failure as the thread's last error. Each ...StdCall export is the same
 * function under its second name. One call of the library runs at a time: the working state
 * of a call is process-wide. */
#ifndef OV_OVFACET_H
#define OV_OVFACET_H

#include <stddef.h>
#include <stdint.h>

#include "bvcells/api_error.h"

#define OVFACET_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
/* The percentage 0..100; a result of 0 cancels the call (0x28000100). */
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* How a group of coincident points becomes one point. Any other code acts as Average. */
typedef enum CoincidentStatistic {
    kCoincidentMinimum = 0,
    kCoincidentAverage = 1,
    kCoincidentMaximum = 2,
    kCoincidentMedian = 3,
    kCoincidentMinMaxMean = 4, /* midpoint of the lowest and the highest member */
    kCoincidentSum = 5
} CoincidentStatistic;

/* ---- TinFile (".tri") ------------------------------------------------------------------
 * Little-endian, packed:
 *   0     the 488-byte TinFileHead, then zero bytes up to 512;
 *   512   the CoordString of the points without its terminator, zero bytes up to 1024;
 *   1024  n PointRecords (f64 x', f64 y', f32 z') in normalised units:
 *         x' = (x - centreX) / scale, y' = (y - centreY) / scale, z' = (z - zmin) / zRange;
 *   then  u32 T and T triangles of three u32 point indices (0-based), each clockwise in
 *         (x', y'), listed in the order they were made.
 * The file is 1028 + 20 n + 12 T bytes long. */
#define OV_TIN_MAGIC "DOZE2"
#define OV_TIN_VERSION 2.0f
#define OV_TIN_HEAD_SIZE 488
#define OV_TIN_COORDSYS_OFFSET 512
#define OV_TIN_POINTS_OFFSET 1024
#define OV_TIN_COORDSYS_CAPACITY 512

#pragma pack(push, 1)
typedef struct TinFileHead {
    char magic[5];                 /* "DOZE2", no terminator */
    float version;                 /* 2.0 */
    double xmin, xmax, ymin, ymax; /* of the merged points, source units */
    float zmin, zmax;              /* the z range the values are normalised with */
    double scale;                  /* half the larger side of the working frame */
    float zRange;                  /* zmax - zmin */
    double frameXmin, frameXmax, frameYmin, frameYmax; /* working frame, normalised */
    double centreX, centreY;                           /* frame centre, source units */
    double maxSide;            /* longest triangle side kept, source units */
    double coincidentDistance; /* merge distance in effect, source units */
    int16_t statistic;         /* CoincidentStatistic */
    uint32_t pointCount;
    char tablePath[260];
    char zColumn[32];
    char description[32];
    char zUnitName[32];
    uint8_t zUnitCode;
} TinFileHead;
#pragma pack(pop)

/* ---- Entry points ---------------------------------------------------------------------- */

/* Merges coincident points of pointFile (closer than coincidentDistance in both x and y;
 * 0 makes coincident points an error), triangulates them (Delaunay) and writes tinFile with
 * the triangles whose sides are all at most maxSide. maxSide must lie in (0, D] and
 * coincidentDistance in [0, D], D being the diagonal of the point file's extents; statistic
 * in 0..5. Results: 0; 0x20000102 / 0x20000103 / 0x20000104 the point file cannot be opened /
 * read / is none; 0x20000185 an argument out of range; 0x24148154 fewer than 3 points after
 * merging; 0x2800011C | (k << 12) point k (1-based) has a coincident partner (0x2BFFF11C
 * beyond 0x3FFF); 0x145 no triangle could be made (all points on one line); 0x28000100
 * cancelled; 0x2012D102 / 0x2012D106 the TinFile cannot be created / written (nothing is
 * left behind). */
OVFACET_API ApiErrorCode ovGetTriangles(const char *pointFile, const char *tinFile, double maxSide,
                                        double coincidentDistance, int32_t statistic,
                                        ProgressCallback progress);
OVFACET_API ApiErrorCode ovGetTrianglesStdCall(const char *pointFile, const char *tinFile,
                                               double maxSide, double coincidentDistance,
                                               int32_t statistic, ProgressCallback progress);

/* Merges coincident points of pointFile and writes the survivors to outName: a host table
 * with one floating column "Aggregated" (outputKind 0) or a new PointFile (any other
 * outputKind). An empty outName receives the path of a new temporary file (the buffer holds
 * at least 260 characters). Results as ovGetTriangles for reading and merging, and
 * 0x20000106 / 0x20000107 / 0x20000108 write failed / no disk space / no temporary name,
 * 0x2000011B no point to write, or the table library's own error number when the table
 * cannot be made. A failure leaves no output file. */
OVFACET_API ApiErrorCode ovSimpleAggregation(const char *pointFile, char *outName,
                                             double coincidentDistance, int16_t statistic,
                                             int32_t outputKind, ProgressCallback progress);
OVFACET_API ApiErrorCode ovSimpleAggregationStdCall(const char *pointFile, char *outName,
                                                    double coincidentDistance, int16_t statistic,
                                                    int32_t outputKind, ProgressCallback progress);

/* Grids tinFile into the numeric grid of outputPath (a .tab name) with cells of cellSize
 * (> 0, else 0x20000183) over the points' extents widened by two cells on every side; each
 * cell inside a triangle gets the plane through its corners, every other cell is null. With
 * writeTriangleMif 1 the triangles are also written to triangleMifPath (and its .mid); a
 * failure there is ignored. A damaged TinFile gives 0x201F4104, one without triangles
 * 0x2000015D; a cancel 0x28000100, after which no grid is left. */
OVFACET_API ApiErrorCode ovCellTriLinearRun(const char *tinFile, const char *outputPath,
                                            double cellSize, int16_t writeTriangleMif,
                                            const char *triangleMifPath, ProgressCallback progress);
OVFACET_API ApiErrorCode ovCellTriLinearRunStdCall(const char *tinFile, const char *outputPath,
                                                   double cellSize, int16_t writeTriangleMif,
                                                   const char *triangleMifPath,
                                                   ProgressCallback progress);

/* As ovCellTriLinearRun with a smooth fifth-order surface per triangle, its corner
 * derivatives weighted by weightingFactor (strictly between 1 and 100) and
 * weightingExponent (strictly between 0 and 20; else 0x20000185). A damaged TinFile gives
 * 0x2026F104; a MIF/MID that cannot be created ends the run (0x2025A102 / 0x2025B102). A
 * cancel while the grid is being written finishes the grid as far as it got and returns
 * 0x28000100; an earlier cancel leaves no grid. No temporary file remains in any case. */
OVFACET_API ApiErrorCode ovCellTriAkimaRun(const char *tinFile, const char *outputPath,
                                           double cellSize, double weightingFactor,
                                           double weightingExponent, int16_t writeTriangleMif,
                                           const char *triangleMifPath, ProgressCallback progress);
OVFACET_API ApiErrorCode ovCellTriAkimaRunStdCall(const char *tinFile, const char *outputPath,
                                                  double cellSize, double weightingFactor,
                                                  double weightingExponent,
                                                  int16_t writeTriangleMif,
                                                  const char *triangleMifPath,
                                                  ProgressCallback progress);

/* Pen and brush of the regions ovVoronoi writes (24 bytes): patterns and colours as the host
 * gives them, colours red * 65536 + green * 256 + blue; a brush back colour of -1 draws the
 * brush transparent. Only the low 16 bits of penWidth are used. */
typedef struct RegionStyle {
    int32_t penWidth;
    int32_t penPattern;
    int32_t penColour;
    int32_t brushPattern;
    int32_t brushForeColour;
    int32_t brushBackColour;
} RegionStyle;

/* Voronoi regions of the points of tinFile (as ovGetTriangles writes it; it must triangulate
 * every point, as a maximum side of the points' diagonal does). Each point's region is
 * closed at the outer edge of a band round the data hull and drawn round hull corners in
 * arcs of smoothness degrees (exactly 2, 8 or 15), or cut to the one region in row
 * boundingRow (from 1; 0 = none) of boundingTable (empty = none), which then also sets the
 * band's width.
 * hullWidth (> 0) is the band's width in the points' units (hullWidthMode 0), a factor of
 * the mean point spacing (1) or of each hull edge's length, at most the TinFile's longest
 * triangle side (2).
 * areaMode 1: the area of each region is written with "%g" into the last column (Float) of
 * sourceTable, row round(value) of each point; otherwise a new region table outputTable in
 * the TinFile's system gets one row per region, in order of the points' values (orderEqual
 * Values 1 also chains points of equal value by nearness): the columns and values of
 * sourceTable's row round(value), or with an empty sourceTable one Integer column "RegionID"
 * holding round(value). A point outside the bounding region gets no row, or area 0.
 * Results: 0; 0x20000185 a null argument or one out of range; 0x20191102 / 0x20190104 the
 * TinFile cannot be opened / is none, damaged or not a full triangulation; 0x20000191 |
 * (table library error << 12) a table cannot be opened, created, read or written;
 * 0x20000119 | (row << 12) no such bounding row; 0x201AF11D the row holds no region of one
 * polygon; 0x201B014A a bounding region of more than 30000 points; 0x2000011A area mode
 * with a last column that is not Float; 0x20000104 a source table without columns;
 * 0x201B21DF / 0x201B41DF / 0x201B71DF a cut to the region that cannot be made; 0x2019A105
 * to 0x201A5105 and 0x20000105 out of memory; 0x28000100 cancelled. A table written in part
 * stays on disk, closed. */
OVFACET_API ApiErrorCode ovVoronoi(const char *tinFile, const char *outputTable,
                                   const char *sourceTable, int16_t hullWidthMode,
                                   double hullWidth, int16_t areaMode, int32_t orderEqualValues,
                                   double smoothness, const RegionStyle *style,
                                   const char *boundingTable, int32_t boundingRow,
                                   ProgressCallback progress);
OVFACET_API ApiErrorCode ovVoronoiStdCall(const char *tinFile, const char *outputTable,
                                          const char *sourceTable, int16_t hullWidthMode,
                                          double hullWidth, int16_t areaMode,
                                          int32_t orderEqualValues, double smoothness,
                                          const RegionStyle *style, const char *boundingTable,
                                          int32_t boundingRow, ProgressCallback progress);
typedef ApiErrorCode (*ovVoronoiFn)(const char *, const char *, const char *, int16_t, double,
                                    int16_t, int32_t, double, const RegionStyle *, const char *,
                                    int32_t, ProgressCallback);

/* ovfacet's own copies of the spatial library's routines of these names, declared as there.
 * ovGetTmpFileName: creates a new empty file "~ov<number>.tmp" in the temporary folder and
 * writes its path into name (room for 260 characters); nonzero on success, 0 when no name
 * could be made. ovCheckForDiskSpace: 1 when the file system that will hold path has more
 * free bytes than asked for, else 0. */
OVFACET_API uint32_t ovGetTmpFileName(char *name);
OVFACET_API int32_t ovCheckForDiskSpace(const char *path, uint32_t bytes);

#ifdef __cplusplus
}
static_assert(sizeof(TinFileHead) == OV_TIN_HEAD_SIZE);
static_assert(sizeof(RegionStyle) == 24);
static_assert(offsetof(TinFileHead, version) == 5);
static_assert(offsetof(TinFileHead, xmin) == 9);
static_assert(offsetof(TinFileHead, zmin) == 41);
static_assert(offsetof(TinFileHead, scale) == 49);
static_assert(offsetof(TinFileHead, zRange) == 57);
static_assert(offsetof(TinFileHead, frameXmin) == 61);
static_assert(offsetof(TinFileHead, centreX) == 93);
static_assert(offsetof(TinFileHead, maxSide) == 109);
static_assert(offsetof(TinFileHead, coincidentDistance) == 117);
static_assert(offsetof(TinFileHead, statistic) == 125);
static_assert(offsetof(TinFileHead, pointCount) == 127);
static_assert(offsetof(TinFileHead, tablePath) == 131);
static_assert(offsetof(TinFileHead, zColumn) == 391);
static_assert(offsetof(TinFileHead, description) == 423);
static_assert(offsetof(TinFileHead, zUnitName) == 455);
static_assert(offsetof(TinFileHead, zUnitCode) == 487);
#endif

#endif
