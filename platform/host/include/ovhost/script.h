// The host's macro program and the headless script runner (`ovhost --script FILE`, and the
// ovscript program). The script format is described in platform/host/README.md.
#pragma once
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "ovhost/host.h"
#include "ovwin/module.h"

namespace ovhost {

// One argument of an export call.
struct ExportArgument {
    enum class Kind { Int, Byte, Text, Host } kind = Kind::Int;
    int64_t number = 0;
    std::string text; // Text: the buffer's contents before and after the call
};

// What the host's macro program does for the system: it loads the system's library (ovdesk),
// starts it with initDll(checkValue, 1, host), calls its exports from tools and menu items,
// and stops it with clearDll. Exports are called on the host's thread; whatever they do to
// the host goes through HostApplication.
class OV_EXPORT MacroProgram : public MacroHandlers {
public:
    explicit MacroProgram(Host &host);
    ~MacroProgram() override; // clearDll when started; frees the modules
    MacroProgram(const MacroProgram &) = delete;
    MacroProgram &operator=(const MacroProgram &) = delete;

    // Loads a module of the system by its file name ("ovdesk.dll", mapped to ".so"), from the
    // host's ApplicationDirectory$() unless a folder is given. The first module loaded is the
    // one initDll, clearDll, tools and menu items are called in.
    bool Load(const std::string &module, std::string *error);
    // initDll(Host::kCheckValue, 1, host); its result in *result.
    bool Start(int32_t *result, std::string *error);
    void Stop();
    bool Started() const { return started_; }

    // Calls an export by name in the loaded modules. Argument kinds give the signature:
    // none, (i32), (u8), (char*), (host), (i32, u8, host). Text arguments get a buffer of
    // 1024 bytes that the export may write into. *result receives the i32 result when
    // wantResult is true (the export returns i32), else 0 (the export returns nothing).
    bool Call(const std::string &name, std::vector<ExportArgument> *args, bool wantResult,
              int32_t *result, std::string *error);

    void ToolUsed(const ToolDefinition &tool) override;
    void MenuItemChosen(const MenuItemDefinition &item) override;
    // The last failure of an export called from a tool or menu item ("" when none).
    const std::string &LastFailure() const { return lastFailure_; }

private:
    void *Find(const std::string &name) const;

    Host &host_;
    std::vector<win::Module> modules_;
    bool started_ = false;
    std::string lastFailure_;
};

// Runs a script: the lines one by one, stopping at the first that fails. Output (results of
// expressions, message boxes answered, export results) goes to out, failures to err as
// "<name>:<line>: <text>". Returns 0 when every line succeeded, 1 otherwise. The script's
// macro program, message-box hook and dialog answers live for the run.
OV_EXPORT int RunScriptText(Host &host, std::string_view text, const std::string &name,
                            std::ostream &out, std::ostream &err);
// The same for a file; ${SCRIPTDIR} in a line is the file's folder.
OV_EXPORT int RunScript(Host &host, const std::string &path, std::ostream &out, std::ostream &err);

} // namespace ovhost
