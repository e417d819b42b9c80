/*
 * Builds a grid file over a series of calls, holding what is not yet on disk in a heap record that
 * the handle points to. Rows are encoded straight into the file when a z range is known; otherwise
 * their raw f32 values are parked there and shrunk in place at finish. The calls share a registry
 * of live handles, which each operation on a handle consults first, and one character-set name. A
 * range must come before the first row, while classes, inflections and metadata wait in memory
 * until finish, which writes the .tab last.
 */
#include "grid_writer.h"

#include "bvcells/api_error.h"
#include "cell_encoding.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "paths.h"

#include "ovwin/crt.h"
#include "ovwin/last_error.h"
#include "ovwin/row_pool.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ingest {

namespace {

// Numbers of the grid library's error texts that only this build gives.
constexpr uint32_t kErrArgument = 0x10B;  // bad argument, unusable clause or sizes
constexpr uint32_t kErrUnitsText = 0x173; // user-defined units text too long
constexpr uint32_t kErrTooLarge = 0x17C;  // grid file of 4 GB or more

// Compared with header plus cells: 40000 by 30000 cells pass at 2 bytes each (2.4e9) and are
// refused at 4 (4.8e9).
constexpr uint64_t kFileLimit = uint64_t(1) << 32;
// The staged values are encoded at finish in bands of rows of about this many f32 bytes.
constexpr size_t kEncodeBandBytes = size_t(1) << 18;

// One name for all grids, read when a .tab is written, so a change also affects grids already
// created but not yet finished. Holds 13 characters and the terminator.
char charSet[14] = "WindowsLatin1";

// Returns 0 so that an int operation can end with it directly; ovCreateGrid uses the comma
// operator to answer nullptr instead.
int Failed(uint32_t number) {
    win::SetLastError(OV_API_ERROR(number));
    return 0;
}

bool OneLine(const std::string &text) {
    return text.find_first_of("\r\n") == std::string::npos;
}
// For text that is put between double quotes in the .tab. TabText escapes nothing, so a quote or
// line break inside would end the value early.
bool Quotable(const std::string &text) {
    return text.find_first_of("\"\r\n") == std::string::npos;
}

// The clause's distance units: its first double-quoted text, "degree" without one.
std::string ClauseUnits(const std::string &clause) {
    size_t open = clause.find('"');
    if (open == std::string::npos)
        return "degree";
    size_t close = clause.find('"', open + 1);
    return clause.substr(open + 1,
                         close == std::string::npos ? std::string::npos : close - open - 1);
}

// A NonEarth clause whose four bounds are all 0, or that has none (as the projection chooser
// makes it, and which the host refuses to open), gets the grid's extents widened on each
// side by its width and height as bounds.
std::string WithNonEarthBounds(const std::string &clause, double xmin, double xmax, double ymin,
                               double ymax) {
    // The patterns are static so that they are compiled once, on the first call.
    static const std::regex nonEarth(R"(^\s*CoordSys\s+NonEarth\b)", std::regex::icase);
    static const std::regex bounds(
        R"(Bounds\s*\(\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\)\s*\(\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\))",
        std::regex::icase);
    static const std::regex anyBounds(R"(\bBounds\b)", std::regex::icase);
    if (!std::regex_search(clause, nonEarth))
        return clause;
    // Extents 0..10 by 0..5 have w = 10 and h = 5 and give Bounds (-10, -5) (20, 10).
    double w = xmax - xmin, h = ymax - ymin;
    std::string widened =
        crt::Format("Bounds (%f, %f) (%f, %f)", xmin - w, ymin - h, xmax + w, ymax + h);
    std::smatch m;
    if (!std::regex_search(clause, m, bounds)) {
        if (std::regex_search(clause, anyBounds))
            return clause; // bounds of a form not ours to rewrite
        // Trailing blanks and line ends are dropped so that the new bounds join the clause's last
        // line with a single space.
        size_t end = clause.find_last_not_of(" \t\r\n");
        return clause.substr(0, end == std::string::npos ? 0 : end + 1) + " " + widened;
    }
    // One bound other than 0 is enough to show that the clause carries real bounds, and it is
    // returned as it came.
    for (int i = 1; i <= 4; ++i)
        if (std::strtod(m[i].str().c_str(), nullptr) != 0.0)
            return clause;
    return m.prefix().str() + widened + m.suffix().str();
}

// Compares width / (ncols - 1) with height / (nrows - 1) in cross-multiplied form, which needs no
// division by a count. The extents run between the centres of the outer cells, hence the - 1: 10
// by 5 units with 11 columns and 6 rows gives 50 on both sides. The tolerance is relative, so the
// size of the coordinates does not matter.
bool SquareCells(double xmin, double xmax, double ymin, double ymax, uint16_t ncols,
                 uint16_t nrows) {
    double a = (xmax - xmin) * (nrows - 1);
    double b = (ymax - ymin) * (ncols - 1);
    return a == b || std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)) < 1e-10;
}

} // namespace

