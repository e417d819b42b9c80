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
#include <cstring>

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
// Answered inline where the view shows the records already (the interpolation asks for every
// neighbour it loads); otherwise by MapNetworkRecords, which maps the file again first.
const unsigned char *MapNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file,
                                       uint64_t index, size_t size, size_t count);
inline const unsigned char *MappedNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file,
                                                 uint64_t index, size_t size, size_t count) {
    const RunFile &rf = run.networkFiles[static_cast<size_t>(file)];
    // Below these bounds the byte range cannot overflow.
    if (rf.view.data && rf.file && count != 0 && index <= UINT32_MAX && count <= UINT32_MAX &&
        size <= UINT16_MAX) {
        const uint64_t at = index * size;
        if (at + uint64_t{size} * count <= rf.view.size)
            return rf.view.data + at;
    }
    return MapNetworkRecords(run, file, index, size, count);
}

// Typed reads of one point's records: from the view where it shows them, else as
// ReadNetworkRecords reads them.
template <typename Record>
inline uint32_t ReadOneRecord(const NaturalNeighbourRun &run, NetworkFile file, uint32_t id,
                              Record *record) {
    const RunFile &rf = run.networkFiles[static_cast<size_t>(file)];
    const uint64_t at = uint64_t{id} * sizeof(Record);
    if (rf.view.data && rf.file && at + sizeof(Record) <= rf.view.size) {
        std::memcpy(record, rf.view.data + at, sizeof(Record));
        return 0;
    }
    return ReadNetworkRecords(run, file, id, sizeof(Record), 1, record);
}
inline uint32_t ReadPoint(const NaturalNeighbourRun &run, uint32_t id, Point2 *p) {
    return ReadOneRecord(run, kPntFile, id, p);
}
inline uint32_t ReadValue(const NaturalNeighbourRun &run, uint32_t id, float *value) {
    return ReadOneRecord(run, kValFile, id, value);
}
inline uint32_t ReadSpan(const NaturalNeighbourRun &run, uint32_t id, NeighbourSpan *span) {
    return ReadOneRecord(run, kNsFile, id, span);
}
inline uint32_t ReadSlope(const NaturalNeighbourRun &run, uint32_t id, PlaneGradient *slope) {
    return ReadOneRecord(run, kSlopeFile, id, slope);
}

} // namespace blend::nn
