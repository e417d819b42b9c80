// The status-bar callback object of the stand-ins for the system's user-interface library:
// one member, SetStatusText, whose text (up to its first tab) goes to the stand-in's log.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "ovhost/automation.h"

namespace ovtest {

class StatusWatcher : public ovhost::AutomationObject {
public:
    explicit StatusWatcher(void (*log)(const std::string &line)) : log_(log) {}
    virtual ~StatusWatcher() = default;
    bool GetIdOfName(std::string_view name, int32_t *id) override {
        if (name != "SetStatusText")
            return false;
        *id = ovhost::kDispidSetStatusText;
        return true;
    }
    int32_t Invoke(int32_t id, std::span<const ovhost::Variant> args, ovhost::Variant *,
                   std::string *) override {
        if (id != ovhost::kDispidSetStatusText || args.size() != 1)
            return ovhost::kAutomationUnknownMember;
        std::string text = args[0].Text();
        log_("status " + text.substr(0, text.find('\t')));
        return ovhost::kAutomationOk;
    }

private:
    void (*log_)(const std::string &line);
};

// The value of expression in the host as text, or "error: " and the host's text.
inline std::string EvalText(ovhost::HostApplication *host, const std::string &expression) {
    ovhost::Variant v;
    std::string error;
    if (!host || host->Eval(expression, &v, &error) != 0)
        return "error: " + error;
    return v.Text();
}

} // namespace ovtest
