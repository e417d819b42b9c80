// Band regions, second stage: the band file's levels in pairs, their rings nested, cut and
// assembled into band polygons, each written as a region row.
#include "band_file.h"
#include "band_nesting.h"
#include "contour_runs.h"
#include "contour_table.h"
#include "levels.h"
#include "result_codes.h"
#include "ring_set.h"
#include "scratch_file.h"

#include "ovwin/crt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace isoline {
namespace {

// Turns the level records of a band file into region rows, one pair of neighbouring levels at a
// time. SortRegions keeps the rings of a lower and an upper level in one RingSet: ReadRings adds a
// level's rings, which are then sorted, classified by nesting and, for an upper level, split where
// they touch. AssembleBands hands outer rings with their holes to BandWriter, which picks a style
// and appends a row. The upper rings and value then become the lower ones of the next pair, so the
// file is read once, in order. A non-zero result code ends the run.
constexpr int32_t kLowerText = 1701;
constexpr int32_t kUpperText = 1702;
constexpr size_t kBandPoints = 30000;
constexpr size_t kLargeBandPoints = 1000000;

// Reads the lines of one level record; those of more than three kept points whose doubled
// area exceeds minimum become rings.
ApiErrorCode ReadRings(BandFileReader *file, RingSet *rings, double minimum, bool upper,
                       std::vector<Point> *line, std::vector<Point> *kept) {
    int32_t lines;
    if (ApiErrorCode code = file->ReadLineCount(&lines))
        return code;
    for (int32_t i = 0; i < lines; ++i) {
        if (ApiErrorCode code = file->ReadLine(line))
            return code;
        const double S = KeepRingPoints(*line, kept);
        // The closing point is counted here, so a triangle has four points and passes. The negated
        // test also drops a NaN area, and with a minimum of 0 it drops rings without area.
        if (kept->size() <= 3 || !(std::fabs(S) > minimum))
            continue;
        int32_t index;
        if (ApiErrorCode code = rings->AddRing(*kept, S, upper, false, &index))
            return code;
    }
    return 0;
}

class BandWriter {
public:
    BandWriter(const RingSet &rings, const ContourBandFileHeader &header, int32_t nLevels,
               const ContourLevel *levels, uint32_t largeRegions, ContourTable *table)
        : rings_(rings), header_(header), records_(levels && nLevels > 0 ? size_t(nLevels) : 0),
          levels_(levels), large_(largeRegions != 0), table_(table) {}

    // Refuses a band that is too large before building anything. Exactly 30000 points still pass
    // without the large setting, and 32766 holes with the outer ring make 32767 parts, the most
    // that the 16-bit ringCount holds.
    ApiErrorCode Write(float lower, float upper, int32_t outer, const std::vector<int32_t> &holes) {
        size_t total = Points(outer);
        for (int32_t h : holes)
            total += Points(h);
        // A region object counts its polygons in 16 bits, so more do not fit it either.
        if (total > (large_ ? kLargeBandPoints : kBandPoints) || holes.size() >= INT16_MAX)
            return large_ ? kLargeBandTooLarge : kBandTooLarge;
        // Without level records the style is a default ContourLevel, so BandStyleRecord is not
        // called with a null array or a count of 0.
        const ContourLevel style =
            records_ ? levels_[BandStyleRecord(levels_, records_, lower, upper)] : ContourLevel{};
        // The low 16 bits of penWidth are read as signed: 0xFFFF gives -1 and marks a band that
        // gets no row. The result is 0, so the other bands are still written.
        if (static_cast<int16_t>(style.penWidth & 0xFFFF) == -1)
            return 0;

        std::vector<TablePart> parts;
        try {
            // Both vectors get their full size before Fill takes the addresses of their elements;
            // growing them in between would leave those addresses dangling.
            parts.resize(1 + holes.size());
            coordinates_.resize(1 + holes.size());
            Fill(outer, &parts[0], &coordinates_[0]);
            for (size_t i = 0; i < holes.size(); ++i)
                Fill(holes[i], &parts[i + 1], &coordinates_[i + 1]);
        } catch (const std::bad_alloc &) {
            return kSortPointMemory;
        }
        TableObject object{};
        TableRegionObject &region = object.region;
        region.kind = kObjectRegion;
        region.ringCount = static_cast<int16_t>(parts.size());
        region.pen.width = static_cast<uint16_t>(style.penWidth & 0xFFFF);
        region.pen.pattern = style.penPattern;
        region.pen.colour = style.penColour;
        region.brush.pattern = style.brushPattern;
        region.brush.foreColour = style.brushForeColour;
        region.brush.backColour = style.brushBackColour;
        region.brushTransparent = style.brushBackColour == -1 ? 1 : 0;
        // The label is placed on the outer ring's first point, moved by the grid origin like the
        // ring points in Fill.
        const Point &label = rings_.PointOf(rings_.Ring(outer), 0);
        region.labelX = header_.x0 + label.x;
        region.labelY = header_.y0 + label.y;
        region.rings = parts.data();
        // The format %g keeps six significant digits, so 1234567 is written as 1.23457e+06.
        const std::string attributes =
            crt::Format("%g\t%g", static_cast<double>(lower), static_cast<double>(upper));
        return table_->Append(attributes, object);
    }

private:
    // A ring's points as written: the first one is not repeated.
    size_t Points(int32_t ring) const { return static_cast<size_t>(rings_.Ring(ring).count - 1); }

