/*
 * Holds plot data for several subsets of points and draws it with Qt Charts, either as stacked X/Y
 * bands or as one polar chart. The setters only store values; nothing changes on screen until
 * Redraw builds new charts from the current data. TGraphData keeps the points in flat arrays sized
 * by subsets times points, and IsNull decides which of them are drawn. TGraphBase turns the widget
 * into images, SVG, print and a maximised snapshot by resizing it, calling Redraw and rendering
 * it. Colours go through Shown on their way to the chart, which is where monochrome viewing takes
 * effect.
 */
#include "ovforms/graph.h"

#include "ovforms/modal_driver.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMenu>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPolarChart>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSvgGenerator>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <QFileInfo>

#include <cmath>

namespace forms {

// --- TGraphData ---

void TGraphData::Resize(int subsets, int points) {
    // New slots start as zeros and invalid colours. Invalid means that a point has no colour of
    // its own.
    std::vector<double> x(size_t(subsets) * size_t(points), 0.0), y(x);
    std::vector<QColor> pc(x.size());
    for (int s = 0; s < std::min(subsets, subsets_); ++s) {
        for (int p = 0; p < std::min(points, points_); ++p) {
            // Points of one subset lie side by side, so changing the point count moves every later
            // subset. With 3 points, subset 1 point 2 is at 5; with 4 points it is at 6.
            size_t to = size_t(s) * size_t(points) + size_t(p);
            x[to] = x_[At(s, p)];
            y[to] = y_[At(s, p)];
            pc[to] = pointColours_[At(s, p)];
        }
    }
    // The counts change only after the copy, whose loops are bounded by the old ones.
    subsets_ = subsets;
    points_ = points;
    x_.swap(x);
    y_.swap(y);
    pointColours_.swap(pc);
    // A subset's label, colour and styles outlive a smaller count, as the kit keeps them:
    // growing again gives them back.
    const size_t kept = std::max(size_t(subsets), colours_.size());
    labels_.resize(kept);
    colours_.resize(kept);
    // -1 marks a subset without a method of its own; SubsetMethod then answers with the graph's
    // PlottingMethod.
    methods_.resize(kept, -1);
    lineTypes_.resize(kept, 0);
    pointTypes_.resize(kept, 0);
}

void TGraphData::SetSubsets(int count) {
    // A negative count is taken as 0.
    Resize(std::max(count, 0), points_);
}

void TGraphData::SetPoints(int count) {
    Resize(subsets_, std::max(count, 0));
}

// A position outside the data reads as 0 and writing to it does nothing, so callers need no range
// check. The same holds for the Y values.
double TGraphData::XData(int subset, int point) const {
    return Valid(subset, point) ? x_[At(subset, point)] : 0.0;
}

void TGraphData::SetXData(int subset, int point, double value) {
    if (Valid(subset, point))
        x_[At(subset, point)] = value;
}

double TGraphData::YData(int subset, int point) const {
    return Valid(subset, point) ? y_[At(subset, point)] : 0.0;
}

void TGraphData::SetYData(int subset, int point, double value) {
    if (Valid(subset, point))
        y_[At(subset, point)] = value;
}

QColor TGraphData::PointColor(int subset, int point) const {
    if (!Valid(subset, point))
        return {};
    // The lookup goes from the point's own colour to the subset's and from there to red.
    QColor own = pointColours_[At(subset, point)];
    return own.isValid() ? own : SubsetColor(subset);
}

void TGraphData::SetPointColor(int subset, int point, const QColor &colour) {
    // Storing an invalid colour takes the point's own colour away again.
    if (Valid(subset, point))
        pointColours_[At(subset, point)] = colour;
}

QString TGraphData::SubsetLabel(int subset) const {
    // The check is against subsets_, not the array length, so entries kept after a shrink stay out
    // of reach until the count grows.
    return subset >= 0 && subset < subsets_ ? labels_[size_t(subset)] : QString();
}

void TGraphData::SetSubsetLabel(int subset, const QString &label) {
    if (subset >= 0 && subset < subsets_)
        labels_[size_t(subset)] = label;
}

QColor TGraphData::SubsetColor(int subset) const {
    if (subset < 0 || subset >= subsets_)
        return {};
    QColor c = colours_[size_t(subset)];
    return c.isValid() ? c : QColor(Qt::red);
}

void TGraphData::SetSubsetColor(int subset, const QColor &colour) {
    if (subset >= 0 && subset < subsets_)
        colours_[size_t(subset)] = colour;
}

TPlottingMethod TGraphData::SubsetMethod(int subset) const {
    if (subset < 0 || subset >= subsets_ || methods_[size_t(subset)] < 0)
        return PlottingMethod;
    return TPlottingMethod(methods_[size_t(subset)]);
}

void TGraphData::SetSubsetMethod(int subset, TPlottingMethod method) {
    if (subset >= 0 && subset < subsets_)
        methods_[size_t(subset)] = int(method);
}

int TGraphData::SubsetLineType(int subset) const {
    return subset >= 0 && subset < subsets_ ? lineTypes_[size_t(subset)] : 0;
}

void TGraphData::SetSubsetLineType(int subset, int type) {
    // An unknown type is ignored and the former one stays, so the stored value is always a valid
    // table index.
    if (subset >= 0 && subset < subsets_ && type >= 0 && type < kLineTypeCount)
        lineTypes_[size_t(subset)] = type;
}

int TGraphData::SubsetPointType(int subset) const {
    return subset >= 0 && subset < subsets_ ? pointTypes_[size_t(subset)] : 0;
}

void TGraphData::SetSubsetPointType(int subset, int type) {
    if (subset >= 0 && subset < subsets_ && type >= 0 && type < kPointTypeCount)
        pointTypes_[size_t(subset)] = type;
}

bool TGraphData::IsNull(int subset, int point) const {
    // Values at or below the marker count as null, not just the marker itself. X is looked at only
    // where XCanBeNull allows it.
    return (XCanBeNull && XData(subset, point) <= NullDataValueX) ||
           YData(subset, point) <= NullDataValue;
}

// --- TGraphBase ---

TGraphBase::TGraphBase(QWidget *parent, const QString &name) : QWidget(parent) {
    setObjectName(name);
    // Keyboard focus is needed for Shift+F10 to reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    DeskColor = palette().color(QPalette::Button);
}

QColor TGraphBase::Shown(const QColor &colour) const {
    if (!Monochrome)
        return colour;
    // Splits at half brightness: pure red has a qGray of 87 and turns black, yellow has 215 and
    // turns white.
    return qGray(colour.rgb()) < 128 ? QColor(Qt::black) : QColor(Qt::white);
}

void TGraphBase::SetViewingStyle(TViewingStyle style) {
    viewingStyle_ = style;
    // Any style other than vsColor is drawn in black and white.
    Monochrome = style != vsColor;
}

int TGraphBase::TitlePointSize() const {
    switch (FontSize) {
    case fsMedium:
        return 10;
    case fsSmall:
        return 8;
    default:
        return 12;
    }
}

// Resizes the live widget for the drawing and puts it back afterwards. True requires that painting
// ended well and that the file has content.
bool TGraphBase::SaveSvg(const QString &path, const QSize &extent) {
    // The widgets are laid out at a screen size and scaled into the extent.
    const QSize drawn(1000, 600);
    QSize saved = size();
    resize(drawn);
    // Applies the new geometry at once; otherwise the layout would wait for the event loop and the
    // drawing would use the old sizes.
    if (layout())
        layout()->activate();
    Redraw();
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(extent);
    svg.setViewBox(QRect(QPoint(0, 0), extent));
    svg.setTitle(MainTitle);
    QPainter painter;
    bool ok = painter.begin(&svg);
    if (ok) {
        // Both directions scale on their own: 500 by 300 halves each, while another aspect ratio
        // stretches the picture.
        painter.scale(double(extent.width()) / drawn.width(),
                      double(extent.height()) / drawn.height());
        painter.fillRect(QRect(QPoint(0, 0), drawn), Shown(DeskColor));
        render(&painter);
        ok = painter.end();
    }
    resize(saved);
    if (layout())
        layout()->activate();
    // The charts are built again, this time for the restored size.
    Redraw();
    return ok && QFileInfo(path).size() > 0;
}

bool TGraphBase::Print(bool landscape) {
    // Without a default printer there is nothing to print on, and no dialog is shown.
    if (QPrinterInfo::defaultPrinter().isNull())
        return false;
    QPrinter printer(QPrinterInfo::defaultPrinter());
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    QImage image = Render(QSize(1000, 600));
    // Keeps the 5:3 shape: a page of 600 by 900 device units gets a picture of 600 by 360, placed
    // at the top left.
    QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(page.topLeft(), fitted), image);
    return painter.end();
}

