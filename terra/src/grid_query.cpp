// The grid query: at every node of a lattice the logic codes decide between a true and a
// false setting, each a constant, another grid's value there, or no value. Rows go to a
// temporary file first, because the box of nodes that got a value, the value range and the
// classes are known only after the last row.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "file_services.h"
#include "output_grid.h"
#include "query_logic.h"
#include "temporary_rows.h"

#include "ovwin/environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using terra::query::Truth;

// Covers two failures: a grid whose fast access is refused, and a temporary file that cannot be
// created.
constexpr ApiErrorCode kNotOpened = OV_API_ERROR(OV_ERR_OPEN);
constexpr ApiErrorCode kNoMemory = OV_API_ERROR(OV_ERR_MEMORY);
// Returned when the logic gives an error at a node. That includes a clause index without a grid
// and a clause value that could not be read.
constexpr ApiErrorCode kMalformed = OV_API_ERROR(0x157);
constexpr ApiErrorCode kNoNodeValued = OV_API_ERROR_K2(0x158);
constexpr ApiErrorCode kCancelled = OV_API_ERROR_K2(OV_ERR_CANCELLED);
constexpr ApiErrorCode kNotSquare = OV_API_ERROR(OV_ERR_NOT_SQUARE);
constexpr ApiErrorCode kTooManyClasses = OV_API_ERROR(0x1DF);
constexpr ApiErrorCode kInvalid = OV_API_ERROR(OV_ERR_INVALID);
constexpr ApiErrorCode kTemporaryWrite = OV_API_ERROR(OV_ERR_WRITE);
constexpr ApiErrorCode kTemporaryRead = OV_API_ERROR(OV_ERR_READ);

// Classes are numbered from 1, so this is both the largest count and the largest number. A 0 in a
// cell stands for a node without a class.
constexpr size_t kHighestClass = 65534;
// Stored in the temporary rows of a numeric output at a node without a value.
constexpr float kNullCell = -1e37f;

// One of the two outcomes of the logic; kind decides which fields count. A constant uses its
// number or, in a classified output, its label, and its colour in both. A grid value uses grid,
// and colour for the classes it creates. Query::Run fills classIndex and classOf.
struct Setting {
    uint16_t kind = OV_QUERY_NO_RESULT;
    double constant = 0;
    GridHeader *grid = nullptr;
    std::string label;
    uint32_t colour = 0;
    uint16_t classIndex = 0;       // classified output, a constant's class
    // Zero means that the key has no class yet. Each setting has its own table, so a value reached
    // through both settings becomes two classes, each with the colour of its setting.
    std::vector<uint16_t> classOf; // classified output, kind 1: class of each 16-bit key
};

struct ClassRecord {
    std::string label;
    uint32_t colour;
};

// The strings are copied, but the logic and clause arrays are only pointed to, so the caller must
// keep both alive until the run returns.
struct Request {
    std::string outputPath, description;
    double cellSize = 0, west = 0, east = 0, south = 0, north = 0;
    const uint16_t *logic = nullptr;
    int32_t clauseCount = 0;
    const GridQueryClause *clauses = nullptr;
    uint16_t outputType = 0;
    bool trim = false;
    Setting settings[2]; // false, true
    ProgressCallback progress = nullptr;
};

// Every grid the run reads keeps its file open for the run and is closed at the end, also
// where its handle was open before.
class FastAccess {
public:
    ~FastAccess() {
        for (GridHeader *g : grids_)
            ovFastAccess(g, 0);
    }
    // The grid is listed before the open is tried, so the destructor also releases one whose open
    // failed. A grid used by several clauses is listed once and released once.
    bool Open(GridHeader *g) {
        if (std::find(grids_.begin(), grids_.end(), g) == grids_.end())
            grids_.push_back(g);
        return ovFastAccess(g, 1) == 0;
    }

private:
    std::vector<GridHeader *> grids_;
};

