#include "registration.h"

#include "bvcells/bvcells.h"
#include "ovwin/module.h"

namespace ovraster {

namespace {

struct GateEntries {
    ovOpenGridFn openGrid = nullptr;
    ovCloseGridFn closeGrid = nullptr;
};

// Looked up again at every use: ovgate may be loaded or freed between two calls.
bool FindGate(GateEntries *gate) {
    win::Module module = win::GetModuleHandle("ovgate.dll");
    if (!module)
        return false;
    gate->openGrid = reinterpret_cast<ovOpenGridFn>(win::GetProcAddress(module, "ovOpenGrid"));
    gate->closeGrid = reinterpret_cast<ovCloseGridFn>(win::GetProcAddress(module, "ovCloseGrid"));
    return gate->openGrid && gate->closeGrid;
}

} // namespace

void RegisterDisplay(DisplayState *state) {
    GateEntries gate;
    if (state->gridId != 0 || !FindGate(&gate))
        return;
    intptr_t id = gate.openGrid(state->host->path, state);
    // The call runs through the whole system; keep the id only if the display survived it.
    if (FindDisplay(state))
        state->gridId = id;
}

void UnregisterDisplay(DisplayState *state) {
    intptr_t id = state->gridId;
    GateEntries gate;
    if (id == 0 || !FindGate(&gate))
        return;
    state->gridId = 0;
    gate.closeGrid(id);
}

} // namespace ovraster
