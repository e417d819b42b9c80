/*
 * Shows a host window as a picture drawn by the host and turns mouse and key input into tool
 * events, zooms and pans. Input runs from the press, move and release handlers through the
 * transform between pixels and map units to a signal or a session call. The way back is Refresh,
 * which reads the geometry and then draws; painting only copies the last picture and adds the
 * unfinished gesture. Vertices of a shape stay in pixels until FinishShape converts them.
 */
#include "map_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace ovhostapp {
namespace {

// A press and release closer than this is a click, not a drag.
constexpr int kClickSlop = 3;

} // namespace

MapView::MapView(HostSession &session, int32_t window, QWidget *parent)
    : QWidget(parent), session_(session), window_(window) {
    setObjectName(QString("MapView%1").arg(window));
    // With tracking on, moves arrive without a button held; the open shape's last line and
    // PointerMoved depend on this.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
}

void MapView::SetNavigation(Navigation n) {
    if (n == navigation_)
        return;
    navigation_ = n;
    shape_.clear();
    switch (n) {
    case Navigation::Pan:
        setCursor(Qt::OpenHandCursor);
        break;
    case Navigation::ZoomIn:
    case Navigation::ZoomOut:
        setCursor(Qt::CrossCursor);
        break;
    case Navigation::HostTool:
        setCursor(Qt::ArrowCursor);
        break;
    }
    update();
}

void MapView::SetToolKind(ovhost::ToolKind kind) {
    if (kind != toolKind_)
        shape_.clear();
    toolKind_ = kind;
}

QPointF MapView::ToMap(const QPointF &pixel) const {
    double x = 0, y = 0;
    transform_.ToMap(pixel.x(), pixel.y(), &x, &y);
    return QPointF(x, y);
}

QPointF MapView::ToPixel(const QPointF &map) const {
    double px = 0, py = 0;
    transform_.ToPixel(map.x(), map.y(), &px, &py);
    return QPointF(px, py);
}

// Returns true when a read was tried, even if it failed, so that Refresh draws again. An unchanged
// signature skips the read only while the last one succeeded; after a failure the next call tries
// again.
bool MapView::ReadGeometry(bool force) {
    std::string signature = session_.MapSignature(window_);
    if (!force && hasGeometry_ && signature == signature_)
        return false;
    signature_ = signature;
    MapGeometry g;
    std::string error;
    hasGeometry_ = session_.ReadGeometry(window_, &g, &error);
    if (!hasGeometry_) {
        emit Failed(QString::fromStdString(error));
        return true;
    }
    transform_ = MapTransform(g, width(), height());
    return true;
}

void MapView::Refresh(bool force) {
    bool changed = ReadGeometry(false);
    if (!changed && !force && drawnSize_ == size())
        return;
    if (hasGeometry_)
        transform_ = MapTransform(transform_.Geometry(), width(), height());
    Draw();
}

// A failed render leaves the old picture in place. The size is recorded even then, so with the
// geometry held an unforced Refresh does not try again until the signature or the size changes.
void MapView::Draw() {
    drawnSize_ = size();
    QImage image;
    if (width() > 0 && height() > 0 &&
        session_.Host().RenderWindow(window_, width(), height(), &image))
        picture_ = std::move(image);
    update();
}

void MapView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // WA_OpaquePaintEvent leaves the background to this method, so the strips that a pan uncovers,
    // and a missing picture, need this fill.
    painter.fillRect(rect(), Qt::white);
    QPoint offset = panning_ ? mouseAt_ - pressAt_ : QPoint();
    if (!picture_.isNull())
        painter.drawImage(offset, picture_);
    if (!pressed_ && shape_.isEmpty())
        return;
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    bool dragging = pressed_ && !panning_ && (mouseAt_ - pressAt_).manhattanLength() > kClickSlop;
    if (dragging && navigation_ == Navigation::HostTool && toolKind_ == ovhost::ToolKind::Drag)
        painter.drawLine(pressAt_, mouseAt_);
    if (!shape_.isEmpty()) {
        QPolygonF line(shape_);
        // The pointer is added as a last vertex for the painting only, so the next segment follows
        // the mouse.
        line << QPointF(mouseAt_);
        painter.drawPolyline(line);
    }
}

void MapView::resizeEvent(QResizeEvent *) {
    if (hasGeometry_)
        transform_ = MapTransform(transform_.Geometry(), width(), height());
    // Drawn again from the next refresh on; until then the old picture stays.
    Refresh(false);
}

void MapView::mousePressEvent(QMouseEvent *event) {
    emit Activated(window_);
    pressAt_ = mouseAt_ = event->position().toPoint();
    if (event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && navigation_ == Navigation::Pan)) {
        pressed_ = true;
        panning_ = true;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() == Qt::RightButton && !shape_.isEmpty()) {
        FinishShape();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    // Each press adds one vertex at the pixel's centre: a press on (10, 20) stores (10.5, 20.5).
    // The shape stays open over releases until FinishShape, Escape or a change of tool.
    if (navigation_ == Navigation::HostTool &&
        (toolKind_ == ovhost::ToolKind::Polyline || toolKind_ == ovhost::ToolKind::Region))
        shape_.push_back(QPointF(pressAt_) + QPointF(0.5, 0.5));
}

