// ovGetTriangles: point file in, TinFile out.
#pragma once
#include "ovfacet/ovfacet.h"

#include <string>

namespace facet {

ApiErrorCode GetTriangles(const std::string &pointFile, const std::string &tinFile, double maxSide,
                          double coincidentDistance, int32_t statistic, ProgressCallback callback);

} // namespace facet
