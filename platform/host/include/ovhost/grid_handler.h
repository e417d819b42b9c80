/* The host's grid-handler interface ("mig.ghl" in the host's program directory): its entry
 * points and the record a caller hands them, in the 64-bit layout.
 *
 * The caller owns the record and clears it before use: magic kGridHandlerRecordMagic, version
 * 1, and a cleared work block whose first u32 is kGridHandlerWorkMagic. A handler of version
 * 2 or above is given the larger GridHandlerRecordV2. Entry 201 fills the grid's fields and
 * keeps its own state in handlerState until entry 108.
 *
 * Entries by number (OV_NUMBERED_ENTRY, bound with win::GetProcByNumber):
 *   101 version, 102 accepts a file, 201 opens a grid, 202 (the handler's own, not called by
 *   readers), 204 reads a cell, 108 closes the grid; by name: "GH_StartRead" before the first
 *   cell and "GH_EndRead" after the last (version 2 and above). Every entry answers nonzero
 *   on success. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GRID_HANDLER_RECORD_MAGIC 0xBBBBu
#define GRID_HANDLER_WORK_MAGIC 0xAAAAu
/* Colour inflections the record holds: values from offset 320 up to the colours at 2360. */
#define GRID_HANDLER_MAX_INFLECTIONS 255

#define GRID_HANDLER_ENTRY_VERSION 101
#define GRID_HANDLER_ENTRY_ACCEPTS 102
#define GRID_HANDLER_ENTRY_OPEN 201
#define GRID_HANDLER_ENTRY_RESERVED 202
#define GRID_HANDLER_ENTRY_READ_CELL 204
#define GRID_HANDLER_ENTRY_CLOSE 108

typedef struct GridHandlerWork {
    uint32_t magic; /* GRID_HANDLER_WORK_MAGIC */
    uint8_t handler[1020];
} GridHandlerWork;

typedef struct GridHandlerRecord {
    uint32_t magic;        /* 0: GRID_HANDLER_RECORD_MAGIC */
    uint16_t version;      /* 4: 1 */
    uint16_t reserved6;    /* 6 */
    uint32_t ncols;        /* 8 */
    uint32_t nrows;        /* 12 */
    GridHandlerWork *work; /* 16: the caller's cleared work block */
    void *handlerState;    /* 24: the handler's own, from entry 201 to entry 108 */
    uint8_t reserved32[240];
    /* 272: the grid's CoordSys clause, owned by the handler; null when it has none. The
     * 32-bit layout keeps this pointer at 276, beside xmin; eight bytes need the slot
     * before it. */
    const char *coordSys;
    double xmin;             /* 280: centres of the outer columns */
    double xmax;             /* 288 */
    double ymin;             /* 296 */
    double ymax;             /* 304: centre of the north row */
    int16_t inflectionCount; /* 312 */
    uint8_t reserved314[6];
    double inflectionValues[GRID_HANDLER_MAX_INFLECTIONS];    /* 320 */
    uint32_t inflectionColours[GRID_HANDLER_MAX_INFLECTIONS]; /* 2360: 0x00RRGGBB */
    uint32_t reserved3380;
} GridHandlerRecord;

/* Version 2 and above: the read between GH_StartRead and GH_EndRead. */
typedef struct GridHandlerRecordV2 {
    GridHandlerRecord base;
    uint32_t reading;   /* nonzero between GH_StartRead and GH_EndRead */
    uint32_t reserved4;
    uint64_t cellsRead; /* cells read since GH_StartRead */
    uint8_t reserved[240];
} GridHandlerRecordV2;

typedef int32_t (*GridHandlerVersionFn)(uint16_t *version);
typedef int32_t (*GridHandlerAcceptsFn)(const char *path);
typedef int32_t (*GridHandlerOpenFn)(GridHandlerRecord *record, const char *path);
typedef int32_t (*GridHandlerReadCellFn)(GridHandlerRecord *record, uint32_t column, uint32_t row,
                                         double *value, uint8_t *isNull);
typedef int32_t (*GridHandlerRecordFn)(GridHandlerRecord *record); /* 108, 202, start, end */

#ifdef __cplusplus
} /* extern "C" */
static_assert(offsetof(GridHandlerRecord, ncols) == 8, "handler record layout");
static_assert(offsetof(GridHandlerRecord, nrows) == 12, "handler record layout");
static_assert(offsetof(GridHandlerRecord, coordSys) == 272, "handler record layout");
static_assert(offsetof(GridHandlerRecord, xmin) == 280, "handler record layout");
static_assert(offsetof(GridHandlerRecord, xmax) == 288, "handler record layout");
static_assert(offsetof(GridHandlerRecord, ymax) == 304, "handler record layout");
static_assert(offsetof(GridHandlerRecord, inflectionCount) == 312, "handler record layout");
static_assert(offsetof(GridHandlerRecord, inflectionValues) == 320, "handler record layout");
static_assert(offsetof(GridHandlerRecord, inflectionColours) == 2360, "handler record layout");
static_assert(sizeof(GridHandlerRecord) == 3384, "handler record layout");
static_assert(sizeof(GridHandlerWork) == 1024, "handler work block");
#endif