// Everything known about a grid between create and finish or cancel. It lives on the heap, the
// handle is its address, and whichever of those two calls ends it also frees it.
struct CreatedGrid {
    std::string gridPath, tabPath, coordSys, description, zUnitsText;
    double xmin, xmax, ymin, ymax;
    uint16_t ncols, nrows;
    bool classified;
    // Fixed at create from the kind word: 1 or 2 bytes a cell for classes, 2 or 4 for numeric
    // codes. Cell offsets and the file size are derived from bytesPerValue.
    uint8_t bytesPerValue, dataKind, zUnitsCode;
    cells::FileDescriptor file;
    // Numeric grids: a preset range encodes as rows come; without one the rows are kept as
    // f32 at four bytes a cell in the grid file itself and encoded in place at finish.
    bool hasRange = false, staged = false, rowsWritten = false;
    // The range the codes are encoded against. ovSetZRange sets it, or else WriteFinished derives
    // it from the seen values.
    float zMin = 0, zMax = 0;
    // Running extremes of the staged values, meaningful only once seenAny is set.
    float seenMin = 0, seenMax = 0;
    bool seenAny = false;
    // Position gives the class index: the first entry is class 1.
    std::vector<std::pair<std::string, std::array<uint8_t, 3>>> classes;
    std::vector<ColourInflection> inflections;
    std::vector<std::pair<std::string, std::string>> metadata;
    std::vector<float> rowValues; // a row's values on their way to the staged file

    // Widened to 64 bits before multiplying, since 65535 by 65535 cells at several bytes each pass
    // 32 bits.
    uint64_t Cells() const { return uint64_t(ncols) * nrows; }
    // Also the offset at which the dictionary and trailer are written.
    uint64_t FinalSize() const { return cells::kHeaderSize + Cells() * bytesPerValue; }
};

namespace {

// Live handles. Create adds one; finish and cancel take it out before the record is freed.
std::set<const CreatedGrid *> &Handles() {
    static std::set<const CreatedGrid *> handles;
    return handles;
}

// Looks the pointer up without following it, so a handle already finished or cancelled is refused
// rather than read.
bool Valid(GridHandle grid) {
    return grid && Handles().count(grid);
}

// The handle leaves the registry first, while the record still exists, and the record goes last
// because the path is needed for the unlink.
void Discard(GridHandle grid) {
    Handles().erase(grid);
    grid->file.Close();
    ::unlink(grid->gridPath.c_str());
    delete grid;
}

// A record of the grid for the grid library's header and encoding source; its text fields
// point into the strings and buffers given.
struct RecordView {
    GridHeader grid{};
    NumericGridInfo info{};
    ClassDictionary dictionary{};
    std::vector<ClassEntry> entries;
    std::vector<ClassEntry *> entryPointers;
    std::vector<std::string> labels;
    char zUnits[OV_Z_UNITS_CAPACITY + 1]{};

