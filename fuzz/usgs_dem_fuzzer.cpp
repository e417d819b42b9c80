// A USGS DEM file into the importer, as ovImport offers it a file.
#include "reader_fuzz.h"

namespace {

// A header may claim a lattice far beyond what its few profiles fill (missing profiles are
// void, not an error); such files are identified only, so that a run keeps to the fuzzer's
// memory.
constexpr uint64_t kMaxCells = uint64_t(1) << 22;

bool SmallEnough(const uint8_t *data, size_t size) {
    const std::string input = ovfuzz::Scratch::Get().Path("claim.dem");
    if (!ovfuzz::WriteFile(input, data, size))
        return false;
    IMPORTINFO info{};
    if (ovfuzz::BuiltInReader(0)(1, &info, input.c_str(), "", nullptr, nullptr) != IMPORT_OK)
        return false;
    return uint64_t(info.ncols) * info.nrows <= kMaxCells;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!SmallEnough(data, size))
        return 0;
    return ovfuzz::FuzzReader(0, "quad.dem", data, size);
}
