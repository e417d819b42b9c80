/*
 * Paints the small square picture that illustrates an interpolation method. MethodPictureImage
 * makes a white image, has one drawing function fill it according to the item number, adds a frame
 * and returns it as a pixmap. Except for the semivariogram of Kriging, the pictures are built over
 * the same fixed sample points, which Samples draws last so that the dots stay on top. The
 * functions share one painter and leave their pen and brush set, so each step sets what it needs
 * before drawing.
 */
#include "method_pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace ovdesk {
namespace {

constexpr int kSide = kMethodPictureSide;

// The same scatter of sample points in every picture, so that the methods differ only in
// what they build over them.
constexpr std::array<QPointF, 9> kSamples = {QPointF(30, 40),  QPointF(85, 22),   QPointF(140, 45),
                                             QPointF(55, 90),  QPointF(112, 86),  QPointF(25, 140),
                                             QPointF(80, 135), QPointF(145, 128), QPointF(95, 60)};

const QColor kInk(40, 40, 40);
const QColor kPoint(200, 30, 30);

void Samples(QPainter &p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPoint);
    for (const QPointF &s : kSamples)
        p.drawEllipse(s, 4, 4);
}

// Colour of a value 0..1 on a blue-to-yellow ramp, for the cells of a gridded surface.
QColor Ramp(double v) {
    // The clamp keeps the three components within the 0 to 1 that fromRgbF accepts: 0 gives (0.2,
    // 0.3, 0.9) and 1 gives (1.0, 0.9, 0.2).
    v = std::clamp(v, 0.0, 1.0);
    return QColor::fromRgbF(float(0.2 + 0.8 * v), float(0.3 + 0.6 * v), float(0.9 - 0.7 * v));
}

void Triangulation(QPainter &p) {
    // Each triple holds indices into kSamples. The mesh is written out, not computed, so moving or
    // reordering a sample means redoing it.
    static constexpr int kTriangles[][3] = {{0, 1, 8}, {0, 8, 3}, {1, 2, 8}, {8, 2, 4}, {8, 4, 3},
                                            {3, 4, 6}, {0, 3, 5}, {3, 6, 5}, {4, 7, 6}, {2, 7, 4}};
    int shade = 0;
    for (const auto &t : kTriangles) {
        QPolygonF triangle({kSamples[t[0]], kSamples[t[1]], kSamples[t[2]]});
        p.setPen(QPen(kInk, 1));
        // Ten triangles take the shades 0.0 to 0.9, in table order; the colour carries no value.
        p.setBrush(Ramp(0.1 * shade++));
        p.drawPolygon(triangle);
    }
    Samples(p);
}

void InverseDistance(QPainter &p) {
    const QPointF cell(88, 88);
    p.setPen(QPen(QColor(90, 90, 200), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(cell, 62, 62);
    for (const QPointF &s : kSamples) {
        double d = std::hypot(s.x() - cell.x(), s.y() - cell.y());
        // Samples outside the dashed circle take no part. Of the nine, those with indices 3, 4, 6
        // and 8 lie within 62 pixels and get a line.
        if (d > 62)
            continue;
        // Nearer points weigh more: a thicker line.
        p.setPen(QPen(QColor(60, 140, 60), std::max(1.0, 6 - d / 12)));
        p.drawLine(cell, s);
    }
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(250, 220, 60));
    p.drawRect(QRectF(cell.x() - 6, cell.y() - 6, 12, 12));
    Samples(p);
}

void NaturalNeighbour(QPainter &p) {
    // Each pixel goes to its nearest sample: the points' natural neighbourhoods.
    QImage regions(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            size_t nearest = 0;
            // Larger than any distance in the picture, so the first sample is always taken. The
            // strict comparison below leaves a tie with the lower index.
            double best = 1e9;
            for (size_t i = 0; i < kSamples.size(); ++i) {
                double d = std::hypot(kSamples[i].x() - x, kSamples[i].y() - y);
                if (d < best)
                    best = d, nearest = i;
            }
            // The colour comes from the sample's index, 0/9 to 8/9, and only tells the regions
            // apart.
            regions.setPixelColor(x, y, Ramp(double(nearest) / kSamples.size()).lighter(130));
        }
    p.drawImage(0, 0, regions);
    // The neighbourhood a new cell steals from them.
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::NoBrush);
    // A fixed outline, not derived from the regions above, so it has to be adjusted by hand if the
    // samples move.
    p.drawPolygon(QPolygonF(
        {QPointF(70, 62), QPointF(108, 70), QPointF(114, 104), QPointF(80, 116), QPointF(60, 95)}));
    Samples(p);
}

