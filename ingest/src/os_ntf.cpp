// ReadOsNtf: one tile of a National Grid height model in NTF: volume and database headers,
// data descriptions and formats, the section header with the tile, a grid header in one of two
// layouts, and one record set of heights per column from west to east, each from the south.
//
// The answer is code | (stage << 26): stage 4 a record out of place or malformed, 5 a grid that
// does not fit its tile, 2 cells that are not square.
#include "field_parsing.h"
#include "grid_writer.h"
#include "ntf_record.h"
#include "numeric_grid.h"
#include "reader_frame.h"
#include "string_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kNtfType = 11;
constexpr uint32_t kStageUnsquare = 2;
constexpr uint32_t kStageRecords = 4;
constexpr uint32_t kStageTile = 5;
constexpr uint32_t kNoMemory = 0x105;
constexpr uint32_t kMaxCount = 65535;
// This length includes the end-of-record character, as the volume header is read by count; the two
// database lengths leave it out, because Read drops it.
constexpr size_t kVolumeHeaderLength = 66;
constexpr size_t kDatabaseHeaderLength = 79;
constexpr size_t kDatabaseContinuationLength = 61;
// Used for a width that neither a data description nor the section header gives.
constexpr size_t kDefaultWidth = 10;
constexpr size_t kDescriptionLength = 31;
constexpr float kNullCell = -2e37f;
constexpr const char *kClause =
    "CoordSys Earth Projection 8, 79,\"m\", -2, 49, 0.9996012717, 400000, -100000";
constexpr const char *kCreationMethod = "OV2.1 GridImport Ordnance Survey Format";

// The shift binds before the or: stage 2 adds 0x08000000, stage 4 adds 0x10000000 and stage 5 adds
// 0x14000000 to the code.
constexpr uint32_t Word(uint32_t code, uint32_t stage) {
    return code | stage << 26;
}
constexpr uint32_t kMalformed = Word(IMPORT_REJECTED, kStageRecords);
constexpr uint32_t kOffTile = Word(IMPORT_REJECTED, kStageTile);

// Fields read one after another from a column (counted from 1); a field that starts beyond
// the record, or does not hold its number, fails the whole reading.
class Fields {
public:
    // Keeps a reference to the record, which must outlive the reading and not be read over
    // meanwhile.
    Fields(const NtfRecord &record, size_t column) : record_(record), column_(column) {}
    int32_t Int(size_t width) {
        int32_t v = 0;
        // After the first failure no further field is converted and each call returns 0, while the
        // column still moves on. Callers can therefore read a whole row of fields and test Ok
        // once. Start comes before At, so no pointer is formed for a column beyond the record.
        ok_ = ok_ && Start() && FieldToI32(At(), Width(width), &v);
        column_ += width;
        return v;
    }
    uint32_t Count(size_t width) {
        uint32_t v = 0;
        ok_ = ok_ && Start() && FieldToU32(At(), Width(width), &v);
        column_ += width;
        return v;
    }
    void Skip(size_t width) { column_ += width; }
    bool Ok() const { return ok_; }

private:
    bool Start() const { return column_ >= 1 && column_ <= record_.length; }
    const char *At() const { return record_.text + column_ - 1; }
    // Widths come from the file and may be large, so they are capped before the cast to int.
    static int Width(size_t width) { return int(std::min<size_t>(width, 255)); }
    const NtfRecord &record_;
    size_t column_;
    bool ok_ = true;
};

// integer + thousandths * 0.001, in single precision as the format's multipliers are formed.
float Multiplier(int32_t integer, int32_t thousandths) {
    // 0 and 100 give 0.1. 1 and 0 give exactly 1, so callers may compare the result with 1.0f
    // directly.
    return float(integer) + float(thousandths) * 0.001f;
}

