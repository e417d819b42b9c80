/*
 * Turns map objects between three forms: the structs a caller passes, a compact store in memory,
 * and MIF text. The store holds one small record per object, which refers by offset and index into
 * shared arrays of coordinates, part counts and distinct styles, so those arrays may grow and move
 * without touching a record. Objects come in through Add and Replace, which both use Encode, or
 * through ParseMif, which runs a MifParser over the text. Both ways append an object's values
 * first and put its record in place last, once the rest of the object is known to be good.
 * WriteMif goes the other way and prints one record as text the parser can read.
 */
#include "map_objects.h"

#include "ovwin/large_pages.h"
#include "ovwin/row_pool.h"
#include "plain_decimal.h"
#include "point_pair.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovtables {
namespace {

// Shape and size of a point that has no Symbol clause. Its colour is left as ObjectStyle starts
// it.
constexpr uint16_t kDefaultSymbolShape = 35;
constexpr uint16_t kDefaultSymbolSize = 12;
// The order is that of PenClause: width 1, a zero, pattern 2, another zero, colour 0.
constexpr TablePen kDefaultPen = {1, 0, 2, 0, 0};
constexpr TableBrush kDefaultBrush = {1, 0, 16777215};
// The one flag bit kept from a caller's polyline. Encode masks off the others, so that stray bits
// do not split one style into several.
constexpr uint32_t kSmooth = 1;

bool Finite(double v) {
    return std::isfinite(v);
}

// A text object's text goes into a quoted MIF string with its quotes doubled: no control
// characters.
bool GoodText(const char *text) {
    for (const char *p = text; *p; ++p) {
        // Plain char may be signed, and a byte such as 0xE9 would then be negative and count as
        // below 32. The cast lets bytes of 128 and up pass. An empty text passes too, unlike an
        // empty name in GoodName.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127)
            return false;
    }
    return true;
}

// A symbol name goes into a quoted MIF string: no quotes and no control characters.
bool GoodName(const char *name, size_t size) {
    // The name may sit in a fixed-size field, so the terminator is looked for within `size` bytes
    // before the loop below relies on it. A field filled to the end without one is refused, and so
    // is an empty name.
    const void *end = std::memchr(name, '\0', size);
    if (!end || end == name)
        return false;
    for (const char *p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == '"' || c == 127)
            return false;
    }
    return true;
}

// Compares without regard to ASCII case, independent of the locale. Only `word` is folded, so
// `keyword` must be given in lower case: "Symbol" matches "symbol", but a keyword with a capital
// in it would match nothing.
bool Lower(std::string_view word, const char *keyword) {
    size_t n = std::strlen(keyword);
    if (word.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i])
            return false;
    }
    return true;
}

void AppendInt(std::string *out, int64_t v) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the conversion
    // always fits and its error code needs no look.
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out->append(buffer, r.ptr);
}

void AppendPen(std::string *out, const TablePen &pen) {
    *out += "    Pen (";
    AppendInt(out, pen.width);
    *out += ',';
    AppendInt(out, pen.pattern);
    *out += ',';
    AppendInt(out, pen.colour);
    *out += ")\r\n";
}

// The back colour is left out for a transparent brush. BrushClause reads a clause of two values as
// transparent and one of three as opaque, so the number of values carries the flag through the
// text.
void AppendBrush(std::string *out, const TableBrush &brush, bool transparent) {
    *out += "    Brush (";
    AppendInt(out, brush.pattern);
    *out += ',';
    AppendInt(out, brush.foreColour);
    if (!transparent) {
        *out += ',';
        AppendInt(out, brush.backColour);
    }
    *out += ")\r\n";
}

// `pairs` counts points, not doubles: 3 pairs read v[0] to v[5] and write three lines.
void AppendPairs(std::string *out, const double *v, size_t pairs) {
    for (size_t i = 0; i < pairs; ++i) {
        AppendNumber(out, v[2 * i]);
        *out += ' ';
        AppendNumber(out, v[2 * i + 1]);
        *out += "\r\n";
    }
}

} // namespace

// A whole value under 1e15 fits int64_t exactly, so the cast loses nothing. The rest goes to the
// shortest form that reads back as the same double: 0.1 is written as "0.1". NaN and infinity are
// not handled here; Encode and the parser refuse them in the values they take in.
void AppendNumber(std::string *out, double value) {
    char buffer[32];
    // Whole numbers as integers ("500000", never "5e+05"); others in their shortest form.
    auto r = value == std::trunc(value) && std::abs(value) < 1e15
                 ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value))
                 : std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, r.ptr);
}

// Builds the byte string under which StyleIndex looks a style up. It has to cover the same fields
// as operator==: a field added to one and not the other would let two different styles share an
// index. The pen goes in field by field, leaving out its `reserved` and `extra`, which the
// comparison ignores as well.
std::string ObjectStyle::Key() const {
    std::string key;
    key.reserve(64 + name.size());
    auto add = [&key](const void *p, size_t n) { key.append(static_cast<const char *>(p), n); };
    add(&shape, sizeof shape);
    add(&symbolStyle, sizeof symbolStyle);
    add(&size, sizeof size);
    add(&colour, sizeof colour);
    add(&rotation, sizeof rotation);
    add(&pen.width, sizeof pen.width);
    add(&pen.pattern, sizeof pen.pattern);
    add(&pen.colour, sizeof pen.colour);
    add(&brush, sizeof brush);
    add(&brushTransparent, sizeof brushTransparent);
    add(&flags, sizeof flags);
    add(&textBack, sizeof textBack);
    add(&anchor, sizeof anchor);
    // The length in front of the name marks where the name ends and the text begins. Without it,
    // name "ab" with text "c" would give the same key as name "a" with text "bc".
    const uint64_t nameSize = name.size();
    add(&nameSize, sizeof nameSize);
    key += name;
    key += text;
    return key;
}

// StyleIndex calls this for each object before it builds a key, so it is the short way for runs of
// equal styles. It must test the same fields Key writes.
bool ObjectStyle::operator==(const ObjectStyle &o) const {
    return shape == o.shape && symbolStyle == o.symbolStyle && size == o.size &&
           colour == o.colour && rotation == o.rotation && name == o.name &&
           pen.width == o.pen.width && pen.pattern == o.pen.pattern && pen.colour == o.pen.colour &&
           brush.pattern == o.brush.pattern && brush.foreColour == o.brush.foreColour &&
           brush.backColour == o.brush.backColour && brushTransparent == o.brushTransparent &&
           flags == o.flags && text == o.text && textBack == o.textBack && anchor == o.anchor;
}

