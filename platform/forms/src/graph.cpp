#include "ovforms/graph.h"

#include "ovforms/modal_driver.h"

#include <QChart>
#include <QChartView>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMenu>
#include <QPolarChart>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace forms {

// --- TGraphData ---

void TGraphData::Resize(int subsets, int points) {
    std::vector<double> x(size_t(subsets) * size_t(points), 0.0), y(x);
    std::vector<QColor> pc(x.size());
    for (int s = 0; s < std::min(subsets, subsets_); ++s) {
        for (int p = 0; p < std::min(points, points_); ++p) {
            size_t to = size_t(s) * size_t(points) + size_t(p);
            x[to] = x_[At(s, p)];
            y[to] = y_[At(s, p)];
            pc[to] = pointColours_[At(s, p)];
        }
    }
    subsets_ = subsets;
    points_ = points;
    x_.swap(x);
    y_.swap(y);
    pointColours_.swap(pc);
    labels_.resize(size_t(subsets));
    colours_.resize(size_t(subsets));
    methods_.resize(size_t(subsets), -1);
}

void TGraphData::SetSubsets(int count) {
    Resize(std::max(count, 0), points_);
}

void TGraphData::SetPoints(int count) {
    Resize(subsets_, std::max(count, 0));
}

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
    QColor own = pointColours_[At(subset, point)];
    return own.isValid() ? own : SubsetColor(subset);
}

void TGraphData::SetPointColor(int subset, int point, const QColor &colour) {
    if (Valid(subset, point))
        pointColours_[At(subset, point)] = colour;
}

QString TGraphData::SubsetLabel(int subset) const {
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

bool TGraphData::IsNull(int subset, int point) const {
    return (XCanBeNull && XData(subset, point) <= NullDataValueX) ||
           YData(subset, point) <= NullDataValue;
}

// --- TGraphBase ---

TGraphBase::TGraphBase(QWidget *parent, const QString &name) : QWidget(parent) {
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    DeskColor = palette().color(QPalette::Button);
}

QColor TGraphBase::Shown(const QColor &colour) const {
    if (!Monochrome)
        return colour;
    return qGray(colour.rgb()) < 128 ? QColor(Qt::black) : QColor(Qt::white);
}

QImage TGraphBase::Render(const QSize &size) {
    QSize saved = this->size();
    resize(size);
    if (layout())
        layout()->activate();
    Redraw();
    QImage image(size, QImage::Format_RGB32);
    image.fill(DeskColor);
    render(&image);
    resize(saved);
    if (layout())
        layout()->activate();
    return image;
}

bool TGraphBase::SaveBitmap(const QString &path, const QSize &size) {
    return Render(size).convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}

void TGraphBase::ShowPopup(const QPoint &screenPoint) {
    if (!PopupMenu)
        return;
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
    GraphView(QChart *chart, TGraphBase *graph) : QChartView(chart, graph), graph_(graph) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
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
    if (decimals >= 0)
        axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f'));
}

void Widen(double v, double *low, double *high) {
    *low = std::min(*low, v);
    *high = std::max(*high, v);
}

void Pad(double *low, double *high) {
    if (*low > *high) {
        *low = 0;
        *high = 1;
    } else if (*low == *high) {
        *low -= 1;
        *high += 1;
    }
}

} // namespace

TPESGraph::TPESGraph(QWidget *parent, const QString &name)
    : TGraphBase(parent, name), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void TPESGraph::SetMultiAxesSubsets(const std::vector<int> &counts) {
    axesSubsets_.assign(counts.begin(), counts.begin() + std::min<size_t>(counts.size(), 6));
}

void TPESGraph::SetMultiAxesProportions(const std::vector<double> &shares) {
    shares_ = shares;
}

int TPESGraph::AxisCount() const {
    return axesSubsets_.empty() ? 1 : int(axesSubsets_.size());
}

void TPESGraph::SetWorkingAxis(int axis) {
    if (axis >= 0 && axis < 6)
        working_ = axis;
}

TPESGraph::Axis &TPESGraph::WorkingAxisRecord() {
    return axes_[size_t(working_)];
}

const TPESGraph::Axis *TPESGraph::AxisRecord(int axis) const {
    return axis >= 0 && axis < 6 ? &axes_[size_t(axis)] : nullptr;
}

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
    int first = 0;
    for (size_t a = 0; a < axesSubsets_.size(); ++a) {
        if (subset < first + axesSubsets_[a])
            return int(a);
        first += axesSubsets_[a];
    }
    return int(axesSubsets_.size()) - 1;
}

