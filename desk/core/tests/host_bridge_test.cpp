// The host bridge: numbers read exactly, the redraw export and the map-pick hand-off.
#include <gtest/gtest.h>

#include <stdexcept>

#include "desk_state.h"
#include "host_bridge.h"
#include "ovforms/float_format.h"
#include "started_desk.h"

using namespace desktest;
using ovdesk::Desk;
using ovdesk::PickWizard;

namespace {

TEST(HostBridge, NumbersWithADotAreReadWhateverTheUsersSeparator) {
    // The settings are shared by the whole process, so the separator is saved here and put back at
    // the end.
    forms::TFormatSettings &settings = forms::FormatSettings();
    QChar saved = settings.DecimalSeparator;
    settings.DecimalSeparator = QLatin1Char(',');
    EXPECT_DOUBLE_EQ(ovdesk::StrToFloatDot("1234.5"), 1234.5);
    EXPECT_DOUBLE_EQ(ovdesk::StrToFloatDot("-0.000000000000001"), -1e-15);
    // The user's comma must be back after a successful read, and after the throwing one below as
    // well.
    EXPECT_EQ(settings.DecimalSeparator, QLatin1Char(','));
    // The comma is the user's separator at this point, yet a text written with it is refused: the
    // dot alone counts.
    EXPECT_THROW(ovdesk::StrToFloatDot("12,5"), std::invalid_argument);
    EXPECT_EQ(settings.DecimalSeparator, QLatin1Char(','));
    settings.DecimalSeparator = saved;
}

TEST(HostBridge, RedrawWithoutAHostAnswersNo) {
    // This test has no fixture, so it clears the host pointer itself instead of relying on what an
    // earlier test left in the shared desk state.
    Desk().HostApplication = nullptr;
    EXPECT_EQ(ovRefreshMI(), 0);
}

class Bridge : public StartedDesk {};

TEST_F(Bridge, RealNumbersComeAsFixedTextAndTheUsersFormatComesBack) {
    // The value is over a thousand and has a fraction, so grouping or a local decimal sign in the
    // host's text would spoil the result.
    EXPECT_DOUBLE_EQ(ovdesk::HostEvalReal("1/4 + 1000000"), 1000000.25);
    ASSERT_EQ(recording.statements.size(), 2u);
    EXPECT_EQ(recording.statements[0], "Set Format Number \"9,999.9\"");
    EXPECT_EQ(recording.statements[1], "Set Format Number \"Local\"");
    recording.statements.clear();
    // A failing expression must still send the second statement; otherwise the host would stay in
    // the fixed format.
    EXPECT_THROW(ovdesk::HostEvalReal("NoSuchFunction(1)"), ovdesk::HostError);
    ASSERT_EQ(recording.statements.size(), 2u);
    EXPECT_EQ(recording.statements[1], "Set Format Number \"Local\"");
    // The function only builds an expression for the host. The next line lets the host evaluate
    // it: 12.5 * 2 gives 25.
    EXPECT_EQ(ovdesk::DeformatNumber("12.5"), "deformatNumber$(\"12.5\")");
    EXPECT_DOUBLE_EQ(ovdesk::HostEvalReal(ovdesk::DeformatNumber("12.5") + " * 2"), 25.0);
}

TEST_F(Bridge, TextsGoIntoStatementsOnlyAsLiteralsAndNamesOnlyAsIdentifiers) {
    // Each inner quote is doubled and the whole is put in quotes; a line break has no place in a
    // literal and throws.
    EXPECT_EQ(ovdesk::Quote("a \"b\""), "\"a \"\"b\"\"\"");
    EXPECT_THROW(ovdesk::Quote("a\nb"), ovdesk::HostError);
    EXPECT_EQ(ovdesk::BareName("Spots_2"), "Spots_2");
    // With the blank let through, the second word would be read as part of the statement instead
    // of the name.
    EXPECT_THROW(ovdesk::BareName("Spots Drop"), ovdesk::HostError);
}

TEST_F(Bridge, RedrawAsksTheHost) {
    EXPECT_EQ(ovRefreshMI(), 1);
}

// A wizard that waits for a map click, as the point wizards do.
class PickingWizard : public forms::TForm, public ovdesk::PickTarget {
public:
    // The counter belongs to the test body and is only pointed at, so it must outlive the wizard.
    PickingWizard(PickWizard kind, int *picks)
        : TForm(nullptr, "PickingWizard"), kind_(kind), picks_(picks) {}
    // The step is counted before it can fail. When it throws, EndMapPick is not reached and the
    // wizard's pick flag stays set.
    void PickStep() override {
        ++*picks_;
        if (fail)
            throw ovdesk::HostError("no point there");
        ovdesk::EndMapPick(kind_);
    }
    bool fail = false;

private:
    PickWizard kind_;
    int *picks_;
};

TEST_F(Bridge, WithoutAWaitingWizardThePickToolIsOnlySwitchedOff) {
    callOVPickTool();
    ASSERT_EQ(recording.statements.size(), 1u);
    EXPECT_EQ(recording.statements[0], "Alter Button ID 1118 Disable run menu command 1701");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

TEST_F(Bridge, AnArmedWizardIsHiddenUntilTheClickReachesIt) {
    int picks = 0;
    auto *wizard = new PickingWizard(PickWizard::Interpolation, &picks);
    // The slot number goes with the kind: in these tests Voronoi uses 0, PointDensity 1, Modelling
    // 2 and Interpolation 3.
    Desk().PickWizards[3].Set(wizard);
    wizard->Show();
    ovdesk::ArmMapPick(PickWizard::Interpolation, "Use the Pick Tool to pick the Hull Boundary");
    EXPECT_EQ(messages.Joined(), "Use the Pick Tool to pick the Hull Boundary");
    EXPECT_FALSE(wizard->isVisible());
    // Release looks at whether the wizard still waits: here its flag is set and the slot keeps it.
    // The same call after the click, once EndMapPick has cleared the flag, empties the slot.
    ovdesk::ReleaseWizardAfterModal(PickWizard::Interpolation);
    ASSERT_TRUE(Desk().PickWizards[3]); // still waiting: kept
    ASSERT_EQ(recording.statements.size(), 2u);
    EXPECT_EQ(recording.statements[0], "Alter Button ID 1118 Enable ");
    EXPECT_EQ(recording.statements[1], "run menu command id 1118");
    EXPECT_EQ(host->CurrentTool(), 1118);

    callOVPickTool();
    EXPECT_EQ(picks, 1);
    EXPECT_FALSE(Desk().PickFlags[3]);
    EXPECT_EQ(recording.statements.back(), "Alter Button ID 1118 Disable run menu command 1701");
    EXPECT_EQ(host->CurrentTool(), 1701);
    ovdesk::ReleaseWizardAfterModal(PickWizard::Interpolation);
    EXPECT_FALSE(Desk().PickWizards[3]);
}

TEST_F(Bridge, ASecondWizardArmingFreesTheFirstAndTakesTheClick) {
    int first = 0, second = 0;
    Desk().PickWizards[2].Set(new PickingWizard(PickWizard::Modelling, &first));
    ovdesk::ArmMapPick(PickWizard::Modelling, "Use the Pick Tool to Select One Site");
    Desk().PickWizards[0].Set(new PickingWizard(PickWizard::Voronoi, &second));
    ovdesk::ArmMapPick(PickWizard::Voronoi, "Use the Pick Tool to pick the Hull Boundary");
    // Arming the Voronoi wizard has emptied the Modelling slot and cleared its flag, with no
    // release call from the test.
    EXPECT_FALSE(Desk().PickWizards[2]);
    EXPECT_FALSE(Desk().PickFlags[2]);
    callOVPickTool();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    Desk().PickWizards[0].Free();
}

TEST_F(Bridge, TwoWaitingWizardsAreAskedInTheFixedOrder) {
    int voronoi = 0, interpolation = 0;
    Desk().PickWizards[3].Set(new PickingWizard(PickWizard::Interpolation, &interpolation));
    Desk().PickWizards[0].Set(new PickingWizard(PickWizard::Voronoi, &voronoi));
    // The flags are set by hand because ArmMapPick would free the wizard that is already waiting,
    // as the test above shows.
    Desk().PickFlags[3] = Desk().PickFlags[0] = true;
    callOVPickTool();
    // Slot 0 is asked first although slot 3 was filled first. Its step clears its own flag, so the
    // second click gets through to slot 3.
    EXPECT_EQ(voronoi, 1);
    EXPECT_EQ(interpolation, 0);
    callOVPickTool();
    EXPECT_EQ(interpolation, 1);
    Desk().PickWizards[0].Free();
    Desk().PickWizards[3].Free();
}

TEST_F(Bridge, AFailingPickStepIsShownAsTheSelectToolsError) {
    int picks = 0;
    auto *wizard = new PickingWizard(PickWizard::PointDensity, &picks);
    wizard->fail = true;
    Desk().PickWizards[1].Set(wizard);
    Desk().PickFlags[1] = true;
    callOVPickTool();
    EXPECT_EQ(messages.Joined(), "Error in Region Select Tool: no point there");
    // The step threw before EndMapPick, so the test clears the flag itself before it frees the
    // wizard.
    Desk().PickFlags[1] = false;
    Desk().PickWizards[1].Free();
}

} // namespace
