// The plain result numbers of the library (see ovaffinity.h) and the ones raised inside and
// reported under a wrapping number; the message file holds their texts under the same
// numbers. A failure inside is raised as an AffinityError and caught at the export.
#pragma once
#include <cstdint>
#include <new>

namespace affinity {

enum AffinityErrorCode : int32_t {
    kOk = 0,
    kCancelled = 256,
    kTempNotMade = 258,
    kTempShort = 259,
    kTableNotCreated = 497,
    kTooFewGrids = 901,
    kTempNotPositioned = 904,
    kTempNotDeleted = 905,
    kNoOverlap = 906,
    kOtherCoordSys = 907,
    kOtherUnits = 908,
    kNoVariance = 911,
    kNoTerms = 913,
    kNoValidCell = 915,
    kNoPairWeight = 916,
    kBadRange = 917,
    kStackFailed = 918,
    kFeaturesFailed = 919,
    kLoadFailed = 920,
    kEmptyClass = 923,
    kGridNotCreated = 924,
    kBrokenRegion = 925,
    kRegionTooSmall = 926,
    kRegionsOverlap = 927,
    kTableNotOpened = 928,
    kNoColumn = 929,
    kRegionsNotRead = 930,
    kCodeNotFound = 933,
    kOneClass = 934,
    kOneRow = 935,
};

struct AffinityError {
    int32_t code;
};

[[noreturn]] inline void Raise(int32_t code) {
    throw AffinityError{code};
}

// Runs a step; whatever it raises, a cancel and exhausted memory included, comes out as
// `wrapping`.
template <class Step> void Wrapped(int32_t wrapping, Step &&step) {
    try {
        step();
    } catch (const AffinityError &) {
        Raise(wrapping);
    } catch (const std::bad_alloc &) {
        Raise(wrapping);
    }
}

} // namespace affinity