uint32_t ObjectStore::StyleIndex(const ObjectStyle &style) {
    // Neighbouring objects often share a style, and this test spares them building a key and
    // hashing it. The bound also covers an empty store, where there is no last style to compare
    // with.
    if (lastStyle_ < styles_.size() && styles_[lastStyle_] == style)
        return lastStyle_;
    std::string key = style.Key();
    auto it = styleIndex_.find(key);
    if (it != styleIndex_.end())
        return lastStyle_ = it->second;
    // Styles are only appended here, so an index once given out stays right. The first style gets
    // 0, a different one 1, and when the first comes back the map returns 0 again.
    uint32_t index = static_cast<uint32_t>(styles_.size());
    styles_.push_back(style);
    styleIndex_.emplace(std::move(key), index);
    return lastStyle_ = index;
}

// `values` counts doubles, not points: 1000 point objects need 1000 records and 2000 values.
void ObjectStore::Reserve(size_t objects, size_t values) {
    records_.reserve(objects);
    coords_.reserve(values);
}

// Checks an object, appends its coordinates and part counts, and fills `r` to refer to them;
// placing the record is left to Add or Replace. A refusal cuts both arrays back to their length on
// entry. The style is entered at the very end, so a refused object leaves no style behind either.
bool ObjectStore::Encode(const TableObject &o, ObjectRecord *r) {
    ObjectStyle style;
    r->kind = o.kind;
    r->coord = coords_.size();
    r->part = static_cast<uint32_t>(parts_.size());
    size_t coordStart = coords_.size();
    size_t partStart = parts_.size();
    // Values may already have been appended when a later check fails, for example the first ring
    // of a region whose second ring is bad. Each refusal after this point has to return through
    // here, or those values would stay with no record referring to them.
    auto fail = [&] {
        coords_.resize(coordStart);
        parts_.resize(partStart);
        return false;
    };
    // Appends one run of points. The count, the pointer and all the numbers are checked before the
    // first value is copied.
    auto pushPairs = [&](const double *p, int32_t count) {
        if (count < 1 || !p)
            return false;
        const double *const end = p + 2 * static_cast<size_t>(count);
        if (!std::all_of(p, end, [](double v) { return Finite(v); }))
            return false;
        // The values of a large table grow into large pages: far fewer first touches.
        const size_t needed = coords_.size() + 2 * static_cast<size_t>(count);
        // Asking for at least twice the present capacity keeps growth geometric. Reserving just
        // `needed` would copy the whole array again for nearly each object added.
        if (needed > coords_.capacity())
            win::ReserveLarge(&coords_, std::max(needed, 2 * coords_.capacity()));
        coords_.insert(coords_.end(), p, end);
        return true;
    };
    auto pushValues = [&](std::initializer_list<double> values) {
        // Unlike pushPairs, this may append some values before it meets a bad one. The callers
        // answer false with fail(), which takes them off again.
        for (double v : values) {
            if (!Finite(v))
                return false;
            coords_.push_back(v);
        }
        return true;
    };
    // Key and operator== do not look at `reserved` and `extra`. Without the zeros, whatever the
    // first caller had there would stay in the style that later objects share.
    auto takePen = [&](const TablePen &pen) {
        style.pen = pen;
        style.pen.reserved = 0;
        style.pen.extra = 0;
    };

    switch (o.kind) {
    case kObjectNone:
        break;
    case kObjectPoint:
    case kObjectFontPoint:
    case kObjectCustomPoint: {
        const TablePointObject &p = o.point;
        if (!pushValues({p.x, p.y}))
            return fail();
        // A custom symbol is known by its name, so its shape number is dropped. SymbolClause
        // stores 0 as well, which lets an object added by a caller and one read from text agree
        // here.
        style.shape = o.kind == kObjectCustomPoint ? 0 : p.shape;
        style.colour = p.colour;
        style.size = p.size;
        if (o.kind != kObjectPoint) {
            if (!GoodName(p.name, sizeof p.name))
                return fail();
            style.name = p.name;
            style.symbolStyle = p.style;
        }
        if (o.kind == kObjectFontPoint) {
            if (!Finite(p.rotation))
                return fail();
            style.rotation = p.rotation;
        }
        break;
    }
    case kObjectLine:
        if (!pushValues({o.line.x1, o.line.y1, o.line.x2, o.line.y2}))
            return fail();
        takePen(o.line.pen);
        break;
    case kObjectPolyline:
        if (!pushPairs(o.polyline.points, o.polyline.count))
            return fail();
        // A single polyline records its point count as one part, so that WriteMif can print it
        // with the same loop as a multiple one.
        parts_.push_back(o.polyline.count);
        takePen(o.polyline.pen);
        style.flags = o.polyline.flags & kSmooth;
        break;
    case kObjectMultiPolyline: {
        const TableMultiPolylineObject &m = o.multiPolyline;
        if (m.sectionCount < 1 || !m.sections)
            return fail();
        for (uint16_t s = 0; s < m.sectionCount; ++s) {
            if (!pushPairs(m.sections[s].points, m.sections[s].count))
                return fail();
            parts_.push_back(m.sections[s].count);
        }
        takePen(m.pen);
        style.flags = m.flags & kSmooth;
        break;
    }
    case kObjectRegion: {
        const TableRegionObject &g = o.region;
        // The label point goes in ahead of the rings and takes values 0 and 1, so the first ring
        // starts at value 2. WriteMif and the parser count on the same layout.
        if (g.ringCount < 1 || !g.rings || !pushValues({g.labelX, g.labelY}))
            return fail();
        for (int16_t k = 0; k < g.ringCount; ++k) {
            if (!pushPairs(g.rings[k].points, g.rings[k].count))
                return fail();
            parts_.push_back(g.rings[k].count);
        }
        takePen(g.pen);
        style.brush = g.brush;
        // Reduced to 0 or 1 because Key copies the raw byte: 1 and 255 both mean transparent but
        // would otherwise give two styles. BrushClause uses the same two values.
        style.brushTransparent = g.brushTransparent ? 1 : 0;
        break;
    }
    case kObjectRectangle:
    case kObjectEllipse: {
        const TableCornerObject &c = o.corners;
        if (!pushValues({c.xmin, c.ymin, c.xmax, c.ymax}))
            return fail();
        takePen(c.pen);
        style.brush = c.brush;
        style.brushTransparent = c.brushTransparent ? 1 : 0;
        break;
    }
    case kObjectText: {
        const TableTextObject &t = o.text;
        // Written as !(height >= 0) so that NaN is refused along with negative heights, since a
        // comparison with NaN is false. The four values are stored as x, y, angle, height, the
        // order TextObject uses and WriteMif reads.
        if (!t.text || !GoodText(t.text) || t.anchor < 1 || t.anchor > 9 || !(t.height >= 0) ||
            !GoodName(t.fontName, sizeof t.fontName) ||
            !pushValues({t.x, t.y, t.angle, t.height}))
            return fail();
        style.name = t.fontName;
        style.symbolStyle = t.fontStyle;
        style.size = t.fontSize;
        style.colour = static_cast<uint32_t>(t.foreColour);
        // Any negative back colour means there is none. Folding them all to -1 keeps one style for
        // them, and WriteMif leaves the value out when it is below 0.
        style.textBack = t.backColour < 0 ? -1 : t.backColour;
        style.anchor = t.anchor;
        style.text = t.text;
        break;
    }
    default:
        return fail();
    }
    // The record keeps its number of values in 32 bits. A larger object is refused here, before
    // the cast below could cut the count short.
    if (coords_.size() - coordStart > std::numeric_limits<uint32_t>::max())
        return fail();
    r->values = static_cast<uint32_t>(coords_.size() - coordStart);
    r->partCount = static_cast<uint32_t>(parts_.size() - partStart);
    r->style = StyleIndex(style);
    return true;
}

