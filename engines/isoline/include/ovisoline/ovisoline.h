/* ovisoline: the contour engine. It reads a numeric grid file itself and writes host tables
 * through the table library: contour polylines (ovPlineContour) and contour band regions
 * (ovRegionContour, which traces every level's closed rings into a ContourBandFile and hands
 * that file to ovSortRegions, the nesting stage).
 *
 * Every export is extern "C", never throws, returns an ApiErrorCode and leaves a failure as
 * the thread's last error. The extended value (bits 12-25) names the failing place. The
 * library runs one operation at a time and is not re-entrant. `progress` may be null; a 0
 * answer cancels with 0x28000100. Each ...StdCall export is the same function under its
 * second name.
 *
 * Grid files: "DOZE1" numeric grids of 2-byte codes (data kind 0) or 4-byte codes (kind 1);
 * other kinds, classified grids and files whose header does not describe the cells they hold
 * are refused as no grid (0x20338104 polylines, 0x202D4104 regions). */
#ifndef OV_OVISOLINE_H
#define OV_OVISOLINE_H

#include <stddef.h>
#include <stdint.h>

#include "bvcells/api_error.h"
#include "bvcells/grid_records.h"

#define OVISOLINE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* ---- Records the dialogs pass ---------------------------------------------------------- */

/* One contour level with its style (32 bytes). Polylines: value is the contour value and the
 * brush fields are 0. Regions: value is the band's lower bound. Colours are red * 65536 +
 * green * 256 + blue; brushBackColour -1 draws the fill pattern without background. Only
 * the low 16 bits of penWidth are used; -1 there marks a band that is not written.
 *
 * The dialogs pass one record more than they have levels: for regions the upper bound of the
 * last band with penWidth -1, for polylines an all-zero record. The count beside the array
 * includes it. */
typedef struct ContourLevel {
    double value;
    int32_t penWidth;
    int32_t penPattern;
    int32_t penColour;
    int32_t brushPattern;
    int32_t brushForeColour;
    int32_t brushBackColour;
} ContourLevel;

/* One class range of a numeric reclassification, packed, with className at the platform's
 * pointer width. The range runs from lower to the next record's lower; the last record
 * carries the upper bound of the last class, newValue -1.0 and no name. */
#pragma pack(push, 1)
typedef struct ReclassRange {
    double lower;
    double newValue;       /* numeric output; 0.0 for classified output */
    const char *className; /* classified output; null for numeric output */
    int32_t colour;        /* 0x00BBGGRR, classified output; 0 for numeric output */
    uint16_t classIndex;   /* 0 when passed in; the dictionary index given to the class */
} ReclassRange;
#pragma pack(pop)

/* ---- ContourBandFile --------------------------------------------------------------------
 * Little-endian. A 1024-byte header (below; the clause at 256 without terminator, zero bytes
 * up to 1024), then one record per traced level that has lines:
 *     f32 level value; i32 line count m; m times { i32 point count n; n times f64 x, f64 y }
 * with points relative to (x0, y0), and last the f32 end marker whose bits are
 * OV_BAND_END_MARKER. The three counts are filled in when every level is written: the most
 * lines and the most point slots of two consecutive levels (a level without lines counting
 * one of each, the level before the first too) and the most points of one line. */
#define OV_BAND_HEADER_SIZE 1024
#define OV_BAND_COORDSYS_OFFSET 256
#define OV_BAND_END_MARKER 0x129E70C3u

#pragma pack(push, 1)
typedef struct ContourBandFileHeader {
    float one;           /* 1.0 */
    double cellSize;     /* cs */
    double x0;           /* xmin - cs: x of node column 0 */
    double y0;           /* ymin - cs: y of node row 0 */
    float zmin, zmax;    /* of the grid */
    uint16_t width;      /* W = ncols + 2 */
    uint16_t height;     /* H = nrows + 2 */
    uint16_t levelCount; /* kept levels */
    int32_t pairLines;   /* most lines of two consecutive levels */
    int32_t pairPoints;  /* most point slots of two consecutive levels */
    int32_t linePoints;  /* most points of one line */
    uint8_t reserved[202];
} ContourBandFileHeader;
#pragma pack(pop)

/* ---- Entry points ---------------------------------------------------------------------- */

