// The grid calculator: a compiled expression, a list of nodes over value slots, evaluated at
// every node of the finest grid it names. Values make two passes, first as single-precision
// rows into a temporary file, then into the new grid, because the 16-bit codes need the z
// range before the first row is encoded.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "calc_operations.h"
#include "calc_records.h"
#include "call_outs.h"
#include "file_services.h"
#include "output_grid.h"
#include "temporary_rows.h"

#include "ovwin/environment.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace terra::calc;

// Plain numbers, as the grid calculator has always returned them.
constexpr ApiErrorCode kOtherCoordSys = 0x30d;
constexpr ApiErrorCode kBadLogarithm = 0x30f;
constexpr ApiErrorCode kNotOpened = OV_ERR_OPEN;
constexpr ApiErrorCode kCancelled = OV_ERR_CANCELLED;
constexpr ApiErrorCode kNoDiskSpace = OV_ERR_DISK_SPACE;
constexpr ApiErrorCode kNoMemory = OV_ERR_MEMORY;
// Codes that are also the thread's last error.
constexpr ApiErrorCode kNoTemporaryFile = OV_API_ERROR(OV_ERR_OPEN);
constexpr ApiErrorCode kNothingComputed = OV_API_ERROR(0x158);
constexpr ApiErrorCode kInvalid = OV_API_ERROR(OV_ERR_INVALID);
constexpr ApiErrorCode kNotNumeric = OV_API_ERROR(OV_ERR_NOT_GRID);
constexpr ApiErrorCode kTemporaryWrite = OV_API_ERROR(OV_ERR_WRITE);
constexpr ApiErrorCode kTemporaryRead = OV_API_ERROR(OV_ERR_READ);

// The search for the finest grid starts above every cell size a grid file holds.
constexpr double kCoarsestCellSize = 10000000031.0;

enum class Mark {
    kSampled,   // sampled at the reference grid's nodes
    kOnLattice, // on the reference grid's lattice: read at the same row and column
};

struct UsedGrid {
    GridHeader *grid = nullptr;
    Mark mark = Mark::kSampled;
    std::vector<double> values; // the grid's value at every node of the current row
};

// A node with its operands as indices: slots into the run's slot table, grids into the
// used grids (-1 for none).
struct Node {
    int32_t op = 0;
    size_t a = 0, b = 0, result = 0;
    int aGrid = -1, bGrid = -1;
    // Node by node over a row, a grid's values go into its operand's slot only where some
    // other use of that slot could read them; otherwise the node reads the grid's row itself.
    bool copyA = true, copyB = true;
};

struct Request {
    GridCalcOperation *first = nullptr;
    std::string outputPath;
    std::string description;
    std::string zUnitName;
    uint8_t zUnitCode = 0;
    ProgressCallback progress = nullptr;
};

class Calculation {
public:
    explicit Calculation(const Request &request) : request_(request) {}
    ApiErrorCode Run();

private:
    ApiErrorCode Prepare();
    ApiErrorCode TakeNodes(const std::map<int32_t, GridHeader *> &used);
    bool RowWise() const;
    ApiErrorCode ComputeOneStepRow(uint16_t row, float *cells);
    ApiErrorCode Gather(uint16_t row);
    ApiErrorCode ComputeRow(uint16_t row, float *cells);
    ApiErrorCode WriteOutput(terra::TemporaryRows &rows, float minimum, float maximum);
    ApiErrorCode Describe(terra::OutputGrid &output);

    const Request &request_;
    std::vector<UsedGrid> used_; // in id order
    GridHeader *reference_ = nullptr;
    uint16_t cols_ = 0, rows_ = 0;
    std::vector<Node> nodes_;
    std::vector<double *> slotPointers_; // null for the stand-in of a missing b
    bool oneStep_ = false;
    bool rowWise_ = false;
    // Node by node over a row: one row of values per slot. Cell by cell: one value per slot.
    std::vector<std::vector<double>> slotRows_;
    std::vector<double> slotValues_;
    std::vector<float> readRow_;
};

