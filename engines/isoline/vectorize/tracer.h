// Boundary following over the working masks of one Vectorize call.
//
// The region always lies to the right of the direction of travel: outer boundaries run
// clockwise on the screen, hole boundaries counter-clockwise. Two ways of tracing share the
// walk:
//   Regions      cells with corner contacts are never cut across (the corner rules), and a
//                chain closes when the walk stands on its start again;
//   Everything   one-cell-wide lines, also diagonal ones, are walked out to their end and back
//                along the same cells, and a chain closes when it stands on its start about
//                to leave it the way it first did.
// A cell with set cells on two opposite sides (a wall between the outside and a hole, or
// between two holes) that the chain passes only once is visited again by a loop round the
// hole, traced after the chain closes and inserted where the chain first met the cell.
#pragma once
#include <cstddef>
#include <list>
#include <vector>

#include "cell_mask.h"

namespace vectorize {

enum class TraceMode { Regions, Everything };

// A chain as pieces: a new piece begins wherever a loop may later be inserted.
using Piece = std::vector<Cell>;
using Pieces = std::list<Piece>;

struct Chain {
    int tag = 1; // +1 outer boundary, -1 boundary of a hole
    Pieces pieces;
    size_t Points() const;
};

class Tracer {
public:
    // mask: the cells to trace; boundary: the start cells of positive class; second: the cells
    // of negative class (tracing everything). All three stay the caller's.
    Tracer(BitMask &mask, BitMask &boundary, BitMask &second);

    // Outcome of Next: a chain, a cell standing alone, or nothing left to start from.
    enum class Found { Chain, Single, Nothing };

    // Traces the chain of the next start cell. 0 on success (found says what), negative on a
    // failure (the codes of Vectorize). A start taken from the second mask whose cell has no
    // set neighbour is reported as a single cell and cleared from that mask.
    int Next(TraceMode mode, Chain &chain, Cell &single, Found &found);

private:
    struct Pending {
        Cell cell;
        Cell resume;
        Pieces::iterator piece; // the piece that begins at the cell's first visit
    };
    struct Search {
        int first; // direction of the first candidate
        int count; // candidates clockwise from it
    };

    int StartOfRegions(Cell start, Chain &chain, Search &search) const;
    int StartOfEverything(Cell start, Chain &chain, Search &search) const;
    // Walks from current and appends what it passes to pieces, until it closes at origin.
    // atStart: current is the chain's start (origin) and search its first search; otherwise
    // the walk is a loop that has just left origin for current.
    int Walk(TraceMode mode, Pieces &pieces, Cell origin, Cell current, Search search,
             bool atStart);
    int TraceLoops(TraceMode mode);
    bool Set(Cell c) const { return mask_.Get(c); }

    BitMask &mask_;
    BitMask &boundary_;
    BitMask &second_;
    int64_t boundaryCursor_ = 0;
    int64_t secondCursor_ = 0;
    std::vector<Pending> pending_;
    Chain *chain_ = nullptr;
    size_t stepLimit_;
    size_t steps_ = 0; // of every walk of this tracer
};

} // namespace vectorize
