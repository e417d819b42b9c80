/* bvterra: the spatial services library. Every export is extern "C", never throws, and
 * reports failures as ApiErrorCode values (bvcells/api_error.h) unless its comment says
 * otherwise. Each ...StdCall export is the same function under its second name. */
#pragma once
#include <stdint.h>

#include "bvcells/api_error.h"
#include "bvcells/grid_records.h"
#include "coord_struct.h"

#define BVTERRA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The system's progress callbacks: the percentage 0..100 (nonzero result: go on, 0: cancel),
 * and a caption text. */
#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char* text);
#endif
/* Host-language callbacks handed to the adapters. */
typedef int32_t (*HostNumberCallback)(int32_t value);
typedef int32_t (*HostTextCallback)(const char* text);

/* Start and stop; they nest by a count and only the first start and the last stop act.
 * ovInit: 0, or 401 when the table library does not start. ovTerm: 0 while other starts are
 * outstanding, else the table library's termination result widened from 16 bits. */
BVTERRA_API int32_t ovInit(const char* charSetName, int32_t edition);
BVTERRA_API int32_t ovInitStdCall(const char* charSetName, int32_t edition);
BVTERRA_API int32_t ovTerm(void);
BVTERRA_API int32_t ovTermStdCall(void);
BVTERRA_API double ovGetRevision(void); /* 3.0 */
BVTERRA_API double ovGetRevisionStdCall(void);
/* The name given to ovInit ("WindowsLatin1" for none); empty before the first start. */
BVTERRA_API const char* GetCharSetName(void);

/* The text of a catalogue number: ovdesk's when ovdesk was loaded before bvterra, else the
 * library's own; an empty text for an unknown number. */
BVTERRA_API const char* ovApiGetString(int32_t id);

/* Forwarders to ovdesk's progress window and Grid Manager, found among the loaded modules at
 * every call. Without ovdesk the four that act return (and leave as the last error)
 * 0x20000187 and the three that fetch return null. */
BVTERRA_API int32_t ovInitProgress(const char* caption, int32_t iconMode);
BVTERRA_API int32_t ovInitProgressStdCall(const char* caption, int32_t iconMode);
BVTERRA_API int32_t ovUpdateProgress(int32_t percent);
BVTERRA_API int32_t ovUpdateProgressStdCall(int32_t percent);
BVTERRA_API int32_t ovUpdateProgressText(const char* text);
BVTERRA_API int32_t ovUpdateProgressTextStdCall(const char* text);
BVTERRA_API int32_t ovDestroyProgress(void);
BVTERRA_API int32_t ovDestroyProgressStdCall(void);
BVTERRA_API ProgressCallback ovGetProgressCallback(void);
BVTERRA_API ProgressCallback ovGetProgressCallbackStdCall(void);
BVTERRA_API ProgressTextCallback ovGetProgressTextCallback(void);
BVTERRA_API ProgressTextCallback ovGetProgressTextCallbackStdCall(void);
BVTERRA_API GridHeader* ovGetCurrentGrid(void);
BVTERRA_API GridHeader* ovGetCurrentGridStdCall(void);

/* Adapters that make host-language callbacks usable as the system's callbacks. One slot of
 * each kind per process: a later call redirects the adapter handed out before. */
BVTERRA_API ProgressCallback VBInitCallBackStdCall(HostNumberCallback callback);
BVTERRA_API ProgressTextCallback VBInitTextCallBackStdCall(HostTextCallback callback);

/* 0 when the table library can open the table for reading, else
 * (TableLastError() << 12) | 0x20000191. */
BVTERRA_API ApiErrorCode ovCanTablesOpenTable(const char* tablePath);

/* The grid library's functions of these names, carried by bvterra as well. ovUpdateChecksum
 * does nothing and returns 0; it is declared as the grid library declares it (the argument is
 * ignored) so that a caller can include both libraries' headers. */
BVTERRA_API ApiErrorCode ovUpdateChecksum(GridHeader* grid);
BVTERRA_API ApiErrorCode ovAddChecksum(GridHeader* grid);
BVTERRA_API ApiErrorCode ovGetUnitsFromCoordSys(const char* coordSys, char* units);
BVTERRA_API uint32_t ovFastAccessStdCall(GridHeader* grid, int32_t mode);

/* Coordinate systems: CoordString text <-> CoordStruct record.
 * ovCoordString2CoordStruct: 1 when taken, 0 when the text is no clause (record cleared
 * first either way). CoordStruct2CoordString: 1; out holds 256 bytes. A clause that would not
 * fit 255 characters leaves out empty. */
BVTERRA_API int32_t ovCoordString2CoordStruct(const char* text, CoordStruct* cs);
BVTERRA_API int32_t CoordStruct2CoordString(const CoordStruct* cs, char* out);
BVTERRA_API int16_t IsCoordSysProjectedEarth(const char* text);
BVTERRA_API int16_t IsCoordSysLatLong(const char* text);

/* ---- Temporary files and disk space ---------------------------------------------------- */

/* A new empty file "~ov<number>.tmp" in the temporary folder; its path goes into name (room
 * for 260 bytes). Nonzero on success, 0 when no name could be made. The caller deletes it. */
BVTERRA_API uint32_t ovGetTmpFileName(char* name);
/* 1 when the file system that will hold path has more free bytes than asked for (equal is
 * not enough), else 0. */
BVTERRA_API int32_t ovCheckForDiskSpace(const char* path, uint32_t bytes);

/* ---- Coordinate-system matching and point reprojection --------------------------------- */

/* 1 when both clauses describe the same system (type, datum, units, parameters and, for the
 * first form, bounds), else 0. Letter case, blanks and number forms do not matter. */
BVTERRA_API int32_t ovDoCoordSysMatch(const char* a, const char* b);
BVTERRA_API int32_t ovDoCoordSysMatchNoBounds(const char* a, const char* b);
BVTERRA_API int32_t DoCoordSysMatchNoBounds(const char* a, const char* b);
/* The unit code of the clause's first quoted word (999 when it is no unit keyword, and for
 * a clause without units); 0. */
BVTERRA_API ApiErrorCode ovGetUnitsNumFromCoordSys(const char* coordSys, int32_t* code);
/* Converts *count points (x, y pairs of f64) in place from one system to the other; each
 * system is given as a clause, or as a record when its clause is null. 0, or
 * (TableLastError() << 12) | 0x20000191 when the table library cannot convert them (points
 * before the failing one are converted, the others are not), 0x2000016E for missing
 * arguments. The numbers are those a table of the points made in the source system gives
 * when read in the target system. */
BVTERRA_API ApiErrorCode ovReProjectPoints(int32_t* count, double* points, const char* fromText,
                                           const char* toText, const CoordStruct* from,
                                           const CoordStruct* to);
BVTERRA_API ApiErrorCode ovReProjectPointsStdCall(int32_t* count, double* points,
                                                  const char* fromText, const char* toText,
                                                  const CoordStruct* from, const CoordStruct* to);
