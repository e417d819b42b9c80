// Host tables of points written through the table library, as the interpolation wizard's runs
// take them: one float column "Height", each point a symbol, in the coordinate system of the
// clause given. The programs that use it link bvtables32 and bvterra.
#pragma once
#include "bvtables32.h"
#include "bvterra/bvterra.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ovtest {

struct TablePoint {
    double x, y, height;
};

// False when the clause is none or the table cannot be written whole.
inline bool WritePointTable(const std::string &path, const char *coordSys,
                            const std::vector<TablePoint> &points) {
    CoordStruct cs;
    if (ovCoordString2CoordStruct(coordSys, &cs) != 1)
        return false;
    ColumnDescriptor column{};
    std::snprintf(column.name, sizeof column.name, "Height");
    column.type = kColumnFloat;
    TableHandle table = TableCreate(path.c_str(), &column, 1, &cs, kTableCreateOption);
    if (!table)
        return false;
    for (const TablePoint &p : points) {
        TableObject object{};
        object.point.kind = 201;
        object.point.x = p.x;
        object.point.y = p.y;
        object.point.shape = 34;
        object.point.size = 6;
        const std::string value = std::to_string(p.height);
        if (!TableAppendRow(table, value.c_str(), &object, nullptr)) {
            TableClose(table);
            return false;
        }
    }
    return TableClose(table) != 0;
}

} // namespace ovtest