// The nodes that got a value.
struct Box {
    // The low bounds start one past the last node and the high bounds at 0, so an untouched box
    // has low above high even with a single column (1 against 0). The first Extend moves both
    // bounds to its node.
    int32_t lowCol, highCol = 0, lowRow, highRow = 0;
    Box(int32_t cols, int32_t rows) : lowCol(cols), lowRow(rows) {}
    // The columns are enough for the test, because Extend moves columns and rows together.
    bool Empty() const { return lowCol > highCol; }
    void Extend(int32_t c, int32_t r) {
        lowCol = std::min(lowCol, c);
        highCol = std::max(highCol, c);
        lowRow = std::min(lowRow, r);
        highRow = std::max(highRow, r);
    }
};

// The low 16 bits of the value truncated toward zero, for values of any size.
uint16_t KeyOf(double value) {
    // fmod keeps the sign, so a negative remainder is shifted up by 65536: -1.5 truncates to -1
    // and becomes 65535, while 65537.9 becomes 1.
    double k = std::fmod(std::trunc(value), 65536.0);
    if (k < 0)
        k += 65536.0;
    // For an infinite or NaN value fmod returns NaN, whose conversion to an integer is undefined,
    // so such values share key 0.
    return std::isfinite(k) ? static_cast<uint16_t>(k) : 0;
}

// The colour is split lowest byte first and its top byte is dropped: 0x00CC8040 gives 0x40, 0x80,
// 0xCC. The value is rounded to float here, and Insert and Ramp compare the rounded values.
ColourInflection Stop(double value, uint32_t colour) {
    return {static_cast<float>(value), static_cast<uint8_t>(colour),
            static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16)};
}

// The stops are returned as a copy, so Ramp can insert and cut without changing the header of the
// source grid. No grid, or one without numeric info, gives no stops.
std::vector<ColourInflection> StopsOf(const GridHeader *grid) {
    if (!grid || !grid->numericInfo)
        return {};
    const NumericGridInfo &info = *grid->numericInfo;
    uint16_t count = info.inflectionCount; // a packed field, read by value
    // The cap keeps the copy inside the array when the stored count is larger.
    uint16_t n = std::min<uint16_t>(count, OV_MAX_INFLECTIONS);
    return {info.inflections, info.inflections + n};
}

// A constant's stop before the first stop above it.
void Insert(std::vector<ColourInflection> &stops, ColourInflection stop) {
    // A stop equal to existing ones goes after them: 10 put into 0, 10, 20 lands third. With no
    // higher stop the search ends at the end and the new one is appended. The result is in order
    // only if the stops were ascending before.
    auto at = std::find_if(stops.begin(), stops.end(),
                           [&](const ColourInflection &s) { return s.value > stop.value; });
    stops.insert(at, stop);
}

// The colour ramp of a numeric output, from the kinds of the two settings. A grid's ramp
// that is full keeps its 64 stops, so an inserted constant after the last one is left out.
std::vector<ColourInflection> Ramp(const Setting &whenTrue, const Setting &whenFalse) {
    const uint16_t t = whenTrue.kind, f = whenFalse.kind;
    // Both stops are built whatever the kinds are; the branches below use a stop only where its
    // setting is a constant.
    ColourInflection trueStop = Stop(whenTrue.constant, whenTrue.colour);
    ColourInflection falseStop = Stop(whenFalse.constant, whenFalse.colour);
    std::vector<ColourInflection> stops;
    if (t == OV_QUERY_CONSTANT && f == OV_QUERY_CONSTANT) {
        // The stops must ascend. On equal values the stop of the false setting comes first.
        if (falseStop.value <= trueStop.value)
            stops = {falseStop, trueStop};
        else
            stops = {trueStop, falseStop};
    } else if (t == OV_QUERY_CONSTANT && f == OV_QUERY_NO_RESULT) {
        stops = {trueStop};
    } else if (t == OV_QUERY_NO_RESULT && f == OV_QUERY_CONSTANT) {
        stops = {falseStop};
    } else if (t == OV_QUERY_GRID_VALUE && f == OV_QUERY_CONSTANT) {
        stops = StopsOf(whenTrue.grid);
        Insert(stops, falseStop);
    } else if (t == OV_QUERY_CONSTANT && f == OV_QUERY_GRID_VALUE) {
        stops = StopsOf(whenFalse.grid);
        Insert(stops, trueStop);
    } else if (t == OV_QUERY_GRID_VALUE) {
        // Reached when the false setting is no value or a grid too. With two grids the ramp of the
        // true grid serves the whole output, and the stops of the false grid are not merged in.
        stops = StopsOf(whenTrue.grid);
    } else if (f == OV_QUERY_GRID_VALUE) {
        stops = StopsOf(whenFalse.grid);
    }
    // An insertion can bring 64 stops to 65. A constant that landed further down stays, and the
    // highest stop of the grid is cut instead.
    if (stops.size() > OV_MAX_INFLECTIONS)
        stops.resize(OV_MAX_INFLECTIONS);
    return stops;
}

