// callModel: the button pad's entry to the modelling wizard.
#include "desk_state.h"
#include "host_bridge.h"
#include "modelling_wizard_form.h"
#include "ovdesk/ovdesk.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

// Frees the wizard after its modal loop unless it waits for a site picked on the map, also
// when a failure leaves the export.
struct ReleaseAfterModal {
    ~ReleaseAfterModal() { ReleaseWizardAfterModal(PickWizard::Modelling); }
};

} // namespace
} // namespace ovdesk

extern "C" OVDESK_API void callModel(void) {
    using namespace ovdesk;
    RunToolExport("Model", [] {
        // A wizard of an earlier call that still waits for its site is not served any more.
        Desk().PickWizards[int(PickWizard::Modelling)].Free();
        Desk().PickFlags[int(PickWizard::Modelling)] = false;
        ReleaseAfterModal release;
        auto *wizard = new TModellingWizard(nullptr);
        Desk().PickWizards[int(PickWizard::Modelling)].Set(wizard);
        wizard->ShowModal();
    });
}
