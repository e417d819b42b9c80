/* The in-memory records of open grids, shared field by field with every library.
 *
 * The records are packed and their field order is an interface: other libraries read many
 * fields in place and a few write them (z range and z units right after ovCreateGrid,
 * displayFlags and dirty from the user interface, the display block from colour editing).
 * Pointer fields have the platform's natural width. bvcells owns every record from create or
 * open until finish, cancel or close; every text field points at a buffer of at least the
 * capacity named below (plus its terminator). */
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Grid types (GridHeader.gridType). */
enum { OV_GRID_NUMERIC = 1, OV_GRID_CLASSIFIED = 2 };

/* Data kinds (GridHeader.dataKind, file byte 0x3FF), read as bits. */
enum {
    OV_KIND_CODES16 = 0x00,    /* numeric 2-byte codes, or classified 2-byte indices */
    OV_KIND_CODES32 = 0x01,    /* numeric 4-byte codes */
    OV_KIND_BYTE_INDEX = 0x02, /* classified, one byte per class index */
    OV_KIND_VALUE_DICT = 0x10  /* classified, the dictionary holds f64 values */
};

/* Display flags (GridHeader.displayFlags, file byte 0x201). */
enum {
    OV_DISPLAY_NEAREST_CORNER = 0x01, /* point values take the nearest of the four nodes */
    OV_DISPLAY_NODE_VALUE = 0x02,     /* point values are the nearest node's value */
    OV_DISPLAY_SHADE_STORED = 0x20,   /* relief-shade bytes follow the cells */
    OV_DISPLAY_SHADE_SHOWN = 0x40,    /* relief shading is shown */
    OV_DISPLAY_RAMP_SHOWN = 0x80      /* the colour ramp is shown */
};

/* Values at or below this are null; row and block readers return OV_NULL_READ for them. */
#define OV_NULL_LIMIT (-1e37)
#define OV_NULL_READ (-2e37f)
/* Steps of the z range: codes 1 to K + 1 cover zMin to zMax. */
#define OV_CODE_STEPS_16 65534.0
#define OV_CODE_STEPS_32 4294967294.0

#define OV_MAX_INFLECTIONS 64
/* "BMPC": the display block of the file header is valid. */
#define OV_DISPLAY_MAGIC 0x43504D42u

/* Capacities of the text fields, in characters (each buffer has one more byte). */
#define OV_PATH_CAPACITY 259
#define OV_COORDSYS_CAPACITY 255
#define OV_DESCRIPTION_CAPACITY 32
#define OV_UNITS_NAME_CAPACITY 31
#define OV_Z_UNITS_CAPACITY 32

#pragma pack(push, 1)

/* One stop of a colour ramp; the same 7 bytes in memory and in the file. */
typedef struct ColourInflection {
    float value;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} ColourInflection;

/* Counts of stored codes (not of decoded values); bin 0 stays empty with 16 bits. */
typedef struct GridHistogram {
    double zMin; /* the range when the histogram was made */
    double zMax;
    uint32_t count;    /* non-null cells counted */
    uint32_t binCount; /* 2 to the power of the chosen bits */
    uint32_t *bins;
} GridHistogram;

typedef struct NumericGridInfo {
    double zMin;
    double zMax;
    uint8_t zUnitsCode; /* 65: user defined, named by zUnitsText */
    char *zUnitsText;   /* OV_Z_UNITS_CAPACITY */
    float shadeAzimuth;
    float shadeInclination;
    uint16_t inflectionCount;
    ColourInflection inflections[OV_MAX_INFLECTIONS];
    GridHistogram *histogram; /* null until loaded */
    uint32_t displayWordA;    /* reserved display words, carried unchanged */
    uint32_t displayWordB;
    uint32_t displayMagic;      /* OV_DISPLAY_MAGIC when the display block is valid */
    uint32_t displayBlockFlags; /* bit 0: brightness and contrast are valid */
    uint8_t shadeBrightness;    /* 127 is neutral */
    uint8_t shadeContrast;
} NumericGridInfo;

typedef struct ClassEntry {
    uint8_t reserved0; /* the five leading bytes are stored in the file as they are */
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t reserved4;
    char *label;  /* text dictionaries; owned by the entry */
    double value; /* value dictionaries */
} ClassEntry;

typedef struct ClassDictionary {
    uint16_t classCount;   /* classes present */
    uint16_t highestIndex; /* largest index in use */
    uint16_t valueFlag;    /* nonzero: classes carry values instead of labels */
    ClassEntry **entries;  /* highestIndex + 1 elements; element 0 unused, null where free */
} ClassDictionary;

