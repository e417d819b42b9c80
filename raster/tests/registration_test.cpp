// Registration of displayed grids through ovgate, when ovgate is loaded.
#include "grid_fixtures.h"

#include "module_doubles.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

class Registration : public ::testing::Test {
protected:
    // Both files exist before any test body runs, while the module double is left to each test,
    // since the moment it is loaded decides what is registered.
    void SetUp() override {
        first_ = scratch_.Write("first.grd", NumericBytes({}));
        second_ = scratch_.Write("second.grc", ClassifiedBytes({}));
    }
    Scratch scratch_;
    std::string first_, second_;
};

TEST_F(Registration, WithoutOvgateNothingIsCalled) {
    ASSERT_EQ(win::GetModuleHandle("ovgate.dll"), nullptr);
    Display display;
    ASSERT_TRUE(display.Open(first_));
    ModuleDouble gate("ovgate.dll"); // loaded after the open: the grid has no id
    EXPECT_EQ(display.Close(), 1);
    EXPECT_EQ(gate.Count("ovCloseGrid"), 0);
}

TEST_F(Registration, OpenRegistersAndCloseUnregisters) {
    // The double has to be there before the open, because registration happens during it. The 17
    // returned is the id that the close must hand back.
    ModuleDouble gate("ovgate.dll");
    gate.SetReturn("ovOpenGrid", 17);
    Display display;
    ASSERT_TRUE(display.Open(first_));
    std::vector<RecordedCall> opens = gate.Calls("ovOpenGrid");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].text, first_);
    EXPECT_EQ(opens[0].args[1], reinterpret_cast<intptr_t>(display.Handle()));

    EXPECT_EQ(display.Close(), 1);
    std::vector<RecordedCall> closes = gate.Calls("ovCloseGrid");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args[0], 17);
}

// A return of 0 means that no id was given, so the close has nothing to unregister. The open
// itself still succeeds.
TEST_F(Registration, AFailedRegistrationIsNotUndone) {
    ModuleDouble gate("ovgate.dll");
    gate.SetReturn("ovOpenGrid", 0);
    Display display;
    ASSERT_TRUE(display.Open(second_));
    EXPECT_EQ(gate.Count("ovOpenGrid"), 1);
    EXPECT_EQ(display.Close(), 1);
    EXPECT_EQ(gate.Count("ovCloseGrid"), 0);
}

TEST_F(Registration, ForgottenIdsAreNotClosedAndReRegistrationSkipsKnownOnes) {
    Display early, late;
    ASSERT_TRUE(early.Open(first_)); // before the system started
    ModuleDouble gate("ovgate.dll");
    gate.SetReturn("ovOpenGrid", 5);
    ASSERT_TRUE(late.Open(second_));
    // Clears the call recorded for the second grid, which now holds id 5, so the counts below
    // belong to entry 122 alone.
    gate.Reset();

    gate.SetReturn("ovOpenGrid", 6);
    OV_NUMBERED_ENTRY(122)();
    std::vector<RecordedCall> opens = gate.Calls("ovOpenGrid");
    ASSERT_EQ(opens.size(), 1u); // only the grid that had no id
    EXPECT_EQ(opens[0].text, first_);
    EXPECT_EQ(opens[0].args[1], reinterpret_cast<intptr_t>(early.Handle()));
    // The first grid received id 6 from the call before, so a second round finds no grid without
    // an id and the count stays at 1.
    OV_NUMBERED_ENTRY(122)();
    EXPECT_EQ(gate.Count("ovOpenGrid"), 1);

    // Entry 123 drops the ids 5 and 6 without a call to ovgate, which is why the two closes below
    // send nothing.
    EXPECT_EQ(OV_NUMBERED_ENTRY(123)(), 0);
    EXPECT_EQ(early.Close(), 1);
    EXPECT_EQ(late.Close(), 1);
    EXPECT_EQ(gate.Count("ovCloseGrid"), 0);
}

// The module is loaded only after entry 122 has run, so the grid still has no id when it closes.
TEST_F(Registration, ReRegistrationWithoutOvgateDoesNothing) {
    Display display;
    ASSERT_TRUE(display.Open(first_));
    OV_NUMBERED_ENTRY(122)();
    ModuleDouble gate("ovgate.dll");
    EXPECT_EQ(display.Close(), 1);
    EXPECT_EQ(gate.Count("ovCloseGrid"), 0);
}

} // namespace
