// The colour-gradient control: bins and percentiles, the stop list, edits and its messages.
#include "colour_control.h"
#include "histogram_bins.h"

#include "ovforms/application.h"
#include "ovforms/modal_driver.h"

#include "ovwin/registry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using hue::SColourControl;

// Drives the control mostly through its window messages, as a host would, and reads the stops back
// the same way after each change.
class ColourControl : public ::testing::Test {
protected:
    // One count in each cell makes percentiles run evenly with the value: over 0 to 1000, the
    // value 500 is at 50%.
    void SetUp() override { ones_.assign(65536, 1); }
    // The message's answer is returned directly, so structures on the caller's stack can be passed
    // as l.
    intptr_t Send(SColourControl& control, unsigned message, intptr_t w, const void* l) {
        return forms::SendMessage(forms::WindowHandle(&control), message, w,
                                  reinterpret_cast<intptr_t>(l));
    }
    void Histogram(SColourControl& control, float zMin, float zMax, const uint32_t* counters) {
        KcmHistogram h{zMin, zMax, counters};
        EXPECT_EQ(Send(control, KCM_SETHISTOGRAM, 0, &h), 1);
    }
    void Gradient(SColourControl& control, const std::vector<ColourGradientEntry>& stops) {
        Send(control, KCM_SETGRADIENT, intptr_t(stops.size()), stops.data());
    }
    // Asks for the count first and sizes the buffer by it, since the control writes into the
    // caller's memory. With no stops the second message is left out.
    std::vector<ColourGradientEntry> Values(SColourControl& control) {
        std::vector<ColourGradientEntry> out(size_t(Send(control, KCM_GETCOUNT, 0, nullptr)));
        KcmRange range{0, int32_t(out.size()), out.data()};
        if (!out.empty()) {
            EXPECT_EQ(Send(control, KCM_GETGRADIENT, 0, &range), 0);
        }
        return out;
    }
    std::vector<uint32_t> ones_;
};

// Covers the two directions of the percentile lookup, first on an empty histogram and then with
// all counts in a single cell.
TEST(HistogramBins, PercentilesAndBins) {
    std::vector<uint32_t> counters(65536, 0);
    hue::HistogramBins bins;
    bins.Set(counters.data());
    EXPECT_EQ(bins.PercentileToBin(50), 0);  // an empty histogram
    EXPECT_EQ(bins.BinToPercentile(100), 0);
    // All 1000 counts lie in one cell, so any share worth at least one count must lead to bin
    // 40000.
    counters[40000] = 1000;
    bins.Set(counters.data());
    // A share too small for one cell still lies in the first bin, not in none.
    EXPECT_EQ(bins.PercentileToBin(0.01), 1);
    EXPECT_EQ(bins.PercentileToBin(50), 40000);
    // The ends are fixed: 0 gives the first bin and 100 the last, although neither of these cells
    // has a count.
    EXPECT_EQ(bins.PercentileToBin(0), 1);
    EXPECT_EQ(bins.PercentileToBin(100), 65535);
    // The share jumps from nothing to everything at the one filled cell, and that cell is itself
    // included.
    EXPECT_DOUBLE_EQ(bins.BinToPercentile(39999), 0);
    EXPECT_DOUBLE_EQ(bins.BinToPercentile(40000), 100);
}

TEST_F(ColourControl, ValueAndPercentileCells) {
    SColourControl control(nullptr);
    Histogram(control, 0, 1000, ones_.data());
    Gradient(control, {{500, 0x0000FF}});
    // Column 1 is the value and column 2 the percentile, both with two decimals.
    EXPECT_EQ(control.CellText(0, 1), "500.00");
    EXPECT_EQ(control.CellText(0, 2), "50.00");

    // Without counts there is no percentile to show, not even for the stops at the two ends of the
    // range.
    std::vector<uint32_t> zeros(65536, 0);
    SColourControl empty(nullptr);
    Histogram(empty, 0, 1000, zeros.data());
    Gradient(empty, {{0, 0}, {500, 0xFF}, {1000, 0xFFFF}});
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(empty.CellText(row, 2), "N/A");
}