    // Fills in pointers to the grid's strings and to this object's own members, so the view has to
    // stay where it is and the grid's strings must not change while it is used. The z range is
    // copied, so it has to be settled beforehand.
    explicit RecordView(CreatedGrid &g) {
        grid.path = g.gridPath.data();
        grid.coordSys = g.coordSys.data();
        grid.description = g.description.data();
        grid.xmin = g.xmin;
        grid.xmax = g.xmax;
        grid.ymin = g.ymin;
        grid.ymax = g.ymax;
        grid.ncols = g.ncols;
        grid.nrows = g.nrows;
        grid.cellSize = (g.xmax - g.xmin) / (g.ncols - 1);
        grid.version = cells::kFormatVersion;
        grid.dataKind = g.dataKind;
        grid.bytesPerValue = g.bytesPerValue;
        grid.gridType = g.classified ? OV_GRID_CLASSIFIED : OV_GRID_NUMERIC;
        if (!g.classified) {
            // Copies at most the capacity into a zeroed buffer one byte longer, which keeps the
            // text terminated.
            std::strncpy(zUnits, g.zUnitsText.c_str(), OV_Z_UNITS_CAPACITY);
            info.zUnitsText = zUnits;
            info.zUnitsCode = g.zUnitsCode;
            info.zMin = g.zMin;
            info.zMax = g.zMax;
            info.inflectionCount = static_cast<uint16_t>(g.inflections.size());
            // Fits because ovSetInflections keeps no more than OV_MAX_INFLECTIONS stops.
            std::copy(g.inflections.begin(), g.inflections.end(), info.inflections);
            grid.numericInfo = &info;
            return;
        }
        size_t n = g.classes.size();
        entries.resize(n);
        // Reserved up front because the entries keep pointers into the labels; a reallocation in
        // the loop would move short strings and leave those pointers dangling.
        labels.reserve(n);
        // One slot more than there are classes: slot 0 stays null, and class i + 1 points to
        // entries[i].
        entryPointers.assign(n + 1, nullptr);
        for (size_t i = 0; i < n; ++i) {
            labels.push_back(g.classes[i].first);
            entries[i].red = g.classes[i].second[0];
            entries[i].green = g.classes[i].second[1];
            entries[i].blue = g.classes[i].second[2];
            entries[i].label = labels.back().data();
            entryPointers[i + 1] = &entries[i];
        }
        dictionary.classCount = static_cast<uint16_t>(n);
        dictionary.highestIndex = static_cast<uint16_t>(n);
        dictionary.entries = entryPointers.data();
        grid.classDictionary = &dictionary;
    }
};

std::string TabText(const CreatedGrid &g) {
    // Half a cell. Pixels are registered by their corner while the extents are cell centres, so
    // each point is moved half a cell west and north. With xmin 0, xmax 10 and 11 columns h is
    // 0.5: column 0 lies at -0.5 and column 10 at 9.5. Row 0 is the northern one.
    double h = (g.xmax - g.xmin) / (g.ncols - 1) / 2;
    unsigned lastCol = g.ncols - 1u, lastRow = g.nrows - 1u;
    std::string t =
        crt::Format("!table\r\n!Version 300\r\n!charset %s\r\n\r\nDefinition Table\r\n", charSet);
    t += crt::Format("  File \"%s\"\r\n  Type \"RASTER\"\r\n", cells::BaseName(g.gridPath).c_str());
    t += crt::Format("  (%f,%f) (0,0) Label \"Pt 1\",\r\n", g.xmin - h, g.ymax + h);
    t += crt::Format("  (%f,%f) (%u,%u) Label \"Pt 2\",\r\n", g.xmax - h, g.ymin + h, lastCol,
                     lastRow);
    t += crt::Format("  (%f,%f) (0,%u) Label \"Pt 3\"\r\n", g.xmin - h, g.ymin + h, lastRow);
    t += g.coordSys;
    t += "\r\nUNITS \"" + ClauseUnits(g.coordSys) + "\"\r\n";
    t += "\r\nReadOnly\r\nbegin_metadata\r\n";
    t += std::string("\"\\Ov\\Grid\" = \"") + (g.classified ? "Character" : "Numeric") +
         "\"\r\n\"\\IsReadOnly\" = \"FALSE\"\r\n";
    // Pairs are written in the order they were added, and a repeated key appears again.
    for (const auto &[key, value] : g.metadata)
        t += "\"" + key + "\" = \"" + value + "\"\r\n";
    t += "\r\nend_metadata\r\n";
    return t;
}

// The staged f32 rows encoded in place, band after band: each band is read back and encoded on
// any thread and its codes written on the calling thread in band order. A band's codes never
// reach beyond its own f32 values, so no band is overwritten before it is read, whichever
// bands are being read while another is written.
bool EncodeStaged(CreatedGrid &g, RecordView &view) {
    const int fd = g.file.Get();
    const unsigned threads = win::RowThreads();
    const unsigned slots = win::RowSlots(threads);
    const size_t rowCodes = size_t(g.ncols) * g.bytesPerValue;
    // With 1000 columns a row takes 4000 bytes and a band is 262144 / 4000 = 65 rows. A single
    // thread works row by row. The clamp keeps a band between one row and the whole grid.
    uint32_t band =
        threads <= 1
            ? 1
            : std::clamp<uint32_t>(
                  static_cast<uint32_t>(kEncodeBandBytes / (g.ncols * sizeof(float))), 1, g.nrows);
    // Values are needed only while a worker encodes them, so one band per thread is enough. Codes
    // have to wait for their turn to be written, so they belong to a slot.
    std::vector<float> values;  // a band of each thread
    std::vector<uint8_t> codes; // a band of each slot
    // Bytes rather than vector<bool>, whose packed bits could not be set from several threads at
    // once.
    std::vector<uint8_t> read(slots);
    for (;;) {
        try {
            values.resize(size_t(threads) * band * g.ncols);
            codes.resize(size_t(slots) * band * rowCodes);
            break;
        } catch (const std::bad_alloc &) {
            if (band == 1)
                return false;
            band = 1; // a row at a time when that much memory is not to be had
        }
    }
    const size_t bandCells = size_t(band) * g.ncols;
    // The last band may be short: 150 rows in bands of 65 make three bands, the last of 20 rows.
    auto rowsOf = [&](uint32_t b) { return std::min<uint32_t>(band, g.nrows - b * band); };
    return win::RunRows(
        (g.nrows + band - 1) / band, threads,
        [&](uint32_t b, unsigned slot, unsigned worker) {
            float *v = values.data() + worker * bandCells;
            const size_t cells = size_t(rowsOf(b)) * g.ncols;
            const uint64_t from = cells::kHeaderSize + uint64_t(b) * bandCells * sizeof(float);
            // A failed read is only noted here; the writing step for the same slot sees it and
            // answers false.
            read[slot] = cells::ReadAt(fd, v, cells * sizeof(float), from);
            if (read[slot])
                cells::EncodeValues(view.grid, v, static_cast<uint32_t>(cells),
                                    codes.data() + slot * band * rowCodes);
        },
        [&](uint32_t b, unsigned slot) {
            return read[slot] &&
                   cells::WriteAt(fd, codes.data() + slot * band * rowCodes, rowsOf(b) * rowCodes,
                                  cells::CellOffset(view.grid, b * band, 0));
        });
}

// Completes the file in a fixed order: range, codes, size, header, tail, close, .tab. False at any
// step makes ovFinishGridCreate delete the grid file.
bool WriteFinished(CreatedGrid &g) {
    if (!g.classified && !g.hasRange) {
        // Has to happen before the view is built, which copies the range. Where no value was seen
        // the range starts at 0.
        g.zMin = g.seenAny ? g.seenMin : 0.0f;
        g.zMax = g.seenAny ? g.seenMax : 0.0f;
        // A range needs some width to encode against. If all values are 100 the top becomes about
        // 100.001; if all are 0 it becomes 0.00001.
        if (!(g.zMax > g.zMin))
            g.zMax = g.zMin + std::max(std::fabs(g.zMin) * 1e-5f, 1e-5f);
    }
    RecordView view(g);
    const int fd = g.file.Get();
    // Without a preset range and without any row nothing is staged, and the cells keep the zeros
    // from create, which read as null.
    if (g.staged && !EncodeStaged(g, view))
        return false;
    // Cuts off what is left of the f32 values beyond the codes. It has to follow the encoding,
    // which still reads them, and precede the tail, which is written at this offset.
    if (::ftruncate(fd, static_cast<off_t>(g.FinalSize())) != 0)
        return false;
    cells::GridFileHeader header;
    cells::BuildFileHeader(view.grid, &header);
    if (!cells::WriteAt(fd, &header, sizeof header, 0))
        return false;
    std::vector<uint8_t> tail;
    if (g.classified)
        tail = cells::SerializeDictionary(view.grid);
    // Four zero bytes end the file, after the dictionary or, for a numeric grid, directly after
    // the cells.
    tail.insert(tail.end(), 4, 0);
    if (!cells::WriteAt(fd, tail.data(), tail.size(), g.FinalSize()) || !g.file.Close())
        return false;
    // Last, so that a .tab is written only for a grid file that was completed and closed without
    // error.
    return cells::ReplaceFileContents(g.tabPath, TabText(g));
}

} // namespace

