// Point files into the geostatistics engine: ArrangeData, then what the variogram and kriging
// engines do with the table (the point data with its default frame, the lag, counts over the
// frame, thinning at the lag), and ovVariogram in two directions with the default lag.
#include "fuzz_support.h"
#include "ovlag/ovlag.h"
#include "ovnumerics/points.h"
#include "ovnumerics/table.h"

#include <cmath>
#include <memory>
#include <vector>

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

    VCD_Trans request{};
    request.nDirections = 2;
    request.nVariables = 1;
    request.azimuth[1] = 90;
    request.tolerance[0] = request.tolerance[1] = 45;
    request.trimLow = -1e10f;
    request.trimHigh = 1e10f;
    request.measure[0] = 1;
    request.nLags = 64;
    OVD_Trans model{};
    std::vector<float> out(64);
    float *o = out.data();
    const ApiErrorCode code =
        ovVariogram(points.c_str(), &request, &model, o, o, o, o, o, o, nullptr);
    if ((code == 0 || code == 0x04000130) && (request.nLags < 1 || request.nLags > 64))
        ovfuzz::Finding("ovVariogram produced a lag count outside 1..64");
    return 0;
}
