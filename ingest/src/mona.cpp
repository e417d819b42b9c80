// ReadMona: grid points "x,y,z" one a line, row by row from the north row down and west to
// east within a row, on a square lattice; a z of 0 is no value.
#include "grid_writer.h"
#include "numeric_grid.h"
#include "reader_frame.h"
#include "string_table.h"
#include "text_source.h"


#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kMonaType = 7;
constexpr size_t kLineLimit = 255;
// Rows and columns are later cast to 16 bits, so neither may pass this limit.
constexpr int64_t kMaxCount = 65535;
constexpr float kNullCell = -2e37f;
// LastPoint finds the last line within this many bytes from the end, so the whole file need not be
// read to learn the south edge.
constexpr size_t kTailBytes = 1024;
constexpr uint32_t kUnequalSpacing = 0x08000000u | IMPORT_REJECTED;
constexpr const char *kClause =
    "CoordSys Earth Projection 3,1002,\"m\",0,46.8,45.898918964419,47.696014502038,600000,"
    "2200000";
constexpr const char *kCreationMethod = "OV2.1 GridImport MONA Format";

// Plain comparisons do not depend on the locale, and a negative char needs no cast as it would for
// std::isspace.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Equal within a relative 1e-10.
bool Near(double a, double b) {
    // The tolerance scales with the larger value: near 600000 it is 0.00006. Two zeros are equal,
    // but zero and any other number are not.
    return std::fabs(a - b) <= 1e-10 * std::max(std::fabs(a), std::fabs(b));
}

// A number as a C conversion takes it at *at: white space first, then the number; *at moves
// behind it.
template <typename Number> bool ReadNumber(std::string_view text, size_t *at, Number *value) {
    size_t i = *at;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    // std::from_chars does not take a leading plus sign, so it is stepped over here.
    if (i < text.size() && text[i] == '+')
        ++i;
    // The conversion ignores the locale, so the decimal separator is a point on every host. A
    // number out of range counts as a failure, and *at then stays where it was.
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), *value);
    if (ec != std::errc() || end == text.data() + i)
        return false;
    *at = size_t(end - text.data());
    return true;
}

struct Point {
    double x = 0, y = 0;
    float z = 0;
};

// "%lf,%lf,%f": the separators stand right behind the numbers. With whole, nothing but white
// space may follow z.
bool ParsePoint(std::string_view line, Point *p, bool whole) {
    // For "600000,200000,431.5" the position is 6 after x, 13 after y and 19 after z. White space
    // before a comma fails the line, white space before a number does not. On failure the point
    // may already hold the numbers read so far.
    size_t at = 0;
    if (!ReadNumber(line, &at, &p->x) || at >= line.size() || line[at] != ',')
        return false;
    ++at;
    if (!ReadNumber(line, &at, &p->y) || at >= line.size() || line[at] != ',')
        return false;
    ++at;
    if (!ReadNumber(line, &at, &p->z))
        return false;
    if (whole)
        while (at < line.size())
            if (!IsSpace(line[at++]))
                return false;
    return true;
}

// The next line that is not blank, as a point.
bool NextPoint(TextSource &in, Point *p, bool whole = false) {
    // False stands for the end of the file as well as for a line that is no point; the callers do
    // not tell the two apart.
    std::string line;
    while (in.ReadWholeLine(&line, kLineLimit)) {
        if (std::all_of(line.begin(), line.end(), IsSpace))
            continue;
        return ParsePoint(line, p, whole);
    }
    return false;
}

// The last line of the file: the last 1024 bytes, trailing white space skipped back to the
// line break before them.
bool LastPoint(const std::string &path, Point *p) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const off_t start = size > off_t(kTailBytes) ? size - off_t(kTailBytes) : 0;
    std::string tail(size_t(size - start), '\0');
    const bool read = size >= 0 && ::pread(fd, tail.data(), tail.size(), start) ==
                                       static_cast<ssize_t>(tail.size());
    ::close(fd);
    if (!read)
        return false;
    size_t end = tail.size();
    // With a tail ending in "3,4,5" and a line break, end comes to stand right behind the 5, so
    // the search below finds the break before that line and not the one after it.
    while (end > 0 && IsSpace(tail[end - 1]))
        --end;
    // Without a line break in the tail the line is taken to start at its first byte, as in a file
    // of one line.
    size_t begin = tail.rfind('\n', end == 0 ? 0 : end - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return ParsePoint(std::string_view(tail).substr(begin, end - begin), p, false);
}