void TGraphBase::ShowMaximized() {
    auto *view = new QLabel;
    // The label has no parent, so closing its window is what frees it.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName(objectName() + QStringLiteral("Maximized"));
    view->setWindowTitle(MainTitle);
    view->setAlignment(Qt::AlignCenter);
    view->setScaledContents(true);
    // This is a snapshot; later changes to the data do not reach the window.
    view->setPixmap(QPixmap::fromImage(Render(QSize(1280, 768))));
    view->showMaximized();
}

// Draws the current data at the asked size. Because Redraw works on the widget itself, values set
// since the last one also become visible in the live graph, and any zoom is lost.
QImage TGraphBase::Render(const QSize &size) {
    QSize saved = this->size();
    resize(size);
    if (layout())
        layout()->activate();
    Redraw();
    QImage image(size, QImage::Format_RGB32);
    image.fill(DeskColor);
    render(&image);
    // Only size and layout are put back; the charts just built stay and follow the layout.
    resize(saved);
    if (layout())
        layout()->activate();
    return image;
}

bool TGraphBase::SaveBitmap(const QString &path, const QSize &size) {
    // RGB888 makes it a bitmap of 24 bits per pixel. A failed write comes back as false.
    return Render(size).convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}

void TGraphBase::ShowPopup(const QPoint &screenPoint) {
    if (!PopupMenu)
        return;
    // The handler runs before the menu opens, so changes it makes to the items are seen.
    if (OnPopup)
        OnPopup(this);
    ModalDriver::Instance().PopupMenu(*PopupMenu, screenPoint);
}

