// A started ovdesk for the kernel smoothing, point density, region-to-grid and polygon
// overlay tools, in-process: the test program directory "interpolate" (the real table, grid
// and spatial libraries with recording ovsmooth.so and ovcensus.so beside them), tables made
// in a plane system, and the wizards driven through the forms layer's modal driver.
#pragma once
#include <gtest/gtest.h>

#include <QStringList>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "desk_state.h"
#include "desk_test_support.h"
#include "interpolate_desk.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovwin/files.h"
#include "ovwin/module.h"
#include "progress_form.h"

// Carries one tool run from input table to checks. SetUp starts the desk on the recording host and
// holds both recording engines loaded; a test then makes tables with Import or ImportPoints,
// queues steps on the driver and passes one of these exports to Run. Afterwards SmoothCalls and
// CensusCalls give the engines' arguments, Sent the host statements and GridLeft whether grid
// files remain. Engine results have to be set before Run.
extern "C" void callKernelSmoothing(void);
extern "C" void callPointDensity2(void);
extern "C" void callRegiontoGrid(void);
extern "C" void callPolygonOverlay(void);

namespace desktest {

inline constexpr const char *kMetres =
    "CoordSys NonEarth Units \"m\" Bounds (-100000, -100000) (100000, 100000)";

class GridToolsDesk : public testing::Test, public ovhost::MacroHandlers {
protected:
    explicit GridToolsDesk(ovhost::HostOptions options = {})
        : host(MakeHost(Fixture("interpolate"), WithRasterHandler(options))) {}
    // The build's raster handler draws the grids the tools open.
    static ovhost::HostOptions WithRasterHandler(ovhost::HostOptions options) {
        // Replaces any handler list a derived fixture passes in; its other options go through
        // unchanged.
        options.rasterHandlers = {BinDirectory() + "ovraster.rhl"};
        return options;
    }

    FreshRegistry registry;
    // Members are built in the order declared: the registry is in place before the host is made,
    // and recording takes its application from the host, so the host has to come before it.
    std::unique_ptr<ovhost::Host> host;
    RecordingHost recording{host->Application()};
    MessageLog messages;
    TempDir dir;
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    win::Module smooth = nullptr, census = nullptr;

    void SetUp() override {
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        host->SetMacroHandlers(this);
        // Held loaded, so that what the engines recorded outlives each run's load and free.
        smooth = win::LoadLibrary(Fixture("interpolate") + "ovsmooth.so");
        census = win::LoadLibrary(Fixture("interpolate") + "ovcensus.so");
        ASSERT_TRUE(smooth && census);
        Entry<void (*)()>(smooth, "fakeSmoothClear")();
        Entry<void (*)()>(census, "fakeCensusClear")();
        ovdesk::Desk().DecimalPlaces = 4;
        // The driver is one instance shared by the tests in the process, so failures and log lines
        // left by an earlier test are dropped here.
        driver.TakeFailures();
        driver.TakeLog();
    }
    void TearDown() override {
        driver.ClearSteps();
        // Wizards still waiting for a pick are freed before clearDll, and their flags reset so
        // that the next test finds none pending.
        for (int i = 0; i < ovdesk::kPickWizardCount; ++i) {
            ovdesk::Desk().PickWizards[i].Free();
            ovdesk::Desk().PickFlags[i] = false;
        }
        host->SetMacroHandlers(nullptr);
        clearDll();
        win::FreeLibrary(smooth);
        win::FreeLibrary(census);
    }
    void ToolUsed(const ovhost::ToolDefinition &) override {}
    void MenuItemChosen(const ovhost::MenuItemDefinition &) override {}

