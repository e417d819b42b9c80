/* ovfield: the point-gridding engine. Each export reads a PointFile (bvterra/point_file.h),
 * grids its points into a new 16-bit numeric grid whose .tab companion is `output`, adds the
 * method's metadata to that companion and returns 0 or an ApiErrorCode, which it also leaves
 * as the thread's last error. Nothing is thrown across an export.
 *
 * The library keeps one job in module storage: it runs one export at a time and is not
 * re-entrant. The only call out during a job is `progress` (may be null), called once per
 * changed percentage; a 0 answer cancels with 0x28000100.
 *
 * Shared result codes (the extended value names the failing step):
 *   0x20000102 / 0x20000103 / 0x20000104  point file not opened / not read (cut, a coordinate
 *                                        or value that is no finite number, a point outside
 *                                        the header's extents) / no "DOZE."
 *   0x2006E105                           no memory for the points
 *   0x20000183 / 0x20000184 / 0x20000185 cell size / search radius / other argument refused
 *   0x20066102 / 0x20083102              output cannot be created / closed
 *   0x20000155                           negative values in a Huff or location job
 *   0x2006F105 0x20070105 0x20071105 0x2007E105 0x2007A156 0x2007B1DF  search index
 *   0x20072105 0x20073105 0x20074105     work memory
 *   0x20069108 / 0x20069102 / 0x20069107 no temporary row file name / file / room for it
 *   0x20000109                           no room for the grid (asked before any row is computed)
 *   0x2007D1DF                           earth distance out of range
 *   0x2007F322                           no node received a value
 *   0x28000100                           cancelled
 *   134 / 135                            temporary row file not closed / not deleted
 * and the codes of the grid library's ovCreateGrid, ovWriteGRDRow and ovFinishGridCreate.
 *
 * Each export except ovLocationProfilerSum has a twin named ...StdCall: the same function. */
#pragma once
#include <stdint.h>

#include "bvcells/api_error.h"

#define OVFIELD_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* Inverse-distance weighting over up to 100 sectors. Ranges (diag: the diagonal of the point
 * file's extent): 0 < cellSize <= diag/2 (else 0x20000183); 0 < searchRadius <= 10 diag
 * (else 0x20000184); then 0x20000185 unless 1 <= exponent <= 10, cellSize <= displayRadius
 * <= diag/2, 0 <= orientation <= 360 (degrees, start of sector 0 counter-clockwise from +x),
 * 1 <= minPoints <= maxPoints <= 65535 (per sector), 1 <= sectors <= 100. A display radius
 * above the search radius becomes the search radius. radiusMultiplier below 1.01 becomes
 * 1.01; up to 100 the weighting radius is searchRadius x multiplier, above 100 it is
 * (multiplier - 100) x the farthest kept point, at most the search radius. */
OVFIELD_API ApiErrorCode ovInvDistWeighting(const char *pointFile, const char *output,
                                            double cellSize, double searchRadius, double exponent,
                                            double displayRadius, double orientation,
                                            double radiusMultiplier, int32_t minPoints,
                                            int32_t maxPoints, int32_t sectors,
                                            ProgressCallback progress);
OVFIELD_API ApiErrorCode ovInvDistWeightingStdCall(const char *pointFile, const char *output,
                                                   double cellSize, double searchRadius,
                                                   double exponent, double displayRadius,
                                                   double orientation, double radiusMultiplier,
                                                   int32_t minPoints, int32_t maxPoints,
                                                   int32_t sectors, ProgressCallback progress);
typedef ApiErrorCode (*ovInvDistWeightingFn)(const char *, const char *, double, double, double,
                                             double, double, double, int32_t, int32_t, int32_t,
                                             ProgressCallback);

/* Rectangular interpolation: the nearest point of each quadrant within the search radius,
 * blended across their quadrilateral; a node lacking one quadrant is null. Cell size and
 * search radius as for ovInvDistWeighting. */
OVFIELD_API ApiErrorCode ovRectangularInterpolation(const char *pointFile, const char *output,
                                                    double cellSize, double searchRadius,
                                                    ProgressCallback progress);
OVFIELD_API ApiErrorCode ovRectangularInterpolationStdCall(const char *pointFile,
                                                           const char *output, double cellSize,
                                                           double searchRadius,
                                                           ProgressCallback progress);
typedef ApiErrorCode (*ovRectangularInterpolationFn)(const char *, const char *, double, double,
                                                     ProgressCallback);

