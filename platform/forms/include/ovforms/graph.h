// Graphs over Qt Charts, in the terms the graphs of the system are written in: a graph holds
// subsets (data series) of a common number of points; each point has an x and a y value and
// a colour; each subset has a label, a colour and a plotting method.
//
// TPESGraph is the scientific x/y graph: its subsets are grouped, in order, onto up to six
// stacked Y axes (bands) that share the X axis, each band with its own label, scale and
// share of the height. A y value equal to NullDataValue (or an x equal to NullDataValueX)
// leaves a gap in its line. TPEPGraph is the polar graph: x is the angle in degrees
// (0 east, counter-clockwise) and y the radius.
//
// Setting data does not draw; Redraw rebuilds the picture from the data. Texts are shown as
// given: an owner with a dictionary of its own translates them before setting them.
#pragma once
#include "ovforms/vcl.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QMenu;
class QChart;
class QChartView;
class QVBoxLayout;

namespace forms {

// The ten ways of drawing a subset. The best-fit line (least squares), the best-fit curve (a
// least-squares cubic) and the spline (natural cubic through the points) are computed here.
enum TPlottingMethod {
    pmLine,
    pmPoint,
    pmPointsPlusLine,
    pmStick,
    pmPointsPlusBestFitLine,
    pmPointsPlusBestFitCurve,
    pmPointsPlusSpline,
    pmSpline,
    pmArea,
    pmBar
};
// Line types in the kit's order: thin solid, dashed, dot, dash dot, dash dot dot, medium
// solid, thick solid.
constexpr int kLineTypeCount = 7;
// Point types in the kit's order: plus, cross, circle, solid circle, square, solid square,
// diamond, solid diamond, up triangle, solid up triangle, down triangle, solid down triangle.
constexpr int kPointTypeCount = 12;
enum TFontSize { fsLarge, fsMedium, fsSmall };
// Grid lines: both, Y axis only, X axis only, none.
enum TGridLineControl { glBoth, glYAxis, glXAxis, glNone };
enum TViewingStyle { vsColor, vsMonochrome, vsMonochromeSymbols };
enum TScaleControl { scAuto, scManualMinMax };

// The data both graph kinds share.
class OVFORMS_API TGraphData {
public:
    int Subsets() const { return subsets_; }
    void SetSubsets(int count);
    int Points() const { return points_; }
    void SetPoints(int count);
    double XData(int subset, int point) const;
    void SetXData(int subset, int point, double value);
    double YData(int subset, int point) const;
    void SetYData(int subset, int point, double value);
    // A point without a colour of its own takes its subset's.
    QColor PointColor(int subset, int point) const;
    void SetPointColor(int subset, int point, const QColor &colour);
    QString SubsetLabel(int subset) const;
    void SetSubsetLabel(int subset, const QString &label);
    QColor SubsetColor(int subset) const;
    void SetSubsetColor(int subset, const QColor &colour);
    TPlottingMethod SubsetMethod(int subset) const;
    void SetSubsetMethod(int subset, TPlottingMethod method);
    int SubsetLineType(int subset) const;
    void SetSubsetLineType(int subset, int type);
    int SubsetPointType(int subset) const;
    void SetSubsetPointType(int subset, int type);

    TPlottingMethod PlottingMethod = pmLine;
    double NullDataValue = -1e36;
    double NullDataValueX = -1.0;
    // The polar graph's x is an angle, which any value may be.
    bool XCanBeNull = true;
    bool IsNull(int subset, int point) const;

private:
    size_t At(int subset, int point) const {
        return size_t(subset) * size_t(points_) + size_t(point);
    }
    bool Valid(int subset, int point) const {
        return subset >= 0 && subset < subsets_ && point >= 0 && point < points_;
    }
    void Resize(int subsets, int points);
    int subsets_ = 1, points_ = 0;
    std::vector<double> x_, y_;
    std::vector<QColor> pointColours_;
    std::vector<QString> labels_;
    std::vector<QColor> colours_;
    std::vector<int> methods_; // -1: the graph's PlottingMethod
    std::vector<int> lineTypes_, pointTypes_;
};

// The look and the popup menu both graph kinds share.
class OVFORMS_API TGraphBase : public QWidget, public TGraphData {
    Q_OBJECT
public:
    TGraphBase(QWidget *parent, const QString &name);

