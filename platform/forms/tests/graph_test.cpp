/*
 * Fills graph controls with subsets of points and checks what comes out, either as the Qt chart
 * series behind a band or as pixels of the rendered picture. Data and settings go in first, then
 * Render or Redraw builds the chart, and only after that are the series read. Lines and
 * CountColour do the reading, and Drawn runs the whole sequence for a single subset. The popup
 * test instead goes through the shared modal driver, whose choices are queued before the menu
 * opens.
 */
#include "ovforms/graph.h"
#include "ovforms/modal_driver.h"

#include <QChart>
#include <QLineSeries>
#include <QMenu>
#include <QScatterSeries>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// How many pixels of the picture, in the rows from top to bottom, have the colour.
int CountColour(const QImage &image, const QColor &colour, int top, int bottom) {
    // The bottom row is excluded, so 0 to 301 and 301 to 602 split a 602-row picture without
    // counting a row twice. Only exact matches count, and blended edge pixels are missed, so
    // callers compare with a threshold.
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                ++n;
        }
    }
    return n;
}

// The series come back in chart order and still belong to the chart, so callers must not delete
// them.
std::vector<QLineSeries *> Lines(QChart *chart) {
    std::vector<QLineSeries *> lines;
    for (QAbstractSeries *s : chart->series()) {
        // The static_cast checks nothing itself, so the type test has to come first. Scatter
        // series are skipped here.
        if (s->type() == QAbstractSeries::SeriesTypeLine)
            lines.push_back(static_cast<QLineSeries *>(s));
    }
    return lines;
}

TEST(Graph, SubsetsOnStackedAxesWithGaps) {
    forms::TPESGraph graph(nullptr, QStringLiteral("PESGraph1"));
    graph.MainTitle = QStringLiteral("Cross Section");
    graph.SetSubsets(3);
    graph.SetPoints(5);
    for (int p = 0; p < 5; ++p) {
        graph.SetXData(0, p, p);
        graph.SetYData(0, p, 10 + p);
        graph.SetXData(1, p, p);
        graph.SetYData(1, p, 20 - p);
        graph.SetXData(2, p, p);
        graph.SetYData(2, p, p * 0.5);
    }
    // Points 0 and 1 remain on one side and 3 and 4 on the other, which gives the two lines of two
    // points expected below.
    graph.SetYData(0, 2, graph.NullDataValue); // a gap in the middle of subset 0
    graph.SetSubsetColor(0, QColor(255, 0, 0));
    graph.SetSubsetColor(1, QColor(0, 255, 0));
    graph.SetSubsetColor(2, QColor(0, 0, 255));
    // The counts are taken in subset order: subsets 0 and 1 go to axis 0, and subset 2 goes to
    // axis 1.
    graph.SetMultiAxesSubsets({2, 1});
    graph.SetMultiAxesProportions({0.5, 0.5});
    // The Y settings that follow apply to the working axis, so this must come before them.
    graph.SetWorkingAxis(1);
    graph.SetYAxisLabel(QStringLiteral("Percent"));
    graph.SetManualScaleControlY(forms::scManualMinMax);
    graph.SetManualMinY(0);
    graph.SetManualMaxY(4);
    EXPECT_EQ(graph.AxisOfSubset(1), 0);
    EXPECT_EQ(graph.AxisOfSubset(2), 1);

    QImage picture = graph.Render(QSize(1000, 602));
    ASSERT_EQ(graph.BandCount(), 2);
    // The gap splits subset 0 into two lines; subset 1 is one.
    std::vector<QLineSeries *> top = Lines(graph.Band(0));
    // Two pieces of subset 0 plus one line of subset 1. The assertion stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]->count(), 2);
    EXPECT_EQ(top[1]->count(), 2);
    EXPECT_EQ(top[2]->count(), 5);
    // Subset 2 only reaches 4 * 0.5 = 2, so an upper limit of 4 must come from the manual scale
    // and not from the data.
    EXPECT_EQ(graph.ShownYRange(1), std::make_pair(0.0, 4.0));

    // Red and green are drawn in the upper band, blue in the lower one.
    ASSERT_EQ(picture.size(), QSize(1000, 602));
    // Equal proportions put the border between the bands at about row 301, half of 602.
    EXPECT_GT(CountColour(picture, QColor(255, 0, 0), 0, 301), 20);
    EXPECT_GT(CountColour(picture, QColor(0, 255, 0), 0, 301), 20);
    EXPECT_EQ(CountColour(picture, QColor(0, 0, 255), 0, 301), 0);
    EXPECT_GT(CountColour(picture, QColor(0, 0, 255), 301, 602), 20);

    QTemporaryDir dir;
    QString bmp = dir.filePath("graph.bmp");
    ASSERT_TRUE(graph.SaveBitmap(bmp, QSize(1000, 602)));
    QImage back(bmp);
    EXPECT_EQ(back.size(), QSize(1000, 602));
}