// One object serves one run: the classes and the value range build up during the scan, and Write
// relies on their final state. The request is held by reference and must outlive the object.
class Query {
public:
    explicit Query(Request &request) : q_(request) {}
    ApiErrorCode Run();

private:
    ApiErrorCode Check();
    Truth Clause(int index, double x, double y) const;
    void NumericCell(Setting &s, double x, double y, float *cell, bool *valued);
    ApiErrorCode ClassCell(Setting &s, double x, double y, uint16_t *cell);
    ApiErrorCode Write(terra::TemporaryRows &rows, const Box &box);

    bool Classified() const { return q_.outputType == 1; }

    Request &q_;
    int32_t cols_ = 0, rows_ = 0;
    std::vector<uint8_t> logic_;
    // Filled by Check with one entry for each clause, so the clause number in the logic finds its
    // grid without another lookup by id.
    std::vector<GridHeader *> clauseGrids_; // null for an empty slot
    const char *coordSys_ = nullptr;
    std::vector<ClassRecord> classes_; // class i + 1 at i
    // The bounds start crossed, so the first value sets both. NumericCell adds the values taken
    // from grids, and Write adds the constants once at the end.
    float minimum_ = 1e37f, maximum_ = -1e37f;
};

// The arguments and grids, before any file is touched.
ApiErrorCode Query::Check() {
    if (q_.outputPath.empty() || !q_.logic || q_.clauseCount < 0 ||
        (q_.clauseCount > 0 && !q_.clauses) || q_.outputType > 1)
        return kInvalid;
    const double c = q_.cellSize;
    // Written as !(c > 0) so that NaN is refused as well.
    if (!(c > 0) || !std::isfinite(c) || !std::isfinite(q_.west) || !std::isfinite(q_.east) ||
        !std::isfinite(q_.south) || !std::isfinite(q_.north))
        return kInvalid;
    // Grids count columns and rows in 16 bits.
    double cols = std::floor((q_.east - q_.west) / c + 1.5);
    // The count is the number of cell steps, rounded, plus one. A height of 100 with cell size 30
    // gives 3.33 + 1.5, so 4 nodes at 0, 30, 60 and 90 below north. A height of 110 gives 5 nodes,
    // the last at 120, beyond south.
    double rows = std::floor((q_.north - q_.south) / c + 1.5);
    // The range is tested on the doubles, before the casts, because converting a double that does
    // not fit an int32_t is undefined. A huge extent over a tiny cell size is stopped here too.
    if (!(cols >= 1 && cols <= 65535 && rows >= 1 && rows <= 65535))
        return kInvalid;
    cols_ = static_cast<int32_t>(cols);
    rows_ = static_cast<int32_t>(rows);
    logic_ = terra::query::LogicBytes(q_.logic);

    // Clause grids are named by their ids; an empty slot has none.
    for (int32_t i = 0; i < q_.clauseCount; ++i) {
        GridQueryClause clause;
        // The records lie 18 bytes apart, so their fields may be misaligned. Copying the bytes
        // into a local avoids reading a field in place; Clause does the same.
        std::memcpy(&clause, &q_.clauses[i], sizeof clause);
        GridHeader *grid = nullptr;
        if (clause.grid != 0) {
            grid = clause.grid > 0 ? ovGetGridHeaderFromID(clause.grid) : nullptr;
            if (!grid)
                return kInvalid;
            // The output takes the coordinate system of the first clause grid that has one, not
            // that of a grid named by a setting.
            if (!coordSys_)
                coordSys_ = grid->coordSys;
        }
        clauseGrids_.push_back(grid);
    }
    // A query therefore needs at least one clause with a grid, even when both settings are
    // constants.
    if (!coordSys_)
        return kInvalid;

    // The grids of the settings arrive as plain pointers. Each is looked up by address in the list
    // of open grids before it is dereferenced anywhere. A negative count is treated as an empty
    // list.
    std::vector<GridHeader *> open(static_cast<size_t>(std::max(ovGetNumGridsOpen(), 0)));
    ovGetOpenGridStructs(open.data());
    for (const Setting &s : q_.settings) {
        if (s.kind > OV_QUERY_NO_RESULT)
            return kInvalid;
        if (s.kind == OV_QUERY_GRID_VALUE &&
            std::find(open.begin(), open.end(), s.grid) == open.end())
            return kInvalid;
    }
    return 0;
}

