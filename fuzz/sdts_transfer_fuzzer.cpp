// An SDTS transfer into the conversion, its prefix passed directly: the input's parts,
// joined by lines of "%%", are the modules IDEN, LDEF, SPDM, IREF, XREF, DDOM, DDSH and CEL0
// in this order. Identified and, when that works, imported; a failed import leaves nothing.
#include "fuzz_support.h"
#include "sdts_raster.h"

#include <filesystem>

namespace {

const char *const kModules[] = {"IDEN", "LDEF", "SPDM", "IREF", "XREF", "DDOM", "DDSH", "CEL0"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> parts = ovfuzz::SplitParts(data, size);
    ovfuzz::InputFolder folder("transfer");
    for (size_t i = 0; i < parts.size() && i < std::size(kModules); ++i) {
        // The line break before a separator line belongs to the separator.
        if (i + 1 < parts.size() && !parts[i].empty() && parts[i].back() == '\n')
            parts[i].pop_back();
        if (!ovfuzz::WriteFile(folder.Path(std::string("1234") + kModules[i] + ".DDF"), parts[i]))
            return 0;
    }
    const std::string prefix = folder.Path("1234");
    const std::string out = ovfuzz::Scratch::Get().Path("out");
    const std::string archive = ovfuzz::Scratch::Get().Path("transfer.tar.gz");
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    IMPORTINFO info{};
    if (ingest::ConvertSdtsRaster(1, &info, archive.c_str(), prefix.c_str(), out.c_str(), nullptr,
                                  nullptr) != IMPORT_OK)
        return 0;
    const unsigned long word = ingest::ConvertSdtsRaster(2, &info, archive.c_str(), prefix.c_str(),
                                                         (out + "/").c_str(), nullptr, nullptr);
    const bool empty = std::filesystem::is_empty(out, ec);
    if (word != IMPORT_OK && !empty)
        ovfuzz::Finding("a failed import left a file behind");
    if (word == IMPORT_OK && empty)
        ovfuzz::Finding("a finished import left no grid");
    std::filesystem::remove_all(out, ec);
    return 0;
}
