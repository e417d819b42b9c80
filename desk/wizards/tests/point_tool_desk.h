// A started ovdesk for the Voronoi, region-area and aggregation tools, in-process: the test
// program directory "point_tools" (the real table, grid and spatial libraries with recording
// ovfacet.so and ovblend.so beside them) or "point_engines" (the real engines), the table F
// of five points open in the host, and the pick tool's clicks handed to callOVPickTool as the
// host's macro program does.
#pragma once
#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "desk_state.h"
#include "desk_test_support.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovwin/files.h"
#include "ovwin/module.h"

extern "C" void callVoronoi(void);
extern "C" void callPointDensity(void);
extern "C" void callSimplePointAgg(void);
extern "C" void callComplexPointAgg(void);

namespace desktest {

inline constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (-100, -100) (100, 100)";

// The fields of one recorded call "name(a|b|c)", name first.
inline std::vector<std::string> CallFields(const std::string &call) {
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

// The calls recorded by an engine, one field list each.
inline std::vector<std::vector<std::string>> RecordedCalls(const std::string &recorded) {
    std::vector<std::vector<std::string>> calls;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < recorded.size(); ++i) {
        if (recorded[i] == '(')
            ++depth;
        else if (recorded[i] == ')' && --depth == 0) {
            calls.push_back(CallFields(recorded.substr(start, i + 1 - start)));
            start = i + 1;
        }
    }
    return calls;
}

class PointToolDesk : public testing::Test, public ovhost::MacroHandlers {
protected:
    explicit PointToolDesk(const char *fixture = "point_tools") : fixture_(fixture) {}

    FreshRegistry registry;
    std::string fixture_;
    std::unique_ptr<ovhost::Host> host = MakeHost(Fixture(fixture_));
    RecordingHost recording{host->Application()};
    MessageLog messages;
    TempDir dir;
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    win::Module facet = nullptr, blend = nullptr;

    void SetUp() override {
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        host->SetMacroHandlers(this);
        // Held loaded, so that what the recording engines kept outlives each run's load.
        facet = win::LoadLibrary(Fixture(fixture_) + "ovfacet.so");
        blend = win::LoadLibrary(Fixture(fixture_) + "ovblend.so");
        ASSERT_TRUE(facet && blend);
        if (auto clear = Entry<void (*)()>(facet, "fakeFacetClear"))
            clear();
        if (auto clear = Entry<void (*)()>(blend, "fakeBlendClear"))
            clear();
        ovdesk::Desk().DecimalPlaces = 4;
        driver.TakeFailures();
        driver.TakeLog();
    }
    void TearDown() override {
        driver.ClearSteps();
        for (int i = 0; i < ovdesk::kPickWizardCount; ++i) {
            ovdesk::Desk().PickWizards[i].Free();
            ovdesk::Desk().PickFlags[i] = false;
        }
        host->SetMacroHandlers(nullptr);
        clearDll();
        win::FreeLibrary(facet);
        win::FreeLibrary(blend);
    }

    void ToolUsed(const ovhost::ToolDefinition &tool) override {
        if (tool.exportName == "callOVPickTool")
            callOVPickTool();
    }
    void MenuItemChosen(const ovhost::MenuItemDefinition &) override {}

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
    template <class Fn> static Fn Entry(win::Module module, const char *name) {
        return reinterpret_cast<Fn>(win::GetProcAddress(module, name));
    }
    std::vector<std::vector<std::string>> FacetCalls() {
        return RecordedCalls(Entry<const char *(*)()>(facet, "fakeFacetCalls")());
    }
    std::vector<std::vector<std::string>> BlendCalls() {
        return RecordedCalls(Entry<const char *(*)()>(blend, "fakeBlendCalls")());
    }
    void SetFacetResults(uint32_t triangles, uint32_t voronoi, uint32_t aggregation) {
        Entry<void (*)(uint32_t, uint32_t, uint32_t)>(facet, "fakeFacetSetResults")(
            triangles, voronoi, aggregation);
    }
    void SetBlendResult(uint32_t aggregation) {
        Entry<void (*)(uint32_t, uint32_t)>(blend, "fakeBlendSetResults")(aggregation, 0);
    }

    // A saved point table in the given system: each point with its columns' values.
    struct Point {
        double x, y;
        std::string values; // for the insert, after obj
    };
    void MakePointTable(const std::string &name, const std::string &columns,
                        const std::string &columnNames, const std::vector<Point> &points,
                        const std::string &system = kPlane) {
        Do("Create Table " + name + " (" + columns + ") File \"" + dir / (name + ".tab") + "\"");
        Do("Create Map For " + name + " " + system);
        Do("Set " + system);
        for (const Point &p : points)
            Do("Insert Into " + name + " (" + columnNames + ", obj) Values (" + p.values +
               ", CreatePoint(" + Number(p.x) + ", " + Number(p.y) + "))");
        Do("Commit Table " + name);
    }
    // Five points, the corners of a 2 x 2 square and its centre, with Name, Pop and Area.
    void MakeF() {
        MakePointTable("F", "Name Char(10), Pop Integer, Area Float", "Name, Pop, Area",
                       {{0, 0, "\"a\", 10, 1.5"},
                        {2, 0, "\"b\", 20, 2.5"},
                        {2, 2, "\"c\", 30, 3.5"},
                        {0, 2, "\"d\", 40, 4.5"},
                        {1, 1, "\"e\", 50, 5.5"}});
    }
    static std::string Number(double v) {
        std::string text = std::to_string(v);
        return text;
    }

    // The export run with the steps queued; every step taken.
    template <class Export> void Run(Export call) {
        call();
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    }
    // The statements sent that begin with the text.
    std::vector<std::string> Sent(const std::string &prefix) const {
        std::vector<std::string> found;
        for (const std::string &s : recording.statements)
            if (s.rfind(prefix, 0) == 0)
                found.push_back(s);
        return found;
    }
    // The forms shown since the last look.
    int FormsShown() {
        int forms = 0;
        for (const QString &line : driver.TakeLog())
            if (line.startsWith("form"))
                ++forms;
        return forms;
    }
    void Click(double x, double y) {
        std::string error;
        EXPECT_TRUE(host->Click(x, y, &error)) << error;
    }
};

} // namespace desktest
