// ReadGeoSoft: the binary grid with its 512-byte little-endian header, uncompressed, whose
// vectors of 1-, 2- or 4-byte elements run in any of eight orientations.
#include "grid_writer.h"
#include "numeric_grid.h"
#include "reader_frame.h"
#include "string_table.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kGeoSoftType = 5;
constexpr size_t kHeaderBytes = 512;
// Keeps every row and column number within the uint16_t casts that Import makes for ovWriteGRDRow.
constexpr int64_t kMaxCount = 65535;
// Marks a cell without a value. Import recognises such cells by the threshold -1e37, which lies
// above this number.
constexpr float kNullCell = -2e37f;
// The same code as kShortHeader in the reader walk, so a file shorter than the header goes on to
// the next reader.
constexpr uint32_t kHeaderUnread = 0x103u;
constexpr uint32_t kNoMultiplier = 0x14000000u;
constexpr const char *kCreationMethod = "OV2.1 GridImport GeoSoft Format";

// unique_ptr skips the deleter for a null pointer, so fclose is called for an open file only.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Shifts put the bytes together, so the result depends on neither the host's byte order nor the
// alignment of p. Widening to uint32_t first keeps the top byte from overflowing a signed int.
int32_t I32(const uint8_t *p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

uint32_t U32(const uint8_t *p) { return static_cast<uint32_t>(I32(p)); }

uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

double F64(const uint8_t *p) {
    uint64_t bits = 0;
    // Starts at the last byte, so that p[0] ends up as the least significant one.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float F32(const uint8_t *p) {
    const uint32_t bits = U32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

enum class Element { F32, U32, I32, U16, I16, U8, I8 };

// ReadHeader fills this only when it returns IMPORT_OK. info is what a mode 1 caller receives; the
// rest drives Convert and SourceIndex. es is the bytes per element, ne the elements per vector, nv
// the number of vectors, and kx the orientation. zmult is a divisor and must not be zero.
struct GeoSoftHeader {
    IMPORTINFO info{};
    Element element = Element::F32;
    int32_t es = 0, ne = 0, nv = 0, kx = 0;
    double zbase = 0, zmult = 1;
};

// Picks the element type from the size es and the form sf, with the dummy value that goes with it.
// For 1- and 2-byte elements sf 2 is taken as unsigned, like sf 0. Any other pair fails and leaves
// both outputs unset.
bool ElementOf(int32_t es, int32_t sf, Element *e, double *nullValue) {
    if (es == 4 && sf == 2) {
        *e = Element::F32;
        *nullValue = -1e32;
    } else if (es == 4 && sf == 0) {
        *e = Element::U32;
        *nullValue = 4294967295.0;
    } else if (es == 4 && sf == 1) {
        *e = Element::I32;
        *nullValue = -2147483647.0;
    } else if (es == 2 && (sf == 0 || sf == 2)) {
        *e = Element::U16;
        *nullValue = 65535;
    } else if (es == 2 && sf == 1) {
        *e = Element::I16;
        *nullValue = -32767;
    } else if (es == 1 && (sf == 0 || sf == 2)) {
        *e = Element::U8;
        *nullValue = 255;
    } else if (es == 1 && sf == 1) {
        *e = Element::I8;
        *nullValue = -127;
    } else {
        return false;
    }
    return true;
}

// Vectors are rows for KX 1, -2, 3 and -4; columns for the others.
bool VectorsAreRows(int32_t kx) { return kx == 1 || kx == -2 || kx == 3 || kx == -4; }

// The label with trailing blanks and unprintable characters cut, at most 31 characters.
std::string Description(const uint8_t *label) {
    std::string text;
    // The label field is 48 bytes and may fill them all without a terminator.
    for (size_t i = 0; i < 48 && label[i]; ++i)
        text += static_cast<char>(label[i]);
    auto cut = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7F;
    };
    while (!text.empty() && cut(text.back()))
        text.pop_back();
    for (char &c : text)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7F)
            c = ' ';
    if (text.size() > 31)
        text.resize(31);
    // The cut at 31 characters can leave a blank at the end, so the trim is repeated.
    while (!text.empty() && cut(text.back()))
        text.pop_back();
    return text;
}

