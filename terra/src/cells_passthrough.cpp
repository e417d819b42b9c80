// Exports that lead straight into the linked bvcells. Kept apart from the frame because the
// grid library's header declares names that bvterra defines with other arguments.
#include "bvcells/bvcells.h"

extern "C" __attribute__((visibility("default"))) uint32_t ovFastAccessStdCall(GridHeader* grid,
                                                                             int32_t mode) {
    return ovFastAccess(grid, mode);
}