void Rectangular(QPainter &p) {
    p.setPen(QPen(QColor(170, 170, 170), 1));
    // Lines fall at 15, 50, 85 and so on, which puts the cell at (85, 85) on a crossing.
    for (int i = 15; i < kSide; i += 35) {
        p.drawLine(i, 0, i, kSide);
        p.drawLine(0, i, kSide, i);
    }
    const QPointF cell(85, 85);
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    p.drawLine(QPointF(cell.x(), 0), QPointF(cell.x(), kSide));
    p.drawLine(QPointF(0, cell.y()), QPointF(kSide, cell.y()));
    // The closest point in each quadrant.
    p.setPen(QPen(QColor(60, 140, 60), 2));
    for (int q = 0; q < 4; ++q) {
        const QPointF *closest = nullptr;
        double best = 1e9;
        for (const QPointF &s : kSamples) {
            // Quadrants are numbered 0 upper left, 1 upper right, 2 lower left, 3 lower right, as
            // y grows downwards. A point on an axis goes right or below: (85, 22) belongs to
            // quadrant 1, where (95, 60) beats it as the closer one.
            bool right = s.x() >= cell.x(), below = s.y() >= cell.y();
            if (int(right) + 2 * int(below) != q)
                continue;
            double d = std::hypot(s.x() - cell.x(), s.y() - cell.y());
            if (d < best)
                best = d, closest = &s;
        }
        // Stays null for a quadrant without samples, which then gets no line.
        if (closest)
            p.drawLine(cell, *closest);
    }
    p.setBrush(QColor(250, 220, 60));
    p.setPen(QPen(kInk, 1));
    p.drawRect(QRectF(cell.x() - 6, cell.y() - 6, 12, 12));
    Samples(p);
}

void Kriging(QPainter &p) {
    // A semivariogram: experimental points rising to a sill, and the fitted spherical model.
    const double left = 20, bottom = 150, width = 135, height = 120;
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(left, bottom), QPointF(left + width, bottom));
    p.drawLine(QPointF(left, bottom), QPointF(left, bottom - height));
    // Takes h as a fraction of the axis and returns a height from 0.1 at h = 0 to 0.9 from h = 0.7
    // on; halfway, at 0.35, it is about 0.65.
    auto model = [&](double h) {
        double range = 0.7;
        double g = h >= range ? 1 : 1.5 * h / range - 0.5 * std::pow(h / range, 3);
        return 0.1 + 0.8 * g;
    };
    QPainterPath curve;
    for (int i = 0; i <= 50; ++i) {
        double h = i / 50.0;
        QPointF at(left + h * width, bottom - model(h) * height);
        i == 0 ? curve.moveTo(at) : curve.lineTo(at);
    }
    p.setPen(QPen(QColor(40, 90, 200), 2));
    // The painter still has no brush here; with one set, the path would be filled as an area.
    p.drawPath(curve);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPoint);
    // Fixed offsets from the model, so the picture comes out the same each time.
    static constexpr double kScatter[] = {0.05, -0.04, 0.06, -0.03, 0.04, -0.05, 0.03, -0.02};
    for (int i = 0; i < 8; ++i) {
        double h = (i + 1) / 9.0;
        p.drawEllipse(QPointF(left + h * width, bottom - (model(h) + kScatter[i]) * height), 3.5,
                      3.5);
    }
}

void CustomEstimation(QPainter &p) {
    // Cells summarising the points that fall within their search radius.
    static constexpr double kValues[4][4] = {
        {0.1, 0.3, 0.5, 0.4}, {0.2, 0.6, 0.8, 0.5}, {0.3, 0.7, 0.9, 0.6}, {0.2, 0.4, 0.6, 0.3}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Ramp(kValues[r][c]));
            // Four cells of 37.5 from 10 reach to 160, so the block's middle is (85, 85), the
            // centre of the circle below.
            p.drawRect(QRectF(10 + 37.5 * c, 10 + 37.5 * r, 37.5, 37.5));
        }
    p.setPen(QPen(kInk, 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(85, 85), 45, 45);
    Samples(p);
}

} // namespace

// Items have their own order, not that of TInterpolateWizard::Method: item 0 is the triangulation,
// whose method value is 2. An item out of range gives a null pixmap.
QPixmap MethodPictureImage(int item) {
    if (item < 0 || item >= kMethodPictureCount)
        return {};
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter ends with this block, so that the drawing is finished before the image is
        // converted.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        switch (item) {
        case 0:
            Triangulation(p);
            break;
        case 1:
            InverseDistance(p);
            break;
        case 2:
            NaturalNeighbour(p);
            break;
        case 3:
            Rectangular(p);
            break;
        case 4:
            Kriging(p);
            break;
        default:
            CustomEstimation(p);
            break;
        }
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches a pixel beyond the given width and height, so kSide - 1
        // keeps the right and bottom edges inside the image.
        p.drawRect(0, 0, kSide - 1, kSide - 1);
    }
    return QPixmap::fromImage(image);
}

} // namespace ovdesk