TEST_F(ColourControl, TypedValueMovesTheStopAndDeleteRemovesIt) {
    SColourControl control(nullptr);
    Histogram(control, 0, 1000, ones_.data());
    Gradient(control, {{500, 0x0000FF}, {600, 0x00FF00}});
    // Blanks around the number are ignored. Moving 500 to 800 takes the stop past its neighbour at
    // 600, so the two rows change places and each keeps its colour.
    control.CellEdited(0, 1, QStringLiteral(" 800 "));
    std::vector<ColourGradientEntry> stops = Values(control);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_NEAR(stops[0].value, 600, 1e-3);
    EXPECT_EQ(stops[0].colour, 0x00FF00u);
    EXPECT_NEAR(stops[1].value, 800, 1e-3);
    EXPECT_EQ(stops[1].colour, 0x0000FFu);
    // Text that is no single number changes nothing.
    control.CellEdited(0, 1, QStringLiteral("12 kg"));
    EXPECT_NEAR(Values(control)[0].value, 600, 1e-3);

    // Row 1 is now the stop at 800, so the one at 600 has to remain.
    control.SelectStop(1);
    control.DeleteSelected();
    stops = Values(control);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NEAR(stops[0].value, 600, 1e-3);
}

// Forty characters still fit whole. With one more, the front is cut and replaced by dots, so that
// the last forty stay visible.
TEST_F(ColourControl, LongTitlesShowTheirEnd) {
    SColourControl control(nullptr);
    const QString forty(40, QLatin1Char('x'));
    control.SetText(forty);
    EXPECT_EQ(control.ShownTitle(), forty);
    control.SetText(QStringLiteral("y") + forty);
    EXPECT_EQ(control.ShownTitle(), QStringLiteral("...") + forty);
}

TEST_F(ColourControl, ANewColourPickerKeyGetsTheGreyRamp) {
    const char* key = "software\\Brivane\\Ovrelle\\Colour Picker";
    // Removed first, because only a missing key shows that the control fills it in. The control
    // lives for a single statement; what it stored is checked after it is gone.
    win::RegDeleteKey(win::HKEY_LOCAL_MACHINE, key);
    { SColourControl control(nullptr); }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(win::RegReadBinary(key, "Custom Colours", &bytes));
    ASSERT_EQ(bytes.size(), 64u);
    // Sixteen colours of four bytes make 64. Each is a grey of 17 * j, from 0 for the first to 255
    // for the last, with the fourth byte zero.
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(bytes[size_t(4 * j)], 17 * j);
        EXPECT_EQ(bytes[size_t(4 * j + 1)], 17 * j);
        EXPECT_EQ(bytes[size_t(4 * j + 2)], 17 * j);
        EXPECT_EQ(bytes[size_t(4 * j + 3)], 0);
    }
}

// The colours 1, 2, 3 become 3, 2, 1 over unchanged values, so the middle stop looks untouched.
TEST_F(ColourControl, FlipReversesColoursAndKeepsPositions) {
    SColourControl control(nullptr);
    Histogram(control, 0, 1000, ones_.data());
    Gradient(control, {{100, 0x1}, {500, 0x2}, {900, 0x3}});
    Send(control, KCM_FLIP, 0, nullptr);
    const std::vector<ColourGradientEntry> stops = Values(control);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_NEAR(stops[0].value, 100, 1e-3);
    EXPECT_EQ(stops[0].colour, 0x3u);
    EXPECT_EQ(stops[1].colour, 0x2u);
    EXPECT_EQ(stops[2].colour, 0x1u);
}

