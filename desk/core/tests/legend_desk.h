// A started ovdesk with the real grid and spatial libraries (program directory "real_terra")
// for the legend generator: grids written by bvcells and opened into the Grid Manager's list,
// the legend table read back from the host's document.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"
#include "desk_state.h"
#include "desk_test_support.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/modal_driver.h"
#include "ovwin/module.h"

namespace desktest {

// The field order matters: tests write stops as {value, red, green, blue}.
struct Stop {
    float value;
    uint8_t red, green, blue;
};

// One object row of a table as the host holds it.
struct LegendObject {
    std::string kind; // str$ of the object, "" for a row without one
    // A text object fills only x1 and y1, its position; x2 and y2 then stay 0.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Stays -1 for an object that is not a rectangle.
    int64_t brush = -1; // fore colour of a rectangle
    std::string text;   // of a text object
};

// Runs one started desk for each test. Members are built in the order they are declared, so the
// host has to stand before the recorder that wraps its application. Tests make grids through the
// helpers, which note in opened and restore what TearDown has to undo.
class LegendDesk : public testing::Test {
protected:
    FreshRegistry registry;
    std::unique_ptr<ovhost::Host> host = MakeHost(Fixture("real_terra"));
    RecordingHost recording{host->Application()};
    MessageLog messages;
    TempDir dir;
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    std::vector<GridHeader *> opened;
    // Undo steps for changes made inside open grids. They run last to first, and before the grids
    // are closed, because they write into grid memory.
    std::vector<std::function<void()>> restore;

    void SetUp() override {
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        // Fixes the shape of the value labels, so that 50 is shown as "50.0000".
        ovdesk::Desk().DecimalPlaces = 4;
        // Messages, statements and driver failures from the start are dropped, so a test finds
        // only its own.
        messages.Clear();
        recording.statements.clear();
        driver.TakeFailures();
    }
    void TearDown() override {
        driver.ClearSteps();
        for (auto it = restore.rbegin(); it != restore.rend(); ++it)
            (*it)();
        // A grid leaves the Grid Manager's list before it is closed, so the list does not keep a
        // pointer to a closed grid. The desk itself is stopped last.
        for (GridHeader *g : opened) {
            removeGrid(g);
            Cells<ovCloseGridFn>("ovCloseGrid")(reinterpret_cast<intptr_t>(g));
        }
        clearDll();
    }

