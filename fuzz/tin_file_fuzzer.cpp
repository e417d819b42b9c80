// TinFiles into the triangulation engine's gridders: linear and fifth-order gridding, each
// also writing the triangles as MIF/MID, with the cell size a caller takes from the head's
// extents, and into its Voronoi regions as a region table. The gridders promise to leave no
// temporary file behind.
#include "extents.h"
#include "fuzz_support.h"
#include "ovfacet/ovfacet.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    ovfuzz::InputFolder folder;
    const std::string tin = folder.Path("surface.tri");
    if (!ovfuzz::WriteFile(tin, data, size))
        return 0;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    ovfuzz::Extents e;
    if (ovfuzz::ReadAt(data, size, offsetof(TinFileHead, xmin), &x0) &&
        ovfuzz::ReadAt(data, size, offsetof(TinFileHead, xmax), &x1) &&
        ovfuzz::ReadAt(data, size, offsetof(TinFileHead, ymin), &y0) &&
        ovfuzz::ReadAt(data, size, offsetof(TinFileHead, ymax), &y1))
        e = ovfuzz::Extents::Of(x0, x1, y0, y1);

    ovCellTriLinearRun(tin.c_str(), folder.Path("linear.tab").c_str(), e.Cell(), 1,
                       folder.Path("linear.mif").c_str(), nullptr);
    ovCellTriAkimaRun(tin.c_str(), folder.Path("quintic.tab").c_str(), e.Cell(), 2, 2, 1,
                      folder.Path("quintic.mif").c_str(), nullptr);

    const RegionStyle style{1, 2, 0, 2, 0xFFFF00, -1};
    ovVoronoi(tin.c_str(), folder.Path("cells.tab").c_str(), "", 0, e.Cell(), 0, 0, 8, &style,
              "", 0, nullptr);

    for (const std::string &name : scratch.TakeTempLeftovers())
        ovfuzz::Finding("a TIN gridder left the temporary file " + name);
    return 0;
}