// A null name, or one with a quote or line break, leaves the current name as it is. A longer name
// is cut to 13 characters, and the cleared last byte ends it.
void SetTabCharSet(const char *name) {
    if (!name || !Quotable(name))
        return;
    std::memset(charSet, 0, sizeof charSet);
    std::strncpy(charSet, name, sizeof charSet - 1);
}

const char *TabCharSet() {
    return charSet;
}

GridHandle ovCreateGrid(const char *path, const char *coordSys, double xmin, double xmax,
                        double ymin, double ymax, uint16_t ncols, uint16_t nrows,
                        const char *description, uint32_t kind, const uint8_t *zUnits,
                        uint32_t reserved) {
    // The low two bits choose the type; 0 and 3 are neither type and are refused below.
    const uint32_t type = kind & 3;
    if (!path || !*path || reserved != 0 || ncols < 2 || nrows < 2 || !(xmax > xmin) ||
        !(ymax > ymin) || (type != kGridNumeric && type != kGridClassified) ||
        (kind & (type == kGridNumeric ? kNumericForbidden : kClassifiedForbidden)))
        return Failed(kErrArgument), nullptr;
    auto grid = std::make_unique<CreatedGrid>();
    CreatedGrid &g = *grid;
    g.classified = type == kGridClassified;
    g.gridPath = cells::ReplaceExtension(path, g.classified ? ".grc" : ".grd");
    g.tabPath = cells::ReplaceExtension(path, ".tab");
    // All refusals of the arguments come before the file is opened, so a refused call does not
    // empty a grid that already has this name.
    g.coordSys = coordSys ? coordSys : "";
    if (g.coordSys.size() > OV_COORDSYS_CAPACITY || !OneLine(g.coordSys) ||
        !Quotable(cells::BaseName(g.gridPath)) || g.tabPath.size() > OV_PATH_CAPACITY)
        return Failed(kErrArgument), nullptr;
    if (description)
        g.description.assign(description, strnlen(description, OV_DESCRIPTION_CAPACITY));
    g.zUnitsCode = zUnits ? zUnits[0] : 0;
    if (zUnits) {
        const char *text = reinterpret_cast<const char *>(zUnits + 1);
        size_t n = strnlen(text, OV_Z_UNITS_CAPACITY);
        // Only code 65 refuses a text over 31 characters; with another code the text is cut to 31.
        if (g.zUnitsCode == 65 && n > 31)
            return Failed(kErrUnitsText), nullptr;
        g.zUnitsText.assign(text, std::min<size_t>(n, 31));
    }
    if (!SquareCells(xmin, xmax, ymin, ymax, ncols, nrows))
        return Failed(OV_ERR_NOT_SQUARE), nullptr;
    if (g.classified) {
        bool wide = kind & (kGridWideClasses | kGridWideClassesB);
        g.bytesPerValue = wide ? 2 : 1;
        g.dataKind = wide ? OV_KIND_CODES16 : OV_KIND_BYTE_INDEX;
    } else {
        bool wide = kind & kGridWideCodes;
        g.bytesPerValue = wide ? 4 : 2;
        g.dataKind = wide ? OV_KIND_CODES32 : OV_KIND_CODES16;
    }
    g.xmin = xmin;
    g.xmax = xmax;
    g.ymin = ymin;
    g.ymax = ymax;
    g.ncols = ncols;
    g.nrows = nrows;
    if (g.FinalSize() >= kFileLimit)
        return Failed(kErrTooLarge), nullptr;
    g.coordSys = WithNonEarthBounds(g.coordSys, xmin, xmax, ymin, ymax);
    // Measured again because the widened bounds may have lengthened the clause.
    if (g.coordSys.size() > OV_COORDSYS_CAPACITY)
        return Failed(kErrArgument), nullptr;

    if (!g.file.Open(g.gridPath, cells::OpenMode::Create))
        return Failed(OV_ERR_OPEN), nullptr;
    // A new file of that length reads as zeros: every cell null, every class 0. The open has
    // emptied the file already; a truncation to 0 here would also make the file system write
    // every cell out at close, and the .tab's sync after it would wait for that.
    if (::ftruncate(g.file.Get(), static_cast<off_t>(g.FinalSize())) != 0) {
        g.file.Close();
        ::unlink(g.gridPath.c_str());
        return Failed(OV_ERR_DISK_SPACE), nullptr;
    }
    // Registered while the unique_ptr still owns the record, so it is freed if the insertion
    // throws.
    Handles().insert(grid.get());
    return grid.release();
}