// Takes the list's nodes and slots; every grid a node names must be open and numeric.
ApiErrorCode Calculation::TakeNodes(const std::map<int32_t, GridHeader *> &used) {
    std::map<double *, size_t> slotIndex;
    auto slot = [&](double *p) {
        auto [it, added] = slotIndex.try_emplace(p, slotPointers_.size());
        if (added)
            slotPointers_.push_back(p);
        return it->second;
    };
    std::map<int32_t, int> gridIndex;
    for (const auto &[id, grid] : used)
        gridIndex.emplace(id, static_cast<int>(gridIndex.size()));
    // A one-operand node may come without a second slot; it gets a slot of its own.
    size_t missing = 0;
    bool anyMissing = false;
    for (const GridCalcOperation *n = request_.first; n; n = n->next) {
        bool secondRead = n->bGrid != 0 || ReadsSecond(n->op);
        if (!n->a || !n->result || (!n->b && secondRead))
            return kInvalid;
        Node node;
        node.op = n->op;
        node.a = slot(n->a);
        node.result = slot(n->result);
        if (n->b) {
            node.b = slot(n->b);
        } else {
            if (!anyMissing) {
                missing = slotPointers_.size();
                slotPointers_.push_back(nullptr);
                anyMissing = true;
            }
            node.b = missing;
        }
        node.aGrid = n->aGrid ? gridIndex.at(n->aGrid) : -1;
        node.bGrid = n->bGrid ? gridIndex.at(n->bGrid) : -1;
        nodes_.push_back(node);
    }
    std::vector<int> uses(slotPointers_.size(), 0);
    for (const Node &n : nodes_) {
        ++uses[n.a];
        ++uses[n.b];
        ++uses[n.result];
    }
    for (Node &n : nodes_) {
        n.copyA = uses[n.a] > 1;
        n.copyB = uses[n.b] > 1;
    }
    return 0;
}

ApiErrorCode Calculation::Prepare() {
    if (!request_.first || request_.outputPath.empty())
        return kInvalid;
    if (ovGetNumGridsOpen() <= 0)
        return kInvalid;
    // Grids are named by their ids, so any number of open grids can take part.
    std::map<int32_t, GridHeader *> used;
    for (const GridCalcOperation *n = request_.first; n; n = n->next) {
        for (int32_t id : {n->aGrid, n->bGrid}) {
            if (id == 0)
                continue;
            GridHeader *grid = id > 0 ? ovGetGridHeaderFromID(id) : nullptr;
            if (!grid)
                return kInvalid;
            if (grid->gridType != OV_GRID_NUMERIC || !grid->numericInfo)
                return kNotNumeric;
            used.emplace(id, grid);
        }
    }
    if (used.empty())
        return kInvalid;
    if (ApiErrorCode rc = TakeNodes(used))
        return rc;

    const GridHeader *lowest = used.begin()->second;
    for (const auto &[id, grid] : used)
        if (grid != lowest && !ovDoCoordSysMatchNoBounds(lowest->coordSys, grid->coordSys))
            return kOtherCoordSys;
    // Every used grid's file stays open for the run, so that no read opens it again.
    for (const auto &[id, grid] : used)
        if (ovFastAccess(grid, 1) != 0)
            return kNotOpened;

    double finest = kCoarsestCellSize;
    for (const auto &[id, grid] : used) {
        if (grid->cellSize < finest) {
            finest = grid->cellSize;
            reference_ = grid;
        }
    }
    if (!reference_) {
        std::vector<GridHeader *> open(static_cast<size_t>(ovGetNumGridsOpen()));
        ovGetOpenGridStructs(open.data());
        reference_ = open.empty() ? nullptr : open[0];
    }
    if (!reference_)
        return kCancelled;
    cols_ = reference_->ncols;
    rows_ = reference_->nrows;
    const GridHeader &r = *reference_;
    for (const auto &[id, grid] : used) {
        UsedGrid u;
        u.grid = grid;
        bool onLattice = grid->xmin == r.xmin && grid->xmax == r.xmax && grid->ymin == r.ymin &&
                         grid->ymax == r.ymax && grid->cellSize == r.cellSize;
        u.mark = onLattice ? Mark::kOnLattice : Mark::kSampled;
        used_.push_back(std::move(u));
    }
    // The one-step path reads the reference grid's rows: the node's grid, unless that grid's
    // cell size was too large to be chosen.
    oneStep_ = nodes_.size() == 1 && (request_.first->aGrid == 0 || request_.first->bGrid == 0) &&
               reference_ == used_.front().grid;
    return 0;
}

