// callGridBuffer: the button pad's entry to the grid buffer.
#include "grid_buffer_form.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "tool_run.h"

extern "C" OVDESK_API void callGridBuffer(void) {
    using namespace ovdesk;
    RunToolExport("Grid Buffer", [] {
        TGridBuffer dialog(nullptr);
        // ListTables has to come first: ChooseFirstTable takes entry 0 and asks the host about
        // that table, so it needs a list that is not empty.
        if (!dialog.ListTables()) {
            ShowInfo(Tr("There are no valid open tables."));
            return;
        }
        dialog.ChooseFirstTable();
        dialog.ShowModal();
    });
}
