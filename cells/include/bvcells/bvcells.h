/* bvcells: the grid file library. Creating, writing, opening, reading and closing numeric
 * (.grd) and classified (.grc) grid files, the open-grid table, colour ramps, histograms,
 * point values, the .tab companion and the texts of result codes.
 *
 * Every function is extern "C"; each has a twin named ...StdCall (the same function, the
 * name host languages bind). Results are ApiErrorCode values unless said otherwise; a failure
 * also sets the thread's last error. Rows, columns and counts are 16-bit; cell arrays are
 * packed rows. Callers own every buffer they pass and must give it the room stated. */
#pragma once
#include "bvcells/api_error.h"
#include "bvcells/grid_records.h"

#include <stdint.h>

#define BVCELLS_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The open-grid table and records ---------------------------------------------------- */

/* The record in slot id (null for a free slot, without error); null and last error
 * 0x2000010B for an id outside 1..capacity. */
BVCELLS_API GridHeader *ovGetGridHeaderFromID(int32_t id);
/* The first open grid whose tabPath equals name (case-sensitive); null when none. */
BVCELLS_API GridHeader *ovGetGridHeaderFromName(const char *name);
BVCELLS_API int32_t ovGetNumGridsOpen(void);
BVCELLS_API int32_t ovGetNumGridsOpenStdCall(void);
/* Writes the open records in slot order; array has room for ovGetNumGridsOpen pointers. */
BVCELLS_API ApiErrorCode ovGetOpenGridStructs(GridHeader **array);
BVCELLS_API ApiErrorCode ovGetOpenGridStructsStdCall(GridHeader **array);
/* 1 when grid is usable: version >= 2.0, type 1 or 2 and path ending ".grd" / ".grc". */
BVCELLS_API int32_t ovValidateGrid(const GridHeader *grid);
BVCELLS_API int32_t ovValidateGridStdCall(const GridHeader *grid);
/* The character-set name written into new .tab files ("WindowsLatin1" at load). A name of
 * more than OV_CHARSET_CAPACITY characters, or with quotes or control characters, is
 * refused and the current one kept. */
#define OV_CHARSET_CAPACITY 63
BVCELLS_API const char *ovGetCharSetName(void);
BVCELLS_API const char *ovGetCharSetNameStdCall(void);
BVCELLS_API const char *ovSetCharSetName(const char *name);
BVCELLS_API const char *ovSetCharSetNameStdCall(const char *name);
BVCELLS_API double ovGetRevision(void); /* 3.0 */
BVCELLS_API double ovGetRevisionStdCall(void);

/* ---- Creating and writing --------------------------------------------------------------- */

/* Creates the grid file beside tabName (its extension replaced by ".grd" or ".grc") at full
 * size with every cell null, and hands out a record kept outside the open-grid table.
 * gridType OV_GRID_NUMERIC (data kind 0 or 1) or OV_GRID_CLASSIFIED (0, 2, 16 or 18). Set
 * zMin, zMax, zUnitsCode and zUnitsText of a numeric grid before writing cells. A tabName
 * that is itself the grid file's name ("x.grd" for a numeric grid) is refused with
 * 0x2000016E. Nothing is left behind on failure. */
BVCELLS_API ApiErrorCode ovCreateGrid(GridHeader **grid, const char *tabName, const char *coordSys,
                                      double xmin, double xmax, double ymin, double ymax,
                                      uint16_t ncols, uint16_t nrows, int32_t gridType,
                                      uint8_t dataKind, const char *description);
BVCELLS_API ApiErrorCode ovCreateGridStdCall(GridHeader **grid, const char *tabName,
                                             const char *coordSys, double xmin, double xmax,
                                             double ymin, double ymax, uint16_t ncols,
                                             uint16_t nrows, int32_t gridType, uint8_t dataKind,
                                             const char *description);
/* Writes the .tab, the header, the dictionary and the trailer, and frees the record. On a
 * failure of the .tab or header step the record stays and the caller cancels. */
