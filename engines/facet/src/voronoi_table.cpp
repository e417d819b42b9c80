// The cells leave through the table library: rows of a new region table, or areas written
// into the last column of the source point table.
#include "voronoi_run.h"

#include "bvterra/bvterra.h"
#include "ovfacet/ovfacet.h"

#include "ovwin/crt.h"

#include <cmath>
#include <cstring>
#include <new>

namespace facet {

namespace {

// Opens or creates the tables of a run, turns each cell's pieces into row data and writes that
// row. CreateVoronoiTable has to come first, because it sets the table handles and the columns.
// PrepareVoronoiRow only reads the run and fills its own row, while WriteVoronoiRow uses the
// handles and the shared row counter. With areaMode 1 the source table is both read and updated
// and no output table is made; otherwise regions are appended to a new table, with attributes from
// the source row if there is a source.
ApiErrorCode TableFailure() {
    return kVoronoiTableFailed | (static_cast<ApiErrorCode>(TableLastError()) << 12);
}

// Success means at least one column, which is what lets CreateVoronoiTable call back() on the
// columns.
ApiErrorCode ReadColumns(VoronoiRun *run, TableHandle handle, int32_t *count) {
    *count = 0;
    TableColumnCount(handle, count);
    if (*count <= 0)
        return kVoronoiNoColumns;
    try {
        run->columns.assign(static_cast<size_t>(*count), ColumnDescriptor{});
    } catch (const std::bad_alloc &) {
        return kVoronoiNoMemoryColumns;
    }
    TableColumnInfo(handle, run->columns.data());
    return 0;
}

} // namespace

ApiErrorCode CreateVoronoiTable(VoronoiRun *run) {
    const VoronoiRequest &q = run->request;
    int32_t count = 0;
    if (q.areaMode == 1) {
        run->source = TableOpen(q.sourceTablePath.c_str(), kTableModeReadWrite);
        if (!run->source)
            return TableFailure();
        if (ApiErrorCode code = ReadColumns(run, run->source, &count))
            return code;
        // The last column is the one WriteVoronoiRow replaces with the area.
        if (run->columns.back().type != kColumnFloat)
            return kVoronoiLastColumnNotFloat;
        return 0;
    }
    CoordStruct cs{};
    ovCoordString2CoordStruct(run->coordSys.c_str(), &cs);
    if (q.sourceTablePath.empty()) {
        // Without a source the only column is an integer, matching the bare number WriteVoronoiRow
        // prints as the row's text.
        ColumnDescriptor id{};
        std::strcpy(id.name, "RegionID");
        id.type = kColumnInteger;
        run->columns.assign(1, id);
        count = 1;
    } else {
        run->source = TableOpen(q.sourceTablePath.c_str(), kTableModeRead);
        if (!run->source)
            return TableFailure();
        // The output takes over the source's columns, so a source row's text can be appended
        // unchanged.
        if (ApiErrorCode code = ReadColumns(run, run->source, &count))
            return code;
    }
    run->output =
        TableCreate(q.outputTablePath.c_str(), run->columns.data(), count, &cs, kTableCreateOption);
    if (!run->output)
        return TableFailure();
    return 0;
}

void PrepareVoronoiRow(const VoronoiRun &run, const std::vector<std::vector<XY>> &pieces,
                       VoronoiRow *row) {
    row->tooFewVertices = false;
    row->coords.clear();
    row->counts.clear();
    row->area = 0;
    // All pieces are checked before anything is stored, so a flagged row keeps empty coords and
    // counts.
    for (const std::vector<XY> &piece : pieces)
        if (piece.size() < 3)
            row->tooFewVertices = true;
    if (row->tooFewVertices)
        return;
    if (run.request.areaMode == 1) {
        double sum = 0;
        for (const std::vector<XY> &piece : pieces)
            sum += ClockwiseSum(piece);
        // The sum is twice the area in normalised units, hence the half and the squared scale. A
        // clockwise unit square sums to 2; at scale 10 it gives 100 * 2 * 0.5 = 100. The centre
        // offset cannot change an area.
        row->area = run.scale * run.scale * sum * 0.5;
        return;
    }
    for (const std::vector<XY> &piece : pieces) {
        for (const XY &v : piece) {
            row->coords.push_back(v.x * run.scale + run.centreX);
            row->coords.push_back(v.y * run.scale + run.centreY);
        }
        row->counts.push_back(static_cast<int32_t>(piece.size()));
    }
}

ApiErrorCode WriteVoronoiRow(VoronoiRun *run, uint32_t p, const VoronoiRow &prepared,
                             std::vector<TablePart> *parts) {
    const VoronoiRequest &q = run->request;
    // The point's z value names its row: 2.5 becomes 3. The range is tested before the cast, since
    // converting an unrepresentable double is undefined; NaN fails both comparisons and gives 0.
    const double rounded = std::trunc(static_cast<double>(run->z[p]) + 0.5);
    const int32_t row =
        rounded >= -2147483648.0 && rounded < 2147483648.0 ? static_cast<int32_t>(rounded) : 0;
    char text[kMIAttrStrSize];
    if (run->source > 0) {
        if (!TableReadRow(run->source, row, text, nullptr))
            return TableFailure();
    } else {
        std::snprintf(text, sizeof text, "%d", row);
    }
    // Must precede the test for empty counts, because a flagged row has none and would otherwise
    // pass silently as a cell outside the region.
    if (prepared.tooFewVertices)
        return kVoronoiTooManyPieces;

    if (q.areaMode == 1) {
        std::string values(text);
        const size_t tab = values.rfind('\t');
        // Cuts off the old last value: "7\tOak\t0" becomes "7\tOak", then the tab and the new area
        // follow. A one-column row has no tab and becomes the area alone.
        values.resize(tab == std::string::npos ? 0 : tab);
        if (!values.empty())
            values += '\t';
        values += crt::Format("%g", prepared.area);
        if (!TableWriteRow(run->source, row, values.c_str(), nullptr))
            return TableFailure();
        return 0;
    }
    if (prepared.counts.empty())
        return 0; // outside the bounding region: no row

    parts->resize(prepared.counts.size());
    const double *at = prepared.coords.data();
    for (size_t k = 0; k < prepared.counts.size(); ++k) {
        (*parts)[k] = TablePart{};
        (*parts)[k].count = prepared.counts[k];
        (*parts)[k].points = const_cast<double *>(at);
        // Each vertex takes two doubles. The parts point into prepared.coords without copying, so
        // prepared must stay alive and unchanged until the row is appended.
        at += 2 * static_cast<size_t>(prepared.counts[k]);
    }
    const RegionStyle &style = run->style;
    TableObject object{};
    TableRegionObject &region = object.region;
    region.kind = kObjectRegion;
    region.ringCount = static_cast<int16_t>(prepared.counts.size());
    region.pen.width = static_cast<uint16_t>(style.penWidth & 0xFFFF);
    region.pen.pattern = style.penPattern;
    region.pen.extra = 0;
    region.pen.colour = style.penColour;
    region.brush.pattern = style.brushPattern;
    region.brush.foreColour = style.brushForeColour;
    region.brush.backColour = style.brushBackColour;
    region.brushTransparent = style.brushBackColour == -1 ? 1 : 0;
    region.labelX = run->xy[p].x * run->scale + run->centreX;
    region.labelY = run->xy[p].y * run->scale + run->centreY;
    region.rings = parts->data();
    if (!TableAppendRow(run->output, text, &object, &run->rowCounter))
        return TableFailure();
    // Cells without a row returned earlier and leave the counter as it was.
    ++run->rowCounter;
    return 0;
}

} // namespace facet
