// ReadUsgsDem: the ASCII digital elevation model of the USGS DEM standard. An A record (the
// header), then one B record per profile, a column of elevations from south to north. The
// profiles are placed on one rectangular lattice by the y of their first elevation, and when
// the spacing across profiles differs from the spacing along them the grid is densified to
// square cells.
//
// The answer is code | (stage << 12): the stage tells how far the file got (31 unsupported
// features, 5 geometry, 4 profiles, 11 a profile cut short, 33 geometry never settled, 32 the
// output name).
#include "dem_blocks.h"
#include "dem_record.h"
#include "field_parsing.h"
#include "grid_writer.h"
#include "numeric_grid.h"
#include "reader_frame.h"
#include "string_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kDemType = 1;
// FillRecord gives this type, with the top bit set, while the lattice is not yet settled.
constexpr uint32_t kUnsettledType = 0x80000000u | kDemType;
// The largest count that fits the uint16_t row and column arguments WriteGrid passes on.
constexpr double kMaxCount = 65535;

// Stages of the answer.
constexpr uint32_t kStageProfiles = 4;
constexpr uint32_t kStageGeometry = 5;
constexpr uint32_t kStageCutProfile = 11;
constexpr uint32_t kStageUnsupported = 31;
constexpr uint32_t kStageOutput = 32;
constexpr uint32_t kStageUnsettled = 33;
constexpr uint32_t kNoMemory = 0x105;
constexpr uint32_t kOtherFailure = 0xFFFFFFFFu;

// Code and stage share one word: kNoMemory at stage 4 gives 0x4105. A code must stay within the
// low twelve bits, or it would run into the stage.
constexpr uint32_t Word(uint32_t code, uint32_t stage) {
    return code | stage << 12;
}

// A record columns (from 0) and widths.
constexpr size_t kNameWidth = 40;
constexpr size_t kDescriptionLength = 31;
constexpr int kLevelAt = 144, kPatternAt = 150, kSystemAt = 156, kZoneAt = 162;
// The offsets depend on the widths: fifteen parameters of 24 characters from 168 end at 528, eight
// corner values from 546 end at 738, and the two range values end at 786. A width cannot be
// changed on its own.
constexpr int kParametersAt = 168, kGroundUnitAt = 528, kElevationUnitAt = 534;
constexpr int kSidesAt = 540, kCornersAt = 546, kElevationRangeAt = 738, kRotationAt = 786;
constexpr int kAccuracyAt = 810, kXResolutionAt = 816, kYResolutionAt = 828;
constexpr int kZResolutionAt = 840, kRowsAt = 852, kColumnsAt = 858;
constexpr int kVerticalDatumAt = 888, kHorizontalDatumAt = 890;
constexpr size_t kDatumRecordLength = 892;
constexpr int kIntegerWidth = 6, kRealWidth = 24, kResolutionWidth = 12, kDatumWidth = 2;

// B record columns (from 0).
constexpr int kElevationCountAt = 12, kProfileColumnsAt = 18, kFirstXAt = 24, kFirstYAt = 48;
constexpr int kLocalDatumAt = 72, kFirstElevationAt = 144;
constexpr int kElevationWidth = 6;

constexpr int16_t kGeographic = 0, kUtm = 1, kArcSeconds = 3, kFeet = 1;

// Horizontal datum codes 1 to 6 as the host's datum numbers; code 7 has none.
constexpr int kDatumNumbers[] = {62, 103, 104, 74, 77, 83};

const char *VerticalDatumText(int code) {
    switch (code) {
    case 1:
        return "above local sea level";
    case 2:
        return "(NGVD 29)";
    case 3:
        return "(NAVD 88)";
    default:
        return "";
    }
}

