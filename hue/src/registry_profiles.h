// Colour profiles in the registry: one subkey "profile<N>" per profile under
// "software\brivane\ovrelle\grd profiles", with its name, kind and stops.
#pragma once

#include "ovhue/ovhue.h"

#include <optional>
#include <string>
#include <vector>

namespace hue {

extern const char* const kProfilesKey;

struct ProfileRecord {
    bool used = false;  // an entry of a removed profile stays empty until Add reuses it
    std::string name;
    bool byPercentile = false;
    unsigned number = 0;  // N of the subkey
    std::vector<ColourGradientEntry> stops;
};

// Every readable profile, in the order of the subkeys; *opened tells whether the key exists
// and *anySubkey whether it holds a subkey at all.
std::vector<ProfileRecord> ListProfiles(bool* opened, bool* anySubkey);
// Writes the profile under the first free "profile<N>" and gives it that N; false when the
// key or the subkey cannot be made.
bool WriteProfile(ProfileRecord& profile);
void DeleteProfile(unsigned number);

}  // namespace hue
