// The drawing side of the variogram display: the experimental series and model curves of
// the scientific graph, the anisotropy ellipses of the polar graph, the direction rose and
// the graph's menu.
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "messages.h"
#include "variogram_display.h"

namespace ovdesk {

// Colours of the directions counted from 1, so callers holding an index from 0 add one. Direction
// d has to keep the same colour in the graph, the rose and the ellipses, which all take it from
// here.
forms::TColor DirectionColour(int n) {
    switch (n) {
    case 0:
    case 7:
        return 0xFFFFFF;
    case 1:
        return 0x0000FF;
    case 2:
        return 0x00FF00;
    case 3:
        return 0xFF0000;
    case 4:
        return 0x0080FF;
    case 5:
        return 0xFF00FF;
    case 6:
        return 0x00FFFF;
    default:
        return 0;
    }
}

// The head is a triangle whose length is a share of the whole arrow and whose width is in pixels.
// From (0,0) to (100,0) with 0.25 and 8, its corners are (100,0), (75,4) and (75,-4). The caller's
// pen and brush are restored at the end.
void DrawArrow(QPainter &painter, double x1, double y1, double x2, double y2, forms::TColor colour,
               double headFraction, int headWidth) {
    QColor shown = forms::ToQColor(colour);
    painter.save();
    painter.setPen(QPen(shown, 1));
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    double dx = x2 - x1, dy = y2 - y1;
    double length = std::hypot(dx, dy);
    // An arrow of no length has no direction, and finding one would divide by zero, so the head is
    // left out.
    if (length > 0) {
        double half = std::max(1.0, headWidth / 2.0);
        QPointF base(x2 - dx * headFraction, y2 - dy * headFraction);
        QPointF across(-dy / length * half, dx / length * half);
        QPolygonF head;
        head << QPointF(x2, y2) << base + across << base - across;
        painter.setBrush(shown);
        painter.drawPolygon(head);
    }
    painter.restore();
}

TDirectionRose::TDirectionRose(QWidget *parent, TVariogramDisplay &display)
    : QWidget(parent), display_(display) {}

void TDirectionRose::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int w = width(), h = height();
    const double cx = w / 2.0, cy = h / 2.0;
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(10, 10, w - 20, h - 20));
    DrawArrow(painter, cx, h, cx, 0, 0, 0.08, 5);
    DrawArrow(painter, 0, cy, w, cy, 0, 0.1, 5);
    // Keeps the index within the six directions that the display can hold, and draws at least one.
    // The active direction counts from 1 and is turned into an index below.
    const int n = std::clamp(display_.DirectionCount(), 1, 6);
    const int active = display_.ActiveDirection() - 1;
    const QRectF wedge(22, 22, w - 44, h - 44);
    // The hatched wedges first, the active one over them.
    for (int pass = 0; pass < 2; ++pass)
        for (int d = 0; d < n; ++d) {
            // The first pass skips the active direction and the second skips the others.
            if ((d == active) != (pass == 1))
                continue;
            QColor colour = forms::ToQColor(DirectionColour(d + 1));
            painter.setPen(QPen(colour, 1));
            painter.setBrush(QBrush(colour, d == active ? Qt::SolidPattern : Qt::DiagCrossPattern));
            // Azimuths run clockwise from north; the painter's angles counter-clockwise from
            // east, in sixteenths of a degree.
            int az = display_.Azimuths[d], tol = display_.Tolerances[d];
            // Azimuth 30 with tolerance 20 starts at 40 degrees from east and spans 40, so it
            // covers the azimuths from 50 back to 10. The wedge starts at the larger azimuth
            // because the painter turns the other way.
            painter.drawPie(wedge, (90 - (az + tol)) * 16, 2 * tol * 16);
        }
    const double r = w / 2.0 - 10;
    for (int d = 0; d < n; ++d) {
        double az = display_.Azimuths[d] * M_PI / 180;
        // Sine goes to x and cosine to y, with y subtracted because it grows downwards: azimuth 0
        // points up and 90 points right.
        DrawArrow(painter, cx, cy, cx + r * std::sin(az), cy - r * std::cos(az),
                  DirectionColour(d + 1), 0.25, 8);
    }
}