// Tests that tell whether the file is of this kind come first and answer IMPORT_NOT_MINE, which
// lets the walk try other readers. Only a file that passes them can be refused for its rotation,
// spacing or multiplier. h is written after the last test.
uint32_t ReadHeader(std::FILE *f, GeoSoftHeader *h) {
    uint8_t raw[kHeaderBytes];
    if (std::fread(raw, 1, kHeaderBytes, f) != kHeaderBytes)
        return kHeaderUnread;
    const int32_t es = I32(raw), sf = I32(raw + 4), ne = I32(raw + 8), nv = I32(raw + 12),
                  kx = I32(raw + 16);
    const double de = F64(raw + 20), dv = F64(raw + 28), x0 = F64(raw + 36),
                 y0 = F64(raw + 44), rot = F64(raw + 52), zbase = F64(raw + 60),
                 zmult = F64(raw + 68);
    double nullValue = 0;
    Element element;
    // The negated comparisons also refuse a NaN spacing, which de <= 0 would let through.
    if (!ElementOf(es, sf, &element, &nullValue) || ne < 1 || ne > kMaxCount || nv < 1 ||
        nv > kMaxCount || kx == 0 || kx < -4 || kx > 4 || !(de > 0) || !(dv > 0))
        return IMPORT_NOT_MINE;
    const bool rows = VectorsAreRows(kx);
    // With ne 100 and nv 50, kx 1 gives 100 columns and 50 rows, while kx -1 gives 50 columns and
    // 100 rows.
    const int64_t ncols = rows ? ne : nv, nrows = rows ? nv : ne;
    // The cell size below divides by ncols - 1, so one column is not enough.
    if (ncols < 2 || nrows < 2)
        return IMPORT_NOT_MINE;
    // The data must all be there.
    const int64_t need = int64_t(kHeaderBytes) + int64_t(ne) * nv * es;
    if (std::fseek(f, 0, SEEK_END) != 0)
        return IMPORT_NOT_MINE;
    const long size = std::ftell(f);
    // Extra bytes after the data are accepted. With ne 100, nv 50 and es 2 the file needs at least
    // 512 + 10000 = 10512 bytes.
    if (size < 0 || int64_t(size) < need)
        return IMPORT_NOT_MINE;
    if (rot != 0 || de != dv)
        return IMPORT_REJECTED;
    if (zmult == 0)
        return kNoMultiplier;

    IMPORTINFO &info = h->info;
    info.typeId = kGeoSoftType;
    info.kind = IMPORT_KIND_NUMERIC;
    info.supplyMask = IMPORT_VALUE_COORDSYS | IMPORT_VALUE_ZUNITS;
    info.givenMask = IMPORT_GIVEN_ALL;
    info.ncols = static_cast<uint32_t>(ncols);
    info.nrows = static_cast<uint32_t>(nrows);
    info.xmin = x0;
    // The limits run from the first to the last grid point, so there is one interval fewer than
    // columns: x0 10, dv 5 and 3 columns give xmax 20. dv serves both axes because de was found
    // equal to it.
    info.xmax = x0 + double(ncols - 1) * dv;
    info.ymin = y0;
    info.ymax = y0 + double(nrows - 1) * dv;
    info.cellSize = (info.xmax - info.xmin) / double(ncols - 1);
    CopyField(info.description, sizeof info.description, Description(raw + 76));
    info.coordSys[0] = '\0';
    info.unitsCode = IMPORT_UNITS_USER;
    info.unitsName[0] = '\0';
    info.nullValue = nullValue;
    h->element = element;
    h->es = es;
    h->ne = ne;
    h->nv = nv;
    h->kx = kx;
    h->zbase = zbase;
    h->zmult = zmult;
    return IMPORT_OK;
}

