// The stop list's in-place edit: placed by a click on a value or percentile cell, ended by
// Enter, Escape or the loss of the focus, and the focus rule of the list and the control.
#include "colour_control.h"
#include "my_edit_data.h"

#include "ovforms/application.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

using hue::SColourControl;
using hue::SMyEditData;

class StopListEdit : public ::testing::Test {
protected:
    void SetUp() override {
        ones_.assign(65536, 1);
        control_.resize(530, 293);
        KcmHistogram h{0, 1000, ones_.data()};
        Send(KCM_SETHISTOGRAM, &h);
        Load({{-100, 0x1}, {500, 0x2}, {600, 0x3}});
        control_.show();
    }
    void Send(unsigned message, const void* l, intptr_t w = 0) {
        forms::SendMessage(forms::WindowHandle(&control_), message, w, reinterpret_cast<intptr_t>(l));
    }
    void Load(const std::vector<ColourGradientEntry>& stops) {
        Send(KCM_SETGRADIENT, stops.data(), intptr_t(stops.size()));
    }
    float Value(int stop) {
        ColourGradientEntry out{};
        KcmRange range{stop, 1, &out};
        Send(KCM_GETGRADIENT, &range);
        return out.value;
    }
    // A click of the list's cell as the user gives it: press and release over it.
    void Click(int row, int column) {
        QTableWidget* list = control_.StopList();
        const QPoint at = list->visualRect(list->model()->index(row, column)).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)),
                              Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &event);
        }
    }
    static void Key(QWidget* to, int key, const QString& text = QString()) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &event);
    }
    static void Type(QWidget* to, const QString& text) {
        for (const QChar c : text)
            Key(to, c.toUpper().unicode(), QString(c));
    }
    static void Focus(QWidget* to, QEvent::Type type) {
        QFocusEvent event(type, Qt::OtherFocusReason);
        QApplication::sendEvent(to, &event);
    }
    std::vector<uint32_t> ones_;
    SColourControl control_{nullptr};
};

TEST_F(StopListEdit, AClickPlacesTheEditOverTheCellWithItsTextSelected) {
    SMyEditData* edit = control_.CellEditor();
    QTableWidget* list = control_.StopList();
    Click(1, 1);
    ASSERT_TRUE(edit->Editing());
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->geometry(), list->visualRect(list->model()->index(1, 1)));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("500.00"));
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(edit->maxLength(), 99);
    EXPECT_FALSE(list->verticalScrollBar()->isEnabled());
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    Type(edit, QStringLiteral("750"));
    Key(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->Editing());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(list->verticalScrollBar()->isEnabled());
    EXPECT_NEAR(Value(2), 750, 1e-3);  // moved past 600 to its ordered place
    EXPECT_EQ(control_.CellText(2, 1), QStringLiteral("750.00"));
}

TEST_F(StopListEdit, SwatchCellsAndStopsBeyondTheBar) {
    Click(1, 0);
    EXPECT_FALSE(control_.CellEditor()->Editing());
    // A stop beyond the bar cannot be chosen, but its value can be typed onto the bar.
    Click(0, 1);
    ASSERT_TRUE(control_.CellEditor()->Editing());
    EXPECT_EQ(control_.CellEditor()->Row(), 0);
    Type(control_.CellEditor(), QStringLiteral("100"));
    Key(control_.CellEditor(), Qt::Key_Enter);
    EXPECT_NEAR(Value(0), 100, 1e-3);
    EXPECT_EQ(control_.FirstOnBar(), 0);
}

TEST_F(StopListEdit, AClickOnAnotherCellEndsTheEditUnderWay) {
    Click(1, 1);
    SMyEditData* edit = control_.CellEditor();
    Type(edit, QStringLiteral("700"));
    Click(2, 2);
    EXPECT_NEAR(Value(1), 600, 1e-3);
    EXPECT_NEAR(Value(2), 700, 1e-3);
    ASSERT_TRUE(edit->Editing());
    EXPECT_EQ(edit->Row(), 2);
    EXPECT_EQ(edit->Column(), 2);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("70.00"));
}

TEST_F(StopListEdit, EscapeRestoresTheTextAndChangesNothing) {
    Click(1, 2);
    SMyEditData* edit = control_.CellEditor();
    ASSERT_TRUE(edit->Editing());
    Type(edit, QStringLiteral("90"));
    EXPECT_EQ(edit->text(), QStringLiteral("90"));
    Key(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->Editing());
    EXPECT_EQ(edit->text(), QStringLiteral("50.00"));
    EXPECT_NEAR(Value(1), 500, 1e-3);
}

TEST_F(StopListEdit, LosingTheFocusReportsOnlyAChangedText) {
    // 500.004 shows as "500.00": the unchanged text must not move the stop to 500.00.
    Load({{500.004f, 0x2}});
    Click(0, 1);
    SMyEditData* edit = control_.CellEditor();
    ASSERT_TRUE(edit->Editing());
    Focus(edit, QEvent::FocusOut);
    EXPECT_FALSE(edit->Editing());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(control_.StopList()->verticalScrollBar()->isEnabled());
    EXPECT_EQ(Value(0), 500.004f);

    Click(0, 1);
    ASSERT_TRUE(edit->Editing());
    Type(edit, QStringLiteral(" 250 "));
    Focus(edit, QEvent::FocusOut);
    EXPECT_NEAR(Value(0), 250, 1e-3);
    // Text that is no number is dropped without a word.
    Click(0, 1);
    Type(edit, QStringLiteral("abc"));
    Focus(edit, QEvent::FocusOut);
    EXPECT_NEAR(Value(0), 250, 1e-3);
    EXPECT_EQ(control_.CellText(0, 1), QStringLiteral("250.00"));
}

TEST_F(StopListEdit, FocusWithoutAChosenStopPicksTheFirstOnTheBar) {
    QTableWidget* list = control_.StopList();
    ASSERT_EQ(control_.FirstOnBar(), 1);
    // The list taking the focus: the stop alone, its row stays unselected.
    Focus(list, QEvent::FocusIn);
    EXPECT_EQ(control_.Selected(), 1);
    EXPECT_TRUE(list->selectedItems().isEmpty());

    // A row beyond the bar is refused without bringing the chosen stop's row up.
    Click(0, 0);
    EXPECT_EQ(control_.Selected(), 1);
    EXPECT_TRUE(list->selectedItems().isEmpty());

    // The control taking it: through the row.
    control_.SelectStop(-1);
    Focus(&control_, QEvent::FocusIn);
    EXPECT_EQ(control_.Selected(), 1);
    ASSERT_FALSE(list->selectedItems().isEmpty());
    EXPECT_EQ(list->selectedItems().front()->row(), 1);

    // A stop already chosen stays chosen.
    control_.SelectStop(2);
    Focus(list, QEvent::FocusIn);
    Focus(&control_, QEvent::FocusIn);
    EXPECT_EQ(control_.Selected(), 2);

    // With no stop on the bar nothing is chosen.
    Load({{-100, 0x1}, {2000, 0x2}});
    Focus(list, QEvent::FocusIn);
    Focus(&control_, QEvent::FocusIn);
    EXPECT_EQ(control_.Selected(), -1);
}

}  // namespace