typedef ApiErrorCode (*ovReProjectPointsFn)(int32_t*, double*, const char*, const char*,
                                            const CoordStruct*, const CoordStruct*);

/* ---- Projection names ------------------------------------------------------------------- */

/* The host's display name of a coordinate system, looked up in the projection file
 * "mapinfow.prj" of the folder that the registry value HKLM
 * "SOFTWARE\MapInfo\MapInfo\Professional" "ProgramDirectory" names. name holds 255 bytes
 * and receives the name, "Unable to find Projection File" without the registry value, or
 * "Not found in your projection file."; it is left as it was when the file cannot be read.
 * Always 0. */
BVTERRA_API int32_t ovGetCoordSysName(const char* coordSys, char* name);
BVTERRA_API int32_t ovGetCoordSysNameStdCall(const char* coordSys, char* name);

/* ---- Attribute strings (MIAttrStr: fields separated by TAB, field 1 first) ---------------- */

/* Field numbers below 2 mean field 1. The readers return 280 (a plain number) when the text
 * ends before field n begins. */
/* The number at the start of field n; text that is no number, and an empty field, give 0. */
BVTERRA_API int32_t ovGetValueFromMIAttrStr(const char* text, int32_t n, double* value);
/* Field n without its enclosing double quotes; out holds up to 4000 bytes. */
BVTERRA_API int32_t ovGetFieldFromMIAttrStr(const char* text, int32_t n, char* out);
/* Field n replaced in place by the value in 7 significant digits ("5.", "0.125",
 * "1.234568e+007"); 11 (text unchanged) when n exceeds the text's length or the result would
 * not fit a 4000-byte row buffer. Missing fields before n are added empty. */
BVTERRA_API int32_t ovPutdValueToMIAttrStr(char* text, int32_t n, double value);
/* Field n replaced in place by the text as it is, except that TAB, CR and LF become blanks;
 * 0, or 11 when the result would not fit a 4000-byte row buffer. */
BVTERRA_API int32_t ovPutStrValueToMIAttrStr(char* text, int32_t n, const char* value);

/* ---- Point files (the layout is in bvterra/point_file.h) -------------------------------- */

/* The point rows (object kinds 201, 211, 212) of a mappable table as a PointFile. outName
 * holds 260 bytes; an empty text there gets a temporary name. zColumn: a numeric column from
 * 1, or 0 for the row number (ignoreZero set, "RowID") or 1.0 ("None"). With ignoreZero set
 * rows whose value is 0.0 are skipped. Results: 0; table-library codes; 0x20000119 column
 * beyond the table; 0x2000011a column not numeric; 0x20000108 no temporary name; 0x20000107
 * no room; 0x20000102 output not created; 0x20000106 write failed; 0x20000118 a row shorter
 * than the column; 0x28000100 cancelled; 0x2000011b no row taken (the file is complete).
 * A file left by a failure is the caller's to delete. */
BVTERRA_API ApiErrorCode ovGetMappableTable3dPoints(const char* tablePath, char* outName,
                                                    int32_t zColumn, int32_t ignoreZero,
                                                    const char* description,
                                                    const char* zUnitName, uint8_t zUnitCode,
                                                    ProgressCallback progress);
BVTERRA_API ApiErrorCode ovGetMappableTable3dPointsStdCall(const char* tablePath, char* outName,
                                                           int32_t zColumn, int32_t ignoreZero,
                                                           const char* description,
                                                           const char* zUnitName,
                                                           uint8_t zUnitCode,
                                                           ProgressCallback progress);
typedef ApiErrorCode (*ovGetMappableTable3dPointsFn)(const char*, char*, int32_t, int32_t,
                                                     const char*, const char*, uint8_t,
                                                     ProgressCallback);
/* The same from two numeric columns x and y of any table, recorded in the caller's clause
 * (a NonEarth clause without bounds gets bounds around the points); no row taken is a
 * success. */
BVTERRA_API ApiErrorCode ovGetUnmappableTable3dPoints(const char* tablePath, char* outName,
                                                      const char* coordSys, int32_t xColumn,
                                                      int32_t yColumn, int32_t zColumn,
                                                      int32_t ignoreZero, const char* description,
                                                      const char* zUnitName, uint8_t zUnitCode,
                                                      ProgressCallback progress);
BVTERRA_API ApiErrorCode ovGetUnmappableTable3dPointsStdCall(
    const char* tablePath, char* outName, const char* coordSys, int32_t xColumn, int32_t yColumn,
    int32_t zColumn, int32_t ignoreZero, const char* description, const char* zUnitName,
    uint8_t zUnitCode, ProgressCallback progress);
typedef ApiErrorCode (*ovGetUnmappableTable3dPointsFn)(const char*, char*, const char*, int32_t,
                                                       int32_t, int32_t, int32_t, const char*,
                                                       const char*, uint8_t, ProgressCallback);
/* The record (from 1) at which ovGetMappableTable3dPoints with the same column and flag put
 * table row `row`, into *index. 286 (plain, *index 0) when that row was not taken,
 * 0x2000011b when no row is taken at all, else as the writer. */
BVTERRA_API ApiErrorCode ovGetRowID3DPointFile(const char* tablePath, int32_t zColumn,
                                               int32_t row, int32_t ignoreZero, int32_t* index);

/* ---- Grids opened for display ----------------------------------------------------------- */

/* The grid library's ovOpenGrid (found among the loaded modules), then the grid's
 * coordSysName from the projection file; a grid opened with a raster handle joins the Grid
 * Manager (ovdesk's addGrid). The grid id (raster handle given), the GridHeader pointer
 * (none given), 0 on failure, or 258 without the grid library. */
BVTERRA_API intptr_t ovOpenGrid(const char* path, void* rasterHandle);
/* Closes an open grid by id or GridHeader pointer; a displayed grid leaves the Grid Manager
 * (removeGrid) first. The grid library's result, 0x2000016E for a value that is no open grid,
 * or 257 without the grid library. */
BVTERRA_API ApiErrorCode ovCloseGrid(intptr_t gridIdOrHeader);

/* ---- Grid files and exports ------------------------------------------------------------- */

/* Grids as files, named by their .tab companions. ovCopyGrid copies the .tab to target (its
 * first line holding "File" becomes File "<name>.grd" or .grc) and the grid file beside it,
 * byte for byte. ovDeleteGrid deletes the grid file and the .tab; ovRenameGrid copies, then
 * deletes the source. 0; 0x20000102 the grid cannot be opened, its file lies outside the
 * .tab's folder (delete, rename: nothing deleted) or the .tab cannot be edited; 0x20000106 a
 * copy failed; 0x2000016E a target holding '"', CR or LF, or naming the source's own files. */
