// Point files into complex aggregation: every technique with coincident merging, every
// statistic and all three tables, with the distances a caller takes from the file's header.
// The engine promises to leave no scratch file behind, and no ".BSO", ".BAG" or table of a
// run that failed.
#include "bvterra/point_file.h"
#include "extents.h"
#include "fuzz_support.h"
#include "ovblend/ovblend.h"

#include <cstddef>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    ovfuzz::InputFolder folder;
    const std::string points = folder.Path("points.pts");
    if (!ovfuzz::WriteFile(points, data, size))
        return 0;
    const ovfuzz::Extents e = ovfuzz::Extents::OfPointFile(data, size);
    // The coincident statistic from the last byte, which is part of the stored mean.
    const int16_t statistic = size > 0 ? static_cast<int16_t>(data[size - 1] % 7) - 1 : 1;
    const std::string output = folder.Path("agg.BAG");
    for (int16_t technique :
         {kAggregationForwardStepping, kAggregationCluster, kAggregationSquareCell}) {
        ComplexAggregationParams p{};
        p.pointFile = points.c_str();
        p.outputPath = output.c_str();
        p.technique = technique;
        p.clusterExponent = 1.5;
        p.coincidentDistance = e.Diagonal() / 1e4;
        p.coincidentStatistic = statistic;
        p.aggregationDistance = e.Diagonal() / 50;
        p.statistics = 8185;
        p.expectedExponent = 1.5;
        p.pointTable = 1;
        p.tableFlags = 3;
        if (ovComplexAggregation(p) != 0) {
            for (const char *name :
                 {"agg.BAG", "agg.BSO", "agg.tab", "aggAggRegion.tab", "aggEllipse.tab"})
                if (std::filesystem::exists(folder.Path(name)))
                    ovfuzz::Finding(std::string("a failed aggregation left ") + name);
        }
        for (const std::string &name : scratch.TakeTempLeftovers())
            ovfuzz::Finding("the aggregation left the temporary file " + name);
    }
    return 0;
}