// The equality test comes first because the comparison is strict: two zeros would otherwise give 0
// < 0 and count as different.
bool Near(double a, double b, double relative) {
    return a == b || std::fabs(a - b) < relative * std::max(std::fabs(a), std::fabs(b));
}

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The datum defaults of 1 stay in force when the A record is too short to hold the datum columns.
struct ARecord {
    std::string description;
    int16_t pattern = 0, system = 0, zone = 0, groundUnit = 0, elevationUnit = 0;
    double corners[8] = {}; // south-west x, y; north-west x, y; north-east x, y; south-east x, y
    double rotation = 0, dx = 0, dy = 0, dz = 0;
    int dyDigits = 0;
    int16_t rows = 0, columns = 0;
    int verticalDatum = 1, horizontalDatum = 1;
    double SwX() const { return corners[0]; }
    double SwY() const { return corners[1]; }
    double NwX() const { return corners[2]; }
    double NwY() const { return corners[3]; }
    double NeX() const { return corners[4]; }
    double NeY() const { return corners[5]; }
    double SeX() const { return corners[6]; }
    double SeY() const { return corners[7]; }
};

// Fields that are not used later are still parsed, because one that does not read as a number is
// evidence that the file is something else. ReadHeader turns a false result into IMPORT_NOT_MINE.
bool ReadARecord(const char *record, size_t length, ARecord *a) {
    int16_t unused16;
    double unused;
    auto i16 = [&](int at, int16_t *out) { return FieldToI16(record + at, kIntegerWidth, out); };
    auto real = [&](int at, int width, double *out) {
        return FieldToReal(record + at, width, out, nullptr, nullptr);
    };
    if (!i16(kLevelAt, &unused16) || !i16(kPatternAt, &a->pattern) || !i16(kSystemAt, &a->system) ||
        !i16(kZoneAt, &a->zone))
        return false;
    for (int i = 0; i < 15; ++i)
        if (!real(kParametersAt + i * kRealWidth, kRealWidth, &unused))
            return false;
    if (!i16(kGroundUnitAt, &a->groundUnit) || !i16(kElevationUnitAt, &a->elevationUnit) ||
        !i16(kSidesAt, &unused16))
        return false;
    for (int i = 0; i < 8; ++i)
        if (!real(kCornersAt + i * kRealWidth, kRealWidth, &a->corners[i]))
            return false;
    if (!real(kElevationRangeAt, kRealWidth, &unused) ||
        !real(kElevationRangeAt + kRealWidth, kRealWidth, &unused) ||
        !real(kRotationAt, kRealWidth, &a->rotation) || !i16(kAccuracyAt, &unused16) ||
        !real(kXResolutionAt, kResolutionWidth, &a->dx) ||
        !FieldToReal(record + kYResolutionAt, kResolutionWidth, &a->dy, &a->dyDigits, nullptr) ||
        !real(kZResolutionAt, kResolutionWidth, &a->dz) || !i16(kRowsAt, &a->rows) ||
        !i16(kColumnsAt, &a->columns))
        return false;
    // An unreadable vertical code becomes 0, for which VerticalDatumText gives no text, while an
    // unreadable horizontal code falls back to 1.
    if (length >= kDatumRecordLength) {
        int16_t code;
        a->verticalDatum = FieldToI16(record + kVerticalDatumAt, kDatumWidth, &code) ? code : 0;
        a->horizontalDatum = FieldToI16(record + kHorizontalDatumAt, kDatumWidth, &code) ? code : 1;
    }
    return true;
}

// Where the profiles lie: the x of column 0, the spacings, and the y of the southmost row.
struct Geometry {
    // north and east are set by SettleSpacing alone, so they are meaningful only for a UTM file;
    // FillRecord takes a geographic file's extents from the corners instead. previousX is the x of
    // the profile before the current one while the spacing is being confirmed.
    double x0 = 0, dx = 0, dy = 0, origin = 0, north = 0, east = 0, previousX = 0;
    // A geographic header sets all four flags at once. For UTM the first profile sets columnKnown,
    // and SettleSpacing sets the other three together when it meets a spacing that agrees with the
    // one before.
    bool columnKnown = false, originSettled = false, spacingConfirmed = false, dyFromDx = false;
    bool Settled() const { return columnKnown && originSettled && spacingConfirmed && dyFromDx; }
};

