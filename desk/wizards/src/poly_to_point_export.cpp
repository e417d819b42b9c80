// callpoly2point: the button pad's entry to poly-to-point.
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "poly_to_point_form.h"
#include "tool_run.h"

extern "C" OVDESK_API void callpoly2point(void) {
    using namespace ovdesk;
    RunToolExport("Poly-to-Point", [] {
        Tpoly2point dialog(nullptr);
        // The list must be filled before ChooseFirstTable selects its first row; an empty list
        // ends the run before the dialog is shown.
        if (!dialog.ListTables()) {
            ShowInfo(Tr("There are no valid open tables."));
            return;
        }
        dialog.ChooseFirstTable();
        dialog.ShowModal();
    });
}
