/*
 * Pairs each coordinate-system record with the clause written from it, and does the unit,
 * conversion and distance arithmetic on that pair. Parse and FromStruct make the pair; LatLong and
 * WithUnits go through one of them for any new system. As the clause comes from one writer,
 * comparing clause texts decides whether two systems are the same, and ConvertPoints uses that to
 * skip work.
 */
#include "coordsys.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "bvtables32.h"
#include "coordsys_clause.h"
#include "crs_data.h"
#include "host_error.h"

namespace ovhost {

namespace {

// A unit name in double quotes, as the unit keywords are written. Appended piece by piece:
// the release compiler warns of overlapping copies in a chain of operator+ on literals.
std::string Quoted(std::string_view unit) {
    std::string quoted;
    quoted.reserve(unit.size() + 2);
    quoted.append(1, '"').append(unit).append(1, '"');
    return quoted;
}

} // namespace
namespace {

const ovcrs::ClauseServices &Services() {
    static const ovcrs::ClauseServices services = {
        [](int16_t datum, DatumBlock *block) { DatumParameters(datum, block); },
        [](CoordStruct *cs) { CompleteCoordStruct(cs); },
        nullptr, // the host reports a clause it cannot use as a failed statement
    };
    return services;
}

// Checked before a clause is written, so a type outside the known range never reaches the writer.
bool Usable(const CoordStruct &cs) {
    if (cs.type == kCoordNonEarth)
        return cs.u.nonEarth.marker8 == 1;
    return cs.type >= 1 && cs.type <= kCoordLastProjection;
}

} // namespace

// The 0 for longitude/latitude must not be used as a factor or divisor: callers test IsLatLong
// first. A unit code without a table row counts as metres.
double CoordSys::MetresPerUnit() const {
    if (IsLatLong())
        return 0;
    int code = IsNonEarth() ? cs.u.nonEarth.units : cs.units;
    const ovcrs::UnitRow *row = ovcrs::ProgramCrsData().FindUnit(code);
    return row ? row->metresPerUnit : 1.0;
}

std::string CoordSys::UnitsName() const {
    if (IsLatLong())
        return "degree";
    int code = IsNonEarth() ? cs.u.nonEarth.units : cs.units;
    std::string quoted = ovcrs::UnitsKeyword(code);
    // The keyword comes with its quotes, so "km" in quotes loses its first and last character.
    if (quoted.size() >= 2)
        return quoted.substr(1, quoted.size() - 2);
    return "m";
}

CoordSys CoordSys::WithUnits(std::string_view unit) const {
    if (IsLatLong())
        return *this;
    std::string quoted = Quoted(unit);
    int32_t code = ovcrs::UnitsCodeFromKeyword(quoted.c_str());
    // 999 is the code for a name that is no unit.
    if (code == 999)
        throw HostError("Invalid units: \"" + std::string(unit) + "\".");
    CoordStruct c = cs;
    if (IsNonEarth()) {
        c.u.nonEarth.units = static_cast<int16_t>(code);
    } else {
        c.units = static_cast<int16_t>(code);
        // Cleared and completed again, so that nothing computed under the old unit stays in the
        // record.
        c.completion = CoordCompletion{};
        CompleteCoordStruct(&c);
    }
    return FromStruct(c);
}

CoordSys CoordSys::Parse(std::string_view clause) {
    std::string text(clause);
    CoordSys result;
    if (!ovcrs::ParseCoordClause(text.c_str(), &result.cs, Services()) || !Usable(result.cs))
        throw HostError("Invalid coordinate system: " + text);
    // The clause is written from the record, not copied from the input, so differently spelled
    // texts of one system can compare equal.
    if (!ovcrs::WriteCoordClause(result.cs, &result.clause, ovcrs::ProgramCrsData().DatumTable()))
        throw HostError("Invalid coordinate system: " + text);
    return result;
}

CoordSys CoordSys::LatLong() {
    static const CoordSys latLong = Parse("CoordSys Earth Projection 1, 104");
    return latLong;
}

CoordSys CoordSys::FromStruct(const CoordStruct &cs) {
    CoordSys result;
    // The record is taken as it is; completing it is the caller's part, as WithUnits does.
    result.cs = cs;
    if (!Usable(cs) ||
        !ovcrs::WriteCoordClause(cs, &result.clause, ovcrs::ProgramCrsData().DatumTable()))
        throw HostError("Invalid coordinate system.");
    return result;
}

bool SameSystem(const CoordSys &a, const CoordSys &b) {
    // Holds only while clause matches cs, so a changed record must go through FromStruct.
    return a.clause == b.clause;
}

void ConvertPoints(const CoordSys &from, const CoordSys &to, double *xy, size_t n) {
    if (n == 0 || SameSystem(from, to))
        return;
    if (from.IsNonEarth() != to.IsNonEarth()) {
        return;
    }
    if (from.IsNonEarth()) {
        // From km to m the factor is 1000 / 1, applied to all 2 * n numbers, x and y alike.
        double f = from.MetresPerUnit() / to.MetresPerUnit();
        for (size_t i = 0; i < 2 * n; ++i)
            xy[i] *= f;
        return;
    }
    // The count is passed on as int32_t, so a larger n is refused before the cast.
    if (n > 0x7FFFFFFF || !TableReprojectPoints(&from.cs, &to.cs, static_cast<int32_t>(n), xy))
        throw HostError("Cannot convert coordinates from " + from.clause + " to " + to.clause +
                        ".");
}

double MetresPerUnitName(std::string_view unit) {
    std::string quoted = Quoted(unit);
    int32_t code = ovcrs::UnitsCodeFromKeyword(quoted.c_str());
    if (code == 999)
        return 0;
    const ovcrs::UnitRow *row = ovcrs::ProgramCrsData().FindUnit(code);
    return row ? row->metresPerUnit : 0;
}

double UnitFactor(std::string_view unit) {
    double f = MetresPerUnitName(unit);
    if (f <= 0)
        throw HostError("Invalid units: \"" + std::string(unit) + "\".");
    return f;
}

double Distance(const CoordSys &cs, double x1, double y1, double x2, double y2,
                std::string_view unit) {
    // Looked up first, so an unknown unit throws in either branch and f is above 0 as a divisor.
    double f = UnitFactor(unit);
    if (cs.IsLatLong()) {
        constexpr double kRad = 3.14159265358979323846 / 180.0;
        double p1 = y1 * kRad, p2 = y2 * kRad;
        double dp = p2 - p1, dl = (x2 - x1) * kRad;
        // Haversine form, which stays accurate for close points. One degree along the equator
        // gives about 111195 metres.
        double h = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
        // Rounding can lift the root just above 1, where asin would give NaN.
        double angle = 2 * std::asin(std::min(1.0, std::sqrt(h)));
        return angle * kEarthRadius / f;
    }
    double dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy) * cs.MetresPerUnit() / f;
}

} // namespace ovhost