// The identification record together with the origin and spacings, against which Import checks
// each point again.
struct MonaHeader {
    IMPORTINFO info{};
    double x0 = 0, y0 = 0, dx = 0, dy = 0;
};

// Works out the lattice from the first row, the first point of the second row and the last line.
// The points between them are not looked at here; Import checks them when it reads the file again.
uint32_t ReadHeader(TextSource &in, const std::string &inputPath, MonaHeader *h) {
    if (!in.Valid())
        return IMPORT_CANNOT_OPEN;
    Point first, second, p;
    // The first line must hold nothing behind z, which turns away files with further columns. The
    // second must lie in the same row, since it gives the column spacing.
    if (!NextPoint(in, &first, true) || !NextPoint(in, &second) || !Near(second.y, first.y))
        return IMPORT_NOT_MINE;
    const double x0 = first.x, y0 = first.y, dx = second.x - first.x;
    if (!(dx > 0))
        return IMPORT_NOT_MINE;
    int64_t ncols = 2;
    bool another = false;
    // Each point is compared with its place counted from the origin, so rounding does not add up
    // along the row. For x of 100, 110 and 120, the third point is expected at 100 + 2 * 10 and
    // raises ncols to 3. The first point with another y ends the row.
    while (NextPoint(in, &p)) {
        if (!Near(p.y, y0)) {
            another = true;
            break;
        }
        if (!Near(p.x, x0 + double(ncols) * dx) || ++ncols > kMaxCount)
            return IMPORT_NOT_MINE;
    }
    // A single row gives no row spacing.
    if (!another)
        return IMPORT_NOT_MINE;
    // p still holds the point that ended the loop, the first one of the second row.
    const double dy = y0 - p.y;
    Point last;
    if (!(dy > 0) || !LastPoint(inputPath, &last))
        return IMPORT_NOT_MINE;
    const double ymin = last.y;
    // Rounded to the nearest whole row: y0 200, ymin 100 and dy 25 give 4 steps and so 5 rows. The
    // check below then asks that 4 * 25 + 100 comes back to 200.
    const double rows = std::floor((y0 - ymin) / dy + 0.5) + 1;
    // The range is tested before the cast to an integer further down, and in this form NaN fails
    // it too.
    if (!(rows >= 2 && rows <= double(kMaxCount)) || !Near(y0, (rows - 1) * dy + ymin))
        return IMPORT_NOT_MINE;
    // By now the file is known to be a regular lattice, so it is answered with a rejection instead
    // of being left to the other readers.
    if (!Near(dx, dy))
        return kUnequalSpacing;

    IMPORTINFO &info = h->info;
    info.typeId = kMonaType;
    info.kind = IMPORT_KIND_NUMERIC;
    info.supplyMask = IMPORT_VALUE_DESCRIPTION | IMPORT_VALUE_NULL;
    info.givenMask = IMPORT_GIVEN_ALL;
    info.ncols = static_cast<uint32_t>(ncols);
    info.nrows = static_cast<uint32_t>(rows);
    info.xmin = x0;
    // Taken from the count and the spacing, not from the last point read, so that the extent
    // agrees with the cell size.
    info.xmax = x0 + double(ncols - 1) * dx;
    info.ymin = ymin;
    info.ymax = y0;
    info.cellSize = dx;
    CopyField(info.description, sizeof info.description,
              FormatText(kTextConvertedFrom, FileNameOf(inputPath)));
    CopyField(info.coordSys, sizeof info.coordSys, kClause);
    info.unitsCode = 7;
    CopyField(info.unitsName, sizeof info.unitsName, "metres");
    info.nullValue = 0;
    h->x0 = x0;
    h->y0 = y0;
    h->dx = dx;
    h->dy = dy;
    return IMPORT_OK;
}

