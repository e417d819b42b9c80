/* ovblend: the natural-neighbour and aggregation engine. Complex point aggregation of a
 * PointFile into an AggregationFile (".BAG") with, on request, the AggRegion, Ellipse and
 * aggregated point tables of its groups; natural-neighbour interpolation of that file into a
 * numeric grid.
 *
 * Every export is extern "C" and never throws. Results are ApiErrorCode values
 * (bvcells/api_error.h) or the plain numbers listed with the entry point; every result is
 * also left as the thread's last error. Each ...StdCall export is the same function under
 * its second name. One call of the library runs at a time. */
#ifndef OV_OVBLEND_H
#define OV_OVBLEND_H

#include <stddef.h>
#include <stdint.h>

#include "bvcells/api_error.h"

#define OVBLEND_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
/* The percentage 0..100; a result of 0 cancels the call (0x28000100). */
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* ---- AggregationFile ("DOZE7") ---------------------------------------------------------
 * Little-endian, packed. The 1024-byte AggregationFileHeader (bytes no field covers are 0),
 * then the points:
 * - raw stage ("TP1", scratch): blocks of u16 n (1..4096), n f64 (x, y) pairs, n f32 z; every
 *   block but the last holds 4096 points; a u16 0xFFFF ends the list;
 * - ".BSO" and ".BAG": N = pointCount records of f64 x', f64 y' from byte 1024, then N f32 z'
 *   from byte 1024 + 16 N, in normalised units:
 *     x' = (x - centreX) / scale, y' = (y - centreY) / scale, with the centre the middle of
 *     the frame; z' = (z - zmin) / (zmax - zmin). When zmin equals zmax the range is that of
 *     zmax + 0.1 zmax and zmin - 0.1 zmin, in f32 (the head keeps the unwidened values); when
 *     both are 0 every z' is 0.
 * ".BSO" holds every input point ordered by bucket (rows from the top of the frame, columns
 * from the left) and by ascending x' within a bucket; ".BAG" the aggregated points, ordered
 * by the bucket of their position, then by x' and, for x' closer than 1e-20, by y'. */
#define OV_AGGREGATION_MAGIC "DOZE7"
#define OV_AGGREGATION_HEAD_SIZE 1024
#define OV_AGGREGATION_BLOCK_POINTS 4096
#define OV_AGGREGATION_BLOCK_END 0xFFFF

typedef enum AggregationTechnique {
    kAggregationForwardStepping = 0,
    kAggregationCluster = 1,
    kAggregationSquareCell = 2
} AggregationTechnique;

/* The statistics word: bits 0-2 the index of the statistic that becomes a group's value,
 * bit 3 + k set computes statistic k. Statistics 0-6 are values (normalised like z'), 7 is
 * the member count, 8 the standard deviation in world units, 9 that deviation as a
 * percentage of the mean measured from zmin. */
typedef enum AggregationStatistic {
    kStatisticMinimum = 0,
    kStatisticAverage = 1,
    kStatisticMaximum = 2,
    kStatisticMedian = 3,
    kStatisticAvgMinMax = 4,
    kStatisticSum = 5,
    kStatisticExpected = 6,
    kStatisticNumber = 7,
    kStatisticStdDev = 8,
    kStatisticNormCoeffVarn = 9
} AggregationStatistic;
#define OV_AGGREGATION_STATISTIC_COUNT 10

/* Table flags: which of the AggRegion and Ellipse tables are written. */
#define OV_AGGREGATION_REGION_TABLE 1
#define OV_AGGREGATION_ELLIPSE_TABLE 2

