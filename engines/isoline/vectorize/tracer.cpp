/*
 * Follows the boundary cells of a bit mask from neighbour to neighbour and returns them as chains.
 * Next picks a start cell and a first search range, Walk goes round until the chain closes, and
 * TraceLoops then walks the loops that were put aside and splices them in where they branch off.
 * Classes are read from mask_, which these methods leave unchanged, while boundary_ and second_
 * lose cells as they are passed and so tell Next what is left.
 */
#include "tracer.h"

#include <algorithm>

namespace vectorize {

size_t Chain::Points() const {
    size_t n = 0;
    for (const Piece &piece : pieces)
        n += piece.size();
    return n;
}

namespace {

constexpr int kUpLeft = 0, kUp = 1, kUpRight = 2, kRight = 3, kDownRight = 4, kDown = 5,
              kDownLeft = 6, kLeft = 7;

// The direction of a side or corner neighbour; -1 for any other cell.
int DirectionTo(Cell from, Cell to) {
    for (int d = 0; d < 8; ++d)
        if (Step(from, d) == to)
            return d;
    return -1;
}

} // namespace

// An 8 x 8 mask allows 16 * 64 + 64 = 1088 steps. The walks below do not reset steps_, so the
// limit covers all chains of one Tracer together.
Tracer::Tracer(BitMask &mask, BitMask &boundary, BitMask &second)
    : mask_(mask), boundary_(boundary), second_(second),
      // Every cell is passed a few times at most (a line twice, a wall once from each side,
      // a corner-joined cell once per arm); walks past this bound go round in circles.
      stepLimit_(16 * static_cast<size_t>(mask.Rows()) * static_cast<size_t>(mask.Cols()) + 64) {}

int Tracer::StartOfRegions(Cell start, Chain &chain, Search &search) const {
    chain.tag = 1;
    search = {kUpRight, 6};
    const bool inside = start.row > 0 && start.col > 0 && start.col < mask_.Cols() - 1;
    if (!inside || !Set(Step(start, kUp)))
        return 0;
    const bool openAbove = !Set(Step(start, kUpLeft)) && !Set(Step(start, kUpRight)) &&
                           (!Set(Step(start, kLeft)) || !Set(Step(start, kRight)));
    // The start lies under a wall, as (3, 2) does above a hole at (3, 3) in a filled square: the
    // search from down-left finds (2, 3) first, and the loop gets tag -1.
    if (!openAbove) {
        chain.tag = -1;
        search = {kDownLeft, 5};
    }
    return 0;
}

int Tracer::StartOfEverything(Cell start, Chain &chain, Search &search) const {
    chain.tag = 1;
    auto plain = [&](int d) {
        const Cell c = Step(start, d);
        return Set(c) && !second_.Get(c);
    };
    const bool inside = start.row > 0 && start.col > 0 && start.col < mask_.Cols() - 1;
    if (inside && plain(kUp) && (plain(kUpLeft) || plain(kUpRight) || (plain(kLeft) && plain(kRight)))) {
        chain.tag = -1;
        search = {kDownLeft, 5};
    } else if (start.col > 0 && boundary_.Get(Step(start, kDownLeft)) && Set(Step(start, kDown))) {
        // Here and in the next two branches the search ends just before the neighbour that was
        // tested in boundary_, which is left for the way back to the start: with down-left found,
        // it covers up-left clockwise to down.
        search = {kUpLeft, 6};
    } else if (boundary_.Get(Step(start, kDown))) {
        search = {kUpLeft, 5};
    } else if (start.col < mask_.Cols() - 1 && boundary_.Get(Step(start, kDownRight))) {
        search = {kDownLeft, 6};
    } else {
        return -2;
    }
    return 0;
}

// Returns 0 once the walk has closed, -2 when the start has no way on and -3 when it gets stuck or
// passes the step limit. atStart is true for a chain and false for a loop, whose first cell the
// caller has already written.
int Tracer::Walk(TraceMode mode, Pieces &pieces, Cell origin, Cell current, Search search,
                 bool atStart) {
    const bool isChain = atStart;
    int firstMove = -1;
    for (;;) {
        if (++steps_ > stepLimit_)
            return -3;
        const bool isOrigin = current == origin;
        // Tracing everything, a walk after a line comes back through cells it has passed: it
        // must read every neighbour round to the way it came, which the plain search leaves out.
        const int count = (mode == TraceMode::Everything && !atStart) ? 8 : search.count;
        int candidate[8];
        for (int i = 0; i < count; ++i)
            candidate[i] = Turn(search.first, i);
        auto set = [&](int i) { return i < count && Set(Step(current, candidate[i])); };
        int first = -1;
        for (int i = 0; i < count && first < 0; ++i)
            if (set(i))
                first = i;

        if (isOrigin && !atStart) {
            // A loop ends back at its cell; a chain of regions on its start; a chain tracing
            // everything where it is about to leave its start the way it first did.
            if (!isChain || mode == TraceMode::Regions || first < 0 ||
                candidate[first] == firstMove)
                return 0;
        }
        if (first < 0)
            return atStart ? -2 : -3;

        const int cls = CellClass(mask_, current);
        int chosen = first;
        if (cls == 2 && !isOrigin) {
            // A new piece begins at this cell, so that a loop spliced in before the piece ends up
            // between the two passes of the cell.
            pieces.emplace_back();
            auto record = std::find_if(pending_.begin(), pending_.end(),
                                       [&](const Pending &p) { return p.cell == current; });
            if (record == pending_.end()) {
                // The way round the other side of the wall: just after the last unset
                // candidate, scanning back from the end of the search.
                int resume = -1;
                // Coming down the right edge to (4, 3) beside a hole at (3, 3), the candidates are
                // down-right, down, down-left, left and up-left. Left is the last unset one, so
                // the loop resumes at up-left, (3, 2).
                for (int i = search.count - 1; i >= first && resume < 0; --i)
                    if (!set(i))
                        resume = i + 1;
                if (resume < 0)
                    return -3;
                const int direction = resume < search.count
                                          ? candidate[resume]
                                          : Turn(candidate[search.count - 1], 1);
                const Cell resumeCell = Step(current, direction);
                if (!Set(resumeCell))
                    return -3;
                pending_.push_back({current, resumeCell, std::prev(pieces.end())});
            } else {
                pending_.erase(record);
                boundary_.Clear(current);
            }
        } else if ((cls == 3 || cls == 4) && mode == TraceMode::Regions) {
            const int n = search.count;
            auto setIn = [&](int i) { return i < n && Set(Step(current, candidate[i])); };
            if (atStart && (setIn(first + 1) || (IsSide(candidate[first]) && setIn(first + 2)))) {
                chosen = first;
            } else {
                // At (2, 2) of a 2 x 2 block touching another at (3, 3), the first candidate is
                // the corner contact. The scan starts after it and takes (1, 2), which is still in
                // boundary_ and is followed by the set cell (1, 1).
                chosen = -1;
                for (int j = first + 1; j < n && chosen < 0; ++j) {
                    if (!boundary_.Get(Step(current, candidate[j])))
                        continue;
                    if (j == n - 1 || setIn(j + 1) ||
                        (IsSide(candidate[j]) && (j == n - 2 || setIn(j + 2))))
                        chosen = j;
                }
                if (chosen < 0)
                    return -3;
            }
            if (!isOrigin)
                boundary_.Clear(current);
        } else if (!isOrigin) {
            boundary_.Clear(current);
            if (mode == TraceMode::Everything)
                second_.Clear(current);
        }

        pieces.back().push_back(current);
        const int move = candidate[chosen];
        if (atStart)
            firstMove = move;
        current = Step(current, move);
        // The range ends just before the way back: after a move right it is up-right to down-left,
        // after a move down-right it is up-right to left.
        search = IsSide(move) ? Search{Turn(move, -1), 5} : Search{Turn(move, -2), 6};
        atStart = false;
    }
}

int Tracer::TraceLoops(TraceMode mode) {
    while (!pending_.empty()) {
        const Pending record = pending_.back();
        pending_.pop_back();
        const int move = DirectionTo(record.cell, record.resume);
        if (move < 0)
            return -100;
        Pieces loop;
        loop.emplace_back(Piece{record.cell});
        const Search search =
            IsSide(move) ? Search{Turn(move, -1), 5} : Search{Turn(move, -2), 6};
        const int rc = Walk(mode, loop, record.cell, record.resume, search, false);
        if (rc != 0)
            return rc;
        boundary_.Clear(record.cell);
        // Records made on the loop point into its pieces; splicing keeps them valid.
        chain_->pieces.splice(record.piece, loop);
    }
    return 0;
}

int Tracer::Next(TraceMode mode, Chain &chain, Cell &single, Found &found) {
    found = Found::Nothing;
    Cell start;
    bool fromSecond = false;
    // The methods here clear cells and set none, so the cursors can keep their place between
    // calls.
    if (!boundary_.FirstSet(start, boundaryCursor_)) {
        if (mode == TraceMode::Regions || !second_.FirstSet(start, secondCursor_))
            return 0;
        fromSecond = true;
    }
    chain = Chain{};
    chain.pieces.emplace_back();
    Search search{kUpRight, 6};
    if (fromSecond) {
        // Class -1 means that none of the eight neighbours is set, so there is nowhere to walk;
        // the cell is returned on its own and cleared, or the next call would find it again.
        if (CellClass(mask_, start) == -1) {
            second_.Clear(start);
            single = start;
            found = Found::Single;
            return 0;
        }
    } else {
        const int rc = mode == TraceMode::Regions ? StartOfRegions(start, chain, search)
                                                  : StartOfEverything(start, chain, search);
        if (rc != 0)
            return rc;
    }
    // Records left by a failed call hold iterators into an earlier chain.
    pending_.clear();
    chain_ = &chain;
    int rc = Walk(mode, chain.pieces, start, start, search, true);
    if (rc == 0) {
        (fromSecond ? second_ : boundary_).Clear(start);
        rc = TraceLoops(mode);
    }
    chain_ = nullptr;
    if (rc != 0)
        return rc;
    found = Found::Chain;
    return 0;
}

} // namespace vectorize
