#include "table_rows.h"

#include "map_objects.h"

#include "ovwin/large_pages.h"
#include "plain_decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovtables {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole field that is a decimal number (exponent letters e, E, d, D); empty reads as 0.
// *plain tells that the text is already in the form a reader of the file expects.
bool ParseNumber(std::string_view text, double *value, bool *plain = nullptr) {
    text = Trim(text);
    if (plain)
        *plain = false;
    if (text.empty()) {
        *value = 0;
        return true;
    }
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    size_t letter = std::string_view::npos;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        letter = i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    if (i != text.size())
        return false;
    bool signPlus = text[0] == '+';
    bool dLetter = letter != std::string_view::npos && (text[letter] == 'd' || text[letter] == 'D');
    std::from_chars_result r;
    if (dLetter) {
        // The exponent letter as from_chars reads it, in a copy on the stack when it fits.
        char local[64];
        std::string heap;
        char *s = local;
        if (text.size() > sizeof local) {
            heap.assign(text);
            s = heap.data();
        } else {
            std::memcpy(local, text.data(), text.size());
        }
        s[letter] = 'e';
        r = std::from_chars(s + (signPlus ? 1 : 0), s + text.size(), *value);
    } else {
        const char *first = text.data() + (signPlus ? 1 : 0), *last = text.data() + text.size();
        const char *stop = nullptr;
        if (letter == std::string_view::npos && PlainDecimal(first, last, value, &stop) &&
            stop == last)
            r = {stop, std::errc()};
        else
            r = std::from_chars(first, last, *value);
    }
    if (r.ec != std::errc() || !std::isfinite(*value))
        return false;
    if (plain)
        *plain = !signPlus && !dLetter && text.size() == Trim(text).size();
    return true;
}

// "[-]digits[.digits]" of at most 40 characters with a digit other than 0: a number that
// reads as finite and nonzero, so that it can be kept as written without reading it.
bool ShortNonZeroDecimal(std::string_view text) {
    if (text.empty() || text.size() > 40)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    size_t first = i;
    bool nonZero = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        nonZero |= text[i++] != '0';
    if (i == first)
        return false;
    if (i < text.size() && text[i] == '.') {
        size_t fraction = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            nonZero |= text[i++] != '0';
        if (i == fraction)
            return false;
    }
    return i == text.size() && nonZero;
}

// Moves p past the digits at p, or'ing their values into *nonZero; eight bytes at a look
// where eight are left.
inline void SkipDigits(const char *&p, const char *end, unsigned *nonZero) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (end - p >= 8) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        const int run = ovtables::DigitRun(v);
        // The digits' values; a borrow from a byte after them never reaches them.
        const uint64_t values = v - 0x3030303030303030;
        *nonZero |= run == 8 ? values != 0 : (values & ((uint64_t{1} << (8 * run)) - 1)) != 0;
        p += run;
        if (run < 8)
            return;
    }
#endif
    while (p < end && static_cast<unsigned>(*p - '0') < 10)
        *nonZero |= static_cast<unsigned>(*p++ - '0');
}

// The length of the field at `at` when it is one ShortNonZeroDecimal keeps and ends at a
// field or line separator; 0 otherwise.
size_t ShortDecimalAtScalar(std::string_view text, size_t at) {
    const char *p = text.data() + at, *end = text.data() + text.size();
    const char *const start = p;
    if (p < end && *p == '-')
        ++p;
    const char *first = p;
    unsigned nonZero = 0;
    SkipDigits(p, end, &nonZero);
    if (p == first)
        return 0;
    if (p < end && *p == '.') {
        const char *fraction = ++p;
        SkipDigits(p, end, &nonZero);
        if (p == fraction)
            return 0;
    }
    if (p >= end || (*p != ',' && *p != '\r' && *p != '\n') || nonZero == 0 || p - start > 40)
        return 0;
    return static_cast<size_t>(p - start);
}

