/* PointFile: the points of one host table with one value each, the file through which table
 * points reach every point-based engine. Little-endian, packed:
 *   the 698-byte PointFileHeader, then `count` 20-byte PointRecords, then one f64: the mean
 *   of the records' z values (each taken after narrowing to f32; 0.0 without records).
 * The file is 698 + 20 * count + 8 bytes long.
 * Text fields are zero-terminated when shorter than the field and zero-padded after; a text
 * that fills its field has no terminator, so readers take at most the field's width. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
typedef struct PointFileHeader {
    char magic[5];      /* "DOZE." without a terminator */
    float version;      /* 1.0 */
    double xmin, xmax, ymin, ymax;
    float zmin, zmax;
    int32_t count;      /* number of PointRecords */
    char tablePath[260];
    char zColumn[32];   /* the column's name, "RowID" or "None" */
    char coordSys[256]; /* the table's CoordString */
    char units[32];     /* units name of that CoordString */
    char description[32];
    char zUnitName[32];
    uint8_t zUnitCode;  /* one of the shared unit codes */
} PointFileHeader;

typedef struct PointRecord {
    double x, y;
    float z;
} PointRecord;
#pragma pack(pop)

/* The values the extents start from; a file without points keeps them. */
#define OV_POINT_FILE_XY_START 1.7e308
/* f32 bit patterns 0x7F7FC99E and 0xFF7FC99E. */
#define OV_POINT_FILE_Z_START_BITS 0x7F7FC99Eu
#define OV_POINT_FILE_Z_END_BITS 0xFF7FC99Eu

#define OV_POINT_FILE_HEADER_SIZE 698
#define OV_POINT_RECORD_SIZE 20

#ifdef __cplusplus
}
static_assert(sizeof(PointFileHeader) == OV_POINT_FILE_HEADER_SIZE);
static_assert(sizeof(PointRecord) == OV_POINT_RECORD_SIZE);
static_assert(offsetof(PointFileHeader, version) == 5);
static_assert(offsetof(PointFileHeader, xmin) == 9);
static_assert(offsetof(PointFileHeader, zmin) == 41);
static_assert(offsetof(PointFileHeader, count) == 49);
static_assert(offsetof(PointFileHeader, tablePath) == 53);
static_assert(offsetof(PointFileHeader, zColumn) == 313);
static_assert(offsetof(PointFileHeader, coordSys) == 345);
static_assert(offsetof(PointFileHeader, units) == 601);
static_assert(offsetof(PointFileHeader, description) == 633);
static_assert(offsetof(PointFileHeader, zUnitName) == 665);
static_assert(offsetof(PointFileHeader, zUnitCode) == 697);
#endif
