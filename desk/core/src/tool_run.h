// How a tool export runs a computation: the export guards its body, the dialog checks the
// output name, the engine library is loaded for the one call and freed after it, the result
// follows the tool convention (result_display.h), and a result opens in the host.
//
//   OVDESK_API void callSomething(void) {
//       RunToolExport("Something", [] {
//           TSomething dialog(nullptr);          // owned by the host's window
//           dialog.ShowModal();                  // Finish runs the computation:
//       });
//   }
//
//   void TSomething::FinishClick(forms::TObject *) {
//       std::string output = OutputEdit->Text().toStdString();
//       if (CheckOutputFileName(output, "tab") != 0) { put it back; SetModalResult(mrNone); return;
//       } EngineLibrary engine("ovfield.dll"); auto run =
//       engine.Bind<ovInvDistWeightingFn>("ovInvDistWeighting"); if (!run) {
//       SetModalResult(mrNone); return; } ShowProgress("Inverse Distance Weighting");
//       RunLibraryCall([&] { return run(pointFile, output.c_str(), ..., &ovUpdateProgress); });
//       switch (FinishLibraryCall({output, ChangeFileExt(output, ".grd")})) {
//       case RunResult::Succeeded: OpenGridResult(output); break;
//       case RunResult::Cancelled: SetModalResult(mrNone); break;  // the dialog stays
//       case RunResult::Failed: break;                             // the dialog closes
//       }
//   }
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

#include "desk_state.h"
#include "ovwin/module.h"
#include "result_display.h"

namespace ovdesk {

// A library loaded by file name ("ovfacet.dll") from ProgramDirectory for one run and freed
// when the object goes. A library that does not load shows "Error loading <file>"; a missing
// entry "Error finding <name>" (both as they stand).
class EngineLibrary {
public:
    explicit EngineLibrary(const std::string &fileName);
    ~EngineLibrary();
    EngineLibrary(const EngineLibrary &) = delete;
    EngineLibrary &operator=(const EngineLibrary &) = delete;

    bool Loaded() const { return module_ != nullptr; }
    // The entry, or null after the message (also when the library did not load); a tool
    // whose message differs from "Error finding <name>" gives its own.
    template <class Fn> Fn Bind(const char *name, const char *missingMessage = nullptr) {
        return reinterpret_cast<Fn>(BindAddress(name, missingMessage));
    }

private:
    void *BindAddress(const char *name, const char *missingMessage);
    win::Module module_ = nullptr;
};

// Runs one library call and keeps its result in LastResultCode: the ApiErrorCode it
// returns, or 9999 when it raised instead.
template <class Call> uint32_t RunLibraryCall(Call &&call) {
    uint32_t result = kFailureInsideDesk;
    try {
        result = static_cast<uint32_t>(call());
    } catch (...) {
        result = kFailureInsideDesk;
    }
    Desk().LastResultCode = result;
    return result;
}

enum class RunResult {
    Succeeded, // LastResultCode 0
    Failed,    // the reason was shown; the dialog closes
    Cancelled, // the user cancelled; the dialog stays open
};

// The end of a run: with a non-zero LastResultCode the progress window is hidden, the files
// of the half-written output are deleted and ShowApiError reports the code.
RunResult FinishLibraryCall(std::initializer_list<std::string> halfWrittenFiles);

// A grid result: "Open Table" with the .tab, then "Map from TableInfo(0,1)".
void OpenGridResult(const std::string &tab);
// A table result: "Open Table" with the .tab, then "Browse * from TableInfo(0,1)".
void BrowseTableResult(const std::string &tab);

// Runs an export's body; a failure that escapes it is shown as "Error in <tool>: <reason>".
void RunToolExport(const std::string &toolName, const std::function<void()> &body);

} // namespace ovdesk
