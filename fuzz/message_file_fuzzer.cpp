// The message file ovMessages.msg into the grid library's ovGetErrorText. The library reads
// the file beside itself, so the target loads a copy of the library from its own folder and
// writes each input there: the shipped file in the program directory is never touched. The
// texts asked for are a fixed set and the numbers the input itself names.
#include "fuzz_support.h"

#include "bvcells/bvcells.h"
#include "ovwin/module.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using ErrorTextFn = ApiErrorCode (*)(int32_t code, char *text);

ErrorTextFn LoadCopy() {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    const std::string copy = scratch.Path("bvcells.so");
    std::error_code ec;
    std::filesystem::copy_file(OV_BIN_DIR "/bvcells.so", copy,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        ovfuzz::Finding("bvcells.so cannot be copied: " + ec.message());
    win::Module module = win::LoadLibrary(copy);
    if (!module)
        ovfuzz::Finding("the copy of bvcells.so cannot be loaded: " + win::LastLoaderMessage());
    void *entry = win::GetProcAddress(module, "ovGetErrorText");
    if (!entry)
        ovfuzz::Finding("bvcells.so has no ovGetErrorText");
    return reinterpret_cast<ErrorTextFn>(entry);
}

// The numbers after the first few "^^^" marks of the input.
std::vector<int32_t> NamedNumbers(const std::string &text) {
    std::vector<int32_t> numbers;
    for (size_t at = text.find("^^^"); at != std::string::npos && numbers.size() < 8;
         at = text.find("^^^", at + 3))
        numbers.push_back(static_cast<int32_t>(std::strtol(text.c_str() + at + 3, nullptr, 10)));
    return numbers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ErrorTextFn errorText = LoadCopy();
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    if (!ovfuzz::WriteFile(scratch.Path("ovMessages.msg"), data, size))
        return 0;
    std::vector<int32_t> codes = {0,          0x20000102, 0x20000104, 0x2800010B,
                                  0x2000016E, 0x200007FF, 0x20000FFF, -1};
    for (int32_t number : NamedNumbers(std::string(reinterpret_cast<const char *>(data), size)))
        codes.push_back(static_cast<int32_t>(OV_API_ERROR(static_cast<uint32_t>(number) & 0xFFF)));
    char text[OV_ERROR_TEXT_SIZE];
    for (int32_t code : codes)
        errorText(code, text);
    return 0;
}