// A profile read before the lattice was settled, placed once it is.
struct PendingProfile {
    // column was computed with the spacing known when the profile was read. The row cannot be
    // found yet, so y is kept until the origin is known.
    double column, y, datum;
    std::vector<int16_t> elevations;
};

struct DemState {
    ARecord a;
    Geometry g;
    bool geographic = false;
    double south = 0; // UTM: the lower southern corner
    // C and R count the raw lattice, while sx and sy are the output cells per raw step. ReadHeader
    // makes all four at least 1, which keeps the subtractions below from wrapping.
    size_t C = 0, R = 0, sx = 1, sy = 1;
    int datumNumber = 62;
    std::string clause;
    uint32_t stage = 0;
    // Only the gaps between columns are divided: 4 columns with sx 3 give 3 * 3 + 1 = 10.
    size_t OutColumns() const { return (C - 1) * sx + 1; }
    size_t OutRows() const { return (R - 1) * sy + 1; }
};

// The raw lattice of an import: R rows by C columns, row 0 northmost.
struct RawMatrix {
    std::vector<int16_t> cells;
    std::vector<double> datum;
    // The range starts inverted and stays so until a present cell is placed. WriteGrid sets a
    // range only when zMin is below zMax, so neither an empty nor a flat lattice gets one.
    double zMin = DBL_MAX, zMax = -DBL_MAX;
};