// Tests one clause at one node. A bad index, an empty slot or a failed read is an error and ends
// the whole run, while a comparison that cannot be made on the kind of value found is simply
// false.
Truth Query::Clause(int index, double x, double y) const {
    if (index < 0 || index >= q_.clauseCount || !clauseGrids_[static_cast<size_t>(index)])
        return Truth::kError;
    GridHeader *g = clauseGrids_[static_cast<size_t>(index)];
    GridQueryClause clause;
    std::memcpy(&clause, &q_.clauses[index], sizeof clause);
    const uint16_t op = clause.operatorCode;
    // Outside the extent of the grid the answer is false without a read. OV_QUERY_NO_VALUE has to
    // go on, because lying outside is one of the cases that make it true.
    if ((x < g->xmin || x > g->xmax || y < g->ymin || y > g->ymax) && op != OV_QUERY_NO_VALUE)
        return Truth::kFalse;
    int32_t kind = OV_VALUE_OUTSIDE;
    double value = 0;
    if (ovGetGridValue(x, y, g, &kind, &value, nullptr) != 0)
        return Truth::kError;
    // The ordering operators accept numbers alone, so a class cell makes them false; equal and not
    // equal accept both. At a null node both of these are false, so "not equal to 5" does not
    // select nulls.
    const bool number = kind == OV_VALUE_NUMBER;
    const bool numberOrClass = number || kind == OV_VALUE_CLASS;
    bool holds = false;
    switch (op) {
    case OV_QUERY_EQUAL:
        holds = numberOrClass && value == clause.value;
        break;
    case OV_QUERY_NOT_EQUAL:
        holds = numberOrClass && value != clause.value;
        break;
    case OV_QUERY_LESS:
        holds = number && value < clause.value;
        break;
    case OV_QUERY_GREATER:
        holds = number && value > clause.value;
        break;
    case OV_QUERY_LESS_EQUAL:
        holds = number && value <= clause.value;
        break;
    case OV_QUERY_GREATER_EQUAL:
        holds = number && value >= clause.value;
        break;
    case OV_QUERY_HAS_VALUE:
        holds = kind != OV_VALUE_OUTSIDE && kind != OV_VALUE_NULL;
        break;
    case OV_QUERY_NO_VALUE:
        holds = kind == OV_VALUE_OUTSIDE || kind == OV_VALUE_NULL;
        break;
    // An unknown operator code holds at no node; it is not an error.
    default:
        break;
    }
    return holds ? Truth::kTrue : Truth::kFalse;
}

// Fills one cell of a numeric row. A constant counts as a value wherever its setting is chosen. A
// grid without a value at the node leaves the null cell and *valued false, so Run does not extend
// the box for it.
void Query::NumericCell(Setting &s, double x, double y, float *cell, bool *valued) {
    *cell = kNullCell;
    *valued = false;
    if (s.kind == OV_QUERY_CONSTANT) {
        *cell = static_cast<float>(s.constant);
        *valued = true;
    } else if (s.kind == OV_QUERY_GRID_VALUE) {
        // The kind starts as outside, so a read that leaves it unset counts as no value.
        int32_t kind = OV_VALUE_OUTSIDE;
        double value = 0;
        ovGetGridValue(x, y, s.grid, &kind, &value, nullptr);
        if (kind != OV_VALUE_OUTSIDE && kind != OV_VALUE_NULL) {
            *cell = static_cast<float>(value);
            *valued = true;
            // The range is taken from the value after rounding to float, so it matches the cells
            // as stored.
            minimum_ = std::min(minimum_, *cell);
            maximum_ = std::max(maximum_, *cell);
        }
    }
}