// The same for the usual field, one that ends within sixteen bytes, told from the masks of
// its digits and its zeros; a longer one, or one near the end of the text, is read a byte at
// a time.
inline size_t ShortDecimalAt(std::string_view text, size_t at) {
#if defined(__SSE2__)
    const char *p = text.data() + at;
    if (text.size() - at >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i values = _mm_sub_epi8(v, _mm_set1_epi8('0'));
        const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
        const unsigned zeros =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('0'))));
        const unsigned sign = *p == '-' ? 1 : 0;
        const unsigned whole = static_cast<unsigned>(__builtin_ctz(~(digits >> sign)));
        unsigned stop = sign + whole;
        if (whole == 0)
            return 0;
        if (stop < 15 && p[stop] == '.') {
            const unsigned fraction =
                static_cast<unsigned>(__builtin_ctz(~(digits >> (stop + 1))));
            if (fraction == 0)
                return 0;
            stop += 1 + fraction;
        }
        if (stop < 15 || (stop == 15 && p[15] != '.')) {
            const char c = p[stop];
            const unsigned inside = (1u << stop) - 1;
            if ((c != ',' && c != '\r' && c != '\n') || (digits & ~zeros & inside) == 0)
                return 0;
            return stop;
        }
    }
#endif
    return ShortDecimalAtScalar(text, at);
}

// The number of line feeds in text; false when it holds a NUL. Sixteen bytes at a look, the
// feeds counted in each byte lane for up to 255 looks and then summed.
bool CountLines(std::string_view text, size_t *lines) {
    const char *p = text.data(), *const end = p + text.size();
    size_t count = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    __m128i nul = zero;
    while (end - p >= 16) {
        __m128i lanes = zero;
        for (int k = 0; k < 255 && end - p >= 16; ++k, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, feed));
            nul = _mm_or_si128(nul, _mm_cmpeq_epi8(v, zero));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    if (_mm_movemask_epi8(nul) != 0)
        return false;
#endif
    unsigned tail = 0;
    for (; p < end; ++p) {
        count += *p == '\n';
        tail |= *p == '\0';
    }
    *lines = count;
    return tail == 0;
}

bool WholeValue(double v, double low, double high, std::string *out) {
    double r = std::round(v); // halves away from zero
    if (r < low || r > high)
        return false;
    char buffer[24];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(r));
    out->assign(buffer, res.ptr);
    return true;
}

void PutLength(std::string *data, size_t n) {
    while (n >= 0x80) {
        data->push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    data->push_back(static_cast<char>(n));
}

size_t GetLength(const char *&p) {
    size_t n = 0;
    int shift = 0;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*p++);
        n |= static_cast<size_t>(c & 0x7F) << shift;
        if (!(c & 0x80))
            return n;
        shift += 7;
    }
}

// The bytes of rows being read, gathered in a piece that stays in the cache and added to the
// store a piece at a time: one large copy in place of a check for room and a call for each
// value. Size() counts what the piece holds.
class StoreWriter {
public:
    explicit StoreWriter(std::string *data) : data_(data) {}
    StoreWriter(const StoreWriter &) = delete;
    StoreWriter &operator=(const StoreWriter &) = delete;

    size_t Size() const { return data_->size() + used_; }

    // A value with its length before it, as PutLength and an append store it. `readable`:
    // where the memory that can be read after the value ends.
    void Put(std::string_view value, const char *readable = nullptr) {
        const size_t n = value.size();
        if (used_ + n + kLengthBytes > sizeof piece_) {
            Flush();
            if (n + kLengthBytes > sizeof piece_) {
                PutLength(data_, n);
                data_->append(value);
                return;
            }
        }
        size_t length = n;
        while (length >= 0x80) {
            piece_[used_++] = static_cast<char>((length & 0x7F) | 0x80);
            length >>= 7;
        }
        piece_[used_++] = static_cast<char>(length);
        char *to = piece_ + used_;
        if (n <= 16 && readable && readable - value.data() >= 16 && sizeof piece_ - used_ >= 16) {
            // Short values in one wide copy; the bytes after the value are written over next.
            std::memcpy(to, value.data(), 16);
        } else {
            for (size_t k = 0; k < n; ++k)
                to[k] = value[k];
        }
        used_ += n;
    }

    // Drops what was put after the first `size` bytes.
    void Truncate(size_t size) {
        if (size >= data_->size()) {
            used_ = size - data_->size();
        } else {
            data_->resize(size);
            used_ = 0;
        }
    }

