// Comparing coordinate systems and converting points between them. bvterra does no map
// projection arithmetic of its own: the table library converts the points, giving the
// numbers a table of them in the source system gives when read in the target system.
#include "bvterra/bvterra.h"

#include "bvtables32.h"
#include "call_outs.h"
#include "coordsys_clause.h"
#include "file_services.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool SameSystem(const char *a, const char *b, bool withBounds) {
    CoordStruct first;
    CoordStruct second;
    ovCoordString2CoordStruct(a, &first);
    ovCoordString2CoordStruct(b, &second);
    if (!withBounds) {
        first.xmin = first.ymin = first.xmax = first.ymax = 0;
        second.xmin = second.ymin = second.xmax = second.ymax = 0;
    }
    return std::memcmp(&first, &second, sizeof first) == 0;
}

} // namespace

extern "C" {

BVTERRA_API int32_t ovDoCoordSysMatch(const char *a, const char *b) {
    return SameSystem(a, b, true) ? 1 : 0;
}

BVTERRA_API int32_t ovDoCoordSysMatchNoBounds(const char *a, const char *b) {
    return SameSystem(a, b, false) ? 1 : 0;
}

BVTERRA_API ApiErrorCode ovGetUnitsNumFromCoordSys(const char *coordSys, int32_t *code) {
    char units[32] = "";
    ovGetUnitsFromCoordSys(coordSys, units);
    std::string quoted = std::string("\"") + units + "\"";
    if (code)
        *code = ovcrs::UnitsCodeFromKeyword(quoted.c_str());
    return 0;
}

BVTERRA_API ApiErrorCode ovReProjectPoints(int32_t *count, double *points, const char *fromText,
                                           const char *toText, const CoordStruct *from,
                                           const CoordStruct *to) {
    if (!count || *count < 0 || (*count > 0 && !points) || (!fromText && !from) || (!toText && !to))
        return terra::Fail(OV_API_ERROR(OV_ERR_INVALID));
    CoordStruct system;
    if (fromText)
        ovCoordString2CoordStruct(fromText, &system);
    else
        system = *from;

    CoordStruct target;
    if (toText)
        ovCoordString2CoordStruct(toText, &target);
    else
        target = *to;
    // The numbers a table made in the source system gives back when read in the target
    // system; without a conversion the points would come back unchanged and look converted.
    if (!TableConvertPointsAsRead(&system, &target, *count, points))
        return terra::TableFailure();
    return 0;
}

} // extern "C"

BVTERRA_TWIN(DoCoordSysMatchNoBounds, ovDoCoordSysMatchNoBounds)
BVTERRA_TWIN(ovReProjectPointsStdCall, ovReProjectPoints)
