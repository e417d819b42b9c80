// Start and stop of the extension: initDll / clearDll for the host's macro program,
// initVornick / clearVornick for the embedding viewer, and the button pad's position.
#include <QApplication>
#include <QString>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "about_form.h"
#include "contour_legend.h"
#include "desk_state.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/application.h"
#include "ovforms/help.h"
#include "ovwin/files.h"
#include "ovwin/module.h"
#include "ovwin/registry.h"
#include "preferences_form.h"
#include "progress_form.h"
#include "quick_legend_form.h"

namespace ovdesk {

namespace {

// What initDll returns: 0 and 1 are both successful starts, the second telling the caller that the
// Quillmere edition runs, so a nonzero result alone doesn't mean failure; 10 does. initVornick
// gives only 0 or 10.
constexpr int32_t kStarted = 0;
constexpr int32_t kStartedQuillmere = 1;
constexpr int32_t kNotStarted = 10;

// The pad's name is appended directly to this path, so the trailing separator has to stay.
// SaveButtonPad and InitToolPad both build their key from it.
constexpr char kButtonPadsKey[] = "Software\\Brivane\\Ovrelle\\ButtonPads\\";
// The module of the host that answers the running-object lookup, inside this process only.
constexpr char kHostModule[] = "ovhostcore.so";

// Whether this start called ovInit successfully (a stop calls ovTerm only then).
bool spatialStarted = false;

// Makes the name and switch comparisons below independent of case: "ov.mbx" from the host matches
// "OV.MBX".
std::string Upper(const std::string &text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

std::string Trimmed(const std::string &text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Null when the host's module isn't loaded, when it lacks the lookup function, or when the lookup
// finds nothing under that name; StartDesk treats all three alike and tries its second name.
ovhost::HostApplication *RunningHost(const char *name) {
    win::Module host = win::GetModuleHandle(kHostModule);
    if (!host)
        return nullptr;
    auto lookup =
        reinterpret_cast<ovGetActiveObjectFn>(win::GetProcAddress(host, "ovGetActiveObject"));
    return lookup ? lookup(name) : nullptr;
}

// The host's main window becomes the owner of ovdesk's windows; an unknown handle leaves
// them without one.
void AttachOwner(int32_t handle) {
    QWidget *owner = forms::WindowFromHandle(handle);
    Desk().OwnerWindow = owner;
    forms::SetApplicationOwner(owner);
}

void DetachOwner() {
    DeskState &d = Desk();
    // The application owner is reset only while it is still the window AttachOwner set; an owner
    // installed by somebody else since then stays.
    if (forms::ApplicationOwner() == d.OwnerWindow.data())
        forms::SetApplicationOwner(nullptr);
    d.OwnerWindow.clear();
}

// Only forgets the pointer; no call is made on the host object. Whatever still has to query the
// host, such as SaveButtonPad, must run before this.
void Release() {
    Desk().HostApplication = nullptr;
}

// Both windows are freed and made anew on each start, so that they belong to the owner just
// attached and not to that of an earlier start. AttachOwner must therefore have run. Only
// StartDesk asks for the dictionary language.
void RecreateManagerWindows(bool setLanguage) {
    DeskState &d = Desk();
    QWidget *owner = d.OwnerWindow.data();
    d.QuickLegend.Free();
    d.GridManager.Free();
    d.GridManager.Set(new TGridManager(owner));
    d.QuickLegend.Set(new TquickLegend(owner));
    if (setLanguage)
        d.GridManager->SetDictionaryLanguage();
}

void RecreateProgressWindow() {
    DeskState &d = Desk();
    d.Progress.Free();
    d.Progress.Set(new TProgress(d.OwnerWindow.data()));
    d.Progress->ShowPicture(-1);
}

// The system lists the arguments with a zero byte after each, program first: "host\0-nosplash\0"
// gives one entry, "-nosplash". If the file can't be read the list is empty, and the splash is
// then not suppressed.
std::vector<std::string> CommandLineArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string current;
    for (char c : all) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Keeps a last argument that has no closing zero byte.
    if (!current.empty())
        args.push_back(current);
    if (!args.empty())
        args.erase(args.begin()); // the program itself
    return args;
}

// An argument must equal a switch as a whole, in either case: "/nosplash" counts, "-NOSPLASH=1"
// doesn't.
bool SplashSuppressed() {
    static const char *const kSwitches[] = {"-NOSPLASH",  "/NOSPLASH",   "-SERVER",
                                            "/SERVER",    "-AUTOMATION", "/AUTOMATION",
                                            "-EMBEDDING", "/EMBEDDING"};
    for (const std::string &arg : CommandLineArguments()) {
        std::string a = Upper(arg);
        for (const char *s : kSwitches) {
            if (a == s)
                return true;
        }
    }
    return false;
}

// The running programs of the host: the edition and how many of the extension's programs
// run. The scan ends at the first .MBX program.
int ScanEditions(bool *quillmere) {
    // Sets *quillmere to true but doesn't reset it, so the caller must pass it in as false. Each
    // .LIB program met adds one and the first .MBX adds one more: OV.LIB followed by OV.MBX gives
    // 2, which StartDesk refuses, while a lone OV.MBX gives 1.
    ovhost::AutomationObject *apps = Host().MBApplications();
    if (!apps)
        throw HostError("MBApplications is not available");
    int counter = 0;
    int32_t count = 0;
    Member(*apps, "Count").ToInt32(&count);
    // The host's collections count from 1, so the last item is number count itself.
    for (int32_t i = 1; i <= count; ++i) {
        ovhost::Variant index(i);
        ovhost::AutomationObject &program = MemberObject(*apps, "Item", {&index, 1});
        std::string name = Upper(Member(program, "Name").Text());
        if (name == "OV.LIB" || name == "OV2.LIB" || name == "OV25.LIB") {
            ++counter;
            *quillmere = true;
        }
        if (name == "OV.MBX" || name == "OV2.MBX" || name == "OV25.MBX") {
            ++counter;
            break;
        }
    }
    return counter;
}

// The global OVCHECK of the first program named OV.LIB or OV.MBX; -1 when it has none.
int32_t MacroProgramCheckValue() {
    ovhost::AutomationObject *apps = Host().MBApplications();
    if (!apps)
        throw HostError("MBApplications is not available");
    // The value stays -1 if no program matches or its globals hold no OVCHECK; StartDesk takes -1
    // as a failed check.
    int32_t value = -1;
    int32_t count = 0;
    Member(*apps, "Count").ToInt32(&count);
    for (int32_t i = 1; i <= count; ++i) {
        ovhost::Variant index(i);
        ovhost::AutomationObject &program = MemberObject(*apps, "Item", {&index, 1});
        std::string name = Upper(Member(program, "Name").Text());
        if (name != "OV.LIB" && name != "OV.MBX")
            continue;
        ovhost::AutomationObject &globals = MemberObject(program, "mbGlobals");
        int32_t n = 0;
        Member(globals, "Count").ToInt32(&n);
        for (int32_t j = 1; j <= n; ++j) {
            ovhost::Variant k(j);
            ovhost::AutomationObject &global = MemberObject(globals, "Item", {&k, 1});
            if (Upper(Member(global, "Name").Text()) == "OVCHECK") {
                // A value that doesn't convert is reported as -1 too, whatever the conversion may
                // have left in the variable.
                if (!Member(global, "value").ToInt32(&value))
                    value = -1;
                break;
            }
        }
        break; // only the first such program is examined
    }
    return value;
}

void SetUpHelpFile() {
    // The old help file is cleared first, so that the early return below leaves none set. Needs
    // Preferences and ProgramDirectory, which StartDesk fills in before the call.
    forms::SetHelpFile("");
    TPreferences *p = Desk().Preferences.Get();
    if (!p || p->Help().empty())
        return;
    // The program directory is joined without a separator and so has to end with one: "/opt/host/"
    // with the help directory "help" and the file "ov.hlp" gives "/opt/host/help/ov.hlp".
    const std::string &dir = Desk().ProgramDirectory;
    std::string file =
        p->HelpDir().empty() ? dir + p->Help() : dir + p->HelpDir() + "/" + p->Help();
    forms::SetHelpFile(win::FileExists(file) ? file : "");
}

// ovInit with the host's character set; false when the spatial library refused to start.
bool StartSpatialLibrary(int32_t edition) {
    std::string charSet = HostEvalText("Systeminfo(5)");
    // Zero means success. The function is bound by BindGridLibraries, so that has to come first,
    // and the host must already be connected for the character set query above.
    if (lib::ovInit(charSet.c_str(), edition) != 0)
        return false;
    spatialStarted = true;
    return true;
}

// Must run before UnloadStartLibraries, since ovTerm lives in one of the libraries bound at the
// start. Clearing the flag makes a second call do nothing, which matters when a failed start is
// followed by a stop.
void StopSpatialLibrary() {
    if (spatialStarted && lib::ovTerm)
        lib::ovTerm();
    spatialStarted = false;
}

// A stored button-pad value goes into a statement only as a plain number.
bool IsNumberText(const std::string &text) {
    // Takes an optional minus, digits and at most one point: "-12.5" and ".5" pass; "", "-", ".",
    // "+5", "1e3" and "1,5" don't. Spaces fail as well, so callers trim first.
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    size_t digits = 0;
    bool dot = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && !dot)
            dot = true;
        else
            return false;
    }
    return digits > 0;
}

void SaveButtonPad() {
    // All host queries come before the first registry write, so a query that throws leaves the
    // previously stored position whole. Errors are swallowed because losing the pad's position
    // must not keep StopDesk from finishing.
    try {
        std::string pad = Quote("OV");
        bool floating = Upper(Trimmed(HostEvalText("ButtonPadInfo(" + pad + ", 1)"))) == "T";
        std::string x = HostEvalText("ButtonPadInfo(" + pad + ", 4)");
        std::string y = HostEvalText("ButtonPadInfo(" + pad + ", 5)");
        std::string width = HostEvalText("ButtonPadInfo(" + pad + ", 2)");
        std::string key = std::string(kButtonPadsKey) + "OV";
        win::RegWriteDWord(key, "Floating", floating ? 1 : 0);
        win::RegWriteString(key, "Pos x", x);
        win::RegWriteString(key, "Pos y", y);
        win::RegWriteString(key, "Width", width);
    } catch (...) {
    }
}

// clearDll's steps; a failure is the caller's to show.
void StopDesk() {
    // The order matters: the spatial library is ended while still loaded, the pad is saved while
    // the host pointer is set, and the preferences are saved before their form is freed. Only then
    // are the host, the libraries and the owner let go.
    DeskState &d = Desk();
    StopSpatialLibrary();
    if (!d.QuillmereEdition && d.HostApplication)
        SaveButtonPad();
    if (TPreferences *p = d.Preferences.Get())
        p->SavePreferences();
    d.GridInfo.Free();
    d.ViewShed.Free();
    d.PointToPoint.Free();
    d.PointToPointSolution.Free();
    d.Preferences.Free();
    d.About.Free();
    for (int i = 0; i < kPickWizardCount; ++i) {
        d.PickWizards[i].Free();
        d.PickFlags[i] = false;
    }
    Release();
    UnloadStartLibraries();
    DetachOwner();
}

// Connects in one of two ways: through the host object passed in when dispatchGiven is 1 and the
// pointer isn't null, otherwise by looking for a running host in this process. Then come the
// edition and instance checks, the windows, the libraries and the preferences, in that order. Each
// refusal shows a message or relies on the failed step, undoes what it names and returns
// kNotStarted.
int32_t StartDesk(int32_t checkValue, uint8_t dispatchGiven, void *host) {
    DeskState &d = Desk();
    d.LastResultCode = 0;
    d.QuillmereEdition = false;

    if (dispatchGiven == 1 && host) {
        d.HostApplication = static_cast<ovhost::HostApplication *>(host);
        try {
            // This first query also proves that the object passed in answers; if it throws, the
            // start ends before any window is made.
            AttachOwner(HostEvalInt("SystemInfo(9)"));
        } catch (...) {
            Release();
            ShowInfo("Error Connecting to MapInfo Dispatch");
            return kNotStarted;
        }
    } else {
        ovhost::HostApplication *running = RunningHost("MapInfo.Application");
        if (!running)
            running = RunningHost("MapInfo.Runtime");
        if (!running) {
            ShowInfo("Error Connecting to MapInfo");
            return kNotStarted;
        }
        d.HostApplication = running;
    }

    try {
        // Needed for the looked-up host, which has had no owner attached yet; for a host passed in
        // it repeats the call above. The windows made next take this owner.
        AttachOwner(HostEvalInt("SystemInfo(9)"));
        RecreateManagerWindows(true);

        bool quillmere = false;
        int programs = ScanEditions(&quillmere);
        d.QuillmereEdition = quillmere;
        if (programs > 1) {
            ShowInfo(Tr("Use GIS > Quillmere for all Ovrelle operations."));
            Release();
            DetachOwner();
            return kNotStarted;
        }
        // Only a start without a host object is checked: the number the caller passes must equal
        // the OVCHECK global of the macro program seen through the connected host. A mismatch
        // means that the host found is not the instance the caller runs in.
        if (dispatchGiven == 0) {
            int32_t value = -1;
            try {
                value = MacroProgramCheckValue();
            } catch (...) {
                ShowInfo(Tr("Error Checking for MBX"));
                Release();
                DetachOwner();
                return kNotStarted;
            }
            // The test for -1 is needed beside the comparison: without it a caller passing -1
            // would match a program that has no OVCHECK at all.
            if (value == -1 || value != checkValue) {
                ShowInfo(Tr(d.QuillmereEdition
                                ? "Quillmere can only be run from the 1st instance of MapInfo."
                                : "Ovrelle can only be run from the 1st instance of MapInfo."));
                Release();
                DetachOwner();
                return kNotStarted;
            }
        }

        forms::SetApplicationTitle(d.QuillmereEdition ? "Quillmere" : "Ovrelle");
        d.ProgramDirectory = HostEvalText("ApplicationDirectory$()");
        d.LastDirectory = d.ProgramDirectory;

        QWidget *owner = d.OwnerWindow.data();
        d.About.Set(new TovAbout(owner));
        int32_t result = kStarted;
        if (d.QuillmereEdition) {
            result = kStartedQuillmere;
            d.About->SetCaption("About Quillmere");
        } else {
            d.About->SetCaption("About Ovrelle 3.0");
            d.About->MakeSplash();
            if (!SplashSuppressed()) {
                d.About->Show();
                // Paints the splash at once; the start goes on without returning to the event
                // loop, so an ordinary update would wait until the work is over.
                d.About->repaint();
                d.About->setFocus();
            }
        }

        RecreateProgressWindow();
        if (d.QuillmereEdition) {
            d.Progress->SetCaption("Quillmere");
            d.Progress->UsePictureForTray(1);
        } else {
            d.Progress->UsePictureForTray(0);
        }
        // The number and date formats are read at every use on this platform.

        if (BindGridLibraries() != 0) {
            // The preferences form isn't made yet at this point, so only the host pointer, the
            // about window and the owner are undone. The refusal further down has the preferences
            // and the libraries to undo as well.
            Release();
            d.About.Free();
            DetachOwner();
            return kNotStarted;
        }
        // Has to precede SetUpHelpFile, which reads the help file's name and directory from this
        // form.
        d.Preferences.Set(new TPreferences(owner));
        SetUpHelpFile();
        if (!StartSpatialLibrary(d.QuillmereEdition ? 1 : 0)) {
            Release();
            d.About.Free();
            d.Preferences.Free();
            // A refused start leaves no library of the start loaded.
            UnloadStartLibraries();
            DetachOwner();
            return kNotStarted;
        }
        InstallContourLegendDrawer();
        // Drops tool windows left from an earlier start; this start creates none of them itself.
        d.GridInfo.Free();
        d.ViewShed.Free();
        d.PointToPoint.Free();
        d.PointToPointSolution.Free();
        // The about form served as the splash in this edition; it is hidden and turned into the
        // ordinary dialog for later use. The Quillmere edition never made it a splash.
        if (!d.QuillmereEdition) {
            d.About->Hide();
            d.About->MakeDialog();
        }
        if (QWidget *w = d.OwnerWindow.data())
            w->activateWindow();
        return result;
    } catch (const std::exception &e) {
        // StopDesk copes with a half-finished start: the library is ended only if it was started,
        // and forms are tested before use. It may itself throw before reaching its own Release,
        // hence the second one after this block.
        try {
            StopDesk();
        } catch (...) {
        }
        Release();
        ShowInfo(std::string("Unable to start Ovrelle V.2\n") + e.what());
        return kNotStarted;
    }
}

// The shorter start for the viewer: the host is always the object passed in, and there is no
// program scan, OVCHECK test, splash or help file. The library is started as edition 0.
int32_t StartVornick(void *host) {
    DeskState &d = Desk();
    d.HostApplication = static_cast<ovhost::HostApplication *>(host);
    try {
        AttachOwner(HostEvalInt("SystemInfo(9)"));
    } catch (...) {
        Release();
        ShowInfo("Error Connecting to MapInfo Dispatch");
        return kNotStarted;
    }
    try {
        AttachOwner(HostEvalInt("SystemInfo(9)"));
        RecreateManagerWindows(false);
        d.ProgramDirectory = HostEvalText("ApplicationDirectory$()");
        d.LastDirectory = d.ProgramDirectory;
        RecreateProgressWindow();
        if (BindGridLibraries() != 0) {
            Release();
            DetachOwner();
            return kNotStarted;
        }
        d.Preferences.Set(new TPreferences(d.OwnerWindow.data()));
        if (!StartSpatialLibrary(0)) {
            Release();
            d.Preferences.Free();
            UnloadStartLibraries();
            DetachOwner();
            return kNotStarted;
        }
        d.GridInfo.Free();
        d.ViewShed.Free();
        d.PointToPoint.Free();
        d.PointToPointSolution.Free();
        return kStarted;
    } catch (const std::exception &e) {
        // Undoes the start with its own steps instead of StopDesk, which would also try to save
        // the button pad. A failure in here is dropped so that the message below reports the
        // original one.
        try {
            StopSpatialLibrary();
            if (TPreferences *p = d.Preferences.Get())
                p->SavePreferences();
            d.GridInfo.Free();
            d.Preferences.Free();
            UnloadStartLibraries();
            DetachOwner();
        } catch (...) {
        }
        Release();
        ShowInfo(std::string("Unable to start Vornicker OV Component\n") + e.what());
        return kNotStarted;
    }
}

// Follows the same order as StopDesk, with the library ended before it is unloaded, but stores no
// button pad and frees only the grid information and the preferences.
void StopVornick() {
    DeskState &d = Desk();
    StopSpatialLibrary();
    if (TPreferences *p = d.Preferences.Get())
        p->SavePreferences();
    d.GridInfo.Free();
    d.Preferences.Free();
    Release();
    UnloadStartLibraries();
    DetachOwner();
}

void InitToolPad() {
    bool quillmere = Desk().QuillmereEdition;
    std::string pad = quillmere ? "QMP" : "OV";
    std::string keyword = quillmere ? "Hide" : "Show";
    bool floating = false;
    // These defaults stand for every value that is missing or not a number. With nothing stored,
    // the Ovrelle pad is docked at 0,0 and shown.
    std::string x = "0", y = "0", width = "2";
    std::string key = kButtonPadsKey + pad;
    win::HKEY handle = nullptr;
    // Only makes sure that the key exists. The handle is closed at once because the reads below go
    // by the key's path, and a failure is ignored since the defaults still give a valid statement.
    if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, key, &handle) == 0)
        win::RegCloseKey(handle);
    uint32_t stored = 0;
    if (win::RegReadDWord(key, "Floating", &stored))
        floating = stored != 0;
    // Each stored text replaces its default only if it is a plain number after trimming: " 12 "
    // becomes 12, while "12 Float" leaves the default, so no extra words can enter the statement
    // below.
    for (auto [name, value] : {std::pair{"Pos x", &x}, {"Pos y", &y}, {"Width", &width}}) {
        std::string text;
        if (win::RegReadString(key, name, &text) && IsNumberText(Trimmed(text)))
            *value = Trimmed(text);
    }
    // The docked form takes y before x and no width. Stored values Floating 1, x 3, y 1.5 and
    // width 4 give "Width 4 Position(3,1.5) Float Show"; with Floating 0 they give
    // "ToolbarPosition(1.5,3) Fixed Show".
    std::string statement = floating ? "Alter ButtonPad " + Quote(pad) + " Width " + width + " " +
                                           "Position(" + x + "," + y + ") Float " + keyword
                                     : "Alter ButtonPad " + Quote(pad) + "  ToolbarPosition(" + y +
                                           "," + x + ") Fixed " + keyword;
    HostDo(statement);
}

} // namespace

} // namespace ovdesk

