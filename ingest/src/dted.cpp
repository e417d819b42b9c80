// ReadDted: one-degree elevation cells with optional tape labels, one big-endian record per
// meridian from west to east. Where the longitude spacing is a multiple of the latitude
// spacing, the columns between two meridians are filled linearly so that the cells are square.
#include "grid_writer.h"
#include "numeric_grid.h"
#include "reader_frame.h"
#include "string_table.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kDtedType = 3;
constexpr size_t kLabelBytes = 80;
constexpr size_t kDsiBytes = 648;
constexpr size_t kAccBytes = 2700;
// The word 0xFFFF as Elevation decodes it: sign bit set, magnitude 32767.
constexpr int16_t kVoid = -32767;
constexpr float kNullCell = -2e37f;
constexpr uint32_t kUnsupportedLayout = 0x08000000u;
constexpr uint32_t kNoMemory = 0x80000105u;
constexpr uint32_t kMissingRecords = 0x98000105u;
constexpr const char *kClause = "CoordSys Earth Projection 1, 104";
constexpr const char *kCreationMethod = "OV2.5 GridImport DTED Format";

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct DtedHeader {
    IMPORTINFO info{};
    // Offset of the first meridian record, past whichever labels the file has.
    long dataStart = 0;
    int64_t a = 0, b = 0, k = 1; // intervals in tenths of a second, and b / a
    int64_t longitudes = 0, latitudes = 0; // A and B: intervals across the cell
};

// A fixed-width number field as "%Nf" reads it: at most width characters, white space first.
bool Field(const char *text, size_t width, double *value) {
    // The copy ends the text at the field's width; the fields follow one another without
    // separators, so strtod would otherwise run on into the next one's digits. A blank field
    // converts nothing and fails.
    std::string field(text, width);
    const char *start = field.c_str();
    while (*start == ' ')
        ++start;
    char *end = nullptr;
    *value = std::strtod(start, &end);
    return end != start;
}

// DDMMSS.SH (or DDDMMSS.SH): degrees, minutes, seconds and the hemisphere letter.
bool Angle(const char *text, size_t degreeDigits, char positive, char negative, double *degrees,
           char *letter) {
    // The seconds take four characters, so the letter stands six places after the degrees.
    // "0103000.0W" with three degree digits is 10 + 30 / 60, negated to -10.5.
    double d, m, s;
    if (!Field(text, degreeDigits, &d) || !Field(text + degreeDigits, 2, &m) ||
        !Field(text + degreeDigits + 2, 4, &s))
        return false;
    const char h = text[degreeDigits + 6];
    if (h != positive && h != negative)
        return false;
    *degrees = (d + m / 60 + s / 3600) * (h == negative ? -1 : 1);
    *letter = h;
    return true;
}

// Reads a spacing in tenths of a second. Only whole numbers from 1 to 9999 pass, so ReadHeader can
// divide by the result; the negated range test also turns NaN away.
bool Interval(const char *text, int64_t *value) {
    double v;
    if (!Field(text, 4, &v) || !(v >= 1 && v <= 9999) || v != std::floor(v))
        return false;
    *value = static_cast<int64_t>(v);
    return true;
}

// The tolerance is relative to the larger value, and two zeros count as near.
bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-10 * std::max(std::fabs(a), std::fabs(b));
}

// Names the cell by its two corners, such as "42N 11W - 43N 10W". The south-west corner uses the
// letters read from the file, while the computed north-east corner takes its letters from the
// sign. A coordinate of zero gets no letter.
std::string Description(double ymin, char yLetter, double xmin, char xLetter, double ymax,
                        double xmax) {
    auto letter = [](double v, char own, char positive, char negative) -> std::string {
        if (own)
            return v == 0 ? std::string() : std::string(1, own);
        return v > 0 ? std::string(1, positive) : v < 0 ? std::string(1, negative) : "";
    };
    char text[64];
    std::snprintf(text, sizeof text, "%2.0f%s %2.0f%s - %2.0f%s %2.0f%s", std::fabs(ymin),
                  letter(ymin, yLetter, 'N', 'S').c_str(), std::fabs(xmin),
                  letter(xmin, xLetter, 'E', 'W').c_str(), std::fabs(ymax),
                  letter(ymax, 0, 'N', 'S').c_str(), std::fabs(xmax),
                  letter(xmax, 0, 'E', 'W').c_str());
    return text;
}