    void Flush() {
        data_->append(piece_, used_);
        used_ = 0;
    }

private:
    static constexpr size_t kLengthBytes = 10; // of a 64-bit length
    std::string *data_;
    size_t used_ = 0;
    char piece_[16384];
};

} // namespace

ColumnDescriptor Column::Descriptor() const {
    ColumnDescriptor d{};
    std::memcpy(d.name, name.c_str(), std::min(name.size(), sizeof d.name - 1));
    d.type = type;
    if (type == kColumnChar || type == kColumnDecimal)
        d.width = width;
    if (type == kColumnDecimal)
        d.decimals = decimals;
    return d;
}

bool GoodColumnName(std::string_view name) {
    if (name.empty() || name.size() > 31)
        return false;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '"')
            return false;
    }
    return true;
}

bool PlainColumnName(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 128;
        if (!letter && !(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    return true;
}

bool MakeColumns(const ColumnDescriptor *d, int32_t count, std::vector<Column> *columns) {
    if (!d || count < 1 || count > 4000)
        return false;
    columns->clear();
    std::unordered_set<std::string> seen;
    for (int32_t i = 0; i < count; ++i) {
        const void *end = std::memchr(d[i].name, '\0', sizeof d[i].name);
        if (!end)
            return false;
        Column c;
        c.name = d[i].name;
        c.type = d[i].type;
        if (!GoodColumnName(c.name))
            return false;
        std::string folded;
        for (char ch : c.name)
            folded += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        if (!seen.insert(folded).second)
            return false;
        switch (c.type) {
        case kColumnChar:
            if (d[i].width < 1 || d[i].width > 254)
                return false;
            c.width = d[i].width;
            break;
        case kColumnDecimal:
            if (d[i].width < 1 || d[i].width > 20 || d[i].decimals > d[i].width)
                return false;
            c.width = d[i].width;
            c.decimals = d[i].decimals;
            break;
        case kColumnInteger:
        case kColumnLargeInt:
        case kColumnSmallInt:
        case kColumnDate:
        case kColumnLogical:
        case kColumnFloat:
            break;
        default:
            return false;
        }
        columns->push_back(c);
    }
    return true;
}

bool NormaliseValue(const Column &column, std::string_view text, bool fromAttributes,
                    std::string *value) {
    double v = 0;
    switch (column.type) {
    case kColumnChar:
        if (fromAttributes && !text.empty() && text.front() == '"' && text.back() == '"')
            text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
        if (text.find('\0') != std::string_view::npos)
            return false;
        value->assign(text.substr(0, column.width));
        return true;
    case kColumnDecimal: {
        if (!ParseNumber(text, &v))
            return false;
        char buffer[400];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed,
                               column.decimals);
        if (r.ec != std::errc())
            return false;
        value->assign(buffer, r.ptr);
        return true;
    }
    case kColumnInteger:
        return ParseNumber(text, &v) && WholeValue(v, INT32_MIN, INT32_MAX, value);
    case kColumnSmallInt:
        return ParseNumber(text, &v) && WholeValue(v, INT16_MIN, INT16_MAX, value);
    case kColumnLargeInt:
        // Whole numbers beyond 2^53 cannot pass through a double unchanged.
        return ParseNumber(text, &v) &&
               WholeValue(v, -9007199254740992.0, 9007199254740992.0, value);
    case kColumnFloat: {
        if (!fromAttributes && ShortNonZeroDecimal(text)) {
            value->assign(text);
            return true;
        }
        bool plain = false;
        if (!ParseNumber(text, &v, &plain))
            return false;
        // Numbers read from the file are kept as written once they are known to be numbers.
        if (!fromAttributes && plain && v != 0) {
            value->assign(Trim(text));
        } else {
            value->clear();
            AppendNumber(value, v == 0 ? 0.0 : v);
        }
        return true;
    }
    case kColumnLogical: {
        std::string_view t = Trim(text);
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
            t = t.substr(1, t.size() - 2);
        char c = t.empty() ? 'F' : t[0];
        if (t.empty() || t == "F" || t == "f" || t == "0" || t == "N" || t == "n" || t == "false" ||
            t == "FALSE")
            c = 'F';
        else if (t == "T" || t == "t" || t == "1" || t == "Y" || t == "y" || t == "true" ||
                 t == "TRUE")
            c = 'T';
        else
            return false;
        value->assign(1, c);
        return true;
    }
    case kColumnDate: {
        std::string_view t = Trim(text);
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
            t = t.substr(1, t.size() - 2);
        if (!t.empty()) {
            if (t.size() != 8)
                return false;
            for (char c : t) {
                if (c < '0' || c > '9')
                    return false;
            }
        }
        value->assign(t);
        return true;
    }
    default:
        return false;
    }
}

void RowStore::Store(const std::vector<std::string> &values) {
    offsets_.push_back(data_.size());
    for (const std::string &v : values) {
        PutLength(&data_, v.size());
        data_ += v;
    }
}

bool RowStore::Encode(const char *attributes, int32_t *code) {
    scratch_.assign(columns_.size(), std::string());
    const char *p = attributes ? attributes : "";
    for (size_t i = 0; i < columns_.size(); ++i) {
        const char *end = std::strchr(p, '\t');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (!NormaliseValue(columns_[i], std::string_view(p, n), true, &scratch_[i])) {
            *code = kTableBadValue;
            return false;
        }
        p += n;
        if (*p == '\t')
            ++p;
    }
    return true;
}

bool RowStore::Append(const char *attributes, int32_t *code) {
    if (!Encode(attributes, code))
        return false;
    Store(scratch_);
    return true;
}

bool RowStore::Replace(size_t row, const char *attributes, int32_t *code) {
    if (!Encode(attributes, code))
        return false;
    // The new values go to the end of the store; the old ones stay unused until written.
    uint64_t at = data_.size();
    Store(scratch_);
    offsets_.pop_back();
    offsets_[row] = at;
    return true;
}

void RowStore::Values(size_t row, std::vector<std::string_view> *values) const {
    values->clear();
    const char *p = data_.data() + offsets_[row];
    for (size_t i = 0; i < columns_.size(); ++i) {
        size_t n = GetLength(p);
        values->emplace_back(p, n);
        p += n;
    }
}

bool RowStore::Render(size_t row, char *text, size_t size) const {
    const char *p = data_.data() + offsets_[row];
    const Column *const columns = columns_.data();
    const size_t count = columns_.size();
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = GetLength(p);
        const bool quoted = columns[i].type == kColumnChar;
        if (i > 0) {
            if (at + 1 >= size)
                return false;
            text[at++] = '\t';
        }
        if (quoted) {
            if (at + 1 >= size)
                return false;
            text[at++] = '"';
        }
        if (at + n + 1 >= size)
            return false;
        std::memcpy(text + at, p, n);
        if (quoted) {
            // A TAB would start a new field; only texts can hold one.
            char *t = text + at;
            const char *const end = t + n;
            while ((t = static_cast<char *>(std::memchr(t, '\t', static_cast<size_t>(end - t)))))
                *t++ = ' ';
        }
        at += n;
        p += n;
        if (quoted) {
            if (at + 1 >= size)
                return false;
            text[at++] = '"';
        }
    }
    if (size == 0)
        return false;
    text[at] = '\0';
    return true;
}