// Numbers the classes in the order in which the scan first meets them, after those of the
// constants. If a constant holds class 1 and the grid gives keys 7, 3, 7, the cells get 2, 3, 2.
// The label is the text found at the first node with that key.
ApiErrorCode Query::ClassCell(Setting &s, double x, double y, uint16_t *cell) {
    *cell = 0;
    if (s.kind == OV_QUERY_CONSTANT) {
        *cell = s.classIndex;
    } else if (s.kind == OV_QUERY_GRID_VALUE) {
        int32_t kind = OV_VALUE_OUTSIDE;
        double value = 0;
        const char *text = nullptr;
        ovGetGridValue(x, y, s.grid, &kind, &value, &text);
        if (kind == OV_VALUE_OUTSIDE || kind == OV_VALUE_NULL)
            return 0;
        // A reference into the table, so the assignment below records the new class for later
        // nodes. Values with the same key share one class, for example 3 and 3.7.
        uint16_t &known = s.classOf[KeyOf(value)];
        if (known == 0) {
            // Tested before the class is added, so the count still fits the 16-bit number taken
            // from it.
            if (classes_.size() >= kHighestClass)
                return kTooManyClasses;
            classes_.push_back({text ? text : "", s.colour});
            known = static_cast<uint16_t>(classes_.size());
        }
        *cell = known;
    }
    return 0;
}

