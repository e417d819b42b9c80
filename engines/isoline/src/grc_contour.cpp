/*
 * Turns a classified grid into a table of regions, one row each with the class label and colour.
 * Contour checks the grid, has RegionTracer leave cell chains in a temporary file, and then
 * RegionWriter reads them back, makes rings of them and appends the rows class by class. Tracing
 * has to be complete before writing starts, since a region's holes are found among the regions
 * listed after it.
 */
#include "grc_contour.h"

#include "class_regions.h"
#include "contour_table.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace isoline {

namespace {

constexpr int32_t kClassColumnText = 1501;
constexpr size_t kLongestLabel = 255;
// The ring count of a table region is stored in 16 signed bits, so 32767 is the largest that fits.
constexpr size_t kMostRings = 32767;

// Class indices start at 1 and include highestIndex. The result may be null for an index in range
// too, where the dictionary has an empty slot, so callers test it.
const ClassEntry *EntryOf(const GridHeader &grid, int32_t index) {
    const ClassDictionary *dict = grid.classDictionary;
    if (!dict || !dict->entries || index < 1 || index > dict->highestIndex)
        return nullptr;
    return dict->entries[index];
}

std::string LabelOf(const GridHeader &grid, int32_t index) {
    const ClassEntry *entry = EntryOf(grid, index);
    return entry && entry->label ? entry->label : "";
}

int32_t HostColourOf(const GridHeader &grid, int32_t index) {
    const ClassEntry *entry = EntryOf(grid, index);
    // Red takes the high byte: 255, 128, 0 gives 0xFF8000. A class without an entry is drawn in 0.
    return entry ? entry->red * 65536 + entry->green * 256 + entry->blue : 0;
}

// The grid's file, opened for this call when the record holds none, and closed again.
class FileAccess {
public:
    explicit FileAccess(GridHeader *grid) : grid_(grid) {}
    ~FileAccess() {
        if (opened_)
            ovFastAccess(grid_, 0);
    }
    bool Open() {
        // A handle above 2 counts as already open and is left open afterwards; opened_ is set only
        // when the call here succeeded, so the destructor closes just what this object opened.
        if (grid_->fileHandle > 2)
            return true;
        grid_->fileHandle = 0;
        opened_ = ovFastAccess(grid_, 1) == 0;
        return opened_;
    }

private:
    GridHeader *grid_;
    bool opened_ = false;
};

// Progress from 50 to 100, called only when the value grows.
class WriteProgress {
public:
    explicit WriteProgress(ProgressCallback progress) : progress_(progress) {}
    bool To(int32_t percent) {
        // Equal or lower values pass as success without a call, and 50 itself is not reported.
        // False means that the callback returned 0, which the caller turns into a cancellation.
        if (percent <= last_)
            return true;
        last_ = percent;
        return !progress_ || progress_(percent) != 0;
    }

private:
    ProgressCallback progress_;
    int32_t last_ = 50;
};

// Builds the table row of one region at a time. The buffers are members so that their memory
// serves again from region to region, and each call overwrites what the last one left in them.
class RegionWriter {
public:
    RegionWriter(const GridHeader &grid, ChainFile &chains, ContourTable &table)
        : grid_(grid), chains_(chains), table_(table) {}

    // The ring of region k in map units.
    ApiErrorCode Ring(const ClassRegion &region, std::vector<double> *points) {
        if (ApiErrorCode code = chains_.Read(region.offset, region.chainLength, &chain_))
            return code;
        if (!ChainOutline(chain_, grid_.ncols, &corners_))
            return kGrcBadChain;
        const double cs = grid_.cellSize;
        points->clear();
        for (const CellCorner &p : corners_) {
            // The grid's xmin and ymax are cell centres, so corners lie half a cell further out:
            // with xmin 100 and cell size 10, column 0 is at 95 and column 3 at 125. Rows count
            // downwards, hence the minus for y.
            points->push_back(grid_.xmin - cs / 2 + p.col * cs);
            points->push_back(grid_.ymax + cs / 2 - p.row * cs);
        }
        return 0;
    }

