// ReadAsciiGrid: the text grid of five keyword lines, an optional null value or class table,
// and the cell values row by row from the north.
#include "field_parsing.h"
#include "grid_writer.h"
#include "reader_frame.h"
#include "string_table.h"
#include "text_source.h"


#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kAsciiType = 8;
constexpr size_t kHeaderLineLimit = 127;
constexpr size_t kClassLineLimit = 1023;
constexpr size_t kLabelCapacity = 256;
constexpr int64_t kMaxCount = 65535;
constexpr double kDefaultNull = -9999.0;
constexpr float kNullCell = -2e37f;
constexpr const char *kDefaultClause =
    "CoordSys Earth Projection 3,1002,\"m\",0,46.8,45.898918964419,47.696014502038,600000,"
    "2200000";

struct AsciiClass {
    std::string label;
    uint8_t red, green, blue;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The first run of characters other than white space at or after *at.
std::string_view Word(std::string_view text, size_t *at) {
    size_t i = *at;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    size_t start = i;
    while (i < text.size() && !IsSpace(text[i]))
        ++i;
    *at = i;
    return text.substr(start, i - start);
}

bool SameWord(std::string_view a, const char *b) {
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// A real at the start of text as a C conversion takes it: an optional sign, then the number;
// trailing characters are left. false when no number starts there.
bool RealPrefix(std::string_view text, double *value) {
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (ec == std::errc::result_out_of_range)
        return true; // from_chars leaves the value; a far too large number is no grid's
    return ec == std::errc() && end != text.data();
}

// A whole token as a real.
bool TokenReal(std::string_view token, double *value) {
    if (!token.empty() && token[0] == '+')
        token.remove_prefix(1);
    if (token.empty() || token[0] == '+')
        return false;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), *value);
    return ec == std::errc() && end == token.data() + token.size();
}

// An integer at the start of text, 64 bits wide (a number beyond them counts as too large).
bool IntegerPrefix(std::string_view text, int64_t *value) {
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (ec == std::errc::result_out_of_range) {
        *value = text[0] == '-' ? std::numeric_limits<int64_t>::min()
                                : std::numeric_limits<int64_t>::max();
        return true;
    }
    return ec == std::errc() && end != text.data();
}

// One header line "keyword number"; the keyword must be one of the two given.
template <typename Number>
bool HeaderLine(TextSource &in, const char *keyword, const char *alternative, Number *value,
                bool *tookAlternative) {
    std::string line;
    if (!in.ReadLine(&line, kHeaderLineLimit))
        return false;
    size_t at = 0;
    std::string_view key = Word(line, &at);
    std::string_view number = Word(line, &at);
    if (key.empty() || number.empty())
        return false;
    bool alt = alternative && SameWord(key, alternative);
    if (!SameWord(key, keyword) && !alt)
        return false;
    if (tookAlternative)
        *tookAlternative = alt;
    if constexpr (std::is_same_v<Number, double>)
        return RealPrefix(number, value);
    else
        return IntegerPrefix(number, value);
}

// The class table after "nclasses": n lines of index, quoted label and colour.
bool ReadClassTable(TextSource &in, uint32_t count, std::vector<AsciiClass> *classes) {
    std::string line;
    char label[kLabelCapacity];
    for (uint32_t i = 1; i <= count; ++i) {
        if (!in.ReadWholeLine(&line, kClassLineLimit))
            return false;
        int32_t index = 0;
        const char *rest = ParseSignedInt(line.c_str(), &index);
        if (index != static_cast<int32_t>(i))
            return false;
        rest = ParseQuotedLabel(rest, label, sizeof label);
        int colour[3] = {0, 0, 0};
        std::string_view tail(rest);
        size_t at = 0;
        for (int &c : colour) {
            int64_t v = 0;
            if (!IntegerPrefix(Word(tail, &at), &v))
                break;
            c = static_cast<int>(std::clamp<int64_t>(v, 0, 255));
        }
        classes->push_back({label, static_cast<uint8_t>(colour[0]), static_cast<uint8_t>(colour[1]),
                            static_cast<uint8_t>(colour[2])});
    }
    return true;
}