#pragma pack(push, 1)
typedef struct AggregationFileHeader {
    char magic[5];                    /*   0 "DOZE7", no terminator */
    double xmin, xmax, ymin, ymax;    /*   5 of the input points */
    float zmin, zmax;                 /*  37 */
    uint32_t inputCount;              /*  45 the PointFile's count */
    int16_t technique;                /*  49 AggregationTechnique */
    double clusterExponent;           /*  51 */
    double coincidentDistance;        /*  59 world units */
    int16_t coincidentStatistic;      /*  67 -1 none, 0..5 */
    double aggregationDistance;       /*  69 world units */
    int16_t statistics;               /*  77 the statistics word */
    double expectedExponent;          /*  79 */
    int16_t pointTable;               /*  87 1: the aggregated point table */
    int16_t tableFlags;               /*  89 OV_AGGREGATION_..._TABLE bits */
    char description[32];             /*  91 */
    char zUnitName[32];               /* 123 */
    uint8_t zUnitCode;                /* 155 */
    char zColumn[32];                 /* 156 */
    char units[32];                   /* 188 */
    double frameXmin, frameXmax;      /* 220 world units */
    double frameYmin, frameYmax;      /* 236 */
    double scale;                     /* 252 half the larger side of the frame */
    double step;                      /* 260 bucket side, world units */
    uint32_t pointCount;              /* 268 N of the data part */
    uint32_t aggregatedPoints;        /* 272 points that went into aggregation groups */
    uint32_t coincidentPoints;        /* 276 points that went into coincident groups */
    uint32_t aggregationGroups;       /* 280 */
    uint32_t coincidentGroups;        /* 284 */
    uint32_t largestAggregationGroup; /* 288 */
    uint32_t largestCoincidentGroup;  /* 292 */
    /* 296-377: the interpolation options the natural-neighbour export writes. */
    double maxTriangleSide;     /* 296 */
    double hullMargin;          /* 304 */
    double cellSize;            /* 312 */
    double cornerIncrement;     /* 320 */
    int16_t solutionMethod;     /* 328 0 constant, 1 linear, 2 slope */
    int16_t hermitianSmoothing; /* 330 */
    double skewness;            /* 332 */
    double slopeExponent;       /* 340 */
    double slopeWeight;         /* 348 */
    int16_t noOvershoot;        /* 356 */
    int16_t option358;          /* 358 0 */
    double option360;           /* 360 -1.0 */
    int16_t option368;          /* 368 0 */
    int16_t option370;          /* 370 0 */
    int16_t writeHullTable;     /* 372 */
    int16_t stopAfterHull;      /* 374 */
    int16_t option376;          /* 376 0 */
    uint8_t reserved378[134];   /* 378 zero */
    char coordSys[256];         /* 512 the points' CoordString */
    char tablePath[255];        /* 768 the first 255 bytes of the source path */
    uint8_t reserved1023;       /* 1023 zero */
} AggregationFileHeader;
#pragma pack(pop)

/* The one record ovComplexAggregation takes, by value, in its callers' field order. */
typedef struct ComplexAggregationParams {
    const char *pointFile;       /* input PointFile */
    const char *outputPath;      /* its part before the last dot names every file made */
    int16_t technique;           /* AggregationTechnique */
    double clusterExponent;      /* ovdesk passes 1.5 */
    double coincidentDistance;   /* world units, >= 0 */
    int16_t coincidentStatistic; /* -1 no merging, 0..5 */
    double aggregationDistance;  /* world units, >= 0 */
    int16_t statistics;          /* the statistics word */
    double expectedExponent;     /* ovdesk passes 1.5 */
    int16_t pointTable;          /* 1 writes base + ".tab" */
    int16_t tableFlags;          /* 1 base + "AggRegion.tab", 2 base + "Ellipse.tab" */
    ProgressCallback progress;   /* may be null */
} ComplexAggregationParams;

/* ---- Entry points ----------------------------------------------------------------------
 * ovComplexAggregation: aggregates the points of pointFile closer than the aggregation
 * distance into one point per group and writes base + ".BAG" (base: outputPath up to its
 * last dot), passing through base + ".BSO", which it deletes; its scratch files live under
 * unique names in the temporary folder and never remain. Results:
 *   0x20000185 an argument out of range (nothing is touched);
 *   0x20000102 / 0x20000103 / 0x20000104 the PointFile cannot be opened / read / is none;
 *   0x24399154 fewer than 2 points;
 *   0x20385102, 0x20386102, 0x2038f105, 0x20390105, 0x20391105, 0x2039a10a the bucket stage
 *   failed (scratch file, ".BSO", memory, scratch file not deleted);
 *   0x206a5102 ... 0x206a9102 ".BSO", ".BAG" or a scratch file cannot be opened or made;
 *   0x206a6106 ".BAG" cannot be written;
 *   0x20000191 | (TableLastError() << 12) a table cannot be created or refuses a row;
 *   0x206b1105, 0x206af105, 0x206b0105 out of working memory;
 *   0x28000100 cancelled through the callback;
 *   721, 722, 723 a scratch file cannot be deleted; 0x206bc10a ".BSO" cannot be deleted;
 *   731 the group counters do not add up to the input count.
 * On any result but 0 neither ".BSO", ".BAG" nor the tables of this run remain. */