BVCELLS_API ApiErrorCode ovFinishGridCreate(GridHeader *grid);
BVCELLS_API ApiErrorCode ovFinishGridCreateStdCall(GridHeader *grid);
/* Deletes the grid file and frees the record. */
BVCELLS_API ApiErrorCode ovCancelGridCreate(GridHeader *grid);
BVCELLS_API ApiErrorCode ovCancelGridCreateStdCall(GridHeader *grid);

/* Numeric cells; values at or below -1e37 or NaN are null. The row writer refuses the whole
 * call when a value lies outside [zMin, zMax]; the block writer stores such a value as null
 * and replaces it by -1e37 in the caller's array. */
BVCELLS_API ApiErrorCode ovWriteGRDRow(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                       uint16_t count, const float *values);
BVCELLS_API ApiErrorCode ovWriteGRDRowStdCall(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                              uint16_t count, const float *values);
BVCELLS_API ApiErrorCode ovWriteGRDBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                         uint16_t rowCount, uint16_t colCount, float *values);
BVCELLS_API ApiErrorCode ovWriteGRDBlockStdCall(GridHeader *grid, uint16_t firstRow,
                                                uint16_t firstCol, uint16_t rowCount,
                                                uint16_t colCount, float *values);
/* Classified cells: class indices, narrowed to their low byte in 1-byte grids. */
BVCELLS_API ApiErrorCode ovWriteGRCRow(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                       uint16_t count, const uint16_t *indices);
BVCELLS_API ApiErrorCode ovWriteGRCRowStdCall(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                              uint16_t count, const uint16_t *indices);
BVCELLS_API ApiErrorCode ovWriteGRCBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                         uint16_t rowCount, uint16_t colCount,
                                         const uint16_t *indices);
BVCELLS_API ApiErrorCode ovWriteGRCBlockStdCall(GridHeader *grid, uint16_t firstRow,
                                                uint16_t firstCol, uint16_t rowCount,
                                                uint16_t colCount, const uint16_t *indices);
/* A whole row of nulls, in either kind of grid. */
BVCELLS_API ApiErrorCode ovWriteGRDNullRow(GridHeader *grid, uint16_t row);
BVCELLS_API ApiErrorCode ovWriteGRDNullRowStdCall(GridHeader *grid, uint16_t row);
BVCELLS_API ApiErrorCode ovWriteGRCNullRow(GridHeader *grid, uint16_t row);
BVCELLS_API ApiErrorCode ovWriteGRCNullRowStdCall(GridHeader *grid, uint16_t row);
/* A rectangle of nulls, in a grid of the kind of the name. */
BVCELLS_API ApiErrorCode ovWriteGRDNullBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                             uint16_t rowCount, uint16_t colCount);
BVCELLS_API ApiErrorCode ovWriteGRDNullBlockStdCall(GridHeader *grid, uint16_t firstRow,
                                                    uint16_t firstCol, uint16_t rowCount,
                                                    uint16_t colCount);
BVCELLS_API ApiErrorCode ovWriteGRCNullBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                             uint16_t rowCount, uint16_t colCount);
BVCELLS_API ApiErrorCode ovWriteGRCNullBlockStdCall(GridHeader *grid, uint16_t firstRow,
                                                    uint16_t firstCol, uint16_t rowCount,
                                                    uint16_t colCount);
/* Whole rows of stored codes at the grid's own width (1, 2 or 4 bytes; else 0x20000174),
 * unchanged, through the grid's open file handle (else 0x20000102). */
BVCELLS_API ApiErrorCode ovSetRawNodeRows8(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                           const uint8_t *codes);
BVCELLS_API ApiErrorCode ovSetRawNodeRows16(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                            const uint16_t *codes);
BVCELLS_API ApiErrorCode ovSetRawNodeRows32(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                            const uint32_t *codes);
BVCELLS_API ApiErrorCode ovSetRawNodeRows(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                          const uint32_t *codes);
/* Appends the 4-byte zero trailer and closes the grid's file handle. */
BVCELLS_API ApiErrorCode ovAddChecksum(GridHeader *grid);
/* Does nothing; 0. */
BVCELLS_API ApiErrorCode ovUpdateChecksum(GridHeader *grid);