BVTERRA_API ApiErrorCode ovCopyGrid(const char *source, const char *target);
BVTERRA_API ApiErrorCode ovCopyGridStdCall(const char *source, const char *target);
BVTERRA_API ApiErrorCode ovDeleteGrid(const char *tab);
BVTERRA_API ApiErrorCode ovDeleteGridStdCall(const char *tab);
BVTERRA_API ApiErrorCode ovRenameGrid(const char *source, const char *target);
BVTERRA_API ApiErrorCode ovRenameGridStdCall(const char *source, const char *target);
/* A version-1 numeric grid file as a version-2.0 file at newPath with the extension ".grd";
 * choice 0 to 7 sets the z units (65 keeping the text, 7 Meters, 6 Centimeters, 5
 * Millimeters, 3 Feet, 2 Inches, 4 Yards, 64 Degrees). The callback's result is ignored.
 * 0; 0x20000102 a file cannot be opened or created; 0x20000103 no header; 0x20000104 not
 * "DOZE1"; 0x20000121 no version from 1.0 to 1.99; 0x20000109 no disk space; 0x20000171 the
 * cells are not square; 0x20000172 an empty z range; 0x20000173 a choice above 7;
 * 0x20000106 the cells cannot be copied; 0x20000122 no trailer; 0x2000016E a new path that is
 * the old file. A failure leaves no new file. */
BVTERRA_API ApiErrorCode ovUpdateGrid(const char *oldPath, const char *newPath, uint8_t choice,
                                      ProgressCallback progress);
/* A picture of the grid, one pixel per cell: format 6 a BMP, 8 a TIFF, beside it the raster
 * table (the name's extension replaced by "_BMP.TAB" or "_TIF.TAB"). Numeric grids by their
 * ramp, shaded or grey as the display flags say; classified grids by their class colours.
 * The callback's result is ignored. 0 (0x20000102 left as the last error when the table
 * cannot be written); 0x20000102 the picture or the grid file cannot be opened; 0x2000016E
 * a numeric grid without colour stops, another format or a missing argument; 0x20000103 a
 * shade row cannot be read; 0x20000105 no memory; 0x20000106 a write failed. A failure
 * leaves no picture. */
BVTERRA_API ApiErrorCode ovGrid2BitMap(GridHeader *grid, const char *path, int32_t format,
                                       ProgressCallback progress);
/* A numeric grid in longitude/latitude or Transverse Mercator in metres, on datum 62, 103,
 * 104, 74, 77 or 83 and with z in feet or metres, as a USGS DEM file. Results are
 * (extended value x 4096) | number, never with bit 29: 0; 0x341c3 not numeric; 0x401c3 another
 * projection; 0x601c3 another datum; 0x701c3 Transverse Mercator not in metres; 0x801c3
 * other z units; 0x102 the file cannot be created; 0x106 not sized; 0x110106 not mapped;
 * 0x103 a row cannot be read and 0x100 cancelled (both delete the file). */
BVTERRA_API uint32_t ExportUsgsDem(GridHeader *grid, const char *path, ProgressCallback progress);
/* The grid in an interchange form by type: 0 XYZ text, 1 DXF points, 2 DXF mesh, 3 DXF mesh
 * in two-row strips, 4 VRML, 5 host point table, 6 BMP, 7 ASCII grid, 8 TIFF, 9 USGS DEM,
 * 10 map-data set (index and projection files in the output's folder). nullValue stands for
 * holes in the DXF forms. Text lines end in CR LF. Classified grids take 5 to 8 only. 0;
 * 0x200001c3 a classified grid with another type; 0x20000102 an output or the grid file
 * cannot be opened; 0x20000191 the table cannot be made or a row not appended; 0x28000100
 * cancelled (the partial output stays); 0x2000016E an unknown type or missing argument; types
 * 6, 8 and 9 the result of ovGrid2BitMap or ExportUsgsDem. */