    // Writes x and y alternately, for example points 0 and 1 into entries 0 to 3. The part only
    // borrows the buffer of xy, which must stay unchanged until the row has been appended.
    void Fill(int32_t ring, TablePart *part, std::vector<double> *xy) const {
        const ContourRing &r = rings_.Ring(ring);
        const size_t n = Points(ring);
        xy->resize(2 * n);
        for (size_t i = 0; i < n; ++i) {
            const Point &p = rings_.PointOf(r, static_cast<int64_t>(i));
            (*xy)[2 * i] = header_.x0 + p.x;
            (*xy)[2 * i + 1] = header_.y0 + p.y;
        }
        part->count = static_cast<int32_t>(n);
        part->points = xy->data();
    }

    // The ring set and the header are held by reference and must outlive the writer.
    const RingSet &rings_;
    const ContourBandFileHeader &header_;
    const size_t records_;
    const ContourLevel *levels_;
    const bool large_;
    ContourTable *table_;
    // Owns the coordinates that the table parts point to. As a member it lets later bands reuse
    // buffers that are already allocated.
    std::vector<std::vector<double>> coordinates_;
};

} // namespace

ApiErrorCode SortRegions(const char *bandFile, const char *outTab, int32_t nLevels,
                         const ContourLevel *levels, const char *coordSys, uint32_t largeRegions,
                         ProgressCallback progress) {
    // Declared before the ring set that receives its address, so it is destroyed after it.
    ScratchFile scratch;
    if (!scratch.Name())
        return kSortScratchName;
    BandFileReader file;
    if (!file.Open(bandFile))
        return kSortBandOpen;
    if (ApiErrorCode code = file.ReadHeader())
        return code;
    const ContourBandFileHeader h = file.Header();
    const double cs = h.cellSize;
    // The extent is one cell less than the count: a height of 101 with a cell size of 10 gives
    // 1000.
    const double height = (h.height - 1) * cs;

    ContourTable table;
    table.StartRowCounter(0);
    if (ApiErrorCode code = table.Create(outTab, {kLowerText, kUpperText}, coordSys ? coordSys : "",
                                         {h.x0, h.y0, h.x0 + (h.width - 1) * cs, h.y0 + height}))
        return code;

    RingSet rings(&scratch);
    if (ApiErrorCode code = rings.Allocate(h, file.RecordBytes()))
        return code;
    std::vector<Point> line, kept;
    try {
        // The record size caps the reservation, so a huge linePoints in the header cannot claim
        // more than the file could back: 1600 record bytes allow at most 100 points.
        const size_t longest =
            static_cast<size_t>(std::min<uint64_t>(h.linePoints, file.RecordBytes() / 16));
        line.reserve(longest);
        kept.reserve(longest);
    } catch (const std::bad_alloc &) {
        return kSortStoreMemory;
    }
    BandWriter writer(rings, h, nLevels, levels, largeRegions, &table);

    BandFileReader::Record record;
    float lower = 0;
    if (ApiErrorCode code = file.ReadLevelValue(&record, &lower))
        return code;
    if (record == BandFileReader::Record::kEnd)
        return kSortNoLevel;
    // The first level has no partner yet. Its rings are stored as lower ones and classified with a
    // tolerance of 0.
    if (ApiErrorCode code = ReadRings(&file, &rings, 0, false, &line, &kept))
        return code;
    rings.Sort();
    if (ApiErrorCode code = ClassifyNesting(&rings, false, 0, height))
        return code;

    double minimum = 0;
    const int32_t keptLevels = h.levelCount;
    int32_t reported = 0;
    // With three levels, k = 1 pairs the first with the second and k = 2 the second with the
    // third; k = 3 meets the end record and pairs the third with zmax.
    for (int32_t k = 1; k <= keptLevels; ++k) {
        // This stage covers the second half of the progress range. Integer division gives 50, 62,
        // 75 and 87 for four levels, and a repeated percentage is not reported again.
        const int32_t percent = (k - 1) * 50 / keptLevels + 50;
        if (percent != reported) {
            reported = percent;
            if (progress && progress(percent) == 0)
                return kCancelled;
        }
        float upper = 0;
        if (ApiErrorCode code = file.ReadLevelValue(&record, &upper))
            return code;
        const bool last = record == BandFileReader::Record::kEnd;
        // Above the highest level there are no rings to read, so the last band is assembled from
        // the kept lower rings alone.
        if (last)
            upper = h.zmax;
        const PairTolerance tol = PairTolerance::Of(lower, upper, h.zmin, h.zmax, cs);
        if (!last) {
            if (ApiErrorCode code = ReadRings(&file, &rings, minimum, true, &line, &kept))
                return code;
            rings.Sort();
            if (ApiErrorCode code = ClassifyNesting(&rings, true, tol.eps, height))
                return code;
            if (ApiErrorCode code = SplitTouchingRings(&rings, tol, cs, height))
                return code;
        }
        if (ApiErrorCode code = AssembleBands(
                &rings, tol.eps, height, [&](int32_t outer, const std::vector<int32_t> &holes) {
                    return writer.Write(lower, upper, outer, holes);
                }))
            return code;
        if (last)
            break;
        // Sets the smallest doubled area for the next level's rings: a tol.d of 2 gives 4, so a
        // ring needs an area above 2.
        minimum = tol.d * tol.d;
        // The rings and the level value must move on together, or the next bands would be labelled
        // and styled with the wrong lower value.
        rings.KeepUpperAsLower();
        lower = upper;
    }
    return table.Close();
}

} // namespace isoline