/* ---- Opening, reading and closing ------------------------------------------------------- */

/* Opens a grid file, or the grid a .tab names. Result: the grid id when rasterHandle is not
 * null, else the GridHeader pointer; 0 on failure with the code as last error. A numeric
 * grid without colour stops gets the default ramp, written into its header at once. */
BVCELLS_API intptr_t ovOpenGrid(const char *path, void *rasterHandle);
BVCELLS_API intptr_t ovOpenGridStdCall(const char *path, void *rasterHandle);
typedef intptr_t (*ovOpenGridFn)(const char *path, void *rasterHandle);
/* Closes a grid by id or by record pointer, rewriting a dirty header first. A pointer that
 * is not in the table is ignored (0). */
BVCELLS_API ApiErrorCode ovCloseGrid(intptr_t gridIdOrHeader);
BVCELLS_API ApiErrorCode ovCloseGridStdCall(intptr_t gridIdOrHeader);
typedef ApiErrorCode (*ovCloseGridFn)(intptr_t gridIdOrHeader);
/* Rewrites the header (and a classified grid's dictionary and a trailer); clears dirty. */
BVCELLS_API ApiErrorCode UpdateGridFile(GridHeader *grid);

/* Cells decoded: f32 values of a numeric grid (null: -2e37), u16 class indices of a
 * classified one (0 for a null or unknown class). out holds count elements (rows x columns
 * for blocks) of 4 bytes (numeric) or 2 bytes (classified). Result: the bare number
 * (0, 0x10B, 0x102, 0x103, 0x113); a failure leaves 0x28000000 + number as last error. */
BVCELLS_API uint32_t ovReadGRDRow(GridHeader *grid, uint16_t row, uint16_t firstCol, uint16_t count,
                                  void *out);
BVCELLS_API uint32_t ovReadGRDRowStdCall(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                         uint16_t count, void *out);
BVCELLS_API uint32_t ovReadGRCRow(GridHeader *grid, uint16_t row, uint16_t firstCol, uint16_t count,
                                  void *out);
BVCELLS_API uint32_t ovReadGRCRowStdCall(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                         uint16_t count, void *out);
BVCELLS_API uint32_t ovReadGRXRow(GridHeader *grid, uint16_t row, uint16_t firstCol, uint16_t count,
                                  void *out);
BVCELLS_API uint32_t ovReadGRDBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                    uint16_t rowCount, uint16_t colCount, void *out);
BVCELLS_API uint32_t ovReadGRDBlockStdCall(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                           uint16_t rowCount, uint16_t colCount, void *out);
BVCELLS_API uint32_t ovReadGRCBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                    uint16_t rowCount, uint16_t colCount, void *out);
BVCELLS_API uint32_t ovReadGRCBlockStdCall(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                           uint16_t rowCount, uint16_t colCount, void *out);

/* Stored codes, not decoded. ovGetRawNode needs an open file handle (else the bare 0x103)
 * and returns bare numbers (0x10B outside the grid); the row readers open the file on
 * demand and keep the handle. */
BVCELLS_API uint32_t ovGetRawNode(GridHeader *grid, uint16_t row, uint16_t col, uint32_t *code);
BVCELLS_API ApiErrorCode ovGetRawNodeRow(GridHeader *grid, uint16_t row, int32_t *codes);
BVCELLS_API ApiErrorCode ovGetRawNodeRows8(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                           uint8_t *codes);
BVCELLS_API ApiErrorCode ovGetRawNodeRows16(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                            uint16_t *codes);
BVCELLS_API ApiErrorCode ovGetRawNodeRows32(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                            uint32_t *codes);
/* Bit 0 of mode set keeps the grid file open in fileHandle; clear closes it. A failed open
 * returns the bare 0x102. */
