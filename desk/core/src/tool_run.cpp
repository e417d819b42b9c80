#include "tool_run.h"

#include <vector>

#include "host_bridge.h"
#include "messages.h"
#include "ovforms/vcl.h"
#include "ovwin/files.h"
#include "progress_form.h"

namespace ovdesk {

namespace {

// The tools whose exports run now, innermost last.
std::vector<std::string> &RunningTools() {
    static std::vector<std::string> tools;
    return tools;
}

// A failure thrown from a handler of one of ovdesk's windows (a dialog's button, a page of
// the Grid Manager): the run it broke off leaves no progress window behind, and the user is
// told what failed in the tool's own words.
void ShowHandlerFailure(const std::string &reason) {
    HideProgress();
    ShowToolFailure(RunningTools().empty() ? std::string("Ovrelle") : RunningTools().back(),
                    reason);
}

// For as long as the library is loaded: the forms layer's handler is taken back before the
// code it calls goes away.
struct HandlerWhileLoaded {
    HandlerWhileLoaded() : previous(forms::SetExceptionHandler(&ShowHandlerFailure)) {}
    ~HandlerWhileLoaded() { forms::SetExceptionHandler(std::move(previous)); }
    forms::TExceptionHandler previous;
} handlerWhileLoaded;

} // namespace

EngineLibrary::EngineLibrary(const std::string &fileName) {
    const std::string &dir = Desk().ProgramDirectory;
    // Engines come from the program directory only.
    if (!dir.empty() && dir.front() == '/')
        module_ = win::LoadLibrary(dir + fileName);
    if (!module_)
        ShowInfo("Error loading " + fileName);
}

EngineLibrary::~EngineLibrary() {
    if (module_)
        win::FreeLibrary(module_);
}

void *EngineLibrary::BindAddress(const char *name, const char *missingMessage) {
    if (!module_)
        return nullptr;
    void *address = win::GetProcAddress(module_, name);
    if (!address)
        ShowInfo(missingMessage ? std::string(missingMessage) : std::string("Error finding ") + name);
    return address;
}

RunResult FinishLibraryCall(std::initializer_list<std::string> halfWrittenFiles) {
    if (Desk().LastResultCode == 0)
        return RunResult::Succeeded;
    HideProgress();
    for (const std::string &file : halfWrittenFiles) {
        if (!file.empty() && win::FileExists(file))
            win::DeleteFile(file);
    }
    return ShowApiError() ? RunResult::Failed : RunResult::Cancelled;
}

void OpenGridResult(const std::string &tab) {
    HostDo("Open Table " + Quote(tab));
    HostDo("Map from TableInfo(0,1)");
}

void BrowseTableResult(const std::string &tab) {
    HostDo("Open Table " + Quote(tab));
    HostDo("Browse * from TableInfo(0,1)");
}

void RunToolExport(const std::string &toolName, const std::function<void()> &body) {
    RunningTools().push_back(toolName);
    struct Leave {
        ~Leave() { RunningTools().pop_back(); }
    } leave;
    try {
        if (!EnsureLoaded())
            return;
        body();
    } catch (const std::exception &e) {
        HideProgress();
        ShowToolFailure(toolName, e.what());
    } catch (...) {
        HideProgress();
        ShowToolFailure(toolName, "unknown failure");
    }
}

} // namespace ovdesk