bool ObjectStore::Add(const TableObject &object) {
    ObjectRecord r;
    if (!Encode(object, &r))
        return false;
    records_.push_back(r);
    return true;
}

// The index is tested before Encode runs, so a bad one appends nothing. The new values go at the
// end of the arrays and the old ones stay where they are, because moving them would break the
// offsets in the other records. The store therefore grows with each replacement, even by an object
// of the same size.
bool ObjectStore::Replace(size_t i, const TableObject &object) {
    ObjectRecord r;
    if (i >= records_.size() || !Encode(object, &r))
        return false;
    records_[i] = r;
    return true;
}

// Appends the text of object `i` to `out`, keeping what is already there. The caller must pass an
// index below the number of records; it is not checked here.
void ObjectStore::WriteMif(size_t i, std::string *out) const {
    const ObjectRecord &r = records_[i];
    const ObjectStyle &s = styles_[r.style];
    const double *v = Values(r);
    const int32_t *parts = Parts(r);
    switch (r.kind) {
    case kObjectPoint:
    case kObjectFontPoint:
    case kObjectCustomPoint:
        *out += "Point ";
        AppendPairs(out, v, 1);
        *out += "    Symbol (";
        // The two clause forms differ in order. A custom symbol starts with its quoted name, and
        // the others start with the shape number. SymbolClause tells them apart by that first
        // character.
        if (r.kind == kObjectCustomPoint) {
            *out += '"' + s.name + "\",";
            AppendInt(out, s.colour);
            *out += ',';
            AppendInt(out, s.size);
            *out += ',';
            AppendInt(out, s.symbolStyle);
        } else {
            AppendInt(out, s.shape);
            *out += ',';
            AppendInt(out, s.colour);
            *out += ',';
            AppendInt(out, s.size);
            if (r.kind == kObjectFontPoint) {
                *out += ",\"" + s.name + "\",";
                AppendInt(out, s.symbolStyle);
                *out += ',';
                AppendNumber(out, s.rotation);
            }
        }
        *out += ")\r\n";
        break;
    case kObjectLine:
        *out += "Line ";
        AppendNumber(out, v[0]);
        *out += ' ';
        AppendNumber(out, v[1]);
        *out += ' ';
        AppendPairs(out, v + 2, 1);
        AppendPen(out, s.pen);
        break;
    case kObjectPolyline:
    case kObjectMultiPolyline: {
        *out += "Pline ";
        if (r.kind == kObjectMultiPolyline) {
            *out += "Multiple ";
            AppendInt(out, r.partCount);
            *out += "\r\n";
        }
        // `at` counts doubles, two per point. With sections of 3 and 2 points, the first is
        // printed from v[0] and the second from v[6].
        size_t at = 0;
        for (uint32_t k = 0; k < r.partCount; ++k) {
            if (r.kind == kObjectMultiPolyline)
                *out += "  ";
            AppendInt(out, parts[k]);
            *out += "\r\n";
            AppendPairs(out, v + at, static_cast<size_t>(parts[k]));
            at += 2 * static_cast<size_t>(parts[k]);
        }
        AppendPen(out, s.pen);
        if (s.flags & kSmooth)
            *out += "    Smooth\r\n";
        break;
    }
    case kObjectRegion: {
        *out += "Region ";
        AppendInt(out, r.partCount);
        *out += "\r\n";
        // Values 0 and 1 are the label point, printed last as the Center clause, so the rings
        // start at 2.
        size_t at = 2;
        for (uint32_t k = 0; k < r.partCount; ++k) {
            *out += "  ";
            AppendInt(out, parts[k]);
            *out += "\r\n";
            AppendPairs(out, v + at, static_cast<size_t>(parts[k]));
            at += 2 * static_cast<size_t>(parts[k]);
        }
        AppendPen(out, s.pen);
        AppendBrush(out, s.brush, s.brushTransparent != 0);
        *out += "    Center ";
        AppendPairs(out, v, 1);
        break;
    }
    case kObjectRectangle:
    case kObjectEllipse:
        *out += r.kind == kObjectRectangle ? "Rect " : "Ellipse ";
        AppendNumber(out, v[0]);
        *out += ' ';
        AppendNumber(out, v[1]);
        *out += ' ';
        AppendPairs(out, v + 2, 1);
        AppendPen(out, s.pen);
        AppendBrush(out, s.brush, s.brushTransparent != 0);
        break;
    case kObjectText:
        // The box runs from the anchor point up by the letters' height.
        *out += "Text \"";
        // A quote inside the text is doubled, so 5" becomes 5"" and does not end the string early.
        // QuotedText undoes this.
        for (char c : s.text) {
            if (c == '"')
                *out += '"';
            *out += c;
        }
        *out += "\"\r\n    ";
        AppendNumber(out, v[0]);
        *out += ' ';
        AppendNumber(out, v[1]);
        *out += ' ';
        // The second corner repeats x and adds the height to y. An object at y 10 with height 2.5
        // is written with 10 and 12.5, and TextObject gets 2.5 back from their difference.
        AppendNumber(out, v[0]);
        *out += ' ';
        AppendNumber(out, v[1] + v[3]);
        *out += "\r\n    Font (\"" + s.name + "\",";
        AppendInt(out, s.symbolStyle);
        *out += ',';
        AppendInt(out, s.size);
        *out += ',';
        // The colour is held unsigned but may have come from a negative number. The cast brings
        // the sign back: 4294967295 is written as -1.
        AppendInt(out, static_cast<int32_t>(s.colour));
        if (s.textBack >= 0) {
            *out += ',';
            AppendInt(out, s.textBack);
        }
        *out += ")\r\n    Angle ";
        AppendNumber(out, v[2]);
        *out += "\r\n    Anchor ";
        AppendInt(out, s.anchor);
        *out += "\r\n";
        break;
    default:
        *out += "none\r\n";
        break;
    }
}

