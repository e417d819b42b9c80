// The viewer's controls: the numeric edit's checks and formats, the in-place edit, the
// notifying button, reported to the dialog that holds them.
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "ks_controls.h"
#include "ovforms/property_sheet.h"
#include "test_support.h"

using namespace kestrane;

namespace {

// Stands in for the dialog that owns a control and keeps each message that reaches
// MessageReceived, in order of arrival. The tests can then check which messages came, in what
// order, and that none came.
class Recorder : public forms::CDialog {
public:
    Recorder() : forms::CDialog(nullptr, "Recorder") {}
    intptr_t MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) override {
        messages.push_back({message, wParam, lParam});
        return 0;
    }
    struct Message {
        unsigned message;
        intptr_t wParam, lParam;
    };
    std::vector<Message> messages;
};

// Sends the event straight to the widget, so its focus handler has run by the time this returns
// and the widget needs neither a shown window nor the real focus.
void LoseFocus(QWidget *w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

TEST(Controls, NumEditChecksRangeAndSpelling) {
    Recorder dlg;
    CKsNumEditCtrl edit(&dlg, "Edit", 1201);
    // Works on the one shared edit, so value and acceptAny carry over from one call to the next
    // and the order of the checks below matters.
    auto valid = [&](const char *text) {
        edit.SetText(text);
        edit.Check();
        return edit.valid;
    };
    EXPECT_FALSE(valid("0"));
    EXPECT_FALSE(valid("-5"));
    EXPECT_TRUE(valid("0.5"));
    EXPECT_EQ(edit.value, 0.5);
    edit.acceptAny = true;
    EXPECT_TRUE(valid("0.0"));
    EXPECT_EQ(edit.value, 0.0);
    EXPECT_TRUE(valid("-5"));
    // "0.0" passed above but "00" does not. IsNumber alone clears valid, without a call to Check,
    // and leaves value at the -5 of the last good text.
    edit.SetText("00");
    EXPECT_FALSE(edit.IsNumber());
    EXPECT_FALSE(edit.valid);
    EXPECT_EQ(edit.value, -5); // kept
    // A leading number is enough: "5abc" reads as 5. An empty text also passes, while "-0" is
    // refused even with acceptAny set.
    EXPECT_TRUE(valid("5abc"));
    EXPECT_EQ(edit.value, 5);
    EXPECT_TRUE(valid(""));
    EXPECT_FALSE(valid("-0"));
    EXPECT_FALSE(valid("zero"));
    edit.SetText("7");
    edit.MarkChanged();
    EXPECT_TRUE(edit.changed);
}

TEST(Controls, NumEditFormatsAndReportsOnLeaving) {
    Recorder dlg;
    CKsNumEditCtrl edit(&dlg, "Edit", 1202);
    edit.acceptAny = true;
    edit.SetText("-0.001");
    edit.Check();
    edit.Format();
    EXPECT_EQ(edit.Text(), "0.00");
    // Format rewrote the text, so it is set again. The same -0.001 loses its sign through Check
    // and Format but keeps it when the focus leaves.
    edit.SetText("-0.001");
    LoseFocus(&edit);
    EXPECT_EQ(edit.Text(), "-0.00");
    EXPECT_TRUE(dlg.messages.empty());
    edit.acceptAny = false;
    // With acceptAny off, -3 is invalid: the dialog gets one message with the control's id in
    // wParam, and the text stays as typed instead of becoming "-3.00".
    edit.SetText("-3");
    LoseFocus(&edit);
    ASSERT_EQ(dlg.messages.size(), 1u);
    EXPECT_EQ(dlg.messages[0].message, 0x6003u);
    EXPECT_EQ(dlg.messages[0].wParam, 1202);
    EXPECT_EQ(edit.Text(), "-3");
}

TEST(Controls, NotifyEditTellsItsTargetWhenModified) {
    // The parent and the target are two recorders, so the test can tell that the message goes to
    // the target and not to the parent.
    Recorder dlg, target;
    CKsNotifyEdit edit(&dlg, &target, QRect(0, 0, 80, 20));
    edit.value = 2.5;
    edit.decimals = 3;
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &in);
    EXPECT_EQ(edit.Text(), "2.500");
    LoseFocus(&edit);
    EXPECT_TRUE(target.messages.empty()); // not modified
    QApplication::sendEvent(&edit, &in);
    edit.setText("4.25");
    // QLineEdit::setText clears the modified flag, so it is set by hand. Without it the edit would
    // count as untouched and send nothing, as in the first round.
    edit.setModified(true);
    LoseFocus(&edit);
    EXPECT_EQ(edit.value, 4.25);
    EXPECT_TRUE(edit.isHidden());
    ASSERT_EQ(target.messages.size(), 1u);
    EXPECT_EQ(target.messages[0].message, 0x464u);
    EXPECT_TRUE(dlg.messages.empty());
}

TEST(Controls, NotifyButtonReleasedOutsideSendsNoCommand) {
    Recorder dlg;
    CKsNotifyButton button(&dlg, "Button", "Go", 1300);
    button.resize(60, 24);
    int clicks = 0;
    button.OnClick = [&](forms::TObject *) { ++clicks; };
    auto mouse = [&](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, button.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&button, &e);
    };
    mouse(QEvent::MouseButtonPress, {10, 10});
    // x = 200 lies outside the 60 pixel wide button. The press and release messages still arrive,
    // but OnClick does not run.
    mouse(QEvent::MouseButtonRelease, {200, 10});
    ASSERT_EQ(dlg.messages.size(), 2u);
    EXPECT_EQ(dlg.messages[0].message, 0x6001u);
    EXPECT_EQ(dlg.messages[0].wParam, 1300);
    EXPECT_EQ(dlg.messages[1].message, 0x6002u);
    EXPECT_EQ(dlg.messages[1].wParam, 1300);
    EXPECT_EQ(clicks, 0);
    mouse(QEvent::MouseButtonPress, {10, 10});
    mouse(QEvent::MouseButtonRelease, {12, 10});
    // The click inside adds just two messages to the first two, and the last is the command
    // 0x0111, which carries the button's address in lParam.
    ASSERT_EQ(dlg.messages.size(), 4u);
    EXPECT_EQ(dlg.messages[3].message, 0x0111u);
    EXPECT_EQ(dlg.messages[3].wParam, 1300);
    EXPECT_EQ(dlg.messages[3].lParam, reinterpret_cast<intptr_t>(&button));
}

} // namespace