// Starts a new plot: PlotModelCurves relies on the direction count, lag and highest value stored
// here, so it must run afterwards. Every direction in use must bring LagCount values. Four
// directions reserve eight series when anisotropic, one model curve for each, and otherwise five
// with one shared curve.
void TVariogramDisplay::LoadExperimental(const std::vector<float> (&e)[6]) {
    const int n = Control.nDirections;
    const bool anisotropic = CheckBox1->Checked();
    plottedDirections_ = n;
    plottedLag_ = Control.lag;
    PESGraph1->SetSubsets(anisotropic ? 2 * n : n + 1);
    // Lifts the fixed value axis that an earlier model plot has set, so the new values are not cut
    // off by it.
    PESGraph1->SetManualScaleControlY(forms::scAuto);
    PESGraph1->SetPoints(LagCount);
    experimentalTop_ = 0;
    for (int d = 0; d < n; ++d) {
        PESGraph1->SetSubsetMethod(d, forms::pmPointsPlusLine);
        for (int k = 0; k < LagCount; ++k) {
            PESGraph1->SetXData(d, k, double(float(k) * Control.lag));
            PESGraph1->SetYData(d, k, e[d][size_t(k)]);
            experimentalTop_ = std::max(experimentalTop_, double(e[d][size_t(k)]));
        }
    }
    PESGraph1->Redraw();
}

void TVariogramDisplay::PlotModelCurves(const std::vector<float> (&m)[6]) {
    // Uses the stored count, not the current controls, so that the curves match the experimental
    // series already drawn. Those take the series from 0 to n - 1, and the model curves start at
    // n.
    const int n = plottedDirections_;
    const bool anisotropic = CheckBox1->Checked();
    if (anisotropic) {
        PESGraph1->SetSubsets(2 * n);
        for (int i = 1; i <= n; ++i) {
            QColor colour = forms::ToQColor(DirectionColour(i));
            PESGraph1->SetSubsetColor(i - 1, colour);
            PESGraph1->SetSubsetColor(n + i - 1, colour);
            PESGraph1->SetSubsetMethod(n + i - 1, forms::pmLine);
        }
    } else {
        PESGraph1->SetSubsets(n + 1);
        for (int i = 1; i <= n; ++i)
            PESGraph1->SetSubsetColor(i - 1, forms::ToQColor(DirectionColour(i)));
        PESGraph1->SetSubsetColor(n, Qt::white);
        PESGraph1->SetSubsetMethod(n, forms::pmLine);
    }
    PESGraph1->SetPoints(LagCount);
    double top = experimentalTop_, bottom = 0;
    const int curves = anisotropic ? n : 1;
    for (int c = 0; c < curves; ++c)
        for (int k = 0; k < LagCount && size_t(k) < m[c].size(); ++k) {
            PESGraph1->SetXData(n + c, k, double(float(k) * plottedLag_));
            PESGraph1->SetYData(n + c, k, m[c][size_t(k)]);
            top = std::max(top, double(m[c][size_t(k)]));
            bottom = std::min(bottom, double(m[c][size_t(k)]));
        }
    // The value axis holds what is drawn: from 0 (or the lowest value) to a little above the
    // highest.
    PESGraph1->SetManualScaleControlY(forms::scManualMinMax);
    PESGraph1->SetManualMinY(bottom);
    // A highest value of 20 ends the axis at 21. When all values are 0, the axis runs from 0 to 1,
    // as a range of no height could not be drawn.
    PESGraph1->SetManualMaxY(top > bottom ? top * 1.05 : bottom + 1);
    PESGraph1->Redraw();
}

