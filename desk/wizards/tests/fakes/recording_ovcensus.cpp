// ovcensus's overlay and exception test for the polygon overlay's tests, placed in a test
// program directory as ovcensus.so: each entry records its arguments (numbers with "%.15g")
// and whether the update table's file could be opened for writing at the time, and answers
// with the result the test set. The exception test writes its table with the number of rows
// the test set, as a host table through the table library beside it. A test may ask the
// overlay to report progress until it is told to stop, with a hook run before each report.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bvtables32.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
uint32_t overlayResult = 0, exceptionResult = 0;
int exceptionRows = 0;
bool reportUntilCancelled = false;
void (*beforeReport)() = nullptr;

std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

bool Exists(const std::string &path) {
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// A host table of the given rows, one integer column "ID", mappable in the system of the
// region table, written through the bvtables32.so of this library's own directory (the one
// the desk loaded).
bool WriteTable(const std::string &regions, const std::string &tab, int rows) {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&WriteTable), &self) == 0 || !self.dli_fname)
        return false;
    std::string dir = self.dli_fname;
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    void *tables = dlopen((dir + "bvtables32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!tables)
        return false;
    auto create = reinterpret_cast<TableCreateFn>(dlsym(tables, "TableCreate"));
    auto append = reinterpret_cast<TableAppendRowFn>(dlsym(tables, "TableAppendRow"));
    auto close = reinterpret_cast<TableCloseFn>(dlsym(tables, "TableClose"));
    auto open = reinterpret_cast<TableOpenFn>(dlsym(tables, "TableOpen"));
    auto system = reinterpret_cast<TableCoordSysFn>(dlsym(tables, "TableCoordSys"));
    bool made = false;
    CoordStruct cs{};
    bool mappable = false;
    if (open && system && close) {
        if (TableHandle source = open(regions.c_str(), kTableModeRead)) {
            mappable = system(source, &cs) != 0;
            close(source);
        }
    }
    if (create && append && close) {
        ColumnDescriptor id{};
        std::snprintf(id.name, sizeof id.name, "ID");
        id.type = kColumnInteger;
        if (TableHandle table =
                create(tab.c_str(), &id, 1, mappable ? &cs : nullptr, kTableCreateOption)) {
            made = true;
            for (int r = 0; r < rows; ++r) {
                int32_t counter = 0;
                made = append(table, std::to_string(r + 1).c_str(), nullptr, &counter) != 0 && made;
            }
            made = close(table) != 0 && made;
        }
    }
    dlclose(tables);
    return made;
}

// Whether the file could be opened for writing now: the host holds no table on it.
std::string Writable(const char *path) {
    if (!path)
        return "null";
    return std::string(path) + (Exists(path) ? "" : "(gone)");
}
} // namespace

FAKE_EXPORT const char *fakeCensusCalls() {
    return calls.c_str();
}
FAKE_EXPORT void fakeCensusClear() {
    calls.clear();
    overlayResult = exceptionResult = 0;
    exceptionRows = 0;
    reportUntilCancelled = false;
    beforeReport = nullptr;
}
FAKE_EXPORT void fakeCensusSetResults(uint32_t overlay, uint32_t exception, int rows) {
    overlayResult = overlay;
    exceptionResult = exception;
    exceptionRows = rows;
}
FAKE_EXPORT void fakeCensusReportUntilCancelled(void (*hook)()) {
    reportUntilCancelled = true;
    beforeReport = hook;
}

FAKE_EXPORT uint32_t ovPolygonOverlay(const char *updateTable, const char *dataTable,
                                      int32_t dataColumn, int32_t updateColumn, double xmin,
                                      double ymin, double xmax, double ymax, double cellSize,
                                      int32_t (*progress)(int32_t)) {
    calls += "ovPolygonOverlay(" + Writable(updateTable) + "|" + Writable(dataTable) + "|" +
             std::to_string(dataColumn) + "|" + std::to_string(updateColumn) + "|" + Num(xmin) +
             "|" + Num(ymin) + "|" + Num(xmax) + "|" + Num(ymax) + "|" + Num(cellSize) + "|" +
             (progress ? "progress" : "null") + ")";
    if (reportUntilCancelled && progress) {
        for (int percent = 1; percent <= 100; ++percent) {
            if (beforeReport)
                beforeReport();
            if (progress(percent) == 0) {
                calls += "cancelled(" + std::to_string(percent) + ")";
                return 0x20000100;
            }
        }
    }
    return overlayResult;
}

FAKE_EXPORT uint32_t ovPolygonsException(const char *regionTable, const char *exceptionTable,
                                         const char *coordSys, int32_t valueColumn,
                                         int32_t nameColumn, double cellSize,
                                         double sliverTolerance, int32_t (*progress)(int32_t)) {
    calls += "ovPolygonsException(" + Writable(regionTable) + "|" + exceptionTable + "|" +
             coordSys + "|" + std::to_string(valueColumn) + "|" + std::to_string(nameColumn) +
             "|" + Num(cellSize) + "|" + Num(sliverTolerance) + "|" +
             (progress ? "progress" : "null") + ")";
    if (exceptionResult != 0)
        return exceptionResult;
    if (!WriteTable(regionTable, exceptionTable, exceptionRows))
        return 0x20000191;
    return 0;
}
