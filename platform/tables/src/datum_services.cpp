/*
 * Supplies the clause parser with datum blocks and record completion from the program's CRS
 * tables. A number without known values is kept in dx of a block marked kDatumNoValues, from which
 * FindDatumNumber recovers it when a clause is written.
 */
#include "datum_services.h"

#include <cstring>

#include "crs_data.h"
#include "reprojection.h"

namespace ovtables {

bool FillDatumBlock(int32_t datum, DatumBlock *block) {
    std::memset(block, 0, sizeof *block);
    const ovcrs::DatumRow *row = ovcrs::ProgramCrsData().FindDatum(datum);
    if (row && row->entry.known) {
        *block = row->entry.block;
        return true;
    }
    block->noValues = kDatumNoValues;
    block->ellipsoid = kEllipsoidNone;
    block->dx = datum;
    return false;
}

const ovcrs::ClauseServices &TableClauseServices() {
    static const ovcrs::ClauseServices services = {
        [](int16_t datum, DatumBlock *block) { FillDatumBlock(datum, block); },
        [](CoordStruct *cs) { CompleteRecord(cs, ovcrs::ProgramCrsData()); },
        nullptr,
    };
    return services;
}

} // namespace ovtables