// Whether the nodes may run over a whole row each: true when no node reads a slot whose
// value at a cell could still be the one an earlier cell left, so that every cell gets
// exactly what the evaluation cell by cell gives it. A compiled expression writes each of its
// temporaries before it reads it and so qualifies; other lists are evaluated cell by cell.
bool Calculation::RowWise() const {
    std::vector<bool> written(slotPointers_.size(), false), defined(slotPointers_.size(), false);
    for (const Node &n : nodes_) {
        written[n.result] = true;
        if (n.aGrid >= 0)
            written[n.a] = true;
        if (n.bGrid >= 0)
            written[n.b] = true;
    }
    for (const Node &n : nodes_) {
        if (n.aGrid >= 0)
            defined[n.a] = true;
        if (n.bGrid >= 0)
            defined[n.b] = true;
        if (written[n.a] && !defined[n.a])
            return false;
        if (ReadsSecond(n.op) && written[n.b] && !defined[n.b])
            return false;
        // A node that computes nothing writes only where its first operand has no value.
        if (AlwaysWrites(n.op))
            defined[n.result] = true;
    }
    return defined[nodes_.back().result];
}

ApiErrorCode Calculation::ComputeOneStepRow(uint16_t row, float *cells) {
    const GridCalcOperation &node = *request_.first;
    if (uint32_t rc = ovReadGRDRow(reference_, row, 0, cols_, cells))
        return OV_API_ERROR(rc);
    bool gridFirst = node.aGrid != 0;
    const double *constantSlot = gridFirst ? node.b : node.a;
    double constant = constantSlot ? *constantSlot : 0.0;
    return ApplyOneStepRow(node.op, gridFirst, constant, cells, cols_) ? 0 : kBadLogarithm;
}

// Every used grid's values at the nodes of one row of the reference grid.
ApiErrorCode Calculation::Gather(uint16_t row) {
    const GridHeader &r = *reference_;
    const double y = r.ymax - row * r.cellSize;
    for (UsedGrid &u : used_) {
        if (u.mark == Mark::kOnLattice) {
            if (uint32_t rc = ovReadGRDRow(u.grid, row, 0, cols_, readRow_.data()))
                return OV_API_ERROR(rc);
            std::copy(readRow_.begin(), readRow_.end(), u.values.begin());
            continue;
        }
        for (uint16_t c = 0; c < cols_; ++c) {
            int32_t kind = OV_VALUE_OUTSIDE;
            double value = 0;
            ApiErrorCode rc =
                ovGetGridValue(r.xmin + c * r.cellSize, y, u.grid, &kind, &value, nullptr);
            u.values[c] = rc == 0 && kind == OV_VALUE_NUMBER ? value : kNoValue;
        }
    }
    return 0;
}

