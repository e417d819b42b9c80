/* The coordinate-system record that travels between the spatial library, the engines, the
 * host stand-in and the table library. Every byte that nobody sets is 0; the record is compared
 * word by word to decide whether two systems are the same, so writers must clear it first.
 *
 * A CoordSys clause becomes this record through the shared clause parser (coordsys_clause.h);
 * CompleteCoordStruct (bvtables32.h) fills the completion block from the parsed fields. */
#ifndef OV_COORD_STRUCT_H
#define OV_COORD_STRUCT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Projection types: 0 NonEarth, 1 longitude/latitude, 2 to 27 the host's projection numbers. */
enum { kCoordNonEarth = 0, kCoordLongLat = 1, kCoordLastProjection = 27 };

/* Datum numbers that are not entries of the datum table. */
enum {
    kDatumCustomShifts = 999, /* ellipsoid and dx, dy, dz */
    kDatumCustomFull = 9999   /* ellipsoid and all eight values */
};

/* A numbered datum whose values the project does not have is filled as a block with
 * noValues = kDatumNoValues, the datum number in dx, ellipsoid kEllipsoidNone and zeros
 * elsewhere: the clause writer then gives the same number back and a reprojection refuses it
 * instead of guessing. The mark lives in a byte that no clause sets (a custom datum gives
 * ellipsoid and values only), so a 999 or 9999 clause, whatever its ellipsoid, never reads as
 * one of these blocks. */
enum { kDatumNoValues = 1 };

/* The ellipsoid byte of a block without values. No ellipsoid row has this number, so a lookup
 * of it finds nothing; a clause may still name it (999, 255, ...), which is why it is no mark. */
enum { kEllipsoidNone = 255 };

/* The 72-byte datum block: dx, dy, dz in metres, rx, ry, rz in arc-seconds (rotating the
 * coordinate frame), scale in parts per million, prime meridian in degrees east of Greenwich.
 * The values convert the datum to WGS 84. */
typedef struct DatumBlock {
    uint8_t ellipsoid;
    uint8_t noValues; /* kDatumNoValues for a numbered datum without values, else 0 */
    uint8_t reserved[6];
    double dx, dy, dz;
    double rx, ry, rz;
    double scale;
    double primeMeridian;
} DatumBlock;

/* What NonEarth systems keep where earth systems keep their datum block. */
typedef struct NonEarthFields {
    int16_t marker8;  /* 1 */
    uint8_t marker10; /* 1 */
    uint8_t reserved11;
    int16_t units;    /* units code */
    uint8_t marker14; /* 1 */
    uint8_t reserved15[65];
} NonEarthFields;

/* Bytes 136 to 239, derived from the parsed fields alone (CompleteCoordStruct): the same
 * clause always gives the same bytes. Zero for NonEarth and longitude/latitude records. */
typedef struct CoordCompletion {
    double semiMajorAxis;     /* metres; 0 when the ellipsoid is unknown */
    double inverseFlattening; /* 0 for a sphere or an unknown ellipsoid */
    double eccentricitySq;
    double metresPerUnit; /* of the units code at 80; 0 when unknown */
    double paramsSI[6];   /* p1..p6 with angles in radians and lengths in metres */
    int32_t datumNumber;  /* the datum table's number for the block, or 999 / 9999 */
    int32_t ellipsoidNumber;
    double semiMinorAxis;
    uint32_t completed; /* 1 once completed */
    uint32_t reserved;
} CoordCompletion;

typedef struct CoordStruct {
    int16_t type;
    uint8_t reserved2[6];
    union {
        DatumBlock datum;        /* earth types */
        NonEarthFields nonEarth; /* type 0 */
    } u;
    int16_t units; /* units code, types 2 to 27 */
    uint8_t reserved82[6];
    double params[6];
    CoordCompletion completion;
    double xmin, ymin, xmax, ymax; /* bounds */
} CoordStruct;

#ifdef __cplusplus
}
static_assert(sizeof(DatumBlock) == 72);
static_assert(sizeof(NonEarthFields) == 72);
static_assert(sizeof(CoordCompletion) == 104);
static_assert(sizeof(CoordStruct) == 272);
static_assert(offsetof(CoordStruct, u) == 8);
static_assert(offsetof(CoordStruct, u.datum.noValues) == 9);
static_assert(offsetof(CoordStruct, u.datum.dx) == 16);
static_assert(offsetof(CoordStruct, u.nonEarth.marker10) == 10);
static_assert(offsetof(CoordStruct, u.nonEarth.units) == 12);
static_assert(offsetof(CoordStruct, u.nonEarth.marker14) == 14);
static_assert(offsetof(CoordStruct, units) == 80);
static_assert(offsetof(CoordStruct, params) == 88);
static_assert(offsetof(CoordStruct, completion) == 136);
static_assert(offsetof(CoordStruct, xmin) == 240);
static_assert(offsetof(CoordStruct, ymax) == 264);
#endif

#endif
