/* ovfactor: statistics of a stack of numeric grids. The grids are brought onto one lattice
 * (the smallest or largest cell size of the stack, over their common region cut to an
 * optional rectangle); the correlation matrix, the grouping of correlated grids, the
 * principal components and the significance of each grid are written as host tables through
 * the table library.
 *
 * Every export is cdecl, never throws and returns one of the plain result numbers below.
 * A non-null `progress` only switches progress on: the library opens, moves and closes the
 * spatial library's progress window itself and never calls the callback, so a run cannot be
 * cancelled. Nothing is kept between calls. Working files (resampled copies of grids whose
 * cell size differs) are made under free names in the first grid's folder and removed
 * before the export returns; no file that was there before is touched.
 *
 *   0    success
 *   497  a result table cannot be created
 *   911  fewer than 2 grids
 *   912  a working file cannot be created or opened
 *   913  positioning in a working file failed
 *   914  a grid has no variance over the cells valid in all grids
 *   915  a working file cannot be deleted
 *   916  the grids do not overlap
 *   917  the grids have different coordinate systems (blanks aside)
 *   918  the grids have different distance units
 *   919  the extent rectangle lies outside the grids' common region
 *   920  negative grid count
 *   921  variance percentage outside 0 ... 100
 *   922  component count negative or above the number of grids
 *   923  weight cut-off outside 0 ... 1
 *   924  the correlation table cannot be opened
 *   925  bad progress range (end below start, or either above 100)
 *   0x20000191 | (table error << 12)  the significance weights table cannot be read
 */
#pragma once
#include <stdint.h>

#include "bvcells/grid_records.h"

#define OVFACTOR_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* xmin, ymin, xmax, ymax in the grids' coordinate system (32 bytes; the same record in
 * ovaffinity.h). */
#ifndef OV_EXTENT_RECT_DEFINED
#define OV_EXTENT_RECT_DEFINED
typedef struct ExtentRect {
    double xmin, ymin, xmax, ymax;
} ExtentRect;
#endif

/* The Pearson correlation of every pair of grids over the cells where all have values, as
 * the table outTab: column "#" (text 21) with the grid names (file names without folder and
 * extension), then one float column per grid named like it; the diagonal is 1. cellRule 0
 * takes the smallest cell size of the stack, any other the largest. rect may be null. */
OVFACTOR_API int32_t ovCorrelationGRD(int32_t count, GridHeader **grids, const ExtentRect *rect,
                                      const char *outTab, int32_t cellRule, uint32_t start,
                                      uint32_t end, ProgressCallback progress);
typedef int32_t (*ovCorrelationGRDFn)(int32_t, GridHeader **, const ExtentRect *, const char *,
                                      int32_t, uint32_t, uint32_t, ProgressCallback);

/* Groups of mutually correlated grids from a correlation table: text columns "Group#1" ...
 * and "Non grouped", each listing its grids' names in the order they joined. Every pair
 * in a group has |r| at or above threshold. The input table is left as it was. */
OVFACTOR_API int32_t ovGroupGRD(const char *correlationTab, double threshold, const char *outTab);
typedef int32_t (*ovGroupGRDFn)(const char *, double, const char *);

/* Principal components of a correlation table. tables: [0] eigen table ("EVec#k" columns,
 * rows "elem#i" and "Eigen_Value"), [1] weights table (rows per grid), [2] variance table
 * (rows "Exp_Var" and "Cum_Var"), [3] the correlation table (written by
 * ovPrincipalComponents, read by ovFindPC); value columns "PC#k" in [1] and [2]. The kept
 * count is `components` when it differs from the grid count, else the fewest components
 * whose cumulative variance is above `percentage`. Weights of absolute value below cutOff
 * are written as 0 when cutOff is below 1. */
OVFACTOR_API int32_t ovFindPC(const char *correlationTab, char **tables, double percentage,
                              int32_t components, double cutOff, uint32_t start, uint32_t end,
                              ProgressCallback progress);
typedef int32_t (*ovFindPCFn)(const char *, char **, double, int32_t, double, uint32_t, uint32_t,
                              ProgressCallback);
OVFACTOR_API int32_t ovPrincipalComponents(int32_t count, GridHeader **grids,
                                           const ExtentRect *rect, char **tables,
                                           int32_t cellRule, double percentage,
                                           int32_t components, double cutOff, uint32_t start,
                                           uint32_t end, ProgressCallback progress);
typedef int32_t (*ovPrincipalComponentsFn)(int32_t, GridHeader **, const ExtentRect *, char **,
                                           int32_t, double, int32_t, double, uint32_t, uint32_t,
                                           ProgressCallback);

/* For each grid, the largest of its kept principal-component weights above `level` (the
 * components explaining 90 percent of the variance), written into values[i] only when it is
 * above the value there. The analysis runs on temporary tables, all removed afterwards. */
OVFACTOR_API int32_t ovGridSignificance(int32_t count, GridHeader **grids, double level,
                                        double *values, ProgressCallback progress);
typedef int32_t (*ovGridSignificanceFn)(int32_t, GridHeader **, double, double *,
                                        ProgressCallback);

#ifdef __cplusplus
}

/* No fields, no virtual operations; only its assignment is exported. */
class OVFACTOR_API COvfactor {
public:
    COvfactor &operator=(const COvfactor &other);

private:
    unsigned char byte_ = 0;
};
#endif