// One stored element as its cell value: v / ZMULT + ZBASE in single precision, a dummy null.
float Convert(const GeoSoftHeader &h, const uint8_t *p) {
    float v = 0;
    switch (h.element) {
    case Element::F32:
        v = F32(p);
        // Compared in single precision, as the stored element is a float; -1e32 as a double has no
        // exact float equal.
        if (v == -1e32f)
            return kNullCell;
        break;
    case Element::U32:
        if (U32(p) == 4294967295u)
            return kNullCell;
        v = static_cast<float>(U32(p));
        break;
    case Element::I32:
        if (I32(p) == -2147483647)
            return kNullCell;
        v = static_cast<float>(I32(p));
        break;
    case Element::U16:
        if (U16(p) == 65535)
            return kNullCell;
        v = U16(p);
        break;
    case Element::I16:
        if (static_cast<int16_t>(U16(p)) == -32767)
            return kNullCell;
        v = static_cast<int16_t>(U16(p));
        break;
    case Element::U8:
        if (p[0] == 255)
            return kNullCell;
        v = p[0];
        break;
    case Element::I8:
        if (static_cast<int8_t>(p[0]) == -127)
            return kNullCell;
        v = static_cast<int8_t>(p[0]);
        break;
    }
    // A stored 250 with ZMULT 10 and ZBASE 100 becomes 125. Dummies have returned before this, so
    // they are never scaled.
    return v / static_cast<float>(h.zmult) + static_cast<float>(h.zbase);
}

// The array index of vector v, element e, for grid row r (0 north) and column c.
size_t SourceIndex(const GeoSoftHeader &h, uint32_t r, uint32_t c) {
    const uint32_t ncols = h.info.ncols, nrows = h.info.nrows;
    // Row and column counted from the opposite edges; r and c are below the counts, so neither
    // subtraction wraps.
    const uint32_t south = nrows - 1 - r, east = ncols - 1 - c;
    uint32_t v = 0, e = 0;
    // For 3 rows of 4 columns, take r 0 and c 1. With kx 1, ne is 4, v is 2 and e is 1, so the
    // index is 2 * 4 + 1 = 9. With kx -1, ne is 3, v is 1 and e is 2, so the index is 1 * 3 + 2 =
    // 5.
    switch (h.kx) {
    case 1: v = south, e = c; break;
    case -1: v = c, e = south; break;
    case 2: v = c, e = r; break;
    case -2: v = r, e = c; break;
    case 3: v = r, e = east; break;
    case -3: v = east, e = r; break;
    case 4: v = east, e = south; break;
    case -4: v = south, e = east; break;
    }
    return size_t(v) * size_t(h.ne) + e;
}

