// Point files into the numeric classes of the geostatistics engine: ArrangeData, then what the
// variogram and kriging engines do with the table (the point data with its default frame, the
// lag, counts over the frame, thinning at the lag).
#include "fuzz_support.h"
#include "ovnumerics/points.h"
#include "ovnumerics/table.h"

#include <cmath>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::InputFolder folder;
    const std::string points = folder.Path("points.pts");
    if (!ovfuzz::WriteFile(points, data, size))
        return 0;
    char header[698];
    TTable table;
    const int32_t result = ArrangeData(points.c_str(), header, &table);
    if (result != 0) {
        if (table.x || table.y || table.z)
            ovfuzz::Finding("ArrangeData failed but left arrays in the table");
        return 0;
    }
    {
        T_point_data set;
        if (set.AcceptTable(table)) {
            const float lag = set.DefineVarXlag();
            std::unique_ptr<int32_t[]> counts(set.ArealDistribution(10, 10));
            BlkArr<T_ps> list;
            int kept = 0;
            if (std::isfinite(lag) && set.ThinOut_init(lag, list, kept) &&
                (kept < (table.count > 0 ? 1 : 0) || kept > table.count))
                ovfuzz::Finding("thinning kept a number of points outside 1..count");
            list.Release();
        }
    }
    DeleteTable(&table);
    return 0;
}
