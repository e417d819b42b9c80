/*
 * Traces the connected regions of equal class value in a raster and stores their boundaries. Trace
 * scans for unvisited cells; Region walks a boundary, appends the chain of cells to a temporary
 * file and fills the inside, calling itself for differing regions found there. The visited map
 * ties the steps together, since it keeps a cell from being traced twice. Census must run before
 * Trace, which checks its null cells against those counts, and ChainFile must be open by then.
 * ChainOutline later turns a stored chain into polygon corners.
 */
#include "class_regions.h"

#include "temp_files.h"

#include "ovwin/files.h"

#include <algorithm>

namespace isoline {

namespace {

// The moves tried after each last move, in order.
constexpr Move kOrder[4][4] = {
    {kPreviousRow, kNextColumn, kNextRow, kPreviousColumn},
    {kNextColumn, kNextRow, kPreviousColumn, kPreviousRow},
    {kNextRow, kPreviousColumn, kPreviousRow, kNextColumn},
    {kPreviousColumn, kPreviousRow, kNextColumn, kNextRow},
};
// Indexed by Move, like kOrder: 0 steps a column on, 1 a row on, 2 a column back, 3 a row back.
// With rows counted downwards, each line of kOrder tries left, straight on, right and back, which
// keeps the region's edge on the walker's left.
constexpr int kDc[4] = {1, 0, -1, 0};
constexpr int kDr[4] = {0, 1, 0, -1};

// In chain entries, not bytes: 40000 cells are written as 16384, 16384 and 7232.
constexpr size_t kChainChunk = 16384;

} // namespace

// ---- ChainFile ----

ChainFile::~ChainFile() {
    // The file is closed first because Windows normally refuses to delete a file that is still
    // open.
    if (file_)
        std::fclose(file_);
    if (!path_.empty())
        win::DeleteFile(path_);
}

ApiErrorCode ChainFile::Open() {
    // An empty path tells the destructor that there is no file to delete.
    if (!cells::GetTmpFileName(&path_)) {
        path_.clear();
        return kGrcTempName;
    }
    file_ = std::fopen(path_.c_str(), "w+b");
    return file_ ? 0 : kGrcTempCreate;
}

ApiErrorCode ChainFile::Append(const std::vector<int32_t> &chain, int64_t *offset) {
    // Read may have left the position elsewhere, and C requires a repositioning between reading
    // and writing on an update stream.
    if (std::fseek(file_, static_cast<long>(end_), SEEK_SET) != 0)
        return kGrcTempSeek;
    *offset = end_;
    for (size_t i = 0; i < chain.size(); i += kChainChunk) {
        const size_t n = std::min(kChainChunk, chain.size() - i);
        if (std::fwrite(chain.data() + i, sizeof(int32_t), n, file_) != n)
            return kGrcTempWrite;
    }
    // Moved on after the last chunk, so the next Append writes over a chain that failed halfway.
    end_ += static_cast<int64_t>(chain.size() * sizeof(int32_t));
    return 0;
}

ApiErrorCode ChainFile::Read(int64_t offset, int32_t length, std::vector<int32_t> *chain) {
    // length counts cells while offset counts bytes, as Append returned it.
    chain->resize(static_cast<size_t>(length));
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
        return kGrcTempSeek;
    if (std::fread(chain->data(), sizeof(int32_t), chain->size(), file_) != chain->size())
        return kGrcTempRead;
    return 0;
}

// ---- RegionTracer ----

RegionTracer::RegionTracer(ClassBand &band, ChainFile &chains, ProgressCallback progress)
    : band_(band), chains_(chains), progress_(progress), cols_(band.Cols()), rows_(band.Rows()),
      cells_(band.Cells()) {}

ApiErrorCode RegionTracer::Census() {
    // One counter for each value a uint16_t can hold, so a cell value indexes it directly.
    counts_.assign(65536, 0);
    std::vector<uint16_t> row;
    for (int32_t r = 0; r < rows_; ++r) {
        if (ApiErrorCode code = band_.RowValues(r, &row))
            return code;
        for (uint16_t v : row)
            ++counts_[v];
    }
    return 0;
}

ApiErrorCode RegionTracer::Report() {
    // Tracing covers the range 0 to 50: 300 of 1000 cells visited give 15. The callback is called
    // when the number rises, and a result of 0 from it cancels.
    const auto percent = static_cast<int32_t>(visitedCount_ * 50 / cells_);
    if (percent <= reported_)
        return 0;
    reported_ = percent;
    return progress_ && progress_(percent) == 0 ? kCancelled : 0;
}

ApiErrorCode RegionTracer::Trace() {
    // Sixteen cells share a word: 35 cells take 3 words, and the last is preset to 0xFFF8 because
    // 3 of its bits are in use.
    visited_.assign(static_cast<size_t>((cells_ + 15) / 16), 0);
    // The bits beyond the last cell are preset, so that a whole map reads all ones.
    if (cells_ % 16)
        visited_.back() = static_cast<uint16_t>(0xFFFFu << (cells_ % 16));
    for (int64_t i = 0; i < cells_; ++i) {
        if (Visited(i))
            continue;
        uint16_t v = 0;
        if (ApiErrorCode code =
                band_.FillValue(static_cast<int32_t>(i / cols_), static_cast<int32_t>(i % cols_), &v))
            return code;
        // Null cells met by this scan are marked without a region. Null areas enclosed by a region
        // are found by Fill instead and do get one.
        if (v == 0) {
            Visit(i);
            ++visitedNull_;
            continue;
        }
        if (ApiErrorCode code = Region(static_cast<int32_t>(i), v, 0))
            return code;
        if (ApiErrorCode code = Report())
            return code;
    }
    // Two independent checks: the running counts must match the census, and then the map itself
    // must have no gap.
    if (visitedCount_ != cells_ || visitedNull_ != counts_[0])
        return kGrcNotAllVisited;
    for (uint16_t word : visited_)
        if (word != 0xFFFF)
            return kGrcVisitedMap;
    return 0;
}

ApiErrorCode RegionTracer::Region(int32_t start, uint16_t v, int32_t depth) {
    // Region and Fill call each other once per nesting level, so this bounds the stack.
    if (depth >= 500)
        return kGrcNestingDepth;
    if (static_cast<int64_t>(regions_.size()) >= cells_)
        return kGrcRegionTable;
    std::vector<int32_t> lefts, rights;
    if (ApiErrorCode code = Walk(start, v, &lefts, &rights))
        return code;
    int64_t offset = 0;
    // The chain must be stored before Fill, because a nested Region reuses chain_ for its own
    // walk. The boundary lists are local and survive that.
    if (ApiErrorCode code = chains_.Append(chain_, &offset))
        return code;
    // Added before Fill, so an enclosing region comes before the regions nested in it.
    regions_.push_back({v, depth, static_cast<int32_t>(chain_.size()), offset});
    return Fill(v, depth, lefts, rights);
}

ApiErrorCode RegionTracer::Walk(int32_t start, uint16_t v, std::vector<int32_t> *lefts,
                                std::vector<int32_t> *rights) {
    // Follows the edge from the region's first cell in scan order. In a full 2 x 2 grid the chain
    // is 0, 1, 3, 2, 0, with rights 1, 3 and lefts 2, 0.
    chain_.clear();
    chain_.push_back(start);
    auto enter = [&](int32_t cell) {
        if (!Visited(cell)) {
            Visit(cell);
            if (v == 0)
                ++visitedNull_;
        }
    };
    enter(start);
    int32_t cur = start;
    int last = kNextColumn;
    // A cell is entered at most once from each side.
    const int64_t longest = 4 * cells_ + 1;
    for (;;) {
        bool moved = false;
        for (Move move : kOrder[last]) {
            // Unless the walk came from the right, a try for the next row follows a failed try for
            // the next column, so cur ends a run of cells on the right. The test for lefts mirrors
            // this.
            if (move == kNextRow && last != kPreviousColumn)
                rights->push_back(cur);
            if (move == kPreviousRow && last != kNextColumn)
                lefts->push_back(cur);
            const int32_t r = cur / cols_ + kDr[move], c = cur % cols_ + kDc[move];
            if (r < 0 || c < 0 || r >= rows_ || c >= cols_)
                continue;
            uint16_t value = 0;
            if (ApiErrorCode code = band_.WalkValue(r, c, &value))
                return code;
            if (value != v)
                continue;
            cur = r * cols_ + c;
            last = move;
            enter(cur);
            chain_.push_back(cur);
            moved = true;
            break;
        }
        // After a move the last try leads back to the cell just left, so having no move is normal
        // just for a region of one cell.
        if (!moved) {
            if (chain_.size() == 1)
                break;
            return kGrcNoMove[last];
        }
        if (static_cast<int64_t>(chain_.size()) > longest)
            return kGrcWalkTooLong;
        // The start can be passed before the walk is complete. In a 2 x 2 grid where cells 0, 1
        // and 2 match, the walk returns after 0, 1, 0 and must still go down to 2, giving 0, 1, 0,
        // 2, 0.
        if (cur == start) {
            const int32_t below = start + cols_;
            if (below >= cells_ || Visited(below))
                break;
            uint16_t value = 0;
            if (ApiErrorCode code = band_.WalkValue(below / cols_, below % cols_, &value))
                return code;
            if (value != v)
                break;
        }
    }
    // The first heading skips the start's left side and the loop ends before trying it, so it is
    // added here.
    lefts->push_back(start);
    return lefts->size() == rights->size() ? 0 : kGrcUnequalBoundaries;
}

ApiErrorCode RegionTracer::Fill(uint16_t v, int32_t depth, std::vector<int32_t> &lefts,
                                std::vector<int32_t> &rights) {
    // Sorted by row, then column: the cell index orders both.
    std::sort(lefts.begin(), lefts.end());
    // Equal positions in the sorted lists now bound one run of cells: lefts 0, 2 and rights 1, 3
    // give the runs 0 to 1 and 2 to 3.
    std::sort(rights.begin(), rights.end());
    for (size_t p = 0; p < lefts.size(); ++p) {
        const int32_t left = lefts[p], right = rights[p];
        if (left > right || left / cols_ != right / cols_)
            return kGrcUnsortedBoundaries;
        const int32_t row = left / cols_;
        // The run's two ends were marked by the walk, so the scan covers what lies between them.
        for (int32_t cell = left + 1; cell < right; ++cell) {
            if (Visited(cell))
                continue;
            uint16_t value = 0;
            if (ApiErrorCode code = band_.FillValue(row, cell % cols_, &value))
                return code;
            if (value == v) {
                Visit(cell);
                if (v == 0)
                    ++visitedNull_;
                continue;
            }
            // The nested region is finished before the scan goes on, so its remaining cells are
            // skipped as visited. It may also have moved the band, which is why values are fetched
            // again through FillValue.
            if (ApiErrorCode code = Region(cell, value, depth + 1))
                return code;
            if (ApiErrorCode code = Report())
                return code;
        }
    }
    return 0;
}

// ---- Outlines ----

bool ChainOutline(const std::vector<int32_t> &chain, int32_t cols, std::vector<CellCorner> *out) {
    // Replays the walk's tries from the chain alone, so it depends on the same kOrder and first
    // heading as Walk. On a false return out may hold part of the corners.
    out->clear();
    if (chain.empty() || cols <= 0)
        return false;
    // The outline's edges, each the side of a cell that a failed move would have crossed:
    // heading along the top edge, down the right, back along the bottom, up the left.
    struct Edge {
        CellCorner from, to;
        int heading;
    };
    std::vector<Edge> edges;
    // Sides run with the cell on their right, so consecutive ones join end to start.
    auto side = [&](int32_t cell, int move) {
        const int32_t r = cell / cols, c = cell % cols;
        switch (move) {
        case kPreviousRow: edges.push_back({{r, c}, {r, c + 1}, kNextColumn}); break;
        case kNextColumn: edges.push_back({{r, c + 1}, {r + 1, c + 1}, kNextRow}); break;
        case kNextRow: edges.push_back({{r + 1, c + 1}, {r + 1, c}, kPreviousColumn}); break;
        default: edges.push_back({{r + 1, c}, {r, c}, kPreviousRow}); break;
        }
    };
    auto moveBetween = [&](int32_t a, int32_t b) {
        // The column test stops a step from wrapping round the grid: with 10 columns, cells 9 and
        // 10 differ by one but are not neighbours.
        for (int m = 0; m < 4; ++m)
            if ((a % cols) + kDc[m] >= 0 && (a % cols) + kDc[m] < cols &&
                b == a + kDr[m] * cols + kDc[m])
                return m;
        return -1;
    };
    const size_t n = chain.size();
    if (n == 1) {
        for (int m : {kPreviousRow, kNextColumn, kNextRow, kPreviousColumn})
            side(chain[0], m);
    } else {
        if (chain.back() != chain.front())
            return false;
        int in = kNextColumn;
        for (size_t i = 0; i + 1 < n; ++i) {
            const int outMove = moveBetween(chain[i], chain[i + 1]);
            if (outMove < 0)
                return false;
            int k = 0;
            // Tries before the successful one hit the region's edge. For the chain 0, 1, 3, 2, 0
            // with two columns, cell 1 gives its top and right sides before the move down.
            while (k < 4 && kOrder[in][k] != outMove)
                side(chain[i], kOrder[in][k++]);
            if (k == 4)
                return false;
            in = outMove;
        }
        // Back at the start: its sides up to its top edge, where the outline began.
        for (int k = 0; k < 4 && kOrder[in][k] != kPreviousRow; ++k)
            side(chain.back(), kOrder[in][k]);
    }
    const size_t m = edges.size();
    for (size_t i = 0; i < m; ++i) {
        // The first edge is compared with the last, which also proves that the outline closes.
        const Edge &previous = edges[(i + m - 1) % m];
        if (previous.to.row != edges[i].from.row || previous.to.col != edges[i].from.col)
            return false;
        // Corners are kept where the heading changes, so the 8 sides of a 2 x 2 region come down
        // to 4 corners.
        if (previous.heading != edges[i].heading)
            out->push_back(edges[i].from);
    }
    return out->size() >= 4;
}

} // namespace isoline
