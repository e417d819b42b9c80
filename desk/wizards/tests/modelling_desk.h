// A started ovdesk for the modelling wizard, the grid buffer and poly-to-point: the test
// program directory "modelling" (the real table, grid and spatial libraries with a recording
// ovfield.so and the shipped curve files), a table of six sites in UTM zone 31 open in the
// host, and the pick tool's clicks handed to callOVPickTool as the host's macro program does.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "desk_state.h"
#include "desk_test_support.h"
#include "modelling_wizard_form.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovwin/files.h"
#include "ovwin/module.h"

// Gives each modelling test a started desk, a host with the table "sites" and an engine that
// records its calls. A test queues its steps on the shared modal driver, then calls CallModel,
// which shows the wizard, lets the steps run and reports those that failed or were left over. What
// reached the engine is then read with Call, and what was sent to the host with Sent. A
// single-site run outlasts CallModel: its wizard waits hidden in the desk's pick slot until a
// click in the host comes back through ToolUsed, or until TearDown frees it.
extern "C" void callModel(void);

namespace desktest {

using ovdesk::TModellingWizard;

// Used both for a table's map and for the session, so that coordinates given in metres are stored
// as they are written.
inline constexpr const char *kUtm31 =
    "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
// Coordinates are degrees here, which makes the wizard offer units for its radii.
inline constexpr const char *kLongLat = "CoordSys Earth Projection 1, 104";

// Fifteen significant digits without trailing zeros, so 1250.0 becomes "1250". Expected values
// written this way are compared as text with the engine's record, and the same form goes into the
// statements that insert sites.
inline std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Splits a recorded call into its name and arguments: "f(a||b)" gives f, a, an empty field and b.
// Text without an opening bracket or a closing one at its end, such as an empty record, gives no
// fields, which a test's size check then catches.
inline std::vector<std::string> Fields(const std::string &call) {
    std::vector<std::string> fields;
    size_t open = call.find('(');
    if (open == std::string::npos || call.empty() || call.back() != ')')
        return fields;
    fields.push_back(call.substr(0, open));
    // The two characters taken off besides the name are the opening and closing brackets.
    std::string rest = call.substr(open + 1, call.size() - open - 2);
    size_t start = 0;
    for (size_t bar; (bar = rest.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(rest.substr(start, bar - start));
    // The loop stops at the last bar, so the text behind it is added here. A call without
    // arguments therefore still yields one empty field after its name.
    fields.push_back(rest.substr(start));
    return fields;
}

// Position in the table's own coordinate system, and the value for its Weight column.
struct Site {
    double x, y, weight;
};

class ModellingDesk : public testing::Test, public ovhost::MacroHandlers {
protected:
    FreshRegistry registry;
    std::unique_ptr<ovhost::Host> host = MakeHost(Fixture("modelling"));
    // Wraps the host's application, so it has to be declared after the host: members are
    // constructed in the order of declaration.
    RecordingHost recording{host->Application()};
    MessageLog messages;
    TempDir dir;
    // One driver serves the whole test program, so SetUp and TearDown empty it lest a test inherit
    // the steps or failures of another.
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    win::Module field = nullptr;

    // Six sites over 3000 x 4000 m (D = 5000); row 2, inside, weighs nothing (the location
    // profiler and the single site leave it out), row 3 lies at (501500, 5202000).
    const std::vector<Site> kSites = {{500000, 5200000, 5}, {502000, 5201000, 0},
                                      {501500, 5202000, 8}, {503000, 5204000, 3},
                                      {500500, 5203500, 2}, {502500, 5203000, 4}};

    void SetUp() override {
        // The desk is given the recording host and not the plain one, which is how the statements
        // it sends can be examined.
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        host->SetMacroHandlers(this);
        // Held loaded, so that what the engine recorded outlives each run's load and free.
        field = win::LoadLibrary(Fixture("modelling") + "ovfield.so");
        ASSERT_TRUE(field);
        // The engine's record belongs to the loaded library, not to the fixture, so it is emptied
        // before a test starts.
        Entry<void (*)()>("fakeFieldClear")();
        MakeTable("sites", kUtm31, kSites);
        messages.Clear();
        recording.statements.clear();
        // The results are thrown away: taking them is what clears the driver's lists.
        driver.TakeFailures();
        driver.TakeLog();
    }
    void TearDown() override {
        driver.ClearSteps();
        // A test may end with a wizard still waiting for its click. It is freed while the desk is
        // still started, before clearDll, and its flag is lowered with it.
        ovdesk::Desk().PickWizards[int(ovdesk::PickWizard::Modelling)].Free();
        ovdesk::Desk().PickFlags[int(ovdesk::PickWizard::Modelling)] = false;
        // The handlers point at this fixture, so the host lets go of them before the rest is taken
        // down.
        host->SetMacroHandlers(nullptr);
        clearDll();
        win::FreeLibrary(field);
    }
    // Brings a click in the host to the wizard that waits for it; other tools are ignored.
    void ToolUsed(const ovhost::ToolDefinition &tool) override {
        if (tool.exportName == "callOVPickTool")
            callOVPickTool();
    }
    void MenuItemChosen(const ovhost::MenuItemDefinition &) override {}

    // The assertion ends this helper only. A test goes on after a failed statement, with the
    // failure recorded.
    void Do(const std::string &statements) {
        std::string error;
        ASSERT_EQ(host->Application().Do(statements, &error), 0) << statements << ": " << error;
    }
    std::string Eval(const std::string &expression) {
        ovhost::Variant v;
        std::string error;
        EXPECT_EQ(host->Application().Eval(expression, &v, &error), 0)
            << expression << ": " << error;
        return v.Text();
    }
    void MakeTable(const std::string &name, const std::string &system,
                   const std::vector<Site> &sites) {
        Do("Create Table " + name + " (Weight Float) File \"" + dir / (name + ".tab") + "\"");
        Do("Create Map For " + name + " " + system);
        // CreatePoint takes its numbers in the session's coordinate system, so the session is set
        // to the table's before the first insert. It stays so after the table is made.
        Do("Set " + system);
        for (const Site &s : sites)
            Do("Insert Into " + name + " (Weight, obj) Values (" + Num(s.weight) +
               ", CreatePoint(" + Num(s.x) + ", " + Num(s.y) + "))");
        Do("Commit Table " + name);
    }
    // Looks in the library held by field, so it can be used only after SetUp has loaded it. The
    // signature is not checked against the export and must be given exactly.
    template <class Fn> Fn Entry(const char *name) {
        return reinterpret_cast<Fn>(win::GetProcAddress(field, name));
    }
    std::string FieldCalls() { return Entry<const char *(*)()>("fakeFieldCalls")(); }
    std::vector<std::string> Call() { return Fields(FieldCalls()); }

    void CallModel() {
        callModel();
        // A step left over means that the wizard closed earlier than the test planned. It is
        // reported, then dropped so that a second CallModel starts with an empty queue.
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
        {
            QStringList failures = driver.TakeFailures();
            EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        }
    }
    static TModellingWizard *Wizard(forms::TForm &form) {
        return dynamic_cast<TModellingWizard *>(&form);
    }
    // Null when the slot is empty as well as when it holds a form of another type.
    static TModellingWizard *WaitingWizard() {
        return dynamic_cast<TModellingWizard *>(
            ovdesk::Desk().PickWizards[int(ovdesk::PickWizard::Modelling)].Get());
    }
    std::vector<std::string> Sent(const std::string &prefix) const {
        std::vector<std::string> found;
        // A search from the back limited to position 0 matches only at the start, so this is a
        // prefix test.
        for (const std::string &s : recording.statements)
            if (s.rfind(prefix, 0) == 0)
                found.push_back(s);
        return found;
    }
    // The start page's method, then the table page with the table and its column.
    void ToParameters(const char *method, const char *table = "sites",
                      const char *column = "Weight") {
        // Anything but "location" or "single" is taken as the multiple-sites method.
        if (std::string(method) == "location") {
            driver.Set("LocationButton", "1");
        } else {
            // The two site buttons are disabled under the location method, so the trade area has
            // to be chosen before either of them.
            driver.Set("TradeButton", "1");
            driver.Set(std::string(method) == "single" ? "SingleButton" : "MultipleButton", "1");
        }
        driver.Click("StartNext");
        driver.Set("TableList", table);
        driver.Set("ColumnList", column);
        driver.Click("TableNext");
    }
};

} // namespace desktest
