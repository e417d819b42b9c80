// Comparing coordinate systems and converting points between them. bvterra does no map
// projection arithmetic of its own: points travel through a temporary table of the table
// library, written in the source system and read back in the target system.
#include "bvterra/bvterra.h"

#include "bvtables32.h"
#include "call_outs.h"
#include "coordsys_clause.h"
#include "file_services.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool SameSystem(const char *a, const char *b, bool withBounds) {
    CoordStruct first;
    CoordStruct second;
    ovCoordString2CoordStruct(a, &first);
    ovCoordString2CoordStruct(b, &second);
    if (!withBounds) {
        first.xmin = first.ymin = first.xmax = first.ymax = 0;
        second.xmin = second.ymin = second.xmax = second.ymax = 0;
    }
    return std::memcmp(&first, &second, sizeof first) == 0;
}

// The temporary table of one conversion. It is dropped whatever happens, and the reserved
// temporary name goes with it (the table's own files take the ".tab" form of that name).
class ScratchTable {
public:
    ~ScratchTable() {
        if (handle_ && !TableDrop(handle_))
            TableClose(handle_);
        if (!reservedName_.empty())
            std::remove(reservedName_.c_str());
    }
    bool ReserveName() { return terra::TemporaryFileName(&reservedName_); }
    bool Create(const CoordStruct &system) {
        ColumnDescriptor column{};
        column.name[0] = 'a';
        column.type = kColumnChar;
        column.width = 1;
        handle_ = TableCreate(reservedName_.c_str(), &column, 1, &system, kTableCreateOption);
        return handle_ != 0;
    }
    TableHandle Get() const { return handle_; }

private:
    std::string reservedName_;
    TableHandle handle_ = 0;
};

} // namespace

extern "C" {

BVTERRA_API int32_t ovDoCoordSysMatch(const char *a, const char *b) {
    return SameSystem(a, b, true) ? 1 : 0;
}

BVTERRA_API int32_t ovDoCoordSysMatchNoBounds(const char *a, const char *b) {
    return SameSystem(a, b, false) ? 1 : 0;
}

BVTERRA_API ApiErrorCode ovGetUnitsNumFromCoordSys(const char *coordSys, int32_t *code) {
    char units[32] = "";
    ovGetUnitsFromCoordSys(coordSys, units);
    std::string quoted = std::string("\"") + units + "\"";
    if (code)
        *code = ovcrs::UnitsCodeFromKeyword(quoted.c_str());
    return 0;
}

BVTERRA_API ApiErrorCode ovReProjectPoints(int32_t *count, double *points, const char *fromText,
                                           const char *toText, const CoordStruct *from,
                                           const CoordStruct *to) {
    if (!count || *count < 0 || (*count > 0 && !points) || (!fromText && !from) || (!toText && !to))
        return terra::Fail(OV_API_ERROR(OV_ERR_INVALID));
    CoordStruct system;
    if (fromText)
        ovCoordString2CoordStruct(fromText, &system);
    else
        system = *from;

    ScratchTable table;
    if (!table.ReserveName())
        return terra::Fail(OV_API_ERROR(OV_ERR_TEMP_NAME));
    if (!table.Create(system))
        return terra::TableFailure();
    const int32_t n = *count;
    TableObject object{};
    object.kind = kObjectPoint;
    int32_t rowCounter = 0;
    for (int32_t i = 0; i < n; ++i) {
        object.point.x = points[2 * i];
        object.point.y = points[2 * i + 1];
        if (!TableAppendRow(table.Get(), nullptr, &object, &rowCounter))
            return terra::TableFailure();
    }

    if (toText)
        ovCoordString2CoordStruct(toText, &system);
    else
        system = *to;
    // Without a conversion the points would come back unchanged and look converted.
    if (!TableSetReadCoordSys(table.Get(), &system))
        return terra::TableFailure();
    for (int32_t i = 0; i < n; ++i) {
        if (!TableReadRow(table.Get(), i + 1, nullptr, &object))
            return terra::TableFailure();
        points[2 * i] = object.point.x;
        points[2 * i + 1] = object.point.y;
    }
    return 0;
}

} // extern "C"

BVTERRA_TWIN(DoCoordSysMatchNoBounds, ovDoCoordSysMatchNoBounds)
BVTERRA_TWIN(ovReProjectPointsStdCall, ovReProjectPoints)
