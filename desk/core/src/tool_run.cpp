#include "tool_run.h"

#include "host_bridge.h"
#include "messages.h"
#include "ovwin/files.h"
#include "progress_form.h"

namespace ovdesk {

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
