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

/* The grid library's functions of these names, carried by bvterra as well. */
BVTERRA_API ApiErrorCode ovUpdateChecksum(void);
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

#ifdef __cplusplus
}
#endif