// Copies the box from the temporary rows to the output. It needs a box that is not empty, flushed
// rows and a finished scan, because the range or the number of classes shapes the output before
// the first row is written.
ApiErrorCode Query::Write(terra::TemporaryRows &rows, const Box &box) {
    const double c = q_.cellSize;
    // The edges are node positions, not outer cell borders: with west 0, cell size 10 and columns
    // 2 to 5 the extent runs from 20 to 50 and holds 4 columns.
    const double west = q_.west + box.lowCol * c;
    const double east = west + (box.highCol - box.lowCol) * c;
    const double north = q_.north - box.lowRow * c;
    const double south = north - (box.highRow - box.lowRow) * c;
    const int32_t cols = box.highCol - box.lowCol + 1;
    const int32_t nrows = box.highRow - box.lowRow + 1;
    // Compares width / (cols - 1) with height / (nrows - 1) by cross-multiplying, so a single
    // column or row does not divide by zero; both products are then 0 and the test passes.
    // Otherwise a relative difference below 1e-10 is taken as rounding.
    const double a = (east - west) * (nrows - 1), b = (north - south) * (cols - 1);
    if (a != b && std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)) >= 1e-10)
        return kNotSquare;

    const Setting &whenFalse = q_.settings[0], &whenTrue = q_.settings[1];
    terra::OutputGrid output;
    if (!Classified()) {
        for (const Setting &s : q_.settings) {
            if (s.kind == OV_QUERY_CONSTANT) {
                // A constant enters the range even if no node took it.
                minimum_ = std::min(minimum_, static_cast<float>(s.constant));
                maximum_ = std::max(maximum_, static_cast<float>(s.constant));
            }
        }
        // A single value gets a margin of its own size, below and above it whatever its sign.
        double margin = maximum_ == minimum_ ? std::fabs(maximum_) * 0.001
                                             : (static_cast<double>(maximum_) - minimum_) * 1e-5;
        if (ApiErrorCode rc =
                output.Create(q_.outputPath.c_str(), coordSys_, west, east, south, north,
                              static_cast<uint16_t>(cols), static_cast<uint16_t>(nrows),
                              OV_GRID_NUMERIC, 0, q_.description.c_str()))
            return rc;
        NumericGridInfo *info = output.Get()->numericInfo;
        // A range of 0 to 100 gets a margin of 0.001 and is stored as -0.001 to 100.001. A single
        // value of 5 is stored as 4.995 to 5.005.
        info->zMin = minimum_ - margin;
        info->zMax = maximum_ + margin;
        info->zUnitsCode = 65;
    } else {
        // Up to 255 classes fit a byte next to the 0 for no class; from 256 on 16-bit cells are
        // needed. The rows are handed over as 16-bit numbers in both cases.
        uint8_t dataKind = classes_.size() <= 255 ? OV_KIND_BYTE_INDEX : OV_KIND_CODES16;
        if (ApiErrorCode rc =
                output.Create(q_.outputPath.c_str(), coordSys_, west, east, south, north,
                              static_cast<uint16_t>(cols), static_cast<uint16_t>(nrows),
                              OV_GRID_CLASSIFIED, dataKind, q_.description.c_str()))
            return rc;
        // The items must be added in class order, because the temporary rows already hold these
        // numbers. Skipping or sorting classes here would put wrong labels on the cells.
        for (const ClassRecord &k : classes_) {
            uint16_t index = 0;
            if (ApiErrorCode rc = ovAddGRCDictItem(output.Get(), &index, k.label.c_str(), 0.0,
                                                   k.colour & 0xFFFFFFu))
                return rc;
        }
    }

    // Must agree with the element size that Run used to create the rows: 2 bytes for a class, 4
    // for a float.
    const size_t element = Classified() ? 2 : 4;
    // Reading starts at the first row of the box and goes on in order, so the rows above it are
    // skipped.
    if (!rows.Rewind(static_cast<uint32_t>(box.lowRow)))
        return kTemporaryRead;
    for (int32_t r = box.lowRow; r <= box.highRow; ++r) {
        const auto *row = static_cast<const uint8_t *>(rows.ReadRow());
        if (!row)
            return kTemporaryRead;
        auto outRow = static_cast<uint16_t>(r - box.lowRow);
        // Skips the columns left of the box: with lowCol 3 and float cells the copy starts 12
        // bytes into the row.
        const uint8_t *first = row + static_cast<size_t>(box.lowCol) * element;
        ApiErrorCode rc = 0;
        if (Classified()) {
            std::vector<uint16_t> indices(static_cast<size_t>(cols));
            std::memcpy(indices.data(), first, indices.size() * 2);
            rc =
                ovWriteGRCRow(output.Get(), outRow, 0, static_cast<uint16_t>(cols), indices.data());
        } else {
            std::vector<float> values(static_cast<size_t>(cols));
            std::memcpy(values.data(), first, values.size() * 4);
            rc = ovWriteGRDRow(output.Get(), outRow, 0, static_cast<uint16_t>(cols), values.data());
        }
        if (rc)
            return rc;
    }
    rows.Discard();

    if (!Classified()) {
        std::vector<ColourInflection> stops = Ramp(whenTrue, whenFalse);
        NumericGridInfo *info = output.Get()->numericInfo;
        info->inflectionCount = static_cast<uint16_t>(stops.size());
        std::copy(stops.begin(), stops.end(), info->inflections);
    }
    if (ApiErrorCode rc = output.Finish())
        return rc;
    char date[32];
    if (ApiErrorCode rc = output.Describe(ovApiGetString(1), ovApiGetString(201)))
        return rc;
    if (ApiErrorCode rc = output.Describe(ovApiGetString(2), terra::DateText(date)))
        return rc;
    return output.Describe(ovApiGetString(3), win::UserName().c_str());
}

