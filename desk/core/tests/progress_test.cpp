// The progress window: its exports, Cancel through the one-message pump, the tray's tip.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "desk_state.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/dictionary.h"
#include "progress_form.h"

namespace {

using ovdesk::ProgressWindow;
using ovdesk::TProgress;

// The desk owns one progress window that the tests share, so each test must leave it hidden and
// without a pending cancel.
class Progress : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ovdesk::EnsureLoaded());
        ASSERT_NE(ProgressWindow(), nullptr);
    }
    void TearDown() override {
        // Hides the window without freeing it. The events still queued are then delivered here, so
        // that input posted by one test does not reach the next.
        ovDestroyProgress();
        QCoreApplication::processEvents();
    }

    TProgress &Window() { return *ProgressWindow(); }

    // A user's press and release of the left button on a widget, queued as input is.
    static void QueueClick(QWidget *widget) {
        // The events are posted, not sent: they stay in the queue until an update or the event
        // loop takes them. Qt owns them from then on.
        QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QPointF global = widget->mapToGlobal(at);
        QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                            Qt::LeftButton, Qt::LeftButton,
                                                            Qt::NoModifier));
        // On the release the set of held buttons is already empty, unlike on the press above.
        QCoreApplication::postEvent(widget,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    static void QueueKey(QWidget *widget, QEvent::Type type, int key) {
        QCoreApplication::postEvent(widget, new QKeyEvent(type, key, Qt::NoModifier));
    }
};

// Mode 0 shows the first picture and mode 1 the second; other numbers, -1 included, show neither
// but still open the window.
TEST_F(Progress, InitShowsTheTranslatedCaptionAndThePictureOfTheMode) {
    struct Case {
        int32_t mode;
        bool first, second;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}, {-1, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(ovInitProgress("Loading Histogram", c.mode), 1);
        EXPECT_TRUE(Window().isVisible());
        EXPECT_EQ(Window().CaptionLine->text(), "Loading Histogram");
        EXPECT_EQ(Window().Picture1->isVisibleTo(&Window()), c.first);
        EXPECT_EQ(Window().Picture2->isVisibleTo(&Window()), c.second);
        EXPECT_EQ(Window().Gauge1->Progress(), 0);
        EXPECT_EQ(Window().TrayIcon.Hint(), "0%");
        EXPECT_TRUE(Window().TrayIcon.Enabled());
    }
    forms::TTranslationDictionary &dictionary = ovdesk::Dictionary();
    dictionary.AddEntry(forms::LANG_KOREAN, "Loading Histogram", "Histogram...");
    dictionary.SetLanguage(forms::LANG_KOREAN);
    EXPECT_EQ(ovInitProgress("Loading Histogram", 0), 1);
    // The language is switched back before the check: the caption was translated when the window
    // was shown and keeps its text.
    dictionary.SetLanguage(forms::LANG_ENGLISH);
    EXPECT_EQ(Window().CaptionLine->text(), "Histogram...");
}

// The gauge is limited to 100 while the tray's tip repeats the number as given, so 150 shows 100
// and 150%. After ovDestroyProgress the window object can still be used, hidden and set back to 0.
TEST_F(Progress, UpdatesFillTheGaugeAndShowThePercentageInTheTray) {
    ASSERT_EQ(ovInitProgress("Gridding", 0), 1);
    EXPECT_EQ(ovUpdateProgress(40), 1);
    EXPECT_EQ(Window().Gauge1->Progress(), 40);
    EXPECT_EQ(Window().TrayIcon.Hint(), "40%");
    EXPECT_EQ(ovUpdateProgress(150), 1);
    EXPECT_EQ(Window().Gauge1->Progress(), 100);
    EXPECT_EQ(Window().TrayIcon.Hint(), "150%");
    EXPECT_EQ(ovDestroyProgress(), 1);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(Window().Gauge1->Progress(), 0);
    EXPECT_FALSE(Window().TrayIcon.Enabled());
}

// An update returns 1 to go on and 0 once after a cancel, when it also hides the window.
TEST_F(Progress, CancelIsAnsweredAtTheNextUpdateAndTheNextShowStartsAfresh) {
    ASSERT_EQ(ovInitProgress("Gridding", 0), 1);
    EXPECT_EQ(ovUpdateProgress(10), 1);
    Window().CancelButton->Click();
    EXPECT_EQ(ovUpdateProgress(11), 0);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(ovUpdateProgress(12), 1); // the answer was given once

    // This request is left unanswered, and the new start has to discard it.
    Window().CancelButton->Click();
    ASSERT_EQ(ovInitProgress("Gridding again", 0), 1);
    EXPECT_FALSE(Window().CancelRequested());
    EXPECT_EQ(ovUpdateProgress(1), 1);
}

