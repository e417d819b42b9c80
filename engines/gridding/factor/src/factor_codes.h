// The plain result numbers of the library's exports (see ovfactor.h), not ApiErrorCode
// values; the message file holds their texts under the same numbers.
#pragma once
#include <cstdint>

namespace factor {

enum FactorErrorCode : int32_t {
    kOk = 0,
    kTableNotCreated = 497,
    kTooFewGrids = 911,
    kWorkFileNotMade = 912,
    kWorkFileNotPositioned = 913,
    kNoVariance = 914,
    kWorkFileNotDeleted = 915,
    kNoOverlap = 916,
    kOtherCoordSys = 917,
    kOtherUnits = 918,
    kRectOutside = 919,
    kNegativeCount = 920,
    kBadPercentage = 921,
    kBadComponents = 922,
    kBadCutOff = 923,
    kCorrelationTableNotOpened = 924,
    kBadRange = 925,
};

} // namespace factor
