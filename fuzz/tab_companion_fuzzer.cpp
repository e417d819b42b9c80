// A grid's .tab companion into the grid file library: the grid it names opened through it,
// metadata added and transparency set and cleared (each a rewrite of the .tab), and the
// rewritten .tab opened again. A sound numeric and a sound classified grid lie beside it under
// the names a companion gives them.
#include "bvcells/bvcells.h"
#include "fuzz_support.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A 4 x 3 grid of the library's own making, kept as bytes for every input.
std::vector<uint8_t> MakeGrid(bool classified) {
    const std::string tab = ovfuzz::Scratch::Get().Path(classified ? "model_c.tab" : "model_n.tab");
    GridHeader *grid = nullptr;
    if (ovCreateGrid(&grid, tab.c_str(), "CoordSys NonEarth Units \"m\" Bounds (0, 0) (30, 20)", 0,
                     30, 0, 20, 4, 3, classified ? OV_GRID_CLASSIFIED : OV_GRID_NUMERIC, 0,
                     "model") != 0)
        ovfuzz::Finding("the model grid cannot be created");
    const std::string path = grid->path;
    if (classified) {
        uint16_t index = 0;
        ovAddGRCDictItem(grid, &index, "one", 0, 0x0000FF);
        const uint16_t cells[4] = {index, 0, index, index};
        for (uint16_t row = 0; row < 3; ++row)
            ovWriteGRCRow(grid, row, 0, 4, cells);
    } else {
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 100;
        const float cells[4] = {0, 25, -1e38f, 100};
        for (uint16_t row = 0; row < 3; ++row)
            ovWriteGRDRow(grid, row, 0, 4, cells);
    }
    if (ovFinishGridCreate(grid) != 0)
        ovfuzz::Finding("the model grid cannot be finished");
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void OpenAndRead(const std::string &tab) {
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(tab.c_str(), nullptr));
    if (!grid)
        return;
    uint8_t out[4 * 4];
    if (grid->ncols >= 4 && grid->nrows >= 1) {
        if (grid->gridType == OV_GRID_NUMERIC)
            ovReadGRDRow(grid, 0, 0, 4, out);
        else
            ovReadGRCRow(grid, 0, 0, 4, out);
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::vector<uint8_t> numeric = MakeGrid(false);
    static const std::vector<uint8_t> classified = MakeGrid(true);
    ovfuzz::InputFolder folder;
    for (const char *name : {"grid.grd", "model_n.grd"})
        ovfuzz::WriteFile(folder.Path(name), numeric.data(), numeric.size());
    for (const char *name : {"grid.grc", "model_c.grc"})
        ovfuzz::WriteFile(folder.Path(name), classified.data(), classified.size());
    const std::string tab = folder.Path("grid.tab");
    if (!ovfuzz::WriteFile(tab, data, size))
        return 0;

    OpenAndRead(tab);
    ovAddMetaData(tab.c_str(), "\\Ov\\Fuzz", "value");
    ovSetTransparent(tab.c_str(), 1, 0x00FF00FF);
    OpenAndRead(tab);
    ovSetTransparent(tab.c_str(), 0, 0);
    OpenAndRead(tab);
    return 0;
}
