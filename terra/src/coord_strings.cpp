// CoordString <-> CoordStruct exports, on the clause parser and writer shared with the table
// library; datum blocks and record completion come from the table library by its calls.
#include "bvterra/bvterra.h"

#include "bvtables32.h"
#include "call_outs.h"
#include "coordsys_clause.h"
#include "crs_data.h"

#include <cstring>

namespace {

const ovcrs::ClauseServices& Services() {
    static const ovcrs::ClauseServices services{
        [](int16_t datum, DatumBlock* block) { DatumParameters(datum, block); },
        [](CoordStruct* cs) { CompleteCoordStruct(cs); },
        ovcrs::ShowUnhandledMessage,
    };
    return services;
}

}  // namespace

extern "C" {

BVTERRA_API int32_t ovCoordString2CoordStruct(const char* text, CoordStruct* cs) {
    if (!cs)
        return 0;
    if (!text) {
        std::memset(cs, 0, sizeof *cs);
        return 0;
    }
    return ovcrs::ParseCoordClause(text, cs, Services());
}

BVTERRA_API int32_t CoordStruct2CoordString(const CoordStruct* cs, char* out) {
    if (!cs || !out)
        return 0;
    ovcrs::WriteCoordClause(cs, out, ovcrs::ProgramCrsData().DatumTable(), Services());
    return 1;
}

BVTERRA_API int16_t IsCoordSysProjectedEarth(const char* text) {
    return text ? ovcrs::IsCoordSysProjectedEarth(text) : 0;
}

BVTERRA_API int16_t IsCoordSysLatLong(const char* text) {
    return text ? ovcrs::IsCoordSysLatLong(text) : 0;
}

}  // extern "C"
