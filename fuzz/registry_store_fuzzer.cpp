// The registry store file into the Windows facility layer: every key walked and every value
// read as callers read them (size first, then the bytes), then one key created, a value
// written, read back and deleted, and the first key deleted. A value the layer says it wrote
// must read back.
#include "fuzz_support.h"
#include "ovwin/registry.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kItemsPerKey = 64;
constexpr int kDepth = 6;

void ReadValues(win::HKEY key) {
    for (uint32_t i = 0; i < kItemsPerKey; ++i) {
        std::string name;
        uint32_t type = 0;
        if (win::RegEnumValue(key, i, &name, &type) != 0)
            break;
        uint32_t size = 0;
        if (win::RegQueryValueEx(key, name, &type, nullptr, &size) != 0)
            continue;
        std::vector<uint8_t> bytes(size + 1);
        uint32_t room = size;
        win::RegQueryValueEx(key, name, &type, bytes.data(), &room);
        // A buffer one byte short must be refused, not overrun.
        if (size > 0) {
            std::vector<uint8_t> short_(size - 1);
            room = size - 1;
            win::RegQueryValueEx(key, name, &type, short_.data(), &room);
        }
    }
}

void Walk(win::HKEY key, int depth) {
    ReadValues(key);
    if (depth == kDepth)
        return;
    for (uint32_t i = 0; i < kItemsPerKey; ++i) {
        std::string name;
        if (win::RegEnumKeyEx(key, i, &name) != 0)
            break;
        win::HKEY sub = nullptr;
        if (win::RegOpenKeyEx(key, name, &sub) == 0) {
            Walk(sub, depth + 1);
            win::RegCloseKey(sub);
        }
    }
}

void WriteAndReadBack() {
    const std::string keyPath = "Software\\Brivane\\Ovrelle\\Fuzz";
    win::HKEY key = nullptr;
    if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, keyPath, &key) != 0)
        return;
    const char text[] = "written";
    if (win::RegSetValueEx(key, "value", win::REG_SZ, text, sizeof text) == 0) {
        std::string back;
        if (!win::RegReadString(keyPath, "value", &back) || back != text)
            ovfuzz::Finding("a registry value the layer wrote does not read back");
        win::RegDeleteValue(key, "value");
    }
    win::RegCloseKey(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    if (!ovfuzz::WriteFile(scratch.Path("registry"), data, size))
        return 0;
    Walk(win::HKEY_LOCAL_MACHINE, 0);
    WriteAndReadBack();
    std::string first;
    if (win::RegEnumKeyEx(win::HKEY_LOCAL_MACHINE, 0, &first) == 0) {
        win::RegDeleteKey(win::HKEY_LOCAL_MACHINE, first);
        Walk(win::HKEY_LOCAL_MACHINE, 0);
    }
    return 0;
}
