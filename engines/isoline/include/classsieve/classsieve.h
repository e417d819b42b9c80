/* ClassSieve: removes small spots from a classified grid. A spot is an 8-connected group of
 * cells of one class together with everything its outer outline encloses; a spot of at most
 * areaCells cells takes the class that dominates the ring of cells around it, when that class
 * holds more than uniformityPercent of the ring. The result is a new classified grid with the
 * source's dictionary.
 *
 * Results are plain numbers: 0 done; 256 cancelled through progress; 258 (ApplyFilter) the
 * grid does not open; 5000 the grid cannot be read (no open classified grid of 1- or 2-byte
 * cells, a 2-byte grid holding an index above 32767, memory) or the output cannot be written
 * (the output grid is then cancelled). Nothing is thrown across an export. One filter runs at
 * a time per process. */
#ifndef OV_CLASSSIEVE_H
#define OV_CLASSSIEVE_H

#include <stdint.h>

#include "bvcells/grid_records.h"

#define CLASSSIEVE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* The macro programs' parameter record, packed, owned by the caller. */
#pragma pack(push, 1)
typedef struct FilterParameters {
    int32_t areaCells;         /* the largest spot (in cells) that may be removed */
    double uniformityPercent;  /* share (0 to 100) of the ring the dominant class must exceed */
} FilterParameters;
#pragma pack(pop)

/* Macro programs' progress: percent and the pass's text; 0 cancels. */
typedef int32_t (*FilterProgressFn)(int32_t percent, const char *text);

/* grid: an open classified grid (it stays open and unchanged). outName: the output table
 * path with a three-character extension; the grid file goes beside it. progress gets 0..100
 * of each pass, progressText "Making Filtering" between them; a 0 answer cancels. */
CLASSSIEVE_API int32_t ovClassSieve(const GridHeader *grid, const char *outName, int32_t areaCells,
                                    double uniformityPercent, ProgressCallback progress,
                                    ProgressTextCallback progressText);
typedef int32_t (*ovClassSieveFn)(const GridHeader *grid, const char *outName, int32_t areaCells,
                                  double uniformityPercent, ProgressCallback progress,
                                  ProgressTextCallback progressText);

/* Opens gridName itself (and closes it again); progress may be null and receives the texts
 * "Find Distribution of Classes" and "Filtering Best Server Grid". */
CLASSSIEVE_API int32_t ApplyFilter(const char *gridName, const char *outName,
                                   FilterParameters *params, FilterProgressFn progress);

/* The modal dialog "GRC Filtering Parameters " over the record: OK copies both values back,
 * Cancel leaves it as it was. */
CLASSSIEVE_API void SetFilterParameters(FilterParameters *params);

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(FilterParameters) == 12, "FilterParameters is a 12-byte packed record");
#endif

#endif