BVTERRA_API ApiErrorCode ovExportGrid(GridHeader *grid, int32_t type, const char *path,
                                      double nullValue, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovExportGridStdCall(GridHeader *grid, int32_t type, const char *path,
                                             double nullValue, ProgressCallback progress);


/* Colouring of numeric grids. ovColorizeGRD runs the colour-gradient editor (ovhue, loaded
 * from bvcells' folder for the call) on the grid's ramp and relief settings; with apply set
 * it tells the display and rewrites the header. 0; 256 when the user cancelled; 0x20000140,
 * 0x20000177, 0x200001F4/5/6, 0x20000102/3 or a relief-shading failure with bit 29 set.
 * GetLinearSpacedColorsFromGradient writes n evenly spaced colours (red, green, blue bytes)
 * of the grid's ramp into out. The display switches turn the ramp or the relief shading of a
 * displayed grid on or off through the raster plug-in; they always answer 0. */
BVTERRA_API ApiErrorCode ovColorizeGRD(GridHeader* grid, int32_t reliefOffered, int32_t apply);
BVTERRA_API ApiErrorCode ovColorizeGRDStdCall(GridHeader* grid, int32_t reliefOffered,
                                              int32_t apply);
BVTERRA_API ApiErrorCode GetLinearSpacedColorsFromGradient(GridHeader* grid, uint16_t n,
                                                           uint8_t* out);
BVTERRA_API ApiErrorCode ovSetColorDisplay(GridHeader* grid, int32_t show);
BVTERRA_API ApiErrorCode ovSetHillShadeDisplay(GridHeader* grid, int32_t show);

/* ---- Grid reprojection, splicing and resizing ------------------------------------------ */

/* The estimate of ovCheckReprojectParameters, in the target system. */
typedef struct ReprojectEstimate {
    double maxX, minX, maxY, minY; /* box of the transformed border */
    double cellSizeMax;            /* largest transformed cell length; the suggested size */
    double cellSizeMin;
    double columns, rows, cells; /* at cellSizeMax */
} ReprojectEstimate;

/* 0; 0x200001DF (also the last error) when the target has no "coordsys"; 0x210E21DF a text
 * that does not parse (a target whose word after "CoordSys" is neither Earth nor NonEarth
 * among them); 0x210E31DF no extent; 0x290E4179 the grid's own system; 0x210E51DF the
 * round trip (or the border walk) cannot be converted; 0x290E617A the round trip changes the
 * diagonal by more than 0.0002 of it; the plain 4300 when the grid would have more than 65535
 * columns or rows, or more than 2147483647 bytes, at the suggested cell size. */
BVTERRA_API ApiErrorCode ovCheckReprojectParameters(GridHeader *grid, const char *target,
                                                    ReprojectEstimate *out);
BVTERRA_API ApiErrorCode ovCheckReprojectParametersStdCall(GridHeader *grid, const char *target,
                                                           ReprojectEstimate *out);
/* Writes the grid, read from its own file, in the target system at cellSize beside output
 * (output's base name with ".grd" or ".grc", and ".tab"). Plain results: 0, 256 cancelled,
 * 4301 a file that is no version-2.0 grid, cannot be opened, read or written, or an output
 * that is the source itself, 4312-4315 no memory, 4321 too deep a subdivision, 4322 a system
 * that does not parse or that the border of the grid cannot be converted into (a text whose
 * word after "CoordSys" is neither Earth nor NonEarth does not parse here), 4327 more than
 * 65535 columns or rows; 0x20000174 for a numeric grid with 4-byte cells. Nothing is made
 * before the target has been tried on the grid's border, and after any failure (a cancel
 * too) neither new file stays. */
BVTERRA_API uint32_t ovReprojectGrid(GridHeader *grid, const char *output, const char *target,
                                     double cellSize, ProgressCallback progress);
BVTERRA_API uint32_t ovReprojectGridStdCall(GridHeader *grid, const char *output,
                                            const char *target, double cellSize,
                                            ProgressCallback progress);

/* 0 when the grids can be spliced, else 0x08000000 + number (not set as the last error):
 * 713 the types (or the dictionaries' value flags) differ, 712 the systems differ (bounds
 * aside), 709 the z units differ, 715 more than 65535 classes together. */
BVTERRA_API ApiErrorCode ovAreGridsJoinable(GridHeader *a, GridHeader *b);
BVTERRA_API ApiErrorCode ovAreGridsJoinableStdCall(GridHeader *a, GridHeader *b);
/* Joins count grids on the lattice of the first into one grid beside output. method: 0 stamp
 * (the first grid with a value wins), 1 average, 2 minimum, 3 maximum, 4 average of minimum
 * and maximum, 5 median; classified grids always stamp. 0, or the failure's code with the
 * position of a grid that could not be added in bits 12 to 25 (0x280012C8: grid 1 is in
 * another system). A failed splice leaves no output. */
BVTERRA_API ApiErrorCode ovSpliceGrids(GridHeader **grids, int32_t count, int32_t method,
                                       const char *output, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovSpliceGridsStdCall(GridHeader **grids, int32_t count,
                                              int32_t method, const char *output,
                                              ProgressCallback progress);
/* A copy of the grid on the lattice of cellSize anchored at (0, 0) beside output. 0;
 * 0x280001DF a cell size at or below 0 or more than 65535 columns or rows; 0x28000281 the
 * file does not hold the grid's type; 0x28000102, 0x28000106, 0x28000100 (cancelled) from
 * the writer, which leaves no files then; or the grid library's code. */
BVTERRA_API ApiErrorCode ovResizeGrid(GridHeader *grid, double cellSize, const char *output,
                                      ProgressCallback progress);
BVTERRA_API ApiErrorCode ovResizeGridStdCall(GridHeader *grid, double cellSize,
                                             const char *output, ProgressCallback progress);

/* ---- Grid trimming and region statistics ------------------------------------------------ */

/* The results of region statistics, in this order; also read by region inspection. With no
 * valued node inside: minimum 1e37 and maximum -1e37 (single precision, widened),
 * percentNull 100, count 0 and every other field -9.999999933815813e36. */
typedef struct RegionStatistics {
    double minimum;
    double maximum;
    double percentNull; /* null nodes x 100 / all nodes inside */
    double mean;
    double median;
    double count; /* valued nodes inside */
    double range;
    double standardDeviation; /* of the population */
    double coefficientOfVariation;
    double volume; /* sum x cellSize^2 when both the grid's units and z units are lengths, else 0 */
    double sum;
    double minimumX; /* the first node in reading order that holds the minimum */
    double minimumY;
    double maximumX;
    double maximumY;
} RegionStatistics;
#ifdef __cplusplus
static_assert(sizeof(RegionStatistics) == 120, "RegionStatistics is 15 f64");
#endif

/* A new grid beside outputName (its .tab companion) of the open grid's kind, system,
 * description and cell size, cut down to the region of table row `row` (from 1): its extent
 * is the region's box laid onto a lattice of two cells and kept inside the grid, and nodes
 * outside the region are null. The callback sees 0 to 100 and cannot cancel. 0;
 * (TableLastError() << 12) | 0x20000191; 0x2000011d not a region; 0x2070?105 / 0x2071?105
 * no memory; 0x2071c1df / 0x2071d1df / 0x2071e321 the region cannot be laid onto the grid;
 * 0x24000159 the region does not reach the grid; 0x2000016E a missing argument or a grid
 * that is neither numeric nor classified; the grid library's results for reading the source
 * and creating, writing and finishing the new grid. Every failure is the last error and
 * leaves no new grid behind. */
BVTERRA_API ApiErrorCode ovTrimGrid(const char* tablePath, int32_t row, GridHeader* grid,
                                    const char* outputName, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovTrimGridStdCall(const char* tablePath, int32_t row, GridHeader* grid,
                                           const char* outputName, ProgressCallback progress);
/* The statistics of an open numeric grid with 2-byte cells inside the region of table row
 * `row` (from 1) into *out, which is written only on success. Nodes covered by two
 * overlapping rings count twice. The callback sees 50 to 100 and cannot cancel. 0; the
 * region codes of ovTrimGrid; 0x20000174 a classified grid or one with 4-byte cells;
 * 0x20715105 / 0x20000105 no memory; 0x2000016E a missing argument; the grid library's
 * results for reading a row. Every failure is the last error. */
BVTERRA_API ApiErrorCode ovRegionStats(const char* tablePath, int32_t row, GridHeader* grid,
                                       RegionStatistics* out, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovRegionStatsStdCall(const char* tablePath, int32_t row,
                                              GridHeader* grid, RegionStatistics* out,
                                              ProgressCallback progress);

/* ---- Region to grid --------------------------------------------------------------------- */

/* The regions of a table as a new grid beside outputName (its .tab companion): every node
 * inside a region takes the value of the region's row in column (from 1) as a numeric grid
 * (outputKind 1), or its class as a classified grid (2): one class per distinct text of the
 * column, or per row when column is below 1. Later rows win where regions overlap; other nodes
 * are null. The grid lies in the table's system, two cells beyond the regions on every side.
 * 0; (TableLastError() << 12) | 0x20000191; 0x2106a1df more than 65534 classes; 0x2800015a
 * no region; 0x21073105 / 0x21075105 / 0x2107?105 no memory; 0x2107c1df / 0x2107d1df
 * unclosed rings; 0x28000100 cancelled; 0x2000016E a missing name, a kind other than 1 or 2,
 * a cell size that is not positive or gives more than 65535 rows or columns; the grid
 * library's results for creating, writing and finishing the grid and adding its metadata.
 * Every failure is the last error and leaves no grid behind. */
BVTERRA_API ApiErrorCode ovRegionToGridVarA(const char* tablePath, int32_t column,
                                            const char* outputName, double cellSize,
                                            const char* description, int32_t outputKind,
                                            uint8_t zUnitsCode, const char* zUnitsName,
                                            ProgressCallback progress);
BVTERRA_API ApiErrorCode ovRegionToGridVarAStdCall(const char* tablePath, int32_t column,
                                                   const char* outputName, double cellSize,
                                                   const char* description, int32_t outputKind,
                                                   uint8_t zUnitsCode, const char* zUnitsName,
                                                   ProgressCallback progress);
BVTERRA_API ApiErrorCode ovRegionToGrid(const char* tablePath, int32_t column,
                                        const char* outputName, double cellSize,
                                        const char* description, int32_t outputKind,
                                        uint8_t zUnitsCode, const char* zUnitsName);
BVTERRA_API ApiErrorCode ovRegionToGridStdCall(const char* tablePath, int32_t column,
                                               const char* outputName, double cellSize,
                                               const char* description, int32_t outputKind,
                                               uint8_t zUnitsCode, const char* zUnitsName);
typedef ApiErrorCode (*ovRegionToGridVarAFn)(const char*, int32_t, const char*, double,
                                             const char*, int32_t, uint8_t, const char*,
                                             ProgressCallback);

/* ---- Viewsheds and point-to-point intervisibility -------------------------------------- */

#pragma pack(push, 1)
/* One view point (44 bytes); the caller owns it. Only the first point's method and
 * radiusUnits count, for every point of the call. */
typedef struct ViewshedPoint {
    int16_t method;      /* 0 simple (seen or not), 1 complex (height above the line of sight) */
    int16_t radiusUnits; /* unit code of radius */
    double x;            /* in the grid's coordinates */
    double y;
    double viewpointHeight; /* the eye above the ground, grid z units */
    double offset;          /* the target above the ground in every cell, grid z units */
    double radius;          /* viewing radius in radiusUnits */
} ViewshedPoint;
#pragma pack(pop)

/* The viewshed of pointCount (at least 1) view points over an open numeric grid, as a new
 * grid beside outputPath (its .tab companion): simple method a classified grid ("Invisible",
 * "Visible", "View Point", or "NumVisible n" classes for several points), complex method a
 * numeric grid of how far each cell lies above (>= 0) or below (< 0) the line of sight.
 * curvatureModel: 0 none, 1 normal earth, 2 four-thirds earth radius; progress may be null.
 * The grid record and the points are as passed when the call returns; the grid's kept file
 * handle is closed. Results: 0; the plain numbers 0x105 (no memory), 0x102 (grid file not
 * opened), 0x103 (grid file shorter than its header says), 256 (cancelled), 300 (a view
 * point on a cell without value), 87 (the grid was not finished); set as the last error
 * 0x20000051 (a classified grid), 0x28000178 | code << 12 (z or radius units that are not a
 * length), 0x2000016E (a missing argument, a grid without z range or a curvature model above
 * 2); the grid library's results of creating and writing the grid and adding its metadata.
 * No output is left behind by a failure. */
BVTERRA_API ApiErrorCode ovViewShed(uint16_t pointCount, ViewshedPoint **points, GridHeader *grid,
                                    const char *outputPath, const char *description,
                                    uint16_t curvatureModel, ProgressCallback progress);
/* The same with the points as one array of records, each taken with radiusUnits set to the
 * grid's zUnitsCode; 0x105 when the copies cannot be had. */
BVTERRA_API ApiErrorCode MBViewShed(uint16_t pointCount, const ViewshedPoint *points,
                                    GridHeader *grid, const char *outputPath,
                                    const char *description, uint16_t curvatureModel,
                                    ProgressCallback progress);
BVTERRA_API ApiErrorCode VBViewShedStdCall(uint16_t pointCount, const ViewshedPoint *points,
                                           GridHeader *grid, const char *outputPath,
                                           const char *description, uint16_t curvatureModel,
                                           ProgressCallback progress);
typedef ApiErrorCode (*ovViewShedFn)(uint16_t, ViewshedPoint **, GridHeader *, const char *,
                                     const char *, uint16_t, ProgressCallback);

/* One sample of an intervisibility profile (40 bytes), all in the grid's z units. */
typedef struct VisibilityProfileSample {
    double distance;          /* from the From point */
    double surfaceElevation;  /* the ground */
    double viewableElevation; /* the ground where seen, else the lowest ground that would be */
    double relativeElevation; /* the ground lowered by the earth's curvature */
    double relativeViewableElevation; /* likewise, against the lowest line of sight */
} VisibilityProfileSample;

/* Whether a From and a To point (grid coordinates, heights above the ground in z units) of
 * an open numeric grid see each other, over flat ground (*curvature 0) or over an earth whose
 * radius is scaled by *curvature, sampled at *sampleCount (at least 2) points into profile.
 * *visible: 1 or 0; *obstruction: blocked, the worst obstruction above the direct line,
 * clear, the smallest clearance; *toAdjust and *fromAdjust: how much that height could be
 * lowered (clear) or must be raised (blocked). A profilePath or linePath longer than one
 * character names a .mif (with its .mid beside it) for the profile table or the line layer.
 * reserved is ignored. Results: 0; 0x208A3105 (no memory), 0x208A51DF (no profile array),
 * 0x200001DF | (code << 12) (the grid value query failed), 0x208AF1DF (no elevation at a
 * sample), 0x2089A102 (an interchange file not opened), 0x2089A106 (not written),
 * 0x2000016E (a missing argument, fewer than 2 samples, a path of 260 characters or more, a
 * coordinate-system text with a control character for the line layer). On a failure
 * *visible holds the low 16 bits of the code. */
BVTERRA_API ApiErrorCode ovInterVisibility(GridHeader *grid, const char *profilePath,
                                           const char *linePath, double *fromX, double *fromY,
                                           double *fromHeight, double *toX, double *toY,
                                           double *toHeight, double *curvature,
                                           intptr_t reserved, uint32_t *visible,
                                           double *obstruction, double *toAdjust,
                                           double *fromAdjust, uint32_t *sampleCount,
                                           VisibilityProfileSample *profile);
BVTERRA_API ApiErrorCode ovInterVisibilityStdCall(
    GridHeader *grid, const char *profilePath, const char *linePath, double *fromX, double *fromY,
    double *fromHeight, double *toX, double *toY, double *toHeight, double *curvature,
    intptr_t reserved, uint32_t *visible, double *obstruction, double *toAdjust,
    double *fromAdjust, uint32_t *sampleCount, VisibilityProfileSample *profile);

/* ---- Cross sections and geodesic sampling ---------------------------------------------- */

#pragma pack(push, 1)
/* One sample of a cross section (20 bytes). */
typedef struct XSectionSample {
    float value;        /* the grid's value; -1e37 where it has no numeric value */
    float distance;     /* along the polyline from its first vertex, grid units */
    float trueDistance; /* along the surface since the last null sample; unchanged when the
                           grid's units or z units are no length of the table */
    float x;
    float y;
} XSectionSample;
#pragma pack(pop)

/* Samples an open grid every L / n along a polyline of *vertexCount vertices (x, y pairs in
 * the grid's system, total length L) into samples (room for n + 1), n = *sampleCount on
 * entry (at least 1); *sampleCount receives the number written. Two vertices give the n + 1
 * samples i L / n; more vertices give samples every L / n across the vertices from the first.
 * 0; 0x20000101 fewer than 2 vertices, 0x20000105 no memory, 0x2000016E a missing argument
 * or n of 0; each also the last error. */
BVTERRA_API ApiErrorCode ovXSection(GridHeader *grid, int32_t *vertexCount, const double *vertices,
                                    uint32_t *sampleCount, XSectionSample *samples);
BVTERRA_API ApiErrorCode ovXSectionStdCall(GridHeader *grid, int32_t *vertexCount,
                                           const double *vertices, uint32_t *sampleCount,
                                           XSectionSample *samples);
/* The bilinear value at (x, y) of a numeric grid whose ncols x nrows values (row 0 north
 * first) the caller holds; corners outside [zMin, zMax] take the mean of the valid ones.
 * -1e37 off the grid or with no valid corner. */
BVTERRA_API double GetBilinearValue(const GridHeader *grid, const float *values, double x,
                                    double y);
/* Samples such a grid along the great circle from (x1, y1) to (x2, y2) (degrees), evenly in
 * longitude about spacing metres apart: *count samples, their distances from the start in
 * metres into *distances and their values into *values, two arrays the caller frees with
 * free(). A count of 0 and null arrays for a line along a meridian, a spacing that is not
 * positive, or no memory. */
BVTERRA_API void GetValuesAlongGeodesic(double x1, double y1, double x2, double y2,
                                        double spacing, float **distances, float **values,
                                        uint32_t *count, const GridHeader *grid,
                                        const float *gridValues);

/* ---- Slope and aspect ------------------------------------------------------------------- */

/* From an open numeric grid, a slope grid (outputs bit 0; degrees, or percent grade with
 * percentGrade nonzero) and an aspect grid (bit 1; degrees from the grid's Y axis, or from
 * true north with trueNorth exactly 1) beside the given .tab names, with the input's lattice
 * and system. The grid's kept file handle is closed. Results: 0; 0x2000810B no output asked
 * for (not set as the last error); and, set as the last error, 0x28000178 | code << 12 z
 * units that are no length, 0x20000102 the input or the scratch file not opened, 0x20000103
 * the input shorter than its header says, 0x20000104 a grid that is not numeric, 0x20000105
 * no memory, 0x20000108 no scratch name, 0x20000109 no disk space for the scratch file,
 * 0x28000100 cancelled, 0x2000016E a missing argument, and the grid library's results of
 * creating, writing, finishing and describing the outputs. No output is left behind by a
 * failure. ovCalcSlopeAspect makes both grids. */
BVTERRA_API ApiErrorCode ovCalcSlopeAspectVarA(GridHeader *grid, const char *slopeFile,
                                               const char *aspectFile,
                                               const char *slopeDescription,
                                               const char *aspectDescription, int32_t trueNorth,
                                               int32_t percentGrade, int32_t outputs,
                                               ProgressCallback progress);
BVTERRA_API ApiErrorCode ovCalcSlopeAspectVarAStdCall(
    GridHeader *grid, const char *slopeFile, const char *aspectFile, const char *slopeDescription,
    const char *aspectDescription, int32_t trueNorth, int32_t percentGrade, int32_t outputs,
    ProgressCallback progress);
BVTERRA_API ApiErrorCode ovCalcSlopeAspect(GridHeader *grid, const char *slopeFile,
                                           const char *aspectFile, const char *slopeDescription,
                                           const char *aspectDescription, int32_t trueNorth,
                                           int32_t percentGrade, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovCalcSlopeAspectStdCall(GridHeader *grid, const char *slopeFile,
                                                  const char *aspectFile,
                                                  const char *slopeDescription,
                                                  const char *aspectDescription,
                                                  int32_t trueNorth, int32_t percentGrade,
                                                  ProgressCallback progress);

/* ---- Point, line and region inspection ------------------------------------------------- */

/* The statistics of one grid sampled along a line (12 f64). Without a sample that has a
 * value: percentNull 100, minimum 1e37 and every other field -1e37 (single-precision values
 * widened). */
typedef struct LineStatistics {
    double percentNull; /* samples without value x 100 / all samples */
    double minimum;
    double maximum;
    double mean;
    double range;
    double startValue; /* the first, middle (index n / 2) and last samples, as they are */
    double middleValue;
    double endValue;
    double minimumX; /* the first sample holding the minimum */
    double minimumY;
    double maximumX;
    double maximumY;
} LineStatistics;

/* Each point row (kinds 201, 211, 212) of a closed host table gets the value of grid g at its
 * point in field columns[g] of its row: numbers, class labels, "Off Grid" and "Null" for
 * classified grids, noValue (0 through ovPointInspection) off or on a null of a numeric
 * grid. 0, also without points; (TableLastError() << 12) | 0x20000191 for the table,
 * 0x20000119 a table without columns, 0x28000100 cancelled, 0x20000105 no memory,
 * 0x2000016E a missing argument; each also the last error. */
BVTERRA_API ApiErrorCode ovPointInspectionVarA(const char *tablePath, const int32_t *columns,
                                               uint16_t gridCount, GridHeader **grids,
                                               double noValue, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovPointInspectionVarAStdCall(const char *tablePath,
                                                      const int32_t *columns, uint16_t gridCount,
                                                      GridHeader **grids, double noValue,
                                                      ProgressCallback progress);
BVTERRA_API ApiErrorCode ovPointInspection(const char *tablePath, const int32_t *columns,
                                           uint16_t gridCount, GridHeader **grids,
                                           ProgressCallback progress);
BVTERRA_API ApiErrorCode ovPointInspectionStdCall(const char *tablePath, const int32_t *columns,
                                                  uint16_t gridCount, GridHeader **grids,
                                                  ProgressCallback progress);
/* The statistics of the grid over n intervals (ovXSection) of the line of table row `row`
 * (kinds 202, 204, 210; the sections of a polyline joined), reprojected into the grid's
 * system. 0; the table codes of ovTrimGrid, 0x2000011D not a line, 0x20000154 fewer than two
 * vertices, 0x20000105 no memory, ovReProjectPoints' and ovXSection's failures, 0x2000016E
 * a missing argument. Not set as the last error by this call. */
BVTERRA_API ApiErrorCode ovLineStats(const char *tablePath, int32_t row, uint32_t sampleCount,
                                     GridHeader *grid, LineStatistics *statistics);
BVTERRA_API ApiErrorCode ovLineStatsStdCall(const char *tablePath, int32_t row,
                                            uint32_t sampleCount, GridHeader *grid,
                                            LineStatistics *statistics);
/* Each line (region) row gets, for grid g and statistic s, the field selected by codes[s]
 * (lines: 1 minimum, 2 maximum, 3 mean, 4 range, 5 start, 6 middle, 7 end value; regions:
 * 1 minimum, 2 maximum, 3 mean, 4 median, 5 count, 6 range, 7 coefficient of variation,
 * 8 standard deviation, 9 volume, 10 percent null, 11 sum; other codes leave the field as
 * read) in field columns[g x statCount + s]. Line inspection keeps the grids' files open
 * while it runs and closes them after. Results as point inspection, and 0x20000102 a grid
 * file not opened, 0x200001DF a value that does not fit the row, 0x2000015C no line row,
 * 0x2000015A no region row, the statistics' failures; each also the last error. Rows written
 * before a failure keep their values. */
BVTERRA_API ApiErrorCode ovLineInspection(const char *tablePath, const int32_t *columns,
                                          uint16_t gridCount, GridHeader **grids,
                                          uint16_t statCount, const uint16_t *codes,
                                          uint32_t sampleCount, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovLineInspectionStdCall(const char *tablePath, const int32_t *columns,
                                                 uint16_t gridCount, GridHeader **grids,
                                                 uint16_t statCount, const uint16_t *codes,
                                                 uint32_t sampleCount, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovRegionInspection(const char *tablePath, const int32_t *columns,
                                            uint16_t gridCount, GridHeader **grids,
                                            uint16_t statCount, const uint16_t *codes,
                                            ProgressCallback progress);
BVTERRA_API ApiErrorCode ovRegionInspectionStdCall(const char *tablePath, const int32_t *columns,
                                                   uint16_t gridCount, GridHeader **grids,
                                                   uint16_t statCount, const uint16_t *codes,
                                                   ProgressCallback progress);

/* ---- Points from map objects ------------------------------------------------------------ */

/* A new point table at outputPath with the source's columns and system: one row per vertex of
 * the chosen kinds (polylines 204 and 210, regions 205 without repeating a ring's first
 * point, the table's own points 201/211/212 unchanged, straight lines 202), each carrying its
 * source row's values. With densify set, points are added along every segment at spacing
 * (source units) measured back from the segment's end, none within 1 % of spacing of its
 * start. The five counts are set to 0 first and hold what was counted, also after a failure.
 * 0; (TableLastError() << 12) | 0x20000191 when the source cannot be opened or has no system
 * (not set as the last error); 0x20000191 when the output cannot be created or a row not
 * appended; 0x28000100 cancelled; 0x2000016E a missing path, or densify without a positive
 * spacing. The output exists from its creation on, also after a failure. */
BVTERRA_API ApiErrorCode ovPoly2PntVarA(const char* sourcePath, const char* outputPath,
                                        double spacing, int32_t densify, int32_t polylines,
                                        int32_t regions, int32_t points, int32_t lines,
                                        uint32_t* pointCount, uint32_t* regionCount,
                                        uint32_t* polylineCount, uint32_t* lineCount,
                                        uint32_t* rowsWritten, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovPoly2PntVarAStdCall(const char* sourcePath, const char* outputPath,
                                               double spacing, int32_t densify,
                                               int32_t polylines, int32_t regions,
                                               int32_t points, int32_t lines,
                                               uint32_t* pointCount, uint32_t* regionCount,
                                               uint32_t* polylineCount, uint32_t* lineCount,
                                               uint32_t* rowsWritten, ProgressCallback progress);
/* The same without straight lines and their count. */
BVTERRA_API ApiErrorCode ovPoly2Pnt(const char* sourcePath, const char* outputPath,
                                    double spacing, int32_t densify, int32_t polylines,
                                    int32_t regions, int32_t points, uint32_t* pointCount,
                                    uint32_t* regionCount, uint32_t* polylineCount,
                                    uint32_t* rowsWritten, ProgressCallback progress);
BVTERRA_API ApiErrorCode ovPoly2PntStdCall(const char* sourcePath, const char* outputPath,
                                           double spacing, int32_t densify, int32_t polylines,
                                           int32_t regions, int32_t points,
                                           uint32_t* pointCount, uint32_t* regionCount,
                                           uint32_t* polylineCount, uint32_t* rowsWritten,
                                           ProgressCallback progress);

/* ---- Grid calculator -------------------------------------------------------------------- */

/* One node of a compiled expression; the caller owns every node and every slot. Slots may be
 * shared: a later node's a or b may be an earlier node's result, which is how intermediate
 * values travel along the list. aGrid and bGrid: 0 for the value already in the slot, else
 * the gridId of an open numeric grid whose value at each cell is stored into the slot first.
 * op: 101 to 122 (see ovGridCalculator). Fields at the platform's natural widths. */
typedef struct GridCalcOperation {
    double *a;
    double *b;
    double *result;
    int32_t aGrid;
    int32_t bGrid;
    int32_t op;
    struct GridCalcOperation *next; /* null after the last node */
} GridCalcOperation;

/* One step of the flat form. result: 0 the final slot, -n temporary n. aRef and bRef: above 0
 * a gridId, 0 the constant a (or b), -n temporary n. */
typedef struct GridCalcRecord {
    double a;
    double b;
    int32_t result;
    int32_t aRef;
    int32_t bRef;
    int32_t op;
} GridCalcRecord;

/* Evaluates the list at every node of the finest grid it names (the one with the lowest id
 * among equals) and writes a numeric grid with 16-bit codes beside outputPath, with that
 * grid's coordinate system and lattice, the description, the first 32 characters of the
 * z-unit name and the z-unit code. Grids on that lattice are read at the same node, the
 * others sampled at the node's position. Cells without a value, a null operand and results
 * that are no finite number give no value.
 * Codes: 101 x+y, 102 x-y, 103 x*y, 104 x/y (no value for |y| < 1e-10), 105 sin, 106 cos,
 * 107 tan, 108 atan, 109 log10, 110 ln, 111 abs, 112 x^y, 113 x*x, 114 sqrt,
 * 115 x*57.2958279, 116 x*0.01745327778045773, 119 -x, 121 asin, 122 acos; 117, 118, 120
 * and every other code leave the result slot as it was.
 * Results: 0; the plain numbers 0x30d (a grid in another coordinate system than the lowest
 * id's), 0x102 (a grid file not opened), 0x100 (cancelled), 0x109 (no disk space for the
 * output), 0x105 (no memory), 0x30f (a logarithm of a value at or below 0); and, set as the
 * last error, 0x20000102 (no temporary file), 0x20000158 (no cell got a value), 0x2000016E
 * (no list, no output path, no open grid, a list that names no grid or an id that names no
 * open grid), 0x20000104 (a classified grid), 0x20000103 (a grid that cannot be read), the
 * grid library's results of creating, writing, finishing and describing the output. Nothing
 * is left behind by a failure. */
BVTERRA_API ApiErrorCode ovGridCalculator(GridCalcOperation *first, const char *outputPath,
                                          const char *description, const char *zUnitName,
                                          uint8_t zUnitCode, ProgressCallback progress);
/* The flat form: count records (at least 1) become a list with one slot per temporary and
 * one per constant. zUnitCode: its low byte. ovGridCalculator's results. */
BVTERRA_API ApiErrorCode MBGridCalculator(const GridCalcRecord *records, int32_t count,
                                          const char *outputPath, const char *description,
                                          const char *zUnitName, int32_t zUnitCode,
                                          ProgressCallback progress);
BVTERRA_API ApiErrorCode VBGridCalculatorStdCall(const GridCalcRecord *records, int32_t count,
                                                 const char *outputPath,
                                                 const char *description,
                                                 const char *zUnitName, int32_t zUnitCode,
                                                 ProgressCallback progress);
typedef ApiErrorCode (*ovGridCalculatorFn)(GridCalcOperation *, const char *, const char *,
                                           const char *, uint8_t, ProgressCallback);
typedef ApiErrorCode (*MBGridCalculatorFn)(const GridCalcRecord *, int32_t, const char *,
                                           const char *, const char *, int32_t,
                                           ProgressCallback);

/* ---- Grid query ------------------------------------------------------------------------- */

/* Comparisons of a clause. */
enum {
    OV_QUERY_EQUAL = 0,
    OV_QUERY_NOT_EQUAL = 1,
    OV_QUERY_LESS = 2,
    OV_QUERY_GREATER = 3,
    OV_QUERY_LESS_EQUAL = 4,
    OV_QUERY_GREATER_EQUAL = 5,
    OV_QUERY_HAS_VALUE = 6,
    OV_QUERY_NO_VALUE = 7
};
/* Logic codes; 10 + i names clause i (0 to 245). The list ends with OV_LOGIC_END. */
enum {
    OV_LOGIC_FALSE = 0,
    OV_LOGIC_TRUE = 1,
    OV_LOGIC_OPEN = 2,
    OV_LOGIC_CLOSE = 3,
    OV_LOGIC_AND = 4,
    OV_LOGIC_OR = 5,
    OV_LOGIC_END = 7,
    OV_LOGIC_CLAUSE = 10
};
/* Kinds of a true or false setting. */
enum { OV_QUERY_CONSTANT = 0, OV_QUERY_GRID_VALUE = 1, OV_QUERY_NO_RESULT = 2 };

#pragma pack(push, 1)
/* One condition (18 bytes). grid: the gridId of the open grid tested, 0 in an empty slot.
 * operatorCode: OV_QUERY_...; value: the constant compared with (a class index for a
 * classified grid). */
typedef struct GridQueryClause {
    int32_t grid;
    uint16_t operatorCode;
    double value;
    int32_t spare;
} GridQueryClause;
/* The host-language form (20 bytes): two filler bytes after operatorCode. */
typedef struct GridQueryClauseHost {
    int32_t grid;
    uint16_t operatorCode;
    uint8_t filler[2];
    double value;
    int32_t spare;
} GridQueryClauseHost;
#pragma pack(pop)

/* A new grid beside outputPath over the lattice of nodes west + c * cellSize,
 * north - r * cellSize (floor((east - west) / cellSize + 1.5) columns and the rows alike):
 * where the logic codes hold at a node the true setting applies, elsewhere the false one.
 * outputType 0 numeric (16-bit codes), 1 classified; trim nonzero cuts the output to the box
 * of nodes that got a value. A setting is a kind (OV_QUERY_...), a constant, an open grid
 * (kind 1), a class label and a colour 0x00BBGGRR. The 16-bit arguments (outputType, trim,
 * the kinds) are read by their low 16 bits. The output takes the coordinate system of the
 * first clause's grid. Results, each also the last error: 0; 0x20000102 (a grid file or the
 * temporary file not opened), 0x20000105 (no memory), 0x20000157 (the logic is malformed at
 * some node, or names a clause that cannot be tested there), 0x28000158 (no node got a
 * value), 0x28000100 (cancelled), 0x20000171 (the cells would not be square), 0x200001DF
 * (more than 65534 classes), 0x2000016E (a missing argument, a lattice without nodes or with
 * more than 65535 columns or rows, no clause with a grid, an id or kind-1 grid that is no
 * open grid, a kind or output type out of range), the grid library's results of creating,
 * writing, finishing and describing the output. Nothing is left behind by a failure. */
BVTERRA_API ApiErrorCode ovGridQuery(const char *outputPath, const char *description,
                                     double cellSize, double west, double east, double south,
                                     double north, const uint16_t *logic, int32_t clauseCount,
                                     const GridQueryClause *clauses, int32_t outputType,
                                     int32_t trim, int32_t trueKind, double trueConstant,
                                     GridHeader *trueGrid, const char *trueLabel,
                                     int32_t trueColour, int32_t falseKind, double falseConstant,
                                     GridHeader *falseGrid, const char *falseLabel,
                                     int32_t falseColour, ProgressCallback progress);
/* The same with the clauses in their host form; the caller's array is packed in place into
 * GridQueryClause records first and stays so. */
BVTERRA_API ApiErrorCode ovGridQueryStdCall(const char *outputPath, const char *description,
                                            double cellSize, double west, double east,
                                            double south, double north, const uint16_t *logic,
                                            int32_t clauseCount, GridQueryClauseHost *clauses,
                                            int32_t outputType, int32_t trim, int32_t trueKind,
                                            double trueConstant, GridHeader *trueGrid,
                                            const char *trueLabel, int32_t trueColour,
                                            int32_t falseKind, double falseConstant,
                                            GridHeader *falseGrid, const char *falseLabel,
                                            int32_t falseColour, ProgressCallback progress);
typedef ApiErrorCode (*ovGridQueryFn)(const char *, const char *, double, double, double,
                                      double, double, const uint16_t *, int32_t,
                                      const GridQueryClause *, int32_t, int32_t, int32_t, double,
                                      GridHeader *, const char *, int32_t, int32_t, double,
                                      GridHeader *, const char *, int32_t, ProgressCallback);
typedef ApiErrorCode (*ovGridQueryStdCallFn)(const char *, const char *, double, double, double,
                                             double, double, const uint16_t *, int32_t,
                                             GridQueryClauseHost *, int32_t, int32_t, int32_t,
                                             double, GridHeader *, const char *, int32_t,
                                             int32_t, double, GridHeader *, const char *,
                                             int32_t, ProgressCallback);


#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(GridCalcRecord) == 32, "GridCalcRecord is 32 bytes");
static_assert(sizeof(ViewshedPoint) == 44, "ViewshedPoint is packed");
static_assert(sizeof(XSectionSample) == 20, "XSectionSample is packed");
static_assert(sizeof(LineStatistics) == 96, "LineStatistics is 12 f64");
static_assert(sizeof(VisibilityProfileSample) == 40, "VisibilityProfileSample is five f64");
static_assert(sizeof(ReprojectEstimate) == 72, "ReprojectEstimate is nine f64");
static_assert(offsetof(GridCalcOperation, next) == 3 * sizeof(void *) + 12 +
                                                        (sizeof(void *) == 8 ? 4 : 0),
              "GridCalcOperation keeps its fields at natural widths");
static_assert(sizeof(GridQueryClause) == 18, "GridQueryClause is packed");
static_assert(sizeof(GridQueryClauseHost) == 20, "the host form has two filler bytes");
static_assert(offsetof(GridQueryClauseHost, value) == 8, "the filler follows operatorCode");
#endif