ApiErrorCode Calculation::ComputeRow(uint16_t row, float *cells) {
    if (ApiErrorCode rc = Gather(row))
        return rc;
    if (rowWise_) {
        auto operand = [&](size_t slot, int grid, bool copy) -> const double * {
            if (grid < 0)
                return slotRows_[slot].data();
            const std::vector<double> &values = used_[static_cast<size_t>(grid)].values;
            if (!copy)
                return values.data();
            slotRows_[slot] = values;
            return slotRows_[slot].data();
        };
        for (const Node &n : nodes_) {
            const double *first = operand(n.a, n.aGrid, n.copyA);
            const double *second = operand(n.b, n.bGrid, n.copyB);
            if (!ApplyRow(n.op, first, second, slotRows_[n.result].data(), cols_))
                return kBadLogarithm;
        }
        const std::vector<double> &last = slotRows_[nodes_.back().result];
        for (uint16_t c = 0; c < cols_; ++c)
            cells[c] = ToCell(last[c]);
        return 0;
    }
    std::vector<double> &s = slotValues_;
    for (uint16_t c = 0; c < cols_; ++c) {
        for (const Node &n : nodes_) {
            if (n.aGrid >= 0)
                s[n.a] = used_[static_cast<size_t>(n.aGrid)].values[c];
            if (n.bGrid >= 0)
                s[n.b] = used_[static_cast<size_t>(n.bGrid)].values[c];
            if (!ApplyOne(n.op, s[n.a], s[n.b], &s[n.result]))
                return kBadLogarithm;
        }
        cells[c] = ToCell(s[nodes_.back().result]);
    }
    return 0;
}

ApiErrorCode Calculation::Describe(terra::OutputGrid &output) {
    if (ApiErrorCode rc = output.Describe("\\Ov\\Creation Method", "OV2 Grid Math"))
        return rc;
    int number = 0;
    for (const UsedGrid &u : used_) {
        if (u.mark != Mark::kSampled)
            continue;
        char key[48];
        std::snprintf(key, sizeof key, "\\Ov\\Source File%d", ++number);
        if (ApiErrorCode rc = output.Describe(key, u.grid->path ? u.grid->path : ""))
            return rc;
    }
    char date[32];
    if (ApiErrorCode rc = output.Describe("\\Ov\\Date", terra::DateText(date)))
        return rc;
    return output.Describe("\\Ov\\Created By", win::UserName().c_str());
}

ApiErrorCode Calculation::WriteOutput(terra::TemporaryRows &rows, float minimum, float maximum) {
    const GridHeader &r = *reference_;
    terra::OutputGrid output;
    if (ApiErrorCode rc =
            output.Create(request_.outputPath.c_str(), r.coordSys, r.xmin, r.xmax, r.ymin, r.ymax,
                          cols_, rows_, OV_GRID_NUMERIC, 0, request_.description.c_str()))
        return rc;
    // The range is widened a little so that the extreme values sit inside the codes.
    double range = static_cast<double>(maximum) - minimum;
    if (!(range > 0))
        range = 1;
    NumericGridInfo *info = output.Get()->numericInfo;
    info->zMin = minimum - range * 1e-5;
    info->zMax = maximum + range * 1e-5;
    info->zUnitsCode = request_.zUnitCode;
    std::snprintf(info->zUnitsText, OV_Z_UNITS_CAPACITY + 1, "%s", request_.zUnitName.c_str());

    if (!rows.Rewind())
        return kTemporaryRead;
    for (uint16_t row = 0; row < rows_; ++row) {
        const auto *cells = static_cast<const float *>(rows.ReadRow());
        if (!cells)
            return kTemporaryRead;
        if (ApiErrorCode rc = ovWriteGRDRow(output.Get(), row, 0, cols_, cells))
            return rc;
    }
    rows.Discard();
    if (ApiErrorCode rc = output.Finish())
        return rc;
    if (ApiErrorCode rc = Describe(output))
        return rc;
    return 0;
}