void TGraphBase::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton && PopupMenu) {
        ShowPopup(event->globalPosition().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TGraphBase::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier) && PopupMenu) {
        // A key press has no pointer position, so the menu opens at the middle of the graph.
        ShowPopup(mapToGlobal(rect().center()));
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- TPESGraph ---

namespace {

// Right-button releases of a chart view reach the graph, which owns the popup menu.
class GraphView : public QChartView {
public:
    // The graph is also the view's Qt parent and so outlives it; the pointer does not own it.
    GraphView(QChart *chart, TGraphBase *graph) : QChartView(chart, graph), graph_(graph) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Handled before QChartView sees it, because with a rubber band active that class zooms
        // out on a right-button release.
        if (event->button() == Qt::RightButton && graph_->PopupMenu) {
            graph_->ShowPopup(event->globalPosition().toPoint());
            return;
        }
        QChartView::mouseReleaseEvent(event);
    }

private:
    TGraphBase *graph_;
};

void StyleAxis(QValueAxis *axis, const QColor &text, const QColor &grid, bool gridLines,
               int decimals) {
    axis->setLabelsColor(text);
    axis->setTitleBrush(text);
    axis->setGridLineVisible(gridLines);
    QPen pen(grid);
    pen.setStyle(Qt::DotLine);
    axis->setGridLinePen(pen);
    // 2 decimals give the format "%.2f"; a negative number leaves the chart's own label format in
    // place.
    if (decimals >= 0)
        axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f'));
}

// Line types in the kit's order.
QPen LinePen(const QColor &colour, int type) {
    static const Qt::PenStyle styles[kLineTypeCount] = {
        Qt::SolidLine,  Qt::DashLine,  Qt::DotLine,  Qt::DashDotLine,
        Qt::DashDotDotLine, Qt::SolidLine, Qt::SolidLine};
    // The last two types are solid lines told apart by width alone, 2 and 3.
    static const int widths[kLineTypeCount] = {1, 1, 1, 1, 1, 2, 3};
    // Keeps an index from outside within both tables.
    type = std::clamp(type, 0, kLineTypeCount - 1);
    QPen pen(colour, widths[type]);
    pen.setStyle(styles[type]);
    return pen;
}

// The marker of a point type in the kit's order, drawn in the colour.
QImage MarkerImage(int type, const QColor &colour) {
    const int side = 11;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(colour, 1));
    // From type 2 on, shapes come in pairs: the even type is the outline and the odd one after it
    // the same shape filled.
    const bool solid = type == 3 || type == 5 || type == 7 || type == 9 || type == 11;
    painter.setBrush(solid ? QBrush(colour) : QBrush(Qt::NoBrush));
    // With a side of 11 the centre is 5.5 and the radius 4.5, so shapes run from 1 to 10 and leave
    // room for the outline.
    const double m = side / 2.0, r = side / 2.0 - 1;
    QPainterPath shape;
    switch (std::clamp(type, 0, kPointTypeCount - 1)) {
    // The plus and the cross consist of lines only and return before the path is drawn.
    case 0:
        painter.drawLine(QPointF(m, 1), QPointF(m, side - 1));
        painter.drawLine(QPointF(1, m), QPointF(side - 1, m));
        return image;
    case 1:
        painter.drawLine(QPointF(1, 1), QPointF(side - 1, side - 1));
        painter.drawLine(QPointF(1, side - 1), QPointF(side - 1, 1));
        return image;
    case 2:
    case 3:
        shape.addEllipse(QPointF(m, m), r, r);
        break;
    case 4:
    case 5:
        shape.addRect(QRectF(1, 1, side - 2, side - 2));
        break;
    case 6:
    case 7:
        shape.moveTo(m, m - r);
        shape.lineTo(m + r, m);
        shape.lineTo(m, m + r);
        shape.lineTo(m - r, m);
        shape.closeSubpath();
        break;
    case 8:
    case 9:
        shape.moveTo(m, m - r);
        shape.lineTo(m + r, m + r);
        shape.lineTo(m - r, m + r);
        shape.closeSubpath();
        break;
    default:
        // Image y grows downwards, so this triangle points down and the one before it up.
        shape.moveTo(m - r, m - r);
        shape.lineTo(m + r, m - r);
        shape.lineTo(m, m + r);
        shape.closeSubpath();
        break;
    }
    painter.drawPath(shape);
    return image;
}