uint32_t Import(const MonaHeader &h, const std::string &inputPath, const char *outputName,
                const ReaderCallback &callback) {
    const IMPORTINFO &info = h.info;
    const uint32_t ncols = info.ncols, nrows = info.nrows;
    // A new source starts at the first point again, because identification has used up its own.
    TextSource in(inputPath);
    if (!in.Valid())
        return IMPORT_FAILED;
    std::vector<float> cells;
    try {
        // The whole grid is held in memory so that every point is checked, and the z range known,
        // before a grid file is created.
        cells.resize(size_t(ncols) * nrows);
    } catch (const std::bad_alloc &) {
        return IMPORT_FAILED;
    }
    callback.Message(FormatText(kTextReading, FileNameOf(inputPath)));
    callback.Progress(0);
    // The limits start the wrong way round, so the first value sets both of them.
    float zMin = std::numeric_limits<float>::max(), zMax = -zMin;
    bool anyValue = false;
    Point p;
    for (uint32_t i = 0; i < nrows; ++i) {
        for (uint32_t j = 0; j < ncols; ++j) {
            // A missing, malformed or misplaced point ends the import. No grid exists yet, so
            // there is nothing to cancel. Lines after the last cell are not read.
            if (!NextPoint(in, &p) || !Near(p.x, h.x0 + double(j) * h.dx) ||
                !Near(p.y, h.y0 - double(i) * h.dy))
                return IMPORT_FAILED;
            float &cell = cells[size_t(i) * ncols + j];
            // A cell without a value takes no part in the z range; otherwise the range would be
            // stretched to 0.
            if (p.z == 0) {
                cell = kNullCell;
                continue;
            }
            cell = p.z;
            zMin = std::min(zMin, p.z);
            zMax = std::max(zMax, p.z);
            anyValue = true;
        }
        // Rounded to the nearest percent: of 3 rows the first reports 33, the second 67 and the
        // last 100.
        if (!callback.Progress(static_cast<int>((i + 1) * 100.0 / nrows + 0.5)))
            return IMPORT_CANCELLED;
    }

    const char *extensions[] = {".TXT"};
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, extensions, 1, &base, IMPORT_KIND_NUMERIC))
        return IMPORT_FAILED;
    const std::string baseName = base;
    GridHandle grid =
        CreateNumericGrid(baseName, info, ncols, nrows, ZUnitsNamed(info.unitsCode, ""));
    if (!grid)
        return GridFailure();
    auto fail = [&](uint32_t word) {
        ovCancelGridCreate(grid);
        return word;
    };
    // A grid without values, or with the same height everywhere, has no range to set.
    if (anyValue && zMin < zMax && !ovSetZRange(grid, zMin, zMax))
        return fail(GridFailure());
    callback.Message(FormatText(kTextWriting, FileNameOf(baseName) + ".grd"));
    callback.Progress(0);
    // The cells are already in the grid's order, row 0 being the north row, so they are written as
    // they were read.
    for (uint32_t r = 0; r < nrows; ++r) {
        if (!ovWriteGRDRow(grid, &cells[size_t(r) * ncols], static_cast<uint16_t>(r), 0,
                           static_cast<uint16_t>(ncols)))
            return fail(GridFailure());
        if (!callback.Progress(static_cast<int>((r + 1) * 100.0 / nrows + 0.5)))
            return fail(IMPORT_CANCELLED);
    }
    if (!ovAddMetaData(grid, "\\Ov\\Creation Method", kCreationMethod))
        return fail(GridFailure());
    if (!ovFinishGridCreate(grid))
        return GridFailure();
    return IMPORT_OK;
}

} // namespace

unsigned long ReadMona(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                       const char *outputName, ImportCallback callback, void *context) {
    // Cleared before anything is tested, so a file that is refused leaves zeros in the caller's
    // record.
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    const std::string input = inputPath ? inputPath : "";
    // The block closes the file used for identification before Import opens it again.
    MonaHeader header;
    {
        TextSource in(input);
        if (uint32_t word = ReadHeader(in, input, &header))
            return word;
    }
    if (mode == 1) {
        if (info)
            *info = header.info;
        return IMPORT_OK;
    }
    // The reader's own values: the caller's record is not read.
    return Import(header, input, outputName, ReaderCallback(callback, context));
}

} // namespace ingest