ApiErrorCode Calculation::Run() {
    if (ApiErrorCode rc = Prepare())
        return rc;
    if (!terra::HasDiskSpace(request_.outputPath, uint64_t{rows_} * cols_ * 2 + 10000))
        return kNoDiskSpace;
    terra::TemporaryRows rows;
    if (!rows.Create(size_t{cols_} * sizeof(float)))
        return kNoTemporaryFile;
    try {
        readRow_.resize(cols_);
        for (UsedGrid &u : used_)
            u.values.resize(cols_);
        rowWise_ = !oneStep_ && RowWise();
        slotValues_.assign(slotPointers_.size(), 0.0);
        for (size_t s = 0; s < slotPointers_.size(); ++s)
            slotValues_[s] = slotPointers_[s] ? *slotPointers_[s] : 0.0;
        if (rowWise_)
            for (double v : slotValues_)
                slotRows_.emplace_back(cols_, v);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }

    float minimum = 1e37f, maximum = -1e37f;
    int32_t reported = 0;
    for (uint16_t row = 0; row < rows_; ++row) {
        // Each row is computed where the temporary file takes it from.
        auto *cells = static_cast<float *>(rows.NextRow());
        if (!cells)
            return kTemporaryWrite;
        ApiErrorCode rc = oneStep_ ? ComputeOneStepRow(row, cells) : ComputeRow(row, cells);
        if (rc)
            return rc;
        FoldRange(cells, cols_, &minimum, &maximum);
        auto percent = static_cast<int32_t>(static_cast<double>(row) / rows_ * 100);
        if (percent != reported) {
            reported = percent;
            if (request_.progress && request_.progress(percent) == 0)
                return kCancelled;
        }
    }
    if (!rows.Flush())
        return kTemporaryWrite;
    if (minimum == 1e37f && maximum == -1e37f)
        return kNothingComputed;

    if (ApiErrorCode rc = WriteOutput(rows, minimum, maximum))
        return rc;
    for (UsedGrid &u : used_)
        ovFastAccess(u.grid, 0);
    return 0;
}

std::string Text(const char *text, size_t limit = std::string::npos) {
    std::string s = text ? text : "";
    if (s.size() > limit)
        s.resize(limit);
    return s;
}

ApiErrorCode Calculate(GridCalcOperation *first, const char *outputPath, const char *description,
                       const char *zUnitName, uint8_t zUnitCode, ProgressCallback progress) {
    ApiErrorCode rc = 0;
    try {
        Request request;
        request.first = first;
        request.outputPath = Text(outputPath);
        request.description = Text(description, OV_DESCRIPTION_CAPACITY);
        request.zUnitName = Text(zUnitName, OV_Z_UNITS_CAPACITY);
        request.zUnitCode = zUnitCode;
        request.progress = progress;
        rc = Calculation(request).Run();
    } catch (const std::bad_alloc &) {
        rc = kNoMemory;
    }
    // The plain numbers are the calculator's own and stay out of the last error.
    if (rc & OV_API_ERROR_MARK)
        win::SetLastError(rc);
    return rc;
}

} // namespace

extern "C" BVTERRA_API ApiErrorCode ovGridCalculator(GridCalcOperation *first,
                                                     const char *outputPath,
                                                     const char *description, const char *zUnitName,
                                                     uint8_t zUnitCode, ProgressCallback progress) {
    return Calculate(first, outputPath, description, zUnitName, zUnitCode, progress);
}

extern "C" BVTERRA_API ApiErrorCode MBGridCalculator(const GridCalcRecord *records, int32_t count,
                                                     const char *outputPath,
                                                     const char *description, const char *zUnitName,
                                                     int32_t zUnitCode, ProgressCallback progress) {
    if (!records || count < 1)
        return terra::Fail(kInvalid);
    terra::CalcRecordList list;
    try {
        list.Build(records, count);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    return Calculate(list.First(), outputPath, description, zUnitName,
                     static_cast<uint8_t>(zUnitCode), progress);
}
BVTERRA_TWIN(VBGridCalculatorStdCall, MBGridCalculator)
