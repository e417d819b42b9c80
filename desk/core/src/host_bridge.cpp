/*
 * Passes statements, expressions and member calls to the host and turns a failing return code into
 * HostError through Check; the typed readers all build on HostEval. Map picks share the PickFlags
 * and PickWizards arrays of Desk(), both indexed by wizard: ArmMapPick raises one flag,
 * callOVPickTool passes the click to the flagged window, and EndMapPick lowers the flag.
 * ReleaseWizardAfterModal belongs after the modal loop, when the flag decides whether the window
 * survives.
 */
#include "host_bridge.h"

#include "desk_state.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/float_format.h"
#include "ovhost/quote.h"

namespace ovdesk {

namespace {

constexpr int32_t kRedrawCommand = 610;
constexpr char kRealPicture[] = "\"###############.###############\"";
constexpr char kPickToolOff[] = "Alter Button ID 1118 Disable run menu command 1701";

// The host's own description is preferred as the message; without one the text is built from what,
// for example "do failed".
void Check(int32_t rc, const std::string &description, const char *what) {
    if (rc == ovhost::kAutomationOk)
        return;
    throw HostError(description.empty() ? std::string(what) + " failed" : description);
}

} // namespace

bool Connected() {
    return Desk().HostApplication != nullptr;
}

ovhost::HostApplication &Host() {
    if (!Desk().HostApplication)
        throw HostError("Not connected to MapInfo");
    return *Desk().HostApplication;
}

void HostDo(const std::string &statements) {
    std::string description;
    // Check takes description by reference, so it reads the text that Do has filled in, whichever
    // argument is evaluated first.
    Check(Host().Do(statements, &description), description, "do");
}

ovhost::Variant HostEval(const std::string &expression) {
    ovhost::Variant value;
    std::string description;
    Check(Host().Eval(expression, &value, &description), description, "Eval");
    return value;
}

std::string HostEvalText(const std::string &expression) {
    return HostEval(expression).Text();
}

int32_t HostEvalInt(const std::string &expression) {
    ovhost::Variant v = HostEval(expression);
    int32_t out = 0;
    if (!v.ToInt32(&out))
        throw HostError("\"" + v.Text() + "\" is not a valid integer value");
    return out;
}

bool HostEvalBool(const std::string &expression) {
    return HostEval(expression).ToBool();
}

std::string HostEvalRealText(const std::string &expression) {
    // The host's number format is a setting that outlives this call, so both the normal and the
    // failing path below set it to "Local". The picture has no thousands comma, which leaves
    // StrToFloatDot a text without grouping.
    HostDo("Set Format Number \"9,999.9\"");
    std::string text;
    try {
        text = HostEvalText("format$(" + expression + ", " + kRealPicture + ")");
    } catch (...) {
        // The user's own number format comes back whatever happened.
        try {
            HostDo("Set Format Number \"Local\"");
        } catch (const HostError &) {
        }
        // Rethrows the failure of the evaluation; one raised while resetting the format is
        // swallowed above so that it cannot replace it.
        throw;
    }
    HostDo("Set Format Number \"Local\"");
    return text;
}

double HostEvalReal(const std::string &expression) {
    return StrToFloatDot(HostEvalRealText(expression));
}

// Only builds the expression text; nothing is evaluated until the caller puts it into a statement.
std::string DeformatNumber(const std::string &numberText) {
    return "deformatNumber$(" + Quote(numberText) + ")";
}

std::string Quote(std::string_view text) {
    std::optional<std::string> quoted = ovhost::QuoteMB(text);
    if (!quoted)
        throw HostError("The text cannot be passed to MapInfo: it holds control characters");
    return *quoted;
}

std::string BareName(std::string_view name) {
    if (!ovhost::IsIdentifier(name))
        throw HostError("\"" + std::string(name) + "\" is not a valid table or column name");
    return std::string(name);
}

double StrToFloatDot(const std::string &text) {
    forms::TFormatSettings &settings = forms::FormatSettings();
    // FormatSettings() hands out shared settings, so the separator is saved before the change and
    // put back by the destructor, on return and on throw alike.
    struct Restore {
        forms::TFormatSettings &s;
        QChar separator;
        ~Restore() { s.DecimalSeparator = separator; }
    } restore{settings, settings.DecimalSeparator};
    settings.DecimalSeparator = QLatin1Char('.');
    double value = 0;
    if (!forms::TextToFloat(QString::fromStdString(text), &value))
        throw std::invalid_argument("'" + text + "' is not a valid floating point value");
    return value;
}

ovhost::Variant Member(ovhost::AutomationObject &object, std::string_view member,
                       std::span<const ovhost::Variant> args) {
    ovhost::Variant result;
    std::string description;
    int32_t rc = ovhost::InvokeByName(object, member, args, &result, &description);
    Check(rc, description, std::string(member).c_str());
    return result;
}

ovhost::AutomationObject &MemberObject(ovhost::AutomationObject &object, std::string_view member,
                                       std::span<const ovhost::Variant> args) {
    ovhost::Variant v = Member(object, member, args);
    if (!v.Object())
        throw HostError(std::string(member) + " is not an object");
    return *v.Object();
}

// --- Map picks ---

void ArmMapPick(PickWizard wizard, const std::string &englishPrompt) {
    DeskState &d = Desk();
    int own = static_cast<int>(wizard);
    for (int i = 0; i < kPickWizardCount; ++i) {
        if (i == own)
            continue;
        d.PickFlags[i] = false;
        d.PickWizards[i].Free();
    }
    // The flag must be up before the window hides: hiding ends the modal loop, and
    // ReleaseWizardAfterModal frees a window whose flag is down.
    d.PickFlags[own] = true;
    ShowInfo(Tr(englishPrompt));
    if (forms::TForm *window = d.PickWizards[own].Get())
        window->Hide();
    // The button is enabled first, since a disabled tool cannot be made current.
    HostDo("Alter Button ID 1118 Enable ");
    HostDo("run menu command id 1118");
}

void EndMapPick(PickWizard wizard) {
    // Lowered before the host call, so a refused statement leaves no wizard waiting.
    Desk().PickFlags[static_cast<int>(wizard)] = false;
    HostDo(kPickToolOff);
}

void ReleaseWizardAfterModal(PickWizard wizard) {
    int i = static_cast<int>(wizard);
    if (!Desk().PickFlags[i])
        Desk().PickWizards[i].Free();
}

} // namespace ovdesk

using namespace ovdesk;

extern "C" {

OVDESK_API int32_t ovRefreshMI(void) {
    try {
        if (!Connected())
            return 0;
        ovhost::Variant result;
        std::string description;
        if (Host().RunMenuCommand(kRedrawCommand, &result, &description) != 0)
            return 0;
        // 1 needs all three: a connection, a return code of 0 and a true result.
        return result.ToBool() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

OVDESK_API void callOVPickTool(void) {
    try {
        if (!EnsureLoaded())
            return;
        DeskState &d = Desk();
        for (int i = 0; i < kPickWizardCount; ++i) {
            if (!d.PickFlags[i])
                continue;
            // The cast gives null for an empty slot and for a window that is no PickTarget; both
            // lead to the flag being cleared and the search going on.
            if (auto *target = dynamic_cast<PickTarget *>(d.PickWizards[i].Get())) {
                target->PickStep();
                return;
            }
            // A flag whose window is gone cannot take the click.
            d.PickFlags[i] = false;
        }
        HostDo(kPickToolOff);
    } catch (const std::exception &e) {
        ShowInfo(std::string("Error in Region Select Tool: ") + e.what());
    } catch (...) {
        ShowInfo("Error in Region Select Tool: unknown failure");
    }
}

} // extern "C"
