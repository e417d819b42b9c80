/*
 * Draws the modelling wizard's pictures and curve charts into pixmaps made on the spot.
 * ModellingPicture prepares a framed white square and hands its painter to one of three scene
 * functions, two of which share Rings. CurveChart plots a list of curves by sampling CurveHeight,
 * which joins two pieces computed by Cubic. The calls share nothing but constants, so their order
 * is free, but QPixmap needs a running Qt GUI application.
 */
#include "modelling_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ovdesk {
namespace {

constexpr int kSide = kModellingPictureSide;
const QColor kInk(40, 40, 40);
const QColor kSite(200, 30, 30);
const QColor kCustomer(40, 90, 200);

// Rings of falling strength around a point: the profile of distance around it.
void Rings(QPainter &p, QPointF centre, int count, double step, const QColor &colour) {
    // The largest disc goes first so that the smaller ones lie on top. With a count of 4 the
    // opacity rises inwards from 0.15 through 0.275 and 0.4 to 0.525, and the overlap deepens the
    // centre further.
    for (int i = count; i >= 1; --i) {
        QColor c = colour;
        c.setAlphaF(float(0.15 + 0.5 * (count - i) / count));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(centre, step * i, step * i);
    }
}

// All five points lie within the dashed circle of radius 40 around the node; the farthest is about
// 39 away, so there is little room to move it. Points and node are painted after the lines to
// cover their ends.
void LocationProfiler(QPainter &p) {
    const QPointF points[] = {{28, 30}, {70, 26}, {50, 55}, {22, 75}, {78, 72}};
    const QPointF node(52, 50);
    p.setPen(QPen(QColor(90, 90, 200), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(node, 40, 40);
    p.setPen(QPen(kInk, 1));
    for (const QPointF &s : points)
        p.drawLine(node, s);
    p.setBrush(kCustomer);
    for (const QPointF &s : points)
        p.drawEllipse(s, 3.5, 3.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(node.x() - 4, node.y() - 4, 8, 8));
}

void SingleSite(QPainter &p) {
    Rings(p, QPointF(50, 50), 4, 11, kSite);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kSite);
    p.drawEllipse(QPointF(50, 50), 5, 5);
    // The pick tool's arrow on the site.
    QPainterPath arrow;
    arrow.moveTo(54, 54);
    arrow.lineTo(70, 60);
    arrow.lineTo(63, 63);
    arrow.lineTo(60, 70);
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
}

void MultipleSites(QPainter &p) {
    const QPointF sites[] = {{28, 32}, {72, 30}, {50, 74}};
    const QColor colours[] = {kSite, QColor(30, 150, 60), QColor(200, 140, 20)};
    // Rings of radius 27 around sites 44 to 49 apart overlap, which shows the sites competing. The
    // dots wait for a second pass so that they lie above all rings.
    for (int i = 0; i < 3; ++i)
        Rings(p, sites[i], 3, 9, colours[i]);
    p.setPen(QPen(kInk, 1));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colours[i]);
        p.drawEllipse(sites[i], 4.5, 4.5);
    }
}

// A cubic Hermite piece: t runs from 0 to 1 across a width of h, giving y0 at 0 and y1 at 1. The
// slopes m0 and m1 are per unit of the whole axis, hence the factor h.
double Cubic(double t, double y0, double y1, double m0, double m1, double h) {
    double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * m0 + (-2 * t3 + 3 * t2) * y1 +
           (t3 - t2) * h * m1;
}

} // namespace

QPixmap ModellingPicture(int index) {
    if (index < 0 || index > 2)
        return {};
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(160, 160, 160), 1));
    // The outline reaches one pixel beyond the given size, so a full kSide would lose the right
    // and bottom edges.
    p.drawRect(0, 0, kSide - 1, kSide - 1);
    switch (index) {
    case 0:
        LocationProfiler(p);
        break;
    case 1:
        SingleSite(p);
        break;
    // Only index 2 gets here, as the test at the top has turned away the rest.
    default:
        MultipleSites(p);
        break;
    }
    return pixmap;
}

// The curve starts and ends flat and passes through (x, y) with the given slope on both sides, so
// the join is smooth. Falling, with x and y at 0.5 and slope -1, t = 0.25 gives 0.5 + 0.25 +
// 0.0625 = 0.8125.
double CurveHeight(const CurveValues &curve, bool falling, double t) {
    // x is kept off 0 and 1 because x and 1 - x are both divisors below.
    double x = std::clamp(curve.x, 0.001, 0.999);
    double y = std::clamp(curve.y, 0.0, 1.0);
    double start = falling ? 1.0 : 0.0, end = 1.0 - start;
    double v = t <= x ? Cubic(t / x, start, y, 0, curve.slope, x)
                      : Cubic((t - x) / (1 - x), y, end, curve.slope, 0, 1 - x);
    // A steep slope can carry the cubic outside 0 to 1, so the result is cut back.
    return std::clamp(v, 0.0, 1.0);
}

QPixmap CurveChart(const CurveList &curves, bool falling) {
    constexpr int kWidth = 240, kHeight = 180, kLeft = 36, kTop = 10, kRight = 10, kBottom = 34;
    QPixmap pixmap(kWidth, kHeight);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF plot(kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom);
    // Maps ratios to pixels with y turned upwards. The plot is 194 by 136, so (0.5, 0.5) lands at
    // (133, 78).
    auto at = [&](double t, double v) {
        return QPointF(plot.left() + t * plot.width(), plot.bottom() - v * plot.height());
    };
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(QPen(kInk, 1));
    p.drawRect(plot);
    for (int k = 0; k <= 4; ++k) {
        double v = k / 4.0;
        QString label = QString::number(v, 'f', 1);
        p.drawText(QRectF(plot.left() - 30, at(0, v).y() - 6, 26, 12),
                   Qt::AlignRight | Qt::AlignVCenter, label);
        p.drawText(QRectF(at(v, 0).x() - 13, plot.bottom() + 2, 26, 12), Qt::AlignCenter, label);
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 16, plot.width(), 14), Qt::AlignCenter,
               QStringLiteral("Distance Ratio (X)"));
    p.save();
    p.translate(8, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, -6, plot.height(), 12), Qt::AlignCenter,
               QStringLiteral("Decay Factor (Y)"));
    p.restore();
    static const QColor kColours[] = {QColor(200, 30, 30),  QColor(30, 120, 200),
                                      QColor(30, 150, 60),  QColor(200, 140, 20),
                                      QColor(140, 60, 170), QColor(90, 90, 90)};
    // Counts curves drawn, not rows: a row without values uses up neither colour nor number, so
    // the label can differ from the row's position. The limit of 6 must match the size of
    // kColours.
    int drawn = 0;
    for (int row = 0; row < int(curves.rows.size()) && drawn < 6; ++row) {
        CurveValues values;
        if (!curves.Values(row, &values))
            continue;
        QPainterPath path(at(0, CurveHeight(values, falling, 0)));
        for (int k = 1; k <= 100; ++k)
            path.lineTo(at(k / 100.0, CurveHeight(values, falling, k / 100.0)));
        p.setPen(QPen(kColours[drawn], 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // The number sits beside the curve's own point, held off the plot's left and right edges.
        p.drawText(at(std::clamp(values.x, 0.05, 0.95), CurveHeight(values, falling, values.x)) +
                       QPointF(3, -3),
                   QString::number(drawn + 1));
        ++drawn;
    }
    return pixmap;
}

} // namespace ovdesk