/* A POSIX file descriptor (never 0, 1 or 2); 0 or OV_INVALID_FILE_HANDLE when none is kept. */
typedef intptr_t OvFileHandle;
#define OV_INVALID_FILE_HANDLE ((OvFileHandle)-1)

typedef struct GridHeader {
    char *path;     /* the grid file, ".grd" or ".grc"; OV_PATH_CAPACITY at least */
    int32_t gridId; /* slot in the open-grid table from 1; 0 while being created */
    OvFileHandle fileHandle;
    char *tabPath;      /* the .tab companion; OV_PATH_CAPACITY at least */
    char *coordSys;     /* CoordSys clause, OV_COORDSYS_CAPACITY */
    char *coordSysName; /* display name, not stored in the file; OV_COORDSYS_CAPACITY */
    char *description;  /* OV_DESCRIPTION_CAPACITY */
    char *unitsName;    /* distance units of coordSys, OV_UNITS_NAME_CAPACITY */
    int32_t unitsCode;  /* 999 when unknown */
    double xmin;        /* outermost node centres */
    double xmax;
    double ymin;
    double ymax;
    uint16_t ncols;
    uint16_t nrows;
    double cellSize;
    float version;
    uint8_t displayFlags;
    uint8_t dataKind;
    uint8_t bytesPerValue;     /* 1, 2 or 4 */
    uint8_t reservedHead[131]; /* file header bytes 0x07D to 0x0FF */
    uint8_t reservedTail[49];  /* file header bytes 0x3CE to 0x3FE */
    int32_t gridType;
    NumericGridInfo *numericInfo;     /* numeric grids, else null */
    ClassDictionary *classDictionary; /* classified grids, else null */
    uint8_t dirty;                    /* the header or dictionary in memory differs from the file */
    void *rasterHandle;               /* the raster display plug-in's state of this grid, or null */
} GridHeader;

/* One class as the dictionary readers hand it out: the colour as three numbers and the label
 * copied into the caller's buffer, which must hold the label and its terminator. */
typedef struct ClassDictItem {
    int32_t red;
    int32_t green;
    int32_t blue;
    char *label;
} ClassDictItem;

/* One colour stop of GridProps: the value widened, the colour as 0x00BBGGRR. */
typedef struct GridPropsInflection {
    double value;
    int32_t colour;
} GridPropsInflection;

/* A GridHeader as a flat record for host languages (924 bytes with 4-byte pointers). Every
 * text field points at a buffer of the caller with room for the capacity of the record's
 * field named above plus its terminator; a null pointer leaves that text out. */
typedef struct GridProps {
    char *path;
    int32_t gridId;
    char *tabPath;
    char *coordSys;
    char *coordSysName;
    char *description;
    char *unitsName;
    int32_t notUsed;
    double xmin;
    double xmax;
    double ymin;
    double ymax;
    int32_t ncols;
    int32_t nrows;
    double cellSize;
    double version;
    int32_t displayFlags;
    int32_t dataKind;
    int32_t bytesPerValue;
    int32_t gridType;
    double zMin; /* numeric grids */
    double zMax;
    int32_t zUnitsCode;
    char *zUnitsText; /* OV_Z_UNITS_CAPACITY */
    double shadeAzimuth;
    double shadeInclination;
    int32_t inflectionCount;
    GridPropsInflection inflections[OV_MAX_INFLECTIONS];
    int32_t classCount; /* classified grids */
    int32_t dirty;
} GridProps;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(GridPropsInflection) == 12, "GridProps stops are 12 bytes");
static_assert(sizeof(GridProps) == 924 + 7 * (sizeof(char *) - 4), "GridProps is packed");
static_assert(offsetof(GridProps, xmin) == 32 + 6 * (sizeof(char *) - 4), "GridProps layout");
static_assert(offsetof(GridProps, inflections) == 148 + 7 * (sizeof(char *) - 4),
              "GridProps layout");
static_assert(sizeof(ColourInflection) == 7, "ColourInflection is 7 bytes in file and memory");
static_assert(sizeof(ClassEntry) == 5 + sizeof(char *) + 8, "ClassEntry is packed");
static_assert(offsetof(GridHeader, reservedHead) + 131 == offsetof(GridHeader, reservedTail),
              "GridHeader is packed");
}
#endif
