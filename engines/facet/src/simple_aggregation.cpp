/*
 * Reads a point file, merges points that lie close together and writes the result as a table or as
 * a new point file. The points are normalised in place after merging, so both writers convert each
 * one back with the frame and measure of that step. The source header travels along to supply the
 * coordinate system and descriptive fields. Errors come back as codes, with zero for success, and
 * a result that could not be completed is removed where the code detects it.
 */
#include "simple_aggregation.h"

#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "coincident_merge.h"
#include "coord_text.h"
#include "point_set.h"
#include "run_support.h"
#include "temp_files.h"

#include "ovwin/crt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace facet {

namespace {

constexpr ApiErrorCode kOpenFailed = OV_API_ERROR(OV_ERR_OPEN);
constexpr ApiErrorCode kNotPointFile = OV_API_ERROR(OV_ERR_NOT_GRID);
constexpr ApiErrorCode kWriteFailed = OV_API_ERROR(OV_ERR_WRITE);
constexpr ApiErrorCode kNoSpace = OV_API_ERROR(OV_ERR_TEMP_SPACE);
constexpr ApiErrorCode kNoTempName = OV_API_ERROR(OV_ERR_TEMP_NAME);
constexpr ApiErrorCode kNoPoints = OV_API_ERROR(0x11B);
constexpr int kAggregatedText = 55;
constexpr size_t kOutNameCapacity = 260;

struct Restored {
    XY xy;
    float z;
};

// The frame and measure must be the ones used to normalise these points, or the restored
// coordinates and values will be wrong.
Restored RestoreAt(const PointSet &p, size_t i, const WorkingFrame &f, const PointMeasure &m) {
    return {RestoreXY(p.xy[i], f), RestoreZ(p.z[i], m)};
}

ApiErrorCode WriteAggregatedTable(const std::string &path, const PointFileHeader &source,
                                  const PointSet &points, const WorkingFrame &frame,
                                  const PointMeasure &measure) {
    CoordStruct cs;
    ovCoordString2CoordStruct(FieldText(source.coordSys, sizeof source.coordSys).c_str(), &cs);
    ColumnDescriptor column{};
    std::strncpy(column.name, ovApiGetString(kAggregatedText), sizeof column.name - 1);
    column.type = kColumnFloat;
    const TableHandle table = TableCreate(path.c_str(), &column, 1, &cs, kTableCreateOption);
    if (!table)
        return static_cast<ApiErrorCode>(TableLastError());
    int32_t row = 0;
    for (size_t i = 0; i < points.Size(); ++i) {
        const Restored r = RestoreAt(points, i, frame, measure);
        TableObject object{};
        object.point.kind = kObjectPoint;
        object.point.x = r.xy.x;
        object.point.y = r.xy.y;
        object.point.shape = 34;
        object.point.colour = 0xFF50FF;
        object.point.size = 5;
        // %g keeps six significant digits, so 1234.5678 is written as 1234.57.
        const std::string attributes = crt::Format("%g\t", static_cast<double>(r.z));
        TableAppendRow(table, attributes.c_str(), &object, &row);
        ++row;
    }
    if (!TableClose(table)) {
        // A table that could not be completed is no result.
        const ApiErrorCode code = static_cast<ApiErrorCode>(TableLastError());
        if (TableHandle again = TableOpen(path.c_str(), kTableModeReadWrite))
            TableDrop(again);
        // A zero code would read as success, so a failed close without one becomes a write error.
        return code ? code : kWriteFailed;
    }
    return 0;
}

// The layout is header, records, then the mean of the values. The header goes in last, because its
// ranges are known only after every record has been passed; its space is skipped first.
ApiErrorCode WriteAggregatedPointFile(const std::string &path, const PointFileHeader &source,
                                      const PointSet &points, const WorkingFrame &frame,
                                      const PointMeasure &measure) {
    const size_t n = points.Size();
    // A record takes 20 bytes, two doubles and a float. The 64-bit factor keeps the product from
    // overflowing where size_t has 32 bits.
    if (!cells::CheckForDiskSpace(path, OV_POINT_FILE_HEADER_SIZE + uint64_t{20} * n))
        return kNoSpace;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return kOpenFailed;
    // The buffer has to be set before any other operation on the stream.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    auto fail = [&](ApiErrorCode code) {
        std::fclose(file);
        std::remove(path.c_str());
        return code;
    };

