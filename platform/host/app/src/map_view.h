// A map window of the host on the screen: the host's renderer draws it at the view's size; the
// mouse feeds the host's tools (a click, a drag, a drawn polyline or region, in the window's
// own coordinates), pans and zooms, and tells the host where the pointer is.
//
// Tool events and pointer positions leave the view as queued signals: the host calls the
// system's exports for them, which may run dialogs and close this very window, so they run
// when the view's own event handler has returned.
#pragma once
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QVector>
#include <QWidget>

#include "host_session.h"
#include "map_transform.h"

namespace ovhostapp {

// What the left button does in a map view: the host's current tool, or the program's own
// navigation.
enum class Navigation { HostTool, Pan, ZoomIn, ZoomOut };

class MapView : public QWidget {
    Q_OBJECT
public:
    MapView(HostSession &session, int32_t window, QWidget *parent = nullptr);

    int32_t Window() const { return window_; }
    void SetNavigation(Navigation n);
    void SetToolKind(ovhost::ToolKind kind);

    // Draws again when what the window shows may have changed; force draws in any case.
    void Refresh(bool force);
    const QImage &Picture() const { return picture_; }
    const MapTransform &Transform() const { return transform_; }
    bool HasGeometry() const { return hasGeometry_; }

    // The point of the window's system under a pixel of the view.
    QPointF ToMap(const QPointF &pixel) const;
    QPointF ToPixel(const QPointF &map) const;

signals:
    // kind: 0 click, 1 drag, 2 polyline, 3 region; points in the window's coordinates.
    void ToolEvent(int32_t window, int kind, const QVector<QPointF> &points);
    void PointerMoved(int32_t window, const QPointF &map);
    void Activated(int32_t window);
    void Failed(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool ReadGeometry(bool force);
    void Draw();
    void ZoomAt(double factor, const QPointF &pixel);
    void PanBy(const QPoint &delta);
    void FinishShape();

    HostSession &session_;
    int32_t window_;
    Navigation navigation_ = Navigation::HostTool;
    ovhost::ToolKind toolKind_ = ovhost::ToolKind::Click;
    QImage picture_;
    MapTransform transform_;
    bool hasGeometry_ = false;
    std::string signature_;
    QSize drawnSize_;
    // Mouse gestures in progress.
    bool pressed_ = false;
    bool panning_ = false;
    QPoint pressAt_, mouseAt_;
    QVector<QPointF> shape_; // vertices of a polyline or region being drawn (pixels)
};

} // namespace ovhostapp