bool ReadAt(std::FILE *f, long at, void *bytes, size_t size) {
    return std::fseek(f, at, SEEK_SET) == 0 && std::fread(bytes, 1, size, f) == size;
}

// Finds the labels by their marks, then checks that spacing, extent and file size agree before
// filling h. Without a DSI label the file is IMPORT_NOT_MINE; a later mismatch gives
// kUnsupportedLayout.
uint32_t ReadHeader(std::FILE *f, DtedHeader *h) {
    char mark[3];
    long p = 0;
    // Both leading labels are optional, and each one found moves p on by 80 bytes. With HDR, UHL
    // and ACC all present the data starts at 80 + 80 + 648 + 2700 = 3508.
    if (ReadAt(f, 0, mark, 3) && std::memcmp(mark, "HDR", 3) == 0)
        p = kLabelBytes;
    if (ReadAt(f, p, mark, 3) && std::memcmp(mark, "UHL", 3) == 0)
        p += kLabelBytes;
    char dsi[kDsiBytes];
    if (!ReadAt(f, p, dsi, kDsiBytes) || std::memcmp(dsi, "DSI", 3) != 0)
        return IMPORT_NOT_MINE;
    long dataStart = p + long(kDsiBytes);
    // This read relies on ReadAt having left the file position just behind the DSI label.
    if (std::fread(mark, 1, 3, f) == 3 && std::memcmp(mark, "ACC", 3) == 0)
        dataStart += long(kAccBytes);

    if (std::memcmp(dsi + 264, "0000000.0", 9) != 0)
        return kUnsupportedLayout;
    double lat0, lon0;
    char latLetter, lonLetter;
    int64_t a, b;
    if (!Angle(dsi + 185, 2, 'N', 'S', &lat0, &latLetter) ||
        !Angle(dsi + 194, 3, 'E', 'W', &lon0, &lonLetter) || !Interval(dsi + 273, &a) ||
        !Interval(dsi + 277, &b))
        return kUnsupportedLayout;
    // A zero or odd spacing cannot make square cells.
    const int64_t k = b / a;
    // With a = 30 and b = 60, k is 2 and one column is filled in between meridians. With b = 45
    // the product differs from b, and with b below a k is 0; both are refused.
    if (k < 1 || k * a != b)
        return kUnsupportedLayout;
    const double xmin = lon0, xmax = lon0 + 1, ymin = lat0, ymax = lat0 + 1;
    const int64_t longitudes = static_cast<int64_t>(std::floor(36000.0 / double(b) + 0.5));
    const int64_t latitudes = static_cast<int64_t>(std::floor(36000.0 / double(a) + 0.5));
    // The rounded interval counts must span exactly one degree. A spacing of 30 tenths gives 1200
    // intervals, while 7 gives 5143, which make 3600.1 seconds and are refused.
    if (!Near(double(longitudes) * double(b) / 10, 3600 * (xmax - xmin)) ||
        !Near(double(latitudes) * double(a) / 10, 3600 * (ymax - ymin)))
        return kUnsupportedLayout;
    const int64_t ncols = k * longitudes + 1, nrows = latitudes + 1;
    // Import passes column and row numbers to the grid writer as 16-bit values.
    if (ncols > 65535 || nrows > 65535)
        return kUnsupportedLayout;
    if (std::fseek(f, 0, SEEK_END) != 0)
        return kUnsupportedLayout;
    const double rest = double(std::ftell(f) - dataStart);
    // The least size counts the 12 framing bytes of one record only, and the upper limit leaves
    // about a tenth for the others. For 1201 by 1201 points need is 2884814, the records take 1201
    // * 2414 = 2899214 bytes, and the limit is about 3173303.
    const double need = double(longitudes + 1) * double(latitudes + 1) * 2 + 12;
    if (!(rest >= need && rest <= 1.1 * need + 8))
        return kUnsupportedLayout;

    IMPORTINFO &info = h->info;
    info.typeId = kDtedType;
    info.kind = IMPORT_KIND_NUMERIC;
    info.supplyMask = IMPORT_VALUE_DESCRIPTION;
    info.givenMask = IMPORT_GIVEN_ALL;
    info.ncols = static_cast<uint32_t>(ncols);
    info.nrows = static_cast<uint32_t>(nrows);
    info.xmin = xmin;
    info.xmax = xmax;
    info.ymin = ymin;
    info.ymax = ymax;
    // The bounds lie on the outermost grid points, so there is one cell step fewer than there are
    // columns.
    info.cellSize = (xmax - xmin) / double(ncols - 1);
    CopyField(info.description, sizeof info.description,
              Description(ymin, latLetter, xmin, lonLetter, ymax, xmax));
    CopyField(info.coordSys, sizeof info.coordSys, kClause);
    info.unitsCode = 7;
    CopyField(info.unitsName, sizeof info.unitsName, "metres");
    info.nullValue = kVoid;
    h->dataStart = dataStart;
    h->a = a;
    h->b = b;
    h->k = k;
    h->longitudes = longitudes;
    h->latitudes = latitudes;
    return IMPORT_OK;
}