// What the headers say and the columns need later: field widths, scaling and the tile. A
// heightWidth of 0 means that no width has been given yet. Coordinates are 64-bit, so an origin
// and an offset of 32 bits each add up without overflow.
struct NtfHeader {
    IMPORTINFO info{};
    size_t xWidth = kDefaultWidth, yWidth = kDefaultWidth, zWidth = kDefaultWidth;
    size_t heightWidth = 0;
    bool layoutA = true;
    float zMultiplier = 1;
    float zDatum = 0;
    std::string reference;
    int64_t xOrigin = 0, yOrigin = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The volume header: "01", the end-of-record character in column 63 (a blank means "%"),
// '0' in column 65 and that character again in column 66.
bool ReadVolumeHeader(NtfRecordReader &in) {
    // Read by count and not as a record, since the character that ends records is not known before
    // column 63 has been seen.
    char volume[kVolumeHeaderLength];
    if (in.ReadCharacters(volume, kVolumeHeaderLength) != kVolumeHeaderLength)
        return false;
    const char endOfRecord = IsBlank(volume[62]) ? '%' : volume[62];
    if (volume[0] != '0' || volume[1] != '1' || volume[64] != '0' || volume[65] != endOfRecord)
        return false;
    // Has to happen before the first call of Read, which would otherwise look for the default
    // character.
    in.SetEndOfRecord(endOfRecord);
    return true;
}

// Data descriptions set the widths by name; the first record that is not one is left in r.
uint32_t ReadDataDescriptions(NtfRecordReader &in, NtfRecord &r, NtfHeader *h) {
    // The result can be ignored: at the end of the file the record is not well formed, so both
    // loops are passed over and ReadSectionHeader refuses it.
    in.Read(&r);
    while (r.wellFormed && r.Is("03")) {
        char name[11] = {};
        // A short record gives fewer than ten characters, and the zeroed array ends the name in
        // either case.
        std::memcpy(name, r.text + 2, std::min<size_t>(10, r.length > 2 ? r.length - 2 : 0));
        TrimRight(name);
        size_t *width = std::strcmp(name, "GRIDVAL") == 0   ? &h->heightWidth
                        : std::strcmp(name, "X_COORD") == 0 ? &h->xWidth
                        : std::strcmp(name, "Y_COORD") == 0 ? &h->yWidth
                        : std::strcmp(name, "Z_COORD") == 0 ? &h->zWidth
                                                            : nullptr;
        // A description with another name changes nothing, but its continuations are still read
        // past below.
        if (width) {
            Fields f(r, 13);
            const int32_t w = f.Int(3);
            if (!f.Ok() || w <= 0)
                return kMalformed;
            *width = size_t(w);
        }
        // Each continuation replaces r, so the mark tested is that of the record read last.
        while (r.Mark() == '1') {
            if (!in.Read(&r) || !r.wellFormed || !r.Is("00"))
                return kMalformed;
        }
        in.Read(&r);
    }
    // Data formats are skipped with their continuations.
    while (r.wellFormed && r.Is("04")) {
        while (r.Mark() == '1') {
            if (!in.Read(&r) || !r.wellFormed || !r.Is("00"))
                return kMalformed;
        }
        in.Read(&r);
    }
    return IMPORT_OK;
}

uint32_t ReadSectionHeader(NtfRecordReader &in, const NtfRecord &r, NtfHeader *h) {
    // At gives '\0' beyond the record, so a short one fails here. Passing the test on column 77
    // also shows that the ten characters copied below are there.
    if (!r.wellFormed || !r.Is("07") || r.At(13) != '2' || r.At(14) != '1' || r.At(20) != '2' ||
        r.At(36) != '2' || r.At(77) != '1')
        return kMalformed;
    char reference[11] = {};
    std::memcpy(reference, r.text + 2, 10);
    TrimField(reference, 10);
    h->reference = reference;
    // The fields run from column 15: the coordinate width in 15 to 19, its multiplier in 21 to 30,
    // the height width in 31 to 35, its multiplier in 37 to 46, then the x origin, y origin and
    // datum up to column 76. The two skipped columns, 20 and 36, were checked above.
    Fields f(r, 15);
    const uint32_t xyLength = f.Count(5);
    f.Skip(1);
    // Declarators in one declaration are evaluated from left to right, so the fields are taken in
    // the order of the record.
    const int32_t xyInteger = f.Int(7), xyThousandths = f.Int(3);
    const uint32_t zLength = f.Count(5);
    f.Skip(1);
    const int32_t zInteger = f.Int(7), zThousandths = f.Int(3);
    h->xOrigin = f.Int(10);
    h->yOrigin = f.Int(10);
    h->zDatum = float(f.Int(10));
    if (!f.Ok())
        return kMalformed;
    // A width given here replaces the one from the data descriptions; 0 leaves that one in place.
    if (xyLength != 0)
        h->xWidth = h->yWidth = xyLength;
    if (zLength != 0)
        h->zWidth = zLength;
    // The width from a GRIDVAL description comes first, then the height width of this header, then
    // the default of 10.
    if (h->heightWidth == 0)
        h->heightWidth = zLength != 0 ? zLength : kDefaultWidth;
    // Origins and extents are used as whole numbers from here on, so a tile with scaled
    // coordinates is refused.
    if (Multiplier(xyInteger, xyThousandths) != 1.0f)
        return kOffTile;
    h->zMultiplier = Multiplier(zInteger, zThousandths);

    NtfRecord c;
    if (!in.Read(&c) || !c.wellFormed || !c.Is("00"))
        return kMalformed;
    // Four offsets from the origin, in columns 3 to 42. With an x origin of 400000, offsets of 0
    // and 20000 make the tile run from 400000 to 420000.
    Fields extent(c, 3);
    const int32_t xmin = extent.Int(10), ymin = extent.Int(10);
    const int32_t xmax = extent.Int(10), ymax = extent.Int(10);
    const char mark = c.At(77);
    if (!extent.Ok() || xmax <= xmin || ymax <= ymin || (mark != '0' && mark != '1'))
        return kMalformed;
    h->xmin = h->xOrigin + xmin;
    h->xmax = h->xOrigin + xmax;
    h->ymin = h->yOrigin + ymin;
    h->ymax = h->yOrigin + ymax;
    // This mark selects the grid header and the column layout that are read later.
    h->layoutA = mark == '1';
    // Layout B scales each column by its own multiplier.
    if (!h->layoutA && h->zMultiplier != 1.0f)
        return kOffTile;
    // In layout A the mark has just promised another record, so at least one is read; in layout B
    // the section header ends here.
    if (h->layoutA) {
        NtfRecord more;
        do {
            if (!in.Read(&more) || !more.wellFormed || !more.Is("00"))
                return kMalformed;
        } while (more.Mark() == '1');
    }
    return IMPORT_OK;
}

uint32_t ReadGridHeaderA(NtfRecordReader &in, NtfHeader *h, uint32_t *cols, uint32_t *rows) {
    NtfRecord r;
    if (!in.Read(&r) || !r.wellFormed || !r.Is("50") || r.Mark() != '0')
        return kMalformed;
    Fields f(r, 13);
    const int64_t gridX = f.Int(h->xWidth), gridY = f.Int(h->yWidth);
    *cols = f.Count(8);
    *rows = f.Count(8);
    const uint32_t spacing = f.Count(4), second = f.Count(4);
    // The counts are unsigned, so zero is refused before 1 is taken from them below.
    if (!f.Ok() || *cols == 0 || *rows == 0 || spacing == 0 || second != spacing)
        return kMalformed;
    const int64_t x0 = h->xOrigin + gridX, y0 = h->yOrigin + gridY;
    // The grid must fill its tile exactly: 401 columns at a spacing of 50 span 400 * 50 = 20000,
    // which has to be the width of the tile.
    if (x0 != h->xmin || x0 + int64_t(*cols - 1) * spacing != h->xmax || y0 != h->ymin ||
        y0 + int64_t(*rows - 1) * spacing != h->ymax)
        return kOffTile;
    return IMPORT_OK;
}

uint32_t ReadGridHeaderB(NtfRecordReader &in, NtfHeader *h, uint32_t *cols, uint32_t *rows) {
    NtfRecord r;
    if (!in.Read(&r) || !r.wellFormed || !r.Is("50") || r.Mark() != '1')
        return kMalformed;
    Fields f(r, 3);
    // The value is not used, but unlike Skip this fails the reading when the field holds no
    // number.
    f.Int(10);
    *cols = f.Count(4);
    *rows = f.Count(4);
    const uint32_t planes = f.Count(4);
    // The corners go round the tile from the south-west: 1 to 2 along the south edge, 3 at the
    // north-east and 4 at the north-west. Corners 1 and 2 stand in this record, 3 and 4 in its
    // continuation.
    const int64_t x1 = f.Int(h->xWidth), y1 = f.Int(h->yWidth);
    f.Skip(h->zWidth);
    const int64_t x2 = f.Int(h->xWidth), y2 = f.Int(h->yWidth);
    if (!f.Ok() || *cols == 0 || *rows == 0 || planes == 0 || x2 <= x1)
        return kMalformed;
    NtfRecord c;
    if (!in.Read(&c) || !c.wellFormed || !c.Is("00") || c.At(55) != '1')
        return kMalformed;
    Fields g(c, 3);
    const int64_t x3 = g.Int(h->xWidth), y3 = g.Int(h->yWidth);
    g.Skip(h->zWidth);
    const int64_t x4 = g.Int(h->xWidth), y4 = g.Int(h->yWidth);
    // Corners in the wrong order make the record malformed; corners that are in order but do not
    // match the tile are answered with kOffTile below.
    if (!g.Ok() || y3 <= y2 || x4 >= x3)
        return kMalformed;
    const int64_t width = h->xmax - h->xmin, height = h->ymax - h->ymin;
    // Besides matching the corners to the tile this compares the two spacings in whole numbers, as
    // this layout states no spacing: 20000 by 30000 with 401 columns and 601 rows gives 400 *
    // 30000 and 600 * 20000, both 12000000.
    if (planes != 1 || y4 != y3 || x3 != x2 || y2 != y1 || x4 != x1 || x1 != h->xmin ||
        y1 != h->ymin || x3 - x1 != width || y3 - y1 != height ||
        int64_t(*cols - 1) * height != int64_t(*rows - 1) * width)
        return kOffTile;
    // Two more continuations close the header, the first marked as continued and the second as the
    // last.
    for (char mark : {'1', '0'})
        if (!in.Read(&c) || !c.wellFormed || !c.Is("00") || c.At(55) != mark)
            return kMalformed;
    return IMPORT_OK;
}

// Leaves the reader in front of the first column record, where Import goes on with it. Up to the
// database header a mismatch leaves the file to other readers; after it the file is claimed and
// faults are answered as rejections.
uint32_t ReadHeader(NtfRecordReader &in, NtfHeader *h) {
    if (!ReadVolumeHeader(in))
        return IMPORT_NOT_MINE;
    NtfRecord r;
    if (!in.Read(&r) || !r.wellFormed || r.length != kDatabaseHeaderLength || !r.Is("02") ||
        r.At(79) != '1')
        return IMPORT_NOT_MINE;

    // From here the file is NTF.
    IMPORTINFO &info = h->info;
    info.typeId = kNtfType;
    info.kind = IMPORT_KIND_NUMERIC;
    info.supplyMask = IMPORT_VALUE_DESCRIPTION;
    info.givenMask = IMPORT_GIVEN_ALL;
    CopyField(info.coordSys, sizeof info.coordSys, kClause);
    info.unitsCode = 7;
    CopyField(info.unitsName, sizeof info.unitsName, "metres");
    // Rounded to single precision first, so that the same number held in a float compares equal to
    // it.
    info.nullValue = double(1e25f);
    if (!in.Read(&r) || !r.wellFormed || r.length != kDatabaseContinuationLength || !r.Is("00"))
        return IMPORT_REJECTED;

    if (uint32_t word = ReadDataDescriptions(in, r, h))
        return word;
    if (uint32_t word = ReadSectionHeader(in, r, h))
        return word;
    uint32_t cols = 0, rows = 0;
    // Each layout's header also checks the grid against the tile, so the counts that come back
    // belong to the extent used below.
    if (uint32_t word = h->layoutA ? ReadGridHeaderA(in, h, &cols, &rows)
                                   : ReadGridHeaderB(in, h, &cols, &rows))
        return word;
    // A grid file holds at most 65,535 columns and rows.
    if (cols > kMaxCount || rows > kMaxCount)
        return kOffTile;
    const double width = double(h->xmax - h->xmin), height = double(h->ymax - h->ymin);
    const double across = double(rows - 1) * width, along = double(cols - 1) * height;
    if (across != along &&
        !(std::fabs(across - along) < 1e-10 * std::max(std::fabs(across), std::fabs(along))))
        return Word(IMPORT_REJECTED, kStageUnsquare);
    info.ncols = cols;
    info.nrows = rows;
    info.xmin = double(h->xmin);
    info.xmax = double(h->xmax);
    info.ymin = double(h->ymin);
    info.ymax = double(h->ymax);
    info.cellSize = width / double(cols - 1);
    return IMPORT_OK;
}

// The heights of one column, south to north, into the grid buffer (row 0 northmost). A column
// that ends early leaves its northern cells null; only a missing start record is an error.
uint32_t ReadColumn(NtfRecordReader &in, const NtfHeader &h, size_t j, std::vector<float> &cells,
                    float *zMin, float *zMax) {
    const size_t ncols = h.info.ncols, nrows = h.info.nrows;
    NtfRecord r;
    // The mask keeps just the code bits of IMPORT_FAILED, so that they do not mix with the stage
    // bits.
    if (!in.Read(&r) || !r.wellFormed || !r.Is("51"))
        return Word(IMPORT_FAILED & IMPORT_CODE_MASK, kStageRecords);
    float multiplier = h.zMultiplier, offset = h.zDatum;
    size_t start = 19;
    char mark = '1'; // layout A: its first record always continues
    if (!h.layoutA) {
        // Layout B gives each column its own datum in columns 56 to 65 and its multiplier in 66 to
        // 75, with the continuation mark in 76. They replace the values of the section header for
        // this column.
        Fields f(r, 56);
        offset = float(f.Int(10));
        const int32_t integer = f.Int(7), thousandths = f.Int(3);
        if (!f.Ok() || r.At(76) != '1')
            return Word(IMPORT_FAILED & IMPORT_CODE_MASK, kStageRecords);
        multiplier = Multiplier(integer, thousandths);
        if (!in.Read(&r) || !r.wellFormed || !r.Is("00") || r.At(11) != '1')
            return Word(IMPORT_FAILED & IMPORT_CODE_MASK, kStageRecords);
        start = 11;
        mark = r.Mark();
    }
    const size_t width = h.heightWidth;
    size_t placed = 0;
    while (placed < nrows) {
        // Heights stand from start up to the continuation mark.
        const size_t count = r.length > start ? (r.length - start) / width : 0;
        // The last character is the mark and not a height: a continuation of 79 characters with
        // heights from column 3 and a width of 4 holds (79 - 3) / 4 = 19 heights.
        for (size_t i = 0; i < count && placed < nrows; ++i) {
            int32_t value;
            // A field that is no number ends the column without an error, and the cells not yet
            // placed keep their null value.
            if (!FieldToI32(r.text + start - 1 + i * width, int(std::min<size_t>(width, 255)),
                            &value))
                return IMPORT_OK;
            // A stored 1234 with a multiplier of 0.1 and a datum of 0 becomes a height of 123.4.
            const float z = float(value) * multiplier + offset;
            if (!std::isfinite(z))
                return IMPORT_OK;
            // Counted up from the south: with 401 rows the first height goes to row 400 and the
            // last to row 0.
            cells[(nrows - 1 - placed) * ncols + j] = z;
            *zMin = std::min(*zMin, z);
            *zMax = std::max(*zMax, z);
            ++placed;
        }
        if (placed == nrows || mark != '1')
            break;
        // A missing or malformed continuation ends the column quietly, like the end of its
        // heights.
        if (!in.Read(&r) || !r.wellFormed || !r.Is("00") || (r.Mark() != '0' && r.Mark() != '1'))
            break;
        // In a continuation the heights follow directly behind the "00".
        start = 3;
        mark = r.Mark();
    }
    return IMPORT_OK;
}

// Reads on with the reader that ReadHeader used, so the columns must be taken once and in file
// order.
uint32_t Import(NtfRecordReader &in, NtfHeader &h, const std::string &inputPath,
                const char *outputName, const ReaderCallback &callback) {
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, nullptr, 0, &base, IMPORT_KIND_NUMERIC))
        return IMPORT_FAILED;
    const std::string baseName = base;
    callback.Message(FormatText(kTextReadingOs, FileNameOf(inputPath)));
    callback.Progress(0);

    IMPORTINFO &info = h.info;
    const size_t ncols = info.ncols, nrows = info.nrows;
    std::vector<float> cells;
    try {
        // The file runs by columns and the grid is written by rows, so the whole grid is held in
        // memory. It starts out null because a column may end early.
        cells.assign(ncols * nrows, kNullCell);
    } catch (const std::bad_alloc &) {
        return Word(kNoMemory, kStageRecords);
    }
    // The limits start the wrong way round: the first height sets both, and without any height
    // zMin stays above zMax, so no range is set.
    float zMin = HUGE_VALF, zMax = -HUGE_VALF;
    for (size_t j = 0; j < ncols; ++j) {
        if (uint32_t word = ReadColumn(in, h, j, cells, &zMin, &zMax))
            return word;
        if (!callback.Progress(int((double(j) + 1) * 100 / double(ncols) + 0.5)))
            return Word(IMPORT_CANCELLED, kStageRecords);
    }
    // Set after mode 1 has already returned, so the tile reference goes into the grid but not into
    // an identification.
    CopyField(info.description, sizeof info.description, h.reference.substr(0, kDescriptionLength));

    GridHandle grid = CreateNumericGrid(baseName, info, ncols, nrows, ZUnitsNamed(7, "metres"));
    if (!grid)
        return GridFailure();
    // Abandoned on every way out but the finish.
    struct Abandon {
        GridHandle grid;
        // Runs after the return value has been formed, so GridFailure() is asked before the
        // cancel.
        ~Abandon() {
            if (grid)
                ovCancelGridCreate(grid);
        }
    } pending{grid};
    if (zMin < zMax && !ovSetZRange(grid, zMin, zMax))
        return GridFailure();
    if (!ovAddMetaData(grid, "\\Ov\\Creation Method", kCreationMethod))
        return GridFailure();
    callback.Message(FormatText(kTextWriting, FileNameOf(baseName) + ".grd"));
    callback.Progress(0);
    for (size_t i = 0; i < nrows; ++i) {
        if (!ovWriteGRDRow(grid, &cells[i * ncols], uint16_t(i), 0, uint16_t(ncols)))
            return GridFailure();
        if (!callback.Progress(int((double(i) + 1) * 100 / double(nrows) + 0.5)))
            return Word(IMPORT_CANCELLED, kStageRecords);
    }
    // Cleared before the finish, so the grid is not cancelled afterwards, whether the finish
    // succeeds or fails.
    pending.grid = nullptr;
    if (!ovFinishGridCreate(grid))
        return GridFailure();
    return IMPORT_OK;
}

} // namespace

unsigned long ReadOsNtf(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                        const char *outputName, ImportCallback callback, void *context) {
    // No exception leaves this function: running out of memory in the headers or the import gets
    // its own code, anything else is a plain failure.
    try {
        if (mode == 1 && info)
            std::memset(info, 0, sizeof *info);
        const std::string input = inputPath ? inputPath : "";
        // A missing or empty path is not tried and gets the same answer as a file that cannot be
        // opened.
        const int fd = input.empty() ? -1 : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return IMPORT_CANNOT_OPEN;
        // The record reader does not close the descriptor, so this does, on every way out.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        // One reader serves the header and the columns, because its buffer may already hold bytes
        // beyond the header.
        NtfRecordReader in(fd);
        NtfHeader h;
        if (uint32_t word = ReadHeader(in, &h))
            return word;
        // The record is copied after the whole header has passed; after a refusal the caller keeps
        // the zeros set above.
        if (mode == 1) {
            if (info)
                *info = h.info;
            return IMPORT_OK;
        }
        return Import(in, h, input, outputName, ReaderCallback(callback, context));
    } catch (const std::bad_alloc &) {
        return Word(kNoMemory, kStageRecords);
    } catch (...) {
        return IMPORT_FAILED;
    }
}

} // namespace ingest