TEST(Graph, SticksAndPointColours) {
    forms::TPESGraph graph(nullptr, QStringLiteral("Histogram"));
    graph.SetSubsets(1);
    graph.SetPoints(256);
    for (int i = 0; i < 256; ++i) {
        graph.SetXData(0, i, i);
        graph.SetYData(0, i, i % 7);
    }
    graph.PlottingMethod = forms::pmStick;
    graph.SetSubsetColor(0, QColor(255, 255, 0));
    graph.Redraw();
    std::vector<QLineSeries *> lines = Lines(graph.Band(0));
    ASSERT_EQ(lines.size(), 1u);
    // Each stick takes three points in one continuous line, so 256 values give 768 points.
    EXPECT_EQ(lines[0]->count(), 3 * 256); // up and down again at every x

    graph.PlottingMethod = forms::pmPoint;
    graph.SetPointColor(0, 3, QColor(1, 2, 3));
    graph.Redraw();
    // An empty series list or a first series of another type both end as a null pointer here,
    // which the assertion catches.
    auto *points = qobject_cast<QScatterSeries *>(graph.Band(0)->series().value(0));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->pointConfiguration(3).value(QXYSeries::PointConfiguration::Color),
              QColor(1, 2, 3));
    // Point 4 was given no colour of its own, so it falls back to the subset's yellow.
    EXPECT_EQ(graph.PointColor(0, 4), QColor(255, 255, 0));
}

TEST(Graph, PolarEllipseCrossesNorthWithoutAChord) {
    forms::TPEPGraph polar(nullptr, QStringLiteral("PEPGraph1"));
    polar.SetSubsets(1);
    polar.SetPoints(361);
    for (int i = 0; i <= 360; ++i) {
        // The angles run from 0 down to -360, so the first and last points lie in the same
        // direction and the curve passes north.
        polar.SetXData(0, i, -i);
        polar.SetYData(0, i, 10);
    }
    polar.SetSubsetColor(0, QColor(255, 255, 255));
    QImage picture = polar.Render(QSize(300, 300));
    std::vector<QLineSeries *> lines = Lines(polar.Chart());
    // The curve is broken where the angle wraps round. Joined up, a step such as 359 to 0 would be
    // drawn as a chord across the plot.
    ASSERT_EQ(lines.size(), 2u);
    for (QLineSeries *line : lines) {
        for (int i = 1; i < line->count(); ++i)
            EXPECT_LE(std::fabs(line->at(i).x() - line->at(i - 1).x()), 180.0);
    }
    EXPECT_GT(CountColour(picture, QColor(255, 255, 255), 0, 300), 100);
}

TEST(Graph, PopupMenuThroughTheDriver) {
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    driver.SetMode(forms::ModalDriver::Mode::Scripted);
    // The driver is shared by the tests, so earlier failures are dropped to keep the final count
    // to this test's own.
    driver.TakeFailures();
    forms::TPESGraph graph(nullptr, QStringLiteral("PESGraph1"));
    QMenu menu;
    QAction *undo = menu.addAction(QStringLiteral("Undo Zoom"));
    QAction *hide = menu.addAction(QStringLiteral("Hide Legend"));
    int undone = 0;
    QObject::connect(undo, &QAction::triggered, [&] { ++undone; });
    graph.PopupMenu = &menu;
    // Runs as the menu is about to be used, so the item is already disabled when the driver looks
    // for it.
    graph.OnPopup = [&](forms::TObject *) { hide->setEnabled(false); };
    driver.ChooseMenu(QStringLiteral("Undo Zoom"));
    graph.ShowPopup(QPoint(10, 10));
    EXPECT_EQ(undone, 1);
    driver.ChooseMenu(QStringLiteral("Hide Legend")); // disabled by the owner
    graph.ShowPopup(QPoint(10, 10));
    // Choosing a disabled item is recorded as one failure.
    EXPECT_EQ(driver.TakeFailures().size(), 1);
}

} // namespace

namespace {

// One subset of the points given, drawn by the method; the line series of the picture.
std::vector<QLineSeries *> Drawn(forms::TPESGraph &graph, forms::TPlottingMethod method,
                                 const std::vector<QPointF> &points) {
    // Both counts are set again on each call, so one graph can be reused for point lists of
    // different lengths.
    graph.SetSubsets(1);
    graph.SetPoints(int(points.size()));
    for (size_t p = 0; p < points.size(); ++p) {
        graph.SetXData(0, int(p), points[p].x());
        graph.SetYData(0, int(p), points[p].y());
    }
    graph.SetSubsetMethod(0, method);
    graph.Redraw();
    return Lines(graph.Band(0));
}

} // namespace

