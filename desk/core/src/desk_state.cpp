#include "desk_state.h"

#include <QApplication>

#include "about_form.h"
#include "grid_manager_form.h"
#include "ovforms/application.h"
#include "preferences_form.h"
#include "progress_form.h"
#include "quick_legend_form.h"

namespace ovdesk {

namespace {

bool loaded = false;

void FreeEveryWindow(DeskState &d) {
    for (auto &wizard : d.PickWizards)
        wizard.Free();
    d.GridInfo.Free();
    d.CrossSection.Free();
    d.ViewShed.Free();
    d.PointToPoint.Free();
    d.PointToPointSolution.Free();
    d.Preferences.Free();
    d.About.Free();
    d.Progress.Free();
    d.QuickLegend.Free();
    d.GridManager.Free();
}

// Library unload: every window of ovdesk goes before its code does. It runs as a static
// object made once the application exists, so at the process's end it is torn down before
// the toolkit's own statics; when the application has gone already, nothing is left to free.
struct UnloadDesk {
    ~UnloadDesk();
};

UnloadDesk::~UnloadDesk() {
    if (QCoreApplication::instance())
        UnloadDeskWindows();
}

} // namespace

void UnloadDeskWindows() {
    DeskState &d = Desk();
    FreeEveryWindow(d);
    for (bool &flag : d.PickFlags)
        flag = false;
    if (d.OwnerWindow && forms::ApplicationOwner() == d.OwnerWindow.data())
        forms::SetApplicationOwner(nullptr);
    d.OwnerWindow.clear();
    d.LastDirectory.clear();
    d.ProgramDirectory.clear();
    d.HostApplication = nullptr;
    loaded = false;
}

DeskState &Desk() {
    static DeskState state;
    return state;
}

bool EnsureLoaded() {
    if (loaded)
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && !qobject_cast<QApplication *>(app))
        return false; // a program without widgets: no window of ovdesk can exist
    forms::EnsureApplication();
    // Made after the state, so torn down before it.
    DeskState &d = Desk();
    static UnloadDesk unload;
    d.GridManager.Set(new TGridManager(nullptr));
    d.QuickLegend.Set(new TquickLegend(nullptr));
    d.Preferences.Free();
    d.GridManager->SetDictionaryLanguage();
    d.Progress.Set(new TProgress(nullptr));
    d.Progress->ShowPicture(-1);
    // Help requests by context number reach the help file through the forms layer (F1 on a
    // form with a help context); the file itself is set at start from the preferences.
    loaded = true;
    return true;
}

} // namespace ovdesk
