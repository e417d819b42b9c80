// Stage 8 of a natural-neighbour run: the natural-neighbour network of every point of the
// bucket file, built ring by ring from the boundary of the point set inwards and written,
// one finished ring at a time, into the seven network files (network_files.h).
//
// File indices follow the rings: 0 to 7 are the frame points, then the points of the boundary
// ring in ring order, then the next ring, and so on. Each ring point gets its closed
// neighbour list (IN), the circles of its cell (CENTRE), the cell's area (AREA) and, with
// method 2, its gradient (SLOPE).
#pragma once
#include "cell_polygons.h"
#include "natural_neighbour_run.h"
#include "network_files.h"

#include <cstdint>
#include <vector>

namespace blend::nn {

constexpr uint32_t kRingPointMemory = 0x2078B105; // the per-ring point records
constexpr uint32_t kRingListMemory = 0x2078C105;  // the per-ring IN and CENTRE records
constexpr uint32_t kBadEntryKind = 0x207AA1DF;    // a list entry of no known ring

// The records of the ring being written and the counters of the build. The three groups of
// buffers only grow; the per-point work follows the largest list seen in the run.
struct RingBuffers {
    std::vector<Point2> points;
    std::vector<float> values;
    std::vector<NeighbourSpan> spans;
    std::vector<PlaneGradient> slopes;
    std::vector<double> areas;
    size_t pointCapacity = 0;

    std::vector<int32_t> indices;
    std::vector<CentreRecord> centres;
    size_t listCapacity = 0;

    // The neighbours of one ring point with their values, and the gradient's fan work.
    std::vector<Point2> neighbours;
    std::vector<float> neighbourValues;
    FanWork fan;
    size_t largest = 0;

    uint32_t written = 0; // file indices used
    int32_t ring = 0;     // rings finished, and one more once the last is written
    uint32_t previousBase = 0, currentBase = 0, nextBase = 0;
    uint32_t previousSize = kFramePoints; // the points of the ring before the current one
    uint32_t listStart = 0;               // where the next point's list starts in IN and CENTRE
    int32_t openNext = 0;                 // next-ring points still to be written
};

RingBuffers &Buffers(NaturalNeighbourRun *run);

// The stage: the bucket file's points loaded into the store over the frame ring, then the
// network over them (BuildNetworkOverPointSet). Codes of the store, the files and the rings.
uint32_t BuildNaturalNeighbourNetwork(NaturalNeighbourRun *run);

// The network of the point set already placed in the store (LoadPointSet or PlacePointSet):
// search rules and bit sets, the network files, the frame points, the boundary ring and every
// further ring. Sets the run's networkPoints, largestNeighbourCount and ringCount.
uint32_t BuildNetworkOverPointSet(NaturalNeighbourRun *run);

// Grows the ring buffers to hold pointCount ring points and listLength entries, and the
// per-point work to the longest list of the current ring. kRingPointMemory, kRingListMemory,
// kFanWorkMemory.
uint32_t EnsureRingBuffers(NaturalNeighbourRun *run, size_t pointCount, size_t listLength);

// Writes the current ring to the network files: points, values and spans, then the IN
// entries by ring base and index, the cells and their areas, and with method 2 the gradients.
// kBadEntryKind, the codes of the cells and gradients, and those of the files.
uint32_t FlushRing(NaturalNeighbourRun *run);

// The points of the next ring whose position is valid, into RingBuffers::openNext.
int32_t CountOpenNextRingPoints(NaturalNeighbourRun *run);

} // namespace blend::nn