    QString MainTitle, SubTitle;
    QColor GraphBackColor = Qt::black;
    QColor GraphForeColor = QColor(128, 128, 128);
    QColor DeskColor;
    QColor TextColor = Qt::black;
    QColor ShadowColor;
    bool Monochrome = false;
    TViewingStyle ViewingStyle() const { return viewingStyle_; }
    // Monochrome follows: the two monochrome styles draw in black and white.
    void SetViewingStyle(TViewingStyle style);
    TFontSize FontSize = fsLarge;

    virtual void Redraw() = 0;
    // The graph drawn into a picture of the given size (the graph keeps its own size).
    QImage Render(const QSize &size);
    // A Windows bitmap of the picture; false when it cannot be written.
    bool SaveBitmap(const QString &path, const QSize &size);
    // The picture as a scalable vector file of the given extent; false when not written.
    bool SaveSvg(const QString &path, const QSize &extent);
    // The picture on the default printer, without a dialog; false when nothing printed.
    bool Print(bool landscape);
    // The picture alone in a maximised window of its own (closed by the user).
    void ShowMaximized();

    // The owner's popup menu, opened (through the modal driver) on the release of the right
    // button over the graph at the pointer and on Shift+F10 at the graph's centre, after
    // OnPopup let the owner enable and disable its entries.
    QMenu *PopupMenu = nullptr;
    TNotifyEvent OnPopup;
    // A graph that keeps its own menu texts sets them up here before calling this one.
    virtual void ShowPopup(const QPoint &screenPoint);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QColor Shown(const QColor &colour) const;
    int TitlePointSize() const;

private:
    TViewingStyle viewingStyle_ = vsColor;
};

class OVFORMS_API TPESGraph : public TGraphBase {
    Q_OBJECT
public:
    TPESGraph(QWidget *parent, const QString &name);

    QString XAxisLabel;
    TScaleControl ManualScaleControlX = scAuto;
    double ManualMinX = 0, ManualMaxX = 0;
    bool GridLinesX = true, GridLinesY = true;
    TGridLineControl GridLineControl() const;
    void SetGridLineControl(TGridLineControl control);
    bool AllowZooming = true;
    int AxisDecimals = -1; // digits of the axis labels; -1 lets the axis choose

    // Subsets per axis, in order (empty: one axis with every subset), and each axis's share
    // of the height.
    void SetMultiAxesSubsets(const std::vector<int> &counts);
    const std::vector<int> &MultiAxesSubsets() const { return axesSubsets_; }
    void SetMultiAxesProportions(const std::vector<double> &shares);
    int AxisCount() const;
    // The axis that the Y settings below apply to.
    int WorkingAxis() const { return working_; }
    void SetWorkingAxis(int axis);
    QString YAxisLabel() const;
    void SetYAxisLabel(const QString &label);
    TScaleControl ManualScaleControlY() const;
    void SetManualScaleControlY(TScaleControl control);
    double ManualMinY() const;
    void SetManualMinY(double value);
    double ManualMaxY() const;
    void SetManualMaxY(double value);
    // The axis a subset is drawn on.
    int AxisOfSubset(int subset) const;

    void Redraw() override;
    void UndoZoom();

    // The drawn picture, for whoever needs to look at it: one chart per axis, top first.
    int BandCount() const { return int(views_.size()); }
    QChart *Band(int axis) const;
    // The y range an axis shows after Redraw.
    std::pair<double, double> ShownYRange(int axis) const;

private:
    struct Axis {
        QString label;
        TScaleControl control = scAuto;
        double min = 0, max = 0;
    };
    Axis &WorkingAxisRecord();
    const Axis *AxisRecord(int axis) const;
    std::vector<int> axesSubsets_;
    std::vector<double> shares_;
    std::vector<Axis> axes_ = std::vector<Axis>(6);
    int working_ = 0;
    std::vector<QChartView *> views_;
    QVBoxLayout *layout_;
};

class OVFORMS_API TPEPGraph : public TGraphBase {
    Q_OBJECT
public:
    TPEPGraph(QWidget *parent, const QString &name);
    TScaleControl ManualScaleControlRadius = scAuto;
    double ManualMaxRadius = 0;
    void Redraw() override;
    QChart *Chart() const;

private:
    QChartView *view_;
};

} // namespace forms
