// callInterpolate: the button pad's entry to the interpolation wizard.
#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_wizard_form.h"
#include "ovdesk/ovdesk.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

// Frees the wizard after its modal loop unless it waits for a map click, also when a
// failure leaves the export.
struct ReleaseAfterModal {
    ~ReleaseAfterModal() { ReleaseWizardAfterModal(PickWizard::Interpolation); }
};

} // namespace
} // namespace ovdesk

extern "C" OVDESK_API void callInterpolate(void) {
    using namespace ovdesk;
    RunToolExport("Interpolate", [] {
        // A wizard of an earlier call that still waits for a map pick is not served any more.
        Desk().PickWizards[int(PickWizard::Interpolation)].Free();
        Desk().PickFlags[int(PickWizard::Interpolation)] = false;
        ReleaseAfterModal release;
        auto *wizard = new TInterpolateWizard(nullptr);
        Desk().PickWizards[int(PickWizard::Interpolation)].Set(wizard);
        wizard->ShowModal();
    });
}
