// ReadGscText: a UTM text grid of a title line, 25 header numbers and the cell values column
// by column from the west, each column from the south.
#include "grid_writer.h"
#include "reader_frame.h"
#include "string_table.h"
#include "text_source.h"


#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kGscType = 6;
constexpr size_t kTitleLimit = 80;
constexpr int64_t kMaxCount = 65535;
constexpr double kGscNull = -9999.0;
// Lies below -1e37, so the grid writer takes it as null.
constexpr float kNullCell = -2e37f;
// Answered for a header that is sound but names another projection, which keeps it apart from a
// plain IMPORT_NOT_MINE.
constexpr uint32_t kOtherProjection = 0x14000000u | IMPORT_NOT_MINE;
constexpr const char *kCreationMethod = "OV2.1 GridImport GSC Format";

// A whole token as a number of the type asked for.
template <typename Number> bool Convert(std::string_view token, Number *value) {
    // from_chars does not accept a leading plus, so one is removed: "+5" gives 5, while "++5" is
    // refused, as is "5x" because the whole token must be used.
    if (!token.empty() && token[0] == '+')
        token.remove_prefix(1);
    if (token.empty() || token[0] == '+')
        return false;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), *value);
    return ec == std::errc() && end == token.data() + token.size();
}

// The title as a description: trailing blanks and unprintable characters cut, at most 31.
std::string Description(std::string title) {
    auto trim = [](std::string &text) {
        while (!text.empty() &&
               (text.back() == ' ' || !std::isprint(static_cast<unsigned char>(text.back()))))
            text.pop_back();
    };
    trim(title);
    if (title.size() > 31)
        title.resize(31);
    // The cut at 31 can leave a blank at the new end, so the text is trimmed again.
    trim(title);
    return title;
}

// The title and the 25 header tokens ("%lf%lf%lf%s%lf%u%d%lf%s" then ten reals and six
// integers), all of which must convert; IMPORT_OK with the local record.
uint32_t ReadHeader(TextSource &in, IMPORTINFO *info) {
    if (!in.Valid())
        return IMPORT_NOT_MINE;
    std::string title;
    if (!in.ReadLine(&title, kTitleLimit))
        return IMPORT_NOT_MINE;
    // All 25 tokens are collected before any is converted; a file that ends sooner is not of this
    // kind.
    std::string tokens[25];
    for (std::string &token : tokens) {
        std::string_view view;
        if (in.NextToken(&view) != TextSource::Token::Found)
            return IMPORT_NOT_MINE;
        token.assign(view);
    }
    // Both arrays are indexed by token position, and a slot belonging to the other type stays 0.
    double reals[25] = {};
    int64_t integers[25] = {};
    for (int i = 0; i < 25; ++i) {
        const int t = i + 1; // the Part's token numbers
        // Tokens 4 and 9 are text. Token 4 is compared with the projection names further down;
        // token 9 is only required to be there.
        if (t == 4 || t == 9)
            continue;
        bool ok;
        if (t == 6) {
            uint32_t u = 0;
            ok = Convert(tokens[i], &u);
            integers[i] = u;
        } else if (t == 7 || t >= 20) {
            int32_t d = 0;
            ok = Convert(tokens[i], &d);
            integers[i] = d;
        } else {
            ok = Convert(tokens[i], &reals[i]);
        }
        if (!ok)
            return IMPORT_NOT_MINE;
    }
    // Array positions are one less than the token numbers, so the cell size is token 5 and the
    // format is token 6.
    const double meridian = reals[0], cell = reals[4];
    const int64_t format = integers[5], i0 = integers[19], i1 = integers[20], j0 = integers[21],
                  j1 = integers[22], nrows = integers[23], ncols = integers[24];
    // Counts beyond a grid's 16 bits are no grid of this kind.
    if (!(cell > 0) || format != 4 || i1 <= i0 || j1 <= j0 || nrows < 1 || nrows > kMaxCount ||
        ncols < 1 || ncols > kMaxCount)
        return IMPORT_NOT_MINE;
    // Settled only after the numeric checks, so an unknown projection is reported only for a file
    // that otherwise fits.
    int datum;
    if (tokens[3] == "UTM")
        datum = 66;
    else if (tokens[3] == "UTM_NAD83")
        datum = 74;
    else
        return kOtherProjection;

    info->typeId = kGscType;
    info->kind = IMPORT_KIND_NUMERIC;
    info->supplyMask = 0;
    info->givenMask = IMPORT_GIVEN_ALL;
    info->ncols = static_cast<uint32_t>(ncols);
    info->nrows = static_cast<uint32_t>(nrows);
    // The bounds are given in whole cells: i0 = 1000 with a cell of 500 makes xmin 500000. Whether
    // the extents and counts give square cells is left to ovCreateGrid.
    info->xmin = static_cast<double>(i0) * cell;
    info->xmax = static_cast<double>(i1) * cell;
    info->ymin = static_cast<double>(j0) * cell;
    info->ymax = static_cast<double>(j1) * cell;
    info->cellSize = cell;
    CopyField(info->description, sizeof info->description, Description(title));
    char clause[256];
    // Only the datum and the central meridian vary; scale factor 0.9996 and false easting 500000
    // are those of UTM.
    std::snprintf(clause, sizeof clause,
                  "CoordSys Earth Projection 8, %d, \"m\", %g, 0, 0.9996, 500000, 0", datum,
                  meridian);
    CopyField(info->coordSys, sizeof info->coordSys, clause);
    info->unitsCode = IMPORT_UNITS_USER;
    info->nullValue = kGscNull;
    return IMPORT_OK;
}

