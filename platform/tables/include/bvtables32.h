/* bvtables32: access to host tables (the .tab / .map / .dat file set, see README.md).
 *
 * Callers bind the entry points by number (win::GetProcByNumber with the numbers below) or
 * link the library; the names are exported too. Every entry point is extern "C", never
 * throws, and reports a failure through its result and the library's own last error
 * (TableLastError), which is kept per thread and is separate from the system's last error.
 *
 * Handles are nonzero 32-bit values; 0 is failure. A handle is never reused within a process,
 * so a closed handle is refused. Rows are numbered from 1. */
#ifndef OV_BVTABLES32_H
#define OV_BVTABLES32_H

#include <stddef.h>
#include <stdint.h>

#include "coord_struct.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t TableHandle;

/* Entry point numbers. */
enum TableEntryNumber {
    kTableCloseNumber = 102,
    kTableCreateNumber = 106,
    kTableDropNumber = 110,
    kTableReadRowNumber = 113,
    kTableColumnInfoNumber = 115,
    kTableCoordSysNumber = 116,
    kDatumParametersNumber = 118,
    kCompleteCoordStructNumber = 119,
    kTableLastErrorNumber = 121,
    kTableColumnCountNumber = 125,
    kTableRowCountNumber = 127,
    kTableLibraryInitNumber = 133,
    kTableAppendRowNumber = 134,
    kTableOpenNumber = 135,
    kTableLibraryTermNumber = 142,
    kTableWriteRowNumber = 143,
    kTableSetReadCoordSysNumber = 144,
    /* Numbers of this library's own, beyond the ones the callers were written against. */
    kTableSetCoordSysNumber = 145,
    kTableReadRowSizedNumber = 146,
    kTableReprojectPointsNumber = 147,
    kTableProjDefinitionNumber = 148,
    kTableConvertPointsAsReadNumber = 149
};

/* The one value every caller passes to TableLibraryInit. Any value is accepted. */
enum { kTableLibraryInitValue = 0x0B7A0132 };

/* TableOpen modes. */
enum { kTableModeRead = 1, kTableModeReadWrite = 2 };

/* The option every caller passes to TableCreate. Any value is accepted. */
enum { kTableCreateOption = 5 };

/* Size of the attribute buffers that TableReadRow fills (terminating zero included). */
enum { kMIAttrStrSize = 4000 };

/* Column types of ColumnDescriptor. 2, 3, 4, 5 and 8 are numeric; 3, 4 and 5 whole numbers. */
enum ColumnType {
    kColumnChar = 1,     /* text of at most `width` bytes (1 to 254) */
    kColumnDecimal = 2,  /* fixed point: `width` digits in all, `decimals` after the point */
    kColumnInteger = 3,  /* 32-bit */
    kColumnLargeInt = 4, /* 64-bit */
    kColumnSmallInt = 5, /* 16-bit */
    kColumnDate = 6,     /* "YYYYMMDD", or empty */
    kColumnLogical = 7,  /* "T" or "F" */
    kColumnFloat = 8     /* 64-bit floating point */
};

/* One column (38 bytes). Width is the text width for character columns and the number of
 * digits for decimal columns; reported as 0 for the other types, and ignored for them on
 * creation. `decimals` is used by decimal columns only; callers that build descriptors
 * themselves leave it 0. */
typedef struct ColumnDescriptor {
    char name[32]; /* zero-terminated; letters, digits and '_' */
    uint8_t type;
    uint8_t width;
    uint8_t decimals;
    uint8_t reserved[3];
} ColumnDescriptor;

/* Map-object kinds (byte 0 of a TableObject). */
enum TableObjectKind {
    kObjectNone = 200,
    kObjectPoint = 201,
    kObjectLine = 202,          /* straight line between two points */
    kObjectPolyline = 204,      /* polyline of one section */
    kObjectRegion = 205,        /* rings: outer first, then holes (several outers allowed) */
    kObjectText = 206,          /* a text at an anchor point with its font and angle */
    kObjectRectangle = 207,     /* rectangle given by two corners */
    kObjectEllipse = 209,       /* ellipse inscribed in the rectangle of two corners */
    kObjectMultiPolyline = 210, /* polyline of several sections */
    kObjectFontPoint = 211,     /* point drawn with a font symbol */
    kObjectCustomPoint = 212    /* point drawn with a bitmap symbol */
};

/* Colours are red * 65536 + green * 256 + blue. Patterns: pen 1 none, 2 solid; brush 1 none,
 * 2 solid, higher numbers hatches. Pen widths 1 to 7 are pixels, 11 and above points * 10 + 10.
 * `extra` is not stored in the files and reads back as 0. */
typedef struct TablePen {
    uint16_t width;
    uint16_t reserved;
    int32_t pattern;
    int32_t extra;
    int32_t colour;
} TablePen;