/* Huff model: the probability that a customer at each node patronises the most likely site
 * (site 0) or site n (1 to the number of points). Point values (attractiveness) must not be
 * negative (0x20000155). cellSize > 0 (else 0x20000183), searchRadius > 0 (else 0x20000184);
 * 0x20000185 unless 1 <= distanceExponent <= 10, displayRadius >= cellSize, metric 1 (straight
 * line) or 0 (Manhattan), attractivenessExponent >= 0, 0 <= site <= number of points. For
 * longitude/latitude sites the cell size is in degrees and the radii in metres. */
OVFIELD_API ApiErrorCode ovHuffModel(const char *pointFile, const char *output, double cellSize,
                                     double searchRadius, double distanceExponent,
                                     double displayRadius, int32_t metric,
                                     double attractivenessExponent, int32_t site,
                                     ProgressCallback progress);
OVFIELD_API ApiErrorCode ovHuffModelStdCall(const char *pointFile, const char *output,
                                            double cellSize, double searchRadius,
                                            double distanceExponent, double displayRadius,
                                            int32_t metric, double attractivenessExponent,
                                            int32_t site, ProgressCallback progress);
typedef ApiErrorCode (*ovHuffModelFn)(const char *, const char *, double, double, double, double,
                                      int32_t, double, int32_t, ProgressCallback);

/* Location profiler: the weighted mean distance from each node to the points within reach
 * (ovLocationProfiler) or the weighted sum of their values (ovLocationProfilerSum). Points
 * nearer than exclusionRadius are ignored; decay (A, B, S) and exclusion (C, D, G) curves
 * shape the weights, and S >= 0 switches both off. Point values must not be negative
 * (0x20000155). ovLocationProfiler refuses 0 < cellSize <= diag/2 unmet with 0x20000183 and,
 * with 0x20000185, 1 <= minPoints <= maxPoints <= 65535, metric other than 0 or 1, A, B, C or
 * D outside 0..1, S above 0 and G outside 0..99; ovLocationProfilerSum refuses only a cell
 * size that is not above 0. For longitude/latitude points the radii are metres. */
OVFIELD_API ApiErrorCode ovLocationProfiler(const char *pointFile, const char *output,
                                            double cellSize, double searchRadius,
                                            double displayRadius, int32_t minPoints,
                                            int32_t maxPoints, double exclusionRadius,
                                            int32_t metric, double decayA, double decayB,
                                            double decayS, double exclusionC, double exclusionD,
                                            double exclusionG, ProgressCallback progress);
OVFIELD_API ApiErrorCode ovLocationProfilerStdCall(
    const char *pointFile, const char *output, double cellSize, double searchRadius,
    double displayRadius, int32_t minPoints, int32_t maxPoints, double exclusionRadius,
    int32_t metric, double decayA, double decayB, double decayS, double exclusionC,
    double exclusionD, double exclusionG, ProgressCallback progress);
OVFIELD_API ApiErrorCode ovLocationProfilerSum(const char *pointFile, const char *output,
                                               double cellSize, double searchRadius,
                                               double displayRadius, int32_t minPoints,
                                               int32_t maxPoints, double exclusionRadius,
                                               int32_t metric, double decayA, double decayB,
                                               double decayS, double exclusionC, double exclusionD,
                                               double exclusionG, ProgressCallback progress);
typedef ApiErrorCode (*ovLocationProfilerFn)(const char *, const char *, double, double, double,
                                             int32_t, int32_t, double, int32_t, double, double,
                                             double, double, double, double, ProgressCallback);

/* Point density: the values of the points within `radius` summed under a kernel (kernel low
 * byte 0: quartic, else a power kernel with `exponent`) and divided by the area of the
 * search circle in the area unit (1 square mile, 2 square kilometre, 4 square foot, 5 acre,
 * 6 hectare, other square metre). maxPoints 0 sizes the store from the data. Only a cell size
 * that is not above 0 is refused (0x20000183). */
OVFIELD_API ApiErrorCode ovKernelSmoothing(const char *pointFile, const char *output,
                                           double cellSize, double radius, double exponent,
                                           int32_t minPoints, int32_t maxPoints, int32_t areaUnit,
                                           int32_t kernel, ProgressCallback progress);
OVFIELD_API ApiErrorCode ovKernelSmoothingStdCall(const char *pointFile, const char *output,
                                                  double cellSize, double radius, double exponent,
                                                  int32_t minPoints, int32_t maxPoints,
                                                  int32_t areaUnit, int32_t kernel,
                                                  ProgressCallback progress);
typedef ApiErrorCode (*ovKernelSmoothingFn)(const char *, const char *, double, double, double,
                                            int32_t, int32_t, int32_t, int32_t, ProgressCallback);

#ifdef __cplusplus
}
#endif
