// A started ovdesk for the contour and reclassification dialogs: the test program directory
// "isoline" (the "full" one with a recording ovisoline.so), the host's version as the test
// asks, grids of the test's own in the Grid Manager's list (records only) with a grey ramp
// from 0 (black) to 100 (white).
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

// Fixture that starts the desk against a recording host and describes open grids as plain records,
// with no grid files behind them. SetUp passes the recording host to initDll, then wipes the
// messages, statements and fake library calls of the start, so that a test sees only what it
// caused itself. AddGrid links records owned by the fixture into the desk's list, and TearDown
// unlinks them before clearDll and before the fixture frees them.
class IsolineDesk : public testing::Test {
protected:
    struct TestGrid {
        alignas(8) GridHeader header{};
        alignas(8) NumericGridInfo info{};
        alignas(8) ClassDictionary dictionary{};
        std::string path, tab, coordSys = "CoordSys NonEarth Units \"m\"",
                               coordSysName = "Test plane";
    };

    explicit IsolineDesk(int32_t version = 900)
        : host(MakeHost(Fixture("isoline"), Options(version))) {}

    FreshRegistry registry;
    std::unique_ptr<ovhost::Host> host;
    // Built from host, so it has to stay declared after it.
    RecordingHost recording{host->Application()};
    MessageLog messages;
    TempDir dir;
    // A deque keeps its elements in place as it grows at the end. The desk's list and the pointers
    // inside each header hold raw addresses into them, which a growing vector would break.
    std::deque<TestGrid> grids;
    forms::ModalDriver &driver = forms::ModalDriver::Instance();

    static ovhost::HostOptions Options(int32_t version) {
        ovhost::HostOptions options;
        options.version = version;
        return options;
    }

    void SetUp() override {
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        messages.Clear();
        recording.statements.clear();
        Isoline<void (*)()>("fakeIsolineClearCalls")();
        Isoline<void (*)(uint32_t)>("fakeIsolineSetResult")(0);
        // The driver is a single instance shared by all tests, so failures left by an earlier one
        // are dropped here, and unused steps in TearDown.
        driver.TakeFailures();
    }
    void TearDown() override {
        ovdesk::Desk().OpenGridList.clear();
        ovdesk::Desk().CurrentGrid = nullptr;
        driver.ClearSteps();
        clearDll();
    }

    GridHeader *AddGrid(const std::string &fileName, double zMin = 0, double zMax = 100,
                        int32_t type = OV_GRID_NUMERIC) {
        TestGrid &g = grids.emplace_back();
        g.path = dir / fileName;
        // The last extension is replaced: dem.grd gets dem.tab beside it.
        g.tab = g.path.substr(0, g.path.rfind('.')) + ".tab";
        g.info.zMin = zMin;
        g.info.zMax = zMax;
        g.info.inflectionCount = 2;
        // The ramp ends stay at 0 and 100 whatever zMin and zMax are.
        g.info.inflections[0] = {0.0f, 0, 0, 0};
        g.info.inflections[1] = {100.0f, 255, 255, 255};
        GridHeader &h = g.header;
        // The header points into the strings' own buffers, so the strings must not change from
        // here on.
        h.path = g.path.data();
        h.tabPath = g.tab.data();
        h.coordSys = g.coordSys.data();
        h.coordSysName = g.coordSysName.data();
        h.gridId = int32_t(grids.size());
        h.gridType = type;
        // Only the record that fits the type is linked; the other pointer is null.
        h.numericInfo = type == OV_GRID_NUMERIC ? &g.info : nullptr;
        h.classDictionary = type == OV_GRID_CLASSIFIED ? &g.dictionary : nullptr;
        h.xmax = 1000;
        h.ymax = 500;
        h.cellSize = 10;
        // Nodes, not cells: 1000 / 10 gives 100 cells across and so 101 nodes, and 500 / 10 gives
        // 51 rows.
        h.ncols = 101;
        h.nrows = 51;
        ovdesk::Desk().OpenGridList.push_back(&h);
        ovdesk::Desk().CurrentGrid = &h;
        return &h;
    }

    template <class Fn> Fn Isoline(const char *name) {
        // A copy that is already loaded is preferred, because the recorded calls and the set
        // result live in that copy.
        win::Module m = win::GetModuleHandle(Fixture("isoline") + "ovisoline.so");
        if (!m)
            m = win::LoadLibrary(Fixture("isoline") + "ovisoline.so");
        return reinterpret_cast<Fn>(win::GetProcAddress(m, name));
    }
    std::string Calls() { return Isoline<const char *(*)()>("fakeIsolineCalls")(); }
    void SetEngineResult(uint32_t code) {
        Isoline<void (*)(uint32_t)>("fakeIsolineSetResult")(code);
    }
    std::string DriverFailures() { return driver.TakeFailures().join("\n").toStdString(); }
};

} // namespace desktest