    template <class Fn> Fn Cells(const char *name) {
        // GetModuleHandle finds a library that is already loaded and loads none, so this works
        // only after initDll has brought bvcells in.
        auto fn = reinterpret_cast<Fn>(
            win::GetProcAddress(win::GetModuleHandle(Fixture("real_terra") + "bvcells.so"), name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    // A numeric grid of 6 x 6 nodes with values evenly from zmin to zmax, its colour stops,
    // opened and listed (and selected) in the Grid Manager.
    GridHeader *NumericGrid(const std::string &name, double zmin, double zmax,
                            const std::vector<Stop> &stops, const std::string &description = "") {
        // Cuts the four characters of the extension: "3d map.grd" is created through "3d map.tab"
        // and later opened by its .grd name.
        const std::string tab = dir / (name.substr(0, name.size() - 4) + ".tab");
        GridHeader *grid = nullptr;
        auto create = Cells<decltype(&ovCreateGrid)>("ovCreateGrid");
        auto write = Cells<decltype(&ovWriteGRDRow)>("ovWriteGRDRow");
        auto finish = Cells<decltype(&ovFinishGridCreate)>("ovFinishGridCreate");
        // ASSERT macros need a void function, so the helpers that return a value use EXPECT and
        // leave with a null pointer.
        EXPECT_EQ(create(&grid, tab.c_str(), "CoordSys NonEarth Units \"m\"", 0, 500, 0, 500, 6,
                         6, OV_GRID_NUMERIC, 0, description.c_str()),
                  0u);
        if (!grid)
            return nullptr;
        grid->numericInfo->zMin = zmin;
        grid->numericInfo->zMax = zmax;
        for (int r = 0; r < 6; ++r) {
            std::vector<float> row(6);
            // The last node has index 5 * 6 + 5 = 35 and so gets exactly zmax; from 0 to 100 the
            // node at row 1, column 0 gets 600 / 35, about 17.14.
            for (int c = 0; c < 6; ++c)
                row[size_t(c)] = float(zmin + (zmax - zmin) * (r * 6 + c) / 35.0);
            EXPECT_EQ(write(grid, uint16_t(r), 0, 6, row.data()), 0u);
        }
        EXPECT_EQ(finish(grid), 0u);
        GridHeader *open = OpenListed(dir / name);
        // The stops are put into the opened grid's memory after the file is finished; an empty
        // list leaves the stops that came with the opened grid.
        if (open && !stops.empty()) {
            NumericGridInfo &info = *open->numericInfo;
            info.inflectionCount = uint16_t(stops.size());
            for (size_t i = 0; i < stops.size(); ++i)
                info.inflections[i] = {stops[i].value, stops[i].red, stops[i].green,
                                       stops[i].blue};
        }
        return open;
    }

    // A classified grid with the classes (index, label, colour 0x00BBGGRR); the indices not
    // named stay free.
    GridHeader *ClassifiedGrid(const std::string &name,
                               const std::vector<std::tuple<int, std::string, uint32_t>> &classes) {
        const std::string tab = dir / (name.substr(0, name.size() - 4) + ".tab");
        GridHeader *grid = nullptr;
        auto create = Cells<decltype(&ovCreateGrid)>("ovCreateGrid");
        auto add = Cells<decltype(&ovAddGRCDictItem)>("ovAddGRCDictItem");
        auto write = Cells<decltype(&ovWriteGRCRow)>("ovWriteGRCRow");
        auto finish = Cells<decltype(&ovFinishGridCreate)>("ovFinishGridCreate");
        EXPECT_EQ(create(&grid, tab.c_str(), "CoordSys NonEarth Units \"m\"", 0, 500, 0, 500, 6,
                         6, OV_GRID_CLASSIFIED, 0, ""),
                  0u);
        if (!grid)
            return nullptr;
        int highest = 0;
        for (auto &[index, label, colour] : classes)
            highest = std::max(highest, index);
        // Entries are added one by one from 1 up, with fillers for the gaps, so that each named
        // class lands on its own index. Classes 1, 2 and 4 take four calls, the third with the
        // label "free 3".
        for (int i = 1; i <= highest; ++i) {
            uint16_t index = 0;
            uint32_t colour = 0;
            std::string label = "free " + std::to_string(i);
            for (auto &[at, text, c] : classes)
                if (at == i)
                    label = text, colour = c;
            EXPECT_EQ(add(grid, &index, label.c_str(), 0, colour), 0u);
        }
        // Every node gets the first class of the list, so the list must not be empty.
        std::vector<uint16_t> row(6, uint16_t(std::get<0>(classes.front())));
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(write(grid, uint16_t(r), 0, 6, row.data()), 0u);
        EXPECT_EQ(finish(grid), 0u);
        GridHeader *open = OpenListed(dir / name);
        if (!open)
            return nullptr;
        // The free indices: their entries leave the dictionary while the test runs.
        ClassDictionary &d = *open->classDictionary;
        for (int i = 1; i <= highest; ++i) {
            bool named = false;
            for (auto &[at, text, c] : classes)
                named = named || at == i;
            if (!named && d.entries[i]) {
                ClassEntry *entry = d.entries[i];
                // The filler's pointer is taken out but kept in the undo step, so the dictionary
                // has its entry back before the grid is closed.
                d.entries[i] = nullptr;
                restore.push_back([&d, i, entry] { d.entries[i] = entry; });
            }
        }
        return open;
    }

    GridHeader *OpenListed(const std::string &grd) {
        auto openGrid = Cells<decltype(&ovOpenGrid)>("ovOpenGrid");
        auto *grid = reinterpret_cast<GridHeader *>(openGrid(grd.c_str(), nullptr));
        EXPECT_NE(grid, nullptr) << grd;
        if (!grid)
            return nullptr;
        // Noted before addGrid is tried, so TearDown closes the grid even when it could not be
        // listed.
        opened.push_back(grid);
        EXPECT_EQ(addGrid(grid), 0) << messages.Joined();
        return grid;
    }

    // Goes to the host's application directly and not through the recorder, so a test's own
    // statements do not show up in recording.statements.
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
    double Real(const std::string &expression) { return std::stod(Eval(expression)); }

    // Every row of a table: its object's kind, extent, brush colour and text.
    std::vector<LegendObject> Objects(const std::string &table) {
        std::vector<LegendObject> rows;
        const int n = std::stoi(Eval("TableInfo(" + table + ",8)"));
        for (int i = 1; i <= n; ++i) {
            // The expressions below read the current row, so the fetch has to come first in each
            // round.
            Do("Fetch Rec " + std::to_string(i) + " From " + table);
            LegendObject o;
            const std::string obj = table + ".obj";
            o.kind = Eval("str$(" + obj + ")");
            if (o.kind.empty()) {
                // A row without an object is kept as an empty entry, so entry i of the result is
                // row i + 1 of the table.
                rows.push_back(o);
                continue;
            }
            if (o.kind == "Text") {
                o.text = Eval("ObjectInfo(" + obj + ",3)");
                o.x1 = Real("ObjectGeography(" + obj + ",5)");
                o.y1 = Real("ObjectGeography(" + obj + ",6)");
            } else {
                o.x1 = Real("ObjectGeography(" + obj + ",1)");
                o.y1 = Real("ObjectGeography(" + obj + ",2)");
                o.x2 = Real("ObjectGeography(" + obj + ",3)");
                o.y2 = Real("ObjectGeography(" + obj + ",4)");
            }
            if (o.kind == "Rectangle") {
                const std::string brush = Eval("ObjectInfo(" + obj + ",3)");
                // "Brush (pattern,fore,back)"
                size_t comma = brush.find(',');
                // From "Brush (2,255,-1)" the text after the first comma is "255,-1)"; stoll reads
                // 255 and stops at the next comma.
                o.brush = std::stoll(brush.substr(comma + 1));
            }
            rows.push_back(o);
        }
        return rows;
    }
};

} // namespace desktest