/* The contour lines of grid->path (only that field is read) at nLevels levels (taken as an
 * unsigned 16-bit count) into the new table outTab: one floating column "Value" (catalogue
 * 1601), one row per traced line with its level ("%g") and the pen of the level's record, its
 * smooth flag from bit 0 of the registry value "smooth plines". Levels are kept in order when
 * each is above the one before and below zmax; the first moves just below zmin when it is at
 * or below it, one within a relative 1e-5 of zmax is drawn at zmax.
 * Results (extended value in brackets):
 *   0x20000105 (0) level array; 0x20323102 (803) grid not opened; 0x20338104 (824) no numeric
 *   grid of 2- or 4-byte codes; 0x2032D105 (813) node grid; 0x20335108 (821) no ScratchFile
 *   name; 0x20000191 | (table error << 12) table not created, a row not appended or the table
 *   not closed; 0x2032E105 / 0x2032F105 (814 / 815) pyramid; 0x2032A105 (810) stores;
 *   0x203361DF (822) more than 20 store enlargements; 0x203371DF (823) a store beyond its
 *   maximum; 0x2032B105 / 0x2032C105 (811 / 812) enlarged stores; 0x20322102 (802) the
 *   ScratchFile does not open; 0x28000100 cancelled. No table exists after a failed read;
 *   rows written before a later failure stay. */
OVISOLINE_API ApiErrorCode ovPlineContour(const GridHeader *grid, const char *outTab,
                                          int32_t nLevels, const ContourLevel *levels,
                                          ProgressCallback progress);
OVISOLINE_API ApiErrorCode ovPlineContourStdCall(const GridHeader *grid, const char *outTab,
                                                 int32_t nLevels, const ContourLevel *levels,
                                                 ProgressCallback progress);
typedef ApiErrorCode (*ovPlineContourFn)(const GridHeader *, const char *, int32_t,
                                         const ContourLevel *, ProgressCallback);

/* The bands between consecutive levels of grid->path as region rows of the new table outTab,
 * through a temporary ContourBandFile ("~ov" name, always deleted before the call returns)
 * and ovSortRegions, which receives nLevels and levels as given. Levels are kept as for
 * polylines, except that the first one at or above zmax after the first ends the list.
 * Progress 1 to 50 while tracing, 50 to 100 from ovSortRegions.
 * Results: 0x20000105 (0) level array; 0x202BF102 (703) grid not opened, or the band file
 * not opened for appending; 0x202D4104 (724) no numeric grid of 2- or 4-byte codes;
 * 0x202C9105 (713) node grid; 0x202D1108 (721) no ScratchFile name; 0x202BD102 (701) no
 * band file; 0x202CA105 / 0x202CB105 (714 / 715) pyramid; 0x202C6105 (710) stores;
 * 0x202D21DF (722) more than 20 store enlargements; 0x202D31DF (723) a store beyond its
 * maximum; 0x202C7105 / 0x202C8105 (711 / 712) enlarged stores; 0x202BE102 (702) the
 * ScratchFile does not open; 0x2012F102 (303) the band file does not reopen for its counts;
 * 0x28000100 cancelled; then any result of ovSortRegions. No table exists when tracing
 * fails or is cancelled. */
OVISOLINE_API ApiErrorCode ovRegionContour(const GridHeader *grid, const char *outTab,
                                           int32_t nLevels, const ContourLevel *levels,
                                           int32_t largeRegions, ProgressCallback progress);
OVISOLINE_API ApiErrorCode ovRegionContourStdCall(const GridHeader *grid, const char *outTab,
                                                  int32_t nLevels, const ContourLevel *levels,
                                                  int32_t largeRegions, ProgressCallback progress);
typedef ApiErrorCode (*ovRegionContourFn)(const GridHeader *, const char *, int32_t,
                                          const ContourLevel *, int32_t, ProgressCallback);