BVCELLS_API uint32_t ovFastAccess(GridHeader *grid, int32_t mode);
BVCELLS_API uint32_t ovFastAccessStdCall(GridHeader *grid, int32_t mode);

/* Reads the header of a numeric grid file without opening it as a grid. coordSys has room
 * for 256 bytes, description and zUnits for 32 each (texts are cut to fit). */
BVCELLS_API ApiErrorCode ovGetGridInfo(const char *path, double *xmin, double *xmax, double *ymin,
                                       double *ymax, double *zMin, double *zMax, uint16_t *ncols,
                                       uint16_t *nrows, char *coordSys, char *description,
                                       char *zUnits);
BVCELLS_API ApiErrorCode ovGetGridInfoStdCall(const char *path, double *xmin, double *xmax,
                                              double *ymin, double *ymax, double *zMin,
                                              double *zMax, uint16_t *ncols, uint16_t *nrows,
                                              char *coordSys, char *description, char *zUnits);
BVCELLS_API ApiErrorCode GetGridInfo(const char *path, double *xmin, double *xmax, double *ymin,
                                     double *ymax, double *zMin, double *zMax, uint16_t *ncols,
                                     uint16_t *nrows, char *coordSys, char *description,
                                     char *zUnits);

/* ---- The .tab companion ----------------------------------------------------------------- */

/* Adds "key" = "value" as the last pair of the metadata block. A quote, CR or LF in the key
 * or value is refused with 0x2000016E; no "end_metadata" line gives 0x20000106. */
BVCELLS_API ApiErrorCode ovAddMetaData(const char *tabPath, const char *key, const char *value);
BVCELLS_API ApiErrorCode ovAddMetaDataStdCall(const char *tabPath, const char *key,
                                              const char *value);
/* The pairs in order as ovAddMetaData adds them one after another, with one rewrite of the
 * .tab: a pair it would refuse is left out. 0, or the code of the first pair refused, else
 * of the file. */
BVCELLS_API ApiErrorCode ovAddMetaDataPairs(const char *tabPath, int32_t count,
                                            const char *const *keys, const char *const *values);
BVCELLS_API ApiErrorCode ovAddMetaDataPairsStdCall(const char *tabPath, int32_t count,
                                                   const char *const *keys,
                                                   const char *const *values);
/* Removes earlier transparency lines and, when transparent is not 0, adds them for the
 * colour (0x00BBGGRR). */
BVCELLS_API ApiErrorCode ovSetTransparent(const char *tabPath, int32_t transparent, int32_t colour);
BVCELLS_API ApiErrorCode ovSetTransparentStdCall(const char *tabPath, int32_t transparent,
                                                 int32_t colour);

/* ---- Result codes and texts ------------------------------------------------------------- */

/* part 0: the number; 1: the extended value; other: code >> 26 (8 kind 0, 10 kind 2). */
BVCELLS_API uint32_t ovGetErrorInfo(uint32_t code, int32_t part);
BVCELLS_API uint32_t ovGetErrorInfoStdCall(uint32_t code, int32_t part);
/* The message of the code's number from ovMessages.msg beside the library, or the fallback
 * text; a plain number from 0x1000 to 0xFFFF (the reprojection's 4300 to 4327) takes the
 * message of its whole value where the file has one. text has room for OV_ERROR_TEXT_SIZE
 * bytes (longer messages are cut). Always 0. */
#define OV_ERROR_TEXT_SIZE 1024
BVCELLS_API ApiErrorCode ovGetErrorText(int32_t code, char *text);
BVCELLS_API ApiErrorCode ovGetErrorTextStdCall(int32_t code, char *text);

/* ---- Histograms, percentiles and z range ------------------------------------------------ */