int ovSetZRange(GridHandle grid, float zMin, float zMax) {
    // Refused once a row is written, because by then cells are either encoded against another
    // range or staged as f32.
    if (!Valid(grid) || grid->classified || grid->rowsWritten)
        return Failed(kErrArgument);
    const float nullLimit = static_cast<float>(OV_NULL_LIMIT);
    // Written so that NaN fails each comparison. Both ends must lie above the null limit, or a
    // value within the range could be taken for null.
    if (!(zMin > nullLimit) || !(zMax > nullLimit) || !(zMin < zMax) || !std::isfinite(zMax))
        return 0;
    grid->hasRange = true;
    grid->zMin = zMin;
    grid->zMax = zMax;
    return 1;
}

int ovSetInflections(GridHandle grid, uint16_t count, const ColourInflection *stops) {
    if (!Valid(grid) || grid->classified || (count && !stops))
        return Failed(kErrArgument);
    // Replaces the earlier list; a count of 0 empties it.
    grid->inflections.assign(stops, stops + std::min<uint16_t>(count, OV_MAX_INFLECTIONS));
    return 1;
}

int ovAddGRCDictItem(GridHandle grid, const ClassItem *item) {
    if (!Valid(grid) || !grid->classified || !item)
        return Failed(kErrArgument);
    // Index 0 is not given to a class, so one byte leaves 1 to 255. The index comes from the order
    // of the calls; the item's classCode is not read.
    const size_t limit = grid->bytesPerValue == 1 ? 255 : 65535;
    if (grid->classes.size() >= limit)
        return Failed(kErrArgument);
    grid->classes.push_back({item->label ? item->label : "", {item->red, item->green, item->blue}});
    return 1;
}

