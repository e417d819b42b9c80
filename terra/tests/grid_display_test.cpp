/*
 * Opens and closes grids through the two functions looked up in bvterra.dll and checks which
 * notices the ovdesk.dll double records. The fixture writes a small numeric grid to a temporary
 * directory, with its own registry path, and the tests reopen it by path. The second argument of
 * open decides the outcome: the address of a display state yields a grid id and an addGrid notice,
 * while null yields the record's address and no notice. Close accepts either form and sends
 * removeGrid only for a displayed grid.
 */
#include "bvcells/bvcells.h"
#include "module_doubles.h"
#include "terra_test_support.h"

#include "ovwin/last_error.h"
#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <string>

namespace {

// bvterra's functions of these names, not the grid library's.
struct DisplayEntries {
    DisplayEntries() {
        win::Module terra = win::GetModuleHandle("bvterra.dll");
        open = reinterpret_cast<ovOpenGridFn>(win::GetProcAddress(terra, "ovOpenGrid"));
        close = reinterpret_cast<ovCloseGridFn>(win::GetProcAddress(terra, "ovCloseGrid"));
    }
    ovOpenGridFn open = nullptr;
    ovCloseGridFn close = nullptr;
};

// The central meridian -99 belongs to UTM zone 14, as 14 * 6 - 183 = -99, hence the zone name the
// tests expect after opening.
constexpr const char *kUtm = "CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0";

class GridDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char *old = getenv("OVRELLE_REGISTRY");
        // Saved ahead of the first assertion, because TearDown runs even when SetUp fails. The
        // flag keeps a variable that was set but empty apart from one that was not set.
        hadRegistry_ = old != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        saved_ = old ? old : "";
        setenv("OVRELLE_REGISTRY", dir_.File("registry").c_str(), 1);
        terratest::HostDirectory host(OV_BIN_DIR);
        ASSERT_NE(entries_.open, nullptr);
        ASSERT_NE(entries_.close, nullptr);
        // Not the grid library's own export.
        ASSERT_NE(entries_.open, reinterpret_cast<ovOpenGridFn>(win::GetProcAddress(
                                     win::GetModuleHandle("bvcells.dll"), "ovOpenGrid")));
        GridHeader *grid = nullptr;
        tab_ = dir_.File("heights.tab");
        ASSERT_EQ(ovCreateGrid(&grid, tab_.c_str(), kUtm, 500000, 500300, 4000000, 4000300, 4, 4,
                               OV_GRID_NUMERIC, 0, "heights"),
                  0u);
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 10;
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    }
    void TearDown() override {
        if (hadRegistry_)
            setenv("OVRELLE_REGISTRY", saved_.c_str(), 1);
        else
            unsetenv("OVRELLE_REGISTRY");
    }
    // The record as ovdesk saw it at the call.
    static GridHeader Seen(const RecordedCall &call) {
        // The size check does not stop the function, so on a mismatch the caller gets a zeroed
        // record instead of a partial copy.
        GridHeader seen{};
        EXPECT_EQ(call.bytes.size(), sizeof seen);
        if (call.bytes.size() == sizeof seen)
            std::memcpy(&seen, call.bytes.data(), sizeof seen);
        return seen;
    }

    terratest::TempDir dir_;
    DisplayEntries entries_;
    std::string tab_;
    std::string saved_;
    bool hadRegistry_ = false;
};