/* Builds the histogram of stored codes with 2^bits bins (1..16 for 2-byte, 1..24 for 4-byte
 * cells), reporting progress through ovdesk when it is loaded. Result 0, the bare 256 when
 * cancelled (nothing is kept), or a code. An existing histogram of that size is kept. */
BVCELLS_API uint32_t LoadHistogram(GridHeader *grid, uint8_t bits);
BVCELLS_API ApiErrorCode UnLoadHistogram(GridHeader *grid);
/* The value at percent of the counted cells. */
BVCELLS_API double ovGetValueForPercentile(const GridHistogram *histogram, float percent);
/* Re-encodes every cell for the range zMin..zMax (values outside become null) through a new
 * file that replaces the grid file; the header is written at close. */
BVCELLS_API ApiErrorCode ovSetZRange(GridHeader *grid, double zMin, double zMax);
BVCELLS_API ApiErrorCode ovSetZRangeStdCall(GridHeader *grid, double zMin, double zMax);

/* ---- Colour ----------------------------------------------------------------------------- */

/* Gives a numeric grid without colour stops its default ramp in the record only (the user's
 * default colour profile, else the five built-in stops at the percentiles 0/25/50/75/100 of
 * the 16-bit histogram); a grid that has stops keeps them. 0, 0x2000016E for a record that
 * is no numeric grid, or the code of the failed step (the histogram). For the spatial
 * library's colouring, which gives the default ramp the same way. */
BVCELLS_API ApiErrorCode ovMakeDefaultRamp(GridHeader *grid);

/* The linear colour of value on the grid's ramp; 0x2000016E when it has no stops. */
BVCELLS_API ApiErrorCode ovGetRGBColorForValue(const NumericGridInfo *info, double value,
                                               uint8_t *red, uint8_t *green, uint8_t *blue);
BVCELLS_API ApiErrorCode ovGetRGBColorForValueStdCall(const NumericGridInfo *info, double value,
                                                      uint8_t *red, uint8_t *green, uint8_t *blue);
/* Replaces the ramp of a numeric grid (1 to 63 stops; otherwise nothing changes) and sets
 * dirty. Always 0. */
BVCELLS_API ApiErrorCode ovSetInflections(GridHeader *grid, uint16_t count,
                                          const ColourInflection *stops);
/* Host-language form: count records of 8 bytes (f32 value, red, green, blue, padding),
 * packed in place into 7-byte stops before ovSetInflections. */
BVCELLS_API ApiErrorCode ovSetInflectionsStdCall(GridHeader *grid, uint16_t count, void *records);
/* Display colours 0x00BBGGRR of cells (null: white). mode 1 modulates by the stored relief,
 * mode 2 gives the relief as grey, both only while relief shading is shown. */
BVCELLS_API ApiErrorCode ovReadGridRGBRow(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                          uint16_t count, int16_t mode, uint32_t *colours);
BVCELLS_API ApiErrorCode ovReadGridRGBRowStdCall(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                                 uint16_t count, int16_t mode, uint32_t *colours);
BVCELLS_API ApiErrorCode ovReadGridRGBBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                            uint16_t rowCount, uint16_t colCount, int16_t mode,
                                            uint32_t *colours);
BVCELLS_API ApiErrorCode ovReadGridRGBBlockStdCall(GridHeader *grid, uint16_t firstRow,
                                                   uint16_t firstCol, uint16_t rowCount,
                                                   uint16_t colCount, int16_t mode,
                                                   uint32_t *colours);

/* ---- Class dictionaries ----------------------------------------------------------------- */

/* Adds a class (the lowest free index, else one above the highest) with a label (text
 * dictionaries) or a value (valueFlag set) and the colour 0x00BBGGRR. A numeric grid, or a
 * text dictionary without label, gives the bare 0x10B. */
BVCELLS_API ApiErrorCode ovAddGRCDictItem(GridHeader *grid, uint16_t *index, const char *label,
                                          double value, uint32_t colour);
BVCELLS_API ApiErrorCode ovAddGRCDictItemStdCall(GridHeader *grid, uint16_t *index,
                                                 const char *label, double value, uint32_t colour);