uint32_t ReadHeader(DemRecordReader &records, DemState *s) {
    char record[kDemRecordLength + 1];
    const size_t length = records.ReadDemRecord(record, kDemRecordLength);
    // An empty first read is a failure to read only if the reader says so; otherwise the file
    // simply has no header.
    if (length == 0)
        return records.Failed() ? IMPORT_CANNOT_OPEN : IMPORT_NOT_MINE;
    ARecord &a = s->a;
    std::string name(record, std::min(length, kNameWidth));
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.pop_back();
    a.description = name.substr(0, kDescriptionLength);
    if (!ReadARecord(record, length, &a))
        return IMPORT_NOT_MINE;
    // The sizes are tested as !(a.dx > 0) rather than a.dx <= 0 so that a NaN is refused as well.
    // Files turned away here are reported as not being of this format, without a stage.
    if ((a.pattern != 1 && a.pattern != 2) || a.system < 0 || a.system > 20 || a.groundUnit < 0 ||
        a.groundUnit > 3 || !(a.dx > 0) || !(a.dy > 0) || !(a.dz > 0) || a.rows < 1 ||
        a.columns < 1)
        return IMPORT_NOT_MINE;

    // From here the file is a DEM.
    s->stage = kStageUnsupported;
    const uint32_t unsupported = Word(IMPORT_REJECTED, kStageUnsupported);
    if (a.horizontalDatum < 1 || a.horizontalDatum > 7)
        return unsupported;
    if (a.pattern != 1 || a.rotation != 0 || (a.system != kGeographic && a.system != kUtm))
        return unsupported;
    double common;
    if (!ReconcileSteps(a.dx, a.dy, &common))
        return unsupported;
    // Each factor divides one raw step so that both directions end with the same cell. With dx 30,
    // dy 10 and a common step of 30, sx is 3 and sy is 1, giving cells of 30 / 3 = 10 by 10 / 1 =
    // 10.
    const double sx = std::floor(common / a.dy + 0.5), sy = std::floor(common / a.dx + 0.5);
    // The rounded factors must reproduce the common step exactly, since an inexact factor would
    // let the fine grid drift away from the profiles.
    if (sx * a.dy != common || sy * a.dx != common || !(sx >= 1 && sx <= kMaxCount) ||
        !(sy >= 1 && sy <= kMaxCount))
        return unsupported;
    s->sx = size_t(sx);
    s->sy = size_t(sy);
    // Code 7 passes the range check above, but kDatumNumbers has six entries, so it has to leave
    // before the lookup.
    if (a.horizontalDatum == 7)
        return unsupported;
    s->datumNumber = kDatumNumbers[a.horizontalDatum - 1];

    s->stage = kStageGeometry;
    const uint32_t geometry = Word(IMPORT_REJECTED, kStageGeometry);
    Geometry &g = s->g;
    g.dx = a.dx;
    g.dy = a.dy;
    double rows, columns;
    if (a.system == kGeographic) {
        s->geographic = true;
        if (a.groundUnit != kArcSeconds)
            return geometry;
        // The four corners must form an upright rectangle, compared exactly, because below only
        // the south-west, south-east and north-west corners supply the extents.
        if (a.SwX() != a.NwX() || a.SeX() != a.NeX() || a.SwY() != a.SeY() || a.NwY() != a.NeY())
            return geometry;
        const double height = a.NwY() - a.SwY();
        // The 1.5 is one half for rounding and one for the extra row at the far end: a height of
        // 3600 with dy 3 gives 1200 intervals and 1201 rows. The height must then be a whole
        // number of steps to within 1e-10.
        rows = std::floor(height / a.dy + 1.5);
        if (!std::isfinite(rows) || !Near((rows - 1) * a.dy, height, 1e-10))
            return geometry;
        columns = std::floor((a.SeX() - a.SwX()) / a.dx + 0.5) + 1;
        g.x0 = a.SwX();
        g.origin = a.SwY();
        // The header alone fixes a geographic lattice, so ScanProfiles never calls SettleSpacing
        // for it and identification needs no more than the first profile's leading fields.
        g.columnKnown = g.originSettled = g.spacingConfirmed = g.dyFromDx = true;
        char clause[64];
        std::snprintf(clause, sizeof clause, "CoordSys Earth Projection 1, %d", s->datumNumber);
        s->clause = clause;
    } else {
        // The divisor is the y resolution less half a unit of its last written digit, so
        // that a resolution written short still counts every row.
        columns = a.columns;
        s->south = std::min(a.SwY(), a.SeY());
        // With dy 30 and dyDigits 2, k is 1 and the divisor is 30 - 5 * 0.1 = 29.5. Too few digits
        // can bring it to zero or below, as dy 1 with dyDigits 0 gives 1 - 5 = -4, and such a
        // header is refused.
        const double k = std::trunc(std::log10(a.dy));
        const double divisor = a.dy - 5 * std::pow(10.0, k - a.dyDigits);
        if (!(divisor > 0))
            return geometry;
        // The four added rows give room for the south edge, which SettleSpacing later puts below
        // the south limit. A height of 3000 with divisor 29.5 gives 102 + 4 = 106 rows; rows that
        // no profile reaches stay void.
        rows = std::ceil((std::max(a.NwY(), a.NeY()) - s->south) / divisor) + 4;
        char clause[128];
        // The central meridian follows from the zone: zone 10 gives 60 - 183 = -123 degrees.
        std::snprintf(clause, sizeof clause,
                      "CoordSys Earth Projection 8, %d, \"m\", %d, 0, 0.9996, 500000, 0",
                      s->datumNumber, 6 * int(a.zone) - 183);
        s->clause = clause;
    }
    // Counts the grid can hold.
    if (!(rows >= 1 && (rows - 1) * sy + 1 <= kMaxCount) ||
        !(columns >= 1 && (columns - 1) * sx + 1 <= kMaxCount))
        return geometry;
    // Both counts are now finite and from 1 to 65535, even after densifying, so the casts lose
    // nothing but a fraction.
    s->R = size_t(rows);
    s->C = size_t(columns);
    return IMPORT_OK;
}

