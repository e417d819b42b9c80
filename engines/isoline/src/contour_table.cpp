/*
 * Creates one output table through the table library, fills it row by row and closes it. Both
 * forms of Create end in the same TableCreate call, whose handle Append and Close then use, so a
 * Create must succeed before rows are appended. The destructor closes a table still open when a
 * caller returns early.
 */
#include "contour_table.h"

#include "bvterra/bvterra.h"

#include "ovwin/registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace isoline {

ApiErrorCode TableFailure() {
    // The library's last error goes in from bit 12 up: error 3 gives 0x20003191.
    return 0x20000191u | (static_cast<uint32_t>(TableLastError()) << 12);
}

ContourTable::~ContourTable() {
    if (handle_)
        TableClose(handle_);
}

ApiErrorCode ContourTable::Create(const char *path, std::initializer_list<int32_t> columnTexts,
                                  const std::string &coordSys, const Extent &extent) {
    std::vector<ColumnDescriptor> columns;
    for (int32_t text : columnTexts) {
        ColumnDescriptor column{};
        std::strncpy(column.name, ovApiGetString(text), sizeof column.name - 1);
        column.type = kColumnFloat;
        columns.push_back(column);
    }
    return Create(path, columns, coordSys, extent);
}

ApiErrorCode ContourTable::Create(const char *path, const std::vector<ColumnDescriptor> &columns,
                                  const std::string &coordSys, const Extent &extent) {
    CoordStruct cs{};
    ovCoordString2CoordStruct(coordSys.c_str(), &cs);
    // An extent 100 wide and 40 high grows by 100 on each side, giving bounds 300 by 240.
    const double grow = std::max(extent.x1 - extent.x0, extent.y1 - extent.y0);
    cs.xmin = extent.x0 - grow;
    cs.ymin = extent.y0 - grow;
    cs.xmax = extent.x1 + grow;
    cs.ymax = extent.y1 + grow;
    handle_ = TableCreate(path ? path : "", columns.data(), static_cast<int32_t>(columns.size()),
                          &cs, kTableCreateOption);
    return handle_ ? 0 : TableFailure();
}

ApiErrorCode ContourTable::Append(const std::string &attributes, const TableObject &object) {
    if (!TableAppendRow(handle_, attributes.c_str(), &object, &rowCounter_))
        return TableFailure();
    ++rowCounter_;
    return 0;
}

ApiErrorCode ContourTable::Close() {
    // The handle is cleared before closing, so the destructor cannot close it a second time, even
    // when TableClose fails.
    const TableHandle handle = handle_;
    handle_ = 0;
    return !handle || TableClose(handle) ? 0 : TableFailure();
}

bool SmoothPolylines() {
    uint32_t value = 0;
    return win::RegReadDWord("software\\brivane\\ovrelle", "smooth plines", &value) &&
           (value & 1) != 0;
}

} // namespace isoline