namespace {

// Takes one of two paths: encode at once against the preset range, or stage the values as f32. The
// caller has already checked that the row and columns lie within the grid.
int WriteNumericRow(CreatedGrid &g, const float *values, uint16_t row, uint16_t firstCol,
                    uint16_t count) {
    const int fd = g.file.Get();
    if (g.hasRange) {
        // The caller's values are const, so the clamping works on a copy.
        std::vector<float> copy(values, values + count);
        RecordView view(g);
        cells::RangeTest range(view.info);
        for (float &v : copy)
            if (!cells::IsNullValue(v))
                v = std::isnan(v) ? static_cast<float>(OV_NULL_LIMIT)
                                  : std::clamp(v, range.lo, range.hi);
        std::vector<uint8_t> codes(size_t(count) * g.bytesPerValue);
        cells::EncodeValues(view.grid, copy.data(), count, codes.data());
        if (!cells::WriteAt(fd, codes.data(), codes.size(),
                            cells::CellOffset(view.grid, row, firstCol)))
            return Failed(OV_ERR_WRITE);
        return 1;
    }
    // The first staged row lengthens the file to four bytes a cell. With 4-byte codes it has that
    // length already.
    if (!g.staged) {
        uint64_t stagedSize = cells::kHeaderSize + g.Cells() * sizeof(float);
        if (stagedSize > g.FinalSize() && ::ftruncate(fd, static_cast<off_t>(stagedSize)) != 0)
            return Failed(OV_ERR_DISK_SPACE);
        try {
            g.rowValues.resize(g.ncols);
        } catch (const std::bad_alloc &) {
            return Failed(OV_ERR_MEMORY);
        }
        g.staged = true;
    }
    // The smallest and largest values in the order they come, so that of two equal values
    // (0 and -0) the first one is kept, as one pass over all the rows would keep it.
    float *v = g.rowValues.data();
    // The extremes carry on from earlier rows. They are never narrowed, so a value that is later
    // overwritten still counts.
    bool any = g.seenAny;
    float lo = any ? g.seenMin : std::numeric_limits<float>::infinity();
    float hi = any ? g.seenMax : -std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < count; ++i) {
        const float x = values[i];
        // Infinities and NaN become null here and stay out of the range; with a preset range,
        // positive infinity is clamped to its top instead.
        if (cells::IsNullValue(x) || !std::isfinite(x)) {
            v[i] = static_cast<float>(OV_NULL_LIMIT);
            continue;
        }
        v[i] = x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        any = true;
    }
    if (any) {
        g.seenMin = lo;
        g.seenMax = hi;
        g.seenAny = true;
    }
    // Staged cells are addressed by f32 size, not by bytesPerValue: row 2, column 3 of a 10-column
    // grid lies (2 * 10 + 3) * 4 = 92 bytes after the header.
    uint64_t at = cells::kHeaderSize + (uint64_t(row) * g.ncols + firstCol) * sizeof(float);
    if (!cells::WriteAt(fd, v, size_t(count) * sizeof(float), at))
        return Failed(OV_ERR_WRITE);
    return 1;
}

