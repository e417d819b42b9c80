// The registry: HKEY_LOCAL_MACHINE keys and values kept per user in one file.
//
// The store lives in the file named by the environment value OVRELLE_REGISTRY, else in
// $XDG_CONFIG_HOME/ovrelle/registry (or ~/.config/ovrelle/registry). Key and value names are
// compared without regard to case and keep the case they were created with. Values are typed:
// text (REG_SZ), 32-bit number (REG_DWORD) or bytes (REG_BINARY). Every change is written to
// a temporary file beside the store and renamed over it, so a store is never half written.
// A store that cannot be parsed is never overwritten: every call then fails with
// kErrorBadDatabase. Calls return Win32 error numbers (0 success) as the Reg* functions do.
// A group of changes can be written as one rewrite of the store: see RegistryBatch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ovwin/export.h"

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

// Every change on its own rewrites the whole store, which for a few hundred values (a colour
// profile's entries) takes seconds. A batch holds the store's cross-process lock and the loaded
// store for its life, and the changes of its thread go to that store: the calls answer as
// before and reads of the thread see them, while the file, other processes and other threads
// still see the store as it was. Commit (or the end of the batch) writes all of them in one
// atomic rewrite, or none. Other threads that change the store meanwhile wait for the batch to
// end. A batch made while the thread already has one joins it: its Commit only leaves the
// writing to the outer one. A batch belongs to the thread that made it. Keep it short and show
// nothing modal inside it: another program that changes the store waits for it.
class OV_EXPORT RegistryBatch {
public:
    RegistryBatch();
    // Commits unless Commit was called; the result of that write is then lost.
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    // kErrorSuccess when the batch holds the store, else the error every change would meet
    // (kErrorBadDatabase, kErrorAccessDenied ...); the changes are then written one by one as
    // without a batch.
    long Status() const { return begun_; }
    // Ends the batch. The outermost one writes its changes once (nothing when there were none)
    // and returns kErrorSuccess, or the error of that write (kErrorDiskFull ...), in which case
    // none of the batch's changes is kept. A joined batch returns kErrorSuccess; a batch that
    // could not begin returns Status(). Later calls return the first result.
    long Commit();

private:
    long begun_;
    bool open_ = false;
    long result_ = 0;
};

}  // namespace win
