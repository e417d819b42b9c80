// The engine's result codes. The polyline tracer and the band tracer fail at the same places
// with different extended values, so each has its own set.
#pragma once
#include "bvcells/api_error.h"

#include "ovwin/last_error.h"

namespace isoline {

inline ApiErrorCode Fail(ApiErrorCode code) {
    if (code)
        win::SetLastError(code);
    return code;
}

constexpr ApiErrorCode kCancelled = 0x28000100u;
constexpr ApiErrorCode kLevelArrayMemory = 0x20000105u;

// (TableLastError() << 12) | 0x20000191.
ApiErrorCode TableFailure();

struct TracerCodes {
    ApiErrorCode gridOpen;        // the grid file does not open
    ApiErrorCode notGrid;         // no numeric grid of 2- or 4-byte codes
    ApiErrorCode gridMemory;      // the node grid or the row buffer
    ApiErrorCode scratchName;     // no ScratchFile name
    ApiErrorCode pyramidLevels;   // the pyramid's level list
    ApiErrorCode pyramidBlocks;   // the pyramid's block array
    ApiErrorCode storeMemory;     // the stores
    ApiErrorCode tooManyGrowths;  // more than 20 store enlargements
    ApiErrorCode storeMaximum;    // a store would exceed its maximum
    ApiErrorCode pointGrowMemory; // the enlarged point store
    ApiErrorCode lineGrowMemory;  // the enlarged line store
    ApiErrorCode scratchOpen;     // the ScratchFile does not open
};

constexpr TracerCodes kPolylineCodes = {
    0x20323102u, 0x20338104u, 0x2032D105u, 0x20335108u, 0x2032E105u, 0x2032F105u,
    0x2032A105u, 0x203361DFu, 0x203371DFu, 0x2032B105u, 0x2032C105u, 0x20322102u,
};

constexpr TracerCodes kBandCodes = {
    0x202BF102u, 0x202D4104u, 0x202C9105u, 0x202D1108u, 0x202CA105u, 0x202CB105u,
    0x202C6105u, 0x202D21DFu, 0x202D31DFu, 0x202C7105u, 0x202C8105u, 0x202BE102u,
};

// The band tracer's own files.
constexpr ApiErrorCode kBandFileCreate = 0x202BD102u; // no band file, or it does not open
constexpr ApiErrorCode kBandFileAppend = 0x202BF102u; // the band file does not open to append
constexpr ApiErrorCode kBandFileReopen = 0x2012F102u; // it does not reopen for the counts

// The nesting stage.
constexpr ApiErrorCode kSortScratchName = 0x20A29108u;
constexpr ApiErrorCode kSortBandOpen = 0x20A2A102u;
constexpr ApiErrorCode kSortScratchOpen = 0x20A2B102u;
constexpr ApiErrorCode kSortStoreMemory = 0x20A32105u;
constexpr ApiErrorCode kSortChainMemory = 0x20A33105u;
constexpr ApiErrorCode kSortChainGrowMemory = 0x20A34105u;
constexpr ApiErrorCode kSortPointMemory = 0x20A35105u;
constexpr ApiErrorCode kSortRingGrowMemory = 0x20A36105u;
constexpr ApiErrorCode kSortNoLevel = 0x20A471DFu;
constexpr ApiErrorCode kSortFlatRing = 0x20A481DFu;
constexpr ApiErrorCode kSortScratchUses = 0x20A491DFu;
constexpr ApiErrorCode kSortPointLimit = 0x20A4C1DFu;
constexpr ApiErrorCode kSortRingLimit = 0x20A4D1DFu;
constexpr ApiErrorCode kSortRingCapacity = 0x20A4E1DFu;
// A band file whose counts or lengths do not fit the file, or whose header is no header.
constexpr ApiErrorCode kSortDamaged = 0x20A4F1DFu;
constexpr ApiErrorCode kBandTooLarge = 0x2002814Au;      // more than 30000 points
constexpr ApiErrorCode kLargeBandTooLarge = 0x2002D14Au; // more than 1000000 points

} // namespace isoline
