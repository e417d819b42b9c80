/* The host's raster-handler plug-in interface: the records the host and a plug-in share and
 * the numbered entry points the host calls (bound with win::GetProcByNumber).
 *
 * The host loads a plug-in (ovraster.rhl for grid files) from its program directory under its
 * file name, calls 101 once and routes the File extensions it names to it. For every opened
 * raster table it allocates one zero-filled HostRasterObject and passes it to every call.
 *
 * HostRasterObject is the 64-bit form of the host's record: the fields keep their order, the
 * pointers have their natural width, and the option value of entry 126 has a field of its own
 * instead of lying inside the path. */
#ifndef OV_HOST_RASTER_HANDLER_H
#define OV_HOST_RASTER_HANDLER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum RasterHandlerEntry {
    kRhGetInfo = 101,
    kRhCanOpen = 102,
    kRhOpen = 103,
    kRhBeginRead = 104,
    kRhReadRow = 105,
    kRhEndRead = 106,
    kRhClose = 107,
    kRhGetStatus = 108,
    kRhSetHostOption = 126
};

/* Status words of HostRasterObject.status. */
enum RasterStatus {
    kRasterStatusOk = 0,
    kRasterStatusCannotOpen = 1,
    kRasterStatusReadFailed = 2,
    kRasterStatusOutOfMemory = 4,
    kRasterStatusNotThisKind = 5
};

/* Pixel format 3: rows of red, green, blue bytes, three bytes per output column. */
enum { kRasterPixelRGB = 3 };

#pragma pack(push, 1)
typedef struct RasterHandlerInfo {
    uint16_t version;        /* 1 */
    char handlerName[512];   /* the plug-in's file name, zero-filled */
    char formatName[512];    /* zero-filled */
    uint16_t extensionCount; /* used slots of extensions */
    char extensions[4][10];  /* without the dot, zero-filled */
} RasterHandlerInfo;
#pragma pack(pop)

typedef struct HostRasterObject {
    uint32_t host0;       /* the host's own */
    uint32_t classified;  /* 0 when a classified grid is opened */
    char path[512];       /* the grid file's path, copied in at open */
    uint32_t width;       /* pixels: the grid's column count */
    uint32_t height;      /* pixels: the grid's row count */
    uint32_t host528;     /* the host's own */
    uint32_t pixelFormat; /* kRasterPixelRGB */
    void *palette;        /* null: no palette is used */
    void *extra;          /* null */
    uint32_t status;      /* RasterStatus of the last failed call */
    uint32_t host556;     /* the host's own */
    void *displayState;   /* the plug-in's state for this file (its raster handle) */
    uint32_t optionValue; /* stored by entry 126 when bit 0 of its option word is set */
    uint32_t host572;     /* the host's own */
} HostRasterObject;

/* A rectangle of pixels or cells: columns x0 to x1 - 1, rows y0 to y1 - 1. */
typedef struct RasterRect {
    int32_t x0, y0, x1, y1;
} RasterRect;

/* The option block of entry 126. */
typedef struct RasterHostOption {
    uint32_t option; /* bit 0: optionValue is meant */
    uint32_t value;
} RasterHostOption;

/* 101: fills the descriptor; 1. */
typedef int32_t (*RhGetInfoFn)(RasterHandlerInfo *info);
/* 102: 1 when the plug-in can open the file. */
typedef int32_t (*RhCanOpenFn)(const char *path);
/* 103: opens the file into the object (width, height, pixel format); 1 or 0. */
typedef int32_t (*RhOpenFn)(HostRasterObject *object, const char *path, int32_t unused);
/* 104: prepares a region read; *outWidth receives the output columns. 1 or 0. */
typedef int32_t (*RhBeginReadFn)(HostRasterObject *object, const RasterRect *destination,
                                 const RasterRect *source, double verticalStep, uint32_t *outWidth);
/* 105: the pixels of source row `row` of the region; valid until the next 105 or 106. */
typedef int32_t (*RhReadRowFn)(HostRasterObject *object, int32_t row, const uint8_t **pixels,
                               int16_t *flag);
/* 106: ends the region read; safe after a failed 104. */
typedef int32_t (*RhEndReadFn)(HostRasterObject *object);
/* 107: closes the file; the object is not used afterwards. */
typedef int32_t (*RhCloseFn)(HostRasterObject *object);
/* 108: the status word. */
typedef uint32_t (*RhGetStatusFn)(HostRasterObject *object);
/* 126: a host option; writes the masked option word back; 0. */
typedef int32_t (*RhSetHostOptionFn)(HostRasterObject *object, RasterHostOption *option);

#ifdef __cplusplus
}
static_assert(sizeof(RasterHandlerInfo) == 1068);
static_assert(offsetof(RasterHandlerInfo, formatName) == 514);
static_assert(offsetof(RasterHandlerInfo, extensionCount) == 1026);
static_assert(offsetof(RasterHandlerInfo, extensions) == 1028);
static_assert(offsetof(HostRasterObject, classified) == 4);
static_assert(offsetof(HostRasterObject, path) == 8);
static_assert(offsetof(HostRasterObject, width) == 520);
static_assert(offsetof(HostRasterObject, height) == 524);
static_assert(offsetof(HostRasterObject, pixelFormat) == 532);
static_assert(offsetof(HostRasterObject, palette) == 536);
static_assert(offsetof(HostRasterObject, extra) == 544);
static_assert(offsetof(HostRasterObject, status) == 552);
static_assert(offsetof(HostRasterObject, displayState) == 560);
static_assert(offsetof(HostRasterObject, optionValue) == 568);
static_assert(sizeof(HostRasterObject) == 576);
#endif

#endif
