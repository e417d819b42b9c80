// Text objects need the font database of a Gui application; with one they are drawn in the
// current font at the window's scale.
#include <QGuiApplication>
#include <QImage>

#include "host_test_support.h"
#include "ovforms/application.h"

using namespace hosttest;

namespace {

class TextRenderTest : public HostTest {};

TEST_F(TextRenderTest, TextObjectsAreDrawnInTheirFont) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "ovhost_tests";
    char *argv[] = {name, nullptr};
    QGuiApplication gui(argc, argv);
    // Qt's pool threads that drew the window leave before the application does.
    struct PoolEnd {
        ~PoolEnd() { forms::EndPooledThreads(); }
    } poolEnd;
    Do("Create Table \"legend\" (A Char(10)) File \"%D/legend.tab\" Type NATIVE");
    Do("Create Map For legend CoordSys NonEarth Units \"cm\" Bounds (-100,-100)(100,100 )");
    Do("Map From legend Set Map Layer 1 Editable On Set CoordSys Table legend");
    Do("Set Window FrontWindow() Width 2 Height 1 Set map Center (0, 0) Set map zoom 10 Units "
       "\"cm\"");
    Do("Create rect (-4,-2) (4,2) Pen (1,2,0) Brush (1,0)");
    Do("Set Style Font (\"DejaVu Sans\",1,12,255) Dim atext as object");
    Do("atext = CreateText(FrontWindow(), 0, 0, \"Legend\", 0, 5, 0)");
    Do("Insert into legend(obj) Values(atext)");
    QImage image;
    ASSERT_TRUE(host->RenderWindow(host->FrontWindow(), 192, 96, &image));
    int blue = 0, black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            blue += qBlue(p) > 128 && qRed(p) < 100 && qGreen(p) < 100;
            black += qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
        }
    }
    EXPECT_GT(blue, 50);   // the letters, in the font's colour
    EXPECT_GT(black, 100); // the rectangle's border
    // The text sits in the middle: no letter pixels in the outer columns.
    for (int y = 0; y < image.height(); ++y)
        EXPECT_EQ(qBlue(image.pixel(2, y)) > 128 && qRed(image.pixel(2, y)) < 100, false);
}

} // namespace
