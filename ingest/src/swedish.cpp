// ReadSwedish: the national land survey's text grid in RT90, a 13-line header with the
// corners and the cell size, then one "x y height" line per point from the southern row up,
// west to east. The library types it but offers it no file. Beside it, ReadUnlisted: a reader
// in neither table that knows no file.
#include "grid_writer.h"
#include "numeric_grid.h"
#include "reader_frame.h"
#include "string_table.h"
#include "text_source.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kSwedishType = 9;
constexpr size_t kLineLimit = 255;
constexpr int64_t kMaxCount = 65535;
constexpr float kNullCell = -2e37f;
constexpr uint32_t kStage = 32u << 26;
constexpr uint32_t kFailed = kStage | 0x202u;
constexpr uint32_t kCancelled = kStage | IMPORT_CANCELLED;
// The shortest point line, "0 0 0" and its line end.
constexpr int64_t kShortestPoint = 6;
constexpr const char *kClause =
    "CoordSys Earth Projection 8, 112, \"m\", 15.8082777778, 0, 1, 1500000, 0";
constexpr const char *kCreationMethod = "OV2.1 GridImport Swedish National Landsurvey Format";

// A line scanned as a C conversion scans it: white space before each item, items that
// stop at the first character that cannot continue them, and the rest of the line ignored.
class Scan {
public:
    explicit Scan(std::string line) : line_(std::move(line)) {}
    bool Word(std::string *word) {
        SkipSpace();
        const size_t start = at_;
        while (at_ < line_.size() && !IsSpace(line_[at_]))
            ++at_;
        word->assign(line_, start, at_ - start);
        return at_ > start;
    }
    bool Real(double *value) {
        SkipSpace();
        size_t from = at_;
        if (from < line_.size() && line_[from] == '+')
            ++from;
        auto [end, ec] = std::from_chars(line_.data() + from, line_.data() + line_.size(), *value);
        if (ec != std::errc() || end == line_.data() + from)
            return false;
        at_ = size_t(end - line_.data());
        return true;
    }

private:
    static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    void SkipSpace() {
        while (at_ < line_.size() && IsSpace(line_[at_]))
            ++at_;
    }
    std::string line_;
    size_t at_ = 0;
};

// Lines of the header: a missing line reads as an empty one.
std::string Line(TextSource &in) {
    std::string line;
    if (!in.ReadWholeLine(&line, kLineLimit))
        line.clear();
    return line;
}

bool Corner(TextSource &in, double *y, double *x) {
    Scan s(Line(in));
    return s.Real(y) && s.Real(x);
}

// trunc(extent / cell) + 1 when it lies in 1 to 65,535.
bool Count(double extent, double cell, uint32_t *count) {
    const double q = std::trunc(extent / cell);
    if (!(q >= 0 && q < double(kMaxCount)))
        return false;
    *count = static_cast<uint32_t>(q) + 1;
    return true;
}

uint32_t ReadHeader(TextSource &in, const std::string &inputPath, IMPORTINFO *info) {
    std::string first, second;
    Scan line1(Line(in));
    if (!line1.Word(&first) || !line1.Word(&second) || first != "-FIL")
        return IMPORT_NOT_MINE;
    for (int i = 2; i <= 5; ++i)
        Line(in);
    double south, west, north, east, y, x;
    if (!Corner(in, &south, &west) || !Corner(in, &north, &west) ||
        !Corner(in, &north, &east) || !Corner(in, &south, &east))
        return IMPORT_NOT_MINE;
    Line(in);
    std::string word;
    double cell, cellAgain;
    Scan line11(Line(in));
    if (!line11.Word(&word) || !line11.Real(&cell) || !line11.Real(&cellAgain) ||
        cell != cellAgain)
        return IMPORT_NOT_MINE;
    Scan line12(Line(in));
    if (!line12.Word(&word) || !line12.Real(&y) || !line12.Real(&x))
        return IMPORT_NOT_MINE;
    Line(in);
    uint32_t ncols, nrows;
    if (!Count(east - west, cell, &ncols) || !Count(north - south, cell, &nrows))
        return IMPORT_NOT_MINE;

    info->typeId = kSwedishType;
    info->kind = IMPORT_KIND_NUMERIC;
    info->supplyMask = IMPORT_VALUE_COORDSYS | IMPORT_VALUE_ZUNITS;
    info->givenMask = IMPORT_GIVEN_ALL;
    info->ncols = ncols;
    info->nrows = nrows;
    info->xmin = west;
    info->xmax = east;
    info->ymin = south;
    info->ymax = north;
    info->cellSize = cell;
    CopyField(info->description, sizeof info->description,
              FormatText(kTextConvertedFrom, FileNameOf(inputPath)));
    CopyField(info->coordSys, sizeof info->coordSys, kClause);
    info->unitsCode = 7;
    CopyField(info->unitsName, sizeof info->unitsName, "metres");
    info->nullValue = double(float(-9999.9));
    return IMPORT_OK;
}