typedef struct TableBrush {
    int32_t pattern;
    int32_t foreColour;
    int32_t backColour;
} TableBrush;

/* A section of a polyline or a ring of a region: `count` (x, y) pairs of f64 at `points`.
 * A ring does not repeat its first point. */
typedef struct TablePart {
    int32_t count;
    int32_t reserved;
    double *points;
} TablePart;

typedef struct TablePointObject { /* 201, 211, 212 */
    uint8_t kind;
    uint8_t reserved1[7];
    double x, y;
    uint16_t shape; /* symbol number (201), character code (211); 0 for 212 */
    uint16_t style; /* font style bits (211) or bitmap style (212) */
    uint32_t colour;
    uint16_t size; /* points */
    uint8_t reserved34[6];
    double rotation; /* degrees, 211 only */
    char name[64];   /* font name (211) or bitmap file name (212), zero-terminated */
} TablePointObject;

typedef struct TableLineObject { /* 202 */
    uint8_t kind;
    uint8_t reserved1[7];
    double x1, y1, x2, y2;
    TablePen pen;
} TableLineObject;

typedef struct TablePolylineObject { /* 204 */
    uint8_t kind;
    uint8_t reserved1[7];
    int32_t count;
    uint32_t flags; /* bit 0: smooth */
    TablePen pen;
    double *points;
} TablePolylineObject;

typedef struct TableMultiPolylineObject { /* 210 */
    uint8_t kind;
    uint8_t reserved1[7];
    uint16_t sectionCount;
    uint16_t reserved10;
    uint32_t flags; /* bit 0: smooth */
    TablePen pen;
    uint8_t reserved32[16];
    TablePart *sections;
} TableMultiPolylineObject;

typedef struct TableRegionObject { /* 205 */
    uint8_t kind;
    uint8_t reserved1[7];
    int16_t ringCount;
    uint16_t reserved10;
    TablePen pen;
    TableBrush brush;
    uint8_t brushTransparent; /* 1: the background of a hatch is not drawn */
    uint8_t reserved41[7];
    double labelX, labelY;
    TablePart *rings;
} TableRegionObject;

typedef struct TableCornerObject { /* 207, 209 */
    uint8_t kind;
    uint8_t reserved1[7];
    double xmin, ymin, xmax, ymax;
    TablePen pen;
    TableBrush brush;
    uint8_t brushTransparent;
    uint8_t reserved69[3];
} TableCornerObject;

typedef struct TableTextObject { /* 206 */
    uint8_t kind;
    uint8_t reserved1[7];
    double x, y;       /* the anchor point */
    double angle;      /* degrees, anticlockwise */
    double height;     /* height of the letters in coordinate units; 0 when not known */
    uint16_t anchor;   /* 1 to 9: where the point lies on the text, 5 its middle */
    uint16_t fontStyle;
    uint16_t fontSize; /* points */
    uint16_t reserved46;
    int32_t foreColour;
    int32_t backColour; /* -1: no background */
    char fontName[32];  /* zero-terminated */
    const char *text;   /* zero-terminated, no control characters */
} TableTextObject;

/* A map object (152 bytes). TableReadRow fills it and sets `owned` to 0: the arrays belong
 * to the table handle and stay valid until the handle is closed. TableAppendRow and
 * TableWriteRow only read the caller's arrays. */
typedef struct TableObject {
    union {
        uint8_t kind;
        TablePointObject point;
        TableLineObject line;
        TablePolylineObject polyline;
        TableMultiPolylineObject multiPolyline;
        TableRegionObject region;
        TableCornerObject corners;
        TableTextObject text;
        uint8_t bytes[144];
    };
    int32_t owned;
    int32_t reserved148;
} TableObject;

/* Failure codes of TableLastError. 1342 and 1934 are the two a caller answers by having the
 * host write a native copy of the table. */
enum TableErrorCode {
    kTableOk = 0,
    kTableBadArgument = 1,       /* null pointer, bad mode, bad column list */
    kTableBadHandle = 2,         /* not a handle of an open table */
    kTableNotFound = 3,          /* the .tab or one of its files does not exist */
    kTableReadFailed = 4,        /* a file cannot be read */
    kTableWriteFailed = 5,       /* a file cannot be written (disk full, no permission) */
    kTableDamagedDefinition = 6, /* the .tab is damaged or truncated */
    kTableDamagedMap = 7,        /* the .map is damaged or truncated */
    kTableDamagedRows = 8,       /* the .dat is damaged or truncated */
    kTableRowOutOfRange = 9,
    kTableReadOnly = 10,           /* a write through a handle opened for reading */
    kTableNotMappable = 11,        /* a map object or system for a table without map objects */
    kTableBadObject = 12,          /* an object that cannot be stored (kind, counts, values) */
    kTableBadValue = 13,           /* a value that does not fit its column */
    kTableRowTooLong = 14,         /* the row text does not fit the caller's buffer */
    kTableBadCoordSys = 15,        /* a record or clause that describes no usable system */
    kTableNoReprojection = 16,     /* no conversion exists between the two systems */
    kTableReprojectionFailed = 17, /* a coordinate could not be converted */
    kTableUnknownDatum = 18,       /* a datum number without values */
    kTableDropFailed = 19,         /* a file of the table could not be deleted */
    kTableBusy = 20,               /* the table is open for writing through another handle */
    kTableOutOfMemory = 21,
    kTableNotNative = 1342,         /* the .tab describes a table kept in another form */
    kTableUnsupportedContent = 1934 /* objects or a version this library does not read */
};