// Reads the objects part of a .map as a stream of tokens; line ends carry no meaning.
class MifParser {
public:
    // Keeps a view of the text and a plain pointer to the store, and owns neither, so both must
    // outlive the parser. Objects are appended to whatever the store already holds.
    MifParser(std::string_view text, ObjectStore *store) : text_(text), store_(store) {}

    // Reads objects until the text runs out. Text that is empty or all blanks is valid and adds
    // nothing. The usual written point is tried first; anything else goes through Object, whose
    // result is passed on in `code` when it is not kTableOk.
    bool Run(int32_t *code) {
        for (;;) {
            SkipSpace();
            if (pos_ >= text_.size())
                return true;
            if (WrittenPoint())
                continue;
            const size_t start = pos_;
            std::string_view word;
            if (!Word(&word))
                return Fail(code);
            int32_t result = Object(word);
            if (result != kTableOk) {
                *code = result;
                return false;
            }
            // A written point is read from bytes that cannot be NUL; other objects are
            // looked at for one here.
            if (std::memchr(text_.data() + start, '\0', pos_ - start))
                return Fail(code);
        }
    }

private:
    bool Fail(int32_t *code) {
        *code = kTableDamagedMap;
        return false;
    }

    // ' ', '\t', '\r', '\n', '\v' or '\f', the blanks between tokens.
    static bool IsSpace(char c) {
        constexpr uint64_t kSpaces = uint64_t{1} << ' ' | uint64_t{1} << '\t' |
                                     uint64_t{1} << '\r' | uint64_t{1} << '\n' |
                                     uint64_t{1} << '\v' | uint64_t{1} << '\f';
        const auto u = static_cast<unsigned char>(c);
        // Each blank has its bit in the mask, a space being bit 32. The test against ' ' comes
        // first because it holds the shift to 32 at most; shifting a 64-bit value by 64 or more is
        // undefined.
        return u <= ' ' && (kSpaces >> u & 1) != 0;
    }

    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_]))
            ++pos_;
    }

    // Finds the next word but leaves pos_ in front of it. The clause loops depend on this: a word
    // that is no clause of the present object stays there, and Run reads it as the start of the
    // next one.
    bool PeekWord(std::string_view *word) {
        SkipSpace();
        size_t p = pos_;
        while (p < text_.size() && ((text_[p] >= 'a' && text_[p] <= 'z') ||
                                    (text_[p] >= 'A' && text_[p] <= 'Z') || text_[p] == '_'))
            ++p;
        if (p == pos_)
            return false;
        *word = text_.substr(pos_, p - pos_);
        return true;
    }

    bool Word(std::string_view *word) {
        if (!PeekWord(word))
            return false;
        pos_ += word->size();
        return true;
    }

    bool Number(double *value) {
        SkipSpace();
        size_t p = pos_;
        // A leading '+' is stepped over by hand because std::from_chars does not accept one.
        if (p < text_.size() && text_[p] == '+')
            ++p;
        const char *stop = nullptr;
        if (!PlainDecimal(text_.data() + p, text_.data() + text_.size(), value, &stop)) {
            // Takes what PlainDecimal did not read, such as a number with an exponent. A value out
            // of range, like 1e999, comes back as an error and is refused, as are "inf" and "nan".
            auto r = std::from_chars(text_.data() + p, text_.data() + text_.size(), *value);
            if (r.ec != std::errc() || !std::isfinite(*value))
                return false;
            stop = r.ptr;
        }
        size_t end = static_cast<size_t>(stop - text_.data());
        // A number must end at a separator, never run into a word.
        if (end < text_.size()) {
            // Refuses 12abc or 1.2.3, while a comma, a closing bracket or a blank may follow
            // directly. pos_ moves only after this test, so a failed read takes no part of the
            // number.
            char c = text_[end];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '"' ||
                c == '.')
                return false;
        }
        pos_ = end;
        return true;
    }

    bool Integer(int64_t low, int64_t high, int64_t *value) {
        // Most whole numbers are plain digits: read them without the floating-point path.
        SkipSpace();
        size_t p = pos_;
        bool negative = p < text_.size() && text_[p] == '-';
        if (negative || (p < text_.size() && text_[p] == '+'))
            ++p;
        size_t digits = p;
        int64_t n = 0;
        // Eighteen digits stay below 10^18, so `n` cannot overflow. A longer run stops on a digit,
        // fails the separator test below and goes to Number instead.
        while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9' && p - digits < 18)
            n = n * 10 + (text_[p++] - '0');
        if (p > digits &&
            (p >= text_.size() || text_[p] == ' ' || text_[p] == ',' || text_[p] == ')' ||
             text_[p] == '\r' || text_[p] == '\n' || text_[p] == '\t')) {
            n = negative ? -n : n;
            if (n < low || n > high)
                return false;
            pos_ = p;
            *value = n;
            return true;
        }
        // pos_ has passed only blanks so far, so Number reads the same token again from its start.
        // This is how 1e3 or 12.0 is accepted as a whole number, while 12.5 is refused.
        double v = 0;
        if (!Number(&v) || v != std::trunc(v) || v < static_cast<double>(low) ||
            v > static_cast<double>(high))
            return false;
        *value = static_cast<int64_t>(v);
        return true;
    }

    // Takes the character if it is next and otherwise passes only blanks, so a call may also be
    // used to ask whether an optional value follows.
    bool Sign(char c) {
        SkipSpace();
        if (pos_ >= text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

    bool Quoted(std::string *out) {
        SkipSpace();
        if (pos_ >= text_.size() || text_[pos_] != '"')
            return false;
        size_t end = text_.find('"', pos_ + 1);
        if (end == std::string_view::npos)
            return false;
        out->assign(text_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = end + 1;
        // The size passed includes the string's own terminator, which GoodName has to find. It
        // stops at the first NUL, so one inside the quotes is left for the search in Run to catch.
        return GoodName(out->c_str(), out->size() + 1);
    }

    // Values go in as they are read and no room is reserved from `count`, which comes from the
    // text. A file that claims two billion points but holds three fails at the missing number
    // without a huge allocation.
    bool Pairs(int64_t count) {
        for (int64_t i = 0; i < 2 * count; ++i) {
            double v = 0;
            if (!Number(&v))
                return false;
            store_->coords_.push_back(v);
        }
        return true;
    }

    // Reads a number of parts, then for each its point count and points. With `label`, two zeros
    // first hold the place of a region's label point, which Object fills in once the clauses are
    // read. The limits its callers pass, 65535 and 32767, are the largest values of the 16-bit
    // counters Encode uses for sections and rings.
    bool Parts(int64_t maxParts, bool label) {
        int64_t parts = 0;
        if (!Integer(1, maxParts, &parts))
            return false;
        if (label) {
            store_->coords_.push_back(0);
            store_->coords_.push_back(0);
        }
        for (int64_t k = 0; k < parts; ++k) {
            int64_t n = 0;
            if (!Integer(1, INT32_MAX, &n) || !Pairs(n))
                return false;
            store_->parts_.push_back(static_cast<int32_t>(n));
        }
        return true;
    }

    // Reads `count` numbers with commas between them. Signed and unsigned spellings of 32 bits are
    // both accepted and give the same bits: 4294967295 and -1 each store -1, and a caller that
    // casts to uint32_t gets 4294967295 from either.
    bool IntArgs(int32_t *values, int count) {
        for (int i = 0; i < count; ++i) {
            int64_t v = 0;
            if ((i > 0 && !Sign(',')) || !Integer(INT32_MIN, UINT32_MAX, &v))
                return false;
            values[i] = static_cast<int32_t>(static_cast<uint32_t>(v));
        }
        return true;
    }

    bool PenClause(TablePen *pen) {
        int32_t v[3];
        // The width is checked because it is stored in 16 bits; pattern and colour keep their full
        // 32.
        if (!Sign('(') || !IntArgs(v, 3) || !Sign(')') || v[0] < 0 || v[0] > 65535)
            return false;
        *pen = {static_cast<uint16_t>(v[0]), 0, v[1], 0, v[2]};
        return true;
    }

    // (2,255) gives a transparent brush with the preset back colour 16777215, while (2,255,0)
    // gives an opaque one with back colour 0.
    bool BrushClause(TableBrush *brush, uint8_t *transparent) {
        int32_t v[3] = {0, 0, 16777215};
        if (!Sign('(') || !IntArgs(v, 2))
            return false;
        *transparent = 1;
        if (Sign(',')) {
            if (!IntArgs(v + 2, 1))
                return false;
            *transparent = 0;
        }
        if (!Sign(')'))
            return false;
        *brush = {v[0], v[1], v[2]};
        return true;
    }

    // Reads one of three forms and reports through `kind` which it was: a name first is a custom
    // symbol, three numbers alone a plain one, and three numbers followed by a font name, style
    // and rotation a font symbol.
    bool SymbolClause(uint8_t *kind, ObjectStyle *s) {
        if (!Sign('('))
            return false;
        int32_t v[3];
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == '"') {
            // ("file", colour, size, style): a bitmap symbol
            if (!Quoted(&s->name) || !Sign(',') || !IntArgs(v, 3) || !Sign(')'))
                return false;
            *kind = kObjectCustomPoint;
            s->shape = 0;
            s->colour = static_cast<uint32_t>(v[0]);
            s->size = static_cast<uint16_t>(v[1]);
            s->symbolStyle = static_cast<uint16_t>(v[2]);
            return true;
        }
        if (!IntArgs(v, 3))
            return false;
        s->shape = static_cast<uint16_t>(v[0]);
        s->colour = static_cast<uint32_t>(v[1]);
        s->size = static_cast<uint16_t>(v[2]);
        *kind = kObjectPoint;
        if (Sign(',')) {
            // (shape, colour, size, "font", style, rotation): a font symbol
            int32_t style = 0;
            if (!Quoted(&s->name) || !Sign(',') || !IntArgs(&style, 1) || !Sign(',') ||
                !Number(&s->rotation))
                return false;
            s->symbolStyle = static_cast<uint16_t>(style);
            *kind = kObjectFontPoint;
        }
        return Sign(')');
    }

    // Digits up to `close`: one value of a symbol clause written without spaces or signs.
    bool PlainArg(char close, uint32_t *value) {
        size_t p = pos_;
        uint32_t n = 0;
        // Nine digits at most keep `n` within 999999999, which fits 32 bits. A longer number, a
        // sign or a blank fails here and is left to the general reading.
        while (p < text_.size() && p - pos_ < 9 && text_[p] >= '0' && text_[p] <= '9')
            n = n * 10 + static_cast<uint32_t>(text_[p++] - '0');
        if (p == pos_ || p >= text_.size() || text_[p] != close)
            return false;
        pos_ = p + 1;
        *value = n;
        return true;
    }

    // The common point, "Point x y Symbol (shape,colour,size)" with nothing after it, read
    // with less work; false, with nothing taken, for any other form, which Object then reads.
    bool PlainPoint() {
        // Nothing is put in the store until the whole form has matched, so going back only means
        // resetting pos_. It returns to just after the word "Point", where Object carries on.
        const size_t start = pos_;
        double x = 0, y = 0;
        uint32_t shape = 0, colour = 0, size = 0;
        std::string_view clause;
        bool ok = Number(&x) && Number(&y) && PeekWord(&clause) && Lower(clause, "symbol");
        if (ok) {
            pos_ += clause.size();
            ok = Sign('(');
        }
        // A second Symbol clause would replace the first, so its presence sends the point to the
        // loop in Object. Any other word belongs to the next object and stays unread.
        ok = ok && PlainArg(',', &shape) && PlainArg(',', &colour) && PlainArg(')', &size) &&
             !(PeekWord(&clause) && Lower(clause, "symbol"));
        if (!ok) {
            pos_ = start;
            return false;
        }
        AddPlainPoint(x, y, shape, colour, size);
        return true;
    }

    // Digits up to `close` from *p, as PlainArg reads them.
    static bool QuickArg(const char *&p, const char *end, char close, uint32_t *value) {
        const char *first = p;
        uint32_t n = 0;
        while (p < end && p - first < 9 && static_cast<unsigned>(*p - '0') < 10)
            n = n * 10 + static_cast<uint32_t>(*p++ - '0');
        if (p == first || p >= end || *p != close)
            return false;
        ++p;
        *value = n;
        return true;
    }

    // The values of a written point's symbol, "a,b,c)", with their text: rows in a row mostly
    // share it, and the same bytes read the same.
    struct LastSymbol {
        // The stored text is shorter than 16 bytes and ends with the closing bracket, so equal
        // bytes fix all three values. "35,0,12)" is kept with length 8.
        char text[16] = {};
        size_t length = 0; // none kept yet
        uint32_t values[3];
    };

    bool SameAsLastSymbol(const char *p, const char *end) const {
        const size_t n = lastSymbol_.length;
        // The comparison loads 16 bytes whatever the kept length is, so near the end of the text
        // it must not run. The symbol is then read digit by digit.
        if (n == 0 || static_cast<size_t>(end - p) < sizeof lastSymbol_.text)
            return false;
#if defined(__SSE2__)
        const __m128i same =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(lastSymbol_.text)));
        // One bit for each byte that counts: a length of 8 gives 0xFF, and what follows the clause
        // is ignored. The length is at most 15, so the shift stays in range.
        const unsigned wanted = (1u << n) - 1;
        return (static_cast<unsigned>(_mm_movemask_epi8(same)) & wanted) == wanted;
#else
        return std::memcmp(p, lastSymbol_.text, n) == 0;
#endif
    }

    void KeepSymbol(const char *first, const char *last, uint32_t shape, uint32_t colour,
                    uint32_t size) {
        const size_t n = static_cast<size_t>(last - first);
        // A clause of 16 bytes or more is not kept, and the earlier one stays in place. It still
        // matches its own text, so later points may go on using it.
        if (n >= sizeof lastSymbol_.text)
            return;
        std::memcpy(lastSymbol_.text, first, n);
        lastSymbol_.length = n;
        lastSymbol_.values[0] = shape;
        lastSymbol_.values[1] = colour;
        lastSymbol_.values[2] = size;
    }

    // A point exactly as this library writes it, "Point x y" CR LF "    Symbol (a,b,c)" with
    // plain decimals and no further Symbol clause, read in one go to what PlainPoint gives
    // for it; false, with nothing taken, for any other text.
    bool WrittenPoint() {
        static constexpr char kPoint[] = "Point ";
        static constexpr char kSymbol[] = "\r\n    Symbol (";
        const char *p = text_.data() + pos_;
        const char *end = text_.data() + text_.size();
        // Compared byte for byte, case and spacing included. Text in another style fails here or
        // at the Symbol part, and costs little before Object takes over.
        if (end - p < 6 || std::memcmp(p, kPoint, 6) != 0)
            return false;
        p += 6;
        double x = 0, y = 0;
        const char *stop = nullptr;
        // Tries both coordinates in one call and falls back to reading them one at a time, with
        // exactly one space between. pos_ is not moved before the end, so each return of false
        // leaves the reading position as it was.
        if (!ReadPointPair(p, end, &x, &y, &stop)) {
            if (!PlainDecimal(p, end, &x, &stop) || stop >= end || *stop != ' ')
                return false;
            p = stop + 1;
            if (!PlainDecimal(p, end, &y, &stop))
                return false;
        }
        p = stop;
        if (end - p < 14 || std::memcmp(p, kSymbol, 14) != 0)
            return false;
        p += 14;
        uint32_t shape = 0, colour = 0, size = 0;
        if (SameAsLastSymbol(p, end)) {
            shape = lastSymbol_.values[0];
            colour = lastSymbol_.values[1];
            size = lastSymbol_.values[2];
            p += lastSymbol_.length;
        } else {
            const char *first = p;
            if (!QuickArg(p, end, ',', &shape) || !QuickArg(p, end, ',', &colour) ||
                !QuickArg(p, end, ')', &size))
                return false;
            // Kept even if the test below then gives the point up: the values belong to these
            // bytes whatever comes after them.
            KeepSymbol(first, p, shape, colour, size);
        }
        // Whatever follows must not be another Symbol clause (it would replace this one): a
        // word starting with S is left to the general reading.
        const char *q = p;
        while (q < end && IsSpace(*q))
            ++q;
        if (q < end && (*q == 's' || *q == 'S'))
            return false;
        // The blanks after the clause are the ones SkipSpace would pass next.
        pos_ = static_cast<size_t>(q - text_.data());
        AddPlainPoint(x, y, shape, colour, size);
        return true;
    }

    // Stores a point whose three symbol values are known. Both short readings end here, so their
    // records come out alike.
    void AddPlainPoint(double x, double y, uint32_t shape, uint32_t colour, uint32_t size) {
        ObjectStore &store = *store_;
        ObjectRecord r;
        r.kind = kObjectPoint;
        r.coord = store.coords_.size();
        r.part = static_cast<uint32_t>(store.parts_.size());
        r.values = 2;
        r.partCount = 0;
        store.coords_.push_back(x);
        store.coords_.push_back(y);
        // Rows in a row mostly share their style: the one the last plain point took is kept
        // with its three values. A style's index never changes, so it stays right whatever
        // was read in between.
        const uint64_t key = static_cast<uint16_t>(shape) |
                             uint64_t{static_cast<uint16_t>(size)} << 16 | uint64_t{colour} << 32;
        // UINT32_MAX marks that no plain style is known yet. The key packs shape into the low 16
        // bits, size above it and colour in the upper half: shape 35, size 12 and colour 0 give
        // 786467. Shape and size are cut to 16 bits as in the style, so equal keys mean equal
        // styles.
        if (store.plainStyle_ != UINT32_MAX && key == store.plainStyleKey_) {
            r.style = store.plainStyle_;
        } else {
            ObjectStyle style;
            style.shape = static_cast<uint16_t>(shape);
            style.colour = colour;
            style.size = static_cast<uint16_t>(size);
            // No pen is printed for a point, but Object sets the default one on its points too.
            // Without it the same point would get a different style depending on which way it was
            // read.
            style.pen = kDefaultPen;
            r.style = store.StyleIndex(style);
            store.plainStyleKey_ = key;
            store.plainStyle_ = r.style;
        }
        store.records_.push_back(r);
    }

    // Reads one object whose first word has been taken, and adds its record last. The keyword
    // decides the kind, the numbers that must follow and, through the flags, which clauses are
    // allowed. Clauses may come in any order, and a repeated one replaces the earlier. Kinds that
    // are known but not handled return kTableUnsupportedContent, and an unknown word returns
    // kTableDamagedMap.
    int32_t Object(std::string_view word) {
        if (word.size() == 5 && Lower(word, "point") && PlainPoint())
            return kTableOk;
        ObjectRecord r;
        ObjectStyle style;
        // Taken before any number is read, because the functions called below append straight to
        // the store. The counts at the end are worked out from these two starting points.
        r.coord = store_->coords_.size();
        r.part = static_cast<uint32_t>(store_->parts_.size());
        bool ok = true;
        bool point = false, pen = false, brush = false, smooth = false, center = false;
        if (Lower(word, "none")) {
            r.kind = kObjectNone;
        } else if (Lower(word, "point")) {
            r.kind = kObjectPoint;
            style.shape = kDefaultSymbolShape;
            style.size = kDefaultSymbolSize;
            ok = Pairs(1);
            point = true;
        } else if (Lower(word, "line")) {
            r.kind = kObjectLine;
            ok = Pairs(2);
            pen = true;
        } else if (Lower(word, "pline")) {
            std::string_view next;
            if (PeekWord(&next) && Lower(next, "multiple")) {
                pos_ += next.size();
                r.kind = kObjectMultiPolyline;
                ok = Parts(65535, false);
            } else {
                r.kind = kObjectPolyline;
                int64_t n = 0;
                ok = Integer(1, INT32_MAX, &n) && Pairs(n);
                if (ok)
                    store_->parts_.push_back(static_cast<int32_t>(n));
            }
            pen = smooth = true;
        } else if (Lower(word, "region")) {
            r.kind = kObjectRegion;
            ok = Parts(32767, true);
            pen = brush = center = true;
        } else if (Lower(word, "rect") || Lower(word, "ellipse")) {
            r.kind = Lower(word, "rect") ? kObjectRectangle : kObjectEllipse;
            ok = Pairs(2);
            pen = brush = true;
        } else if (Lower(word, "text")) {
            return TextObject();
        } else if (Lower(word, "arc") || Lower(word, "roundrect") ||
                   Lower(word, "multipoint") || Lower(word, "collection")) {
            return kTableUnsupportedContent;
        } else {
            return kTableDamagedMap;
        }
        if (!ok)
            return kTableDamagedMap;
        // Set before the clauses are read, so that a Pen or Brush clause overrides the default.
        if (r.kind != kObjectNone) {
            style.pen = kDefaultPen;
            if (brush)
                style.brush = kDefaultBrush;
        }

        bool haveCenter = false;
        std::string_view clause;
        while (PeekWord(&clause)) {
            if (point && Lower(clause, "symbol")) {
                pos_ += clause.size();
                uint8_t kind = kObjectPoint;
                if (!SymbolClause(&kind, &style))
                    return kTableDamagedMap;
                // A point is only known to be plain, font or custom once its symbol has been read.
                r.kind = kind;
            } else if (pen && Lower(clause, "pen")) {
                pos_ += clause.size();
                if (!PenClause(&style.pen))
                    return kTableDamagedMap;
            } else if (brush && Lower(clause, "brush")) {
                pos_ += clause.size();
                if (!BrushClause(&style.brush, &style.brushTransparent))
                    return kTableDamagedMap;
            } else if (smooth && Lower(clause, "smooth")) {
                pos_ += clause.size();
                style.flags |= kSmooth;
            } else if (center && Lower(clause, "center")) {
                pos_ += clause.size();
                double x = 0, y = 0;
                if (!Number(&x) || !Number(&y))
                    return kTableDamagedMap;
                // Overwrites the two places Parts left at the front. They are reached by index,
                // since the array may have moved while the rings were appended.
                store_->coords_[r.coord] = x;
                store_->coords_[r.coord + 1] = y;
                haveCenter = true;
            } else {
                break; // the next object
            }
        }
        if (r.kind == kObjectRegion && !haveCenter) {
            // A region without its label point is labelled at the middle of its first ring.
            const double *v = store_->coords_.data() + r.coord + 2;
            int32_t n = store_->parts_[r.part];
            double x0 = v[0], x1 = v[0], y0 = v[1], y1 = v[1];
            for (int32_t i = 1; i < n; ++i) {
                x0 = std::min(x0, v[2 * i]);
                x1 = std::max(x1, v[2 * i]);
                y0 = std::min(y0, v[2 * i + 1]);
                y1 = std::max(y1, v[2 * i + 1]);
            }
            store_->coords_[r.coord] = (x0 + x1) / 2;
            store_->coords_[r.coord + 1] = (y0 + y1) / 2;
        }
        if (store_->coords_.size() - r.coord > std::numeric_limits<uint32_t>::max())
            return kTableDamagedMap;
        r.values = static_cast<uint32_t>(store_->coords_.size() - r.coord);
        r.partCount = static_cast<uint32_t>(store_->parts_.size() - r.part);
        r.style = store_->StyleIndex(style);
        store_->records_.push_back(r);
        return kTableOk;
    }

    // A quoted text whose quotes are doubled.
    bool QuotedText(std::string *out) {
        SkipSpace();
        if (pos_ >= text_.size() || text_[pos_] != '"')
            return false;
        out->clear();
        // Two quotes in a row stand for one and the reading goes on; a single one ends the string.
        // If the text runs out first, the result is false and pos_ still stands at the opening
        // quote.
        for (size_t p = pos_ + 1; p < text_.size(); ++p) {
            if (text_[p] == '"') {
                if (p + 1 < text_.size() && text_[p + 1] == '"') {
                    *out += '"';
                    ++p;
                    continue;
                }
                pos_ = p + 1;
                // This check stops at the first NUL; the search in Run covers the rest of the
                // string. A line break is a control character, so a text that spans lines is
                // refused.
                return GoodText(out->c_str());
            }
            *out += text_[p];
        }
        return false;
    }

    // "Text "s" x1 y1 x2 y2" with Font, Angle and Anchor clauses: the anchor point is the
    // box's first corner, the letters' height its height.
    int32_t TextObject() {
        ObjectRecord r;
        ObjectStyle style;
        r.kind = kObjectText;
        r.coord = store_->coords_.size();
        r.part = static_cast<uint32_t>(store_->parts_.size());
        double box[4];
        if (!QuotedText(&style.text))
            return kTableDamagedMap;
        // All four corner values must be there, though the second x is not kept.
        for (double &v : box)
            if (!Number(&v))
                return kTableDamagedMap;
        // Used when there is no Font or Anchor clause. A clause replaces them, and the angle stays
        // 0 without an Angle clause.
        style.name = "Arial";
        style.size = 9;
        style.anchor = 5;
        double angle = 0;
        std::string_view clause;
        while (PeekWord(&clause)) {
            if (Lower(clause, "font")) {
                pos_ += clause.size();
                int32_t v[3];
                if (!Sign('(') || !Quoted(&style.name) || !Sign(',') || !IntArgs(v, 3))
                    return kTableDamagedMap;
                style.symbolStyle = static_cast<uint16_t>(v[0]);
                style.size = static_cast<uint16_t>(v[1]);
                style.colour = static_cast<uint32_t>(v[2]);
                // The back colour is optional. If the comma is there, a number has to follow it.
                if (Sign(',') && !IntArgs(&style.textBack, 1))
                    return kTableDamagedMap;
                if (!Sign(')'))
                    return kTableDamagedMap;
            } else if (Lower(clause, "angle")) {
                pos_ += clause.size();
                if (!Number(&angle))
                    return kTableDamagedMap;
            } else if (Lower(clause, "anchor")) {
                pos_ += clause.size();
                int64_t a = 0;
                if (!Integer(1, 9, &a))
                    return kTableDamagedMap;
                style.anchor = static_cast<uint16_t>(a);
            } else {
                break; // the next object
            }
        }
        // Appended only now that the clauses are read, in the order x, y, angle, height that
        // Encode also stores. The absolute value accepts the box with either corner higher: y
        // values 10 and 12.5, or 12.5 and 10, both give height 2.5.
        for (double v : {box[0], box[1], angle, std::fabs(box[3] - box[1])})
            store_->coords_.push_back(v);
        r.values = 4;
        r.partCount = 0;
        r.style = store_->StyleIndex(style);
        store_->records_.push_back(r);
        return kTableOk;
    }

    std::string_view text_;
    size_t pos_ = 0;
    ObjectStore *store_;
    LastSymbol lastSymbol_;
};