/* Nests the rings of each pair of consecutive levels of bandFile (only read, never deleted)
 * into band polygons and writes each as a region row "lower\tupper" of the new table outTab
 * (floating columns "Lower" and "Upper", catalogue 1701 and 1702) in the system of coordSys,
 * styled by the record found for the band among the caller's nLevels records (none: an
 * all-zero style); a record whose penWidth is -1 suppresses the band. A band may hold at
 * most 30000 points, or 1000000 when largeRegions is not 0.
 * Results: 0x20A29108 (2601) no ScratchFile name; 0x20A2A102 (2602) band file not opened;
 * 0x20000191 | (table error << 12) table not created, a row not appended or the table not
 * closed; 0x20A32105 (2610) / 0x20A33105 (2611) stores; 0x20A471DF (2631) no level record;
 * 0x20A4E1DF (2638) more rings than the ring capacity; 0x20A481DF (2632) a ring without
 * extent in x; 0x20A491DF (2633) more than 12 ScratchFile uses; 0x20A34105 (2612),
 * 0x20A35105 (2613), 0x20A36105 (2614) enlarged stores; 0x20A2B102 (2603) the ScratchFile
 * does not open; 0x20A4C1DF (2636) more than 10 W H points; 0x20A4D1DF (2637) more than
 * 1048560 rings; 0x2002814A (40) / 0x2002D14A (45) a band over the point limit or of
 * 32767 holes or more;
 * 0x20A4F1DF (2639) the band file is damaged: a count beyond the store limits or the file's
 * length, a line longer than the header allows, or a record cut short; 0x28000100
 * cancelled. Rows written before a failure stay. */
OVISOLINE_API ApiErrorCode ovSortRegions(const char *bandFile, const char *outTab, int32_t nLevels,
                                         const ContourLevel *levels, const char *coordSys,
                                         uint32_t largeRegions, ProgressCallback progress);
typedef ApiErrorCode (*ovSortRegionsFn)(const char *, const char *, int32_t, const ContourLevel *,
                                        const char *, uint32_t, ProgressCallback);

/* ovGRCContour: the class regions of the open classified grid `grid` (data kind 0 or 2) as a
 * new table outTab with one character column "Class" (as wide as the longest label): one
 * region row per 4-connected area of one class, its outline first and the outlines of the
 * areas directly inside it as holes, vertices at cell corners, pen solid black of width 1,
 * brush solid in the class colour on white, the class label as attribute. Rows by class index,
 * within a class in tracing order; areas of class 0 are only holes. Progress 1-50 while
 * tracing, 50-100 while writing.
 * 0x20000174 not classified, 0x20A8D175 another data kind, 0x20000102 the file does not open,
 * 0x20A8E176 a label over 255 characters, 0x20A8F108 / 0x20A90102 / 0x20A91106 / 0x20A92113 /
 * 0x20A92103 the temporary chain file (name, create, write, seek, read), 0x20A96105 memory,
 * 0x28000100 cancelled, (TableLastError << 12) | 0x20000191 the table, 0x2xxxx1DF an inner
 * inconsistency, 2733 more regions than cells; 0x24ADC366 (a warning) when an area with 32768
 * or more holes was left out. The chain file is deleted on every return. */
OVISOLINE_API ApiErrorCode ovGRCContour(const GridHeader *grid, const char *outTab,
                                        ProgressCallback progress);
OVISOLINE_API ApiErrorCode ovGRCContourStdCall(const GridHeader *grid, const char *outTab,
                                               ProgressCallback progress);
typedef ApiErrorCode (*ovGRCContourFn)(const GridHeader *, const char *, ProgressCallback);

/* ---- Reclassification ---------------------------------------------------------------------
 * ovReclass: the numeric grid `grid` (an open record) through nRecords ReclassRange records
 * (classes + 1) into the new grid outName: outType 1 numeric (2-byte codes; the z range takes
 * in every lower bound - 1, the last upper bound + 1 and every new value; the source's ramp
 * is copied), 2 classified (one class per range with its name and colour, indices 1, 2, ...
 * written back into classIndex; 1-byte cells up to 254 classes, else 2-byte). Class i holds
 * lower[i] <= v < lower[i + 1], the higher record winning; other and null cells are null.
 * Results: 0x201741DF source not numeric; 0x2010B1DF outType not 1 or 2, more than 65535
 * records, or no records; 0x201091DF not enough disk space; 0x201051DF row buffers;
 * 0x201031DF a row not read; 0x201061DF a row not written; 0x28000100 cancelled; the grid
 * library's code when the grid is not created or finished. No output is left after a
 * failure. */
OVISOLINE_API ApiErrorCode ovReclass(const GridHeader *grid, const char *outName, int32_t outType,
                                     uint32_t nRecords, ReclassRange *ranges,
                                     ProgressCallback progress);
