// An ASCII grid into the importer: identified and, when it is one, imported through the
// reader as ovImport offers it a file. A failed import leaves nothing in the output folder;
// a finished one leaves its grid and .tab, which are removed for the next input.
#include "fuzz_support.h"
#include "ovingest/ovingest.h"

#include "ovwin/module.h"

#include <filesystem>
#include <string>

namespace {

ImportReader AsciiReader() {
    static ImportReader reader = [] {
        win::Module module = win::LoadLibrary(std::string(OV_BIN_DIR) + "/ovingest.dll");
        auto fns = module ? reinterpret_cast<GetImpFnsFn>(win::GetProcAddress(module, "GetImpFns"))
                          : nullptr;
        const ImportReader *table = nullptr;
        if (!fns || (fns(&table) & 0xFFFF) < 2)
            ovfuzz::Finding("the importer or its readers cannot be found");
        return table[1];
    }();
    return reader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    const std::string input = scratch.Path("grid.txt"), out = scratch.Path("out");
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!ovfuzz::WriteFile(input, data, size))
        return 0;
    IMPORTINFO info{};
    if (AsciiReader()(1, &info, input.c_str(), "", nullptr, nullptr) != IMPORT_OK)
        return 0;
    unsigned long word =
        AsciiReader()(2, &info, input.c_str(), (out + "/").c_str(), nullptr, nullptr);
    const bool empty = std::filesystem::is_empty(out, ec);
    if (word != IMPORT_OK && !empty)
        ovfuzz::Finding("a failed import left a file behind");
    if (word == IMPORT_OK && empty)
        ovfuzz::Finding("a finished import left no grid");
    std::filesystem::remove_all(out, ec);
    return 0;
}