// Reads all values into memory before creating the grid, for two reasons: the file runs by columns
// from the south while the writer takes rows from the north, and the z range has to be known
// before the first row is written.
uint32_t Import(TextSource &in, const IMPORTINFO &info, const std::string &inputPath,
                const char *outputName, const ReaderCallback &callback) {
    callback.Message(FormatText(kTextReadingGsc, FileNameOf(inputPath)));
    callback.Progress(0);
    const uint32_t ncols = info.ncols, nrows = info.nrows;
    std::vector<float> cells;
    try {
        // Cells that get no value from the file keep this null.
        cells.assign(size_t(ncols) * nrows, kNullCell);
    } catch (const std::bad_alloc &) {
        return IMPORT_FAILED;
    }
    // Start values that the first real value replaces on both sides.
    float zMin = std::numeric_limits<float>::max(), zMax = -zMin;
    bool anyValue = false, more = true;
    std::string_view token;
    for (uint32_t c = 0; c < ncols; ++c) {
        for (uint32_t r = 0; r < nrows && more; ++r) {
            float v = 0;
            // The values end where the file ends or a field is no number: the rest stays null.
            if (in.NextToken(&token) != TextSource::Token::Found || !Convert(token, &v)) {
                more = false;
                break;
            }
            // -9999 is exact in f32, so plain equality finds it. The cell keeps its null and stays
            // out of the range.
            if (v == static_cast<float>(kGscNull))
                continue;
            cells[size_t(c) * nrows + r] = v;
            zMin = std::min(zMin, v);
            zMax = std::max(zMax, v);
            anyValue = true;
        }
        // Still called for the columns after the values have ended, so progress reaches 100. No
        // grid exists yet, so cancelling here has nothing to delete.
        if (!callback.Progress(static_cast<int>((c + 1) * 100ull / ncols)))
            return IMPORT_CANCELLED;
    }

    const char *extensions[] = {".TXT"};
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, extensions, 1, &base, IMPORT_KIND_NUMERIC))
        return IMPORT_FAILED;
    const std::string baseName = base;
    // A unit code followed by an empty text.
    const uint8_t zUnits[2] = {IMPORT_UNITS_USER, 0};
    GridHandle grid = ovCreateGrid((baseName + ".tab").c_str(), info.coordSys, info.xmin,
                                   info.xmax, info.ymin, info.ymax, static_cast<uint16_t>(ncols),
                                   static_cast<uint16_t>(nrows), info.description,
                                   IMPORT_KIND_NUMERIC, zUnits, 0);
    if (!grid)
        return GridFailure();
    // The word is worked out before the call, so GridFailure() runs ahead of the cancel and
    // whatever the cancel does.
    auto fail = [&](uint32_t word) {
        ovCancelGridCreate(grid);
        return word;
    };
    // With no values, or all of them equal, no range is set; the rows are then staged and the
    // writer derives a range at finish.
    if (anyValue && zMin < zMax && !ovSetZRange(grid, zMin, zMax))
        return fail(GridFailure());
    if (!ovAddMetaData(grid, "\\Ov\\Creation Method", kCreationMethod))
        return fail(GridFailure());
    callback.Message(FormatText(kTextWriting, FileNameOf(baseName) + ".grd"));
    callback.Progress(0);
    std::vector<float> row(ncols);
    for (uint32_t r = 0; r < nrows; ++r) {
        // Turns columns from the south into rows from the north: with 3 rows, output row 0 takes
        // element 2 of each column, which for column 1 is cells[5].
        for (uint32_t c = 0; c < ncols; ++c)
            row[c] = cells[size_t(c) * nrows + (nrows - 1 - r)];
        if (!ovWriteGRDRow(grid, row.data(), static_cast<uint16_t>(r), 0,
                           static_cast<uint16_t>(ncols)))
            return fail(GridFailure());
        if (!callback.Progress(static_cast<int>((r + 1) * 100ull / nrows)))
            return fail(IMPORT_CANCELLED);
    }
    // A failed finish has already freed the handle and deleted the file, so fail() must not be
    // used here.
    if (!ovFinishGridCreate(grid))
        return GridFailure();
    return IMPORT_OK;
}

} // namespace

// Mode 1 only identifies the file and hands back its record; any other mode goes on to import it.
unsigned long ReadGscText(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                          const char *outputName, ImportCallback callback, void *context) {
    // Cleared before the header is read, so a file that is refused leaves an empty record.
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    const std::string input = inputPath ? inputPath : "";
    // The same source goes on to Import, which takes up the values where ReadHeader stopped.
    TextSource in(input);
    IMPORTINFO local{};
    if (uint32_t word = ReadHeader(in, &local))
        return word;
    if (mode == 1) {
        if (info)
            *info = local;
        return IMPORT_OK;
    }
    // The reader's own values: the caller's record is not read.
    return Import(in, local, input, outputName, ReaderCallback(callback, context));
}

} // namespace ingest
