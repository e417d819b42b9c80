/* ovaffinity: supervised classification of a stack of numeric grids by potential functions.
 * The user's training regions (region objects of a host table with an integer class code in
 * one of its columns) give equal numbers of samples per class; one decision function per
 * class but the last is trained on products of Hermite polynomials of the cells' features,
 * and every cell of the window is classified by a cascade over those functions.
 *
 * Every export is cdecl, never throws and returns one of the plain result numbers below.
 * Every progress point p goes to the callback as callback(p); a 0 answer ends the job with
 * 256 (during the stack preparation 918, during the composite features 919), any other
 * answer is followed by a second call with the same p. Working files (the stack, the mask
 * and resampled copies) get new names in the first grid's folder and are removed before the
 * export returns; no file that was there before is touched.
 *
 *   0    success
 *   256  cancelled through the progress callback
 *   497  the coefficient table cannot be created
 *   901  fewer than 2 grids
 *   906  the grids do not overlap (ovCommonRegion)
 *   913  the term table cannot be built (degree 0 or 1, no feature, or too many terms)
 *   918  the stack of grids could not be prepared, or the coefficient table cannot be
 *        opened or does not fit the grids, degree, mode and class count
 *   919  the composite features could not be computed
 *   920  the stack of grids could not be loaded
 *   923  a class has no lattice point or no sample inside its regions
 *   924  the output grid cannot be created
 *   925  a point test failed (a broken region)
 *   926  a training region is less than one cell wide or high
 *   927  training regions of different classes overlap
 *   930  the training regions cannot be read
 *   933  a class code is missing from the class table (ovPotentialFunctionsArr: a sample's
 *        class lies outside 0 ... M-1)
 */
#pragma once
#include <stdint.h>

#include "bvcells/grid_records.h"

#define OVAFFINITY_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* xmin, ymin, xmax, ymax in the grids' coordinate system (32 bytes). */
#ifndef OV_EXTENT_RECT_DEFINED
#define OV_EXTENT_RECT_DEFINED
typedef struct ExtentRect {
    double xmin, ymin, xmax, ymax;
} ExtentRect;
#endif

/* Weighting modes. */
enum { OV_PF_STATISTICAL = 0, OV_PF_USER = 1, OV_PF_NONE = 2 };

/* Classifies the common lattice of the grids into the classified grid outGrc ("Class <code>"
 * per class in the order of its first region, with that region's brush colour, then
 * "Background"). classColumn counts from 1. weights (count values) are changed in place:
 * mode 0 makes them 1/N, modes 1 and 2 divide them by the sum of their absolute values.
 * degree: Hermite orders per feature (2 or more). rect (null: everything) limits the
 * classified cells. cellRule 0: the smallest cell size, else the largest. stats receives
 * M + 1 values: each class's share of the misclassified training samples, then the
 * percentage misclassified. */
OVAFFINITY_API int32_t ovPotentialFunctionsGRD(int32_t count, GridHeader **grids,
                                               const char *trainingTable, int32_t classColumn,
                                               double *weights, int32_t degree,
                                               const ExtentRect *rect, int32_t cellRule,
                                               int32_t mode, const char *outGrc, double *stats,
                                               ProgressCallback progress);
typedef int32_t (*ovPotentialFunctionsGRDFn)(int32_t, GridHeader **, const char *, int32_t,
                                             double *, int32_t, const ExtentRect *, int32_t,
                                             int32_t, const char *, double *, ProgressCallback);

/* Trains on `samples` feature vectors of `features` values with their classes (0 ... M-1)
 * and classifies `items` vectors into itemClasses; stats as above. 0, 256, 913, 923 (a
 * decision function has no sample of its class or a higher one) or 933. */
OVAFFINITY_API int32_t ovPotentialFunctionsArr(int32_t features, int32_t degree, int32_t classes,
                                               uint32_t samples, int32_t *sampleClasses,
                                               double **sampleFeatures, uint32_t items,
                                               double **itemFeatures, int32_t *itemClasses,
                                               double *stats, ProgressCallback progress);
typedef int32_t (*ovPotentialFunctionsArrFn)(int32_t, int32_t, int32_t, uint32_t, int32_t *,
                                             double **, uint32_t, double **, int32_t *, double *,
                                             ProgressCallback);

/* Trains as ovPotentialFunctionsGRD and writes the coefficients as the table
 * coefficientTable: float columns "Coeff#1" ... "Coeff#T", one row per decision function.
 * rect is accepted and not used. */
OVAFFINITY_API int32_t ovPotFuncCalcCoeff(int32_t count, GridHeader **grids,
                                          const char *trainingTable, int32_t classColumn,
                                          double *weights, int32_t degree, const ExtentRect *rect,
                                          int32_t cellRule, int32_t mode,
                                          const char *coefficientTable, ProgressCallback progress);
typedef int32_t (*ovPotFuncCalcCoeffFn)(int32_t, GridHeader **, const char *, int32_t, double *,
                                        int32_t, const ExtentRect *, int32_t, int32_t,
                                        const char *, ProgressCallback);

/* Classifies the grids with a coefficient table of ovPotFuncCalcCoeff into outGrc, labelled
 * "Class 1" ... "Class M" with classColours (red, green, blue of each class, then of
 * Background). unused is not read. */
OVAFFINITY_API int32_t ovPotFuncMakeClass(int32_t count, GridHeader **grids,
                                          const char *coefficientTable, const void *unused,
                                          double *weights, int32_t degree, const ExtentRect *rect,
                                          int32_t cellRule, int32_t mode, int32_t classes,
                                          const uint8_t *classColours, const char *outGrc,
                                          ProgressCallback progress);
typedef int32_t (*ovPotFuncMakeClassFn)(int32_t, GridHeader **, const char *, const void *,
                                        double *, int32_t, const ExtentRect *, int32_t, int32_t,
                                        int32_t, const uint8_t *, const char *, ProgressCallback);

/* The region the grids have in common (each reopened by its path): 0, or 906 when two do
 * not overlap. */
OVAFFINITY_API int32_t ovCommonRegion(int32_t count, GridHeader **grids, ExtentRect *out);
typedef int32_t (*ovCommonRegionFn)(int32_t, GridHeader **, ExtentRect *);

#ifdef __cplusplus
}
#endif