TEST(Graph, BestFitLineCurveAndSplineAreComputed) {
    forms::TPESGraph graph(nullptr, QStringLiteral("PESGraph1"));
    // The least-squares line of these points is y = 1.8x + 1.3, drawn over their x range.
    const std::vector<QPointF> scattered = {{0, 1.5}, {1, 2.5}, {2, 5.5}, {3, 6.5}};
    // The means are x = 1.5 and y = 4, and the slope is 9 / 5 = 1.8, so the line runs from 1.3 at
    // x = 0 to 6.7 at x = 3.
    std::vector<QLineSeries *> lines = Drawn(graph, forms::pmPointsPlusBestFitLine, scattered);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->count(), 2);
    EXPECT_NEAR(lines[0]->at(0).y(), 1.3, 1e-9);
    EXPECT_NEAR(lines[0]->at(1).y(), 6.7, 1e-9);
    // A cubic is fitted exactly by the best-fit curve.
    std::vector<QPointF> cubic;
    // Six points for the four coefficients of a cubic, so the fit is overdetermined yet still
    // exact.
    for (int x = -2; x <= 3; ++x)
        cubic.emplace_back(x, x * x * x - 2 * x + 1);
    lines = Drawn(graph, forms::pmPointsPlusBestFitCurve, cubic);
    ASSERT_EQ(lines.size(), 1u);
    for (const QPointF &p : lines[0]->points())
        EXPECT_NEAR(p.y(), p.x() * p.x() * p.x() - 2 * p.x() + 1, 1e-6) << p.x();
    // The spline passes through every point and is straight through points on a line.
    const std::vector<QPointF> straight = {{0, 0}, {1, 2}, {2, 4}, {4, 8}};
    // The x steps are 1, 1 and 2, so the spline has to allow for uneven spacing to stay on y = 2x.
    lines = Drawn(graph, forms::pmSpline, straight);
    ASSERT_EQ(lines.size(), 1u);
    for (const QPointF &p : lines[0]->points())
        EXPECT_NEAR(p.y(), 2 * p.x(), 1e-9) << p.x();
    EXPECT_EQ(lines[0]->at(lines[0]->count() - 1), QPointF(4, 8));
}

TEST(Graph, LineTypesGridLinesAndViewingStyles) {
    forms::TPESGraph graph(nullptr, QStringLiteral("PESGraph1"));
    graph.SetSubsets(1);
    graph.SetSubsetLineType(0, 6);
    EXPECT_EQ(graph.SubsetLineType(0), 6);
    graph.SetSubsetLineType(0, 7); // beyond the kit's list: kept as it was
    EXPECT_EQ(graph.SubsetLineType(0), 6);
    graph.SetSubsetPointType(0, 11);
    EXPECT_EQ(graph.SubsetPointType(0), 11);
    std::vector<QLineSeries *> lines =
        Drawn(graph, forms::pmLine, {{0, 0}, {1, 1}, {2, 0}});
    ASSERT_EQ(lines.size(), 1u);
    // Line type 6 is drawn with a pen 3 wide, and it survives the SetSubsets call inside Drawn.
    EXPECT_EQ(lines[0]->pen().width(), 3);
    for (forms::TGridLineControl control :
         {forms::glBoth, forms::glYAxis, forms::glXAxis, forms::glNone}) {
        graph.SetGridLineControl(control);
        EXPECT_EQ(graph.GridLineControl(), control);
    }
    // The loop ended on glNone, so the Y grid lines seen below must have been switched on by this
    // call.
    graph.SetGridLineControl(forms::glYAxis);
    EXPECT_FALSE(graph.GridLinesX);
    EXPECT_TRUE(graph.GridLinesY);
    graph.SetViewingStyle(forms::vsMonochromeSymbols);
    EXPECT_TRUE(graph.Monochrome);
    graph.SetViewingStyle(forms::vsColor);
    EXPECT_FALSE(graph.Monochrome);
}

TEST(Graph, SubsetColoursOutliveASmallerCount) {
    forms::TPESGraph graph(nullptr, QStringLiteral("PESGraph1"));
    graph.SetSubsets(3);
    graph.SetSubsetColor(2, QColor(0, 128, 0));
    // Shrinking only hides the colour: beyond the count SubsetColor returns an invalid colour, and
    // growing again brings the old one back.
    graph.SetSubsets(1);
    EXPECT_FALSE(graph.SubsetColor(2).isValid());
    graph.SetSubsets(3);
    EXPECT_EQ(graph.SubsetColor(2), QColor(0, 128, 0));
}
