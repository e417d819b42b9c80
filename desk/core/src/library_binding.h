// The grid, spatial and table libraries as ovdesk binds them at start: bvtables32, bvcells,
// bvterra and ovgate loaded by file name from ProgramDirectory, and one entry-point variable
// per library function ovdesk's dialogs call, named as the export. Callers call through the
// variable in namespace ovdesk::lib; every variable is null until bound.
//
// An ovgate name is ovgate's forwarder of the bvterra function of that name; ovOpenGrid and
// ovCloseGrid are bvcells' own, so a grid opened and closed through them never passes
// through bvterra and never joins or leaves the Grid Manager's list.
#pragma once
#include <cstdint>

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

namespace ovdesk {

// Where a name is taken from.
enum class GridLibrary { Cells, Terra, Gate };

// The bound names in binding order.
#define OVDESK_BOUND_ENTRIES(X)                                                                    \
    X(ovAddGRCDictItem, Cells)                                                                     \
    X(ovOpenGrid, Cells)                                                                           \
    X(ovAddMetaData, Cells)                                                                        \
    X(ovAreGridsJoinable, Gate)                                                                    \
    X(ovCalcSlopeAspect, Gate)                                                                     \
    X(ovCancelGridCreate, Cells)                                                                   \
    X(ovCheckReprojectParameters, Gate)                                                            \
    X(ovCloseGrid, Cells)                                                                          \
    X(LoadHistogram, Cells)                                                                        \
    X(UpdateGridFile, Cells)                                                                       \
    X(ovSetHillShadeDisplay, Terra)                                                                \
    X(ovSetColorDisplay, Terra)                                                                    \
    X(ovHillShadeGRD, Cells)                                                                       \
    X(ovGetRowID3DPointFile, Terra)                                                                \
    X(GetLinearSpacedColorsFromGradient, Terra)                                                    \
    X(ovGetValueForPercentile, Cells)                                                              \
    X(ovGetUnitsFromCoordSys, Cells)                                                               \
    X(ovGetUnitsNumFromCoordSys, Gate)                                                             \
    X(ovColorizeGRD, Gate)                                                                         \
    X(ovCreateGrid, Cells)                                                                         \
    X(ovExportGrid, Gate)                                                                          \
    X(ovFinishGridCreate, Cells)                                                                   \
    X(ovGetErrorText, Cells)                                                                       \
    X(ovGetGridValue, Cells)                                                                       \
    X(ovGetMappableTable3dPoints, Gate)                                                            \
    X(ovGetRGBColorForValue, Cells)                                                                \
    X(ovGetUnmappableTable3dPoints, Gate)                                                          \
    X(ovGridCalculator, Gate)                                                                      \
    X(ovGridQuery, Gate)                                                                           \
    X(ovInit, Gate)                                                                                \
    X(ovInterVisibility, Gate)                                                                     \
    X(ovPointInspection, Gate)                                                                     \
    X(ovPoly2Pnt, Gate)                                                                            \
    X(ovPoly2PntVarA, Terra)                                                                       \
    X(ovRegionInspection, Gate)                                                                    \
    X(ovRegionStats, Gate)                                                                         \
    X(ovLineStats, Gate)                                                                           \
    X(ovLineInspection, Gate)                                                                      \
    X(ovPointInspectionVarA, Gate)                                                                 \
    X(ovRegionToGrid, Gate)                                                                        \
    X(ovReprojectGrid, Gate)                                                                       \
    X(ovResizeGrid, Gate)                                                                          \
    X(ovSpliceGrids, Gate)                                                                         \
    X(ovTerm, Gate)                                                                                \
    X(ovTrimGrid, Gate)                                                                            \
    X(ovUpdateClassColor, Cells)                                                                   \
    X(ovUpdateClassString, Cells)                                                                  \
    X(ovViewShed, Gate)                                                                            \
    X(ovXSection, Gate)                                                                            \
    X(ovDoCoordSysMatch, Terra)                                                                    \
    X(ovCanTablesOpenTable, Terra)                                                                 \
    X(ovCopyGrid, Gate)                                                                            \
    X(ovDeleteGrid, Gate)                                                                          \
    X(ovCalcSlopeAspectVarA, Gate)                                                                 \
    X(ovGetGRCHistogram, Cells)                                                                    \
    X(ovReadGRCRow, Cells)                                                                         \
    X(ovWriteGRCRow, Cells)                                                                        \
    X(ovRegionToGridVarA, Terra)                                                                   \
    X(UnLoadHistogram, Cells)

// Entry types. Names the libraries' public headers declare take the header's type; the
// others are typed from what the callers pass until their library declares them, and the
// ones only the dialogs of other subsystems call are bound as plain addresses.
namespace entry_types {
using Untyped = void (*)();
using ovAddGRCDictItem = decltype(&::ovAddGRCDictItem);
using ovOpenGrid = decltype(&::ovOpenGrid);
using ovAddMetaData = decltype(&::ovAddMetaData);
using ovAreGridsJoinable = decltype(&::ovAreGridsJoinable);
using ovCalcSlopeAspect = Untyped;
using ovCancelGridCreate = decltype(&::ovCancelGridCreate);
using ovCheckReprojectParameters = decltype(&::ovCheckReprojectParameters);
using ovCloseGrid = decltype(&::ovCloseGrid);
using LoadHistogram = decltype(&::LoadHistogram);
using UpdateGridFile = decltype(&::UpdateGridFile);
// (grid, on: -1 on, 0 off); the result is not examined.
using ovSetHillShadeDisplay = ApiErrorCode (*)(GridHeader *grid, int32_t on);
using ovSetColorDisplay = ApiErrorCode (*)(GridHeader *grid, int32_t on);
using ovHillShadeGRD = decltype(&::ovHillShadeGRD);
using ovGetRowID3DPointFile = decltype(&::ovGetRowID3DPointFile);
// (grid, n, out: 3 * n bytes red, green, blue) -> 0 or 0x20000177.
using GetLinearSpacedColorsFromGradient = ApiErrorCode (*)(GridHeader *grid, uint16_t n,
                                                           uint8_t *rgb);
using ovGetValueForPercentile = decltype(&::ovGetValueForPercentile);
using ovGetUnitsFromCoordSys = decltype(&::ovGetUnitsFromCoordSys);
using ovGetUnitsNumFromCoordSys = decltype(&::ovGetUnitsNumFromCoordSys);
// (numeric grid, writable -1 or 0, apply -1) -> 0, 256 when the user cancels, or a code.
using ovColorizeGRD = ApiErrorCode (*)(GridHeader *grid, int32_t writable, int32_t apply);
using ovCreateGrid = decltype(&::ovCreateGrid);
using ovExportGrid = decltype(&::ovExportGrid);
using ovFinishGridCreate = decltype(&::ovFinishGridCreate);
using ovGetErrorText = decltype(&::ovGetErrorText);
using ovGetGridValue = decltype(&::ovGetGridValue);
using ovGetMappableTable3dPoints = decltype(&::ovGetMappableTable3dPoints);
using ovGetRGBColorForValue = decltype(&::ovGetRGBColorForValue);
using ovGetUnmappableTable3dPoints = decltype(&::ovGetUnmappableTable3dPoints);
using ovGridCalculator = ovGridCalculatorFn;
using ovGridQuery = ovGridQueryFn;
using ovInit = decltype(&::ovInit);
using ovInterVisibility = decltype(&::ovInterVisibility);
using ovPointInspection = Untyped;
using ovPoly2Pnt = Untyped;
// (source table, output table, spacing, maximum-distance mode, polylines, regions, points,
// lines, &points, &regions, &polylines, &lines, &total, progress).
using ovPoly2PntVarA = ApiErrorCode (*)(const char *source, const char *output, double spacing,
                                        int32_t maxDistanceMode, int32_t polylines, int32_t regions,
                                        int32_t points, int32_t lines, int32_t *pointCount,
                                        int32_t *regionCount, int32_t *polylineCount,
                                        int32_t *lineCount, int32_t *totalPoints,
                                        ProgressCallback progress);
using ovRegionInspection = decltype(&::ovRegionInspection);
using ovRegionStats = decltype(&::ovRegionStats);
using ovLineStats = decltype(&::ovLineStats);
using ovLineInspection = decltype(&::ovLineInspection);
using ovPointInspectionVarA = decltype(&::ovPointInspectionVarA);
using ovRegionToGrid = Untyped;
using ovReprojectGrid = decltype(&::ovReprojectGrid);
using ovResizeGrid = decltype(&::ovResizeGrid);
using ovSpliceGrids = decltype(&::ovSpliceGrids);
using ovTerm = decltype(&::ovTerm);
// (table file, row, grid, output .tab name, progress).
using ovTrimGrid = ApiErrorCode (*)(const char *table, int32_t row, GridHeader *grid,
                                    const char *output, ProgressCallback progress);
using ovUpdateClassColor = decltype(&::ovUpdateClassColor);
using ovUpdateClassString = decltype(&::ovUpdateClassString);
using ovViewShed = decltype(&::ovViewShed);
using ovXSection = decltype(&::ovXSection);
using ovDoCoordSysMatch = decltype(&::ovDoCoordSysMatch);
using ovCanTablesOpenTable = decltype(&::ovCanTablesOpenTable);
// (source .tab, destination .tab) and (.tab) -> 0, 0x20000102 or 0x20000106.
using ovCopyGrid = ApiErrorCode (*)(const char *source, const char *destination);
using ovDeleteGrid = ApiErrorCode (*)(const char *tab);
using ovCalcSlopeAspectVarA = decltype(&::ovCalcSlopeAspectVarA);
using ovGetGRCHistogram = decltype(&::ovGetGRCHistogram);
using ovReadGRCRow = decltype(&::ovReadGRCRow);
using ovWriteGRCRow = decltype(&::ovWriteGRCRow);
// (table file, column, output .tab, cell size, description, grid type 1 or 2, z-unit code,
// z-unit name, progress).
using ovRegionToGridVarA = ApiErrorCode (*)(const char *table, int32_t column, const char *output,
                                            double cellSize, const char *description,
                                            int32_t gridType, uint8_t zUnitCode,
                                            const char *zUnitName, ProgressCallback progress);
using UnLoadHistogram = decltype(&::UnLoadHistogram);
} // namespace entry_types

namespace lib {
#define OVDESK_ENTRY_VARIABLE(name, library) extern entry_types::name name;
OVDESK_BOUND_ENTRIES(OVDESK_ENTRY_VARIABLE)
#undef OVDESK_ENTRY_VARIABLE
} // namespace lib

// Loads the four libraries and binds every name in order. 0 when all are bound; 1 after the
// message of the first failure, with bvcells and bvterra left loaded, bvtables32 and ovgate
// unloaded and the names bound so far kept (except ovgate's, which went with it).
int32_t BindGridLibraries();
// An entry of the loaded bvterra looked up by name (beyond the bound ones), or null.
void *TerraEntry(const char *name);
// Unloads bvtables32 and ovgate, as a stop does, and empties the variables of ovgate's
// names; bvcells and bvterra stay loaded.
void UnloadStartLibraries();

} // namespace ovdesk
