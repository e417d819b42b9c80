// A started ovdesk for the calculator's and the query's windows: the test program directory
// "full", whose spatial library records ovGridCalculator and ovGridQuery, and grids of the
// test's own in the Grid Manager's list (records only; no file behind them).
#pragma once
#include <deque>
#include <string>

#include "bvcells/grid_records.h"
#include "desk_state.h"
#include "ovforms/modal_driver.h"
#include "ovwin/module.h"
#include "started_desk.h"

namespace desktest {

struct TestGrid {
    alignas(8) GridHeader header{};
    alignas(8) NumericGridInfo info{};
    std::string path, tab, coordSys, coordSysName = "Test plane";
};

class CalcDesk : public StartedDesk {
protected:
    TempDir dir;
    std::deque<TestGrid> grids;

    void SetUp() override {
        StartedDesk::SetUp();
        ClearCalls();
        SetEngineResult(0);
        forms::ModalDriver::Instance().TakeFailures();
    }
    void TearDown() override {
        ovdesk::Desk().OpenGridList.clear();
        forms::ModalDriver::Instance().ClearSteps();
        StartedDesk::TearDown();
    }

    // A numeric grid (or classified) listed in the Grid Manager, with node extents and id.
    GridHeader *AddGrid(const std::string &fileName, int32_t id, double zMin = 0, double zMax = 100,
                        const std::string &coordSys = "CoordSys NonEarth Units \"m\"",
                        int32_t type = OV_GRID_NUMERIC) {
        TestGrid &g = grids.emplace_back();
        g.path = dir / fileName;
        g.tab = g.path.substr(0, g.path.rfind('.')) + ".tab";
        g.coordSys = coordSys;
        g.info.zMin = zMin;
        g.info.zMax = zMax;
        GridHeader &h = g.header;
        h.path = g.path.data();
        h.tabPath = g.tab.data();
        h.coordSys = g.coordSys.data();
        h.coordSysName = g.coordSysName.data();
        h.gridId = id;
        h.gridType = type;
        h.numericInfo = type == OV_GRID_NUMERIC ? &g.info : nullptr;
        h.xmin = 0;
        h.xmax = 1000;
        h.ymin = 0;
        h.ymax = 500;
        h.cellSize = 10;
        h.ncols = 101;
        h.nrows = 51;
        ovdesk::Desk().OpenGridList.push_back(&h);
        return &h;
    }

    template <class Fn> Fn Terra(const char *name) {
        win::Module m = win::GetModuleHandle(Fixture("full") + "bvterra.so");
        return reinterpret_cast<Fn>(win::GetProcAddress(m, name));
    }
    std::string Calls() { return Terra<const char *(*)()>("fakeTerraCalls")(); }
    void ClearCalls() { Terra<void (*)()>("fakeTerraClearCalls")(); }
    void SetEngineResult(uint32_t code) {
        Terra<void (*)(uint32_t)>("fakeTerraSetEngineResult")(code);
    }

    // The driver's failures since the last look, joined.
    static std::string DriverFailures() {
        return forms::ModalDriver::Instance().TakeFailures().join("\n").toStdString();
    }
};

} // namespace desktest