QChart *TPESGraph::Band(int axis) const {
    return axis >= 0 && axis < BandCount() ? views_[size_t(axis)]->chart() : nullptr;
}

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
    Pad(&xLow, &xHigh);

    for (int a = 0; a < axes; ++a) {
        auto *chart = new QChart;
        chart->legend()->hide();
        chart->setBackgroundBrush(desk);
        chart->setPlotAreaBackgroundBrush(back);
        chart->setPlotAreaBackgroundVisible(true);
        chart->setTitleBrush(text);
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
        xAxis->setLabelsVisible(a == axes - 1);
        if (a == axes - 1)
            xAxis->setTitleText(XAxisLabel);
        yAxis->setTitleText(axes_[size_t(a)].label);
        chart->addAxis(xAxis, Qt::AlignBottom);
        chart->addAxis(yAxis, Qt::AlignLeft);

        double yLow = INFINITY, yHigh = -INFINITY;
        for (int s = 0; s < Subsets(); ++s) {
            if (AxisOfSubset(s) != a)
                continue;
            TPlottingMethod method = SubsetMethod(s);
            QColor colour = Shown(SubsetColor(s));
            auto attach = [&](QXYSeries *series) {
                chart->addSeries(series);
                series->attachAxis(xAxis);
                series->attachAxis(yAxis);
            };
            if (method == pmLine || method == pmPointsPlusLine || method == pmStick) {
                // A null point ends a line; the next point starts a new one.
                QLineSeries *line = nullptr;
                for (int p = 0; p < Points(); ++p) {
                    if (IsNull(s, p)) {
                        line = nullptr;
                        continue;
                    }
                    double x = XData(s, p), y = YData(s, p);
                    Widen(y, &yLow, &yHigh);
                    if (!line) {
                        line = new QLineSeries;
                        line->setName(SubsetLabel(s));
                        line->setPen(QPen(colour, 1));
                        attach(line);
                    }
                    if (method == pmStick) {
                        Widen(0.0, &yLow, &yHigh);
                        line->append(x, 0.0);
                        line->append(x, y);
                        line->append(x, 0.0);
                    } else {
                        line->append(x, y);
                    }
                }
            }
            if (method == pmPoint || method == pmPointsPlusLine) {
                auto *points = new QScatterSeries;
                points->setName(SubsetLabel(s));
                points->setMarkerSize(6);
                points->setColor(colour);
                points->setBorderColor(colour);
                attach(points);
                for (int p = 0; p < Points(); ++p) {
                    if (IsNull(s, p))
                        continue;
                    Widen(YData(s, p), &yLow, &yHigh);
                    points->append(XData(s, p), YData(s, p));
                    QColor own = Shown(PointColor(s, p));
                    if (own != colour)
                        points->setPointConfiguration(
                            int(points->count() - 1),
                            {{QXYSeries::PointConfiguration::Color, own}});
                }
            }
        }
        const Axis &record = axes_[size_t(a)];
        if (record.control == scManualMinMax && record.min < record.max) {
            yLow = record.min;
            yHigh = record.max;
        } else {
            Pad(&yLow, &yHigh);
        }
        yAxis->setRange(yLow, yHigh);
        if (record.control != scManualMinMax)
            yAxis->applyNiceNumbers();

        auto *view = new GraphView(chart, this);
        view->setRenderHint(QPainter::Antialiasing, false);
        view->setBackgroundBrush(desk);
        view->setRubberBand(AllowZooming ? QChartView::RectangleRubberBand
                                         : QChartView::NoRubberBand);
        double share = a < int(shares_.size()) ? shares_[size_t(a)] : 1.0;
        layout_->addWidget(view, std::max(1, int(std::lround(share * 600))));
        views_.push_back(view);
    }
    layout_->activate();
}

// --- TPEPGraph ---

TPEPGraph::TPEPGraph(QWidget *parent, const QString &name)
    : TGraphBase(parent, name), view_(nullptr) {
    XCanBeNull = false;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new GraphView(new QPolarChart, this);
    layout->addWidget(view_);
}

QChart *TPEPGraph::Chart() const {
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
    angular->setTickCount(9);
    angular->setLabelsVisible(false);
    auto *radial = new QValueAxis;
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
            double a = std::fmod(90.0 - degrees, 360.0);
            return a < 0 ? a + 360.0 : a;
        };
        double lastAngle = 0, lastRadius = 0;
        for (int p = 0; p < Points(); ++p) {
            if (IsNull(s, p)) {
                line = nullptr;
                continue;
            }
            double angle = chartAngle(XData(s, p)), radius = YData(s, p);
            if (!line) {
                start();
            } else if (std::fabs(angle - lastAngle) > 180.0) {
                // Crossing north: end at the seam and go on from the other side.
                double seamFrom = angle < lastAngle ? 360.0 : 0.0;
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
    QChart *old = view_->chart();
    view_->setChart(chart);
    delete old;
}

} // namespace forms