void RowStore::WriteMid(size_t row, std::string *out) const {
    const char *p = data_.data() + offsets_[row];
    for (size_t i = 0; i < columns_.size(); ++i) {
        size_t n = GetLength(p);
        if (i > 0)
            *out += ',';
        uint8_t type = columns_[i].type;
        if (type == kColumnChar || type == kColumnDate) {
            *out += '"';
            for (size_t k = 0; k < n; ++k) {
                if (p[k] == '"')
                    *out += '"';
                *out += p[k];
            }
            *out += '"';
        } else {
            out->append(p, n);
        }
        p += n;
    }
    *out += "\r\n";
}

bool RowStore::ParseMid(std::string_view text, int32_t *code) {
    *code = kTableDamagedRows;
    // One look at every byte finds both a NUL and the number of lines.
    size_t lines = 0;
    if (!CountLines(text, &lines))
        return false;
    // Every row, the last one included, ends with its line end: a .dat that stops inside a
    // row is cut.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        return false;
    // One pass over the text; a field is read where it stands unless it holds a doubled
    // quote, and the buffers of one row serve the next.
    std::vector<std::string> values(columns_.size());
    std::string unquoted;
    // The stored rows take about the room of their text: it is reserved at once.
    data_.reserve(data_.size() + text.size());
    win::PreferLargePages(data_.data(), data_.capacity());
    win::ReserveLarge(&offsets_, offsets_.size() + lines);
    // The columns in locals: the bytes stored below could otherwise be the vector's own.
    const Column *const columns = columns_.data();
    const size_t count = columns_.size();
    size_t pos = 0;
    StoreWriter store(&data_);
    bool numbers = count > 0;
    for (size_t i = 0; i < count; ++i)
        numbers &= columns[i].type == kColumnFloat;
    const char *const textEnd = text.data() + text.size();
    while (pos < text.size()) {
        // Values go straight into the store; a row that fails leaves nothing behind.
        const size_t rowStart = store.Size();
        if (numbers) {
            // A row of plain decimals only, the usual row of a table of numbers, is stored
            // as it stands; any other row is read below.
            size_t at = pos;
            size_t i = 0;
            for (; i < count; ++i) {
                const size_t taken = ShortDecimalAt(text, at);
                if (taken == 0 || (text[at + taken] == ',') != (i + 1 < count))
                    break;
                store.Put(text.substr(at, taken), textEnd);
                at += taken + 1;
            }
            if (i == count) {
                if (text[at - 1] == '\r' && at < text.size() && text[at] == '\n')
                    ++at;
                offsets_.push_back(rowStart);
                pos = at;
                continue;
            }
            store.Truncate(rowStart);
        }
        auto fail = [&] {
            store.Truncate(rowStart);
            store.Flush();
            return false;
        };
        for (size_t i = 0; i < count; ++i) {
            std::string_view field;
            size_t taken = 0; // the length of a field ShortDecimalAt took
            if (pos < text.size() && text[pos] == '"') {
                const size_t start = ++pos;
                bool doubled = false;
                for (;;) {
                    if (pos >= text.size())
                        return fail();
                    if (text[pos] == '"') {
                        if (pos + 1 < text.size() && text[pos + 1] == '"') {
                            doubled = true;
                            pos += 2;
                            continue;
                        }
                        break;
                    }
                    ++pos;
                }
                field = text.substr(start, pos - start);
                ++pos;
                if (doubled) {
                    unquoted.clear();
                    for (size_t k = 0; k < field.size(); ++k) {
                        unquoted += field[k];
                        if (field[k] == '"')
                            ++k;
                    }
                    field = unquoted;
                }
                while (pos < text.size() && IsBlank(text[pos]))
                    ++pos;
            } else if (columns[i].type == kColumnFloat &&
                       (taken = ShortDecimalAt(text, pos)) != 0) {
                // The usual float, a plain decimal up to its separator, taken in one look.
                field = text.substr(pos, taken);
                pos += taken;
            } else {
                size_t end = pos;
                bool quote = false;
                for (; end < text.size(); ++end) {
                    const char c = text[end];
                    if (c == ',' || c == '\r' || c == '\n')
                        break;
                    quote |= c == '"';
                }
                field = text.substr(pos, end - pos);
                pos = end;
                if (quote)
                    return fail();
            }
            bool last = i + 1 == count;
            if (pos >= text.size())
                return fail();
            if (last) {
                if (text[pos] == '\r')
                    ++pos;
                if (pos < text.size() && text[pos] == '\n')
                    ++pos;
                else if (text[pos - 1] != '\r')
                    return fail();
            } else if (text[pos] == ',') {
                ++pos;
            } else {
                return fail();
            }
            // The usual values are stored as they stand, as NormaliseValue would keep them (the
            // text holds no NUL, checked above).
            const Column &column = columns[i];
            std::string_view value;
            if (column.type == kColumnChar) {
                value = field.substr(0, column.width);
            } else if (column.type == kColumnFloat && (taken != 0 || ShortNonZeroDecimal(field))) {
                value = field;
            } else {
                if (!NormaliseValue(column, field, false, &values[i]))
                    return fail();
                value = values[i];
            }
            const bool inText = value.data() >= text.data() &&
                                value.data() + value.size() <= text.data() + text.size();
            store.Put(value, inText ? text.data() + text.size() : nullptr);
        }
        offsets_.push_back(rowStart);
    }
    store.Flush();
    *code = kTableOk;
    return true;
}

} // namespace ovtables
