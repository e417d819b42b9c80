// The custom point estimation page: what ovsmooth's ovCustomEstimator is given, the fields
// each solution method enables, the proposed output name and a failed run's output.
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include "interpolate_desk.h"

using namespace desktest;

namespace {

// Scripts the custom estimation page and checks the text record of the engine call that comes out
// of it. Each test lays down its driver steps, calls CallInterpolate, and only then judges the
// record, the messages and the commands sent. Run lambdas read the live form into locals captured
// by reference, so those locals must stay in scope until CallInterpolate has returned.
class CustomEstimation : public InterpolateDesk {};

TEST_F(CustomEstimation, ClosestPointsStillSendTheMinimumAndAnyRadius) {
    std::string out = dir / "median.tab";
    // Each flag starts at the opposite of its expected value, so a Run step that is never carried
    // out fails the test.
    bool minimumEnabled = true, closestEnabled = false, radiusEnabled = true;
    ToMethodPage("&Custom Point Estimation");
    driver.Set("CustomMinPoints", "3");
    driver.Set("CustomSearchRadius", "0"); // no lower bound: the engine judges it
    driver.Set("CustomSolution", "Closest &points");
    driver.Run([&](forms::TForm &form) {
        minimumEnabled = Wizard(form)->CustomMinPoints->isEnabled();
        closestEnabled = Wizard(form)->CustomClosest->isEnabled();
        radiusEnabled = Wizard(form)->CustomSearchRadius->isEnabled();
    });
    driver.Set("CustomClosest", "7");
    driver.Set("CustomCalculation", "Me&dian value");
    driver.Set("CustomFileEdit", QString::fromStdString(out));
    driver.Click("CustomFinish");
    CallInterpolate();
    EXPECT_FALSE(minimumEnabled);
    EXPECT_TRUE(closestEnabled);
    EXPECT_FALSE(radiusEnabled);
    std::vector<std::string> f = Fields(SmoothCalls());
    // Must be an ASSERT: the iterator arithmetic below would run past the end of a shorter list.
    ASSERT_EQ(f.size(), 10u) << SmoothCalls() << " " << messages.Joined();
    std::vector<std::string> rest(f.begin() + 2, f.end());
    // The 3 still arrives although its field is disabled under this solution; the 7 is the closest
    // count typed after the switch.
    EXPECT_EQ(rest, (std::vector<std::string>{out, Num(Diagonal() / 300), "0", "0", "3", "7", "5",
                                              "progress"}));
    ASSERT_EQ(Sent("Open Table").size(), 1u);
    EXPECT_EQ(Sent("Open Table")[0], "Open Table \"" + out + "\"");
}

TEST_F(CustomEstimation, TheProposedNameFollowsTheStatisticUntilTyped) {
    std::string proposed, typed, afterTyping;
    ToMethodPage("&Custom Point Estimation");
    driver.Set("CustomCalculation", "Coun&t");
    driver.Run([&](forms::TForm &form) {
        forms::TEdit *edit = Wizard(form)->CustomFileEdit;
        proposed = edit->Text().toStdString();
        // The user clicks into the name and types one letter.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        // sendEvent delivers before it returns, so the edit's text can be read straight after the
        // key press.
        QCoreApplication::sendEvent(edit, &in);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QCoreApplication::sendEvent(edit, &key);
        typed = edit->Text().toStdString();
    });
    driver.Set("CustomCalculation", "Ma&ximum value");
    driver.Run([&](forms::TForm &form) {
        afterTyping = Wizard(form)->CustomFileEdit->Text().toStdString();
    });
    driver.Click("CustomCancel");
    CallInterpolate();
    EXPECT_EQ(proposed, dir / "Height_count.tab");
    // One letter longer means the key was added to the proposal and did not replace it.
    EXPECT_EQ(typed.size(), proposed.size() + 1);
    EXPECT_EQ(afterTyping, typed);
    EXPECT_TRUE(SmoothCalls().empty());
}

// A failed or cancelled run shows the engine's result, leaves no output and closes.
TEST_F(CustomEstimation, AFailedRunLeavesNoOutput) {
    for (uint32_t code : {0x20000185u, 0x28000100u}) {
        SCOPED_TRACE(code);
        Entry<void (*)()>(smooth, "fakeSmoothClear")();
        SetSmoothResult(code);
        // The first code leaves one message, which would break the count of none expected for the
        // second.
        messages.Clear();
        std::string out = dir / "failed.tab";
        ToMethodPage("&Custom Point Estimation");
        driver.Set("CustomFileEdit", QString::fromStdString(out));
        driver.Click("CustomFinish");
        CallInterpolate();
        // Proves the engine was reached; otherwise the missing file below would say nothing about
        // a failed run.
        ASSERT_EQ(Fields(SmoothCalls()).size(), 10u) << SmoothCalls();
        EXPECT_FALSE(win::FileExists(out));
        // The engine's error is shown; a cancel is not.
        EXPECT_EQ(messages.Texts().size(), code == 0x28000100u ? 0u : 1u) << messages.Joined();
        EXPECT_TRUE(Sent("Open Table").empty());
    }
}

} // namespace