namespace {

// Includes the kinds that Object refuses as unsupported, since they begin an object just as well.
// A new keyword in Object belongs here too, or large files would never be cut at its lines.
bool IsObjectKeyword(std::string_view word) {
    for (const char *k : {"none", "point", "line", "pline", "region", "rect", "ellipse", "arc",
                          "text", "roundrect", "multipoint", "collection"}) {
        if (Lower(word, k))
            return true;
    }
    return false;
}

// The start of the first line at or after `from` whose first word begins an object. In a
// .map that parses, every such line begins an object, so pieces cut there parse alike.
size_t NextObjectLine(std::string_view text, size_t from) {
    size_t p = from;
    while (p < text.size()) {
        // The search first moves past a newline, so a `from` that falls inside a word or number is
        // not mistaken for the start of a line. Without any further object line the result is the
        // text's length, which ParseMif takes as no cut.
        size_t eol = text.find('\n', p);
        if (eol == std::string_view::npos)
            return text.size();
        p = eol + 1;
        size_t q = p;
        while (q < text.size() && (text[q] == ' ' || text[q] == '\t'))
            ++q;
        size_t e = q;
        while (e < text.size() &&
               ((text[e] >= 'a' && text[e] <= 'z') || (text[e] >= 'A' && text[e] <= 'Z')))
            ++e;
        if (e > q && IsObjectKeyword(text.substr(q, e - q)))
            return p;
    }
    return text.size();
}

} // namespace

