/*
 * Carries three viewer settings and two scene colours between one registry key and the document.
 * ReadPreferences either fills a new key with defaults and stops, or reads the values, rewrites
 * the unusable ones and applies the result. WritePreferences converts the document's state back
 * and stores it, but only in a key that already exists. The two colours share one eight-byte
 * value, so reading and writing must agree on its layout.
 */
#include "viewer_settings.h"

#include <cstring>
#include <vector>

#include "ks_doc.h"
#include "ovwin/registry.h"

namespace kestrane {

const char *const kSettingsKey = "software\\Brivane\\Ovrelle\\Kestrane";

namespace {

constexpr uint32_t kDefaultNullColour = 0x00000000;
constexpr uint32_t kDefaultBackground = 0x00FFFFFF;

// Null colour first, background second, each in the machine's byte order. On a little-endian
// machine the defaults give 00 00 00 00 FF FF FF 00.
std::vector<uint8_t> ColourBytes(uint32_t nullColour, uint32_t background) {
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &nullColour, 4);
    std::memcpy(bytes.data() + 4, &background, 4);
    return bytes;
}

void WriteDefaults(win::HKEY key) {
    uint32_t precision = 2, delay = 1000, update = 0;
    std::vector<uint8_t> colours = ColourBytes(kDefaultNullColour, kDefaultBackground);
    win::RegSetValueEx(key, "Precision", win::REG_DWORD, &precision, 4);
    win::RegSetValueEx(key, "Refresh Delay", win::REG_DWORD, &delay, 4);
    win::RegSetValueEx(key, "UpdateWhileRendering", win::REG_DWORD, &update, 4);
    win::RegSetValueEx(key, "default colours 1", win::REG_BINARY, colours.data(), 8);
}

uint32_t ReadNumber(win::HKEY key, const char *name, uint32_t fallback) {
    // size goes in as the room available and comes back as the stored length, so it has to start
    // at 4.
    uint32_t value = 0, type = 0, size = 4;
    if (win::RegQueryValueEx(key, name, &type, &value, &size) == 0 && type == win::REG_DWORD &&
        size == 4)
        return value;
    // The default is stored so that the next read finds it. It is returned even if this write
    // fails.
    win::RegSetValueEx(key, name, win::REG_DWORD, &fallback, 4);
    return fallback;
}

// The packed colour has no alpha, so the result is opaque: 0x000080FF becomes red 1.0, green about
// 0.502, blue 0.
Rgba FromColourRef(uint32_t c) {
    return {(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, 1.0f};
}

// Channels are clamped before the conversion, because a negative or oversized one would spill into
// its neighbours: 1.5 gives 255. Alpha is dropped.
uint32_t ToColourRef(const Rgba &c) {
    auto channel = [](float v) {
        double scaled = double(v) * 255.0;
        scaled = scaled < 0.0 ? 0.0 : (scaled > 255.0 ? 255.0 : scaled);
        return static_cast<uint32_t>(scaled);
    };
    return channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16;
}

// Closes the key on every way out of the scope. It must not be copied, as each copy would close
// the same key again.
struct KeyCloser {
    win::HKEY key;
    ~KeyCloser() { win::RegCloseKey(key); }
};

} // namespace

void ReadPreferences(CKsDoc *doc) {
    // Declared before the closer, so it is destroyed only after the key has been closed.
    win::RegistryBatch batch;
    win::HKEY key = nullptr;
    // Any failure to open, not just a missing key, leads to the attempt to create it.
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kSettingsKey, &key) != 0) {
        if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, kSettingsKey, &key) != 0)
            return;
        KeyCloser closer{key};
        WriteDefaults(key);
        return;
    }
    KeyCloser closer{key};
    uint32_t nullColour = kDefaultNullColour, background = kDefaultBackground;
    uint8_t bytes[8];
    uint32_t type = 0, size = 8;
    if (win::RegQueryValueEx(key, "default colours 1", &type, bytes, &size) == 0 &&
        type == win::REG_BINARY && size == 8) {
        std::memcpy(&nullColour, bytes, 4);
        std::memcpy(&background, bytes + 4, 4);
    } else {
        std::vector<uint8_t> colours = ColourBytes(nullColour, background);
        win::RegSetValueEx(key, "default colours 1", win::REG_BINARY, colours.data(), 8);
    }
    // Read before doc is tested, so damaged values are replaced in the registry even without a
    // document.
    uint32_t precision = ReadNumber(key, "Precision", 2);
    uint32_t delay = ReadNumber(key, "Refresh Delay", 1000);
    uint32_t update = ReadNumber(key, "UpdateWhileRendering", 0);
    if (!doc)
        return;
    if (doc->scene) {
        doc->scene->BackgroundColor = FromColourRef(background);
        doc->scene->NoDataColor = FromColourRef(nullColour);
    }
    if (doc->settings) {
        doc->settings->precision = static_cast<int16_t>(precision);
        doc->settings->refreshDelay = static_cast<int32_t>(delay);
        doc->settings->updateWhileRendering = update != 0;
    }
}

void WritePreferences(const CKsDoc *doc) {
    win::RegistryBatch batch;
    win::HKEY key = nullptr;
    // The key is only opened, not created: if it is missing, nothing is saved.
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kSettingsKey, &key) != 0)
        return;
    KeyCloser closer{key};
    uint32_t nullColour = 0x000000, background = 0xFFFFFF;
    if (doc && doc->scene) {
        nullColour = ToColourRef(doc->scene->NoDataColor);
        background = ToColourRef(doc->scene->BackgroundColor);
    }
    // Without a document or its settings, the struct's own defaults are stored: 2, 1000 and false.
    ViewerSettings settings;
    if (doc && doc->settings)
        settings = *doc->settings;
    std::vector<uint8_t> colours = ColourBytes(nullColour, background);
    // Going through uint16_t keeps a negative value in 16 bits: -1 is stored as 65535, and the
    // cast to int16_t on reading gives -1 again.
    uint32_t precision = static_cast<uint16_t>(settings.precision);
    uint32_t delay = static_cast<uint32_t>(settings.refreshDelay);
    uint32_t update = settings.updateWhileRendering ? 1 : 0;
    win::RegSetValueEx(key, "default colours 1", win::REG_BINARY, colours.data(), 8);
    win::RegSetValueEx(key, "Precision", win::REG_DWORD, &precision, 4);
    win::RegSetValueEx(key, "Refresh Delay", win::REG_DWORD, &delay, 4);
    win::RegSetValueEx(key, "UpdateWhileRendering", win::REG_DWORD, &update, 4);
}

} // namespace kestrane