/* Replaces the destination's dictionary by a copy of the source's. Both must be valid and
 * different (else 0x2000016E) and classified (else 0x20000174). dirty is not touched. */
BVCELLS_API ApiErrorCode ovCopyGRCDict(const GridHeader *source, GridHeader *destination);
BVCELLS_API ApiErrorCode ovCopyGRCDictStdCall(const GridHeader *source, GridHeader *destination);
/* The colour and label of one class of a text dictionary; 0x20000176 when there is no
 * labelled class at index (classes of a value dictionary have no label). */
BVCELLS_API ApiErrorCode ovGetGRCDictItem(const GridHeader *grid, int32_t index,
                                          ClassDictItem *item);
BVCELLS_API ApiErrorCode ovGetGRCDictItemStdCall(const GridHeader *grid, int32_t index,
                                                 ClassDictItem *item);
/* Replaces the label of a class and sets dirty: 0x2000016E when there is no class at index,
 * 0x20000174 for a value dictionary. */
BVCELLS_API ApiErrorCode ovUpdateClassString(GridHeader *grid, uint16_t index, const char *label);
BVCELLS_API ApiErrorCode ovUpdateClassStringStdCall(GridHeader *grid, uint16_t index,
                                                    const char *label);
/* Replaces the colour of a class, sets dirty and tells the display of a displayed grid;
 * 0x2000016E when there is no class at index. */
BVCELLS_API ApiErrorCode ovUpdateClassColor(GridHeader *grid, uint16_t index, uint8_t red,
                                            uint8_t green, uint8_t blue);
BVCELLS_API ApiErrorCode ovUpdateClassColorStdCall(GridHeader *grid, uint16_t index, uint8_t red,
                                                   uint8_t green, uint8_t blue);
/* Adds the cells of each class to counts[class index] (null cells to counts[0]); counts has
 * highestIndex + 1 elements and is not cleared. 0x20000174 for a grid that is not
 * classified; a read failure gives 0x20000000 + the reader's number. */
BVCELLS_API ApiErrorCode ovGetGRCHistogram(GridHeader *grid, uint32_t *counts);
BVCELLS_API ApiErrorCode ovGetGRCHistogramStdCall(GridHeader *grid, uint32_t *counts);

/* ---- Relief shading --------------------------------------------------------------------- */

/* Computes one signed relief-shade byte per cell for light from azimuth (degrees, 0 north,
 * 90 east) at inclination degrees above the horizon and stores them after the cells, with
 * display flags 0x20 and 0x40, the angles, brightness and contrast in the record (dirty set)
 * and a trailer appended. progress (may be null) gets 0..100 and cancels with 0 (0x28000100).
 * All values equal: 0x28000181; no value: 0x28000182; both leave the file unchanged. */
typedef int32_t (*ProgressCallback)(int32_t percent);
BVCELLS_API ApiErrorCode ovHillShadeGRD(GridHeader *grid, double azimuth, double inclination,
                                        uint8_t brightness, uint8_t contrast,
                                        ProgressCallback progress);
BVCELLS_API ApiErrorCode ovHillShadeGRDStdCall(GridHeader *grid, double azimuth, double inclination,
                                               uint8_t brightness, uint8_t contrast,
                                               ProgressCallback progress);

/* ---- Host-language forms ---------------------------------------------------------------- */
/* Host colours are red * 65536 + green * 256 + blue. */

/* Every labelled class, in index order, into consecutive records of items (no gaps). */
BVCELLS_API ApiErrorCode MBGetGRCDict(const GridHeader *grid, ClassDictItem *items);
/* The record into props: texts copied into its buffers (each cut to its record capacity),
 * numbers widened, the first inflectionCount stops. */
