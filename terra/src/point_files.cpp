// Point files from host tables: one sequential pass over the table, each taken row written
// at once as a PointRecord, a running mean, and the header written last.
#include "bvterra/bvterra.h"
#include "bvterra/point_file.h"

#include "attribute_strings.h"
#include "call_outs.h"
#include "file_services.h"
#include "open_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr ApiErrorCode kBadColumn = OV_API_ERROR(0x119);
constexpr ApiErrorCode kNotNumeric = OV_API_ERROR(0x11a);
constexpr ApiErrorCode kNoPoints = OV_API_ERROR(0x11b);
constexpr ApiErrorCode kFieldMissing = OV_API_ERROR(terra::kFieldMissing);
// Result of ovGetRowID3DPointFile when rows were taken but not the asked one; returned directly,
// without passing through Failed.
constexpr int32_t kRowNotTaken = 286;

// The output file: records gathered into large writes, the header put at offset 0 last.
class PointFileWriter {
public:
    // Early returns of the writers rely on this to release the file. The result is lost here, so
    // Finish calls Close itself.
    ~PointFileWriter() { Close(); }
    bool Create(const char *path) {
        fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return false;
        // Leaves the header's space as a gap, since the count and extents are known only after the
        // last row.
        position_ = OV_POINT_FILE_HEADER_SIZE;
        buffer_.reserve(kBufferSize);
        return true;
    }
    bool Append(const void *data, size_t size) {
        const auto *bytes = static_cast<const char *>(data);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        // Writing starts once 65,536 bytes have gathered, so a false result can concern records
        // from earlier calls.
        return buffer_.size() < kBufferSize || Flush();
    }
    bool Flush() {
        size_t done = 0;
        // pwrite may take fewer bytes than asked, so the loop goes on from done. position_ moves
        // only when the whole buffer is out; after a failure the buffer is kept, and the flush in
        // Close starts again at the same offset.
        while (done < buffer_.size()) {
            ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                                 static_cast<off_t>(position_ + done));
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        position_ += done;
        buffer_.clear();
        return true;
    }
    bool WriteHeader(const PointFileHeader &header) {
        return ::pwrite(fd_, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    }
    // Writes what is gathered (so a stopped run leaves the records made so far) and closes.
    bool Close() {
        // Makes a second call harmless, as when the destructor follows Finish.
        if (fd_ < 0)
            return true;
        bool ok = Flush();
        // close stands on the left of && so that it runs even when the flush failed.
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        return ok;
    }

private:
    static constexpr size_t kBufferSize = 1 << 16;
    int fd_ = -1;
    // The file offset at which the first byte of buffer_ will land.
    uint64_t position_ = 0;
    std::vector<char> buffer_;
};

// Copies at most size bytes; a text that fills the field keeps no terminator.
void PutField(char *field, size_t size, const char *text) {
    std::memset(field, 0, size);
    // As the record has always held it: the text's bytes up to the field's size, a terminator
    // only when there is room.
    if (text)
        std::memcpy(field, text, strnlen(text, size));
}

// Unlike PutField, keeps the last byte zero, so the field is terminated: a field of 10 bytes takes
// at most 9 characters. size must be at least 1, since size - 1 would wrap round at 0.
void PutText(char *field, size_t size, const std::string &text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

bool NumericColumn(uint8_t type) {
    return type == kColumnDecimal || type == kColumnInteger || type == kColumnLargeInt ||
           type == kColumnSmallInt || type == kColumnFloat;
}

void StartHeader(PointFileHeader *h, const char *tablePath, const char *description,
                 const char *zUnitName, uint8_t zUnitCode) {
    std::memset(h, 0, sizeof *h);
    std::memcpy(h->magic, "DOZE.", 5);
    h->version = 1.0f;
    // Minimum and maximum start from one constant with opposite signs, so that PointRun::Add can
    // compare each point with them and needs no special case for the first.
    h->xmin = h->ymin = OV_POINT_FILE_XY_START;
    h->xmax = h->ymax = -OV_POINT_FILE_XY_START;
    // Copied bit for bit, so the starting floats are exactly these patterns, with no rounding from
    // a decimal constant.
    h->zmin = std::bit_cast<float>(OV_POINT_FILE_Z_START_BITS);
    h->zmax = std::bit_cast<float>(OV_POINT_FILE_Z_END_BITS);
    PutText(h->tablePath, sizeof h->tablePath, tablePath ? tablePath : "");
    PutField(h->description, sizeof h->description, description);
    PutField(h->zUnitName, sizeof h->zUnitName, zUnitName);
    h->zUnitCode = zUnitCode;
}

// Works from h->coordSys, so both writers fill that field before they call this.
void PutUnits(PointFileHeader *h) {
    char units[32] = "";
    ovGetUnitsFromCoordSys(h->coordSys, units);
    PutText(h->units, sizeof h->units, units);
}

// Checks a column number against the table; 0 when usable. Column 0 is allowed only where
// allowZero says so.
ApiErrorCode CheckColumn(const std::vector<ColumnDescriptor> &columns, int32_t column,
                         bool allowZero) {
    // Columns count from 1, so the last valid number equals the size. With 5 columns, 5 passes and
    // 6 gives kBadColumn. Column 0 has no type, so the numeric test leaves it out.
    if (column < (allowZero ? 0 : 1) || column > static_cast<int32_t>(columns.size()))
        return kBadColumn;
    if (column >= 1 && !NumericColumn(columns[static_cast<size_t>(column) - 1].type))
        return kNotNumeric;
    return 0;
}

// column must be at least 1 and have passed CheckColumn. The length is bounded because a name that
// fills its field may have no terminator.
std::string ColumnName(const std::vector<ColumnDescriptor> &columns, int32_t column) {
    const ColumnDescriptor &c = columns[static_cast<size_t>(column) - 1];
    return std::string(c.name, strnlen(c.name, sizeof c.name));
}

bool ReadColumns(TableHandle table, std::vector<ColumnDescriptor> *columns) {
    int32_t count = 0;
    TableColumnCount(table, &count);
    // A negative count becomes an empty list, with which CheckColumn refuses each column number
    // except an allowed 0.
    columns->assign(static_cast<size_t>(std::max(count, 0)), ColumnDescriptor{});
    return columns->empty() || TableColumnInfo(table, columns->data());
}

enum class RowResult { Taken, Skipped, FieldMissing };

// The value of a row: field `column` of its text, or for column 0 the row number (ignore
// flag set) or 1.0. The zero test is on the value before it is narrowed.
RowResult RowValue(const char *text, int32_t column, bool ignoreZero, int32_t row, double *z) {
    // Column 0 is taken for each row: row 7 gives 7.0 with the flag set and 1.0 without it.
    if (column == 0) {
        *z = ignoreZero ? row : 1.0;
        return RowResult::Taken;
    }
    if (!terra::FieldValue(text, column, z))
        return RowResult::FieldMissing;
    // A value such as 1e-50 passes this test, although it becomes 0 as a float in the record.
    return ignoreZero && *z == 0.0 ? RowResult::Skipped : RowResult::Taken;
}

bool IsPoint(const TableObject &object) {
    return object.kind == kObjectPoint || object.kind == kObjectFontPoint ||
           object.kind == kObjectCustomPoint;
}

// What a run of the writer accumulates.
struct PointRun {
    // StartHeader has to fill this before the first Add, which compares against the starting
    // extents.
    PointFileHeader header;
    double mean = 0.0;
    PointFileWriter out;

    bool Add(double x, double y, double value) {
        PointRecord record{x, y, static_cast<float>(value)};
        PointFileHeader &h = header;
        // Goes up first, because the mean below divides by the count that includes this point.
        ++h.count;
        if (x < h.xmin)
            h.xmin = x;
        if (x > h.xmax)
            h.xmax = x;
        if (y < h.ymin)
            h.ymin = y;
        if (y > h.ymax)
            h.ymax = y;
        // The z range and the mean use the narrowed value, so they agree with what the record
        // holds.
        if (record.z < h.zmin)
            h.zmin = record.z;
        if (record.z > h.zmax)
            h.zmax = record.z;
        // Updates the mean without keeping a sum: after 2 and 4 it is 3, and a third value of 9
        // gives (2 * 3 + 9) / 3 = 5.
        mean = ((h.count - 1) * mean + static_cast<double>(record.z)) / h.count;
        return out.Append(&record, sizeof record);
    }
    ApiErrorCode Finish() {
        // The mean goes behind the last record. The header is written only after the records and
        // the mean have gone out, so a failure before that leaves its space unfilled.
        if (!out.Append(&mean, sizeof mean) || !out.Flush() || !out.WriteHeader(header))
            return OV_API_ERROR(OV_ERR_WRITE);
        return out.Close() ? 0 : OV_API_ERROR(OV_ERR_WRITE);
    }
};

// Reports progress before row i of n is read; false when the callback asks to stop.
class RowProgress {
public:
    RowProgress(ProgressCallback callback, int32_t rows) : callback_(callback), rows_(rows) {}
    bool Before(int32_t row) {
        // With 200 rows, row 1 gives 0.5, which is floored to 0 and not reported, and row 2 gives
        // the first call with 1. The row loops call this only for rows up to rows_, so the divisor
        // is at least 1.
        int percent = static_cast<int>(std::floor(row * 100.0 / rows_));
        if (percent <= last_)
            return true;
        last_ = percent;
        return !callback_ || callback_(percent) != 0;
    }

private:
    ProgressCallback callback_;
    int32_t rows_;
    int last_ = 0;
};

// Steps 6 to 8 of both writers: the output name, the free space and the file.
ApiErrorCode OpenOutput(char *outName, int32_t rows, PointRun *run) {
    // An empty name asks for a temporary one, which is put in the caller's buffer; that buffer
    // must have room for it.
    if (outName[0] == '\0' && ovGetTmpFileName(outName) == 0)
        return OV_API_ERROR(OV_ERR_TEMP_NAME);
    // Reckons with a record from each row, though fewer may be taken. The row count is widened
    // before the multiplication to keep it clear of 32-bit overflow.
    uint64_t bytes =
        static_cast<uint64_t>(std::max(rows, 0)) * OV_POINT_RECORD_SIZE + OV_POINT_FILE_HEADER_SIZE;
    if (!terra::HasDiskSpace(outName, bytes))
        return OV_API_ERROR(OV_ERR_TEMP_SPACE);
    if (!run->out.Create(outName))
        return OV_API_ERROR(OV_ERR_OPEN);
    return 0;
}

// Only text is lowered, so word must be given in lower case. The cast to unsigned char is needed
// because tolower is undefined for most negative values.
bool ContainsNoCase(const char *text, const char *word) {
    std::string lower(text);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

// A NonEarth system without bounds gets bounds ten extents wide around the points. Without
// points (or where the widening overflows) there is no extent to widen: the points' own
// box, or the unit square, stands in so that no infinity is written.
std::string WithBounds(const char *coordSys, const PointFileHeader &h) {
    std::string text = coordSys;
    if (!ContainsNoCase(coordSys, "nonearth") || ContainsNoCase(coordSys, "bounds"))
        return text;
    double w = h.xmax - h.xmin;
    double ht = h.ymax - h.ymin;
    // Points from x 100 to 200 are 100 wide, so their bounds run from -900 to 1200.
    double b[4] = {h.xmin - 10 * w, h.ymin - 10 * ht, h.xmax + 10 * w, h.ymax + 10 * ht};
    if (h.count == 0) {
        b[0] = b[1] = 0.0;
        b[2] = b[3] = 1.0;
    } else if (!std::all_of(b, b + 4, [](double v) { return std::isfinite(v); })) {
        b[0] = h.xmin;
        b[1] = h.ymin;
        b[2] = h.xmax;
        b[3] = h.ymax;
    }
    // Large enough for the longest finite values: %f prints up to 317 characters for a double, so
    // four of them and the fixed text need less than 1300.
    char bounds[1400];
    std::snprintf(bounds, sizeof bounds, " Bounds (%f, %f) (%f, %f)", b[0], b[1], b[2], b[3]);
    return text + bounds;
}

ApiErrorCode Failed(ApiErrorCode code) {
    return terra::Fail(code);
}

} // namespace

extern "C" {

// Takes x and y from each row's point object and z from zColumn. The columns and the coordinate
// system are checked before the output is opened, so a refused column does not overwrite an
// existing file.
BVTERRA_API ApiErrorCode ovGetMappableTable3dPoints(const char *tablePath, char *outName,
                                                    int32_t zColumn, int32_t ignoreZero,
                                                    const char *description, const char *zUnitName,
                                                    uint8_t zUnitCode, ProgressCallback progress) {
    if (!outName)
        return Failed(OV_API_ERROR(OV_ERR_INVALID));
    PointRun run;
    PointFileHeader &h = run.header;
    StartHeader(&h, tablePath, description, zUnitName, zUnitCode);
    terra::OpenTable table(tablePath, kTableModeRead);
    if (!table)
        return terra::TableFailure();
    std::vector<ColumnDescriptor> columns;
    ReadColumns(table.Get(), &columns);
    if (ApiErrorCode rc = CheckColumn(columns, zColumn, true))
        return Failed(rc);
    const bool ignore = ignoreZero != 0;
    // Without a column the field names the source of z instead: the row number or the constant
    // that RowValue gives.
    PutText(h.zColumn, sizeof h.zColumn,
            zColumn >= 1 ? ColumnName(columns, zColumn) : std::string(ignore ? "RowID" : "None"));
    CoordStruct system;
    if (!TableCoordSys(table.Get(), &system))
        return terra::TableFailure();
    CoordStruct2CoordString(&system, h.coordSys);
    PutUnits(&h);
    int32_t rows = 0;
    TableRowCount(table.Get(), &rows);
    if (ApiErrorCode rc = OpenOutput(outName, rows, &run))
        return Failed(rc);

    RowProgress report(progress, rows);
    std::vector<char> text(kMIAttrStrSize);
    TableObject object;
    for (int32_t row = 1; row <= rows; ++row) {
        if (!report.Before(row))
            return Failed(OV_CODE_CANCELLED);
        if (!TableReadRow(table.Get(), row, text.data(), &object) || !IsPoint(object))
            continue;
        double z = 0.0;
        RowResult taken = RowValue(text.data(), zColumn, ignore, row, &z);
        // A missing field ends the run, whereas an ignored zero leaves out just its own row.
        if (taken == RowResult::FieldMissing)
            return Failed(kFieldMissing);
        if (taken == RowResult::Taken && !run.Add(object.point.x, object.point.y, z))
            return Failed(OV_API_ERROR(OV_ERR_WRITE));
    }
    if (ApiErrorCode rc = run.Finish())
        return Failed(rc);
    // Tested after Finish, so a file with a header and a count of 0 stays behind when this reports
    // kNoPoints.
    return h.count == 0 ? Failed(kNoPoints) : 0;
}

// Takes x and y from columns of the row's text, with the coordinate system given by the caller.
// That text goes into the header twice: as given, so that PutUnits can work from it, and after the
// loop with bounds added where WithBounds finds them needed.
BVTERRA_API ApiErrorCode ovGetUnmappableTable3dPoints(const char *tablePath, char *outName,
                                                      const char *coordSys, int32_t xColumn,
                                                      int32_t yColumn, int32_t zColumn,
                                                      int32_t ignoreZero, const char *description,
                                                      const char *zUnitName, uint8_t zUnitCode,
                                                      ProgressCallback progress) {
    if (!outName)
        return Failed(OV_API_ERROR(OV_ERR_INVALID));
    PointRun run;
    PointFileHeader &h = run.header;
    StartHeader(&h, tablePath, description, zUnitName, zUnitCode);
    const char *system = coordSys ? coordSys : "";
    PutText(h.coordSys, sizeof h.coordSys, system);
    PutUnits(&h);
    terra::OpenTable table(tablePath, kTableModeRead);
    if (!table)
        return terra::TableFailure();
    std::vector<ColumnDescriptor> columns;
    ReadColumns(table.Get(), &columns);
    for (auto [column, allowZero] :
         {std::pair{xColumn, false}, {yColumn, false}, {zColumn, true}}) {
        if (ApiErrorCode rc = CheckColumn(columns, column, allowZero))
            return Failed(rc);
    }
    const bool ignore = ignoreZero != 0;
    PutText(h.zColumn, sizeof h.zColumn,
            zColumn >= 1 ? ColumnName(columns, zColumn) : std::string("None"));
    int32_t rows = 0;
    TableRowCount(table.Get(), &rows);
    if (ApiErrorCode rc = OpenOutput(outName, rows, &run))
        return Failed(rc);

    RowProgress report(progress, rows);
    std::vector<char> text(kMIAttrStrSize);
    for (int32_t row = 1; row <= rows; ++row) {
        if (!report.Before(row))
            return Failed(OV_CODE_CANCELLED);
        // No object is asked for, since the position comes from the columns.
        if (!TableReadRow(table.Get(), row, text.data(), nullptr))
            continue;
        double x = 0.0;
        double y = 0.0;
        double z = 1.0;
        if (!terra::FieldValue(text.data(), xColumn, &x) ||
            !terra::FieldValue(text.data(), yColumn, &y))
            return Failed(kFieldMissing);
        // Column 0 keeps the 1.0 set above whatever ignoreZero says; RowValue would give the row
        // number with that flag set.
        RowResult taken =
            zColumn == 0 ? RowResult::Taken : RowValue(text.data(), zColumn, ignore, row, &z);
        if (taken == RowResult::FieldMissing)
            return Failed(kFieldMissing);
        if (taken == RowResult::Taken && !run.Add(x, y, z))
            return Failed(OV_API_ERROR(OV_ERR_WRITE));
    }
    // Has to wait for the final extents and still come before Finish, which writes the header.
    PutText(h.coordSys, sizeof h.coordSys, WithBounds(system, h));
    if (ApiErrorCode rc = run.Finish())
        return Failed(rc);
    // A run that takes no points is a success here, unlike in ovGetMappableTable3dPoints.
    return 0;
}

// Finds which record a table row became by repeating the selection of ovGetMappableTable3dPoints;
// the point file is not read. If rows 1, 3 and 4 are taken, row 3 gives 2, and row 2 gives index 0
// with kRowNotTaken. The tests in both loops must stay alike, or the numbers no longer match the
// records.
BVTERRA_API ApiErrorCode ovGetRowID3DPointFile(const char *tablePath, int32_t zColumn, int32_t row,
                                               int32_t ignoreZero, int32_t *index) {
    if (!index)
        return Failed(OV_API_ERROR(OV_ERR_INVALID));
    terra::OpenTable table(tablePath, kTableModeRead);
    if (!table)
        return terra::TableFailure();
    std::vector<ColumnDescriptor> columns;
    ReadColumns(table.Get(), &columns);
    if (ApiErrorCode rc = CheckColumn(columns, zColumn, true))
        return Failed(rc);
    CoordStruct system;
    // The system is not used further, but a table without a readable one is refused here just as
    // the writer refuses it.
    if (!TableCoordSys(table.Get(), &system))
        return terra::TableFailure();
    int32_t rows = 0;
    TableRowCount(table.Get(), &rows);
    std::vector<char> text(kMIAttrStrSize);
    TableObject object;
    int32_t taken = 0;
    for (int32_t r = 1; r <= rows; ++r) {
        if (!TableReadRow(table.Get(), r, text.data(), &object) || !IsPoint(object))
            continue;
        double z = 0.0;
        RowResult result = RowValue(text.data(), zColumn, ignoreZero != 0, r, &z);
        // As in the writer, a missing field fails the call even when it lies in a row before the
        // asked one.
        if (result == RowResult::FieldMissing)
            return Failed(kFieldMissing);
        if (result != RowResult::Taken)
            continue;
        ++taken;
        if (r == row) {
            *index = taken;
            return 0;
        }
        // Past the asked row with a row taken: the answer cannot change any more.
        if (r > row)
            break;
    }
    // No row of the table was taken; *index is left as it was.
    if (taken == 0)
        return Failed(kNoPoints);
    *index = 0;
    return kRowNotTaken;
}

} // extern "C"

BVTERRA_TWIN(ovGetMappableTable3dPointsStdCall, ovGetMappableTable3dPoints)
BVTERRA_TWIN(ovGetUnmappableTable3dPointsStdCall, ovGetUnmappableTable3dPoints)
