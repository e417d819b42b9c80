// Point files into the point-gridding engine: inverse distance, rectangular interpolation,
// point density, the Huff model and both location profilers, each with the sizes a caller
// takes from the file's header. The engine promises to leave no temporary file behind.
#include "bvterra/point_file.h"
#include "extents.h"
#include "fuzz_support.h"
#include "ovfield/ovfield.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    ovfuzz::InputFolder folder;
    const std::string points = folder.Path("points.pts");
    if (!ovfuzz::WriteFile(points, data, size))
        return 0;
    const ovfuzz::Extents e = ovfuzz::Extents::OfPointFile(data, size);
    const double cell = e.Cell(), diag = e.Diagonal();
    const char *file = points.c_str();

    ovInvDistWeighting(file, folder.Path("idw.tab").c_str(), cell, diag / 2, 2, 2 * cell, 30, 1.5,
                       1, 8, 1, nullptr);
    ovRectangularInterpolation(file, folder.Path("rect.tab").c_str(), cell, diag / 2, nullptr);
    ovKernelSmoothing(file, folder.Path("kernel.tab").c_str(), cell, diag / 4, 2, 1, 0, 2, 0,
                      nullptr);
    ovHuffModel(file, folder.Path("huff.tab").c_str(), cell, diag, 2, cell, 1, 1, 0, nullptr);
    ovLocationProfiler(file, folder.Path("profile.tab").c_str(), cell, diag / 2, cell, 1, 16, 0, 1,
                       0.5, 0.5, -1, 0.5, 0.5, 10, nullptr);
    ovLocationProfilerSum(file, folder.Path("sum.tab").c_str(), cell, diag / 2, cell, 1, 16, 0, 1,
                          0.5, 0.5, -1, 0.5, 0.5, 10, nullptr);

    for (const std::string &name : scratch.TakeTempLeftovers())
        ovfuzz::Finding("the point-gridding engine left the temporary file " + name);
    return 0;
}