BVCELLS_API ApiErrorCode MBGetGridProps(const GridHeader *grid, GridProps *props);
BVCELLS_API ApiErrorCode VBGetGridPropsStdCall(const GridHeader *grid, GridProps *props);
/* props back into the record. Texts longer than the record's fields, more than 64 stops, and
 * any change of the grid's layout (id, columns, rows, extents, cell size, version, grid type,
 * data kind, cell width, class count) are refused with 0x2000016E and change nothing. */
BVCELLS_API ApiErrorCode MBSetGridProps(GridHeader *grid, const GridProps *props);
BVCELLS_API ApiErrorCode VBSetGridPropsStdCall(GridHeader *grid, const GridProps *props);
/* The linear ramp colour of value as a host colour; 0x20000185 for a null record or out. */
BVCELLS_API ApiErrorCode MBGetRGBColorForValue(const GridHeader *grid, double value,
                                               int32_t *hostColour);
BVCELLS_API ApiErrorCode VBGetRGBColorForValueStdCall(const GridHeader *grid, double value,
                                                      int16_t *red, int16_t *green, int16_t *blue);
/* Stops from values and host colours through ovSetInflections; the bare 257 for a null
 * record, no stops, a null array or no memory. */
BVCELLS_API ApiErrorCode MBSetInflections(GridHeader *grid, uint16_t count, const double *values,
                                          const int32_t *hostColours);
BVCELLS_API ApiErrorCode MBUpdateClassColor(GridHeader *grid, uint16_t index, int32_t hostColour);
/* Number conversions; 0x20000185 for a null out. */
BVCELLS_API ApiErrorCode MBSingleToDouble(float value, double *out);
BVCELLS_API ApiErrorCode MBDoubleToSingle(double value, float *out);
/* Copies the text that *field points at (a record's text field) into text, which must hold
 * it; a null field pointer gives an empty text. */
BVCELLS_API ApiErrorCode MBDoubleCharPtrToString(const char *const *field, char *text);
BVCELLS_API ApiErrorCode VBDoubleCharPtrToStringStdCall(const char *const *field, char *text);

/* ---- Point values and coordinates ------------------------------------------------------- */

/* Result kinds of ovGetGridValue. */
enum {
    OV_VALUE_OUTSIDE = 0,
    OV_VALUE_NUMBER = 1,
    OV_VALUE_CLASS = 2,
    OV_VALUE_NULL = 3,
    OV_VALUE_BAD_CLASS = 4
};
/* The value of the grid at a map point: interpolated for numeric grids, the class for
 * classified ones. text receives the z-units text, the class label, "Invalid Dictionary
 * Index" or null; it stays valid while the grid is open. 0, or 0x20000102. */
BVCELLS_API ApiErrorCode ovGetGridValue(double x, double y, GridHeader *grid, int32_t *kind,
                                        double *value, const char **text);
BVCELLS_API ApiErrorCode ovGetGridValueStdCall(double x, double y, GridHeader *grid, int32_t *kind,
                                               double *value, const char **text);
/* Node of a map point, and map point of a node; 0x2817E000 outside the grid. */
BVCELLS_API ApiErrorCode ovWorldToGrid(const GridHeader *grid, double x, double y, int32_t *row,
                                       int32_t *col);
BVCELLS_API ApiErrorCode ovWorldToGridStdCall(const GridHeader *grid, double x, double y,
                                              int32_t *row, int32_t *col);
BVCELLS_API ApiErrorCode ovGridToWorld(const GridHeader *grid, int32_t row, int32_t col, double *x,
                                       double *y);
BVCELLS_API ApiErrorCode ovGridToWorldStdCall(const GridHeader *grid, int32_t row, int32_t col,
                                              double *x, double *y);
/* The distance units of a CoordSys clause (its first quoted word, "degree" without quotes);
 * units has room for OV_UNITS_TEXT_SIZE bytes. */
#define OV_UNITS_TEXT_SIZE 20
BVCELLS_API ApiErrorCode ovGetUnitsFromCoordSys(const char *coordSys, char *units);

#ifdef __cplusplus
}
#endif
