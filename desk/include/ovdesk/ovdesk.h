/* ovdesk: the user-interface library that the host's macro program loads.
 *
 * The host's macro program calls initDll once before any tool export and clearDll when it
 * ends; an embedding viewer uses initVornick / clearVornick instead. The grid, spatial and
 * engine libraries never load ovdesk: they find it among the loaded modules by its file name
 * "ovdesk.dll" and call the exports below by name. Every export is extern "C", catches every
 * failure and answers in-band. Callers that bind by name take the types from here. */
#pragma once
#include <stdint.h>

#define OVDESK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
/* The percentage 0..100; nonzero: go on, 0: cancel. */
typedef int32_t (*ProgressCallback)(int32_t percent);
/* A caption text; the same cancel answer. */
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* ---- Start and stop ----------------------------------------------------------------------
 * initDll: checkValue is compared with the global OVCHECK of the macro program when no
 * automation object is passed (dispatchGiven 0); host is the host's HostApplication. Result:
 * 0 started, 1 started as the Quillmere edition, 10 not started. */
OVDESK_API int32_t initDll(int32_t checkValue, uint8_t dispatchGiven, void *host);
OVDESK_API void clearDll(void);
/* The embedding viewer's reduced start: 0 started, 10 not started. */
OVDESK_API int32_t initVornick(void *host);
OVDESK_API void clearVornick(void);
/* Puts the extension's button pad back where clearDll found it. */
OVDESK_API void callInitToolPad(void);

/* ---- Host bridge ------------------------------------------------------------------------ */
/* Redraws the host's windows; 1 when the host did, 0 when it did not or is not connected. */
OVDESK_API int32_t ovRefreshMI(void);
/* Called by the macro program after a click with the extension's pick tool (button 1118). */
OVDESK_API void callOVPickTool(void);

/* ---- Progress window -------------------------------------------------------------------- */
/* Shows the window with a caption (translated); iconMode 0 the product's picture, 1 the
 * Quillmere edition's, other values none. 1 shown, 0 failed. */
OVDESK_API int32_t ovInitProgress(const char *caption, int32_t iconMode);
/* The system's ProgressCallback: 1 go on, 0 cancel (the window hides itself then). */
OVDESK_API int32_t ovUpdateProgress(int32_t percent);
/* The system's ProgressTextCallback: shows the text (not translated) until the next show. */
OVDESK_API int32_t ovUpdateProgressText(const char *text);
/* Hides the window: 1, or 0 when that failed. */
OVDESK_API int32_t ovDestroyProgress(void);
OVDESK_API ProgressCallback ovGetProgressCallback(void);
OVDESK_API ProgressTextCallback ovGetProgressTextCallback(void);

/* ---- Message catalogue ------------------------------------------------------------------ */
/* The text of a catalogue number in the user's language; "" for a number not in the
 * catalogue. The text stays valid until the next call: copy it before asking again. */
OVDESK_API const char *ovStringTranslate(int32_t id);

/* ---- Preferences ------------------------------------------------------------------------ */
/* Shows the Preferences window modally. */
OVDESK_API void callPreferences(void);

/* ---- Grid Manager -----------------------------------------------------------------------
 * The spatial library reports every grid it opens for display and closes: 0, or 1 after a
 * failure (reported to the user). The grid record is the grid library's, never ours. */
#ifdef __cplusplus
struct GridHeader;
#else
typedef struct GridHeader GridHeader;
#endif
OVDESK_API int32_t addGrid(GridHeader *grid);
OVDESK_API int32_t removeGrid(GridHeader *grid);
/* The grid of the Grid Manager's selected entry; null when no grid is displayed. */
OVDESK_API GridHeader *ovGetCurrentGrid(void);
/* Selects the entry at position (from 1): 0, or 256 for 0 or a position past the list. */
OVDESK_API int32_t ovSetCurrentGrid(uint32_t position);
/* The grids whose Active check is set, in list order: always 0. The array belongs to the
 * Grid Manager and stays valid until the next call; only its first *count elements count. */
OVDESK_API int32_t ovGetActiveGridStructs(int32_t *count, GridHeader ***grids);
/* Shows the Grid Manager when hidden, hides it when shown. */
OVDESK_API void callGridManager(void);

/* ---- Legend generator ------------------------------------------------------------------- */
/* The legend generator for the grid selected in the Grid Manager, modally: 1 when it was
 * shown, -1 without a selected grid or after a failure (reported as "Error In Legend: "). */