uint32_t Import(TextSource &in, IMPORTINFO &info, const IMPORTINFO *caller,
                const std::string &inputPath, const char *outputName,
                const ReaderCallback &callback) {
    TakeGivenValues(info, caller, IMPORT_VALUE_ZUNITS);
    const uint32_t ncols = info.ncols, nrows = info.nrows;
    const int64_t points = int64_t(ncols) * nrows;
    // A file too short to hold a line for every point fails at its end anyway; it is not
    // worth a grid buffer of that size.
    if (in.Size() < points * kShortestPoint - 1)
        return kFailed;
    std::vector<float> cells;
    try {
        cells.resize(size_t(points));
    } catch (const std::bad_alloc &) {
        return kFailed;
    }
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, nullptr, 0, &base, IMPORT_KIND_NUMERIC))
        return kFailed;
    const std::string baseName = base;
    GridHandle grid = CreateNumericGrid(baseName, info, ncols, nrows, ZUnitsOf(info));
    if (!grid)
        return GridFailure();
    auto fail = [&](uint32_t word) {
        ovCancelGridCreate(grid);
        return word;
    };

    callback.Message(FormatText(kTextReading, FileNameOf(inputPath)));
    callback.Progress(0);
    // Heights are compared with the null value in single precision, so that the -9999.9 of
    // the file is null although its double differs from the widened float.
    const float nullValue = float(info.nullValue);
    std::string line;
    for (int64_t r = int64_t(nrows) - 1; r >= 0; --r) {
        float *row = &cells[size_t(r) * ncols];
        for (uint32_t c = 0; c < ncols; ++c) {
            double x, y, z;
            if (!in.ReadWholeLine(&line, kLineLimit))
                return fail(kFailed);
            Scan point(line);
            if (!point.Real(&x) || !point.Real(&y) || !point.Real(&z))
                return fail(kFailed);
            row[c] = float(z) == nullValue ? kNullCell : float(z);
        }
        if (!callback.Progress(int(double(int64_t(nrows) - r) * 100 / nrows + 0.5)))
            return fail(kCancelled);
    }
    if (!ovAddMetaData(grid, "\\Ov\\Creation Method", kCreationMethod))
        return fail(GridFailure());
    callback.Message(FormatText(kTextWriting, FileNameOf(baseName) + ".grd"));
    callback.Progress(0);
    for (uint32_t r = 0; r < nrows; ++r) {
        if (!ovWriteGRDRow(grid, &cells[size_t(r) * ncols], static_cast<uint16_t>(r), 0,
                           static_cast<uint16_t>(ncols)))
            return fail(GridFailure());
        if (!callback.Progress(int(r * 100 / nrows)))
            return fail(kCancelled);
    }
    if (!ovFinishGridCreate(grid))
        return GridFailure();
    return IMPORT_OK;
}

} // namespace

unsigned long ReadSwedish(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                          const char *outputName, ImportCallback callback, void *context) {
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    const std::string input = inputPath ? inputPath : "";
    TextSource in(input);
    if (input.empty() || !in.Valid())
        return IMPORT_CANNOT_OPEN;
    IMPORTINFO local{};
    if (uint32_t word = ReadHeader(in, input, &local))
        return word;
    if (mode == 1) {
        if (info)
            *info = local;
        return IMPORT_OK;
    }
    return Import(in, local, info, input, outputName, ReaderCallback(callback, context));
}

unsigned long ReadUnlisted(uint16_t mode, IMPORTINFO *info, const char *, const char *,
                           ImportCallback, void *) {
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    return IMPORT_NOT_MINE;
}

} // namespace ingest
