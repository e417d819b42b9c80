// Stage 9: the nodes of every data point's cell, found row by row, computed and written into
// the temporary grid.
#include "node_interpolation.h"

#include "interpolation_mask.h"
#include "network_files.h"

#include "ovwin/row_pool.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include <unistd.h>

namespace blend::nn {
namespace {

constexpr double kShortEdge = 1e-10;
constexpr double kHorizontal = 1e10;
constexpr double kNoExtent = 1e20;
constexpr double kOnRow = 1e-10;
constexpr double kNearPoint = 0.01; // of the cell size: a node on its data point
constexpr double kMoveStep = 0.001; // of the cell size, per repeat of a failing node
constexpr int kRepeats = 24;
constexpr double kFirstT1 = 1e-10, kFirstT2 = 1e-13;

void Range(NaturalNeighbourRun *run, float v) {
    run->valueMin = std::min(run->valueMin, v);
    run->valueMax = std::max(run->valueMax, v);
}

// A node that fails is moved a little, cumulatively, and computed again with wider tolerances.
uint32_t NodeWithRepeats(const NaturalNeighbourRun &run, NeighbourhoodSet *set, Point2 at,
                         double cs, float *value) {
    ResetCavity(set);
    uint32_t code = InterpolateNode(run, set, at, value);
    int j = 0;
    for (; code != 0 && j < kRepeats; ++j) {
        const double step = (j + 1) * kMoveStep * cs;
        switch (j % 8) {
        case 0:
        case 6:
        case 7:
            at.x += step;
            break;
        case 1:
            at.y += step;
            break;
        case 2:
        case 3:
            at.x -= step;
            break;
        default:
            at.y -= step;
            break;
        }
        set->t1 *= 2;
        set->t2 *= 2;
        ResetCavity(set);
        code = InterpolateNode(run, set, at, value);
    }
    if (j > 0) {
        set->t1 = kFirstT1;
        set->t2 = kFirstT2;
    }
    return code;
}

// Writes the written range of a slot's block by position straight to the file: a seek of the
// grid's stream would read a block back each time.
uint32_t WriteBack(NaturalNeighbourRun *run, NeighbourhoodSet *set, size_t slot) {
    if (set->blockInSlot[slot] < 0 || set->dirtyEnd[slot] <= set->dirtyBegin[slot])
        return 0;
    const int fd = fileno(run->tempGrid.file);
    const uint64_t first = uint64_t(set->blockInSlot[slot]) * kGridBlock + set->dirtyBegin[slot];
    const auto *bytes = reinterpret_cast<const unsigned char *>(
        set->gridBlocks.data() + slot * kGridBlock + set->dirtyBegin[slot]);
    const size_t size = 4 * (set->dirtyEnd[slot] - set->dirtyBegin[slot]);
    for (size_t put = 0; put < size;) {
        const ssize_t w =
            pwrite(fd, bytes + put, size - put, static_cast<off_t>(4 * first + put));
        if (w <= 0)
            return kDiskSpace;
        put += static_cast<size_t>(w);
    }
    set->dirtyBegin[slot] = kGridBlock;
    set->dirtyEnd[slot] = 0;
    return 0;
}

// The slot holding a block of the grid, read from the file when it is not held yet. Whatever
// the grid's stream still holds goes to the file first.
uint32_t HoldBlock(NaturalNeighbourRun *run, NeighbourhoodSet *set, uint64_t block,
                   size_t *slot) {
    std::FILE *f = run->tempGrid.file;
    if (!f)
        return kDiskSpace;
    if (set->blockInSlot.empty()) {
        try {
            // A grid held whole starts as nulls; any other block is read before it is used.
            set->gridBlocks.assign(kHeldGridBlocks * kGridBlock,
                                   run->tempGridHeld ? NullValue() : 0.0f);
            set->blockInSlot.assign(kHeldGridBlocks, -1);
            set->dirtyBegin.assign(kHeldGridBlocks, kGridBlock);
            set->dirtyEnd.assign(kHeldGridBlocks, 0);
        } catch (const std::bad_alloc &) {
            return kRowBufferMemory;
        }
    }
    const size_t s = static_cast<size_t>(block % kHeldGridBlocks);
    *slot = s;
    if (set->blockInSlot[s] == static_cast<int64_t>(block))
        return 0;
    if (run->tempGridHeld) {
        // Every block has a slot of its own, null until its nodes are written.
        set->blockInSlot[s] = static_cast<int64_t>(block);
        return 0;
    }
    if (uint32_t code = WriteBack(run, set, s))
        return code;
    set->blockInSlot[s] = -1;
    if (std::fflush(f) != 0)
        return kDiskSpace;
    auto *bytes = reinterpret_cast<unsigned char *>(set->gridBlocks.data() + s * kGridBlock);
    size_t got = 0;
    while (got < 4 * kGridBlock) {
        const ssize_t r = pread(fileno(f), bytes + got, 4 * kGridBlock - got,
                                static_cast<off_t>(4 * block * kGridBlock + got));
        if (r < 0)
            return kDiskSpace;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    std::fill(bytes + got, bytes + 4 * kGridBlock, 0);
    set->blockInSlot[s] = static_cast<int64_t>(block);
    return 0;
}

// Puts a row piece into the held blocks of the temporary grid.
uint32_t WriteNodes(NaturalNeighbourRun *run, NeighbourhoodSet *set, uint64_t cell,
                    const float *values, size_t count) {
    for (size_t done = 0; done < count;) {
        const uint64_t at = cell + done;
        size_t slot;
        if (uint32_t code = HoldBlock(run, set, at / kGridBlock, &slot))
            return code;
        const size_t from = static_cast<size_t>(at % kGridBlock);
        const size_t n = std::min(count - done, kGridBlock - from);
        std::copy(values + done, values + done + n,
                  set->gridBlocks.begin() + static_cast<std::ptrdiff_t>(slot * kGridBlock + from));
        set->dirtyBegin[slot] = std::min(set->dirtyBegin[slot], from);
        set->dirtyEnd[slot] = std::max(set->dirtyEnd[slot], from + n);
        done += n;
    }
    return 0;
}

} // namespace

uint32_t PrepareRegionEdges(NeighbourhoodSet *set) {
    std::vector<Point2> &v = set->own;
    if (v.size() < 2) {
        set->ownSlopes.clear();
        return 0;
    }
    const size_t edges = v.size() - 1;
    if (edges > set->edgeCapacity)
        return kCellTooLong;
    size_t lowest = 0;
    for (size_t i = 1; i < edges; ++i)
        if (v[i].x < v[lowest].x)
            lowest = i;
    std::rotate(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lowest),
                v.begin() + static_cast<std::ptrdiff_t>(edges));
    v[edges] = v[0];
    set->ownSlopes.resize(edges);
    for (size_t i = 0; i < edges; ++i) {
        const double dx = v[i + 1].x - v[i].x, dy = v[i + 1].y - v[i].y;
        if (std::fabs(dx) <= kShortEdge && std::fabs(dy) <= kShortEdge)
            set->ownSlopes[i] = kNoExtent;
        else if (std::fabs(dy) <= std::fabs(dx) * kShortEdge)
            set->ownSlopes[i] = kHorizontal;
        else
            set->ownSlopes[i] = dx / dy;
    }
    return 0;
}

void RowCrossings(NeighbourhoodSet *set, double y) {
    std::vector<double> &x = set->crossings;
    const std::vector<Point2> &v = set->own;
    const size_t edges = set->ownSlopes.size();
    // Every edge writes its crossing at the next place; only an edge that crosses the row
    // moves that place on. The places lie on the stack for cells of up to kRoom edges, so that
    // the crossings' array is not filled first each row.
    constexpr size_t kRoom = 128;
    double room[kRoom];
    if (edges + 1 > kRoom)
        x.resize(edges + 1);
    double *to = edges + 1 > kRoom ? x.data() : room;
    size_t n = 0;
    for (size_t i = 0; i < edges; ++i) {
        const Point2 a = v[i], b = v[i + 1];
        const bool extent = std::fabs(b.x - a.x) > kShortEdge || std::fabs(b.y - a.y) > kShortEdge;
        const double slope = set->ownSlopes[i];
        if (extent && slope == kHorizontal && std::fabs(a.y - y) <= kOnRow &&
            std::fabs(b.y - y) <= kOnRow) {
            // An edge lying on the row: its two ends are the row's crossings.
            x.assign({std::min(a.x, b.x), std::max(a.x, b.x)});
            return;
        }
        const bool crosses = ((a.y <= y) & (y < b.y)) | ((b.y <= y) & (y < a.y));
        to[n] = a.x + (y - a.y) * slope;
        n += static_cast<size_t>(extent & crosses);
    }
    if (to == room)
        x.assign(room, room + n);
    else
        x.resize(n);
    if (x.size() >= 2 && x[1] < x[0])
        std::rotate(x.begin(), x.begin() + 1, x.end());
}

uint32_t RasteriseRegion(const NaturalNeighbourRun &run, NeighbourhoodSet *set,
                         const NodeMask &mask, PointNodes *out) {
    const std::vector<Point2> &own = set->own;
    if (own.size() < 2)
        return 0;
    double xmin = own[0].x, xmax = own[0].x, ymin = own[0].y, ymax = own[0].y;
    for (const Point2 &p : own) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    const double cs = run.cellSize;
    const double x0 = run.gridX0, ytop = run.gridY1;
    const int32_t columns = run.gridColumns, rows = run.gridRows;
    try {
        const double across = std::min((xmax - xmin) / cs, double(columns)) + 3;
        set->row.reserve(static_cast<size_t>(std::max(across, 3.0)));
    } catch (const std::bad_alloc &) {
        return kRowBufferMemory;
    }
    if (uint32_t code = PrepareRegionEdges(set))
        return code;

    // Copies: a widening may move the set's points.
    const Point2 ownPoint = set->points[0].p;
    const float ownValue = set->points[0].value;
    const double first = std::max(std::ceil((ytop - ymax) / cs), 1.0);
    for (int32_t r = first < rows ? static_cast<int32_t>(first) : rows; r < rows; ++r) {
        const double y = ytop - r * cs;
        if (!(y > ymin))
            break;
        RowCrossings(set, y);
        for (size_t k = 0; k + 1 < set->crossings.size(); k += 2) {
            const double xleft = set->crossings[k], xright = set->crossings[k + 1];
            if (set->method == 0)
                out->ranged.push_back(ownValue);
            const double c0d = std::max(std::ceil((xleft - x0) / cs), 1.0);
            if (!(c0d < columns))
                continue;
            const auto c0 = static_cast<int32_t>(c0d);
            set->row.clear();
            // The lattice ends at the last column, wherever the cell reaches.
            for (int32_t c = c0; c < columns && x0 + c * cs < xright + kShortEdge; ++c) {
                const double x = x0 + c * cs;
                float v;
                if (!mask(r, c)) {
                    v = NullValue();
                } else if (set->method == 0) {
                    v = ownValue;
                } else {
                    if (std::fabs(x - ownPoint.x) <= kNearPoint * cs &&
                        std::fabs(y - ownPoint.y) <= kNearPoint * cs) {
                        v = ownValue;
                    } else if (uint32_t code = NodeWithRepeats(run, set, {x, y}, cs, &v)) {
                        return code;
                    }
                    out->ranged.push_back(v);
                }
                try {
                    set->row.push_back(v);
                } catch (const std::bad_alloc &) {
                    return kRowBufferMemory;
                }
            }
            const uint64_t cell = uint64_t(r) * uint64_t(columns) + uint64_t(c0);
            try {
                out->pieces.push_back({cell, set->row.size()});
                out->values.insert(out->values.end(), set->row.begin(), set->row.end());
            } catch (const std::bad_alloc &) {
                return kRowBufferMemory;
            }
        }
    }
    return 0;
}

uint32_t FlushGridBlocks(NaturalNeighbourRun *run, NeighbourhoodSet *set) {
    if (run->tempGridHeld) {
        // The whole grid is in the blocks, those never held still null: they go to the output
        // as they are.
        const size_t values = size_t{run->gridColumns} * run->gridRows;
        if (set->blockInSlot.empty()) {
            try {
                set->gridBlocks.assign(values, NullValue());
            } catch (const std::bad_alloc &) {
                return kRowBufferMemory;
            }
        }
        set->gridBlocks.resize(values);
        run->heldGrid = std::move(set->gridBlocks);
        set->gridBlocks.clear();
        set->blockInSlot.clear();
        set->dirtyBegin.clear();
        set->dirtyEnd.clear();
        return 0;
    }
    for (size_t slot = 0; slot < set->blockInSlot.size(); ++slot)
        if (uint32_t code = WriteBack(run, set, slot))
            return code;
    return 0;
}

uint32_t InterpolateRegions(NaturalNeighbourRun *run, const NodeMask &mask) {
    // The grid's blocks are held by the calling thread's set; the points' neighbourhoods by
    // a set for each thread.
    NeighbourhoodSet grid;
    // What the nodes wrote reaches the file also when the stage stops early.
    const auto fail = [run, &grid](uint32_t code) {
        FlushGridBlocks(run, &grid);
        return run->result = code;
    };
    // Several threads read the network files through views mapped beforehand; where a file
    // has none, one thread reads them as they are.
    unsigned threads = win::RowThreads();
    for (RunFile &f : run->networkFiles)
        if (f.file && !MapNetworkRecords(*run, static_cast<NetworkFile>(&f - run->networkFiles.data()), 0, 1, 1))
            threads = 1;
    // Points in batches, each a few thousand nodes' work, so that handing them out costs little.
    constexpr uint32_t kBatch = 64;
    const uint32_t count = run->networkPoints;
    const uint32_t batches = (count + kBatch - 1) / kBatch;
    std::vector<NeighbourhoodSet> sets;
    std::vector<std::vector<PointNodes>> nodes;
    try {
        sets.resize(threads);
        nodes.resize(win::RowSlots(threads));
        for (std::vector<PointNodes> &batch : nodes)
            batch.resize(kBatch);
    } catch (const std::bad_alloc &) {
        return fail(kNeighbourhoodMemory);
    }
    for (NeighbourhoodSet &set : sets)
        if (uint32_t code = AllocNeighbourhood(*run, &set))
            return fail(code);
    struct FixedViews {
        NaturalNeighbourRun *run;
        explicit FixedViews(NaturalNeighbourRun *r, bool fixed) : run(r) {
            for (RunFile &f : run->networkFiles)
                f.viewFixed = fixed;
        }
        ~FixedViews() {
            for (RunFile &f : run->networkFiles)
                f.viewFixed = false;
        }
    } fixedViews(run, threads > 1);

    uint32_t result = 0;
    const NaturalNeighbourRun &shared = *run;
    // One point's nodes into out; a point that fails ends its batch.
    const auto compute = [&](uint32_t i, NeighbourhoodSet &set, PointNodes &out) {
        out.Clear();
        float value;
        if ((out.code = ReadValue(shared, i, &value)) || value == kNoValue)
            return;
        ClearNeighbourhood(&set);
        if ((out.code = LoadOwnRegion(shared, &set, i)) ||
            (out.code = LoadPointData(shared, &set)))
            return;
        // The nodes of methods 1 and 2 look past the own point's triangles from the start.
        if (set.method != 0 && (out.code = LoadOuterLayer(shared, &set)))
            return;
        out.code = RasteriseRegion(shared, &set, mask, &out);
    };
    win::RunRows(
        batches, threads,
        [&](uint32_t b, unsigned slot, unsigned worker) {
            const uint32_t first = b * kBatch, end = std::min(count, first + kBatch);
            for (uint32_t i = first; i < end; ++i) {
                PointNodes &out = nodes[slot][i - first];
                compute(i, sets[worker], out);
                if (out.code)
                    break;
            }
        },
        [&](uint32_t b, unsigned slot) {
            const uint32_t first = b * kBatch, end = std::min(count, first + kBatch);
            for (uint32_t i = first; i < end; ++i) {
                const int percent = static_cast<int>(std::trunc(9.5 + 90.0 * i / count));
                if (run->progress && run->progress(percent) == 0) {
                    result = kCancelledRun;
                    return false;
                }
                const PointNodes &out = nodes[slot][i - first];
                for (float v : out.ranged)
                    Range(run, v);
                const float *values = out.values.data();
                for (const PointNodes::Piece &piece : out.pieces) {
                    if (uint32_t code = WriteNodes(run, &grid, piece.cell, values, piece.count)) {
                        result = code;
                        return false;
                    }
                    values += piece.count;
                }
                if ((result = out.code))
                    return false;
            }
            return true;
        });
    if (result)
        return fail(result);
    if (uint32_t code = FlushGridBlocks(run, &grid))
        return run->result = code;
    return 0;
}

uint32_t InterpolateMaskedNodes(NaturalNeighbourRun *run) {
    return InterpolateRegions(
        run, [run](int32_t row, int32_t column) { return NodeInMask(run->mask, row, column); });
}

} // namespace blend::nn