TEST_F(ColourControl, ManyStopsByPercentileTravelWholeAndRevertReloadsThem) {
    SColourControl control(nullptr);
    Histogram(control, 0, 1000, ones_.data());
    std::vector<ColourGradientEntry> many;
    // Percentiles from 0 to about 99.67 in steps of a third. Most of these have no exact float,
    // and so they would show a loss on the way.
    for (int i = 0; i < 300; ++i)
        many.push_back({float(i) / 3, uint32_t(i)});
    KcmKindGradient gradient{kKindPercentile, 300, many.data()};
    Send(control, KCM_SETGRADIENTAS, 0, &gradient);
    ASSERT_EQ(control.Count(), 300);
    // Edits go; the load comes back exactly.
    Send(control, KCM_FLIP, 0, nullptr);
    // Two different kinds of edit, a flip and a deletion, so that the revert has to restore both
    // the colours and the count.
    control.SelectStop(5);
    control.DeleteSelected();
    ASSERT_EQ(control.Count(), 299);
    Send(control, KCM_REVERT, 0, nullptr);
    ASSERT_EQ(control.Count(), 300);
    // Read back as the loaded kind: the loaded percentiles.
    std::vector<ColourGradientEntry> back(300);
    // kKindLoaded asks for the kind the gradient came in with. The control writes the actual kind
    // back into the structure, which is checked below.
    KcmKindRange range{kKindLoaded, 0, 300, back.data()};
    EXPECT_EQ(Send(control, KCM_GETGRADIENTAS, 0, &range), 0);
    EXPECT_EQ(range.kind, kKindPercentile);
    EXPECT_FLOAT_EQ(back[299].value, 299.f / 3);
    EXPECT_EQ(back[299].colour, 299u);
    // Stops run from 0 to 299, so a start at 300 is just outside and the message answers 1 instead
    // of 0.
    KcmKindRange outside{kKindValue, 300, 1, back.data()};
    EXPECT_EQ(Send(control, KCM_GETGRADIENTAS, 0, &outside), 1);
}

// Floats near 300 are about 0.00003 apart, so a much smaller width added to the range would vanish
// in rounding. The stop must still read as 300 and lie on the bar.
TEST_F(ColourControl, FlatRangeHighUpKeepsAWidth) {
    SColourControl control(nullptr);
    Histogram(control, 300, 300, ones_.data());
    Gradient(control, {{300, 0xFF}});
    const std::vector<ColourGradientEntry> stops = Values(control);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_FLOAT_EQ(stops[0].value, 300);
    EXPECT_EQ(control.FirstOnBar(), 0);
    control.grab();  // painting divides by the range too
}

TEST_F(ColourControl, StopsBeyondTheBarHaveNoMarker) {
    SColourControl control(nullptr);
    Histogram(control, 0, 1000, ones_.data());
    // Only the middle stop lies within 0 to 1000, so it is both the first and the last on the bar.
    Gradient(control, {{-500, 0x1}, {500, 0x2}, {2000, 0x3}});
    EXPECT_EQ(control.FirstOnBar(), 1);
    EXPECT_EQ(control.LastOnBar(), 1);
    EXPECT_EQ(control.CellText(0, 2), "N/A");
    // A stop without a marker cannot be selected, and the selection stays at none.
    control.SelectStop(0);
    EXPECT_EQ(control.Selected(), -1);
    control.InsertAtPixel(0);  // left of every marker, between the first two stops
    // The new stop takes index 1, between -500 and 500. The stops on the bar are then 1 and 2,
    // with the outer two still beyond it.
    EXPECT_EQ(control.Count(), 4);
    EXPECT_EQ(control.FirstOnBar(), 1);
    EXPECT_EQ(control.LastOnBar(), 2);
}

TEST_F(ColourControl, TypedPercentilesMoveOnlyStopsOnTheBar) {
    SColourControl control(nullptr);
    Histogram(control, 0, 1000, ones_.data());
    Gradient(control, {{-100, 0x1}, {100, 0x2}, {900, 0x3}});
    control.CellEdited(1, 2, QStringLiteral("50"));
    // One bin is about 1000 / 65534 = 0.015 wide, so the tolerance allows for a few bins of
    // rounding.
    EXPECT_NEAR(Values(control)[1].value, 500, 0.05);
    // Above 100, below 0 and not a number: each leaves the stop at the place the first edit gave
    // it.
    for (const char* ignored : {"150", "-1", "abc"}) {
        control.CellEdited(1, 2, QString::fromLatin1(ignored));
        EXPECT_NEAR(Values(control)[1].value, 500, 0.05) << ignored;
    }
    // Even a valid percentile is ignored for a stop that lies outside the range.
    control.CellEdited(0, 2, QStringLiteral("50"));  // beyond the bar
    EXPECT_NEAR(Values(control)[0].value, -100, 1e-3);
}