/* Starts the library; returns nonzero. Calls nest; nothing else depends on them. */
int16_t TableLibraryInit(uint32_t value);
/* Ends one start; returns nonzero. Open tables stay open. */
int16_t TableLibraryTerm(void);

/* Opens a table by the path of its .tab (another extension is replaced by ".tab").
 * mode: kTableModeRead or kTableModeReadWrite. The whole table is checked on open: damaged
 * files fail here, never later. */
TableHandle TableOpen(const char *path, int32_t mode);
/* Writes pending changes (each file replaced whole, never half-written) and closes the
 * handle. Returns nonzero when everything was written. */
int16_t TableClose(TableHandle handle);
/* The code of this thread's last failure (TableErrorCode). */
int32_t TableLastError(void);

/* Column count, also stored in *count (may be null). 0 on failure. */
int32_t TableColumnCount(TableHandle handle, int32_t *count);
/* Fills one descriptor per column. */
int16_t TableColumnInfo(TableHandle handle, ColumnDescriptor *columns);
/* The table's own system, as the clause parser gives it. A table without map objects
 * reports a NonEarth record in metres with zero bounds and returns 0. */
int16_t TableCoordSys(TableHandle handle, CoordStruct *cs);
/* Row count, also stored in *rows (may be null); -1 on failure. */
int32_t TableRowCount(TableHandle handle, int32_t *rows);

/* Reads a row: its values as an MIAttrStr (fields separated by TAB; character values in
 * double quotes; a TAB inside a value reads as a blank) into a buffer of kMIAttrStrSize bytes,
 * and/or its object (kind 200 when it has none), in the read system (TableSetReadCoordSys).
 * Either pointer may be null. A row text that does not fit fails with kTableRowTooLong. */
int16_t TableReadRow(TableHandle handle, int32_t row, char *attributes, TableObject *object);
/* The same with the buffer's size given. */
int16_t TableReadRowSized(TableHandle handle, int32_t row, char *attributes, int32_t size,
                          TableObject *object);
/* Replaces a row's values from an MIAttrStr (a field in double quotes loses them; missing
 * fields are empty, fields beyond the last column are ignored) and, when object is not null,
 * its object (given in the write system). */
int16_t TableWriteRow(TableHandle handle, int32_t row, const char *attributes,
                      const TableObject *object);

/* Creates a new, empty table (replacing the files of a table of that name that is not
 * open) with the given columns, mappable in the given system when cs is not null.
 * The handle is open for reading and writing. */
TableHandle TableCreate(const char *path, const ColumnDescriptor *columns, int32_t count,
                        const CoordStruct *cs, int32_t option);
/* Appends a row: values as in TableWriteRow (null: all empty), object or null (none).
 * rowCounter is the caller's and is neither read nor written. */
int16_t TableAppendRow(TableHandle handle, const char *attributes, const TableObject *object,
                       int32_t *rowCounter);

/* Later reads give objects in cs (null: the table's own system again). 0 when no conversion
 * exists from the table's system. */
int16_t TableSetReadCoordSys(TableHandle handle, const CoordStruct *cs);
/* Objects read, written and appended through this handle are in cs from now on. */
int16_t TableSetCoordSys(TableHandle handle, const CoordStruct *cs);
/* Closes the table and deletes its files (.tab, .dat, .map, .id, .ind). */
int16_t TableDrop(TableHandle handle);

/* Fills the block of a numbered datum. A number without values gives the kDatumNoValues
 * block (see coord_struct.h) and 0. */
int16_t DatumParameters(int16_t datum, DatumBlock *block);
/* Fills cs->completion from the other fields (zeros for types 0 and 1). 0 when the
 * projection type is outside 0 to 27. */
int16_t CompleteCoordStruct(CoordStruct *cs);

