#include "library_binding.h"

#include <string>

#include "desk_state.h"
#include "messages.h"
#include "ovwin/last_error.h"
#include "ovwin/module.h"

namespace ovdesk {

namespace lib {
#define OVDESK_ENTRY_DEFINITION(name, library) entry_types::name name = nullptr;
OVDESK_BOUND_ENTRIES(OVDESK_ENTRY_DEFINITION)
#undef OVDESK_ENTRY_DEFINITION
} // namespace lib

namespace {

struct Modules {
    win::Module tables = nullptr;
    win::Module cells = nullptr;
    win::Module terra = nullptr;
    win::Module gate = nullptr;
};

Modules &Handles() {
    static Modules modules;
    return modules;
}

struct BoundName {
    const char *name;
    GridLibrary library;
    void **variable;
};

#define OVDESK_BOUND_NAME(name, library)                                                           \
    {#name, GridLibrary::library, reinterpret_cast<void **>(&lib::name)},
const BoundName kBoundNames[] = {OVDESK_BOUND_ENTRIES(OVDESK_BOUND_NAME)};
#undef OVDESK_BOUND_NAME
static_assert(std::size(kBoundNames) == 59);

// The libraries come from the program directory only: a directory that is not absolute
// loads nothing, so no search path of the loader is ever asked.
win::Module LoadFromProgramDirectory(const char *file) {
    const std::string &dir = Desk().ProgramDirectory;
    if (dir.empty() || dir.front() != '/') {
        win::SetLastError(win::kErrorModNotFound);
        return nullptr;
    }
    return win::LoadLibrary(dir + file);
}

void Unload(win::Module &module) {
    if (module) {
        win::FreeLibrary(module);
        module = nullptr;
    }
}

// The message names two entries with a capital O, as users have always read it.
std::string MessageName(const char *name) {
    std::string n = name;
    if (n == "ovPointInspection" || n == "ovRegionInspection")
        n[0] = 'O';
    return n;
}

} // namespace

int32_t BindGridLibraries() {
    Modules &m = Handles();
    m.tables = LoadFromProgramDirectory("bvtables32.dll");
    if (!m.tables) {
        ShowInfo("Error loading bvtables32.DLL");
        return 1;
    }
    m.cells = LoadFromProgramDirectory("bvcells.dll");
    if (!m.cells) {
        ShowInfo("Error loading bvcells.DLL");
        // A refused start leaves the table library unloaded whichever library was missing.
        UnloadStartLibraries();
        return 1;
    }
    m.terra = LoadFromProgramDirectory("bvterra.dll");
    if (!m.terra) {
        ShowInfo("Error loading bvterra.DLL (" + std::to_string(win::GetLastError()) + ")");
        UnloadStartLibraries();
        return 1;
    }
    m.gate = LoadFromProgramDirectory("ovgate.dll");
    if (!m.gate) {
        ShowInfo("Error loading ovgate.DLL (" + std::to_string(win::GetLastError()) + ")");
        UnloadStartLibraries();
        return 1;
    }
    for (const BoundName &b : kBoundNames) {
        win::Module from = b.library == GridLibrary::Cells   ? m.cells
                           : b.library == GridLibrary::Terra ? m.terra
                                                             : m.gate;
        void *address = win::GetProcAddress(from, b.name);
        if (!address) {
            ShowInfo("Error finding " + MessageName(b.name));
            UnloadStartLibraries();
            return 1;
        }
        *b.variable = address;
    }
    return 0;
}

void *TerraEntry(const char *name) {
    win::Module terra = Handles().terra;
    return terra ? win::GetProcAddress(terra, name) : nullptr;
}

void UnloadStartLibraries() {
    Modules &m = Handles();
    Unload(m.tables);
    Unload(m.gate);
    // ovgate's forwarders are gone with it and must never be called; bvcells' and bvterra's
    // own names stay valid because those two stay loaded.
    for (const BoundName &b : kBoundNames) {
        if (b.library == GridLibrary::Gate)
            *b.variable = nullptr;
    }
}

} // namespace ovdesk