int WriteClassRow(CreatedGrid &g, const uint16_t *indices, uint16_t row, uint16_t firstCol,
                  uint16_t count) {
    std::vector<uint8_t> codes(size_t(count) * g.bytesPerValue);
    for (uint32_t i = 0; i < count; ++i)
        cells::StoreCode(&codes[i * g.bytesPerValue], g.bytesPerValue, indices[i]);
    uint64_t at = cells::kHeaderSize + (uint64_t(row) * g.ncols + firstCol) * g.bytesPerValue;
    if (!cells::WriteAt(g.file.Get(), codes.data(), codes.size(), at))
        return Failed(OV_ERR_WRITE);
    return 1;
}

} // namespace

int ovWriteGRDRow(GridHandle grid, const void *values, uint16_t row, uint16_t firstCol,
                  uint16_t count) {
    if (!Valid(grid) || !values)
        return Failed(kErrArgument);
    CreatedGrid &g = *grid;
    // Added in 32 bits, so that a first column and count whose sum passes 65535 cannot wrap back
    // into range.
    if (row >= g.nrows || count == 0 || uint32_t(firstCol) + count > g.ncols)
        return Failed(OV_ERR_OUTSIDE);
    int ok = g.classified
                 ? WriteClassRow(g, static_cast<const uint16_t *>(values), row, firstCol, count)
                 : WriteNumericRow(g, static_cast<const float *>(values), row, firstCol, count);
    g.rowsWritten = g.rowsWritten || ok;
    return ok;
}

// The stride counts values, not bytes, from one row's start to the next. Columns are checked row
// by row in ovWriteGRDRow. If a row fails, the rows before it stay written; a rowCount of 0
// succeeds without writing.
int ovWriteGRDBlock(GridHandle grid, const float *values, uint16_t firstRow, uint16_t firstCol,
                    uint16_t colCount, uint16_t rowCount, uint32_t stride) {
    if (!Valid(grid) || grid->classified || !values || stride < colCount)
        return Failed(kErrArgument);
    if (uint32_t(firstRow) + rowCount > grid->nrows)
        return Failed(OV_ERR_OUTSIDE);
    for (uint32_t r = 0; r < rowCount; ++r)
        if (!ovWriteGRDRow(grid, values + size_t(r) * stride, static_cast<uint16_t>(firstRow + r),
                           firstCol, colCount))
            return 0;
    return 1;
}

int ovAddMetaData(GridHandle grid, const char *key, const char *value) {
    if (!Valid(grid) || !key || !*key || !value || !Quotable(key) || !Quotable(value))
        return Failed(kErrArgument);
    grid->metadata.emplace_back(key, value);
    return 1;
}

int ovFinishGridCreate(GridHandle grid) {
    if (!Valid(grid))
        return Failed(kErrArgument);
    // From here the handle is gone whatever the outcome, so a caller must not cancel after a
    // failed finish.
    Handles().erase(grid);
    std::unique_ptr<CreatedGrid> owned(grid);
    if (WriteFinished(*grid))
        return 1;
    // A grid that could not be completed is not left behind half-written.
    owned->file.Close();
    ::unlink(owned->gridPath.c_str());
    return Failed(OV_ERR_WRITE);
}

int ovCancelGridCreate(GridHandle grid) {
    if (!Valid(grid))
        return Failed(kErrArgument);
    Discard(grid);
    return 1;
}

} // namespace ingest
