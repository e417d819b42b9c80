// The small entries of the host's menus: the About box, help topics of three tools, the
// manual, the tutorial and the grid import dialog.
#include <string>

#include "about_form.h"
#include "desk_state.h"
#include "dialog_openers.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/help.h"
#include "ovwin/process.h"
#include "preferences_form.h"
#include "result_display.h"
#include "tool_run.h"

using namespace ovdesk;

namespace {

uint8_t HelpTopic(int topic) {
    try {
        return forms::ShowHelpTopic(topic, Desk().OwnerWindow.data()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

extern "C" {

OVDESK_API void callovAbout(void) {
    try {
        if (!EnsureLoaded())
            return;
        DeskState &d = Desk();
        if (!d.About)
            d.About.Set(new TovAbout(d.OwnerWindow.data()));
        d.About->MakeDialog();
        d.About->ShowModal();
    } catch (const std::exception &e) {
        ShowInfo(std::string("Error in About Box: ") + e.what());
    } catch (...) {
        ShowInfo("Error in About Box: unknown failure");
    }
}

OVDESK_API uint8_t callGridCreateHelp(void) {
    return HelpTopic(100);
}
OVDESK_API uint8_t callDataAggHelp(void) {
    return HelpTopic(335);
}
OVDESK_API uint8_t callVoronoiHelp(void) {
    return HelpTopic(370);
}

OVDESK_API void callOV2Help(void) {
    try {
        TPreferences *p = Desk().Preferences.Get();
        if (!p)
            return;
        win::ShellOpen(Desk().ProgramDirectory + p->HelpDir() + "/" + p->Help());
    } catch (const std::exception &e) {
        ShowToolFailure("Help", e.what());
    }
}

OVDESK_API void callOVTutorial(void) {
    try {
        std::string file = Desk().ProgramDirectory + "tutorial/Ovrelle Tutorial.pdf";
        Desk().LastResultCode = 0;
        // The shell says only whether something was started; a tutorial that could not be
        // opened is named to the user.
        if (!win::ShellOpen(file))
            ShowInfo(Tr("Unable to open the tutorial ") + file);
    } catch (const std::exception &e) {
        ShowToolFailure("Tutorial", e.what());
    }
}

OVDESK_API void callGridImport(void) {
    RunToolExport("GridImport", [] { OpenDialog("TImport"); });
}

} // extern "C"