    template <class Fn> static Fn Entry(win::Module module, const char *name) {
        return reinterpret_cast<Fn>(win::GetProcAddress(module, name));
    }
    // The recorded calls, each as its fields (name first).
    std::vector<std::vector<std::string>> SmoothCalls() {
        return RecordedCalls(Entry<const char *(*)()>(smooth, "fakeSmoothCalls")());
    }
    std::vector<std::vector<std::string>> CensusCalls() {
        return RecordedCalls(Entry<const char *(*)()>(census, "fakeCensusCalls")());
    }
    // Splits the log where the parenthesis depth returns to 0, as calls follow one another without
    // a separator: "f(a(1)|2)g(3)" gives "f(a(1)|2)" and "g(3)", which Fields then cuts at the
    // bars. An argument with an unbalanced parenthesis would shift the split; text after the last
    // complete call is ignored.
    static std::vector<std::vector<std::string>> RecordedCalls(const std::string &recorded) {
        std::vector<std::vector<std::string>> calls;
        int depth = 0;
        size_t start = 0;
        for (size_t i = 0; i < recorded.size(); ++i) {
            if (recorded[i] == '(')
                ++depth;
            else if (recorded[i] == ')' && --depth == 0) {
                calls.push_back(Fields(recorded.substr(start, i + 1 - start)));
                start = i + 1;
            }
        }
        return calls;
    }
    void SetSmoothResult(uint32_t code) {
        Entry<void (*)(uint32_t)>(smooth, "fakeSmoothSetResult")(code);
    }
    void SetCensusResults(uint32_t overlay, uint32_t exception, int rows) {
        Entry<void (*)(uint32_t, uint32_t, int)>(census, "fakeCensusSetResults")(overlay,
                                                                                 exception, rows);
    }

    // ASSERT leaves only this function, so after a failed statement the caller, Import included,
    // carries on with its next one.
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

    // A table imported from MIF text (columns and objects) and its MID rows, saved beside
    // the test and opened from its file.
    void Import(const std::string &name, const std::string &columns, const std::string &objects,
                const std::string &rows, const std::string &system = kMetres) {
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before the host reads it; the same holds for the rows below.
        std::ofstream(dir / (name + ".mif"))
            << "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n"
            << system << "\n" << columns << "\nData\n\n" << objects;
        std::ofstream(dir / (name + ".mid")) << rows;
        Do("Import \"" + dir / (name + ".mif") + "\"");
        Do("Commit Table " + name + " As \"" + dir / (name + ".tab") + "\"");
        Do("Close Table " + name);
        Do("Open Table \"" + dir / (name + ".tab") + "\"");
    }
    // Points, each with its MID row.
    void ImportPoints(const std::string &name, const std::string &columns,
                      const std::vector<std::pair<double, double>> &points,
                      const std::vector<std::string> &rows) {
        std::string objects, mid;
        // The index runs over points, so rows needs at least as many entries. std::to_string
        // writes six decimals: 0.1 becomes 0.100000 and finer parts are lost.
        for (size_t i = 0; i < points.size(); ++i) {
            objects += "Point " + std::to_string(points[i].first) + " " +
                       std::to_string(points[i].second) + "\n";
            mid += rows[i] + "\n";
        }
        Import(name, columns, objects, mid);
    }

    // The export run with the steps queued; every step taken.
    template <class Export> void Run(Export call) {
        call();
        // Leftover steps are counted before ClearSteps drops them, so they fail this test rather
        // than leak into the next run.
        EXPECT_EQ(driver.Pending(), 0u);
        driver.ClearSteps();
        EXPECT_TRUE(driver.TakeFailures().isEmpty()) << driver.Failures().join("\n").toStdString();
    }
    // Matches from position 0 and by case, so "select" does not find a statement beginning
    // "Select".
    std::vector<std::string> Sent(const std::string &prefix) const {
        std::vector<std::string> found;
        for (const std::string &s : recording.statements)
            if (s.rfind(prefix, 0) == 0)
                found.push_back(s);
        return found;
    }
    int FormsShown() {
        int forms = 0;
        for (const QString &line : driver.TakeLog())
            if (line.startsWith("form"))
                ++forms;
        return forms;
    }
    // A grid's .tab and its grid file.
    static bool GridLeft(const std::string &tab) {
        // The last four characters are cut as the extension, "out.tab" giving "out.grd", so tab
        // has to end in one of that length; either file left counts.
        return win::FileExists(tab) || win::FileExists(tab.substr(0, tab.size() - 4) + ".grd");
    }
    static QStringList Items(forms::TComboBox *combo) {
        return combo->Items();
    }
    static QStringList Items(forms::TListBox *list) {
        QStringList items;
        for (int i = 0; i < list->Count(); ++i)
            items << list->Item(i);
        return items;
    }
};

} // namespace desktest
