// The host bridge: ovdesk drives the host only through HostApplication, by member name with
// positional arguments. A failed host call (a refused statement, an expression that cannot
// be evaluated, no host) throws HostError inside ovdesk; the export that started the work
// catches it and reports it.
//
// Every text inserted into a statement or expression goes through Quote (the host's one
// quoting helper); names the host answered stand bare only when they are identifiers.
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "desk_state.h"
#include "ovhost/automation.h"

namespace ovdesk {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connected host; throws HostError when ovdesk is not connected.
ovhost::HostApplication &Host();
bool Connected();

// `do`: runs one or more statements.
void HostDo(const std::string &statements);
// `Eval`: the value of an expression, as text, 32-bit integer or truth value.
ovhost::Variant HostEval(const std::string &expression);
std::string HostEvalText(const std::string &expression);
int32_t HostEvalInt(const std::string &expression);
bool HostEvalBool(const std::string &expression);
// A real number read exactly: fetched as text with the fixed picture under the 9,999.9
// number format, then read by StrToFloatDot.
std::string HostEvalRealText(const std::string &expression);
double HostEvalReal(const std::string &expression);
// The host expression giving back a number text read by HostEvalRealText.
std::string DeformatNumber(const std::string &numberText);

// A text as one string literal of the host language; throws HostError for a text the host
// cannot take as a literal (control characters).
std::string Quote(std::string_view text);
// A name the host answered, to stand bare in a statement; throws HostError when it is not
// an identifier.
std::string BareName(std::string_view name);

// A real number written with "." as decimal separator, whatever the user's settings; the
// settings' own separator is back afterwards, also when the text is no number (HostError).
double StrToFloatDot(const std::string &text);

// Late-bound members of the host's collection objects (MBApplications, mbGlobals).
ovhost::Variant Member(ovhost::AutomationObject &object, std::string_view member,
                       std::span<const ovhost::Variant> args = {});
ovhost::AutomationObject &MemberObject(ovhost::AutomationObject &object, std::string_view member,
                                       std::span<const ovhost::Variant> args = {});

// The map-pick hand-off. The wizard that waits for a click arms the host's pick tool
// (button 1118): the other wizards' flags are cleared and their windows freed, the user is
// told what to pick (prompt, translated), the wizard's window is hidden (ending its modal
// loop without destroying it) and the tool is enabled and made current. callOVPickTool then
// hands the click to the wizard's PickStep.
class PickTarget {
public:
    // Reads the click (SearchPoint at CommandInfo(1), CommandInfo(2)), runs the wizard's
    // computation and ends with EndMapPick. May throw; callOVPickTool reports it.
    virtual void PickStep() = 0;

protected:
    ~PickTarget() = default;
};

// The wizard's window goes into its slot (Desk().PickWizards) when its export creates it.
// window must derive from PickTarget.
void ArmMapPick(PickWizard wizard, const std::string &englishPrompt);
// Disables the pick tool, makes the host's selector current and clears the wizard's flag.
void EndMapPick(PickWizard wizard);
// Run by a wizard's export when its modal loop ends: frees the window unless it waits for a
// click.
void ReleaseWizardAfterModal(PickWizard wizard);

} // namespace ovdesk