// The least-squares polynomial of the degree through the points, drawn over their x range;
// empty when the points do not determine it.
std::vector<QPointF> FittedPolynomial(const std::vector<QPointF> &points, int degree) {
    const int n = degree + 1;
    // A polynomial of this degree has n coefficients, and fewer points cannot fix them.
    if (int(points.size()) < n)
        return {};
    double low = points.front().x(), high = low;
    for (const QPointF &p : points) {
        low = std::min(low, p.x());
        high = std::max(high, p.x());
    }
    // Centred and scaled x keeps the normal equations well conditioned.
    const double centre = (low + high) / 2, scale = high > low ? (high - low) / 2 : 1;
    // One row per coefficient, with the right-hand side as the last column: n rows of n + 1
    // numbers.
    std::vector<double> a(size_t(n * (n + 1)), 0.0);
    for (const QPointF &p : points) {
        // For the points (0,0), (1,1), (2,4) the centre and scale are 1, so t is -1, 0, 1. A line
        // then has the sums 3, 0, 2 on the left and 5, 4 on the right, giving y = 5/3 + 2t.
        const double t = (p.x() - centre) / scale;
        std::vector<double> powers(size_t(2 * n), 1.0);
        for (size_t k = 1; k < powers.size(); ++k)
            powers[k] = powers[k - 1] * t;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                a[size_t(r * (n + 1) + c)] += powers[size_t(r + c)];
            a[size_t(r * (n + 1) + n)] += powers[size_t(r)] * p.y();
        }
    }
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        // Taking the largest entry of the column as pivot limits rounding errors.
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[size_t(r * (n + 1) + col)]) > std::fabs(a[size_t(pivot * (n + 1) + col)]))
                pivot = r;
        // A vanishing pivot means too few different x values. If all are equal, t is 0 throughout
        // and the second column has nothing in it.
        if (std::fabs(a[size_t(pivot * (n + 1) + col)]) < 1e-12)
            return {};
        for (int c = 0; c <= n; ++c)
            std::swap(a[size_t(col * (n + 1) + c)], a[size_t(pivot * (n + 1) + c)]);
        // Clears the column above the pivot as well as below, so that a single division per row
        // yields the coefficients, with no back substitution.
        for (int r = 0; r < n; ++r) {
            if (r == col)
                continue;
            const double f = a[size_t(r * (n + 1) + col)] / a[size_t(col * (n + 1) + col)];
            for (int c = col; c <= n; ++c)
                a[size_t(r * (n + 1) + c)] -= f * a[size_t(col * (n + 1) + c)];
        }
    }
    std::vector<double> coefficients(static_cast<size_t>(n), 0.0);
    for (int r = 0; r < n; ++r)
        coefficients[size_t(r)] = a[size_t(r * (n + 1) + n)] / a[size_t(r * (n + 1) + r)];
    // Two end points are enough for a straight line; a curve is drawn as 100 short pieces.
    const int steps = degree == 1 ? 1 : 100;
    std::vector<QPointF> curve;
    for (int i = 0; i <= steps; ++i) {
        const double x = low + (high - low) * i / steps, t = (x - centre) / scale;
        double y = 0;
        // Horner's scheme, starting from the highest power.
        for (int k = n - 1; k >= 0; --k)
            y = y * t + coefficients[size_t(k)];
        curve.emplace_back(x, y);
    }
    return curve;
}

// The natural cubic spline through points of rising x, ten steps between two points.
std::vector<QPointF> SplineThrough(const std::vector<QPointF> &points) {
    const size_t n = points.size();
    // With one or two points there is nothing to bend, so they come back unchanged.
    if (n < 3)
        return points;
    std::vector<double> h(n - 1), second(n, 0.0), c(n, 0.0), d(n, 0.0);
    for (size_t i = 0; i + 1 < n; ++i) {
        h[i] = points[i + 1].x() - points[i].x();
        // Equal or falling x, and also NaN, would break the divisions by h below; the points are
        // then joined by straight lines instead.
        if (!(h[i] > 0))
            return points;
    }
    // Tridiagonal system of the second derivatives, the ends held at 0.
    for (size_t i = 1; i + 1 < n; ++i) {
        // Forward sweep over the inner points. For (0,0), (1,1), (2,0) the diagonal is 4 and the
        // right side 6 * (-1 - 1) = -12, so the second derivative at the middle is -3.
        const double diag = 2 * (h[i - 1] + h[i]) - (i > 1 ? h[i - 1] * c[i - 1] : 0);
        const double rhs = 6 * ((points[i + 1].y() - points[i].y()) / h[i] -
                                (points[i].y() - points[i - 1].y()) / h[i - 1]) -
                           (i > 1 ? h[i - 1] * d[i - 1] : 0);
        c[i] = h[i] / diag;
        d[i] = rhs / diag;
    }
    // Back substitution from the last inner point. It stops at 1, so both ends keep their 0 and
    // the unsigned index does not wrap.
    for (size_t i = n - 2; i >= 1; --i)
        second[i] = d[i] - c[i] * second[i + 1];
    std::vector<QPointF> curve;
    for (size_t i = 0; i + 1 < n; ++i) {
        for (int k = 0; k < 10; ++k) {
            // t and u are the distances to the left and right point. Halfway through the first
            // piece of that example both are 0.5 and y is 0.6875, above the 0.5 of a straight
            // line.
            const double t = k / 10.0 * h[i], u = h[i] - t;
            const double y = second[i] * u * u * u / (6 * h[i]) +
                             second[i + 1] * t * t * t / (6 * h[i]) +
                             (points[i].y() / h[i] - second[i] * h[i] / 6) * u +
                             (points[i + 1].y() / h[i] - second[i + 1] * h[i] / 6) * t;
            curve.emplace_back(points[i].x() + t, y);
        }
    }
    // The pieces leave out their right end, so the final point is added here, exactly as given.
    curve.push_back(points.back());
    return curve;
}