using namespace ovdesk;

namespace {

// Both stops report a failure in one information box and never throw out of the export.
void RunStop(void (*stop)()) {
    try {
        // If the windowing side can't be brought up there is nothing to stop, and the call returns
        // without a message.
        if (!EnsureLoaded())
            return;
        stop();
    } catch (const std::exception &e) {
        ShowInfo(std::string("Error on Close \n") + e.what());
    } catch (...) {
        ShowInfo("Error on Close \nunknown failure");
    }
}

} // namespace

extern "C" {

OVDESK_API int32_t initDll(int32_t checkValue, uint8_t dispatchGiven, void *host) {
    try {
        if (!EnsureLoaded()) {
            ShowInfo("Unable to start Ovrelle V.2\nThe program offers no windows to show "
                     "Ovrelle in");
            return kNotStarted;
        }
        // StartDesk handles standard exceptions itself; the handler below catches what gets past
        // it, so that no C++ exception crosses the C interface into the host.
        return StartDesk(checkValue, dispatchGiven, host);
    } catch (...) {
        Release();
        return kNotStarted;
    }
}

OVDESK_API void clearDll(void) { RunStop(StopDesk); }

OVDESK_API int32_t initVornick(void *host) {
    try {
        if (!EnsureLoaded()) {
            ShowInfo("Unable to start Vornicker OV Component\nThe program offers no windows "
                     "to show Ovrelle in");
            return kNotStarted;
        }
        return StartVornick(host);
    } catch (...) {
        Release();
        return kNotStarted;
    }
}

OVDESK_API void clearVornick(void) { RunStop(StopVornick); }

// Belongs after a successful initDll: the edition found there selects the pad, and the statement
// goes to the host connected there. Failures are shown, not returned, as the function has no
// result.
OVDESK_API void callInitToolPad(void) {
    try {
        InitToolPad();
    } catch (const std::exception &e) {
        ShowInfo(std::string("Error Initializing Toolpad\n") + e.what());
    } catch (...) {
        ShowInfo("Error Initializing Toolpad\nunknown failure");
    }
}

} // extern "C"
