/*
 * Keeps colour profiles as numbered subkeys of one key under HKEY_LOCAL_MACHINE. ListProfiles
 * turns the subkeys into records, WriteProfile stores a record under a free number, and
 * DeleteProfile removes the subkey of a number. The number in a record is the link between the
 * list in memory and the registry. Reader and writer must agree on the value names and on the
 * four-byte form of the count, values and colours.
 */
#include "registry_profiles.h"

#include "ovwin/registry.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace hue {

const char* const kProfilesKey = "software\\brivane\\ovrelle\\grd profiles";

namespace {

// Closes its handle at the end of the scope, so the early returns and the continue statements
// below need no cleanup of their own.
struct Key {
    win::HKEY handle = nullptr;
    ~Key() {
        if (handle)
            win::RegCloseKey(handle);
    }
};

// The buffer is one byte longer than the size offered and starts zeroed, so text stored without a
// final zero still ends. At most 260 characters are taken.
bool ReadText(win::HKEY key, const char* name, std::string* text) {
    char buffer[261] = {};
    uint32_t type = 0, size = 260;
    if (win::RegQueryValueEx(key, name, &type, buffer, &size) != 0)
        return false;
    *text = std::string(buffer, strnlen(buffer, 260));
    return true;
}

// Exactly four bytes must come back. The registry type is not looked at, so out receives the raw
// bytes of a count, a colour or a float.
bool ReadFour(win::HKEY key, const std::string& name, void* out) {
    uint32_t type = 0, size = 4;
    return win::RegQueryValueEx(key, name, &type, out, &size) == 0 && size == 4;
}

std::string SubkeyName(unsigned number) {
    return "profile" + std::to_string(number);
}

}  // namespace

std::vector<ProfileRecord> ListProfiles(bool* opened, bool* anySubkey) {
    std::vector<ProfileRecord> profiles;
    *opened = *anySubkey = false;
    Key root;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kProfilesKey, &root.handle) != 0)
        return profiles;
    *opened = true;
    std::string subkey;
    for (uint32_t index = 0; win::RegEnumKeyEx(root.handle, index, &subkey) == 0; ++index) {
        *anySubkey = true;
        unsigned number = 0;
        // Takes "profile12" and "Profile12" alike as number 12. The starred part is matched but
        // not counted, hence the comparison with 1.
        if (std::sscanf(subkey.c_str(), "%*[Pp]rofile%u", &number) != 1)
            continue;
        Key key;
        if (win::RegOpenKeyEx(root.handle, subkey, &key.handle) != 0)
            continue;
        ProfileRecord profile;
        std::string type;
        uint32_t entries = 0;
        // A profile that cannot be read is passed over; the others still list.
        if (!ReadText(key.handle, "name", &profile.name) || !ReadFour(key.handle, "entries", &entries) ||
            !ReadText(key.handle, "type", &type))
            continue;
        // Whatever is not "value", in either case of letters, counts as percentile; WriteProfile
        // stores "percent".
        profile.byPercentile = strcasecmp(type.c_str(), "value") != 0;
        profile.number = number;
        // The limit keeps a damaged count from driving a huge loop.
        bool complete = entries <= 100000;
        for (uint32_t i = 1; complete && i <= entries; ++i) {
            ColourGradientEntry stop{};
            // Stops are numbered from 1 in the registry: "colour1" and "value1" belong to
            // stops[0].
            complete = ReadFour(key.handle, "colour" + std::to_string(i), &stop.colour) &&
                       ReadFour(key.handle, "value" + std::to_string(i), &stop.value);
            profile.stops.push_back(stop);
        }
        // One missing stop drops the whole profile, including the stops already gathered.
        if (!complete)
            continue;
        profile.used = true;
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

// Makes a new subkey on each call and does not replace one of the same name; an old profile has to
// go through DeleteProfile.
bool WriteProfile(ProfileRecord& profile) {
    Key root;
    if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, kProfilesKey, &root.handle) != 0)
        return false;
    unsigned number = 1;
    // The first number that does not open is taken. With profile1, profile2 and profile4 present,
    // that is 3.
    for (;; ++number) {
        Key existing;
        if (win::RegOpenKeyEx(root.handle, SubkeyName(number), &existing.handle) != 0)
            break;
    }
    win::RegistryBatch batch;
    Key key;
    if (win::RegCreateKeyEx(root.handle, SubkeyName(number), &key.handle) != 0)
        return false;
    win::RegSetValueEx(key.handle, "name", win::REG_SZ, profile.name.c_str(),
                       uint32_t(profile.name.size() + 1));
    const char* type = profile.byPercentile ? "percent" : "value";
    win::RegSetValueEx(key.handle, "type", win::REG_SZ, type, uint32_t(std::strlen(type) + 1));
    const uint32_t entries = uint32_t(profile.stops.size());
    win::RegSetValueEx(key.handle, "entries", win::REG_BINARY, &entries, 4);
    for (uint32_t i = 0; i < entries; ++i) {
        win::RegSetValueEx(key.handle, "value" + std::to_string(i + 1), win::REG_BINARY,
                           &profile.stops[i].value, 4);
        win::RegSetValueEx(key.handle, "colour" + std::to_string(i + 1), win::REG_BINARY,
                           &profile.stops[i].colour, 4);
    }
    // Set only when the subkey has been made, so on failure the record keeps its former number.
    profile.number = number;
    return true;
}

// Does nothing when the profiles key does not open. Records already listed are not touched.
void DeleteProfile(unsigned number) {
    Key root;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kProfilesKey, &root.handle) != 0)
        return;
    win::RegDeleteKey(root.handle, SubkeyName(number));
}

}  // namespace hue
