// The kriging parameters: KrigControl, the flat record a caller fills, and KrigParm, the
// object the kriging engine works with, which begins with the same fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ovnumerics/export.h"
#include "ovnumerics/points.h"
#include "ovnumerics/table.h"

extern "C" {

#pragma pack(push, 4)
typedef struct KrigControl {
    int32_t mode;        // 0 kriging; 2 the drift alone
    int32_t word2;       // 2; read by no kriging code
    int32_t method;      // 0 simple, 1 ordinary, 2 universal kriging
    int32_t block;       // 1: block kriging
    int32_t word5;       // 0
    int32_t driftSwitch; // 1: the drift flags are used (set for universal kriging)
    float radius[2];     // search radius; the second belongs to a second variable
    float mean[2];       // the mean of simple kriging
    int32_t minPoints[2];
    int32_t maxPoints[2];
    int32_t xBlock[2]; // block points across a cell
    int32_t yBlock[2];
    int32_t drift[5]; // a10 (x), a01 (y), a11 (xy), a20 (x*x), a02 (y*y); 1 = used
    int32_t fromData; // 1: radius and mean from the data (KrigParm::Init)
} KrigControl;
#pragma pack(pop)

} // extern "C"

static_assert(sizeof(KrigControl) == 96);
static_assert(offsetof(KrigControl, radius) == 24);
static_assert(offsetof(KrigControl, mean) == 32);
static_assert(offsetof(KrigControl, minPoints) == 40);
static_assert(offsetof(KrigControl, xBlock) == 56);
static_assert(offsetof(KrigControl, drift) == 72);
static_assert(offsetof(KrigControl, fromData) == 92);

class OV_NUMERICS_API KrigParm {
public:
    int32_t mode = 0;
    int32_t word2 = 2;
    int32_t method = 1;
    int32_t block = 0;
    int32_t word5 = 0;
    int32_t driftSwitch = 0;
    float radius[2] = {1e8f, 1e8f};
    float mean[2] = {0, 0};
    int32_t minPoints[2] = {3, 3};
    int32_t maxPoints[2] = {10, 10};
    int32_t xBlock[2] = {1, 1};
    int32_t yBlock[2] = {1, 1};
    uint8_t flag = 0;
    // The solver's working values: the covariance ceiling, the block-to-block term and the
    // number of nodes solved by the last run. Only the kriging engine sets them.
    double cMax = 0;
    double blockTerm = 0;
    int32_t solvedNodes = 0;
    int32_t drift[5]; // not set by the constructor
    int32_t words[2] = {0, 0};

    KrigParm() = default;
    KrigParm(const KrigParm &) = default;
    KrigParm &operator=(const KrigParm &) = default;
    ~KrigParm() = default;

    // Both radii = ((xmax - xmin) + (ymax - ymin)) / 4 of data's grid frame; both means =
    // the mean of data's values that differ from its blank (0 when none does).
    void Init(T_point_data &data);
    // Fields 1 to 18 and the five drift flags of the control; its fromData and the working
    // fields are left alone. A null control changes nothing.
    KrigParm &operator=(const KrigControl *control);
};

// The control's defaults for the points of table (see KrigControl). A table without points
// gives radius 0; the mean is 0 when no value differs from the table's blank. Null
// arguments are ignored.
extern "C" OV_NUMERICS_API void SetKrigControl(KrigControl *control, TTable *table);