// The words hold a sign bit and a magnitude, not two's complement: 0x8064 is -100, and 0x8000 is
// plain 0.
int16_t Elevation(const uint8_t *p) {
    const uint16_t word = static_cast<uint16_t>(p[0] << 8 | p[1]);
    const int16_t magnitude = static_cast<int16_t>(word & 0x7FFF);
    return (word & 0x8000) ? static_cast<int16_t>(-magnitude) : magnitude;
}

// Reads the whole cell before creating the grid, because the file runs meridian by meridian and
// the grid is written row by row. A failure while reading therefore leaves no grid to cancel.
uint32_t Import(std::FILE *f, DtedHeader &h, const IMPORTINFO *caller,
                const std::string &inputPath, const char *outputName,
                const ReaderCallback &callback) {
    IMPORTINFO &info = h.info;
    TakeGivenValues(info, caller, IMPORT_VALUE_DESCRIPTION);
    const char *extensions[] = {".DT0", ".DT1", ".DT2", ".DTED", ".DTD"};
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, extensions, 5, &base, IMPORT_KIND_NUMERIC))
        return IMPORT_FAILED;
    const std::string baseName = base;

    const size_t columns = size_t(h.longitudes) + 1, rows = size_t(h.latitudes) + 1;
    std::vector<int16_t> elevations;
    std::vector<uint8_t> record;
    try {
        elevations.resize(columns * rows);
        // Eight bytes stand before a meridian's elevations and four after them.
        record.resize(12 + 2 * rows);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    callback.Message(FormatText(kTextReadingDted, FileNameOf(inputPath)));
    callback.Progress(0);
    int zMin = 32767, zMax = 0;
    size_t read = 0;
    if (std::fseek(f, h.dataStart, SEEK_SET) != 0)
        return kMissingRecords;
    for (size_t c = 0; c < columns; ++c) {
        // A short record or a wrong first byte ends the reading, and the count in read then turns
        // the import into kMissingRecords.
        if (std::fread(record.data(), 1, record.size(), f) != record.size() || record[0] != 0xAA)
            break;
        for (size_t i = 0; i < rows; ++i) {
            const int16_t z = Elevation(&record[8 + 2 * i]);
            // Elevations within a record run from south to north, whereas row 0 of the array is
            // the northern edge, so i = 0 goes to the last row.
            elevations[(rows - 1 - i) * columns + c] = z;
            if (z != kVoid) {
                zMin = std::min<int>(zMin, z);
                zMax = std::max<int>(zMax, z);
            }
        }
        ++read;
        if (!callback.Progress(static_cast<int>((c + 1) * 100.0 / double(columns) + 0.5)))
            return IMPORT_CANCELLED;
    }
    if (read < columns)
        return kMissingRecords;

    const uint32_t ncols = info.ncols;
    GridHandle grid = CreateNumericGrid(baseName, info, ncols, rows, ZUnitsOf(info));
    if (!grid)
        return GridFailure();
    // Every error exit between the grid's creation and its finish goes through here. The argument
    // is evaluated first, so GridFailure runs before the grid is cancelled.
    auto fail = [&](uint32_t word) {
        ovCancelGridCreate(grid);
        return word;
    };
    const std::string gridName = FileNameOf(baseName) + ".grd";
    callback.Message(gridName);
    // When all elevations are void, zMin stays at 32767, above zMax, and no range is set.
    if (zMin < zMax && !ovSetZRange(grid, float(zMin), float(zMax)))
        return fail(GridFailure());
    callback.Message(FormatText(kTextWriting, gridName));
    callback.Progress(0);

    const size_t k = size_t(h.k);
    std::vector<float> row(ncols);
    for (size_t r = 0; r < rows; ++r) {
        const int16_t *data = &elevations[r * columns];
        for (size_t c = 0; c < columns; ++c) {
            // The meridian's own cell is written first, since the filling below starts from it and
            // works back towards the previous meridian. The first meridian has nothing to its west
            // to fill.
            row[k * c] = data[c] == kVoid ? kNullCell : float(data[c]);
            if (k == 1 || c == 0)
                continue;
            const bool gap = data[c] == kVoid || data[c - 1] == kVoid;
            // With k = 3 and elevations 100 and 106 the step is 2, so the cells to the left of 106
            // become 104 and then 102. If either end is void, the cells between are null.
            const float step = gap ? 0 : float(data[c] - data[c - 1]) / float(k);
            float value = row[k * c];
            for (size_t j = 1; j < k; ++j) {
                value -= step;
                row[k * c - j] = gap ? kNullCell : value;
            }
        }
        if (!callback.Progress(static_cast<int>((r + 1) * 100.0 / double(rows) + 0.5)))
            return fail(IMPORT_CANCELLED);
        if (!ovWriteGRDRow(grid, row.data(), static_cast<uint16_t>(r), 0,
                           static_cast<uint16_t>(ncols)))
            return fail(GridFailure());
    }
    if (!ovAddMetaData(grid, "\\Ov\\Creation Method", kCreationMethod))
        return fail(GridFailure());
    // From here on the grid is not cancelled, even if finishing it fails.
    if (!ovFinishGridCreate(grid))
        return GridFailure();
    return IMPORT_OK;
}

} // namespace

// Mode 1 clears info, then fills it from the header and stops. Other modes pass info to Import as
// the caller's values. The file is recognised by its labels, not by its name.
unsigned long ReadDted(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                       const char *outputName, ImportCallback callback, void *context) {
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    const std::string input = inputPath ? inputPath : "";
    File f(input.empty() ? nullptr : std::fopen(input.c_str(), "rbe"));
    if (!f)
        return IMPORT_CANNOT_OPEN;
    DtedHeader header;
    // A nonzero word ends the import, so this relies on IMPORT_OK being zero.
    if (uint32_t word = ReadHeader(f.get(), &header))
        return word;
    if (mode == 1) {
        if (info)
            *info = header.info;
        return IMPORT_OK;
    }
    return Import(f.get(), header, info, input, outputName, ReaderCallback(callback, context));
}

} // namespace ingest
