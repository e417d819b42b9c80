/* TTable: scattered points as parallel arrays, the form in which the geostatistics libraries
 * take the points of a PointFile. The caller owns the record; ArrangeData allocates the three
 * arrays and DeleteTable frees them. */
#pragma once
#include <stdint.h>

#include "ovnumerics/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TTable {
    double *x;        /* count x coordinates */
    double *y;        /* count y coordinates */
    float *z;         /* count values */
    int32_t reserved; /* 0 */
    char **names;     /* count point names, or null when the points have none */
    int32_t count;
    float blank; /* the value that marks a missing reading; -999999.0 from ArrangeData */
    char *title; /* text for a grid title, or null */
} TTable;

/* The blank value ArrangeData gives a table. */
#define OV_TABLE_BLANK (-999999.0f)

/* Fills `table` from the PointFile `pointFile`; `header` receives the file's 698-byte header
 * (it may be null when the caller does not want it). The arrays hold the records in file
 * order; with no points they are null. Results:
 *   0          the table is filled;
 *   0x20000102 the file cannot be opened;
 *   0x20000103 the header or a record cannot be read (the file is shorter than its count),
 *              or a record is damaged: x, y or z no finite number, or outside the header's
 *              extents;
 *   0x20000104 the header does not begin with "DOZE." or gives a negative count;
 *   0x2006E105 the read buffer cannot be allocated;
 *   -1         the table's arrays cannot be allocated, or `table` is null.
 * On any result but 0 the table's arrays are null and nothing is left allocated; the header
 * buffer holds what was read before the failure. */
OV_NUMERICS_API int32_t ArrangeData(const char *pointFile, char *header, TTable *table);

/* Frees x, y and z (names and title stay the caller's) and nulls them; null arrays and a null
 * table are accepted. */
OV_NUMERICS_API void DeleteTable(TTable *table);

#ifdef __cplusplus
}
#endif
