// Registration of displayed grids with the rest of the system, through the facade ovgate
// when (and only when) the process has already loaded it. The plug-in never loads ovgate.
#pragma once
#include "display_state.h"

namespace ovraster {

// Registers a display that has no grid id: its grid id becomes ovOpenGrid(path, state)
// (0 when that fails). Nothing happens when ovgate is not loaded.
void RegisterDisplay(DisplayState *state);
// Tells ovgate that a registered display goes away (ovCloseGrid with its grid id) and
// forgets the id. Nothing is called for a display without an id or when ovgate is absent.
void UnregisterDisplay(DisplayState *state);

} // namespace ovraster
