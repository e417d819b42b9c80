#include "spots.h"

#include <algorithm>

namespace classsieve {

namespace {

// Headings along cell edges: to higher columns, higher rows, lower columns, lower rows.
constexpr int kDc[4] = {1, 0, -1, 0};
constexpr int kDr[4] = {0, 1, 0, -1};

// A vertical outline edge on a row: the left edge of the cell at `col` (entering the spot)
// or its right edge (leaving it).
struct RowEdge {
    int32_t row, col;
    bool left;
};

class OutlineWalk {
public:
    OutlineWalk(const T_net_parm &grid, int16_t v) : grid_(grid), v_(v) {}

    bool Member(int c, int r) const { return grid_.Inside(c, r) && grid_.At(c, r) == v_; }

    // Clockwise from the top-left corner of the start cell along its top edge, members on the
    // right. At each corner the cell ahead on the left decides first: a member there turns
    // the walk left, which at a corner of four outline edges keeps two diagonal members in
    // one spot; else a member ahead on the right goes straight on; else the walk turns right.
    void Walk(int c0, int r0, Spot *spot, std::vector<RowEdge> *edges) const {
        int c = c0, r = r0, d = 0;
        // Every outline edge is passed once at most.
        const int64_t limit = 4 * (int64_t{grid_.cols} + 1) * (int64_t{grid_.rows} + 1);
        for (int64_t step = 0; step < limit; ++step) {
            spot->vertices.Append(Corner{c, r});
            if (d == 1)
                edges->push_back({r, c - 1, false});
            else if (d == 3)
                edges->push_back({r - 1, c, true});
            c += kDc[d];
            r += kDr[d];
            if (c == c0 && r == r0)
                return;
            d = NextHeading(c, r, d);
        }
    }

private:
    int NextHeading(int c, int r, int d) const {
        // The cells ahead, left and right of heading d at corner (c, r).
        static constexpr int kLeft[4][2] = {{0, -1}, {0, 0}, {-1, 0}, {-1, -1}};
        static constexpr int kRight[4][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}};
        if (Member(c + kLeft[d][0], r + kLeft[d][1]))
            return (d + 3) % 4;
        if (Member(c + kRight[d][0], r + kRight[d][1]))
            return d;
        return (d + 1) % 4;
    }

    const T_net_parm &grid_;
    int16_t v_;
};

} // namespace

void DetectSpots(const T_net_parm &grid, int16_t v, std::vector<uint8_t> *taken,
                 ovblocks::BlkArr<Spot> *spots) {
    const int cols = grid.cols, rows = grid.rows;
    taken->assign(static_cast<size_t>(cols) * rows, 0);
    spots->Clear();
    const OutlineWalk walk(grid, v);
    std::vector<RowEdge> edges;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            if (grid.At(c, r) != v || (*taken)[static_cast<size_t>(r) * cols + c])
                continue;
            Spot spot;
            edges.clear();
            walk.Walk(c, r, &spot, &edges);
            // The row scan: from each entering edge to the next leaving one, every cell of v.
            std::sort(edges.begin(), edges.end(), [](const RowEdge &a, const RowEdge &b) {
                if (a.row != b.row)
                    return a.row < b.row;
                if (a.col != b.col)
                    return a.col < b.col;
                return a.left && !b.left;
            });
            for (size_t i = 0; i + 1 < edges.size(); ++i) {
                if (!edges[i].left || edges[i + 1].left || edges[i + 1].row != edges[i].row)
                    continue;
                const int row = edges[i].row;
                for (int k = edges[i].col; k <= edges[i + 1].col; ++k)
                    if (grid.At(k, row) == v)
                        (*taken)[static_cast<size_t>(row) * cols + k] = 1;
                ++i;
            }
            spots->Append(std::move(spot));
        }
}

} // namespace classsieve
