// ReadAsciiGrid: the text grid of five keyword lines, an optional null value or class table,
// and the cell values row by row from the north. The header is read from the start of the
// file; the values after it are cut into blocks of whole tokens that any thread converts,
// and the calling thread fills and writes the rows from the blocks in order.
#include "field_parsing.h"
#include "grid_writer.h"
#include "reader_frame.h"
#include "string_table.h"

#include "ovwin/row_pool.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The file from its start, as lines of bounded length or as tokens separated by white space,
// kept in memory only as far as it has been read, so that the offset of the first byte not
// yet taken is known.
class HeaderText {
public:
    enum class Token { Found, End, TooLong };
    static constexpr size_t kTokenLimit = 512;

    explicit HeaderText(const std::string &path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        size_ = fd_ >= 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    ~HeaderText() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeaderText(const HeaderText &) = delete;
    HeaderText &operator=(const HeaderText &) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    uint64_t Size() const { return size_; }
    uint64_t Offset() const { return pos_; }

    // The next line without its line end, at most limit characters: a longer line is cut there
    // and its rest is the next line. false at the end of the text.
    bool ReadLine(std::string *line, size_t limit) {
        line->clear();
        if (!Ahead())
            return false;
        while (line->size() < limit && Ahead()) {
            const char c = text_[pos_++];
            if (c == '\n')
                break;
            line->push_back(c);
        }
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
        return true;
    }
    // The rest of the current line is skipped beyond limit characters.
    bool ReadWholeLine(std::string *line, size_t limit) {
        if (!ReadLine(line, limit))
            return false;
        if (line->size() == limit)
            while (Ahead())
                if (text_[pos_++] == '\n')
                    break;
        return true;
    }
    void SkipSpace() {
        while (Ahead() && IsSpace(text_[pos_]))
            ++pos_;
    }
    // The next run of characters other than white space, valid until the next call. A token
    // of more than kTokenLimit characters is not taken.
    Token NextToken(std::string_view *token) {
        SkipSpace();
        if (!Ahead())
            return Token::End;
        size_t i = pos_;
        while ((i < text_.size() || More()) && !IsSpace(text_[i]))
            if (++i - pos_ > kTokenLimit)
                return Token::TooLong;
        *token = std::string_view(text_.data() + pos_, i - pos_);
        pos_ = i;
        return Token::Found;
    }

private:
    // A byte at pos_, reading more when needed.
    bool Ahead() { return pos_ < text_.size() || More(); }
    bool More() {
        constexpr size_t kStep = size_t{1} << 16;
        if (fd_ < 0 || ended_)
            return false;
        const size_t had = text_.size();
        text_.resize(had + kStep);
        for (;;) {
            const ssize_t n = ::pread(fd_, text_.data() + had, kStep, static_cast<off_t>(had));
            if (n < 0 && errno == EINTR)
                continue;
            text_.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
            ended_ = n <= 0;
            return n > 0;
        }
    }
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string text_;
    size_t pos_ = 0;
    bool ended_ = false;
};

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
bool HeaderLine(HeaderText &in, const char *keyword, const char *alternative, Number *value,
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
bool ReadClassTable(HeaderText &in, uint32_t count, std::vector<AsciiClass> *classes) {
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
uint32_t ReadHeader(HeaderText &in, const std::string &inputPath, AsciiHeader *h) {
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
    if (in.NextToken(&token) != HeaderText::Token::Found)
        return IMPORT_NOT_MINE;
    if (SameWord(token, "nodata_value")) {
        double nullValue = 0; // the record is packed: its fields take no references
        if (in.NextToken(&token) != HeaderText::Token::Found || !TokenReal(token, &nullValue))
            return IMPORT_NOT_MINE;
        info.nullValue = nullValue;
        if (in.NextToken(&token) != HeaderText::Token::Found || !TokenReal(token, &h->firstValue))
            return IMPORT_NOT_MINE;
    } else if (SameWord(token, "nclasses")) {
        int64_t count = 0;
        if (in.NextToken(&token) != HeaderText::Token::Found || !IntegerPrefix(token, &count) ||
            count < 1 || count > kMaxCount)
            return IMPORT_NOT_MINE;
        in.SkipSpace();
        info.kind = IMPORT_KIND_CLASSIFIED | (count > 255 ? IMPORT_KIND_WIDE_CLASSES : 0);
        if (!ReadClassTable(in, static_cast<uint32_t>(count), &h->classes))
            return IMPORT_NOT_MINE;
        if (in.NextToken(&token) != HeaderText::Token::Found || !TokenReal(token, &h->firstValue))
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

// The values after the header cut into blocks of whole tokens: each block starts after a
// white-space byte, a token longer than a block staying whole in the block it starts in.
// Blocks of 256 KiB, smaller where that would leave threads without work.
std::vector<uint64_t> TokenBlocks(const HeaderText &in, uint64_t start, unsigned threads) {
    constexpr uint64_t kLargest = uint64_t{1} << 18, kSmallest = uint64_t{1} << 12;
    constexpr size_t kProbe = 4096;
    const uint64_t text = in.Size() > start ? in.Size() - start : 0;
    const uint64_t blockBytes =
        threads <= 1 ? kLargest
                     : std::clamp<uint64_t>(text / win::RowSlots(threads), kSmallest, kLargest);
    std::vector<uint64_t> starts{start};
    char probe[kProbe];
    for (uint64_t nominal = start + blockBytes; nominal < in.Size(); nominal += blockBytes) {
        if (nominal <= starts.back())
            continue;
        // The first white space at or after the byte before the nominal start.
        uint64_t at = nominal - 1, found = 0;
        while (!found) {
            const ssize_t n = ::pread(in.Fd(), probe, kProbe, static_cast<off_t>(at));
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n && !found; ++i)
                if (IsSpace(probe[i]))
                    found = at + static_cast<uint64_t>(i) + 1;
            at += static_cast<uint64_t>(n);
        }
        if (!found || found >= in.Size())
            break;
        starts.push_back(found);
    }
    starts.push_back(in.Size());
    return starts;
}

// One block's cells as the import stores them, converted on any thread.
template <typename Cell> struct TokenBlock {
    std::vector<Cell> cells;
    size_t count = 0;
    bool bad = false; // the token after the last one converted is missing in form or too long
};

// The tokens of text into block, each through convert; stops at a token that is not a number.
template <typename Cell, typename Convert>
void ConvertTokens(std::string_view text, const Convert &convert, TokenBlock<Cell> *block) {
    block->count = 0;
    block->bad = false;
    if (block->cells.size() < text.size() / 2 + 1)
        block->cells.resize(text.size() / 2 + 1);
    Cell *out = block->cells.data();
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && IsSpace(text[i]))
            ++i;
        if (i == n)
            break;
        const size_t first = i;
        while (i < n && !IsSpace(text[i]))
            ++i;
        double v = 0;
        if (i - first > HeaderText::kTokenLimit || !TokenReal(text.substr(first, i - first), &v)) {
            block->bad = true;
            break;
        }
        out[block->count++] = convert(v);
    }
}

// The cells after the first, from the blocks in order, into rows written as they fill: the
// same progress values, rows and failures as reading the tokens one after another.
template <typename Cell, typename Convert>
uint32_t ReadCells(const HeaderText &in, GridHandle grid, uint16_t ncols, uint16_t nrows,
                   Cell first, const Convert &convert, const ReaderCallback &callback) {
    const uint64_t total = uint64_t{ncols} * nrows;
    const unsigned threads = win::RowThreads();
    std::vector<Cell> row;
    std::vector<uint64_t> starts;
    std::vector<TokenBlock<Cell>> blocks;
    std::vector<std::string> texts;
    try {
        row.resize(ncols);
        starts = TokenBlocks(in, in.Offset(), threads);
        blocks.resize(win::RowSlots(threads));
        texts.resize(threads);
    } catch (const std::bad_alloc &) {
        return IMPORT_FAILED;
    }
    row[0] = first;
    uint64_t next = 1; // the cell the next token fills
    uint32_t failure = 0;
    bool done = false;
    // Row r is full: its progress value, then the row into the grid.
    auto flush = [&](uint64_t r) {
        const int percent = static_cast<int>((r + 1) * 100.0 / nrows + 0.5);
        if (!callback.Progress(percent)) {
            failure = IMPORT_CANCELLED;
            return false;
        }
        if (!ovWriteGRDRow(grid, row.data(), static_cast<uint16_t>(r), 0, ncols)) {
            failure = GridFailure();
            return false;
        }
        return true;
    };
    if (total == 1)
        return flush(0) ? 0 : failure;
    win::RunRows(
        static_cast<uint32_t>(starts.size() - 1), threads,
        [&](uint32_t b, unsigned slot, unsigned worker) {
            std::string &text = texts[worker];
            const uint64_t from = starts[b], to = starts[b + 1];
            text.resize(static_cast<size_t>(to - from));
            size_t got = 0;
            while (got < text.size()) {
                const ssize_t n = ::pread(in.Fd(), text.data() + got, text.size() - got,
                                          static_cast<off_t>(from + got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            text.resize(got); // a file cut short ends in this block
            ConvertTokens(std::string_view(text), convert, &blocks[slot]);
        },
        [&](uint32_t, unsigned slot) {
            const TokenBlock<Cell> &block = blocks[slot];
            size_t k = 0;
            while (k < block.count) {
                if (next % ncols == 0 && !flush(next / ncols - 1))
                    return false;
                const auto col = static_cast<size_t>(next % ncols);
                const size_t run = static_cast<size_t>(
                    std::min<uint64_t>({block.count - k, ncols - col, total - next}));
                std::copy_n(block.cells.data() + k, run, row.data() + col);
                k += run;
                next += run;
                if (next == total) {
                    done = flush(nrows - 1u);
                    return false;
                }
            }
            if (block.bad) {
                failure = IMPORT_FAILED;
                return false;
            }
            return true;
        });
    if (failure)
        return failure;
    return done ? 0 : IMPORT_FAILED;
}

uint32_t Import(HeaderText &in, AsciiHeader &h, const IMPORTINFO *caller,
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
    const double nullValue = info.nullValue;
    const size_t classCount = h.classes.size();
    const uint32_t word =
        classified
            ? ReadCells<uint16_t>(in, grid, ncols, nrows, ClassIndex(h.firstValue, classCount),
                                  [classCount](double v) { return ClassIndex(v, classCount); },
                                  callback)
            : ReadCells<float>(in, grid, ncols, nrows, CellValue(h.firstValue, nullValue),
                               [nullValue](double v) { return CellValue(v, nullValue); },
                               callback);
    if (word)
        return fail(word);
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
    HeaderText in(input);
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