OVBLEND_API uint32_t ovComplexAggregation(ComplexAggregationParams params);
OVBLEND_API uint32_t ovComplexAggregationStdCall(ComplexAggregationParams params);

typedef uint32_t (*ovComplexAggregationFn)(ComplexAggregationParams params);
typedef uint32_t (*ovComplexAggregationStdCallFn)(ComplexAggregationParams params);

/* ovblend: interpolates the points of aggregationFile (the ".BAG" of ovComplexAggregation)
 * by natural neighbours into the numeric grid outputGrid (the grid's .tab name), after
 * checking and completing the options and writing them into bytes 296-377 of the file's
 * head. On success the grid's .tab carries the run's metadata and aggregationFile is deleted.
 * progress receives the stage numbers 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 99 and, during stage 9,
 * before every point of the network the percentage trunc(9.5 + 90 i / count).
 *   useRegion 0: the area is the data hull grown by hullMargin (0, 20 x diagonal] with corners
 *   of cornerIncrement degrees [1, 30]; nonzero: the region of row regionRowId of
 *   regionTable (margin 0 and increment 10 are stored). maxTriangleSide not above 0 or above
 *   the data diagonal becomes the diagonal. cellSize (0, min(x extent, y extent)].
 *   solutionMethod 0 constant, 1 linear, 2 slope; skewness [0.001, 1000] for methods 1 and
 *   2; slopeWeight and slopeExponent [0, 10) for method 2.
 * Results (also the thread's last error):
 *   0x202701DF ovgate is not loaded (nothing touched);
 *   0x20270102 aggregationFile cannot be opened for update (nothing touched);
 *   0x20000185 / 0x20000183 an option / the cell size out of range (file unchanged);
 *   0x207AD1DF fewer than 3 points; 0x207AB1DF the file ends early or its head is damaged;
 *   0x2076D102 a point file cannot be opened for reading; 0x28000100 cancelled;
 *   0x20780105, 0x20781105, 0x20782105, 0x207A1105, 0x20000105, 0x207A2105, 0x207A3105 out
 *   of memory; 1960 the buckets do not add up; 0x20777102 / 0x20779102 the bucket file / the
 *   temporary grid cannot be made; 0x207C61DF the bucket rows lost points; 0x20000107 no disk
 *   room; a grid library code from creating or finishing the grid; 1993 a temporary file of
 *   the network could not be deleted; 0x2076E108 a network file cannot be made; the codes
 *   of the hull stage, the network build and the node values that end a run;
 *   256 the grid was written but ovdesk's ovStringTranslate is not loaded: no metadata, the
 *   box "ovdesk.dll is out of date." was shown and aggregationFile is kept.
 * After any failure but 256 the option block stays written and aggregationFile is kept. */
OVBLEND_API uint32_t ovblend(const char *aggregationFile, const char *outputGrid, int16_t useRegion,
                             double maxTriangleSide, double hullMargin, double cornerIncrement,
                             int16_t writeHullTable, int16_t stopAfterHull,
                             const char *regionTable, int32_t regionRowId, double cellSize,
                             int16_t solutionMethod, double skewness, int16_t hermitianSmoothing,
                             double slopeWeight, double slopeExponent, int16_t noOvershoot,
                             ProgressCallback progress);
OVBLEND_API uint32_t ovblendStdCall(const char *aggregationFile, const char *outputGrid,
                                    int16_t useRegion, double maxTriangleSide, double hullMargin,
                                    double cornerIncrement, int16_t writeHullTable,
                                    int16_t stopAfterHull, const char *regionTable,
                                    int32_t regionRowId, double cellSize, int16_t solutionMethod,
                                    double skewness, int16_t hermitianSmoothing,
                                    double slopeWeight, double slopeExponent, int16_t noOvershoot,
                                    ProgressCallback progress);

typedef uint32_t (*ovblendFn)(const char *aggregationFile, const char *outputGrid,
                              int16_t useRegion, double maxTriangleSide, double hullMargin,
                              double cornerIncrement, int16_t writeHullTable,
                              int16_t stopAfterHull, const char *regionTable, int32_t regionRowId,
                              double cellSize, int16_t solutionMethod, double skewness,
                              int16_t hermitianSmoothing, double slopeWeight,
                              double slopeExponent, int16_t noOvershoot,
                              ProgressCallback progress);
typedef ovblendFn ovblendStdCallFn;

