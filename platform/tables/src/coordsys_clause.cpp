/*
 * Turns a coordinate-system clause into a CoordStruct and back. The parser moves one cursor
 * through the text: the matching helpers advance it only when they succeed, and the number
 * scanners hand back the position where they stopped. Datum values and the completion of a
 * projected record come from the caller's ClauseServices. The writer goes the other way through
 * BuildClause, which finds a number for the datum block and prints values with FormatReal.
 * ParameterCount and the units table serve both directions, so a change there alters reading and
 * writing alike.
 */
#include "coordsys_clause.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ovwin/crt.h"
#include "ovwin/message_box.h"

namespace ovcrs {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

const char *SkipSpace(const char *p) {
    while (IsSpace(*p))
        ++p;
    return p;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Matches a keyword after white space; it must end at white space or the end of the text.
bool MatchKeyword(const char *&p, const char *keyword) {
    const char *q = SkipSpace(p);
    size_t n = std::strlen(keyword);
    for (size_t i = 0; i < n; ++i) {
        // The zero is tested before the next index is tried, so a text shorter than the keyword is
        // not read beyond its end.
        if (q[i] == '\0' || Lower(q[i]) != Lower(keyword[i]))
            return false;
    }
    // Units therefore needs white space before its opening quote, and "Earthly" is not taken for
    // Earth.
    if (q[n] != '\0' && !IsSpace(q[n]))
        return false;
    // p moves only after a full match, so ParseCoordClause can try NonEarth and then Earth at the
    // same place.
    p = q + n;
    return true;
}

bool MatchSign(const char *&p, char sign) {
    const char *q = SkipSpace(p);
    if (*q != sign)
        return false;
    p = q + 1;
    return true;
}

// Skips the one character that follows a number in the custom datum fields.
void SkipOne(const char *&p) {
    // At the end of the text p stays on the zero, so a clause that breaks off among its datum
    // values reads 0 for the rest.
    if (*p != '\0')
        ++p;
}

struct UnitsKeywordEntry {
    int32_t code;
    const char *quoted;
};
// The quotes belong to the keyword, because the parser compares quoted text and the writer prints
// it as it stands. Codes jump from 9 to 30, so a code is no index into this table.
constexpr UnitsKeywordEntry kUnits[] = {
    {0, "\"mi\""},  {1, "\"km\""},  {2, "\"in\""},  {3, "\"ft\""},        {4, "\"yd\""},
    {5, "\"mm\""},  {6, "\"cm\""},  {7, "\"m\""},   {8, "\"survey ft\""}, {9, "\"nmi\""},
    {30, "\"li\""}, {31, "\"ch\""}, {32, "\"rd\""},
};

// The quoted units as the parser holds them: with their quotes, cut to 15 characters, so a
// cut text has lost its closing quote and matches no keyword.
bool ReadQuotedUnits(const char *&p, int32_t *code) {
    const char *q = SkipSpace(p);
    if (*q != '"')
        return false;
    // White space just inside either quote is dropped, so " km " is looked up as "km".
    q = SkipSpace(q + 1);
    const char *begin = q;
    while (*q != '\0' && *q != '"')
        ++q;
    if (*q != '"')
        return false;
    const char *end = q;
    while (end > begin && IsSpace(end[-1]))
        --end;
    std::string quoted(1, '"');
    quoted.append(begin, end);
    quoted.push_back('"');
    // The longest keyword, "survey ft", takes 11 characters with its quotes, so the cut cannot
    // spoil a valid one.
    if (quoted.size() > 15)
        quoted.resize(15);
    *code = UnitsCodeFromKeyword(quoted.c_str());
    p = q + 1;
    return true;
}

// Collects the characters of a number; returns the position after them.
const char *CollectNumber(const char *p, bool real, std::string *text) {
    const char *q = p;
    if (*q == '+' || *q == '-')
        ++q;
    while (*q >= '0' && *q <= '9')
        ++q;
    if (real) {
        if (*q == '.') {
            ++q;
            while (*q >= '0' && *q <= '9')
                ++q;
        }
        // The exponent letter is taken even without digits after it, so the cursor passes "1e"
        // whole.
        if (*q == 'd' || *q == 'D' || *q == 'e' || *q == 'E') {
            ++q;
            if (*q == '+' || *q == '-')
                ++q;
            while (*q >= '0' && *q <= '9')
                ++q;
        }
    }
    text->assign(p, static_cast<size_t>(q - p));
    // The scratch buffer of the scanners holds 103 characters.
    if (text->size() > 103)
        text->resize(103);
    // q lies after the whole number even when the text was cut, so the caller goes on behind it.
    return q;
}

// The returned pointer points into *text, so that string must outlive the Format call that prints
// it.
const char *DatumText(const CoordStruct &cs, std::span<const DatumEntry> datums,
                      std::string *text) {
    const DatumBlock &b = cs.u.datum;
    int32_t d = FindDatumNumber(b, datums);
    // A block without values stands for its number alone, even one that reads 999 or 9999
    // (the projection file asks the table library for the number of a custom datum once more).
    bool custom = b.noValues != kDatumNoValues;
    // Ellipsoid 4 with shifts 10, -20.5 and 3 that match no table row gives "999, 4, 10, -20.5,
    // 3".
    if (custom && d == kDatumCustomShifts) {
        *text = crt::Format("%d, %s, %s, %s, %s", d, FormatReal(b.ellipsoid).c_str(),
                            FormatReal(b.dx).c_str(), FormatReal(b.dy).c_str(),
                            FormatReal(b.dz).c_str());
    } else if (custom && d == kDatumCustomFull) {
        *text = crt::Format(
            "%d, %s, %s, %s, %s, %s, %s, %s, %s, %s", d, FormatReal(b.ellipsoid).c_str(),
            FormatReal(b.dx).c_str(), FormatReal(b.dy).c_str(), FormatReal(b.dz).c_str(),
            FormatReal(b.rx).c_str(), FormatReal(b.ry).c_str(), FormatReal(b.rz).c_str(),
            FormatReal(b.scale).c_str(), FormatReal(b.primeMeridian).c_str());
    } else {
        *text = crt::Format("%d", d);
    }
    return text->c_str();
}

// Builds the clause; false for a type outside 0 to 27.
bool BuildClause(const CoordStruct &cs, std::span<const DatumEntry> datums, std::string *out) {
    std::string datum;
    // NonEarth comes first because its units lie in u.nonEarth and it has no datum. The bounds are
    // printed with %g, thus with six significant digits: 1234567 becomes 1.23457e+06.
    if (cs.type == kCoordNonEarth) {
        *out = crt::Format("CoordSys NonEarth Units %s Bounds(%g, %g) (%g, %g)",
                           UnitsKeyword(cs.u.nonEarth.units), cs.xmin, cs.ymin, cs.xmax, cs.ymax);
        return true;
    }
    if (cs.type == kCoordLongLat) {
        *out = crt::Format("CoordSys Earth Projection %d, %s", 1, DatumText(cs, datums, &datum));
        return true;
    }
    // Types 2 to 27 remain here; on false *out is left as it was.
    if (cs.type < 2 || cs.type > kCoordLastProjection)
        return false;
    *out = crt::Format("CoordSys Earth Projection %d, %s, %s", cs.type,
                       DatumText(cs, datums, &datum), UnitsKeyword(cs.units));
    for (int i = 0; i < ParameterCount(cs.type); ++i)
        *out += ", " + FormatReal(cs.params[i]);
    return true;
}

} // namespace

void ShowUnhandledMessage(const char *text) {
    win::MessageBox(nullptr, text, "Ovrelle", win::MB_OK | win::MB_ICONINFORMATION);
}

// Parser and writer both loop up to this count over cs.params, so it must not exceed the size of
// that array; the largest count is 6.
int ParameterCount(int type) {
    switch (type) {
    case 2:
    case 26:
        return 2;
    case 3:
    case 6:
    case 7:
    case 9:
    case 19:
        return 6;
    case 4:
    case 5:
        return 3;
    case 8:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
        return 5;
    case 18:
    case 25:
    case 27:
        return 4;
    default:
        return (type >= 10 && type <= 17) ? 1 : 0;
    }
}

// from_chars knows neither a leading plus nor d as an exponent letter, so both are put right
// first: "+1.5D3" is converted as "1.5e3" and gives 1500.
double ScanReal(const char *text, const char **end) {
    const char *p = SkipSpace(text);
    std::string collected;
    const char *after = CollectNumber(p, true, &collected);
    for (char &c : collected) {
        if (c == 'd' || c == 'D')
            c = 'e';
    }
    const char *first = collected.c_str();
    if (*first == '+')
        ++first;
    double value = 0.0;
    // A prefix that reads as a number is taken ("1e" reads as 1); nothing readable gives 0.
    if (std::from_chars(first, collected.c_str() + collected.size(), value).ec != std::errc())
        value = 0.0;
    // Callers pass their own cursor as both text and end; this works because text is a copy.
    if (end)
        *end = after;
    return value;
}

int32_t ScanInteger(const char *text, const char **end) {
    const char *p = SkipSpace(text);
    std::string collected;
    const char *after = CollectNumber(p, false, &collected);
    const char *first = collected.c_str();
    if (*first == '+')
        ++first;
    // The wider type lets a value outside 32 bits be clamped instead of wrapped: "3000000000"
    // gives 2147483647.
    int64_t value = 0;
    auto result = std::from_chars(first, collected.c_str() + collected.size(), value);
    // Beyond 64 bits from_chars delivers no value, so the sign alone picks the limit.
    if (result.ec == std::errc::result_out_of_range)
        value = (*first == '-') ? INT32_MIN : INT32_MAX;
    else if (result.ec != std::errc())
        value = 0;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    if (end)
        *end = after;
    return static_cast<int32_t>(value);
}

std::string FormatReal(double value) {
    if (std::isfinite(value) && value == std::trunc(value))
        return crt::Format("%.*f", 0, value);
    char buffer[64];
    // The exponent is read from the rounded text, so a value that rounds up to the next power of
    // ten is counted with the new exponent.
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    const char *e = std::strchr(buffer, 'e');
    if (!e)
        return buffer; // inf or nan
    int exponent = std::atoi(e + 1);
    std::string text;
    std::string suffix;
    // The decimals are chosen to keep 15 significant digits: 1234.5 has exponent 3, gets 11
    // decimals and ends as "1234.5" once the zeros are gone.
    if (exponent >= -1 && exponent <= 14) {
        std::snprintf(buffer, sizeof buffer, "%.*f", 14 - exponent, value);
        text = buffer;
    } else {
        text.assign(buffer, static_cast<size_t>(e - buffer));
        suffix = crt::Format("e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    }
    // Without a point the zeros belong to the number: 123456789012340.25 is printed with no
    // decimals and must keep its last 0. The loop stops at the point at the latest, so 0.05
    // becomes "5." plus "e-002".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
    }
    return text + suffix;
}

int32_t UnitsCodeFromKeyword(const char *quoted) {
    for (const auto &u : kUnits) {
        size_t i = 0;
        while (u.quoted[i] != '\0' && Lower(u.quoted[i]) == Lower(quoted[i]))
            ++i;
        // Both texts must end together; the closing quote already keeps "m" from matching "mm".
        if (u.quoted[i] == '\0' && quoted[i] == '\0')
            return u.code;
    }
    return 999;
}

const char *UnitsKeyword(int32_t code) {
    for (const auto &u : kUnits) {
        if (u.code == code)
            return u.quoted;
    }
    return "";
}

int32_t FindDatumNumber(const DatumBlock &b, std::span<const DatumEntry> datums) {
    // FillDatumBlock stores the number of such a datum in dx. The whole-value and range tests keep
    // the cast to 32 bits defined.
    if (b.noValues == kDatumNoValues && b.dx == std::trunc(b.dx) && b.dx >= INT32_MIN &&
        b.dx <= INT32_MAX)
        return static_cast<int32_t>(b.dx);
    // The comparison is exact, so the smallest difference makes a datum custom. When two numbers
    // share the same values the earlier row wins, and a clause may come back with that number
    // instead of its own.
    for (const DatumEntry &d : datums) {
        const DatumBlock &t = d.block;
        if (d.known && t.ellipsoid == b.ellipsoid && t.dx == b.dx && t.dy == b.dy && t.dz == b.dz &&
            t.rx == b.rx && t.ry == b.ry && t.rz == b.rz && t.scale == b.scale &&
            t.primeMeridian == b.primeMeridian)
            return d.number;
    }
    // The short form loses nothing, since the five values it omits are 0 and the parser starts
    // from a cleared record.
    bool shiftsOnly = b.rx == 0 && b.ry == 0 && b.rz == 0 && b.scale == 0 && b.primeMeridian == 0;
    return shiftsOnly ? kDatumCustomShifts : kDatumCustomFull;
}

int32_t ParseCoordClause(const char *text, CoordStruct *cs, const ClauseServices &services) {
    // Later steps rely on the zeros: datum 999 sets only the ellipsoid and three shifts, and an
    // empty datumParameters service leaves the block cleared.
    std::memset(cs, 0, sizeof *cs);
    if (!text)
        return 0;
    const char *p = text;
    if (!MatchKeyword(p, "CoordSys"))
        return 0;

    if (MatchKeyword(p, "NonEarth")) {
        cs->type = kCoordNonEarth;
        if (!MatchKeyword(p, "Units"))
            return 0;
        int32_t units = 0;
        if (!ReadQuotedUnits(p, &units))
            return 0;
        cs->u.nonEarth.units = static_cast<int16_t>(units);
        p = SkipSpace(p);
        // Compared by hand because the parenthesis may follow at once, as in the writer's own
        // "Bounds(0, 0)"; MatchKeyword would refuse that.
        static const char kBounds[] = "bounds";
        for (int i = 0; i < 6; ++i) {
            if (p[i] == '\0' || Lower(p[i]) != kBounds[i])
                return 0;
        }
        p += 6;
        double *bounds[4] = {&cs->xmin, &cs->ymin, &cs->xmax, &cs->ymax};
        for (int pair = 0; pair < 2; ++pair) {
            if (!MatchSign(p, '('))
                return 0;
            *bounds[2 * pair] = ScanReal(p, &p);
            if (!MatchSign(p, ','))
                return 0;
            *bounds[2 * pair + 1] = ScanReal(p, &p);
            if (!MatchSign(p, ')'))
                return 0;
        }
        cs->u.nonEarth.marker8 = 1;
        cs->u.nonEarth.marker10 = 1;
        cs->u.nonEarth.marker14 = 1;
        return 1;
    }
    if (!MatchKeyword(p, "Earth"))
        return 1; // a word other than NonEarth or Earth: an empty record
    if (!MatchKeyword(p, "Projection"))
        return 0;
    int32_t type = ScanInteger(p, &p);
    if (!MatchSign(p, ','))
        return 0;
    int32_t datum = ScanInteger(p, &p);
    cs->type = static_cast<int16_t>(type);
    // The 32-bit value is tested, not the narrowed field: 65537 would be 1 in 16 bits and pass for
    // longitude/latitude.
    if (type < 1 || type > kCoordLastProjection) {
        if (services.unhandled)
            services.unhandled("Unhandled coordsys string in CoordString2CoordStruct");
        return 1;
    }
    bool custom = datum == kDatumCustomShifts || datum == kDatumCustomFull;
    // Only type 1 with a numbered datum may end here, as in "Projection 1, 104"; the other forms
    // need a comma before their next field.
    if ((type >= 2 || custom) && !MatchSign(p, ','))
        return 0;

    DatumBlock &b = cs->u.datum;
    if (custom) {
        b.ellipsoid = static_cast<uint8_t>(ScanInteger(p, &p));
        double *values[8] = {&b.dx, &b.dy, &b.dz, &b.rx, &b.ry, &b.rz, &b.scale, &b.primeMeridian};
        int count = datum == kDatumCustomShifts ? 3 : 8;
        for (int i = 0; i < count; ++i) {
            SkipOne(p);
            *values[i] = ScanReal(p, &p);
        }
        // Takes the comma before the units. With a numbered datum the MatchSign above has already
        // taken it.
        SkipOne(p);
    } else if (services.datumParameters) {
        services.datumParameters(static_cast<int16_t>(datum), &b);
    }

    // Longitude/latitude has no units or parameters in its clause, and it returns without calling
    // completeCoordStruct.
    if (type == kCoordLongLat) {
        cs->xmin = -360;
        cs->ymin = -90;
        cs->xmax = 360;
        cs->ymax = 90;
        return 1;
    }
    int32_t units = 0;
    if (!ReadQuotedUnits(p, &units))
        return 0;
    cs->units = static_cast<int16_t>(units);
    for (int i = 0; i < ParameterCount(type); ++i) {
        if (!MatchSign(p, ','))
            return 0;
        cs->params[i] = ScanReal(p, &p);
    }
    // Completion comes last because the datum, units and parameters must already be in the record.
    if (services.completeCoordStruct)
        services.completeCoordStruct(cs);
    return 1;
}

int32_t WriteCoordClause(const CoordStruct *cs, char *out, std::span<const DatumEntry> datums,
                         const ClauseServices &services) {
    std::string clause;
    if (!BuildClause(*cs, datums, &clause)) {
        if (services.unhandled)
            services.unhandled("Unhandled CoordSys in CoordStruct2CoordString");
        return 1;
    }
    // The clause is built apart from out, so its length is known before the caller's buffer is
    // touched.
    if (clause.size() > kMaxClauseLength) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, clause.c_str(), clause.size() + 1);
    return 1;
}

// When the clause is too long *out still holds it in full; only the result tells.
bool WriteCoordClause(const CoordStruct &cs, std::string *out, std::span<const DatumEntry> datums) {
    return BuildClause(cs, datums, out) && out->size() <= kMaxClauseLength;
}

int16_t IsCoordSysProjectedEarth(const char *text) {
    // The comma in the pattern keeps types 10 to 19 from being taken for type 1.
    if (std::strstr(text, "Nonearth") || std::strstr(text, "Projection 1,"))
        return 0;
    return std::strstr(text, "Projection") ? 1 : 0;
}

int16_t IsCoordSysLatLong(const char *text) {
    return std::strstr(text, "Projection 1,") ? 1 : 0;
}

} // namespace ovcrs
