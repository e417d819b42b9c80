/* ovestimate: kriging of a PointFile into an estimate grid and a variance grid.
 *
 * Result codes of ovKriging (also left as the thread's last error):
 *   0           both grids and their .tab companions are written;
 *   the codes of ArrangeData (ovnumerics/table.h) for a point file that cannot be read;
 *   0x20000183  the cell size is not above 0 or exceeds half the diagonal D of the points;
 *   0x20000184  the search radius is not above 0 or exceeds D;
 *   0x20000185  any other argument or the model is invalid;
 *   256         cancelled through the callback, out of memory, or more than 100 block points;
 *   and the grid library's codes for grids it cannot create, write or finish.
 * ovKrigingStdCall is the same function. */
#pragma once
#include <stdint.h>

#include "bvterra/point_file.h"
#include "ovlag/ovlag.h"
#include "ovnumerics/krig_params.h"
#include "ovnumerics/net.h"
#include "ovnumerics/points.h"
#include "ovnumerics/table.h"

#define OVESTIMATE_API __attribute__((visibility("default")))

extern "C" {

/* The estimate grid goes to outTab, the variance grid to varianceTab (extensions become
 * ".grd" and ".tab"). drift: five flags, a10 (x), a01 (y), a11 (xy), a20 (x*x), a02 (y*y),
 * used by method 2. progress may be null. */
OVESTIMATE_API ApiErrorCode ovKriging(const char *pointFile, const char *outTab,
                                      const char *varianceTab, int32_t method, int32_t blockKriging,
                                      int32_t xBlock, int32_t yBlock, double searchRadius,
                                      double mean, int32_t minPoints, int32_t maxPoints,
                                      const int32_t *drift, double cellSize, OVD_Trans *model,
                                      ProgressCallback progress);
OVESTIMATE_API ApiErrorCode ovKrigingStdCall(const char *pointFile, const char *outTab,
                                             const char *varianceTab, int32_t method,
                                             int32_t blockKriging, int32_t xBlock, int32_t yBlock,
                                             double searchRadius, double mean, int32_t minPoints,
                                             int32_t maxPoints, const int32_t *drift,
                                             double cellSize, OVD_Trans *model,
                                             ProgressCallback progress);
typedef ApiErrorCode (*ovKrigingFn)(const char *, const char *, const char *, int32_t, int32_t,
                                    int32_t, int32_t, double, double, int32_t, int32_t,
                                    const int32_t *, double, OVD_Trans *, ProgressCallback);

} /* extern "C" */

/* The variance grid of a kriging run and the statistics of the estimates of the simple and
 * ordinary system: their mean and population variance. Copies share the rows. */
class OVESTIMATE_API Deviation : public T_net_parm {
public:
    float meanValue = 0;
    float variance = 0;

    Deviation() = default;
    Deviation(const Deviation &other) : T_net_parm(other) {
        meanValue = other.meanValue;
        variance = other.variance;
    }
    Deviation &operator=(const Deviation &other) {
        T_net_parm::operator=(other);
        meanValue = other.meanValue;
        variance = other.variance;
        return *this;
    }
};

/* The block a kriging run hangs on the point data's grid: the parameters in force (the
 * caller's) and the variance grid. */
class OVESTIMATE_API T_net_Krig : public T_net_orig {
public:
    KrigParm *parm = nullptr;
    Deviation deviation;

    T_net_Krig() = default;
    explicit T_net_Krig(KrigParm *p) : parm(p) {}
    T_net_Krig(const T_net_Krig &other) : T_net_orig(other), parm(other.parm) {
        deviation = other.deviation;
    }
    T_net_Krig &operator=(const T_net_Krig &other) {
        parm = other.parm;
        deviation = other.deviation;
        return *this;
    }
};

/* Kriging of data, whose grid frame is set and whose attached block is a T_net_Krig, with
 * model. On 0 the data's rows hold the estimate (clamped into the points' value range) and
 * the deviation the variance, both with the first row at the largest y. -1 when cancelled,
 * out of memory or with more than 100 block points; 0x20000185 for an unknown method. */
OVESTIMATE_API int CallKriging(T_point_data &data, const VariogramModel &model,
                               ProgressCallback progress);
/* Kriging of a table into the frame of net; writes no file. On 0 net's z receives the
 * estimate rows and its second layer the variance rows, with the estimate's z range: the
 * caller frees each row and both tables. */
OVESTIMATE_API int CallKriging(TTable *table, KrigControl *control, TNet *net, OVData *model,
                               ProgressCallback progress);
/* The same, then both grids through SaveToOVgrd. On 0 net's second layer holds the variance
 * rows, the caller's to free; the estimate rows are freed. */
OVESTIMATE_API int CallKrigingOV(TTable *table, KrigControl *control, TNet *net, OVData *model,
                                 ProgressCallback progress, PointFileHeader *header,
                                 const char *outTab, const char *varianceTab);
/* Writes the estimate (net's z) and the variance (its second layer) as two numeric grids,
 * with the kriging metadata in the estimate's .tab. 0, -1 for non-square cells, or the grid
 * library's code; nothing unfinished is left on disk. */
OVESTIMATE_API int SaveToOVgrd(TNet *net, PointFileHeader *header, float varianceMin,
                               float varianceMax, const char *outTab, const char *varianceTab,
                               KrigParm *parm, VariogramModel *model);
