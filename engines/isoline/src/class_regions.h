// The class regions of a classified grid: every 4-connected area of one class, traced by a
// boundary walk, filled between its left and right boundaries, with the areas of other classes
// inside it traced as nested regions one level deeper. The boundary chains go to a temporary
// file; the outlines are made from them afterwards.
#pragma once
#include "class_band.h"
#include "result_codes.h"

#include "bvcells/bvcells.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace isoline {

// Result codes of the classified-grid contours.
constexpr ApiErrorCode kGrcNotClassified = 0x20000174u;
constexpr ApiErrorCode kGrcDataKind = 0x20A8D175u;
constexpr ApiErrorCode kGrcGridOpen = 0x20000102u;
constexpr ApiErrorCode kGrcLabelLength = 0x20A8E176u;
constexpr ApiErrorCode kGrcMemory = 0x20A96105u; // extended value 2710
constexpr ApiErrorCode kGrcTempName = 0x20A8F108u;
constexpr ApiErrorCode kGrcTempCreate = 0x20A90102u;
constexpr ApiErrorCode kGrcTempWrite = 0x20A91106u;
constexpr ApiErrorCode kGrcTempSeek = 0x20A92113u;
constexpr ApiErrorCode kGrcTempRead = 0x20A92103u;
constexpr ApiErrorCode kGrcNoMove[4] = {0x20AA11DFu, 0x20AA21DFu, 0x20AA31DFu, 0x20AA41DFu};
constexpr ApiErrorCode kGrcWalkTooLong = 0x20AA51DFu;
constexpr ApiErrorCode kGrcUnequalBoundaries = 0x20AA61DFu;
constexpr ApiErrorCode kGrcBadChain = 0x20AA81DFu;
constexpr ApiErrorCode kGrcUnsortedBoundaries = 0x20A9A1DFu;
constexpr ApiErrorCode kGrcNestingDepth = 0x20AAC1DFu;
constexpr ApiErrorCode kGrcNotAllVisited = 0x20AAF1DFu;
constexpr ApiErrorCode kGrcVisitedMap = 0x20AA01DFu;
constexpr ApiErrorCode kGrcRegionTable = 2733u;
constexpr ApiErrorCode kGrcRingMany = 0x24ADC366u; // a warning: the region was left out

// Moves between 4-neighbours.
enum Move : int { kNextColumn = 0, kNextRow = 1, kPreviousColumn = 2, kPreviousRow = 3 };

// One traced region. The class is held wide: indices run to 65535.
struct ClassRegion {
    int32_t classValue;
    int32_t depth; // 0 for the regions of the main scan
    int32_t chainLength;
    int64_t offset; // byte offset of the chain in the chain file
};

// The chains of cell indices, in a "~ov" temporary file deleted with this object.
class ChainFile {
public:
    ChainFile() = default;
    ~ChainFile();
    ChainFile(const ChainFile &) = delete;
    ChainFile &operator=(const ChainFile &) = delete;

    ApiErrorCode Open();
    // The chain's byte offset in *offset.
    ApiErrorCode Append(const std::vector<int32_t> &chain, int64_t *offset);
    ApiErrorCode Read(int64_t offset, int32_t length, std::vector<int32_t> *chain);
    const std::string &Path() const { return path_; }

private:
    std::string path_;
    FILE *file_ = nullptr;
    int64_t end_ = 0;
};

class RegionTracer {
public:
    RegionTracer(ClassBand &band, ChainFile &chains, ProgressCallback progress);

    // The cells of every class value; 0 or the reader's code.
    ApiErrorCode Census();
    // The main scan with the walks and fills, then the consistency checks.
    ApiErrorCode Trace();

    const std::vector<int64_t> &Counts() const { return counts_; }
    const std::vector<ClassRegion> &Regions() const { return regions_; }

private:
    ApiErrorCode Region(int32_t start, uint16_t v, int32_t depth);
    ApiErrorCode Walk(int32_t start, uint16_t v, std::vector<int32_t> *lefts,
                      std::vector<int32_t> *rights);
    ApiErrorCode Fill(uint16_t v, int32_t depth, std::vector<int32_t> &lefts,
                      std::vector<int32_t> &rights);
    ApiErrorCode Report();
    bool Visited(int64_t i) const { return (visited_[i >> 4] >> (i & 15)) & 1; }
    void Visit(int64_t i) {
        if (!Visited(i)) {
            visited_[i >> 4] |= static_cast<uint16_t>(1u << (i & 15));
            ++visitedCount_;
        }
    }

    ClassBand &band_;
    ChainFile &chains_;
    ProgressCallback progress_;
    int32_t cols_, rows_;
    int64_t cells_;
    std::vector<uint16_t> visited_;
    int64_t visitedCount_ = 0;
    int64_t visitedNull_ = 0;
    int32_t reported_ = 0;
    std::vector<int64_t> counts_;
    std::vector<ClassRegion> regions_;
    std::vector<int32_t> chain_;
};

// The outline of a chain's cells along cell edges: the corners (row, column) where it turns,
// from the top-left corner of the chain's first cell, clockwise. False for a chain whose cells
// do not follow one another as a boundary walk makes them.
struct CellCorner {
    int32_t row, col;
};
bool ChainOutline(const std::vector<int32_t> &chain, int32_t cols, std::vector<CellCorner> *out);

} // namespace isoline