// Places a profile's elevations from raw row R - 1 - r0 northward.
void PlaceProfile(const DemState &s, double column, double y, double datum,
                  const std::vector<int16_t> &elevations, RawMatrix *raw) {
    // A profile beyond the lattice is dropped without an error. The test is written so that a NaN
    // column fails it too, before the cast below.
    if (!(column >= 0 && column < double(s.C)))
        return;
    const size_t c = size_t(column);
    raw->datum[c] = datum;
    // r0 counts rows from the south and bottom from the north. With origin 0, dy 30, y 60 and R
    // 10, r0 is 2 and bottom is 7, so elevation 0 goes to row 7 and elevation 7 to row 0.
    const double r0 = std::floor((y - s.g.origin) / s.g.dy + 0.5);
    const double bottom = double(s.R - 1) - r0; // the row of the first elevation
    if (!std::isfinite(bottom))
        return;
    // Elevation i lands in row bottom - i; only rows 0 to R - 1 are kept.
    const double first = std::max(0.0, bottom - double(s.R - 1));
    // Doubles let these bounds go negative: an empty profile gives last -1 and a start north of
    // the lattice gives a negative bottom, and in both cases the loop does not run.
    const double last = std::min(double(elevations.size()) - 1, bottom);
    for (double i = first; i <= last; ++i) {
        const int16_t v = elevations[size_t(i)];
        const size_t row = size_t(bottom - i);
        raw->cells[row * s.C + c] = v;
        if (v == kDemVoid)
            continue;
        // The range is taken from the converted value, since WriteGrid hands it to the grid as the
        // z range. A void is stored but leaves the range alone.
        const float z = DemCell(v, s.a.dz, datum);
        if (DemCellPresent(z)) {
            raw->zMin = std::min(raw->zMin, double(z));
            raw->zMax = std::max(raw->zMax, double(z));
        }
    }
}

// Confirms the spacing across profiles from two neighbours; on confirmation the lattice takes
// that spacing along the profiles too, with its south edge two cells below the lattice line at
// or below the south limit.
uint32_t SettleSpacing(DemState &s, double x, double y) {
    Geometry &g = s.g;
    // k is the number of columns between the two profiles, so a gap in the data is allowed: with
    // spacing 30, a step of 60 gives k 2 and d 30. A k of 0 means that both fall in the same
    // column, and the division below would fail.
    const double k = std::floor((x - g.previousX) / g.dx + 0.5);
    if (k == 0 || !std::isfinite(k))
        return Word(IMPORT_REJECTED, kStageProfiles);
    const double d = (x - g.previousX) / k;
    if (!std::isfinite(d))
        return Word(IMPORT_REJECTED, kStageProfiles);
    // The first comparison is with the header's spacing and later ones with the spacing just
    // measured. With 30 in the header and profiles 40 apart, the first pair only replaces 30 by
    // 40, and the second pair confirms it.
    const double former = g.dx;
    g.dx = d;
    g.previousX = x;
    if (!Near(d, former, 1e-6))
        return IMPORT_OK;
    g.spacingConfirmed = true;
    g.dy = g.dx;
    g.dyFromDx = true;
    // With y 4000050, a south limit of 4000000 and spacing 30, the quotient 1.67 floors to 1, so
    // the origin is 4000050 - 3 * 30 = 3999960. Counting whole steps from y keeps this profile's
    // elevations on lattice rows.
    g.origin = y - (std::floor((y - s.south) / g.dx) + 2) * g.dx;
    g.originSettled = true;
    g.north = g.origin + double(s.R - 1) * g.dx;
    g.east = g.x0 + double(s.C - 1) * g.dx;
    return IMPORT_OK;
}