struct AsciiHeader {
    IMPORTINFO info{};
    std::vector<AsciiClass> classes;
    double firstValue = 0;
};

// Identification and header, both modes: IMPORT_OK with the header, the first cell value and
// the local record, or IMPORT_NOT_MINE.
uint32_t ReadHeader(TextSource &in, const std::string &inputPath, AsciiHeader *h) {
    if (!in.Valid())
        return IMPORT_NOT_MINE;
    int64_t ncols = 0, nrows = 0;
    double x = 0, y = 0, cell = 0;
    bool xCentre = false, yCentre = false;
    if (!HeaderLine(in, "ncols", nullptr, &ncols, nullptr) ||
        !HeaderLine(in, "nrows", nullptr, &nrows, nullptr) ||
        !HeaderLine(in, "xllcorner", "xllcenter", &x, &xCentre) ||
        !HeaderLine(in, "yllcorner", "yllcenter", &y, &yCentre) ||
        !HeaderLine(in, "cellsize", nullptr, &cell, nullptr))
        return IMPORT_NOT_MINE;
    // Rows and columns are 16-bit counts in a grid.
    if (ncols < 1 || ncols > kMaxCount || nrows < 1 || nrows > kMaxCount)
        return IMPORT_NOT_MINE;
    if (!xCentre)
        x += cell / 2;
    if (!yCentre)
        y += cell / 2;

    IMPORTINFO &info = h->info;
    info.nullValue = kDefaultNull;
    info.kind = IMPORT_KIND_NUMERIC;
    std::string_view token;
    if (in.NextToken(&token) != TextSource::Token::Found)
        return IMPORT_NOT_MINE;
    if (SameWord(token, "nodata_value")) {
        double nullValue = 0; // the record is packed: its fields take no references
        if (in.NextToken(&token) != TextSource::Token::Found || !TokenReal(token, &nullValue))
            return IMPORT_NOT_MINE;
        info.nullValue = nullValue;
        if (in.NextToken(&token) != TextSource::Token::Found || !TokenReal(token, &h->firstValue))
            return IMPORT_NOT_MINE;
    } else if (SameWord(token, "nclasses")) {
        int64_t count = 0;
        if (in.NextToken(&token) != TextSource::Token::Found || !IntegerPrefix(token, &count) ||
            count < 1 || count > kMaxCount)
            return IMPORT_NOT_MINE;
        in.SkipSpace();
        info.kind = IMPORT_KIND_CLASSIFIED | (count > 255 ? IMPORT_KIND_WIDE_CLASSES : 0);
        if (!ReadClassTable(in, static_cast<uint32_t>(count), &h->classes))
            return IMPORT_NOT_MINE;
        if (in.NextToken(&token) != TextSource::Token::Found || !TokenReal(token, &h->firstValue))
            return IMPORT_NOT_MINE;
    } else if (!TokenReal(token, &h->firstValue)) {
        return IMPORT_NOT_MINE;
    }

    const bool classified = !h->classes.empty();
    info.typeId = kAsciiType;
    info.supplyMask = classified ? IMPORT_VALUE_COORDSYS | IMPORT_VALUE_DESCRIPTION
                                 : IMPORT_VALUE_COORDSYS | IMPORT_VALUE_DESCRIPTION |
                                       IMPORT_VALUE_NULL | IMPORT_VALUE_ZUNITS;
    info.givenMask = IMPORT_GIVEN_ALL;
    info.ncols = static_cast<uint32_t>(ncols);
    info.nrows = static_cast<uint32_t>(nrows);
    info.xmin = x;
    info.xmax = x + static_cast<double>(ncols - 1) * cell;
    info.ymin = y;
    info.ymax = y + static_cast<double>(nrows - 1) * cell;
    info.cellSize = cell;
    CopyField(info.description, sizeof info.description,
              FormatText(kTextConvertedFrom, FileNameOf(inputPath)));
    CopyField(info.coordSys, sizeof info.coordSys, kDefaultClause);
    info.unitsCode = IMPORT_UNITS_USER;
    return IMPORT_OK;
}

// A value of the file as the f32 of a numeric cell.
float CellValue(double v, double nullValue) {
    if (v == nullValue)
        return kNullCell;
    if (std::isnan(v))
        return std::numeric_limits<float>::quiet_NaN(); // null for the grid writer
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -kMax, kMax));
}