// Each update handles one waiting message: the first takes the press, the second the release,
// which completes the click and is answered in the same call.
TEST_F(Progress, AQueuedClickOnCancelNeedsOneUpdateForThePressAndOneForTheRelease) {
    ASSERT_EQ(ovInitProgress("Gridding", 0), 1);
    // Delivers the events caused by showing the window; otherwise they would use up the updates
    // meant for the click.
    QCoreApplication::processEvents();
    QueueClick(Window().CancelButton);
    EXPECT_EQ(ovUpdateProgress(1), 1);
    EXPECT_FALSE(Window().CancelRequested());
    EXPECT_EQ(ovUpdateProgress(2), 0);
    EXPECT_FALSE(Window().isVisible());
}

// During a computation the updates take no input of other windows. The click stays queued through
// five updates and arrives once the normal event loop runs again.
TEST_F(Progress, InputOfOtherWindowsWaitsUntilTheComputationReturns) {
    QPushButton other("Other");
    other.show();
    int clicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });
    ASSERT_EQ(ovInitProgress("Gridding", 0), 1);
    QCoreApplication::processEvents();
    QueueClick(&other);
    for (int percent = 1; percent <= 5; ++percent)
        EXPECT_EQ(ovUpdateProgress(percent), 1);
    EXPECT_EQ(clicks, 0);
    ovDestroyProgress();
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
}

// A release without a press is ignored, as two updates still answering 1 show. A press and a
// release after it cancel at the second update, which hides the window, so each key starts with a
// new one.
TEST_F(Progress, KeysOnCancelCountOnlyWhenTheButtonSawThePress) {
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(ovInitProgress("Gridding", 0), 1);
        // A key that was already down when the window appeared.
        QueueKey(Window().CancelButton, QEvent::KeyRelease, key);
        EXPECT_EQ(ovUpdateProgress(1), 1);
        EXPECT_EQ(ovUpdateProgress(2), 1);
        QueueKey(Window().CancelButton, QEvent::KeyPress, key);
        QueueKey(Window().CancelButton, QEvent::KeyRelease, key);
        EXPECT_EQ(ovUpdateProgress(3), 1);
        EXPECT_EQ(ovUpdateProgress(4), 0);
    }
}

// The text update changes the line only; showing the window again brings back the caption given at
// the start. It answers a cancel with 0 just as the percentage update does.
TEST_F(Progress, TextUpdatesChangeTheCaptionLineUntilTheWindowIsShownAgain) {
    ASSERT_EQ(ovInitProgress("Contouring", 0), 1);
    EXPECT_EQ(ovUpdateProgressText("Level 3 of 10"), 1);
    EXPECT_EQ(Window().CaptionLine->text(), "Level 3 of 10");
    Window().Hide();
    Window().Show();
    EXPECT_EQ(Window().CaptionLine->text(), "Contouring");
    Window().CancelButton->Click();
    EXPECT_EQ(ovUpdateProgressText("Level 4 of 10"), 0);
    EXPECT_FALSE(Window().isVisible());
}

// Compares addresses, so a caller holding a callback runs the same code as one calling the export.
TEST_F(Progress, TheCallbacksAreTheUpdateExports) {
    EXPECT_EQ(ovGetProgressCallback(), &ovUpdateProgress);
    EXPECT_EQ(ovGetProgressTextCallback(), &ovUpdateProgressText);
}

TEST_F(Progress, ToolsShowAndHideTheWindowAroundTheirCalls) {
    ovdesk::ShowProgress("Calculating Relief Shading");
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().CaptionLine->text(), "Calculating Relief Shading");
    EXPECT_EQ(ovUpdateProgress(50), 1);
    ovdesk::HideProgress();
    EXPECT_FALSE(Window().isVisible());
}

// Without a window, updates answer 1 so that a computation is not stopped, while opening and
// closing answer 0.
TEST_F(Progress, WithoutAWindowUpdatesGoOn) {
    ovdesk::Desk().Progress.Free();
    EXPECT_EQ(ovUpdateProgress(5), 1);
    EXPECT_EQ(ovUpdateProgressText("x"), 1);
    EXPECT_EQ(ovDestroyProgress(), 0);
    EXPECT_EQ(ovInitProgress("x", 0), 0);
    // A new window is handed to the desk because the fixture's SetUp fails without one.
    ovdesk::Desk().Progress.Set(new TProgress(nullptr));
}

} // namespace