void TVariogramDisplay::PlotAnisotropy() {
    // Without anisotropy the ratio is 1, which draws a single circle.
    if (!CheckBox1->Checked()) {
        PEPGraph1->SetSubsets(1);
        PlotAnisotropyEllipse(0, 0xFFFFFF, 1.0, 0);
        return;
    }
    int series = 0;
    for (int row = 0; row < 6; ++row) {
        // The first row is always drawn; a later one only when its type list is past the first
        // entry.
        if (row > 0 && TypeLists[row]->ItemIndex() <= 0)
            continue;
        PEPGraph1->SetSubsets(series + 1);
        // The series number counts drawn rows, so rows 0 and 2 become series 0 and 1 without a
        // gap. The colour follows the chosen angle entry and not the row, which ties the ellipse
        // to its direction in the graph.
        PlotAnisotropyEllipse(series, DirectionColour(AngleLists[row]->ItemIndex() + 1),
                              AnisotropyEdits[row]->Value(), AngleLists[row]->Text().toInt());
        ++series;
    }
}

void TVariogramDisplay::PlotAnisotropyEllipse(int series, forms::TColor colour, double ratio,
                                              double angle) {
    PEPGraph1->SetPoints(361);
    // One half-axis is 10 and the other is l, a whole number: a ratio of 0.5 gives radius 5 along
    // the azimuth angle and 10 across it. Rounding makes 0.34 look like 0.3.
    const double l = std::round(10 * ratio);
    const QColor shown = forms::ToQColor(colour);
    PEPGraph1->SetSubsetColor(series, shown);
    // Points 0 and 360 fall on the same place and close the curve, hence 361 points.
    for (int i = 0; i <= 360; ++i) {
        double phi = (i + 90 - angle) * M_PI / 180;
        double across = 10 * std::sin(phi), along = l * std::cos(phi);
        double under = std::sqrt(across * across + along * along);
        // Point i lies at azimuth i (clockwise from north), which the polar graph counts
        // counter-clockwise from east.
        PEPGraph1->SetXData(series, i, 90.0 - i);
        // A ratio that rounds to 0 makes l zero, and the root can then be zero too; the radius is
        // set to 0 to avoid dividing by it.
        PEPGraph1->SetYData(series, i, under > 0 ? 10 * l / under : 0);
        PEPGraph1->SetPointColor(series, i, shown);
    }
    PEPGraph1->Redraw();
}

} // namespace ovdesk

namespace ovdesk {

void TVariogramDisplay::BuildChartMenu() {
    auto *menu = new QMenu(PESGraph1);
    menu->setObjectName("ChartMenu");
    QAction *maximize = menu->addAction(QString::fromStdString(Tr("Maximize")));
    QAction *mono = menu->addAction(QString::fromStdString(Tr("MonoChrome Display")));
    QAction *undo = menu->addAction(QString::fromStdString(Tr("Undo Zoom")));
    PESGraph1->PopupMenu = menu;
    QObject::connect(maximize, &QAction::triggered, this, [this] {
        // A local object is enough, because ShowModal returns only after the window has been
        // closed. The label inside belongs to the window and goes with it.
        forms::TForm window(this, "GraphWindow");
        window.SetCaption(PESGraph1->MainTitle);
        QSize size = screen() ? screen()->availableSize() : QSize(1024, 768);
        window.SetClientSize(size.width(), size.height());
        auto *picture = new QLabel(&window);
        picture->setGeometry(0, 0, size.width(), size.height());
        // The graph is rendered once at screen size, so the window shows a still picture and not a
        // second live graph.
        picture->setPixmap(QPixmap::fromImage(PESGraph1->Render(size)));
        window.setWindowState(Qt::WindowMaximized);
        window.ShowModal();
    });
    QObject::connect(mono, &QAction::triggered, this, [this, mono] {
        PESGraph1->Monochrome = !PESGraph1->Monochrome;
        // The entry names the mode that the next click brings, so it is changed after the switch.
        mono->setText(QString::fromStdString(
            Tr(PESGraph1->Monochrome ? "Colour Display" : "MonoChrome Display")));
        PESGraph1->Redraw();
    });
    QObject::connect(undo, &QAction::triggered, this, [this] { PESGraph1->UndoZoom(); });
}

} // namespace ovdesk