// Reads the profiles; raw is null in identification, which stops as soon as the lattice is
// settled. *cancelled tells that the caller asked to stop.
uint32_t ScanProfiles(DemRecordReader &records, DemState &s, RawMatrix *raw,
                      const ReaderCallback &callback, bool *cancelled) {
    char record[kDemRecordLength + 1];
    std::vector<PendingProfile> pending;
    std::vector<int16_t> elevations;
    const size_t profiles = size_t(s.a.columns);
    for (size_t p = 0; p < profiles; ++p) {
        s.stage = kStageProfiles;
        size_t length = records.ReadDemRecord(record, kDemRecordLength);
        // The end of the file between profiles is accepted, and the columns not reached keep their
        // void cells. Inside a profile it is an error, as the elevation loop shows.
        if (length == 0) {
            if (records.Failed())
                return Word(IMPORT_CANNOT_OPEN, s.stage);
            break;
        }
        uint32_t count, unused;
        double x, y, datum;
        auto real = [&](int at, double *out) {
            return FieldToReal(record + at, kRealWidth, out, nullptr, nullptr);
        };
        if (!FieldToU32(record, kIntegerWidth, &unused) ||
            !FieldToU32(record + kIntegerWidth, kIntegerWidth, &unused) ||
            !FieldToU32(record + kElevationCountAt, kIntegerWidth, &count) ||
            !FieldToU32(record + kProfileColumnsAt, kIntegerWidth, &unused) ||
            !real(kFirstXAt, &x) || !real(kFirstYAt, &y) || !real(kLocalDatumAt, &datum))
            return Word(IMPORT_REJECTED, kStageProfiles);
        Geometry &g = s.g;
        // The column must be taken before SettleSpacing, which may replace g.dx. The first UTM
        // profile defines x0 and is therefore column 0.
        const double column = g.columnKnown ? std::floor((x - g.x0) / g.dx + 0.5) : 0;
        const bool wasSettled = g.Settled();
        if (!wasSettled) {
            if (!g.columnKnown) {
                g.x0 = g.previousX = x;
                g.columnKnown = true;
            } else if (uint32_t word = SettleSpacing(s, x, y)) {
                return word;
            }
        }
        // Identification ends here, before this profile's elevations are read.
        if (!raw && g.Settled())
            return IMPORT_OK;
        // This happens once, on the profile that settles the lattice. That profile itself is
        // placed further down, after its elevations have been read.
        if (raw && !wasSettled && g.Settled()) {
            for (const PendingProfile &q : pending)
                PlaceProfile(s, q.column, q.y, q.datum, q.elevations, raw);
            pending.clear();
        }

        elevations.clear();
        int at = kFirstElevationAt;
        for (uint32_t i = 0; i < count; ++i) {
            // Elevations run on into further records, which hold nothing else and so start at
            // column 0. A record of 1024 characters that opens a profile holds (1024 - 144) / 6 =
            // 146 whole elevations, and the characters left over are skipped.
            if (int(length) - at < kElevationWidth) {
                length = records.ReadDemRecord(record, kDemRecordLength);
                if (length == 0)
                    return Word(records.Failed() ? IMPORT_CANNOT_OPEN : IMPORT_REJECTED,
                                records.Failed() ? s.stage : kStageCutProfile);
                at = 0;
            }
            int16_t v;
            if (!FieldToI16(record + at, kElevationWidth, &v))
                return Word(IMPORT_REJECTED, kStageProfiles);
            at += kElevationWidth;
            // Without raw the elevations are still parsed, both to check them and to bring the
            // reader to the next profile.
            if (raw)
                elevations.push_back(v);
        }
        if (raw) {
            if (g.Settled())
                PlaceProfile(s, column, y, datum, elevations, raw);
            else
                pending.push_back({column, y, datum, elevations});
            // One profile of three reports 33 percent. Stopping is told through *cancelled, so
            // that Import need not infer it from the returned word.
            if (!callback.Progress(int((double(p) + 1) * 100 / double(profiles) + 0.5))) {
                *cancelled = true;
                return IMPORT_CANCELLED;
            }
        }
    }
    return IMPORT_OK;
}

