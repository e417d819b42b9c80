/* ovcensus: polygon overlay with demographic apportioning. A numeric column of one region
 * table is spread over grid cells by area (ovPolygonsGrid), summed over the classes of a
 * classified grid (ovDemographicAnalysis) and written into a column of another region table
 * (ovPolygonOverlay); ovPolygonsException lists the parts that the overlay handles poorly.
 *
 * Every export returns 0 or an ApiErrorCode, which it also leaves as the thread's last
 * error; nothing is thrown across an export. Tables that a run only reads are opened for
 * reading: no file of the caller's tables is changed except the update table's rows.
 *
 * Results:
 *   0x20000100  cancelled through the progress callback, or a working extent of more than
 *               1,000,000,000 cells
 *   0x20000102  a grid cannot be opened or read
 *   0x20000105  no memory
 *   0x2000015F  no region lies in the working extent
 *   0x2000016E  an argument that cannot be used (missing path, cell size not above 0, a
 *               column beyond the table, a value grid window narrower than 2 or wider than
 *               65535 cells)
 *   0x20000188  the update table is in longitude/latitude
 *   0x20000189  the data and update tables are in different coordinate systems
 *   0x20000191  the table library failed; its own error code is the extended value
 *               (bits 12-25)
 * and the codes of the grid library and of bvterra's ovRegionToGridVarA. Cell sizes and
 * extents are in the units of the coordinate system the tables are read in.
 *
 * One run at a time per process; the progress callback may be null. */
#pragma once
#include <stdint.h>

#include "bvcells/api_error.h"
#include "bvcells/grid_records.h"

#define OVCENSUS_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* Apportions column dataColumn (from 1) of the data table's regions onto the update table's
 * regions by cell count on a lattice of cellSize over the working extent, and writes each
 * update region's sum into its column updateColumn (seven significant digits). Regions
 * without a cell keep their value; a covered region without data gets 0. The temporary
 * grids and table are deleted before the call returns. */
OVCENSUS_API ApiErrorCode ovPolygonOverlay(const char *updateTable, const char *dataTable,
                                           int32_t dataColumn, int32_t updateColumn, double xmin,
                                           double ymin, double xmax, double ymax, double cellSize,
                                           ProgressCallback progress);
typedef ApiErrorCode (*ovPolygonOverlayFn)(const char *, const char *, int32_t, int32_t, double,
                                           double, double, double, double, ProgressCallback);

/* The value of column valueColumn of every region row of the table, split over its parts by
 * area and spread evenly over the cells whose centres lie inside each part (a part holding
 * no centre gives its value to the cell of its vertex mean; parts of circularity at or below
 * sliverTolerance are left out), as a numeric grid described "Regions Grid" with z units
 * code 7 named after the column. The lattice starts at the regions' lower-left corner; the
 * grid covers its cells inside the working extent. */
OVCENSUS_API ApiErrorCode ovPolygonsGrid(const char *regionTable, const char *outputTab,
                                         const char *coordSys, int32_t valueColumn, double xmin,
                                         double ymin, double xmax, double ymax, double cellSize,
                                         double sliverTolerance, ProgressCallback progress);
typedef ApiErrorCode (*ovPolygonsGridFn)(const char *, const char *, const char *, int32_t, double,
                                         double, double, double, double, double, ProgressCallback);

/* Sums the numeric grid's values over the classes of the classified grid (both opened again
 * by their paths) into a new table of two columns, "Class" (the class label) and one named
 * after the numeric grid's description: one row per class (regions 0), or one row with its
 * outline as a region object per connected area of a class (regions nonzero; areas nested in
 * another are written first and are holes of it). With densities nonzero the sums are divided
 * by the area of the class's cells (0 for a class without cells). */
OVCENSUS_API ApiErrorCode ovDemographicAnalysis(GridHeader *numericGrid, GridHeader *classGrid,
                                                const char *resultTable, int32_t regions,
                                                int32_t densities, ProgressCallback progress);
typedef ApiErrorCode (*ovDemographicAnalysisFn)(GridHeader *, GridHeader *, const char *, int32_t,
                                                int32_t, ProgressCallback);

/* A new table of the region parts that are smaller than one cell ("Small": area below
 * cellSize^2) or sliver-shaped ("Sliver": circularity below sliverTolerance), with columns
 * "ID" (the first word of field nameColumn - 1 when nameColumn is 3 or more, else of field
 * 1), "Area", "Sliver", "Small" and the part's outline. */
OVCENSUS_API ApiErrorCode ovPolygonsException(const char *regionTable, const char *exceptionTable,
                                              const char *coordSys, int32_t valueColumn,
                                              int32_t nameColumn, double cellSize,
                                              double sliverTolerance, ProgressCallback progress);
typedef ApiErrorCode (*ovPolygonsExceptionFn)(const char *, const char *, const char *, int32_t,
                                              int32_t, double, double, ProgressCallback);

#ifdef __cplusplus
}
#endif
