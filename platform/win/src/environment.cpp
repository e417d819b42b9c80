/*
 * Reads environment values as strings, with unset and empty both giving empty text; the user
 * lookup tries USERNAME first, then USER.
 */
#include "ovwin/environment.h"
#include "ovwin/export.h"

#include <cstdlib>

namespace win {

OV_EXPORT std::string GetEnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

OV_EXPORT std::string UserName() {
    std::string name = GetEnvironmentVariable("USERNAME");
    return name.empty() ? GetEnvironmentVariable("USER") : name;
}

}  // namespace win
