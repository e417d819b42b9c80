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
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                ++n;
        }
    }
    return n;
}

std::vector<QLineSeries *> Lines(QChart *chart) {
    std::vector<QLineSeries *> lines;
    for (QAbstractSeries *s : chart->series()) {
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
    graph.SetYData(0, 2, graph.NullDataValue); // a gap in the middle of subset 0
    graph.SetSubsetColor(0, QColor(255, 0, 0));
    graph.SetSubsetColor(1, QColor(0, 255, 0));
    graph.SetSubsetColor(2, QColor(0, 0, 255));
    graph.SetMultiAxesSubsets({2, 1});
    graph.SetMultiAxesProportions({0.5, 0.5});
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
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]->count(), 2);
    EXPECT_EQ(top[1]->count(), 2);
    EXPECT_EQ(top[2]->count(), 5);
    EXPECT_EQ(graph.ShownYRange(1), std::make_pair(0.0, 4.0));

    // Red and green are drawn in the upper band, blue in the lower one.
    ASSERT_EQ(picture.size(), QSize(1000, 602));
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
    EXPECT_EQ(lines[0]->count(), 3 * 256); // up and down again at every x

    graph.PlottingMethod = forms::pmPoint;
    graph.SetPointColor(0, 3, QColor(1, 2, 3));
    graph.Redraw();
    auto *points = qobject_cast<QScatterSeries *>(graph.Band(0)->series().value(0));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->pointConfiguration(3).value(QXYSeries::PointConfiguration::Color),
              QColor(1, 2, 3));
    EXPECT_EQ(graph.PointColor(0, 4), QColor(255, 255, 0));
}

TEST(Graph, PolarEllipseCrossesNorthWithoutAChord) {
    forms::TPEPGraph polar(nullptr, QStringLiteral("PEPGraph1"));
    polar.SetSubsets(1);
    polar.SetPoints(361);
    for (int i = 0; i <= 360; ++i) {
        polar.SetXData(0, i, -i);
        polar.SetYData(0, i, 10);
    }
    polar.SetSubsetColor(0, QColor(255, 255, 255));
    QImage picture = polar.Render(QSize(300, 300));
    std::vector<QLineSeries *> lines = Lines(polar.Chart());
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
    driver.TakeFailures();
    forms::TPESGraph graph(nullptr, QStringLiteral("PESGraph1"));
    QMenu menu;
    QAction *undo = menu.addAction(QStringLiteral("Undo Zoom"));
    QAction *hide = menu.addAction(QStringLiteral("Hide Legend"));
    int undone = 0;
    QObject::connect(undo, &QAction::triggered, [&] { ++undone; });
    graph.PopupMenu = &menu;
    graph.OnPopup = [&](forms::TObject *) { hide->setEnabled(false); };
    driver.ChooseMenu(QStringLiteral("Undo Zoom"));
    graph.ShowPopup(QPoint(10, 10));
    EXPECT_EQ(undone, 1);
    driver.ChooseMenu(QStringLiteral("Hide Legend")); // disabled by the owner
    graph.ShowPopup(QPoint(10, 10));
    EXPECT_EQ(driver.TakeFailures().size(), 1);
}

} // namespace