// Works in two passes. The vectors may be columns or start in the south, while rows are written
// from the north, so all cells are read into memory first and then picked out through SourceIndex.
uint32_t Import(std::FILE *f, GeoSoftHeader &h, const IMPORTINFO *caller,
                const std::string &inputPath, const char *outputName,
                const ReaderCallback &callback) {
    IMPORTINFO &info = h.info;
    TakeGivenValues(info, caller,
                    IMPORT_VALUE_DESCRIPTION | IMPORT_VALUE_COORDSYS | IMPORT_VALUE_ZUNITS);
    const uint32_t ncols = info.ncols, nrows = info.nrows;
    const size_t ne = size_t(h.ne), nv = size_t(h.nv);
    // Null until read, so a read error inside the data leaves null cells.
    std::vector<float> cells;
    std::vector<uint8_t> raw;
    // Allocated before the grid is created, so running out of memory leaves nothing to cancel.
    try {
        cells.assign(ne * nv, kNullCell);
        raw.resize(ne * size_t(h.es));
    } catch (const std::bad_alloc &) {
        return IMPORT_FAILED;
    }

    const char *extensions[] = {".GEO"};
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, extensions, 1, &base, IMPORT_KIND_NUMERIC))
        return IMPORT_FAILED;
    const std::string baseName = base;
    GridHandle grid = CreateNumericGrid(baseName, info, ncols, nrows, ZUnitsOf(info));
    if (!grid)
        return GridFailure();
    // Each failure between the creation of the grid and the call that finishes it must return
    // through here, so that the unfinished grid is cancelled.
    auto fail = [&](uint32_t word) {
        ovCancelGridCreate(grid);
        return word;
    };

    callback.Message(FormatText(kTextWritingPlain, FileNameOf(baseName) + ".grd"));
    callback.Message(FormatText(kTextReadingGeoSoft, FileNameOf(inputPath)));
    callback.Progress(0);
    // The limits start reversed, so the first real value replaces both.
    float zMin = std::numeric_limits<float>::max(), zMax = -zMin;
    bool anyValue = false;
    // ReadHeader left the file position at the end when it measured the size.
    if (std::fseek(f, long(kHeaderBytes), SEEK_SET) != 0)
        return fail(IMPORT_FAILED);
    for (size_t v = 0; v < nv; ++v) {
        // A short read ends the loop, not the import: the incomplete vector is not converted, and
        // the grid is written with what was read.
        if (std::fread(raw.data(), 1, raw.size(), f) != raw.size())
            break;
        float *vector = &cells[v * ne];
        for (size_t e = 0; e < ne; ++e) {
            const float z = Convert(h, &raw[e * size_t(h.es)]);
            vector[e] = z;
            // Leaves null cells out of the range.
            if (z > -1e37f) {
                zMin = std::min(zMin, z);
                zMax = std::max(zMax, z);
                anyValue = true;
            }
        }
        // Progress is the percentage of vectors done: after 25 of 50 it reports 50. A zero answer
        // cancels the import.
        if (!callback.Progress(static_cast<int>((v + 1) * 100 / nv)))
            return fail(IMPORT_CANCELLED);
    }
    // A grid that is all null or has one single value gets no range set here.
    if (anyValue && zMin < zMax && !ovSetZRange(grid, zMin, zMax))
        return fail(GridFailure());

    callback.Message(FormatText(kTextWriting, FileNameOf(baseName) + ".grd"));
    callback.Progress(0);
    std::vector<float> row(ncols);
    for (uint32_t r = 0; r < nrows; ++r) {
        for (uint32_t c = 0; c < ncols; ++c)
            row[c] = cells[SourceIndex(h, r, c)];
        if (!ovWriteGRDRow(grid, row.data(), static_cast<uint16_t>(r), 0,
                           static_cast<uint16_t>(ncols)))
            return fail(GridFailure());
        if (!callback.Progress(static_cast<int>((uint64_t(r) + 1) * 100 / nrows)))
            return fail(IMPORT_CANCELLED);
    }
    if (!ovAddMetaData(grid, "\\Ov\\Creation Method", kCreationMethod))
        return fail(GridFailure());
    // From here on the grid is no longer cancelled, even when finishing it fails.
    if (!ovFinishGridCreate(grid))
        return GridFailure();
    return IMPORT_OK;
}

} // namespace

// Mode 1 only describes the file: info is cleared first, so it stays zero on failure, and is
// filled from the header on success. In any other mode info is input, and a grid is written.
unsigned long ReadGeoSoft(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                          const char *outputName, ImportCallback callback, void *context) {
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    // A null path is treated like an empty one, and both answer IMPORT_CANNOT_OPEN.
    const std::string input = inputPath ? inputPath : "";
    File f(input.empty() ? nullptr : std::fopen(input.c_str(), "rbe"));
    if (!f)
        return IMPORT_CANNOT_OPEN;
    GeoSoftHeader header;
    // Relies on IMPORT_OK being zero; any other word goes straight back to the caller.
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