// A value of the file as a class index: the code is its whole part's low 16 bits.
uint16_t ClassIndex(double v, size_t classCount) {
    if (!(std::fabs(v) < 9.2e18))
        return 0;
    auto code = static_cast<uint16_t>(static_cast<int64_t>(v) & 0xFFFF);
    return code <= classCount ? code : 0;
}

uint32_t Import(TextSource &in, AsciiHeader &h, const IMPORTINFO *caller,
                const std::string &inputPath, const char *outputName,
                const ReaderCallback &callback) {
    IMPORTINFO &info = h.info;
    TakeGivenValues(info, caller,
                    IMPORT_VALUE_COORDSYS | IMPORT_VALUE_DESCRIPTION | IMPORT_VALUE_NULL |
                        IMPORT_VALUE_ZUNITS);
    const bool classified = !h.classes.empty();
    const char *extensions[] = {".txt"};
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, extensions, 1, &base,
                 static_cast<uint8_t>(info.kind)))
        return IMPORT_FAILED;
    const std::string baseName = base;
    const std::string gridName = FileNameOf(baseName) + (classified ? ".grc" : ".grd");

    uint8_t zUnits[1 + sizeof info.unitsName] = {};
    zUnits[0] = static_cast<uint8_t>(info.unitsCode);
    std::memcpy(zUnits + 1, info.unitsName, sizeof info.unitsName - 1);
    const uint16_t ncols = static_cast<uint16_t>(info.ncols),
                   nrows = static_cast<uint16_t>(info.nrows);
    GridHandle grid =
        ovCreateGrid((baseName + ".tab").c_str(), info.coordSys, info.xmin, info.xmax, info.ymin,
                     info.ymax, ncols, nrows, info.description, info.kind, zUnits, 0);
    if (!grid)
        return GridFailure();
    auto fail = [&](uint32_t word) {
        ovCancelGridCreate(grid);
        return word;
    };
    for (const AsciiClass &c : h.classes) {
        ClassItem item{0, 0, c.label.c_str(), c.red, c.green, c.blue};
        if (!ovAddGRCDictItem(grid, &item))
            return fail(GridFailure());
    }

    callback.Message(FormatText(kTextReadingWriting, FileNameOf(inputPath), gridName));
    if (!callback.Progress(0))
        return fail(IMPORT_CANCELLED);
    std::vector<float> values(classified ? 0 : ncols);
    std::vector<uint16_t> indices(classified ? ncols : 0);
    double v = h.firstValue;
    const double nullValue = info.nullValue;
    std::string_view token;
    for (uint32_t r = 0; r < nrows; ++r) {
        for (uint32_t c = 0; c < ncols; ++c) {
            if (classified)
                indices[c] = ClassIndex(v, h.classes.size());
            else
                values[c] = CellValue(v, nullValue);
            const bool lastCell = r + 1 == nrows && c + 1 == ncols;
            if (!lastCell &&
                (in.NextToken(&token) != TextSource::Token::Found || !TokenReal(token, &v)))
                return fail(IMPORT_FAILED);
        }
        int percent = static_cast<int>((r + 1) * 100.0 / nrows + 0.5);
        if (!callback.Progress(percent))
            return fail(IMPORT_CANCELLED);
        const void *row = classified ? static_cast<const void *>(indices.data())
                                     : static_cast<const void *>(values.data());
        if (!ovWriteGRDRow(grid, row, static_cast<uint16_t>(r), 0, ncols))
            return fail(GridFailure());
    }
    if (!ovFinishGridCreate(grid))
        return GridFailure();
    return IMPORT_OK;
}

} // namespace

unsigned long ReadAsciiGrid(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                            const char *outputName, ImportCallback callback, void *context) {
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    const std::string input = inputPath ? inputPath : "";
    TextSource in(input);
    AsciiHeader header;
    if (uint32_t word = ReadHeader(in, input, &header))
        return word;
    if (mode == 1) {
        if (info)
            *info = header.info;
        return IMPORT_OK;
    }
    return Import(in, header, info, input, outputName, ReaderCallback(callback, context));
}

} // namespace ingest
