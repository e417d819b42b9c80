// The seven temporary files of the natural-neighbour network, their records, and the
// appends, reads and writes by file index that the network build, the gradient limiting and
// the interpolation make on them.
//
// Every point has a file index: 0 to 7 are the frame points, then the ring points in the
// order their rings were finished. PNT, VAL, NS and SLOPE hold one record per file index,
// AREA one per ring point (file index - 8), IN and CENTRE one per neighbour entry, each
// point's closed list back to back from its NS start. Records are packed little-endian.
#pragma once
#include "cell_polygons.h"
#include "natural_neighbour_run.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace blend::nn {

constexpr uint32_t kNetworkFileCreate = 0x2076E108; // no temporary name, or the file not made
constexpr uint32_t kNetworkFileWrite = 0x2076E106;  // a network file could not be written
constexpr uint32_t kNetworkFileRead = 0x2076E103;   // a network file ended early or failed

enum NetworkFile { kPntFile, kValFile, kNsFile, kInFile, kAreaFile, kCentreFile, kSlopeFile };
// The prefixes of their temporary names, in the order they are created.
constexpr const char *kNetworkPrefixes[7] = {"PNT", "VAL", "NS", "IN", "AREA", "CENTRE", "SLOPE"};
// Records per write slice of each file.
constexpr size_t kNetworkSlices[7] = {4096, 4096, 4096, 16384, 8192, 2048, 4096};

constexpr float kNoValue = -1; // VAL of a frame point
constexpr int kAreaOffset = 8; // AREA record of file index i: i - 8

// NS: the length of a point's closed list and where it starts in IN and CENTRE.
struct NeighbourSpan {
    uint32_t count = 0, start = 0;
};
static_assert(sizeof(NeighbourSpan) == 8 && sizeof(Point2) == 16 && sizeof(PlaneGradient) == 16);

// Creates the files in the temporary folder under exclusive names with their prefixes,
// opened "wb+": PNT, VAL, NS, IN, AREA, CENTRE and, with method 2, SLOPE. Every name made is
// kept in the run, so that the release deletes the files even when a later one fails.
// kNetworkFileCreate when a name or a file cannot be made.
uint32_t CreateNetworkFiles(NaturalNeighbourRun *run);

// Appends count records of size bytes to the end of file, in slices of the file's size.
uint32_t AppendNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file, const void *records,
                              size_t size, size_t count);
// Reads or writes count records of size bytes from record index on.
uint32_t ReadNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file, uint64_t index,
                            size_t size, size_t count, void *records);
uint32_t WriteNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file, uint64_t index,
                             size_t size, size_t count, const void *records);
// The same records where the file's mapped view shows them, valid until the file is next
// appended to or written; nullptr when there is none to show them (ReadNetworkRecords then
// reads them, or tells why not).
const unsigned char *MappedNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file,
                                          uint64_t index, size_t size, size_t count);

// Typed reads of one point's records.
uint32_t ReadPoint(const NaturalNeighbourRun &run, uint32_t id, Point2 *p);
uint32_t ReadValue(const NaturalNeighbourRun &run, uint32_t id, float *value);
uint32_t ReadSpan(const NaturalNeighbourRun &run, uint32_t id, NeighbourSpan *span);
uint32_t ReadSlope(const NaturalNeighbourRun &run, uint32_t id, PlaneGradient *slope);

} // namespace blend::nn