// Callers start with low at plus and high at minus infinity, so the first value sets both.
void Widen(double v, double *low, double *high) {
    *low = std::min(*low, v);
    *high = std::max(*high, v);
}

void Pad(double *low, double *high) {
    // low above high means that no value was seen, giving 0 to 1. A single value gets room on both
    // sides: 5 to 5 becomes 4 to 6.
    if (*low > *high) {
        *low = 0;
        *high = 1;
    } else if (*low == *high) {
        *low -= 1;
        *high += 1;
    }
}

} // namespace

// The layout starts empty: no band exists before the first Redraw.
TPESGraph::TPESGraph(QWidget *parent, const QString &name)
    : TGraphBase(parent, name), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

TGridLineControl TPESGraph::GridLineControl() const {
    if (GridLinesX && GridLinesY)
        return glBoth;
    if (GridLinesY)
        return glYAxis;
    return GridLinesX ? glXAxis : glNone;
}

void TPESGraph::SetGridLineControl(TGridLineControl control) {
    // Splits the control into the two flags from which GridLineControl puts it together again.
    GridLinesX = control == glBoth || control == glXAxis;
    GridLinesY = control == glBoth || control == glYAxis;
}

void TPESGraph::SetMultiAxesSubsets(const std::vector<int> &counts) {
    // At most the first six counts are taken, as there are records for six axes. An empty list
    // means one axis for everything.
    axesSubsets_.assign(counts.begin(), counts.begin() + std::min<size_t>(counts.size(), 6));
}

void TPESGraph::SetMultiAxesProportions(const std::vector<double> &shares) {
    shares_ = shares;
}

int TPESGraph::AxisCount() const {
    return axesSubsets_.empty() ? 1 : int(axesSubsets_.size());
}

void TPESGraph::SetWorkingAxis(int axis) {
    // An axis outside 0 to 5 is ignored, so working_ can index axes_ without a further check.
    if (axis >= 0 && axis < 6)
        working_ = axis;
}

TPESGraph::Axis &TPESGraph::WorkingAxisRecord() {
    return axes_[size_t(working_)];
}

const TPESGraph::Axis *TPESGraph::AxisRecord(int axis) const {
    return axis >= 0 && axis < 6 ? &axes_[size_t(axis)] : nullptr;
}

// The label, scale control, minimum and maximum for Y all belong to the working axis, so
// SetWorkingAxis has to be called before they are read or set for another axis.
QString TPESGraph::YAxisLabel() const {
    return axes_[size_t(working_)].label;
}
void TPESGraph::SetYAxisLabel(const QString &label) {
    WorkingAxisRecord().label = label;
}
TScaleControl TPESGraph::ManualScaleControlY() const {
    return axes_[size_t(working_)].control;
}
void TPESGraph::SetManualScaleControlY(TScaleControl c) {
    WorkingAxisRecord().control = c;
}
double TPESGraph::ManualMinY() const {
    return axes_[size_t(working_)].min;
}
void TPESGraph::SetManualMinY(double value) {
    WorkingAxisRecord().min = value;
}
double TPESGraph::ManualMaxY() const {
    return axes_[size_t(working_)].max;
}
void TPESGraph::SetManualMaxY(double value) {
    WorkingAxisRecord().max = value;
}

int TPESGraph::AxisOfSubset(int subset) const {
    if (axesSubsets_.empty())
        return 0;
    // `first` is the first subset of axis a. With counts {2, 1}, subset 2 fails 2 < 2, then passes
    // 2 < 3 and lands on axis 1.
    int first = 0;
    for (size_t a = 0; a < axesSubsets_.size(); ++a) {
        if (subset < first + axesSubsets_[a])
            return int(a);
        first += axesSubsets_[a];
    }
    // Subsets beyond the sum of the counts go to the last axis instead of being lost.
    return int(axesSubsets_.size()) - 1;
}

