// The hull table of a natural-neighbour run: the first ring of the interpolation area written
// as a small host table beside the AggregationFile, one region row "Hull", when the run is
// asked for it.
#pragma once
#include "natural_neighbour_run.h"

#include <cstdint>
#include <string>

namespace blend::nn {

constexpr uint32_t kHullTableCoordSys = 0x20000179; // its coordinate system cannot be converted
constexpr uint32_t kHullTableCreate = 0x207CE102;   // it cannot be made, or its system set
constexpr uint32_t kHullTableMemory = 0x20000105;   // no room for its object
constexpr uint32_t kHullTableWrite = 0x20000106;    // its row or its files cannot be written

// The AggregationFile's path without its extension, then "B.TAB": pts.BAG gives ptsB.TAB.
std::string HullTableName(const NaturalNeighbourRun &run);

// Writes the table `name` with one character column "Desc" (64) and one row "Hull" whose
// region is the closed ring of `count` normalised vertices at xy, in map units. The system is
// the head's CoordString, or a NonEarth one in metres bounded by the frame when the head has
// none. 0 or one of the codes above; a table that could not be completed is deleted.
uint32_t WriteHullTable(const NaturalNeighbourRun &run, const std::string &name, const double *xy,
                        int32_t count);

} // namespace blend::nn