TEST_F(GridDisplay, DisplayedGridJoinsAndLeavesTheGridManager) {
    ModuleDouble desk("ovdesk.dll");
    // The double needs the record size to copy what the pointer argument refers to. Seen relies on
    // that copy, since the record is closed by the time the test looks.
    desk.SetElementSize("addGrid", sizeof(GridHeader));
    desk.SetElementSize("removeGrid", sizeof(GridHeader));
    int displayState = 0;
    intptr_t id = entries_.open(tab_.c_str(), &displayState);
    ASSERT_GE(id, 1);
    GridHeader *grid = ovGetGridHeaderFromID(static_cast<int32_t>(id));
    ASSERT_NE(grid, nullptr);
    EXPECT_STREQ(grid->coordSysName, "UTM Zone 14 (WGS 84)");
    auto added = desk.Calls("addGrid");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].args[0], reinterpret_cast<intptr_t>(grid));
    EXPECT_EQ(desk.Count("removeGrid"), 0);

    EXPECT_EQ(entries_.close(id), 0u);
    auto removed = desk.Calls("removeGrid");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].args[0], reinterpret_cast<intptr_t>(grid));
    // Copied at the call: the grid was still open, with its id and display state.
    GridHeader seen = Seen(removed[0]);
    // The unary plus passes a value, not the field itself, because EXPECT_EQ binds its arguments
    // by reference.
    EXPECT_EQ(+seen.gridId, id);
    EXPECT_EQ(static_cast<void *>(seen.rasterHandle), &displayState);
    EXPECT_EQ(ovGetGridHeaderFromID(static_cast<int32_t>(id)), nullptr);
    EXPECT_EQ(desk.Count("addGrid"), 1);

    // Closed through its record instead of its id: the same notice.
    id = entries_.open(tab_.c_str(), &displayState);
    ASSERT_GE(id, 1);
    grid = ovGetGridHeaderFromID(static_cast<int32_t>(id));
    EXPECT_EQ(entries_.close(reinterpret_cast<intptr_t>(grid)), 0u);
    EXPECT_EQ(desk.Count("removeGrid"), 2);
    EXPECT_EQ(ovGetNumGridsOpen(), 0);
}

TEST_F(GridDisplay, GridsForReadingNeverReachTheGridManager) {
    ModuleDouble desk("ovdesk.dll");
    intptr_t result = entries_.open(tab_.c_str(), nullptr);
    auto *grid = reinterpret_cast<GridHeader *>(result);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(ovValidateGrid(grid), 1);
    EXPECT_STREQ(grid->coordSysName, "UTM Zone 14 (WGS 84)");
    // Read before closing, as the record must not be used afterwards.
    int32_t id = grid->gridId;
    EXPECT_EQ(entries_.close(id), 0u); // by id
    result = entries_.open(tab_.c_str(), nullptr);
    ASSERT_NE(result, 0);
    EXPECT_EQ(entries_.close(result), 0u); // by record
    EXPECT_EQ(desk.Count("addGrid"), 0);
    EXPECT_EQ(desk.Count("removeGrid"), 0);
}

TEST_F(GridDisplay, ValuesThatAreNoOpenGrid) {
    ModuleDouble desk("ovdesk.dll");
    GridHeader stranger{};
    for (intptr_t value :
         {intptr_t(0), intptr_t(-3), intptr_t(12345), reinterpret_cast<intptr_t>(&stranger)}) {
        // Cleared on each pass, so that the code left by the previous value cannot satisfy the
        // check.
        win::SetLastError(0);
        EXPECT_EQ(entries_.close(value), 0x2000016Eu) << value;
        EXPECT_EQ(win::GetLastError(), 0x2000016Eu);
    }
    int displayState = 0;
    EXPECT_EQ(entries_.open(dir_.File("missing.grd").c_str(), &displayState), 0);
    EXPECT_NE(win::GetLastError(), 0u);
    EXPECT_EQ(desk.Count("addGrid"), 0);
    EXPECT_EQ(desk.Count("removeGrid"), 0);
}

TEST_F(GridDisplay, WithoutTheUserInterface) {
    int displayState = 0;
    // No double is set up here, so opening for display must succeed without anything recording the
    // notices.
    intptr_t id = entries_.open(tab_.c_str(), &displayState);
    ASSERT_GE(id, 1);
    EXPECT_STREQ(ovGetGridHeaderFromID(static_cast<int32_t>(id))->coordSysName,
                 "UTM Zone 14 (WGS 84)");
    EXPECT_EQ(entries_.close(id), 0u);
}

} // namespace