// The output file is first created in Write, so a query that fails its checks, is cancelled or
// finds no value leaves nothing at the output path.
ApiErrorCode Query::Run() {
    if (ApiErrorCode rc = Check())
        return rc;
    Setting &whenFalse = q_.settings[0], &whenTrue = q_.settings[1];
    if (Classified()) {
        // Constants get their classes before the scan, the true setting first: two constants
        // become 1 and 2, and a false constant without a true one becomes 1. ClassCell then just
        // copies the number.
        for (Setting *s : {&whenTrue, &whenFalse}) {
            if (s->kind == OV_QUERY_CONSTANT) {
                classes_.push_back({s->label, s->colour});
                s->classIndex = static_cast<uint16_t>(classes_.size());
            } else if (s->kind == OV_QUERY_GRID_VALUE) {
                // One entry for each key that KeyOf can return, so the lookup in ClassCell needs
                // no bounds test.
                s->classOf.assign(65536, 0);
            }
        }
    }

    // Lives to the end of Run, so each return below releases the grids, after errors as well.
    FastAccess access;
    for (GridHeader *g : clauseGrids_)
        if (g && !access.Open(g))
            return kNotOpened;
    for (const Setting &s : q_.settings)
        if (s.kind == OV_QUERY_GRID_VALUE && !access.Open(s.grid))
            return kNotOpened;

    const size_t element = Classified() ? 2 : 4;
    terra::TemporaryRows rows;
    if (!rows.Create(static_cast<size_t>(cols_) * element))
        return kNotOpened;
    std::vector<float> values;
    std::vector<uint16_t> indices;
    // One row buffer is reused for the whole scan. Each column is written again in each row, so
    // nothing carries over from the row before.
    try {
        if (Classified())
            indices.resize(static_cast<size_t>(cols_));
        else
            values.resize(static_cast<size_t>(cols_));
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }

    Box box(cols_, rows_);
    bool cancelled = false;
    std::vector<uint8_t> work;
    const double c = q_.cellSize;
    for (int32_t r = 0; r < rows_ && !cancelled; ++r) {
        if (q_.progress) {
            // With 3 rows the callback gets 33, 66 and 100. It is called before the row is worked
            // on, so 100 arrives while the last row is still to do.
            auto percent = static_cast<int32_t>(static_cast<double>(r + 1) / rows_ * 100);
            if (q_.progress(percent) == 0) {
                cancelled = true;
                break;
            }
        }
        // Rows run from north to south. Positions are computed from the row and column numbers
        // instead of by repeated adding, so rounding errors do not build up across the lattice.
        const double y = q_.north - r * c;
        for (int32_t col = 0; col < cols_; ++col) {
            const double x = q_.west + col * c;
            Truth truth = terra::query::Evaluate(logic_, work,
                                                 [&](int index) { return Clause(index, x, y); });
            if (truth == Truth::kError)
                return kMalformed;
            Setting &s = truth == Truth::kTrue ? whenTrue : whenFalse;
            bool valued = false;
            if (Classified()) {
                if (ApiErrorCode rc = ClassCell(s, x, y, &indices[static_cast<size_t>(col)]))
                    return rc;
                // Class 0 doubles as the sign that the node got no value.
                valued = indices[static_cast<size_t>(col)] != 0;
            } else {
                NumericCell(s, x, y, &values[static_cast<size_t>(col)], &valued);
            }
            if (valued)
                box.Extend(col, r);
        }
        void *stored = rows.NextRow();
        if (!stored)
            return kTemporaryWrite;
        if (Classified())
            std::memcpy(stored, indices.data(), indices.size() * 2);
        else
            std::memcpy(stored, values.data(), values.size() * 4);
    }
    if (!rows.Flush())
        return kTemporaryWrite;
    // Tested before the cancel flag, so a run stopped before any node got a value returns
    // kNoNodeValued.
    if (box.Empty())
        return kNoNodeValued;
    if (cancelled)
        return kCancelled;
    // The box grows to the full lattice after the test for emptiness; done earlier, it would hide
    // that no node got a value.
    if (!q_.trim) {
        box.lowCol = box.lowRow = 0;
        box.highCol = cols_ - 1;
        box.highRow = rows_ - 1;
    }
    return Write(rows, box);
}

std::string Text(const char *text) {
    return text ? text : "";
}

// The kind is cut to its low 16 bits before Check sees it, so 65536 counts as 0.
Setting MakeSetting(int32_t kind, double constant, GridHeader *grid, const char *label,
                    int32_t colour) {
    Setting s;
    s.kind = static_cast<uint16_t>(kind);
    s.constant = constant;
    s.grid = grid;
    s.label = Text(label);
    s.colour = static_cast<uint32_t>(colour);
    return s;
}

