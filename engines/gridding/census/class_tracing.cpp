#include "class_tracing.h"

#include "engine_frame.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace census {

namespace {

using Chain = ovblocks::BlkArr<Vertex>;

Chain CopyChain(const Chain &chain) {
    Chain copy;
    for (int32_t i = 0; i < chain.Count(); ++i)
        copy.Append(chain[i]);
    return copy;
}

// One area being filled: its class, its chain list (own outline first, then the outlines of
// the areas nested in it), its span starts and where the current span walk stands.
struct Area {
    int32_t k = 0;
    int32_t id = 0;
    ovblocks::BlkArr<Chain> chains;
    ovblocks::BlkArr<Vertex> spanStarts;
    int32_t nextSpan = 0;
    bool walking = false;
    Vertex at;
    float sum = 0;
    float count = 0;
};

class AreaTracer {
public:
    AreaTracer(ClassWindow *window, TableHandle table, bool densities)
        : w_(*window), table_(table), densities_(densities),
          owner_(static_cast<size_t>(window->columns) * window->rows, 0) {}

    // The area whose start cell is (column, row), with every area nested in it, written.
    void Process(int32_t column, int32_t row);

private:
    bool Belongs(int32_t column, int32_t row, int32_t k) const {
        return w_.Inside(column, row) && std::abs(w_.classes[Index(column, row)]) == k;
    }
    size_t Index(int32_t column, int32_t row) const {
        return static_cast<size_t>(row) * w_.columns + column;
    }
    int32_t EdgeCode(Vertex v, int32_t k) const;
    Vertex Step(Vertex v, int32_t k, int32_t *arrival) const;
    void TraceOutline(int32_t k, Vertex start, Chain *chain) const;
    std::unique_ptr<Area> Begin(int32_t column, int32_t row, Area *parent);
    void Write(const Area &area);

