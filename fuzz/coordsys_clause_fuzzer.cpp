// CoordSys clauses into the shared clause parser, through the spatial library's
// ovCoordString2CoordStruct and the other readers of clauses (kind tests, units, matching).
// A record the parser took is written back, and the writer's clause must parse again and,
// once its numbers have been rounded to what the form keeps, be written the same way each
// time: grids and TinFiles store the written form, and their readers parse it.
#include "bvcells/bvcells.h" // OV_UNITS_TEXT_SIZE
#include "bvterra/bvterra.h"
#include "fuzz_support.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch::Get();
    const std::string text = ovfuzz::AsText(data, size);
    const char *clause = text.c_str();

    IsCoordSysLatLong(clause);
    IsCoordSysProjectedEarth(clause);
    char units[OV_UNITS_TEXT_SIZE];
    ovGetUnitsFromCoordSys(clause, units);
    int32_t code = 0;
    ovGetUnitsNumFromCoordSys(clause, &code);
    ovDoCoordSysMatch(clause, "CoordSys Earth Projection 1, 104");
    ovDoCoordSysMatchNoBounds(clause, clause);

    CoordStruct cs;
    if (ovCoordString2CoordStruct(clause, &cs) != 1)
        return 0;
    // The writer leaves the buffer as it was for a type it has no form for, and empties it
    // for a clause longer than a clause may be.
    char written[256] = "";
    CoordStruct2CoordString(&cs, written);
    if (written[0] == '\0')
        return 0;
    // Units that are no keyword read as 999 and are written as an empty text, which no parser
    // takes: the clause's own form, not a fault.
    const int32_t unitsCode = cs.type == kCoordNonEarth ? cs.u.nonEarth.units : cs.units;
    if (cs.type != kCoordLongLat && unitsCode == 999)
        return 0;
    // Whole numbers are written with all their digits, and the reader cuts a number after 103
    // characters, so values from 1e103 on come back smaller: the clause's own form too.
    size_t run = 0, longest = 0;
    for (const char *c = written; *c; ++c) {
        run = std::strchr("0123456789.+-eE", *c) ? run + 1 : 0;
        longest = run > longest ? run : longest;
    }
    if (longest > 103)
        return 0;
    // Numbers with a fraction are written with 15 significant digits, so the first clause may
    // read back as a slightly different record (2.5e15 + 0.5 comes back whole and is then
    // written without the exponent). From the second writing on the clause must stay as it is.
    char second[256] = "", third[256] = "";
    CoordStruct again;
    if (ovCoordString2CoordStruct(written, &again) != 1)
        ovfuzz::Finding(std::string("the written clause does not parse: ") + written);
    CoordStruct2CoordString(&again, second);
    if (second[0] == '\0')
        return 0; // whole numbers written out may make it longer than a clause may be
    if (ovCoordString2CoordStruct(second, &again) != 1)
        ovfuzz::Finding(std::string("the written clause does not parse: ") + second);
    CoordStruct2CoordString(&again, third);
    if (std::strcmp(second, third) != 0)
        ovfuzz::Finding(std::string("a written clause changes each time it is read and "
                                    "written: ") +
                        written + " -> " + second + " -> " + third);
    return 0;
}
