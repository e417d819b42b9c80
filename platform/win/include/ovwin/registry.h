// The registry: HKEY_LOCAL_MACHINE keys and values kept per user in one file.
//
// The store lives in the file named by the environment value OVRELLE_REGISTRY, else in
// $XDG_CONFIG_HOME/ovrelle/registry (or ~/.config/ovrelle/registry). Key and value names are
// compared without regard to case and keep the case they were created with. Values are typed:
// text (REG_SZ), 32-bit number (REG_DWORD) or bytes (REG_BINARY). Every change is written to
// a temporary file beside the store and renamed over it, so a store is never half written.
// A store that cannot be parsed is never overwritten: every call then fails with
// kErrorBadDatabase. Calls return Win32 error numbers (0 success) as the Reg* functions do.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace win {

struct RegKeyHandle;
using HKEY = RegKeyHandle*;

// The root; the only one the system uses. Closing it is a no-op.
extern HKEY const HKEY_LOCAL_MACHINE;

enum : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

// Opens an existing key below parent ("Software\\Brivane\\Ovrelle", "\" separated).
long RegOpenKeyEx(HKEY parent, const std::string& subKey, HKEY* result);
// Opens or creates the key and every missing key on its path.
long RegCreateKeyEx(HKEY parent, const std::string& subKey, HKEY* result);
long RegCloseKey(HKEY key);

// Reads a value. data may be null to ask for type and size; *size is the buffer size in and
// the value's size out (kErrorMoreData when the buffer is too small). Text values count and
// store their terminating zero. An empty name is the key's default value.
long RegQueryValueEx(HKEY key, const std::string& name, uint32_t* type, void* data,
                     uint32_t* size);
long RegSetValueEx(HKEY key, const std::string& name, uint32_t type, const void* data,
                   uint32_t size);
long RegDeleteValue(HKEY key, const std::string& name);
// Deletes a key with everything below it.
long RegDeleteKey(HKEY parent, const std::string& subKey);

// Enumeration by index in the order of creation; kErrorNoMoreItems past the end.
long RegEnumKeyEx(HKEY key, uint32_t index, std::string* name);
long RegEnumValue(HKEY key, uint32_t index, std::string* name, uint32_t* type = nullptr);

// Conveniences over the calls above for a key path below HKEY_LOCAL_MACHINE.
bool RegReadString(const std::string& keyPath, const std::string& name, std::string* value);
bool RegReadDWord(const std::string& keyPath, const std::string& name, uint32_t* value);
bool RegReadBinary(const std::string& keyPath, const std::string& name,
                   std::vector<uint8_t>* value);
bool RegWriteString(const std::string& keyPath, const std::string& name,
                    const std::string& value);
bool RegWriteDWord(const std::string& keyPath, const std::string& name, uint32_t value);
bool RegWriteBinary(const std::string& keyPath, const std::string& name,
                    const std::vector<uint8_t>& value);

// The path of the store file in use.
std::string RegistryStorePath();

}  // namespace win