    ClassWindow &w_;
    TableHandle table_;
    bool densities_;
    std::vector<int32_t> owner_; // the area whose fill negated the cell
    int32_t lastId_ = 0;
};

int32_t AreaTracer::EdgeCode(Vertex v, int32_t k) const {
    const bool sw = Belongs(v.column - 1, v.row - 1, k), se = Belongs(v.column, v.row - 1, k);
    const bool nw = Belongs(v.column - 1, v.row, k), ne = Belongs(v.column, v.row, k);
    return (sw != se ? kSouth : 0) | (se != ne ? kEast : 0) | (nw != ne ? kNorth : 0) |
           (sw != nw ? kWest : 0);
}

Vertex AreaTracer::Step(Vertex v, int32_t k, int32_t *arrival) const {
    const int32_t e = EdgeCode(v, k);
    int32_t out = e - *arrival;
    if (e == 15) {
        // Two cells that touch only at this corner belong to two areas.
        const bool owns = Belongs(v.column, v.row, k);
        switch (*arrival) {
        case kSouth:
            out = owns ? kWest : kEast;
            break;
        case kEast:
            out = owns ? kNorth : kSouth;
            break;
        case kNorth:
            out = owns ? kEast : kWest;
            break;
        default:
            out = owns ? kSouth : kNorth;
            break;
        }
    }
    switch (out) {
    case kSouth:
        --v.row;
        *arrival = kNorth;
        break;
    case kEast:
        ++v.column;
        *arrival = kWest;
        break;
    case kNorth:
        ++v.row;
        *arrival = kSouth;
        break;
    case kWest:
        --v.column;
        *arrival = kEast;
        break;
    default:
        break;
    }
    return v;
}

void AreaTracer::TraceOutline(int32_t k, Vertex start, Chain *chain) const {
    int32_t arrival = kNorth;
    Vertex v = start;
    for (int i = 0; i < 4 && EdgeCode(v, k) == 15; ++i)
        v = Step(v, k, &arrival);
    const Vertex first = v;
    chain->Append(first);
    // Every boundary edge is walked once at most; the bound only guards a walk that went
    // astray.
    const int64_t most = 4LL * (w_.columns + 1) * (w_.rows + 1) + 8;
    for (int64_t i = 0; i < most; ++i) {
        v = Step(v, k, &arrival);
        chain->Append(v);
        if (v == first)
            return;
    }
    chain->Append(first);
}

std::unique_ptr<Area> AreaTracer::Begin(int32_t column, int32_t row, Area *parent) {
    auto area = std::make_unique<Area>();
    area->k = std::abs(w_.Class(column, row));
    area->id = ++lastId_;
    Chain chain;
    TraceOutline(area->k, {column, row}, &chain);
    if (parent)
        parent->chains.Append(CopyChain(chain));
    area->chains.Append(std::move(chain));
    // Vertical edges of the outline: the area lies east of a span start; west of the other
    // edges lies a cell that ends a span.
    const Chain &own = area->chains[0];
    for (int32_t i = 1; i < own.Count(); ++i) {
        const Vertex a = own[i - 1], b = own[i];
        if (a.column != b.column)
            continue;
        const Vertex low = a.row < b.row ? a : b;
        if (Belongs(low.column, low.row, area->k)) {
            area->spanStarts.Append(low);
        } else if (w_.Inside(low.column - 1, low.row)) {
            w_.Class(low.column - 1, low.row) = -area->k;
            owner_[Index(low.column - 1, low.row)] = area->id;
        }
    }
    return area;
}

void AreaTracer::Process(int32_t column, int32_t row) {
    // Nested areas are filled on a stack of their own, so that nesting of any depth never
    // deepens the call stack.
    std::vector<std::unique_ptr<Area>> stack;
    stack.push_back(Begin(column, row, nullptr));
    while (!stack.empty()) {
        Area &area = *stack.back();
        if (!area.walking) {
            if (area.nextSpan == area.spanStarts.Count()) {
                Write(area);
                stack.pop_back();
                continue;
            }
            area.at = area.spanStarts[area.nextSpan++];
            area.walking = true;
        }
        while (area.walking) {
            if (!w_.Inside(area.at.column, area.at.row)) {
                area.walking = false;
                break;
            }
            const size_t i = Index(area.at.column, area.at.row);
            int32_t &cell = w_.classes[i];
            if (cell == area.k) {
                cell = -area.k;
                owner_[i] = area.id;
                area.sum += w_.values[i];
                area.count += 1;
                ++area.at.column;
            } else if (cell == -area.k && owner_[i] == area.id) {
                area.sum += w_.values[i];
                area.count += 1;
                area.walking = false;
            } else if (cell > 0) {
                stack.push_back(Begin(area.at.column, area.at.row, &area));
                break;
            } else {
                // Cells of no class, of another class already traced, or of this class in an
                // area nested deeper.
                ++area.at.column;
            }
        }
    }
}

void AreaTracer::Write(const Area &area) {
    const double c = w_.cellSize;
    const int32_t ringCount = std::min<int32_t>(area.chains.Count(), INT16_MAX);
    std::vector<std::vector<double>> points(static_cast<size_t>(ringCount));
    std::vector<TablePart> rings(static_cast<size_t>(ringCount));
    double sx = 0, sy = 0;
    size_t n = 0;
    for (int32_t r = 0; r < ringCount; ++r) {
        const Chain &chain = area.chains[r];
        std::vector<double> &xy = points[static_cast<size_t>(r)];
        // The chain repeats its first vertex at the end; the table's rings do not.
        for (int32_t i = 0; i + 1 < chain.Count(); ++i) {
            const double x = chain[i].column * c + w_.x0 - c / 2;
            const double y = chain[i].row * c + w_.y0 - c / 2;
            xy.push_back(x);
            xy.push_back(y);
            sx += x;
            sy += y;
            ++n;
        }
        rings[static_cast<size_t>(r)] = {static_cast<int32_t>(xy.size() / 2), 0, xy.data()};
    }
    TableObject object{};
    object.kind = kObjectRegion;
    object.region.ringCount = static_cast<int16_t>(ringCount);
    object.region.pen = {1, 0, 2, 0, 0};
    object.region.brush = {1, 0, 0};
    object.region.labelX = n ? sx / n : 0;
    object.region.labelY = n ? sy / n : 0;
    object.region.rings = rings.data();
    const float value = densities_ ? Density(area.sum, c, area.count) : area.sum;
    const std::string text = ClassRowText(w_.Label(area.k), value);
    if (!TableAppendRow(table_, text.c_str(), &object, nullptr))
        ShowMessageBox(kInsertRowError);
}

} // namespace

ApiErrorCode TraceClassAreas(ClassWindow *window, TableHandle table, bool densities,
                             ProgressCallback progress) {
    AreaTracer tracer(window, table, densities);
    for (int32_t row = window->firstRow; row <= window->lastRow; ++row) {
        for (int32_t col = window->firstColumn; col <= window->lastColumn; ++col)
            if (window->Class(col, row) > 0)
                tracer.Process(col, row);
        if (!progress(static_cast<int32_t>(100LL * row / window->rows)))
            return OV_API_ERROR(kCensusCancelled);
    }
    return 0;
}

} // namespace census