typedef ApiErrorCode (*ovReclassFn)(const GridHeader *, const char *, int32_t, uint32_t,
                                    ReclassRange *, ProgressCallback);
/* ovReclass with the records as parallel arrays; names holds every name back to back, each
 * nameLengths[i] characters long. 0x2010B1DF for a missing array, 0x201051DF when the
 * records cannot be made. */
OVISOLINE_API ApiErrorCode VBReclassStdCall(const GridHeader *grid, const char *outName,
                                            int32_t outType, uint32_t nRecords,
                                            const double *lowers, const double *newValues,
                                            const uint16_t *nameLengths, const char *names,
                                            const int32_t *colours, const uint16_t *classIndices,
                                            ProgressCallback progress);
/* The classified grid `grid` into the numeric grid outName ("Reclassed from Classifed"):
 * each cell gets valueByClassIndex[index] when the dictionary has that class, else null;
 * the z range spans the values of the classes present; at most 64 inflections are kept.
 * progress(100 * row / nrows) before every row; 0 cancels with the plain 256. Results:
 * 0x20000174 source not classified; 0x2010B1DF a missing argument; 0x20000105 row buffers;
 * the grid library's codes (reading, writing and finishing with bit 0x20000000 set). */
OVISOLINE_API ApiErrorCode ovReclassGRCtoGRD(const GridHeader *grid, const char *outName,
                                             const float *valueByClassIndex,
                                             uint32_t inflectionCount,
                                             const ColourInflection *inflections,
                                             ProgressCallback progress);
OVISOLINE_API ApiErrorCode ovReclassGRCtoGRDStdCall(const GridHeader *grid, const char *outName,
                                                    const float *valueByClassIndex,
                                                    uint32_t inflectionCount,
                                                    const ColourInflection *inflections,
                                                    ProgressCallback progress);
typedef ApiErrorCode (*ovReclassGRCtoGRDFn)(const GridHeader *, const char *, const float *,
                                            uint32_t, const ColourInflection *, ProgressCallback);

/* The modal dialog "Classified to Numeric Grid Converter" on the open classified grids, the
 * host reached through `host` (the host's automation object, not owned); 0. */
OVISOLINE_API int32_t callGRCtoGRD(void *host);

#ifdef __cplusplus
}
static_assert(sizeof(ContourLevel) == 32);
static_assert(offsetof(ContourLevel, value) == 0);
static_assert(offsetof(ContourLevel, penWidth) == 8);
static_assert(offsetof(ContourLevel, penPattern) == 12);
static_assert(offsetof(ContourLevel, penColour) == 16);
static_assert(offsetof(ContourLevel, brushPattern) == 20);
static_assert(offsetof(ContourLevel, brushForeColour) == 24);
static_assert(offsetof(ContourLevel, brushBackColour) == 28);
static_assert(offsetof(ReclassRange, newValue) == 8);
static_assert(offsetof(ReclassRange, className) == 16);
static_assert(offsetof(ReclassRange, colour) == 16 + sizeof(void *));
static_assert(offsetof(ReclassRange, classIndex) == 20 + sizeof(void *));
static_assert(sizeof(ReclassRange) == 22 + sizeof(void *));
static_assert(sizeof(ContourBandFileHeader) == OV_BAND_COORDSYS_OFFSET);
static_assert(offsetof(ContourBandFileHeader, cellSize) == 4);
static_assert(offsetof(ContourBandFileHeader, x0) == 12);
static_assert(offsetof(ContourBandFileHeader, y0) == 20);
static_assert(offsetof(ContourBandFileHeader, zmin) == 28);
static_assert(offsetof(ContourBandFileHeader, zmax) == 32);
static_assert(offsetof(ContourBandFileHeader, width) == 36);
static_assert(offsetof(ContourBandFileHeader, height) == 38);
static_assert(offsetof(ContourBandFileHeader, levelCount) == 40);
static_assert(offsetof(ContourBandFileHeader, pairLines) == 42);
static_assert(offsetof(ContourBandFileHeader, pairPoints) == 46);
static_assert(offsetof(ContourBandFileHeader, linePoints) == 50);
static_assert(offsetof(ContourBandFileHeader, reserved) == 54);
#endif

#endif
