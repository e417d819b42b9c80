#include "sieve_filter.h"

#include "bvcells/bvcells.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace classsieve {

namespace {

// The label of a source class with room for all of it, or nothing when the index has none.
bool ReadClass(const GridHeader &source, int32_t index, std::string *label, uint32_t *colour) {
    const ClassDictionary *dict = source.classDictionary;
    if (!dict->entries || index > dict->highestIndex || !dict->entries[index] ||
        !dict->entries[index]->label)
        return false;
    std::vector<char> buffer(std::strlen(dict->entries[index]->label) + 1);
    ClassDictItem item{};
    item.label = buffer.data();
    if (ovGetGRCDictItem(&source, index, &item) != 0)
        return false;
    *label = buffer.data();
    *colour = static_cast<uint32_t>(item.red & 0xFF) | (static_cast<uint32_t>(item.green & 0xFF) << 8) |
              (static_cast<uint32_t>(item.blue & 0xFF) << 16);
    return true;
}

// The grid being written, cancelled unless it was finished.
class OutputGrid {
public:
    ~OutputGrid() {
        if (grid_)
            ovCancelGridCreate(grid_);
    }
    GridHeader **Slot() { return &grid_; }
    GridHeader *Get() const { return grid_; }
    ApiErrorCode Finish() {
        const ApiErrorCode code = ovFinishGridCreate(grid_);
        // A finish that fails at its .tab or header step leaves the record to be cancelled;
        // any other outcome has released it.
        if (code == 0)
            grid_ = nullptr;
        return code;
    }

private:
    GridHeader *grid_ = nullptr;
};

} // namespace

int32_t WriteOutput(const GridHeader &source, const T_net_parm &grid, const char *outName,
                    const FilterSettings &settings) {
    const uint8_t dataKind = source.bytesPerValue == 1 ? 2 : 0;
    OutputGrid out;
    if (ovCreateGrid(out.Slot(), outName, source.coordSys ? source.coordSys : "", grid.xmin,
                     grid.xmax, grid.ymin, grid.ymax, static_cast<uint16_t>(grid.cols),
                     static_cast<uint16_t>(grid.rows), OV_GRID_CLASSIFIED, dataKind,
                     "Best Server Filtered Grid") != 0 ||
        !out.Get())
        return kFailed;
    std::vector<uint16_t> row;
    try {
        row.resize(static_cast<size_t>(grid.cols));
    } catch (...) {
        return kFailed;
    }
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.cols; ++c)
            row[static_cast<size_t>(c)] = static_cast<uint16_t>(grid.At(c, r));
        if (ovWriteGRCRow(out.Get(), static_cast<uint16_t>(r), 0, static_cast<uint16_t>(grid.cols),
                          row.data()) != 0)
            return kFailed;
    }
    // One class per source index, so every cell keeps its meaning; an index without a class
    // repeats the class read last (an empty label and black before the first).
    std::string label;
    uint32_t colour = 0;
    for (int32_t index = 1; index <= source.classDictionary->highestIndex; ++index) {
        ReadClass(source, index, &label, &colour);
        uint16_t added = 0;
        if (ovAddGRCDictItem(out.Get(), &added, label.c_str(), 0.0, colour) != 0)
            return kFailed;
    }
    if (out.Finish() != 0)
        return kFailed;

    std::string tab(outName);
    tab.replace(tab.size() - 3, 3, "tab");
    char area[32], share[64];
    std::snprintf(area, sizeof area, "%d", settings.areaCells);
    std::snprintf(share, sizeof share, "%f", settings.uniformityPercent);
    ovAddMetaData(tab.c_str(), "\\BestServer Filtered Grid", "");
    ovAddMetaData(tab.c_str(), "\\BestServer Filtered Grid\\Maximal Removed Spot (in cells)=",
                  area);
    ovAddMetaData(tab.c_str(), "\\BestServer Filtered Grid\\Uniformity Level (in %)=", share);
    return kDone;
}

} // namespace classsieve