void MapView::mouseMoveEvent(QMouseEvent *event) {
    mouseAt_ = event->position().toPoint();
    if (pressed_ || !shape_.isEmpty())
        update();
    if (hasGeometry_)
        emit PointerMoved(window_, ToMap(QPointF(mouseAt_) + QPointF(0.5, 0.5)));
}

void MapView::mouseReleaseEvent(QMouseEvent *event) {
    // A press that finished a shape returned before setting pressed_, so its release ends here and
    // sends no event.
    if (!pressed_)
        return;
    pressed_ = false;
    QPoint at = event->position().toPoint();
    mouseAt_ = at;
    if (panning_) {
        panning_ = false;
        setCursor(navigation_ == Navigation::Pan ? Qt::OpenHandCursor : Qt::ArrowCursor);
        PanBy(at - pressAt_);
        return;
    }
    if (event->button() != Qt::LeftButton || !hasGeometry_)
        return;
    QPointF start = ToMap(QPointF(pressAt_) + QPointF(0.5, 0.5));
    QPointF end = ToMap(QPointF(at) + QPointF(0.5, 0.5));
    // Manhattan length adds both axes: 2 across and 1 down is 3, still a click; 2 and 2 is 4, a
    // drag.
    bool moved = (at - pressAt_).manhattanLength() > kClickSlop;
    switch (navigation_) {
    case Navigation::ZoomIn:
        ZoomAt(0.5, QPointF(pressAt_) + QPointF(0.5, 0.5));
        return;
    case Navigation::ZoomOut:
        ZoomAt(2.0, QPointF(pressAt_) + QPointF(0.5, 0.5));
        return;
    case Navigation::Pan:
        return;
    case Navigation::HostTool:
        break;
    }
    switch (toolKind_) {
    case ovhost::ToolKind::Click:
        emit ToolEvent(window_, 0, {start});
        break;
    case ovhost::ToolKind::Drag:
        // A drag that ends where it started is a click of a drag tool: the host's tool sees
        // the same point twice.
        emit ToolEvent(window_, 1, {start, moved ? end : start});
        break;
    case ovhost::ToolKind::Polyline:
    case ovhost::ToolKind::Region:
        update();
        break;
    }
}

void MapView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !shape_.isEmpty()) {
        FinishShape();
        return;
    }
    // Qt sends this event in place of the second press, so without the call a fast second click
    // would be lost.
    mousePressEvent(event);
}

void MapView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && !shape_.isEmpty()) {
        shape_.clear();
        update();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !shape_.isEmpty()) {
        FinishShape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MapView::wheelEvent(QWheelEvent *event) {
    double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || !hasGeometry_)
        return;
    // A factor below 1 zooms in: one notch of 120 gives 0.8, two give 0.64, and one notch back
    // gives 1.25, which undoes the first.
    ZoomAt(std::pow(0.8, steps), event->position());
}

void MapView::FinishShape() {
    bool region = toolKind_ == ovhost::ToolKind::Region;
    QVector<QPointF> points;
    for (const QPointF &p : shape_) {
        // A double click leaves the last vertex twice.
        QPointF m = ToMap(p);
        if (points.isEmpty() || points.back() != m)
            points.push_back(m);
    }
    shape_.clear();
    update();
    // Adjacent repeats are already gone, so these are real corners: a region needs three and a
    // polyline two. Anything shorter is dropped without a signal.
    if (points.size() >= (region ? 3 : 2))
        emit ToolEvent(window_, region ? 3 : 2, points);
}

void MapView::ZoomAt(double factor, const QPointF &pixel) {
    if (!hasGeometry_)
        return;
    QPointF p = ToMap(pixel);
    MapGeometry g = transform_.Geometry();
    std::string error;
    if (!session_.Zoom(window_, factor, &g, p.x(), p.y(), &error))
        emit Failed(QString::fromStdString(error));
    Refresh(true);
}

void MapView::PanBy(const QPoint &delta) {
    if (!hasGeometry_ || delta.isNull()) {
        update();
        return;
    }
    const MapGeometry &g = transform_.Geometry();
    double units = transform_.UnitsPerPixel();
    std::string error;
    // The centre moves against the drag. At 2 units per pixel, a drag of 100 right and 50 down
    // sets the centre 200 further west and 100 further north, as pixel y grows downwards. g refers
    // into transform_, which Refresh may replace, so it is used only before that call.
    if (!session_.SetCenter(window_, g.centerX - delta.x() * units, g.centerY + delta.y() * units,
                            &error))
        emit Failed(QString::fromStdString(error));
    Refresh(true);
}

} // namespace ovhostapp