// Sends a left-button event straight to the widget, handled before the call returns. On release
// the button is named as the cause but is no longer held, as Qt reports it for a real mouse.
void Mouse(QWidget& to, QEvent::Type type, int x, int y) {
    QMouseEvent event(type, QPointF(x, y), to.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&to, &event);
}

TEST_F(ColourControl, DraggingStopsAtTheNeighbourAndDoubleClickInserts) {
    SColourControl control(nullptr);
    control.resize(530, 293);  // a bar of 301 columns, markers from y 263 to 291
    Histogram(control, 0, 1000, ones_.data());
    Gradient(control, {{500, 0x0000FF}, {600, 0x00FF00}});
    ASSERT_EQ(control.BarWidth(), 301);
    // The bar begins at x 10, and 500 of 1000 lies in column 150 of 0 to 300, so this press meets
    // the first marker.
    Mouse(control, QEvent::MouseButtonPress, 10 + 150, 280);
    EXPECT_EQ(control.Selected(), 0);
    // x 400 would be column 390, far past the neighbour at 600 in column 180. The stop is held one
    // column before it, at 179, which is a value of about 596.67.
    Mouse(control, QEvent::MouseMove, 400, 280);
    Mouse(control, QEvent::MouseButtonRelease, 400, 280);
    EXPECT_EQ(control.Stop(0).pixel, 179);
    EXPECT_NEAR(Values(control)[0].value, 1000.0 * 179 / 300, 0.01);

    SColourControl other(nullptr);
    other.resize(530, 293);
    Histogram(other, 0, 1000, ones_.data());
    Gradient(other, {{0, 0x000000}, {1000, 0x0000C8}});
    // No marker is near column 150 here, so the double click adds a stop at 500 and selects it.
    Mouse(other, QEvent::MouseButtonDblClick, 10 + 150, 280);
    ASSERT_EQ(other.Count(), 3);
    EXPECT_EQ(other.Selected(), 1);
    const std::vector<ColourGradientEntry> stops = Values(other);
    EXPECT_NEAR(stops[1].value, 500, 0.01);
    // Red is the low byte: the way from 0x00 to 0xC8, that is 200, passes 0x64, or 100, in the
    // middle.
    EXPECT_EQ(stops[1].colour, 0x000064u);  // half way from black to red 200
}

TEST_F(ColourControl, DoubleClickOnASelectedStopRecoloursIt) {
    SColourControl control(nullptr);
    control.resize(530, 293);
    Histogram(control, 0, 1000, ones_.data());
    Gradient(control, {{500, 0xFF0000}});
    // The selection decides what the double click does: with a stop selected it recolours that
    // stop instead of adding a new one.
    control.SelectStop(0);
    auto& driver = forms::ModalDriver::Instance();
    driver.TakeFailures();
    // Queued before the click, because the colour dialog is answered while the click is still
    // being handled.
    driver.ChooseColour(QColor(1, 2, 3));
    // x 40 is well away from the marker at x 160, so the selected stop is recoloured wherever the
    // click falls in the strip.
    Mouse(control, QEvent::MouseButtonDblClick, 40, 280);
    // Red 1, green 2 and blue 3 read as 0x030201, since red is the lowest byte.
    EXPECT_EQ(Values(control)[0].colour, 0x030201u);
    EXPECT_EQ(control.CellText(0, 1), "500.00");
    // The prepared colour has been used up, which shows that the colour dialog was really opened.
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

}  // namespace
