// The region objects of a host table as parts: an outer ring with the rings inside it as
// holes, each part with its share of the row's value by area and the circularity that marks
// slivers. Shared by the region value grid and the exception table.
#pragma once
#include "ovblocks/block_arrays.h"
#include "owned_text.h"

#include "bvtables32.h"

#include <cstdint>
#include <string>
#include <vector>

namespace census {

struct Point {
    double x = 0, y = 0;
};

// One polygon of a region, closed: its last vertex repeats the first, so the edges from
// each vertex to the next go all the way round.
struct Ring {
    std::vector<Point> points;
    double ymin = 9e9, ymax = -9e9; // of the vertices
    double area = 0;                // absolute shoelace area
};

// An outer ring (rings[0]) and its holes, pointing into the row's rings.
struct RegionPart {
    ovblocks::GrowArray<const Ring *> rings;
    double value = 0;       // the part's share of the row's value
    double area = 0;        // outer ring's area less its holes'
    double circularity = 0; // 4 pi area / perimeter^2 of the outer ring
    OwnedText name;
};

// The parts of one row; the rings stay where they were stored while the parts point at them.
struct RowRegion {
    ovblocks::BlkArr<Ring> rings;
    ovblocks::BlkArr<RegionPart> parts;
};

// What a row gives: the first word of the name field and the number at the start of the
// value field (0 when there is none), with double quotes read as blanks.
struct RowValues {
    std::string name;
    double value = 0;
};

// Field n (from 1, counted by TAB) of text: its first blank-delimited word, and the number
// at its start. A field beyond the last gives "" and 0.
std::string FirstWordOfField(const std::string &text, int32_t n);
double NumberOfField(const std::string &text, int32_t n);

// Reads row r (text and object) in the handle's read system. False when the table library
// fails (its last error tells why). A row without a region object gives no part.
bool ReadRegionRow(TableHandle table, int32_t row, int32_t nameField, int32_t valueField,
                   RowValues *values, RowRegion *region);

// The region object's polygons as closed rings with their Y range and area.
void BuildRings(const TableRegionObject &object, RowRegion *region);

// The rings grouped into parts (largest first; each ring goes into the first part whose
// outer ring holds it), with areas, value shares, circularities and the name.
void GroupParts(double value, const std::string &name, RowRegion *region);

// True when ring inner lies inside ring outer by the one-scan-line test; false also when
// the test finds no scan line or no two crossings of inner.
bool RingInside(const Ring &inner, const Ring &outer);

// Shoelace area and circularity of closed rings.
double RingArea(const std::vector<Point> &points);
double Circularity(const Ring &outer);

// The crossings of a closed ring's edges with the line y = Y (edges whose ends lie strictly
// on both sides), appended to out.
template <typename List> void AppendCrossings(const Ring &ring, double y, List *out) {
    const std::vector<Point> &p = ring.points;
    for (size_t k = 1; k < p.size(); ++k) {
        const double y0 = p[k - 1].y, y1 = p[k].y;
        if ((y0 < y && y < y1) || (y1 < y && y < y0))
            out->Append(p[k - 1].x + (p[k].x - p[k - 1].x) * (y - y0) / (y1 - y0));
    }
}

} // namespace census
