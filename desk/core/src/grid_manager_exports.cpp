// The exports of the Grid Manager: the displayed grids for the spatial library, the current
// and the active grids for every library and the macro program, and the window's switch.
#include <string>

#include "desk_state.h"
#include "grid_manager_form.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"

namespace ovdesk {

namespace {

constexpr int32_t kFailed = 1;
constexpr int32_t kBadPosition = 256;

// Runs the body on the manager and returns 0, or shows the failure after the given prefix and
// returns 1. Both handlers are needed because no C++ exception may leave a function with a C
// interface.
template <class Body> int32_t Reporting(const char *what, Body body) {
    try {
        // The loading comes first, as the manager is looked up after it. The exception thrown here
        // is caught just below, so a missing manager is reported like any other failure.
        if (!EnsureLoaded() || !Desk().GridManager)
            throw std::runtime_error("the Grid Manager does not exist");
        body(*Desk().GridManager.Get());
        return 0;
    } catch (const std::exception &e) {
        ShowInfo(std::string(what) + e.what());
    } catch (...) {
        ShowInfo(std::string(what) + "unknown failure");
    }
    return kFailed;
}

} // namespace

} // namespace ovdesk

using namespace ovdesk;

extern "C" {

OVDESK_API int32_t addGrid(GridHeader *grid) {
    return Reporting("Error in Add Grid: ", [grid](TGridManager &m) { m.AddGrid(grid); });
}

OVDESK_API int32_t removeGrid(GridHeader *grid) {
    return Reporting("Error in Remove Grid: ", [grid](TGridManager &m) { m.RemoveGrid(grid); });
}

// Null while no grid is current, as after the last one has been removed.
OVDESK_API GridHeader *ovGetCurrentGrid(void) {
    return Desk().CurrentGrid;
}

// Fails silently, unlike addGrid: a bad position, a missing manager and an exception all give 256.
OVDESK_API int32_t ovSetCurrentGrid(uint32_t position) {
    try {
        TGridManager *manager = Desk().GridManager.Get();
        if (!manager || !manager->SetCurrentGrid(position))
            return kBadPosition;
        return 0;
    } catch (...) {
        return kBadPosition;
    }
}

// Returns 0 in every case; no manager or a failure reads as no active grids. Either output may be
// null.
OVDESK_API int32_t ovGetActiveGridStructs(int32_t *count, GridHeader ***grids) {
    // Static because its address is handed to the caller and must outlive the call.
    static GridHeader *none[1] = {nullptr};
    int32_t n = 0;
    GridHeader **array = none;
    try {
        if (TGridManager *manager = Desk().GridManager.Get())
            array = manager->ActiveGrids(&n);
    } catch (...) {
        n = 0;
        array = none;
    }
    if (count)
        *count = n;
    if (grids)
        *grids = array;
    return 0;
}

OVDESK_API void callGridManager(void) {
    Reporting("Error in Show GridManager: ", [](TGridManager &m) { m.ToggleManager(); });
}

} // extern "C"
