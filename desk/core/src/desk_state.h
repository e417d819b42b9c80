// ovdesk's module-wide state: one instance per process, touched only on the host's
// user-interface thread (no locking). Every part of ovdesk reads it through Desk().
#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovforms/form.h"

namespace ovhost {
class HostApplication;
}

namespace ovdesk {

class TGridManager;
class TquickLegend;
class TProgress;
class TPreferences;
class TovAbout;

// A window that outlives one call. The slot never owns through Qt's parent chain alone:
// Free deletes the window when it is still alive, and a window deleted elsewhere (by its
// owner) leaves the slot empty.
template <class T> class WindowSlot {
public:
    T *Get() const { return window_.data(); }
    T *operator->() const { return window_.data(); }
    explicit operator bool() const { return !window_.isNull(); }
    void Set(T *window) {
        Free();
        window_ = window;
    }
    void Free() {
        if (T *w = window_.data()) {
            window_.clear();
            delete w;
        }
    }
    // Forgets the window without deleting it (its owner frees it).
    void Clear() { window_.clear(); }

private:
    QPointer<T> window_;
};

// The wizards that can wait for a click on the map, in the order callOVPickTool asks them.
enum class PickWizard { Voronoi = 0, PointDensity = 1, Modelling = 2, Interpolation = 3 };
constexpr int kPickWizardCount = 4;

struct DeskState {
    // The host's application object; null when not connected.
    ovhost::HostApplication *HostApplication = nullptr;
    // "ApplicationDirectory$()": every library, help and tutorial file name is appended to it
    // directly, without a separator of ours.
    std::string ProgramDirectory;
    // Where the file dialogs start; moved by the output-name check and the dialogs.
    std::string LastDirectory;
    bool QuillmereEdition = false;
    // The result of the last library or engine call of a tool (9999: the call failed inside
    // ovdesk); ShowApiError reads it and puts it back to 0.
    uint32_t LastResultCode = 0;
    // Decimal places of displayed values (preference "DEC").
    int DecimalPlaces = 4;

    // The grids the host displays, in the order added; never owned here.
    std::vector<GridHeader *> OpenGridList;
    GridHeader *CurrentGrid = nullptr;

    // The host's main window: the owner of every ovdesk window while started.
    QPointer<QWidget> OwnerWindow;

    // Long-lived windows.
    WindowSlot<TGridManager> GridManager;
    WindowSlot<TquickLegend> QuickLegend;
    WindowSlot<TProgress> Progress;
    WindowSlot<TPreferences> Preferences;
    WindowSlot<TovAbout> About;
    WindowSlot<forms::TForm> GridInfo;
    WindowSlot<forms::TForm> CrossSection;
    WindowSlot<forms::TForm> ViewShed;
    WindowSlot<forms::TForm> PointToPoint;
    WindowSlot<forms::TForm> PointToPointSolution;

    // The wizard windows that may wait for a map click, by PickWizard, and their flags.
    WindowSlot<forms::TForm> PickWizards[kPickWizardCount];
    bool PickFlags[kPickWizardCount] = {false, false, false, false};
};

DeskState &Desk();

// The library-load step, run once before the first export does anything: creates the
// Grid Manager, Grid Legends and progress windows without an owner. False when the process
// offers no widget application (nothing of ovdesk can be shown then).
bool EnsureLoaded();
// The library-unload step: frees every window of ovdesk, detaches from the host's window and
// forgets the host and the directories. Run when the library is unloaded.
void UnloadDeskWindows();

} // namespace ovdesk