// The shared body of both entry points. Running out of memory is turned into a code here, so that
// this exception does not cross the C interface, and each nonzero code goes through terra::Fail.
ApiErrorCode GridQuery(const char *outputPath, const char *description, double cellSize,
                       double west, double east, double south, double north, const uint16_t *logic,
                       int32_t clauseCount, const GridQueryClause *clauses, int32_t outputType,
                       int32_t trim, int32_t trueKind, double trueConstant, GridHeader *trueGrid,
                       const char *trueLabel, int32_t trueColour, int32_t falseKind,
                       double falseConstant, GridHeader *falseGrid, const char *falseLabel,
                       int32_t falseColour, ProgressCallback progress) {
    ApiErrorCode rc = 0;
    try {
        Request q;
        q.outputPath = Text(outputPath);
        q.description = Text(description);
        q.cellSize = cellSize;
        q.west = west;
        q.east = east;
        q.south = south;
        q.north = north;
        q.logic = logic;
        q.clauseCount = clauseCount;
        q.clauses = clauses;
        q.outputType = static_cast<uint16_t>(outputType);
        // The low 16 bits alone decide: 65536 means no trimming.
        q.trim = static_cast<uint16_t>(trim) != 0;
        q.settings[1] = MakeSetting(trueKind, trueConstant, trueGrid, trueLabel, trueColour);
        q.settings[0] = MakeSetting(falseKind, falseConstant, falseGrid, falseLabel, falseColour);
        q.progress = progress;
        rc = Query(q).Run();
    } catch (const std::bad_alloc &) {
        rc = kNoMemory;
    }
    return rc ? terra::Fail(rc) : 0;
}

} // namespace

extern "C" BVTERRA_API ApiErrorCode
ovGridQuery(const char *outputPath, const char *description, double cellSize, double west,
            double east, double south, double north, const uint16_t *logic, int32_t clauseCount,
            const GridQueryClause *clauses, int32_t outputType, int32_t trim, int32_t trueKind,
            double trueConstant, GridHeader *trueGrid, const char *trueLabel, int32_t trueColour,
            int32_t falseKind, double falseConstant, GridHeader *falseGrid, const char *falseLabel,
            int32_t falseColour, ProgressCallback progress) {
    return GridQuery(outputPath, description, cellSize, west, east, south, north, logic,
                     clauseCount, clauses, outputType, trim, trueKind, trueConstant, trueGrid,
                     trueLabel, trueColour, falseKind, falseConstant, falseGrid, falseLabel,
                     falseColour, progress);
}

// Takes clause records of 20 bytes, where ovGridQuery expects them packed at 18. The caller's
// array holds the packed form afterwards and must be filled again before it is passed to another
// call.
extern "C" BVTERRA_API ApiErrorCode ovGridQueryStdCall(
    const char *outputPath, const char *description, double cellSize, double west, double east,
    double south, double north, const uint16_t *logic, int32_t clauseCount,
    GridQueryClauseHost *clauses, int32_t outputType, int32_t trim, int32_t trueKind,
    double trueConstant, GridHeader *trueGrid, const char *trueLabel, int32_t trueColour,
    int32_t falseKind, double falseConstant, GridHeader *falseGrid, const char *falseLabel,
    int32_t falseColour, ProgressCallback progress) {
    // Packed in place: record k moves from byte 20k to byte 18k, never over one not yet read.
    auto *bytes = reinterpret_cast<uint8_t *>(clauses);
    // A null array skips the loop and is left to Check, which refuses it when the count is above
    // zero. A negative count does not enter the loop either and is refused there too.
    for (int32_t k = 0; bytes && k < clauseCount; ++k) {
        GridQueryClauseHost host;
        std::memcpy(&host, bytes + size_t{20} * static_cast<size_t>(k), sizeof host);
        // Built in a local first, because the old and new places of one record overlap: record 1
        // is read from bytes 20 to 39 and written to bytes 18 to 35.
        GridQueryClause packed{host.grid, host.operatorCode, host.value, host.spare};
        std::memcpy(bytes + size_t{18} * static_cast<size_t>(k), &packed, sizeof packed);
    }
    return GridQuery(outputPath, description, cellSize, west, east, south, north, logic,
                     clauseCount, reinterpret_cast<const GridQueryClause *>(clauses), outputType,
                     trim, trueKind, trueConstant, trueGrid, trueLabel, trueColour, falseKind,
                     falseConstant, falseGrid, falseLabel, falseColour, progress);
}
