// One importer reader fed a file as ovImport offers it: identified and, when it is the
// reader's, imported into an output folder. A failed import leaves nothing in the folder; a
// finished one leaves its grid and .tab, which are removed for the next input.
#pragma once
#include "fuzz_support.h"
#include "ovingest/ovingest.h"

#include "ovwin/module.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace ovfuzz {

// The reader at place index of the library's offering order.
inline ImportReader BuiltInReader(int index) {
    static const ImportReader *table = [] {
        win::Module module = win::LoadLibrary(std::string(OV_BIN_DIR) + "/ovingest.dll");
        auto fns = module ? reinterpret_cast<GetImpFnsFn>(win::GetProcAddress(module, "GetImpFns"))
                          : nullptr;
        const ImportReader *readers = nullptr;
        if (!fns || (fns(&readers) & 0xFFFF) < 8)
            Finding("the importer or its readers cannot be found");
        return readers;
    }();
    return table[index];
}

inline int FuzzReader(ImportReader reader, const char *fileName, const uint8_t *data,
                      size_t size) {
    Scratch &scratch = Scratch::Get();
    const std::string input = scratch.Path(fileName), out = scratch.Path("out");
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!WriteFile(input, data, size))
        return 0;
    IMPORTINFO info{};
    if (reader(1, &info, input.c_str(), "", nullptr, nullptr) != IMPORT_OK)
        return 0;
    // A caller supplies the clause a reader leaves to it.
    if (!info.coordSys[0])
        std::strcpy(info.coordSys, "CoordSys NonEarth Units \"m\"");
    unsigned long word = reader(2, &info, input.c_str(), (out + "/").c_str(), nullptr, nullptr);
    const bool empty = std::filesystem::is_empty(out, ec);
    if (word != IMPORT_OK && !empty)
        Finding("a failed import left a file behind");
    if (word == IMPORT_OK && empty)
        Finding("a finished import left no grid");
    std::filesystem::remove_all(out, ec);
    return 0;
}

inline int FuzzReader(int index, const char *fileName, const uint8_t *data, size_t size) {
    return FuzzReader(BuiltInReader(index), fileName, data, size);
}

// FuzzReader for formats whose header may claim a grid far beyond what the file fills (cells
// left void are not an error): a file identified as larger than maxCells is not imported, so
// that a run keeps to the fuzzer's memory.
inline int FuzzReaderWithin(int index, const char *fileName, const uint8_t *data, size_t size,
                            uint64_t maxCells) {
    const std::string input = Scratch::Get().Path(std::string("claim-") + fileName);
    if (!WriteFile(input, data, size))
        return 0;
    IMPORTINFO info{};
    const bool mine = BuiltInReader(index)(1, &info, input.c_str(), "", nullptr, nullptr) ==
                      IMPORT_OK;
    std::error_code ec;
    std::filesystem::remove(input, ec);
    if (!mine || uint64_t(info.ncols) * info.nrows > maxCells)
        return 0;
    return FuzzReader(index, fileName, data, size);
}

} // namespace ovfuzz
