/* ovraster.rhl, the raster display plug-in for grid files: the entry points that the grid
 * file library and the spatial services call to change what a displayed grid shows.
 *
 * The host's side of the plug-in (entries 101 to 108 and 126, HostRasterObject) is declared
 * in ovhost/raster_handler.h. The entries below are exported by number only (bind them with
 * win::GetProcByNumber on the module found by the name "ovraster.rhl"); never load the
 * plug-in to call them.
 *
 * A raster handle is the display state of one displayed grid: the value that the plug-in
 * passes to ovgate's ovOpenGrid and that the grid file library keeps in GridHeader's
 * rasterHandle. Every entry checks that the handle is a live display of the kind it needs
 * and refuses (result 0, nothing changed) anything else, including null. */
#ifndef OV_RASTER_OVRASTER_H
#define OV_RASTER_OVRASTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ColourInflection; /* bvcells/grid_records.h: 7 bytes, f32 value, red, green, blue */

enum RasterSystemEntry {
    kRhSetInflections = 120,
    kRhSetDisplayMode = 121,
    kRhRegisterOpenGrids = 122,
    kRhForgetGridIds = 123,
    kRhSetClassColour = 124,
    kRhApplyDisplayChange = 125
};

/* Display modes of a numeric grid: bit 1 shows the relief shading, bit 0 hides the colours. */
enum RasterDisplayMode {
    kRasterModeColour = 0,
    kRasterModeColourShaded = 2,
    kRasterModeShadeOnly = 3
};

/* Flags of DisplayChange. */
enum { kDisplayChangeInflections = 1, kDisplayChangeMode = 2, kDisplayChangeShading = 4 };

/* The record of entry 125, built by the caller (pointer at its natural width). */
typedef struct DisplayChange {
    uint32_t flags;
    uint8_t shadeBrightness; /* 127 with contrast 30 leaves the shade as stored */
    uint8_t shadeContrast;
    uint16_t inflectionCount; /* at most 64 */
    const struct ColourInflection *inflections;
    uint32_t displayMode; /* RasterDisplayMode */
} DisplayChange;

/* 120: replaces a numeric display's colour ramp (count <= 64; 0 gives an all-white table). */
typedef int32_t (*RhSetInflectionsFn)(void *rasterHandle, uint16_t count,
                                      const struct ColourInflection *inflections);
/* 121: 0 colours, 2 colours with shading, 3 shading only; a mode with shading needs the shade
 * bytes in the file. Takes effect at the next redraw. */
typedef int32_t (*RhSetDisplayModeFn)(void *rasterHandle, uint32_t mode);
/* 122: registers every displayed grid without a grid id through ovgate, when it is loaded. */
typedef int32_t (*RhRegisterOpenGridsFn)(void);
/* 123: forgets every grid id, so that later closes do not call ovgate; 0. */
typedef int32_t (*RhForgetGridIdsFn)(void);
/* 124: the display colour of a class of a classified display, as 0x00BBGGRR. */
typedef int32_t (*RhSetClassColourFn)(void *rasterHandle, uint16_t classIndex, uint32_t colour);
/* 125: applies the parts of the record that its flags name; 1 when all of them succeeded. */
typedef int32_t (*RhApplyDisplayChangeFn)(void *rasterHandle, const DisplayChange *change);

#ifdef __cplusplus
}
#endif

#endif
