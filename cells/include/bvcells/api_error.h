/* Result codes of the grid library and of every library that reports through it.
 *
 * An ApiErrorCode is 0 for success; otherwise bit 29 is set, bits 26-28 hold the kind
 * (0 error, 2 cancelled or outside the grid), bits 12-25 an extended value and bits 0-11 the
 * error number. A failing call also leaves its code as the thread's last error
 * (win::GetLastError). The row and block readers return the bare number and leave the kind-2
 * code as the last error. */
#pragma once
#include <stdint.h>

typedef uint32_t ApiErrorCode;

#define OV_API_ERROR_MARK 0x20000000u
#define OV_API_ERROR_KIND2 0x28000000u
#define OV_API_ERROR(number) (OV_API_ERROR_MARK + (number))
#define OV_API_ERROR_K2(number) (OV_API_ERROR_KIND2 + (number))

/* Error numbers (bits 0-11). */
enum {
    OV_ERR_CANCELLED = 0x100,    /* cancelled through the progress callback */
    OV_ERR_OPEN = 0x102,         /* a file could not be opened or created */
    OV_ERR_READ = 0x103,         /* a file could not be read, or its size taken */
    OV_ERR_NOT_GRID = 0x104,     /* not a grid file, or not a numeric one where required */
    OV_ERR_MEMORY = 0x105,       /* out of memory */
    OV_ERR_WRITE = 0x106,        /* a file could not be written */
    OV_ERR_TEMP_SPACE = 0x107,   /* not enough disk space for a temporary file */
    OV_ERR_TEMP_NAME = 0x108,    /* no temporary file could be made */
    OV_ERR_DISK_SPACE = 0x109,   /* not enough disk space for the new grid */
    OV_ERR_NO_GRID = 0x10B,      /* no such grid id; cells outside the grid (readers) */
    OV_ERR_SEEK = 0x113,         /* a seek in the grid file failed */
    OV_ERR_RAMP = 0x140,         /* no colour ramp for a newly opened grid */
    OV_ERR_INVALID = 0x16E,      /* invalid grid record or argument */
    OV_ERR_TOO_OLD = 0x16F,      /* grid file older than version 2.0 */
    OV_ERR_TOO_NEW = 0x170,      /* grid file newer than version 2.0 */
    OV_ERR_NOT_SQUARE = 0x171,   /* cells are not square */
    OV_ERR_Z_RANGE = 0x172,      /* value outside the z range, or the range reversed */
    OV_ERR_WRONG_KIND = 0x174,   /* operation does not fit this kind of grid */
    OV_ERR_NO_CLASS = 0x176,     /* no class with that index */
    OV_ERR_NO_HISTOGRAM = 0x177, /* histogram for a ramp by percentages not built */
    OV_ERR_SHADE_FLAT = 0x181,   /* relief shading of a grid whose values are all equal */
    OV_ERR_SHADE_EMPTY = 0x182,  /* relief shading of a grid without any value */
    OV_ERR_OUTSIDE = 0x185,      /* row or column outside the grid; missing out argument */
    OV_ERR_PROFILE = 0x1C2       /* the chosen colour profile is incomplete */
};

/* A point or node outside the grid (world and grid coordinate conversion). */
#define OV_CODE_OUTSIDE_GRID 0x2817E000u
/* Cancelled through the progress callback, as a full code. */
#define OV_CODE_CANCELLED 0x28000100u