    // Region k with the rings of the regions exactly one level deeper that follow it up to
    // the first that is not deeper than it. *skipped when it has too many rings.
    ApiErrorCode Write(const std::vector<ClassRegion> &regions, size_t k, bool *skipped) {
        const ClassRegion &own = regions[k];
        std::vector<size_t> members = {k};
        // For depths 0, 1, 2, 1, 0 and k = 0 the members are 0, 1 and 3. Region 2 lies inside
        // region 1 and is a hole of that one, and the second 0 ends the search.
        for (size_t j = k + 1; j < regions.size() && regions[j].depth > own.depth; ++j)
            if (regions[j].depth == own.depth + 1)
                members.push_back(j);
        // Leaving a region out is not an error: the run goes on and ends with the warning code if
        // nothing else fails.
        if (members.size() > kMostRings) {
            *skipped = true;
            return 0;
        }
        rings_.resize(members.size());
        for (size_t i = 0; i < members.size(); ++i)
            if (ApiErrorCode code = Ring(regions[members[i]], &rings_[i]))
                return code;
        std::vector<TablePart> parts(members.size());
        // The parts point into rings_, so they are filled only after every ring has been read, and
        // rings_ must stay unchanged until the row is appended.
        for (size_t i = 0; i < members.size(); ++i) {
            parts[i].count = static_cast<int32_t>(rings_[i].size() / 2);
            parts[i].points = rings_[i].data();
        }
        TableObject object{};
        TableRegionObject &r = object.region;
        r.kind = kObjectRegion;
        r.ringCount = static_cast<int16_t>(members.size());
        r.pen.width = 1;
        r.pen.pattern = 2;
        r.pen.colour = 0;
        r.brush.pattern = 2;
        r.brush.foreColour = HostColourOf(grid_, own.classValue);
        r.brush.backColour = 0xFFFFFF;
        // The own region's ring comes first in members, so the label point is the top-left corner
        // of its first cell.
        r.labelX = rings_[0][0];
        r.labelY = rings_[0][1];
        r.rings = parts.data();
        // Quoted, so that the label is the field whatever quotes it holds; the table reads a
        // TAB as a blank in any case.
        std::string label = LabelOf(grid_, own.classValue);
        std::replace(label.begin(), label.end(), '\t', ' ');
        return table_.Append("\"" + label + "\"", object);
    }

private:
    const GridHeader &grid_;
    ChainFile &chains_;
    ContourTable &table_;
    std::vector<int32_t> chain_;
    std::vector<CellCorner> corners_;
    std::vector<std::vector<double>> rings_;
};

ApiErrorCode Contour(GridHeader &grid, const char *outTab, ProgressCallback progress,
                     size_t bandBytes) {
    if (grid.gridType != OV_GRID_CLASSIFIED)
        return kGrcNotClassified;
    if ((grid.dataKind != 0 && grid.dataKind != 2) ||
        (grid.bytesPerValue != 1 && grid.bytesPerValue != 2))
        return kGrcDataKind;
    // Declared ahead of the band and the tracer, so it is destroyed after them and the file stays
    // open for as long as they exist.
    FileAccess file(&grid);
    if (!grid.path || !file.Open())
        return kGrcGridOpen;
    const int32_t highest = grid.classDictionary ? grid.classDictionary->highestIndex : 0;
    // Starting at 1 keeps the column at least one byte wide when every label is empty.
    size_t longest = 1;
    for (int32_t i = 1; i <= highest; ++i) {
        const size_t length = LabelOf(grid, i).size();
        if (length > kLongestLabel)
            return kGrcLabelLength;
        longest = std::max(longest, length);
    }
    if (grid.ncols == 0 || grid.nrows == 0)
        return kGrcGridOpen;

    ClassBand band(&grid, bandBytes);
    if (ApiErrorCode code = band.Load())
        return code;
    ChainFile chains;
    if (ApiErrorCode code = chains.Open())
        return code;
    RegionTracer tracer(band, chains, progress);
    if (ApiErrorCode code = tracer.Census())
        return code;
    if (ApiErrorCode code = tracer.Trace())
        return code;

    ContourTable table;
    ColumnDescriptor column{};
    std::strncpy(column.name, ovApiGetString(kClassColumnText), sizeof column.name - 1);
    column.type = kColumnChar;
    // The table library holds texts of up to 254 bytes.
    column.width = static_cast<uint8_t>(std::min<size_t>(longest, 254));
    // Node extents are cell centres here too; half a cell more on each side takes in the outer
    // cell edges.
    const double half = grid.cellSize / 2;
    const Extent extent{grid.xmin - half, grid.ymin - half, grid.xmax + half, grid.ymax + half};
    if (ApiErrorCode code =
            table.Create(outTab, {column}, grid.coordSys ? grid.coordSys : "", extent))
        return code;
    table.StartRowCounter(1);

    // The regions of each class in tracing order.
    const std::vector<ClassRegion> &regions = tracer.Regions();
    // Slot 0 stays empty. Regions of a class outside the dictionary get no row of their own, but
    // they remain in the full list and still cut holes into the region around them.
    std::vector<std::vector<size_t>> byClass(static_cast<size_t>(highest) + 1);
    for (size_t k = 0; k < regions.size(); ++k)
        if (regions[k].classValue >= 1 && regions[k].classValue <= highest)
            byClass[static_cast<size_t>(regions[k].classValue)].push_back(k);
    RegionWriter writer(grid, chains, table);
    WriteProgress report(progress);
    bool skipped = false;
    ApiErrorCode code = 0;
    for (int32_t g = 1; g <= highest && !code; ++g) {
        if (tracer.Counts()[static_cast<size_t>(g)] == 0)
            continue;
        // With 4 classes, class 2 covers 62 to 75; if it has two regions, 68 is reported after the
        // first and 75 after the second. A class without cells is skipped before this and reports
        // nothing.
        const int64_t low = 50 + int64_t{g - 1} * 50 / highest;
        const int64_t high = 50 + int64_t{g} * 50 / highest;
        const std::vector<size_t> &list = byClass[static_cast<size_t>(g)];
        for (size_t i = 0; i < list.size() && !code; ++i) {
            code = writer.Write(regions, list[i], &skipped);
            const auto at = static_cast<int32_t>(low + (high - low) * int64_t(i + 1) /
                                                           int64_t(list.size()));
            if (!code && !report.To(at))
                code = kCancelled;
        }
        if (!code && !report.To(static_cast<int32_t>(high)))
            code = kCancelled;
    }
    // The table is closed on failure and cancellation as well. The first error wins over one from
    // closing, and the warning about left-out regions is returned only when both are 0.
    const ApiErrorCode closed = table.Close();
    if (code)
        return code;
    if (closed)
        return closed;
    return skipped ? kGrcRingMany : 0;
}

} // namespace

ApiErrorCode GRCContour(const GridHeader *grid, const char *outTab, ProgressCallback progress,
                        size_t bandBytes) {
    if (!grid)
        return kGrcGridOpen;
    // Opening the file writes the handle into the record, so the work is done on a copy and the
    // caller's record keeps its own. The copy is shallow: path and dictionary are still the
    // caller's and must last through the call.
    GridHeader copy = *grid;
    return Contour(copy, outTab, progress, bandBytes);
}

} // namespace isoline