#ifdef __cplusplus
}
static_assert(sizeof(AggregationFileHeader) == OV_AGGREGATION_HEAD_SIZE);
static_assert(offsetof(AggregationFileHeader, xmin) == 5);
static_assert(offsetof(AggregationFileHeader, xmax) == 13);
static_assert(offsetof(AggregationFileHeader, ymin) == 21);
static_assert(offsetof(AggregationFileHeader, ymax) == 29);
static_assert(offsetof(AggregationFileHeader, zmin) == 37);
static_assert(offsetof(AggregationFileHeader, zmax) == 41);
static_assert(offsetof(AggregationFileHeader, inputCount) == 45);
static_assert(offsetof(AggregationFileHeader, technique) == 49);
static_assert(offsetof(AggregationFileHeader, clusterExponent) == 51);
static_assert(offsetof(AggregationFileHeader, coincidentDistance) == 59);
static_assert(offsetof(AggregationFileHeader, coincidentStatistic) == 67);
static_assert(offsetof(AggregationFileHeader, aggregationDistance) == 69);
static_assert(offsetof(AggregationFileHeader, statistics) == 77);
static_assert(offsetof(AggregationFileHeader, expectedExponent) == 79);
static_assert(offsetof(AggregationFileHeader, pointTable) == 87);
static_assert(offsetof(AggregationFileHeader, tableFlags) == 89);
static_assert(offsetof(AggregationFileHeader, description) == 91);
static_assert(offsetof(AggregationFileHeader, zUnitName) == 123);
static_assert(offsetof(AggregationFileHeader, zUnitCode) == 155);
static_assert(offsetof(AggregationFileHeader, zColumn) == 156);
static_assert(offsetof(AggregationFileHeader, units) == 188);
static_assert(offsetof(AggregationFileHeader, frameXmin) == 220);
static_assert(offsetof(AggregationFileHeader, frameXmax) == 228);
static_assert(offsetof(AggregationFileHeader, frameYmin) == 236);
static_assert(offsetof(AggregationFileHeader, frameYmax) == 244);
static_assert(offsetof(AggregationFileHeader, scale) == 252);
static_assert(offsetof(AggregationFileHeader, step) == 260);
static_assert(offsetof(AggregationFileHeader, pointCount) == 268);
static_assert(offsetof(AggregationFileHeader, aggregatedPoints) == 272);
static_assert(offsetof(AggregationFileHeader, coincidentPoints) == 276);
static_assert(offsetof(AggregationFileHeader, aggregationGroups) == 280);
static_assert(offsetof(AggregationFileHeader, coincidentGroups) == 284);
static_assert(offsetof(AggregationFileHeader, largestAggregationGroup) == 288);
static_assert(offsetof(AggregationFileHeader, largestCoincidentGroup) == 292);
static_assert(offsetof(AggregationFileHeader, maxTriangleSide) == 296);
static_assert(offsetof(AggregationFileHeader, hullMargin) == 304);
static_assert(offsetof(AggregationFileHeader, cellSize) == 312);
static_assert(offsetof(AggregationFileHeader, cornerIncrement) == 320);
static_assert(offsetof(AggregationFileHeader, solutionMethod) == 328);
static_assert(offsetof(AggregationFileHeader, hermitianSmoothing) == 330);
static_assert(offsetof(AggregationFileHeader, skewness) == 332);
static_assert(offsetof(AggregationFileHeader, slopeExponent) == 340);
static_assert(offsetof(AggregationFileHeader, slopeWeight) == 348);
static_assert(offsetof(AggregationFileHeader, noOvershoot) == 356);
static_assert(offsetof(AggregationFileHeader, option358) == 358);
static_assert(offsetof(AggregationFileHeader, option360) == 360);
static_assert(offsetof(AggregationFileHeader, option368) == 368);
static_assert(offsetof(AggregationFileHeader, option370) == 370);
static_assert(offsetof(AggregationFileHeader, writeHullTable) == 372);
static_assert(offsetof(AggregationFileHeader, stopAfterHull) == 374);
static_assert(offsetof(AggregationFileHeader, option376) == 376);
static_assert(offsetof(AggregationFileHeader, reserved378) == 378);
static_assert(offsetof(AggregationFileHeader, coordSys) == 512);
static_assert(offsetof(AggregationFileHeader, tablePath) == 768);
static_assert(offsetof(AggregationFileHeader, reserved1023) == 1023);
#endif

#endif
