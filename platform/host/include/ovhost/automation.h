// The host's automation object and the late-bound calling convention around it.
//
// Every object that crosses between the host and the system (the host application, its
// collections of macro programs and globals, the system's status-bar callback object) is an
// AutomationObject: members are found by name without regard to case and called with
// positional Variant arguments. A call never throws across this interface: it returns a
// result code, and a member that fails fills the description with the host's error text.
//
// HostApplication adds typed members for the ones the system calls; they behave exactly as
// the same members called by name.
//
// How the system receives the object:
//   - the host's macro program passes it to ovdesk's initDll(checkValue, 1, host), where
//     host is a HostApplication* (the dispatch pointer);
//   - or ovdesk looks it up by name in the running process: ovGetActiveObject(name) of the
//     host library ("ovhostcore.so", found among the loaded modules) answers
//     "MapInfo.Application" while a host runs, and null otherwise.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ovhost/variant.h"

namespace ovhost {

// Result codes of Invoke and of the typed members.
enum AutomationResult : int32_t {
    kAutomationOk = 0,
    kAutomationException = 1, // the member failed; the description holds the reason
    kAutomationUnknownMember = 2,
    kAutomationBadArguments = 3, // wrong count or kind of arguments
};

// Dispatch ids the system uses without asking for names.
enum : int32_t {
    kDispidDo = 0x6001000B,   // one text: run the statements
    kDispidEval = 0x6001000C, // one text: evaluate, answered as text
    kDispidSetStatusText = 1, // the system's callback object: one text, no result
};

class AutomationObject {
public:
    // The dispatch id of a member, found without regard to case; false when there is none.
    virtual bool GetIdOfName(std::string_view name, int32_t *id) = 0;
    // Calls a member. result and description may be null.
    virtual int32_t Invoke(int32_t id, std::span<const Variant> args, Variant *result,
                           std::string *description) = 0;

protected:
    ~AutomationObject() = default;
};

// A call by member name.
inline int32_t InvokeByName(AutomationObject &object, std::string_view member,
                            std::span<const Variant> args, Variant *result,
                            std::string *description) {
    int32_t id = 0;
    if (!object.GetIdOfName(member, &id)) {
        if (description)
            *description = "Unknown member: " + std::string(member);
        return kAutomationUnknownMember;
    }
    return object.Invoke(id, args, result, description);
}

class HostApplication : public AutomationObject {
public:
    // `do`: one text of one or more statements, run in order. At the first statement that
    // is refused or fails the call fails; the statements before it stay done.
    virtual int32_t Do(std::string_view statements, std::string *description) = 0;
    // `Eval`: the value of one expression (logicals as Bool, whole numbers as Int, real
    // numbers as Double, texts as String).
    virtual int32_t Eval(std::string_view expression, Variant *result,
                         std::string *description) = 0;
    // `runmenucommand`: result true when the command ran.
    virtual int32_t RunMenuCommand(int32_t command, Variant *result, std::string *description) = 0;
    // `SetCallBack`: an AutomationObject to call with the status-bar text (member
    // "SetStatusText", dispatch id 1); the host application itself cancels. The object is not
    // owned and must outlive the registration.
    virtual int32_t SetCallBack(const Variant &callback, std::string *description) = 0;
    // `MBApplications`: the running macro programs (members Count, Item(i) from 1; an item
    // has Name and mbGlobals, whose items have Name and value).
    virtual AutomationObject *MBApplications() = 0;
    // `lastErrorMessage`: the host's text of the last failed statement or expression.
    virtual std::string LastErrorMessage() = 0;

protected:
    ~HostApplication() = default;
};

} // namespace ovhost

// The running-object lookup (process-local): "MapInfo.Application" or "MapInfo.Runtime" while
// a host object is registered, else null.
extern "C" {
typedef ovhost::HostApplication *(*ovGetActiveObjectFn)(const char *name);
}