OVDESK_API int32_t OvDrawLegend(void);
/* The Grid Legends window: shown, or brought to the front when it is ("Error in Quick
 * Legend: " for a failure). */
OVDESK_API void callQuickLegend(void);

/* ---- About, help, tutorial, import ------------------------------------------------------ */
OVDESK_API void callovAbout(void);
/* Help topics 100, 335 and 370: 1 when the help was opened, 0 otherwise. */
OVDESK_API uint8_t callGridCreateHelp(void);
OVDESK_API uint8_t callDataAggHelp(void);
OVDESK_API uint8_t callVoronoiHelp(void);
/* The manual and the tutorial, opened through the desktop. */
OVDESK_API void callOV2Help(void);
OVDESK_API void callOVTutorial(void);
/* The Grid Import dialog, modally. */
OVDESK_API void callGridImport(void);
/* The viewshed map tool (1115): called right after its click on a map window. */
OVDESK_API void callViewshed(void);
/* The region and line information map tools (1122, 1123): called right after their click on a
 * map window; the statistics of the current grid under the clicked region or line. */
OVDESK_API void callRegionInfo(void);
OVDESK_API void callLineInfo(void);
/* The Grid Info map tool (1120): called right after its click on a map window; the value of
 * every grid of the Grid Manager at the clicked point in the Grid Info window. */
OVDESK_API void callGridInfo(void);
/* The cross-section map tool (1121): called right after a polyline was drawn with it. */
OVDESK_API void callCrossSection(void);
/* The point-to-point map tool (1114): called right after its click or drag on a map window. */
OVDESK_API void callPointToPoint(void);
/* The drape export (tool 1119 and "&Make 3D Drape File"): the front map window as a picture
 * over a grid's extent with its drape file for the viewer. */
OVDESK_API void callMakeDrape(void);
/* The contour dialog on one contour profile (".pfc"), to edit and save it: -1 when saved,
 * the saved path then copied into profilePath (at most 260 bytes with the terminator; a
 * longer path is not copied and gives 0); 0 otherwise. */
OVDESK_API int32_t callContourDialogMode1(char *profilePath);
/* The numeric reclassification dialog on one reclass profile (".pfr"). */
OVDESK_API void callReclassDialogMode1(const char *profilePath);
/* The grid-stack dialogs over ovfactor (menu items 121023 to 121026): the correlation
 * matrix, the grouping of grids, principal components and grid significance of the ticked
 * numeric grids of the Grid Manager; "No Open Numeric Grids." when none is listed. */
OVDESK_API void callCorrelation(void);
OVDESK_API void callGrouper(void);
OVDESK_API void callPC(void);
OVDESK_API void callSignificance(void);
/* The predictive analysis dialog over ovaffinity (menu item 121027): the ticked numeric grids
 * classified by the regions of a teaching table into a classified grid, opened and mapped. */
OVDESK_API void callPA(void);
/* The grid trim map tool (1124): called right after its click on a map window; the current
 * grid of the Grid Manager cut to the clicked region, saved under a name the user gives. */
OVDESK_API void callGridTrim(void);
/* The conversion of grid files of the older format ("Convert Grid to Version 2.0", menu item
 * 121028), modally. */
OVDESK_API void callConvertGrid(void);

typedef int32_t (*addGridFn)(GridHeader *grid);
typedef GridHeader *(*ovGetCurrentGridFn)(void);
typedef int32_t (*ovSetCurrentGridFn)(uint32_t position);
typedef int32_t (*ovGetActiveGridStructsFn)(int32_t *count, GridHeader ***grids);
typedef void (*callGridManagerFn)(void);
typedef int32_t (*OvDrawLegendFn)(void);
typedef void (*callQuickLegendFn)(void);
typedef int32_t (*initDllFn)(int32_t checkValue, uint8_t dispatchGiven, void *host);
typedef void (*clearDllFn)(void);
typedef int32_t (*initVornickFn)(void *host);
typedef int32_t (*ovRefreshMIFn)(void);
typedef int32_t (*ovInitProgressFn)(const char *caption, int32_t iconMode);
typedef int32_t (*ovDestroyProgressFn)(void);
typedef ProgressCallback (*ovGetProgressCallbackFn)(void);
typedef ProgressTextCallback (*ovGetProgressTextCallbackFn)(void);
typedef const char *(*ovStringTranslateFn)(int32_t id);

#ifdef __cplusplus
}
#endif
