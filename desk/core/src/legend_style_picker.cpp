/*
 * Drives the host through text commands and one menu command, so a legend clause can be edited in
 * the host's own dialog.
 */
#include "legend_style_picker.h"

#include "host_bridge.h"
#include "messages.h"
#include "ovforms/application.h"

namespace ovdesk {

void PickStyle(QWidget *dialog, const char *current, int32_t command, std::string *clause) {
    try {
        HostDo("Set application window " + std::to_string(forms::WindowHandle(dialog)));
        // Read before the clause is made current, because the restoring command below needs the
        // host's style as text.
        const std::string own = HostEvalText(current);
        HostDo(" Set Style " + *clause + "  ");
        ovhost::Variant result;
        std::string description;
        Host().RunMenuCommand(command, &result, &description);
        HostDo("Set application window systeminfo(9)");
        *clause = HostEvalText(current);
        HostDo(" Set Style " + own + "  ");
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
}

} // namespace ovdesk
