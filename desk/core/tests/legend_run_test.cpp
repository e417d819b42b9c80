// The legend generator end to end: ovdesk.so loaded by the host's macro program, the grid
// listed through the raster plug-in, ovgate and bvterra, the export called by name, and the
// legend table the host gets drawn into a picture.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "desk_run_fixture.h"
#include "ovdesk/ovdesk.h"
#include "ovwin/module.h"

namespace {

class LegendRun : public desktest::DeskRun {};

TEST_F(LegendRun, TheExportDrawsTheLegendTableTheHostShows) {
    MakeGrid("heights", [](int c, int r) { return (c + r * desktest::kSide) * 100.0 / 35; });
    if (HasFatalFailure())
        return;
    auto draw = reinterpret_cast<OvDrawLegendFn>(
        win::GetProcAddress(win::GetModuleHandle("ovdesk.dll"), "OvDrawLegend"));
    ASSERT_NE(draw, nullptr);
    driver().Click("Buttonok");
    EXPECT_EQ(draw(), 1);
    EXPECT_TRUE(driver().TakeFailures().isEmpty()) << driver().TakeFailures().join("\n").toStdString();
    EXPECT_EQ(MessagesShown(), "");

    // The grid's own ramp of five stops: the path row, 128 boxes, a value and a percentile
    // tick and label per stop, two framing rows and three titles, all committed.
    EXPECT_EQ(Eval("TableInfo(heights_Legend,8)"), "154");
    EXPECT_EQ(Eval("TableInfo(heights_Legend,9)"), "F");
    Do("Fetch Rec 2 From heights_Legend");
    EXPECT_EQ(Eval("ObjectInfo(heights_Legend.obj,3)"), "Brush (2,255,1677215)");
    Do("Fetch Rec 129 From heights_Legend");
    EXPECT_EQ(Eval("ObjectInfo(heights_Legend.obj,3)"), "Brush (2,16711680,1677215)");

    // The legend window in a picture: the ramp runs from blue at the bottom to red at the top.
    const std::string picture = Out("legend.bmp");
    Do("Save Window FrontWindow() as \"" + picture +
       "\" Type \"BMP\" Width 4 Units \"in\" Height 6 Units \"in\"");
    QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    int blueRow = -1, redRow = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == qRgb(0, 0, 255) && blueRow < 0)
                blueRow = y;
            if (p == qRgb(255, 0, 0))
                redRow = y;
        }
    ASSERT_GE(blueRow, 0);
    ASSERT_GE(redRow, 0);
    EXPECT_LT(redRow, blueRow);
}

} // namespace