    PointFileHeader head{};
    std::memcpy(head.magic, "DOZE.", 5);
    head.version = 1.0f;
    // The ranges start reversed, so the first point sets both ends. The upper ends start at -max
    // because min() of a floating type is its smallest positive normal value, not its lowest.
    double xmin = std::numeric_limits<double>::max(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    float zmin = std::numeric_limits<float>::max(), zmax = -zmin;
    double sum = 0;
    if (std::fseek(file, OV_POINT_FILE_HEADER_SIZE, SEEK_SET) != 0)
        return fail(kWriteFailed);
    for (size_t i = 0; i < n; ++i) {
        const Restored r = RestoreAt(points, i, frame, measure);
        const PointRecord record{r.xy.x, r.xy.y, r.z};
        if (std::fwrite(&record, sizeof record, 1, file) != 1)
            return fail(kWriteFailed);
        xmin = std::min(xmin, r.xy.x);
        xmax = std::max(xmax, r.xy.x);
        ymin = std::min(ymin, r.xy.y);
        ymax = std::max(ymax, r.xy.y);
        zmin = std::min(zmin, r.z);
        zmax = std::max(zmax, r.z);
        sum += r.z;
    }
    // The record is packed: its fields are assigned, never bound to references.
    head.xmin = xmin;
    head.xmax = xmax;
    head.ymin = ymin;
    head.ymax = ymax;
    head.zmin = zmin;
    head.zmax = zmax;
    const double mean = n ? sum / static_cast<double>(n) : 0.0;
    if (std::fwrite(&mean, sizeof mean, 1, file) != 1)
        return fail(kWriteFailed);
    head.count = static_cast<int32_t>(n);
    std::memcpy(head.tablePath, source.tablePath, sizeof head.tablePath);
    std::memcpy(head.zColumn, source.zColumn, sizeof head.zColumn);
    std::memcpy(head.coordSys, source.coordSys, sizeof head.coordSys);
    std::memcpy(head.units, source.units, sizeof head.units);
    std::memcpy(head.description, source.description, sizeof head.description);
    std::memcpy(head.zUnitName, source.zUnitName, sizeof head.zUnitName);
    head.zUnitCode = source.zUnitCode;
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(&head, sizeof head, 1, file) != 1)
        return fail(kWriteFailed);
    // Buffered data may reach the disk only now, so a full disk can first show here. The fail
    // helper is not used, as it would close the stream a second time.
    if (std::fclose(file) != 0) {
        std::remove(path.c_str());
        return kWriteFailed;
    }
    return 0;
}

ApiErrorCode MergeAndWrite(PointSet *points, const PointFileHeader &source, const std::string &out,
                           double coincidentDistance, int16_t statistic, bool pointFileOutput,
                           Progress *progress) {
    // Without points the header ranges would stay reversed, so a point file is refused; a table
    // may go on with no rows.
    if (points->Size() == 0 && pointFileOutput)
        return kNoPoints;
    PointMeasure measure = MeasurePoints(*points);
    MergeRequest merge{coincidentDistance, statistic, 100};
    if (ApiErrorCode code = MergeCoincidentPoints(points, measure, &merge, progress))
        return code;
    // Merging changes the points, so they are measured again before normalising. The distance is
    // read back from the request, which the merge received by pointer.
    measure = MeasurePoints(*points);
    double distance = merge.coincidentDistance;
    const WorkingFrame frame = NormalisePoints(points, measure, &distance);
    return pointFileOutput ? WriteAggregatedPointFile(out, source, *points, frame, measure)
                           : WriteAggregatedTable(out, source, *points, frame, measure);
}

} // namespace

// outName is both input and output: an empty string asks for a temporary name, which is copied
// into it, so the buffer must then hold 260 characters.
ApiErrorCode SimpleAggregation(const char *pointFile, char *outName, double coincidentDistance,
                               int16_t statistic, int32_t outputKind, ProgressCallback callback) {
    Progress progress(callback);
    PointSet points;
    PointFileHeader source;
    {
        PointFileReader reader;
        if (ApiErrorCode code = reader.Open(pointFile ? pointFile : ""))
            return code;
        if (!reader.MagicValid())
            return kNotPointFile;
        if (ApiErrorCode code = reader.ReadPoints(&points))
            return code;
        // The header is copied out because the reader is destroyed at the end of this block,
        // before writing begins.
        source = reader.Header();
    }
    if (!outName)
        return OV_API_ERROR(OV_ERR_INVALID);
    bool madeTemp = false;
    if (outName[0] == '\0') {
        std::string temp;
        if (!cells::GetTmpFileName(&temp))
            return kNoTempName;
        // The terminator needs a place too: a name of 259 characters fits, one of 260 does not.
        if (temp.size() >= kOutNameCapacity) {
            std::remove(temp.c_str());
            return kNoTempName;
        }
        std::memcpy(outName, temp.c_str(), temp.size() + 1);
        madeTemp = true;
    }
    const std::string out = outName;
    const ApiErrorCode code = MergeAndWrite(&points, source, out, coincidentDistance, statistic,
                                            outputKind != 0, &progress);
    // Only a name made here is cleaned up at this level; for a name given by the caller, removal
    // is left to the writers.
    if (code && madeTemp)
        std::remove(out.c_str());
    return code;
}

} // namespace facet
