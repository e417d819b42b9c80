// Host tables into the table library: one input carries the .tab, the .dat and the .map, in
// that order, cut apart by lines of "%%" (a missing part is a missing file). The table is
// opened and read whole (columns, system, rows with their objects, also reprojected to
// longitude/latitude), then opened for writing, changed and closed, and what the library wrote
// must open again.
#include "bvtables32.h"
#include "fuzz_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRowsRead = 64;

// Looks at every coordinate an object hands out, so that an array shorter than its count is
// seen.
double Touch(const TableObject &o) {
    double sum = 0;
    auto points = [&](const double *xy, int32_t count) {
        for (int32_t i = 0; xy && i < 2 * count; ++i)
            sum += xy[i];
    };
    switch (o.kind) {
    case kObjectPolyline:
        points(o.polyline.points, o.polyline.count);
        break;
    case kObjectMultiPolyline:
        for (uint16_t s = 0; o.multiPolyline.sections && s < o.multiPolyline.sectionCount; ++s)
            points(o.multiPolyline.sections[s].points, o.multiPolyline.sections[s].count);
        break;
    case kObjectRegion:
        for (int16_t r = 0; o.region.rings && r < o.region.ringCount; ++r)
            points(o.region.rings[r].points, o.region.rings[r].count);
        break;
    default:
        break;
    }
    return sum;
}

CoordStruct LongLatWgs84() {
    CoordStruct cs{};
    cs.type = kCoordLongLat;
    DatumParameters(104, &cs.u.datum);
    cs.xmin = -360;
    cs.ymin = -90;
    cs.xmax = 360;
    cs.ymax = 90;
    CompleteCoordStruct(&cs);
    return cs;
}

// Reads what a reader of the table asks for; the row count, or -1 when it was not opened.
int32_t ReadTable(const std::string &tab, std::string *firstRow) {
    TableHandle h = TableOpen(tab.c_str(), kTableModeRead);
    if (!h)
        return -1;
    int32_t columns = TableColumnCount(h, nullptr);
    if (columns > 0 && columns <= 4096) {
        std::vector<ColumnDescriptor> descriptors(static_cast<size_t>(columns));
        TableColumnInfo(h, descriptors.data());
    }
    CoordStruct cs{};
    const bool mappable = TableCoordSys(h, &cs) != 0;
    const int32_t rows = TableRowCount(h, nullptr);
    std::vector<char> attributes(kMIAttrStrSize);
    volatile double sum = 0;
    for (int32_t row = 1; row <= std::min(rows, kRowsRead) + 1; ++row) {
        TableObject object{};
        if (TableReadRow(h, row, attributes.data(), &object)) {
            sum = sum + Touch(object);
            if (row == 1)
                *firstRow = attributes.data();
        }
    }
    static const CoordStruct wgs84 = LongLatWgs84();
    if (mappable && TableSetReadCoordSys(h, &wgs84)) {
        for (int32_t row = 1; row <= std::min(rows, 8); ++row) {
            TableObject object{};
            if (TableReadRow(h, row, nullptr, &object))
                sum = sum + Touch(object);
        }
    }
    TableClose(h);
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool started = TableLibraryInit(kTableLibraryInitValue) != 0;
    (void)started;
    ovfuzz::Scratch::Get();
    ovfuzz::InputFolder folder;
    const std::vector<std::string> parts = ovfuzz::SplitParts(data, size);
    const char *names[] = {"table.tab", "table.dat", "table.map"};
    for (size_t i = 0; i < std::min<size_t>(parts.size(), 3); ++i)
        ovfuzz::WriteFile(folder.Path(names[i]), parts[i]);
    const std::string tab = folder.Path("table.tab");

    std::string firstRow;
    const int32_t rows = ReadTable(tab, &firstRow);
    if (rows < 0)
        return 0;

    // A change through a writing handle: the first row's values again, and one row more.
    TableHandle h = TableOpen(tab.c_str(), kTableModeReadWrite);
    if (!h)
        return 0;
    if (rows >= 1)
        TableWriteRow(h, 1, firstRow.c_str(), nullptr);
    TableAppendRow(h, firstRow.c_str(), nullptr, nullptr);
    if (TableClose(h)) {
        std::string again;
        if (ReadTable(tab, &again) < 0)
            ovfuzz::Finding("a table the library wrote does not open again (error " +
                            std::to_string(TableLastError()) + ")");
    }
    return 0;
}