void FillRecord(const DemState &s, IMPORTINFO *info) {
    std::memset(info, 0, sizeof *info);
    const ARecord &a = s.a;
    info->typeId = s.g.Settled() ? kDemType : kUnsettledType;
    info->kind = IMPORT_KIND_NUMERIC;
    info->supplyMask = IMPORT_VALUE_DESCRIPTION;
    info->givenMask = IMPORT_GIVEN_ALL;
    info->ncols = uint32_t(s.OutColumns());
    info->nrows = uint32_t(s.OutRows());
    if (s.geographic) {
        // Geographic corners are in arc seconds, which ReadHeader has checked, so 3600 turns them
        // into degrees.
        info->xmin = a.SwX() / 3600;
        info->xmax = a.SeX() / 3600;
        info->ymin = a.SwY() / 3600;
        info->ymax = a.NwY() / 3600;
    } else {
        info->xmin = s.g.x0;
        info->xmax = s.g.east;
        info->ymin = s.g.origin;
        info->ymax = s.g.north;
    }
    info->cellSize = (info->xmax - info->xmin) / double(info->ncols - 1);
    CopyField(info->description, sizeof info->description, a.description);
    CopyField(info->coordSys, sizeof info->coordSys, s.clause);
    const bool feet = a.elevationUnit == kFeet;
    info->unitsCode = feet ? 3 : 7;
    CopyField(info->unitsName, sizeof info->unitsName,
              std::string(feet ? "feet" : "metres") + VerticalDatumText(a.verticalDatum));
    info->nullValue = kDemVoid;
}

// Writes the raw lattice, densified, as the grid; every failure after creation abandons it.
uint32_t WriteGrid(const DemState &s, const RawMatrix &raw, const IMPORTINFO &info,
                   const std::string &baseName, const ReaderCallback &callback) {
    const bool feet = s.a.elevationUnit == kFeet;
    const size_t width = s.OutColumns(), height = s.OutRows();
    GridHandle grid = CreateNumericGrid(baseName, info, uint32_t(width), uint32_t(height),
                                        ZUnitsNamed(feet ? 3 : 7, feet ? "feet" : "metres"));
    if (!grid)
        return GridFailure();
    // Abandoned on every way out but the finish, an exception's included.
    struct Abandon {
        // Shares the handle with the local variable; clearing this copy is what disarms the
        // destructor.
        GridHandle grid;
        ~Abandon() {
            if (grid)
                ovCancelGridCreate(grid);
        }
    } pending{grid};
    // block holds the sy output rows of one raw step, while current and next are the built rows at
    // its two ends.
    std::vector<float> block, current, next;
    try {
        block.resize(s.sy * width);
        current.resize(width);
        next.resize(width);
    } catch (const std::bad_alloc &) {
        return Word(kNoMemory, s.stage);
    }
    if (raw.zMin < raw.zMax && !ovSetZRange(grid, float(raw.zMin), float(raw.zMax)))
        return GridFailure();
    callback.Message(FormatText(kTextWritingPlain, FileNameOf(baseName) + ".grd"));
    callback.Progress(0);

    const DemLattice lattice{s.C, s.sx, s.sy, s.a.dz, raw.datum.data()};
    BuildDemRow(lattice, &raw.cells[0], current.data());
    // Each raw row but the last yields sy output rows and the last yields one, which adds up to
    // OutRows: 3 raw rows with sy 2 write rows 0-1, 2-3 and 4.
    for (size_t r = 0; r < s.R; ++r) {
        const bool last = r + 1 == s.R;
        std::copy(current.begin(), current.end(), block.begin());
        if (!last)
            BuildDemRow(lattice, &raw.cells[(r + 1) * s.C], next.data());
        DensifyDemBlock(lattice, last ? nullptr : next.data(), block.data());
        const int written =
            last ? ovWriteGRDRow(grid, block.data(), uint16_t(height - 1), 0, uint16_t(width))
                 : ovWriteGRDBlock(grid, block.data(), uint16_t(s.sy * r), 0, uint16_t(width),
                                   uint16_t(s.sy), uint32_t(width));
        if (!written)
            return GridFailure();
        // The row built as next becomes the current one, so each raw row is built once.
        current.swap(next);
        // pending still holds the handle here, so a cancelled grid is abandoned on return.
        if (!callback.Progress(int((double(r) + 1) * 100 / double(s.R) + 0.5)))
            return IMPORT_CANCELLED;
    }
    // Disarmed before the finish, so that the handle is not cancelled after ovFinishGridCreate has
    // been called on it, even if that call fails.
    pending.grid = nullptr;
    if (!ovFinishGridCreate(grid))
        return GridFailure();
    return IMPORT_OK;
}