// The chart belongs to its view and goes away with the next Redraw, so the pointer must not be
// kept across one.
QChart *TPESGraph::Band(int axis) const {
    return axis >= 0 && axis < BandCount() ? views_[size_t(axis)]->chart() : nullptr;
}

// Reads the range from the axis itself, so rounding to nice numbers and a user's zoom are
// included. Without a band it is 0 to 0.
std::pair<double, double> TPESGraph::ShownYRange(int axis) const {
    QChart *chart = Band(axis);
    if (!chart)
        return {0, 0};
    for (QAbstractAxis *a : chart->axes(Qt::Vertical)) {
        if (auto *value = qobject_cast<QValueAxis *>(a))
            return {value->min(), value->max()};
    }
    return {0, 0};
}

void TPESGraph::UndoZoom() {
    for (QChartView *view : views_)
        view->chart()->zoomReset();
}

void TPESGraph::Redraw() {
    // Everything is built anew, so zooming is lost and chart pointers from Band become invalid.
    for (QChartView *view : views_) {
        layout_->removeWidget(view);
        delete view;
    }
    views_.clear();
    const int axes = AxisCount();
    const QColor back = Shown(GraphBackColor), fore = Shown(GraphForeColor);
    const QColor text = Shown(TextColor), desk = Shown(DeskColor);

    // The shared X range.
    double xLow = INFINITY, xHigh = -INFINITY;
    // All subsets count here, whichever axis they belong to, so the bands line up on one X scale.
    for (int s = 0; s < Subsets(); ++s) {
        for (int p = 0; p < Points(); ++p) {
            if (!IsNull(s, p))
                Widen(XData(s, p), &xLow, &xHigh);
        }
    }
    if (ManualScaleControlX == scManualMinMax) {
        xLow = ManualMinX;
        xHigh = ManualMaxX;
    }
    // Comes after the manual range too, so equal manual ends are also widened.
    Pad(&xLow, &xHigh);

    for (int a = 0; a < axes; ++a) {
        auto *chart = new QChart;
        chart->legend()->hide();
        chart->setBackgroundBrush(desk);
        chart->setPlotAreaBackgroundBrush(back);
        chart->setPlotAreaBackgroundVisible(true);
        chart->setTitleBrush(text);
        QFont titleFont = chart->titleFont();
        titleFont.setPointSize(TitlePointSize());
        chart->setTitleFont(titleFont);
        // The bands read as one graph: the title stands on the topmost only.
        if (a == 0) {
            QString title = MainTitle;
            if (!SubTitle.trimmed().isEmpty())
                title += QLatin1Char('\n') + SubTitle;
            chart->setTitle(title);
        }
        chart->setMargins(QMargins(4, 2, 4, 2));
        auto *xAxis = new QValueAxis;
        auto *yAxis = new QValueAxis;
        StyleAxis(xAxis, text, fore, GridLinesX, -1);
        StyleAxis(yAxis, text, fore, GridLinesY, AxisDecimals);
        xAxis->setRange(xLow, xHigh);
        // X labels and the X title appear on the lowest band alone, as the range is the same for
        // all.
        xAxis->setLabelsVisible(a == axes - 1);
        if (a == axes - 1)
            xAxis->setTitleText(XAxisLabel);
        yAxis->setTitleText(axes_[size_t(a)].label);
        QFont labelFont = xAxis->titleFont();
        labelFont.setPointSize(std::max(6, TitlePointSize() - 2));
        xAxis->setTitleFont(labelFont);
        yAxis->setTitleFont(labelFont);
        chart->addAxis(xAxis, Qt::AlignBottom);
        chart->addAxis(yAxis, Qt::AlignLeft);

        double yLow = INFINITY, yHigh = -INFINITY;
        for (int s = 0; s < Subsets(); ++s) {
            if (AxisOfSubset(s) != a)
                continue;
            const TPlottingMethod method = SubsetMethod(s);
            const QColor colour = Shown(SubsetColor(s));
            const QPen pen = LinePen(colour, SubsetLineType(s));
            auto attach = [&](QAbstractSeries *series) {
                series->setName(SubsetLabel(s));
                // The series has to be in the chart before axes can be attached to it; addSeries
                // also passes its ownership to the chart.
                chart->addSeries(series);
                series->attachAxis(xAxis);
                series->attachAxis(yAxis);
            };
            // Runs of points between nulls; a null point ends a line.
            std::vector<std::vector<QPointF>> runs(1);
            std::vector<QPointF> all;
            for (int p = 0; p < Points(); ++p) {
                if (IsNull(s, p)) {
                    // Several nulls in a row open just one new run, and a null at the end leaves
                    // an empty one, which the drawing code skips: 1, null, null, 2 gives two runs.
                    if (!runs.back().empty())
                        runs.emplace_back();
                    continue;
                }
                QPointF point(XData(s, p), YData(s, p));
                Widen(point.y(), &yLow, &yHigh);
                runs.back().push_back(point);
                all.push_back(point);
            }
            auto addLine = [&](const std::vector<QPointF> &points) {
                if (points.empty())
                    return;
                auto *line = new QLineSeries;
                line->setPen(pen);
                for (const QPointF &point : points) {
                    // A spline or fitted curve can go beyond the data points, so its own values
                    // widen the Y range.
                    Widen(point.y(), &yLow, &yHigh);
                    line->append(point);
                }
                attach(line);
            };
            switch (method) {
            case pmLine:
            case pmPointsPlusLine:
                for (const auto &run : runs)
                    addLine(run);
                break;
            case pmSpline:
            case pmPointsPlusSpline:
                for (const auto &run : runs)
                    addLine(SplineThrough(run));
                break;
            case pmPointsPlusBestFitLine:
                // Fits use all non-null points of the subset and ignore the breaks. If there are
                // too few, two for the line or four for the cubic, no curve is added and the
                // markers stand alone.
                addLine(FittedPolynomial(all, 1));
                break;
            case pmPointsPlusBestFitCurve:
                addLine(FittedPolynomial(all, 3));
                break;
            case pmStick:
            case pmBar:
                if (!all.empty()) {
                    // Sticks and bars start at zero, which must therefore lie within the automatic
                    // range.
                    Widen(0.0, &yLow, &yHigh);
                    auto *line = new QLineSeries;
                    QPen stick = pen;
                    // Bars get thinner with the number of points: 20 points give a width of 20,
                    // and from 134 on it stays at 3.
                    if (method == pmBar)
                        stick.setWidth(std::max(3, 400 / std::max(1, int(all.size()))));
                    line->setPen(stick);
                    // One series draws all sticks by going up from zero to each point and back
                    // down; the links between them run along the zero line.
                    for (const QPointF &point : all) {
                        line->append(point.x(), 0.0);
                        line->append(point);
                        line->append(point.x(), 0.0);
                    }
                    attach(line);
                }
                break;
            case pmArea:
                Widen(0.0, &yLow, &yHigh);
                for (const auto &run : runs) {
                    if (run.empty())
                        continue;
                    auto *upper = new QLineSeries, *lower = new QLineSeries;
                    for (const QPointF &point : run) {
                        upper->append(point);
                        lower->append(point.x(), 0.0);
                    }
                    auto *area = new QAreaSeries(upper, lower);
                    // Makes the area own both edge lines, so they are deleted together with it.
                    upper->setParent(area);
                    lower->setParent(area);
                    area->setPen(pen);
                    area->setBrush(colour);
                    attach(area);
                }
                break;
            case pmPoint:
                break;
            }
            const bool points = method == pmPoint || method == pmPointsPlusLine ||
                                method == pmPointsPlusSpline || method == pmPointsPlusBestFitLine ||
                                method == pmPointsPlusBestFitCurve;
            if (points) {
                const int type = SubsetPointType(s);
                auto *scatter = new QScatterSeries;
                scatter->setMarkerSize(9);
                scatter->setColor(colour);
                scatter->setBorderColor(colour);
                scatter->setLightMarker(MarkerImage(type, colour));
                // Points are read again from the data because the colour lookup needs the index p,
                // which the collected points no longer have.
                for (int p = 0; p < Points(); ++p) {
                    if (IsNull(s, p))
                        continue;
                    scatter->append(XData(s, p), YData(s, p));
                    // Both colours have been through Shown, so in monochrome a point gets a
                    // setting of its own only if it ends up different from its subset. The index
                    // is that of the point just appended.
                    QColor own = Shown(PointColor(s, p));
                    if (own != colour)
                        scatter->setPointConfiguration(
                            int(scatter->count() - 1),
                            {{QXYSeries::PointConfiguration::Color, own}});
                }
                attach(scatter);
            }
        }
        const Axis &record = axes_[size_t(a)];
        // A manual range counts only if it is not empty or reversed; otherwise the range comes
        // from the data.
        if (record.control == scManualMinMax && record.min < record.max) {
            yLow = record.min;
            yHigh = record.max;
        } else {
            Pad(&yLow, &yHigh);
        }
        yAxis->setRange(yLow, yHigh);
        // Rounds the range just set to even tick values, so it has to follow setRange. Manual
        // limits are left exactly as given.
        if (record.control != scManualMinMax)
            yAxis->applyNiceNumbers();

        auto *view = new GraphView(chart, this);
        view->setRenderHint(QPainter::Antialiasing, false);
        view->setBackgroundBrush(desk);
        view->setRubberBand(AllowZooming ? QChartView::RectangleRubberBand
                                         : QChartView::NoRubberBand);
        double share = a < int(shares_.size()) ? shares_[size_t(a)] : 1.0;
        // Stretch factors are whole numbers, hence the factor of 600: shares of 0.7 and 0.3 become
        // 420 and 180. An axis without a share counts as 1.0, and none falls below 1.
        layout_->addWidget(view, std::max(1, int(std::lround(share * 600))));
        views_.push_back(view);
    }
    // Gives the new views their sizes now, which a render right after this relies on.
    layout_->activate();
}

