/* ovsmooth: kernel smoothing and the custom point estimator. Each tool reads a PointFile
 * (bvterra/point_file.h), works node by node on the points selected around each node and
 * writes a new 16-bit numeric grid whose .tab companion is the output name with its extension
 * made ".tab". Results are 0, 256 (cancelled: nothing else set, no file left) or an
 * ApiErrorCode, also left as the thread's last error; nothing is thrown across an export.
 *
 *   0x20270103  the point file cannot be read (open, read, "DOZE.", a coordinate or value that
 *               is no finite number, a point outside the header's extents, memory)
 *   0x20000105  no memory for the selection buffer or a grid
 *   0x20000183  a cell size that is not above 0, or that gives more than 65535 columns or rows
 *   and the codes of the grid library's ovCreateGrid, ovWriteGRDRow and ovFinishGridCreate.
 *
 * Longitude/latitude point files (a CoordString whose second word is "Earth" with projection 1)
 * measure every distance of the call along the 6367444.65705 m sphere, in metres. */
#pragma once
#include <stdint.h>

#include "bvcells/api_error.h"

#define OVSMOOTH_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

/* One point selected around a location. */
typedef struct SelectedPoint {
    float distance;      /* from the location */
    float pilotDensity;  /* the first-pass estimate at the point (adaptive bandwidth) */
    float z;
    float bandwidthFactor; /* 1.0 after selection */
    int32_t pointNumber; /* position in the file, from 0 */
} SelectedPoint;

/* Kernels of ovKernelValue and ovKernelSmooth. */
enum KernelType {
    kKernelUnit = 0,
    kKernelGaussian = 1,
    kKernelTriangular = 2,
    kKernelEpanechnikov = 3,
    kKernelBiWeight = 4,
    kKernelTriWeight = 5,
};

/* The points around (x, y) into selected (room for pointCount records). mode 1: every point
 * closer than *radius, in file order, at least minimum of them; mode 0: the N nearest in
 * ascending distance (ties by file order), *radius becoming the N-th distance. The number
 * selected, or -1 (minimum 0; mode 0 with fewer points than N or N below the minimum; mode 1
 * with fewer than minimum). xy holds x, y pairs. */
OVSMOOTH_API int32_t ovSelectPoints(float x, float y, const float *xy, const float *z,
                                    uint32_t pointCount, float *radius, uint32_t minimum,
                                    uint32_t N, int32_t mode, SelectedPoint *selected);

/* The kernel estimate from selected records: the sum of K(e) z / f^2 over the records with
 * e = distance / (h f) <= 1, divided by (their number x areaTerm); -3.4028235e38 when none
 * contributes or the sum is not above 1e-35 (also for an unknown kernel). */
OVSMOOTH_API double ovKernelValue(int32_t kernel, float h, float areaTerm,
                                  const SelectedPoint *records, int32_t count);

/* Kernel smoothing into a grid normalised to 0 ... 1; with variance and bias grids, also
 * "<output>_Variance" and "<output>_Bias" beside it (without metadata). adaptiveExponent above
 * 0 adapts the bandwidth (clamped to 0 ... 1); mode 1 in-radius, 0 the N closest points;
 * useValues 0 counts every point as 1, else the absolute value of its z. */
OVSMOOTH_API ApiErrorCode ovKernelSmooth(const char *pointFile, const char *output,
                                         double cellSize, double radius, double adaptiveExponent,
                                         int32_t mode, int32_t minimumPoints, int32_t N,
                                         int32_t kernel, int32_t useValues, int32_t varianceGrid,
                                         int32_t biasGrid, ProgressCallback progress);

/* A statistic of the selected points' values at every node, written as computed: 0 sum,
 * 1 minimum, 2 average, 3 maximum, 4 count, 5 median (the value at position count / 2 in
 * ascending order); other numbers give 0. */
OVSMOOTH_API ApiErrorCode ovCustomEstimator(const char *pointFile, const char *output,
                                            double cellSize, double radius, int32_t mode,
                                            int32_t minimumPoints, int32_t N, int32_t statistic,
                                            ProgressCallback progress);

typedef int32_t (*ovSelectPointsFn)(float, float, const float *, const float *, uint32_t, float *,
                                    uint32_t, uint32_t, int32_t, SelectedPoint *);
typedef double (*ovKernelValueFn)(int32_t, float, float, const SelectedPoint *, int32_t);
typedef ApiErrorCode (*ovKernelSmoothFn)(const char *, const char *, double, double, double,
                                         int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                         int32_t, ProgressCallback);
typedef ApiErrorCode (*ovCustomEstimatorFn)(const char *, const char *, double, double, int32_t,
                                            int32_t, int32_t, int32_t, ProgressCallback);

#ifdef __cplusplus
}
static_assert(sizeof(SelectedPoint) == 20);
#endif