uint32_t Import(DemRecordReader &records, DemState &s, const std::string &inputPath,
                const char *outputName, const ReaderCallback &callback) {
    RawMatrix raw;
    try {
        // Every cell starts void, so whatever the profiles do not cover is written as missing.
        raw.cells.assign(s.R * s.C, kDemVoid);
        raw.datum.assign(s.C, 0);
    } catch (const std::bad_alloc &) {
        return Word(kNoMemory, s.stage);
    }
    callback.Message(FormatText(kTextReadingDem, FileNameOf(inputPath)));
    callback.Progress(0);
    bool cancelled = false;
    const uint32_t scanned = ScanProfiles(records, s, &raw, callback, &cancelled);
    if (cancelled)
        return IMPORT_CANCELLED;
    if (scanned)
        return scanned;
    // A lattice never settled has no extents to write.
    if (!s.g.Settled())
        return Word(IMPORT_REJECTED, kStageUnsettled);
    IMPORTINFO info;
    FillRecord(s, &info);

    // Set before the name is made and the grid written, because WriteGrid reports a lack of memory
    // with s.stage.
    s.stage = kStageOutput;
    const char *extensions[] = {".dem"};
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, extensions, 1, &base, IMPORT_KIND_NUMERIC))
        return Word(IMPORT_FAILED & IMPORT_CODE_MASK, kStageOutput);
    return WriteGrid(s, raw, info, base, callback);
}

} // namespace

// Mode 1 identifies the file and fills info; any other mode imports it and leaves info untouched.
// The answer is built entirely from returned words, and the two handlers below keep exceptions
// from reaching the caller.
unsigned long ReadUsgsDem(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                          const char *outputName, ImportCallback callback, void *context) {
    // Declared outside the try block so that the handler can still read the stage reached.
    DemState s;
    try {
        if (mode == 1 && info)
            std::memset(info, 0, sizeof *info);
        const std::string input = inputPath ? inputPath : "";
        FileCloser file{input.empty() ? -1 : ::open(input.c_str(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0)
            return IMPORT_CANNOT_OPEN;
        DemRecordReader records(file.fd);
        if (uint32_t word = ReadHeader(records, &s))
            return word;
        const ReaderCallback progress(callback, context);
        if (mode != 1)
            return Import(records, s, input, outputName, progress);
        bool cancelled = false;
        uint32_t word = ScanProfiles(records, s, nullptr, progress, &cancelled);
        if (word)
            return word;
        IMPORTINFO found;
        FillRecord(s, &found);
        // info is filled even when the lattice never settled, as with a single UTM profile; the
        // type then carries the top bit and the answer is stage 33. After an earlier failure it
        // keeps the zeros set at the start.
        if (info)
            *info = found;
        return s.g.Settled() ? IMPORT_OK : Word(IMPORT_REJECTED, kStageUnsettled);
    } catch (const std::bad_alloc &) {
        return Word(kNoMemory, s.stage);
    } catch (...) {
        return kOtherFailure;
    }
}

} // namespace ingest