// --- TPEPGraph ---

TPEPGraph::TPEPGraph(QWidget *parent, const QString &name)
    : TGraphBase(parent, name), view_(nullptr) {
    // X is an angle here, and any angle is a value; only the radius can mark a point as null.
    XCanBeNull = false;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An empty chart is set from the start, so Chart() has something to return before the first
    // Redraw.
    view_ = new GraphView(new QPolarChart, this);
    layout->addWidget(view_);
}

QChart *TPEPGraph::Chart() const {
    // Each Redraw replaces this chart and deletes the old one.
    return view_->chart();
}

void TPEPGraph::Redraw() {
    auto *chart = new QPolarChart;
    chart->legend()->hide();
    chart->setBackgroundBrush(Shown(DeskColor));
    chart->setPlotAreaBackgroundBrush(Shown(GraphBackColor));
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitle(MainTitle);
    chart->setTitleBrush(Shown(TextColor));
    auto *angular = new QValueAxis;
    angular->setRange(0, 360);
    // Nine ticks over 360 degrees give a spoke every 45 degrees.
    angular->setTickCount(9);
    angular->setLabelsVisible(false);
    auto *radial = new QValueAxis;
    // The radius axis begins at 0, so negative radii do not widen it; with no positive radius at
    // all it ends at 1.
    double rMax = 0;
    for (int s = 0; s < Subsets(); ++s) {
        for (int p = 0; p < Points(); ++p) {
            if (!IsNull(s, p))
                rMax = std::max(rMax, YData(s, p));
        }
    }
    radial->setRange(0, ManualScaleControlRadius == scManualMinMax ? ManualMaxRadius
                                                                   : (rMax > 0 ? rMax : 1));
    radial->setLabelsVisible(false);
    QColor grid = Shown(GraphForeColor);
    angular->setGridLinePen(QPen(grid, 1, Qt::DotLine));
    radial->setGridLinePen(QPen(grid, 1, Qt::DotLine));
    chart->addAxis(angular, QPolarChart::PolarOrientationAngular);
    chart->addAxis(radial, QPolarChart::PolarOrientationRadial);

    for (int s = 0; s < Subsets(); ++s) {
        QLineSeries *line = nullptr;
        QColor colour = Shown(SubsetColor(s));
        // Opens a new series for the current subset. It is needed again after each null and each
        // crossing of north, since one series is one unbroken line.
        auto start = [&] {
            line = new QLineSeries;
            line->setPen(QPen(colour, 1));
            line->setName(SubsetLabel(s));
            chart->addSeries(line);
            line->attachAxis(angular);
            line->attachAxis(radial);
        };
        // Angles run counter-clockwise from east; the chart's run clockwise from north.
        auto chartAngle = [](double degrees) {
            // East, 0 degrees, becomes 90 and 180 becomes 270. fmod keeps the sign of its
            // argument, so negative results are turned once round.
            double a = std::fmod(90.0 - degrees, 360.0);
            return a < 0 ? a + 360.0 : a;
        };
        double lastAngle = 0, lastRadius = 0;
        for (int p = 0; p < Points(); ++p) {
            if (IsNull(s, p)) {
                // The next point that is not null then starts a new line.
                line = nullptr;
                continue;
            }
            double angle = chartAngle(XData(s, p)), radius = YData(s, p);
            if (!line) {
                start();
            } else if (std::fabs(angle - lastAngle) > 180.0) {
                // Crossing north: end at the seam and go on from the other side.
                double seamFrom = angle < lastAngle ? 360.0 : 0.0;
                // Signed step from the last angle, taken the short way over north. From 350 to 10
                // it is 20 and the seam lies at 360, so t is 0.5 and the radius there is halfway
                // between the two; the line ends at 360 and goes on from 0. From 10 to 350 it runs
                // the other way with a span of -20.
                double span =
                    angle < lastAngle ? angle + 360.0 - lastAngle : angle - 360.0 - lastAngle;
                double t = span != 0 ? (seamFrom - lastAngle) / span : 0;
                double seamRadius = lastRadius + t * (radius - lastRadius);
                line->append(seamFrom, seamRadius);
                start();
                line->append(360.0 - seamFrom, seamRadius);
            }
            line->append(angle, radius);
            lastAngle = angle;
            lastRadius = radius;
        }
    }
    // setChart hands the former chart back to the caller instead of deleting it, so it is freed
    // here, after the new one has taken its place.
    QChart *old = view_->chart();
    view_->setChart(chart);
    delete old;
}

} // namespace forms
