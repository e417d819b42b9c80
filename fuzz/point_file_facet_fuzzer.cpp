// Point files into the triangulation engine: triangulated into a TinFile that is gridded at
// once, and merged by simple aggregation into a new point file and into a host table, with the
// sizes a caller takes from the file's header. The engine promises to leave no temporary file
// behind.
#include "bvterra/point_file.h"
#include "extents.h"
#include "fuzz_support.h"
#include "ovfacet/ovfacet.h"

#include <cstddef>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    ovfuzz::InputFolder folder;
    const std::string points = folder.Path("points.pts");
    if (!ovfuzz::WriteFile(points, data, size))
        return 0;
    const ovfuzz::Extents e = ovfuzz::Extents::OfPointFile(data, size);
    // Every triangle kept: the longest side a caller may ask for.
    const double maxSide = e.Diagonal(), merge = e.Diagonal() / 1e4;
    // The merge statistic from the last byte, which is part of the stored mean.
    const int16_t statistic = size > 0 ? static_cast<int16_t>(data[size - 1] % 6) : 1;

    const std::string tin = folder.Path("points.tri");
    if (ovGetTriangles(points.c_str(), tin.c_str(), maxSide, merge, statistic, nullptr) == 0)
        ovCellTriLinearRun(tin.c_str(), folder.Path("tin.tab").c_str(), e.Cell(), 1,
                           folder.Path("triangles.mif").c_str(), nullptr);

    char outName[260];
    std::strcpy(outName, folder.Path("merged.pts").c_str());
    ovSimpleAggregation(points.c_str(), outName, merge, statistic, 1, nullptr);
    std::strcpy(outName, folder.Path("merged.tab").c_str());
    ovSimpleAggregation(points.c_str(), outName, merge, statistic, 0, nullptr);

    for (const std::string &name : scratch.TakeTempLeftovers())
        ovfuzz::Finding("the triangulation engine left the temporary file " + name);
    return 0;
}