/* Converts n points (x, y pairs of f64) in place from one system to another. */
int16_t TableReprojectPoints(const CoordStruct *from, const CoordStruct *to, int32_t n, double *xy);
/* Converts n points in place exactly as a table made in `from`, its points appended and read
 * back in `to`, would give them, without the table: kTableBadCoordSys for a system no table
 * can be made in, kTableBadObject (nothing converted) for a point that is not finite, the
 * codes of TableSetReadCoordSys, and kTableReprojectionFailed when a point cannot be
 * converted (the points before it are converted, it and those after it are left as they
 * were). Both entry points keep the last few pairs of systems ready, per thread. */
int16_t TableConvertPointsAsRead(const CoordStruct *from, const CoordStruct *to, int32_t n,
                                 double *xy);
/* The PROJ definition this library builds for a system, zero-terminated into text of
 * size bytes. 0 when the system has none (NonEarth, unknown datum) or it does not fit. */
int16_t TableProjDefinition(const CoordStruct *cs, char *text, int32_t size);

/* Function types for callers that bind by number. */
typedef int16_t (*TableLibraryInitFn)(uint32_t);
typedef int16_t (*TableLibraryTermFn)(void);
typedef TableHandle (*TableOpenFn)(const char *, int32_t);
typedef int16_t (*TableCloseFn)(TableHandle);
typedef int32_t (*TableLastErrorFn)(void);
typedef int32_t (*TableColumnCountFn)(TableHandle, int32_t *);
typedef int16_t (*TableColumnInfoFn)(TableHandle, ColumnDescriptor *);
typedef int16_t (*TableCoordSysFn)(TableHandle, CoordStruct *);
typedef int32_t (*TableRowCountFn)(TableHandle, int32_t *);
typedef int16_t (*TableReadRowFn)(TableHandle, int32_t, char *, TableObject *);
typedef int16_t (*TableReadRowSizedFn)(TableHandle, int32_t, char *, int32_t, TableObject *);
typedef int16_t (*TableWriteRowFn)(TableHandle, int32_t, const char *, const TableObject *);
typedef TableHandle (*TableCreateFn)(const char *, const ColumnDescriptor *, int32_t,
                                     const CoordStruct *, int32_t);
typedef int16_t (*TableAppendRowFn)(TableHandle, const char *, const TableObject *, int32_t *);
typedef int16_t (*TableSetReadCoordSysFn)(TableHandle, const CoordStruct *);
typedef int16_t (*TableSetCoordSysFn)(TableHandle, const CoordStruct *);
typedef int16_t (*TableDropFn)(TableHandle);
typedef int16_t (*DatumParametersFn)(int16_t, DatumBlock *);
typedef int16_t (*CompleteCoordStructFn)(CoordStruct *);
typedef int16_t (*TableReprojectPointsFn)(const CoordStruct *, const CoordStruct *, int32_t,
                                          double *);
typedef int16_t (*TableProjDefinitionFn)(const CoordStruct *, char *, int32_t);
typedef int16_t (*TableConvertPointsAsReadFn)(const CoordStruct *, const CoordStruct *, int32_t,
                                              double *);

#ifdef __cplusplus
}
static_assert(sizeof(ColumnDescriptor) == 38);
static_assert(sizeof(TablePen) == 16);
static_assert(sizeof(TablePart) == 16);
static_assert(sizeof(TableObject) == 152);
static_assert(offsetof(TableObject, owned) == 144);
static_assert(offsetof(TableTextObject, fontName) == 56 && offsetof(TableTextObject, text) == 88);
static_assert(offsetof(TablePointObject, x) == 8 && offsetof(TablePointObject, y) == 16);
static_assert(offsetof(TablePointObject, shape) == 24 && offsetof(TablePointObject, colour) == 28);
static_assert(offsetof(TablePointObject, size) == 32);
static_assert(offsetof(TableLineObject, x1) == 8 && offsetof(TableLineObject, y2) == 32);
static_assert(offsetof(TablePolylineObject, count) == 8);
static_assert(offsetof(TablePolylineObject, flags) == 12);
static_assert(offsetof(TablePolylineObject, pen) == 16);
static_assert(offsetof(TablePolylineObject, points) == 32);
static_assert(offsetof(TableMultiPolylineObject, sectionCount) == 8);
static_assert(offsetof(TableMultiPolylineObject, sections) == 48);
static_assert(offsetof(TableRegionObject, ringCount) == 8);
static_assert(offsetof(TableRegionObject, pen) == 12);
static_assert(offsetof(TableRegionObject, brush) == 28);
static_assert(offsetof(TableRegionObject, brushTransparent) == 40);
static_assert(offsetof(TableRegionObject, labelX) == 48);
static_assert(offsetof(TableRegionObject, rings) == 64);
static_assert(offsetof(TableCornerObject, xmax) == 24 && offsetof(TableCornerObject, ymax) == 32);
static_assert(offsetof(TableCornerObject, pen) == 40);
static_assert(offsetof(TableCornerObject, brush) == 56);
static_assert(offsetof(TableCornerObject, brushTransparent) == 68);
#endif

#endif
