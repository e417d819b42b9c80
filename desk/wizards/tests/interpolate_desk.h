// A started ovdesk for the interpolation wizard's pages: the test program directory
// "interpolate" (the real table, grid and spatial libraries with recording ovblend.so and
// ovsmooth.so), a point table of 12 x 12 spot heights 100 m apart in UTM zone 31 open in the
// host, and the pick tool's clicks handed to callOVPickTool as the host's macro program does.
#pragma once
#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "desk_state.h"
#include "desk_test_support.h"
#include "host_statements.h"
#include "interpolate_wizard_form.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovwin/files.h"
#include "ovwin/module.h"

// The wizard's export (the host's button pad calls it by name).
extern "C" void callInterpolate(void);

namespace desktest {

inline constexpr const char *kUtm31 =
    "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

// Numbers as the recording engines write them.
inline std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The fields of one recorded call "name(a|b|c)", name first.
inline std::vector<std::string> Fields(const std::string &call) {
    std::vector<std::string> fields;
    size_t open = call.find('(');
    if (open == std::string::npos || call.empty() || call.back() != ')')
        return fields;
    fields.push_back(call.substr(0, open));
    std::string rest = call.substr(open + 1, call.size() - open - 2);
    size_t start = 0;
    for (size_t bar; (bar = rest.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(rest.substr(start, bar - start));
    fields.push_back(rest.substr(start));
    return fields;
}

class InterpolateDesk : public testing::Test, public ovhost::MacroHandlers {
protected:
    FreshRegistry registry;
    std::unique_ptr<ovhost::Host> host = MakeHost(Fixture("interpolate"));
    RecordingHost recording{host->Application()};
    MessageLog messages;
    TempDir dir;
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    win::Module blend = nullptr, smooth = nullptr;
    // The points' system; a fixture may choose another in its constructor.
    std::string pointSystem = kUtm31;

    // The point file's extents: 12 x 12 points from (500000, 5200000), 100 m apart.
    static constexpr double kWidth = 1100, kHeight = 1100;
    static double Diagonal() { return std::hypot(kWidth, kHeight); }
    static double MeanSpacing() { return std::sqrt(kWidth * kHeight / 144); }

    void SetUp() override {
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        host->SetMacroHandlers(this);
        // Held loaded, so that what the engines recorded outlives each run's load and free.
        blend = win::LoadLibrary(Fixture("interpolate") + "ovblend.so");
        smooth = win::LoadLibrary(Fixture("interpolate") + "ovsmooth.so");
        ASSERT_TRUE(blend && smooth);
        Entry<void (*)()>(blend, "fakeBlendClear")();
        Entry<void (*)()>(smooth, "fakeSmoothClear")();
        Do("Create Table spots (Height Float) File \"" + dir / "spots.tab" + "\"");
        Do("Create Map For spots " + pointSystem);
        Do("Set " + pointSystem); // the points' own system for CreatePoint
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j) {
                double dx = i - 5.5, dy = j - 5.5;
                Do("Insert Into spots (Height, obj) Values (" +
                   std::to_string(100 + 50 * std::exp(-(dx * dx + dy * dy) / 12)) +
                   ", CreatePoint(" + std::to_string(500000 + 100 * i) + ", " +
                   std::to_string(5200000 + 100 * j) + "))");
            }
        Do("Commit Table spots");
        messages.Clear();
        recording.statements.clear();
        driver.TakeFailures();
        driver.TakeLog();
    }
    void TearDown() override {
        driver.ClearSteps();
        ovdesk::Desk().PickWizards[int(ovdesk::PickWizard::Interpolation)].Free();
        ovdesk::Desk().PickFlags[int(ovdesk::PickWizard::Interpolation)] = false;
        host->SetMacroHandlers(nullptr);
        clearDll();
        win::FreeLibrary(blend);
        win::FreeLibrary(smooth);
    }

    void ToolUsed(const ovhost::ToolDefinition &tool) override {
        if (tool.exportName == "callOVPickTool")
            callOVPickTool();
    }
    void MenuItemChosen(const ovhost::MenuItemDefinition &) override {}

    void Do(const std::string &statements) { ovtest::HostDo(host->Application(), statements); }
    std::string Eval(const std::string &expression) {
        return ovtest::HostEval(host->Application(), expression);
    }

    template <class Fn> static Fn Entry(win::Module module, const char *name) {
        return reinterpret_cast<Fn>(win::GetProcAddress(module, name));
    }
    std::string BlendCalls() { return Entry<const char *(*)()>(blend, "fakeBlendCalls")(); }
    std::string SmoothCalls() { return Entry<const char *(*)()>(smooth, "fakeSmoothCalls")(); }
    void SetBlendResults(uint32_t aggregation, uint32_t interpolation) {
        Entry<void (*)(uint32_t, uint32_t)>(blend, "fakeBlendSetResults")(aggregation,
                                                                          interpolation);
    }
    void SetAggregatedExtents(double xmin, double xmax, double ymin, double ymax) {
        Entry<void (*)(double, double, double, double)>(blend, "fakeBlendSetExtents")(xmin, xmax,
                                                                                      ymin, ymax);
    }
    void SetSmoothResult(uint32_t code) {
        Entry<void (*)(uint32_t)>(smooth, "fakeSmoothSetResult")(code);
    }
    // The calls recorded by an engine, one "name(...)" each.
    static std::vector<std::string> Calls(const std::string &recorded) {
        std::vector<std::string> calls;
        int depth = 0;
        size_t start = 0;
        for (size_t i = 0; i < recorded.size(); ++i) {
            if (recorded[i] == '(')
                ++depth;
            else if (recorded[i] == ')' && --depth == 0) {
                calls.push_back(recorded.substr(start, i + 1 - start));
                start = i + 1;
            }
        }
        return calls;
    }

    // Start page, method item (natural neighbour: simple or advanced), table page with the
    // point table's heights.
    void ToMethodPage(const char *methodItem, bool advanced = false) {
        driver.Set("MethodGroup", methodItem);
        if (advanced)
            driver.Set("AdvancedButton", "1");
        driver.Click("StartNext");
        driver.Set("TableList", "spots");
        driver.Set("ColumnList", "Height");
        driver.Click("TableNext");
    }
    void CallInterpolate() {
        callInterpolate();
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    }
    // The wizard while its window is shown or waiting for a pick.
    static ovdesk::TInterpolateWizard *Wizard(forms::TForm &form) {
        return dynamic_cast<ovdesk::TInterpolateWizard *>(&form);
    }
    static ovdesk::TInterpolateWizard *WaitingWizard() {
        return dynamic_cast<ovdesk::TInterpolateWizard *>(
            ovdesk::Desk().PickWizards[int(ovdesk::PickWizard::Interpolation)].Get());
    }
    static bool PickPending() {
        return ovdesk::Desk().PickFlags[int(ovdesk::PickWizard::Interpolation)];
    }
    // The statements sent that begin with the text.
    std::vector<std::string> Sent(const std::string &prefix) const {
        std::vector<std::string> found;
        for (const std::string &s : recording.statements)
            if (s.rfind(prefix, 0) == 0)
                found.push_back(s);
        return found;
    }
};

} // namespace desktest
