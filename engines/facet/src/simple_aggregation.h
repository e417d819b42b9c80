// ovSimpleAggregation: the merged points of a point file as a host table or a PointFile.
#pragma once
#include "ovfacet/ovfacet.h"

namespace facet {

ApiErrorCode SimpleAggregation(const char *pointFile, char *outName, double coincidentDistance,
                               int16_t statistic, int32_t outputKind, ProgressCallback callback);

} // namespace facet