// Appends another store's objects after this one's. Offsets move up by what is already here: with
// 100 values present, a record at 6 goes to 106. Style indices mean something only within their
// own store, so they are translated.
void ObjectStore::Absorb(const ObjectStore &piece) {
    uint64_t coordBase = coords_.size();
    uint32_t partBase = static_cast<uint32_t>(parts_.size());
    coords_.insert(coords_.end(), piece.coords_.begin(), piece.coords_.end());
    parts_.insert(parts_.end(), piece.parts_.begin(), piece.parts_.end());
    // Maps each style index of the piece to one here. StyleIndex finds styles that are already
    // present, so a style used in several pieces ends up once.
    std::vector<uint32_t> styles(piece.styles_.size());
    for (size_t i = 0; i < piece.styles_.size(); ++i)
        styles[i] = StyleIndex(piece.styles_[i]);
    for (ObjectRecord r : piece.records_) {
        r.coord += coordBase;
        r.part += partBase;
        r.style = styles[r.style];
        records_.push_back(r);
    }
}

bool ObjectStore::ParseMif(std::string_view text, int32_t *code) {
    // Large files are read in pieces on several threads; the pieces join in file order.
    // The thread count follows the processors this process may run on: on one, the text is
    // read straight into the store, with nothing to join.
    constexpr size_t kPieceBytes = 4 << 20;
    size_t threads = std::min<size_t>(win::RowThreads(), 8);
    // Gives each thread about 4 MiB or more of text: under 4 MiB one thread is used, and 10 MiB
    // allows at most three.
    threads = std::min(threads, text.size() / kPieceBytes + 1);
    if (threads < 2) {
        try {
            if (records_.empty() && text.size() >= kPieceBytes) {
                // Room for one object per 40 bytes of text, and two values for each, hence a
                // twentieth. At 4 MiB that is 104857 records and 209715 values. It is only an
                // estimate, and the arrays still grow past it when needed.
                win::ReserveLarge(&records_, text.size() / 40);
                win::ReserveLarge(&coords_, text.size() / 20);
            }
            MifParser parser(text, this);
            return parser.Run(code);
        } catch (const std::bad_alloc &) {
            *code = kTableOutOfMemory;
            return false;
        }
    }
    std::vector<size_t> starts = {0};
    for (size_t i = 1; i < threads; ++i) {
        // Aims at evenly spaced places and moves each on to the next object line. An object longer
        // than a piece can push a cut past the next target, so the search never begins before the
        // last cut. Cuts that reach the end are dropped, which can leave fewer pieces than
        // threads.
        size_t s = NextObjectLine(text, std::max(starts.back(), text.size() * i / threads));
        if (s < text.size() && s > starts.back())
            starts.push_back(s);
    }
    starts.push_back(text.size());
    size_t n = starts.size() - 1;
    std::vector<ObjectStore> pieces(n);
    std::vector<int32_t> codes(n, kTableOk);
    // One char per piece, because the threads write their results at the same time.
    // std::vector<bool> packs its flags into shared words, and those writes would race.
    std::vector<char> ok(n, 0);
    auto parse = [&](size_t i) {
        // Caught inside the worker: an exception that leaves a thread's function ends the process.
        try {
            // Room for what a piece of point objects holds, so that its arrays seldom move.
            const size_t bytes = starts[i + 1] - starts[i];
            win::ReserveLarge(&pieces[i].records_, bytes / 40);
            win::ReserveLarge(&pieces[i].coords_, bytes / 20);
            MifParser parser(text.substr(starts[i], starts[i + 1] - starts[i]), &pieces[i]);
            ok[i] = parser.Run(&codes[i]);
        } catch (const std::bad_alloc &) {
            codes[i] = kTableOutOfMemory;
        }
    };
    std::vector<std::thread> workers;
    for (size_t i = 1; i < n; ++i)
        workers.emplace_back(parse, i);
    // The calling thread reads the first piece itself, so one thread fewer is started than there
    // are pieces.
    parse(0);
    for (std::thread &t : workers)
        t.join();
    // Nothing is joined until each piece has parsed. Going through them in file order reports the
    // failure nearest the start of the text, whichever thread finished first.
    for (size_t i = 0; i < n; ++i) {
        if (!ok[i]) {
            *code = codes[i];
            return false;
        }
    }
    // Room for every piece at once: the records and values of a large map are copied once.
    size_t records = 0, values = 0, parts = 0;
    for (const ObjectStore &piece : pieces) {
        records += piece.records_.size();
        values += piece.coords_.size();
        parts += piece.parts_.size();
    }
    win::ReserveLarge(&records_, records_.size() + records);
    win::ReserveLarge(&coords_, coords_.size() + values);
    win::ReserveLarge(&parts_, parts_.size() + parts);
    for (ObjectStore &piece : pieces) {
        // The order of these calls is the order of the objects in the file, so it must follow
        // `starts`. Each piece is emptied as soon as it is copied, so that the memory of the
        // pieces shrinks while the joined store fills.
        Absorb(piece);
        piece = ObjectStore();
    }
    return true;
}

} // namespace ovtables
