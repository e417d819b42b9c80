// The CoordSys clause: text of the host's coordinate-system clause <-> CoordStruct.
//
// One parser and one writer serve every library. They are built into the static library
// ov_coordsys (platform/tables/CMakeLists.txt), which bvtables32 links and which bvterra links
// for its ovCoordString2CoordStruct / CoordStruct2CoordString exports: each library gets its
// own hidden copy. What differs between the two is passed in as ClauseServices: bvterra asks
// the table library for datum blocks and completion by number, the table library answers
// itself.
//
// Grammar (keywords in any letter case; white space is blank, TAB, LF, CR, VT, FF):
//   CoordSys NonEarth Units "<u>" Bounds (x1, y1) (x2, y2)
//   CoordSys Earth Projection <type>, <datum>[, <custom datum fields>][, "<u>", p1, ...]
// with 999 = ellipsoid, dx, dy, dz and 9999 = ellipsoid and all eight values.
// Not thread-safe only where the services are not.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "coord_struct.h"

namespace ovcrs {

// Longest clause the writer produces; the caller's buffer holds this plus the zero.
constexpr size_t kMaxClauseLength = 255;

struct ClauseServices {
    // Fills the block of a numbered datum (the table library's DatumParameters).
    std::function<void(int16_t datum, DatumBlock *block)> datumParameters;
    // Completes a projected record (the table library's CompleteCoordStruct).
    std::function<void(CoordStruct *cs)> completeCoordStruct;
    // Shows the two "Unhandled ..." reports; empty: nothing is shown.
    std::function<void(const char *text)> unhandled;
};

// The report the system shows in a message box owned by the focus window, caption "Ovrelle".
void ShowUnhandledMessage(const char *text);

// One entry of the datum table, in table order. `known` is false for numbers whose values
// the project lacks; such rows never match a block.
struct DatumEntry {
    int32_t number = 0;
    bool known = false;
    DatumBlock block{};
};

// Text -> record. Clears the record, then returns 1 when the text was taken and 0 when it is
// not a clause of the grammar (the record is then partly filled and not to be used).
// "CoordSys" followed by a word other than NonEarth or Earth gives 1 and an all-zero record;
// a projection type outside 1 to 27 reports "Unhandled coordsys string in
// CoordString2CoordStruct" and gives 1 with only the type set. Never reads past the text's
// terminating zero.
int32_t ParseCoordClause(const char *text, CoordStruct *cs, const ClauseServices &services);

// Record -> text into out (kMaxClauseLength + 1 bytes). Returns 1; a type outside 0 to 27
// reports "Unhandled CoordSys in CoordStruct2CoordString" and leaves out as it was. A clause
// longer than kMaxClauseLength is refused: out becomes empty and the result is 0.
int32_t WriteCoordClause(const CoordStruct *cs, char *out, std::span<const DatumEntry> datums,
                         const ClauseServices &services);
// The same into a string; false when refused or unhandled.
bool WriteCoordClause(const CoordStruct &cs, std::string *out, std::span<const DatumEntry> datums);

// Number of clause parameters of a projection type (0 for 1 and for unknown types).
int ParameterCount(int type);

// The datum number the clause writer gives a block: the first table entry with the same
// ellipsoid and the same eight values, else 999 when rotations, scale and prime meridian are
// 0, else 9999. A block marked kDatumNoValues gives the number it carries; no other block
// does, whatever its ellipsoid.
int32_t FindDatumNumber(const DatumBlock &block, std::span<const DatumEntry> datums);

// Units codes <-> quoted keywords ("\"m\"" is 7). Unknown keywords give 999; a code without
// keyword gives "".
int32_t UnitsCodeFromKeyword(const char *quoted);
const char *UnitsKeyword(int32_t code);

// The number scanners: white space first, then sign, digits, point, digits, exponent letter
// (d, D, e, E), sign, digits. *end receives the position after the collected characters.
// Text that is no number gives 0 and leaves *end after the white space.
double ScanReal(const char *text, const char **end);
int32_t ScanInteger(const char *text, const char **end);

// The writer's number form: whole values without decimals ("500000", "-96"), others with
// 15 significant digits, fixed for decimal exponents -1 to 14 and otherwise as "5.e-002";
// trailing zeros after the point are removed.
std::string FormatReal(double value);

// Quick classifications of a clause text (case-sensitive substring tests).
int16_t IsCoordSysProjectedEarth(const char *text);
int16_t IsCoordSysLatLong(const char *text);

} // namespace ovcrs
