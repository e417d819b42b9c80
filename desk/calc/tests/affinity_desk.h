// A started ovdesk for the predictive analysis dialog: the test program directory "affinity"
// (the "full" one with a recording ovaffinity.so), grids of the test's own in the Grid
// Manager's list (records only) and host tables made through the host's statements.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "bvcells/grid_records.h"
#include "desk_state.h"
#include "desk_test_support.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/modal_driver.h"
#include "ovwin/module.h"

namespace desktest {

class AffinityDesk : public testing::Test {
protected:
    struct TestGrid {
        alignas(8) GridHeader header{};
        alignas(8) NumericGridInfo info{};
        std::string path, tab, coordSys = "CoordSys NonEarth Units \"m\"", coordSysName = "Plane";
    };

    // programDirectory: a test program directory ("isoline" has no ovaffinity).
    explicit AffinityDesk(const std::string &programDirectory = "affinity")
        : host(MakeHost(Fixture(programDirectory))) {}

    FreshRegistry registry;
    std::unique_ptr<ovhost::Host> host;
    RecordingHost recording{host->Application()};
    MessageLog messages;
    TempDir dir;
    std::deque<TestGrid> grids;
    forms::ModalDriver &driver = forms::ModalDriver::Instance();

    void SetUp() override {
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        messages.Clear();
        recording.statements.clear();
        SetEngine(0, 0);
        driver.TakeFailures();
    }
    void TearDown() override {
        ovdesk::Desk().OpenGridList.clear();
        ovdesk::Desk().CurrentGrid = nullptr;
        driver.ClearSteps();
        clearDll();
    }

    // A grid record at path with the extent given, numeric unless told.
    GridHeader *AddGrid(const std::string &path, double xmin, double ymin, double xmax,
                        double ymax, int32_t type = OV_GRID_NUMERIC) {
        TestGrid &g = grids.emplace_back();
        g.path = path;
        g.tab = path.substr(0, path.rfind('.')) + ".tab";
        GridHeader &h = g.header;
        h.path = g.path.data();
        h.tabPath = g.tab.data();
        h.coordSys = g.coordSys.data();
        h.coordSysName = g.coordSysName.data();
        h.gridId = int32_t(grids.size());
        h.gridType = type;
        h.numericInfo = type == OV_GRID_NUMERIC ? &g.info : nullptr;
        h.xmin = xmin;
        h.ymin = ymin;
        h.xmax = xmax;
        h.ymax = ymax;
        h.cellSize = 10;
        ovdesk::Desk().OpenGridList.push_back(&h);
        return &h;
    }
    // A statement run in the host without being recorded.
    void Setup(const std::string &statement) {
        std::string error;
        ASSERT_EQ(host->Application().Do(statement, &error), 0) << statement << ": " << error;
    }

    template <class Fn> Fn Engine(const char *name) {
        const std::string file = Fixture("affinity") + "ovaffinity.so";
        win::Module m = win::GetModuleHandle(file);
        if (!m)
            m = win::LoadLibrary(file);
        return reinterpret_cast<Fn>(win::GetProcAddress(m, name));
    }
    std::string Calls() { return Engine<const char *(*)()>("fakeAffinityCalls")(); }
    void SetEngine(int32_t result, int32_t stats) {
        Engine<void (*)(int32_t, int32_t)>("fakeAffinityClear")(result, stats);
    }
    std::string DriverFailures() { return driver.TakeFailures().join("\n").toStdString(); }
};

} // namespace desktest
