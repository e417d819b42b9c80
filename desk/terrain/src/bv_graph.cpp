/*
 * Draws one of three plots on a TPESGraph: a histogram, a cross section through several grids, or
 * a visibility profile. The source data and labels must be set before PlotData, which picks the
 * plotter, refills the legend and redraws. The plotters turn the source into subsets of points and
 * record which grid and axis each subset belongs to. Samples without data become placeholder
 * points in the background colour, a rule that recolouring from the legend repeats. Menu captions
 * keep their English text as a property, from which they are translated anew whenever the popup
 * opens.
 */
#include "bv_graph.h"

#include <QAbstractItemDelegate>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "graph_pages.h"
#include "ovforms/dialogs.h"

namespace ovdesk {
namespace {

// Samples at or below this count as no data. The graph's own placeholder, -1e36, lies below it
// too.
constexpr double kNullBelow = -1e35;

const QColor kSubsetColours[16] = {
    {255, 0, 0},   {0, 255, 0},     {0, 128, 0},     {0, 0, 255},     {128, 0, 0}, {255, 0, 255},
    {128, 128, 0}, {0, 0, 128},     {0, 128, 128},   {128, 0, 128},   {128, 128, 128},
    {192, 192, 192}, {255, 0, 255}, {0, 255, 255},   {227, 227, 227}, {0, 128, 128}};

// The codes are those of UnitName. Code 7, Meters, has no case of its own and takes the default of
// 1, as does a code that is no distance, whose values then pass unchanged.
double MetersPerUnit(int code) {
    switch (code) {
    case 0: return 1609.344;
    case 1: return 1000;
    case 2: return 0.0254;
    case 3: return 0.3048;
    case 4: return 0.9144;
    case 5: return 0.001;
    case 6: return 0.01;
    case 8: return 1200.0 / 3937.0;
    case 9: return 1852;
    case 30: return 0.201168;
    case 31: return 20.1168;
    case 32: return 5.0292;
    default: return 1;
    }
}

// Swatch in the subset's colour to x = 20, the label from x = 22.
class LegendDelegate : public QAbstractItemDelegate {
public:
    explicit LegendDelegate(TBvGraph *graph) : QAbstractItemDelegate(graph), graph_(graph) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight
                                                                     : QPalette::Base));
        // FillLegend adds one row for each subset in order, so the row number is the subset
        // number.
        const int subset = index.row();
        // The width is measured back from x = 20, so the right edge stays there wherever the row
        // begins. One pixel is left free above and below: a row of 16 gives a swatch of 14.
        QRect swatch(option.rect.left(), option.rect.top() + 1, 20 - option.rect.left(),
                     option.rect.height() - 2);
        painter->fillRect(swatch, graph_->SubsetColor(subset));
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {120, 16};
    }

private:
    TBvGraph *graph_;
};

} // namespace

// Cross sections may share an axis between any two units accepted here, because their values can
// be converted through metres. The ranges must agree with MetersPerUnit and UnitName.
bool IsDistanceUnit(int code) {
    return (code >= 0 && code < 10) || (code >= 30 && code <= 32);
}

double MetersFromUnit(int code, double value) {
    return value * MetersPerUnit(code);
}

// Inverse of MetersFromUnit. Two kilometres are 2000 metres, which for code 3, feet, gives 2000 /
// 0.3048, about 6561.7.
double UnitFromMeters(int code, double value) {
    return value * (1.0 / MetersPerUnit(code));
}

TBvGraph::TBvGraph(QWidget *parent, const QString &name) : TPESGraph(parent, name) {
    MainTitle = "Brivane Graph Component";
    DeskColor = palette().color(QPalette::Button);
    TextColor = Qt::black;
    FontSize = forms::fsLarge;
    GraphBackColor = Qt::black;
    SetGridLineControl(forms::glBoth);
    SubTitle.clear();
    XAxisLabel.clear();
    SetYAxisLabel({});
    SetPoints(0);
    ShadowColor = DeskColor;
    AllowZooming = true;
    GraphForeColor = QColor(128, 128, 128);
    NullDataValueX = -1.0;
    NullDataValue = -1e36;
    // The count is raised to 16 so that every subset can be given its colour and line type, then
    // lowered to 1. PlotCrossSection and PlotProfile set no subset colours and read the ones
    // stored here.
    SetSubsets(16);
    for (int s = 0; s < 16; ++s) {
        SetSubsetColor(s, kSubsetColours[s]);
        SetSubsetLineType(s, 0);
    }
    SetSubsets(1);
    pages_ = new TfrmDlgPages(this);
    Menu = pages_->PopupMenu1;
    PopupMenu = Menu;
}

TBvGraph::~TBvGraph() {
    delete pages_;
}

QString TBvGraph::Tr(const QString &english) const {
    // Until the pages form exists there is nothing to translate with, and the English text is
    // returned as it is.
    return pages_ ? pages_->Tr(english) : english;
}

// Walks the menu and its submenus with a list of menus still to visit. The source is the stored
// English caption and not the visible text, so a translated text is never translated again.
// Entries without that property are left alone.
void TBvGraph::RetranslateMenu() {
    std::vector<QMenu *> menus = {Menu};
    while (!menus.empty()) {
        QMenu *menu = menus.back();
        menus.pop_back();
        for (QAction *action : menu->actions()) {
            const QVariant caption = action->property("caption");
            if (caption.isValid())
                action->setText(Tr(caption.toString()));
            if (action->menu())
                menus.push_back(action->menu());
        }
    }
}

void TBvGraph::ShowPopup(const QPoint &screenPoint) {
    RetranslateMenu();
    TPESGraph::ShowPopup(screenPoint);
}

// Finds an entry by its data, its English caption or its visible text, one submenu deep, and gives
// null when there is none. SetEntryCaption leaves the data alone, so an entry whose data is "Hide
// Legend" is still found once it reads "Show Legend".
QAction *TBvGraph::MenuEntry(const QString &caption) const {
    auto names = [&caption](const QAction *action) {
        return action->data().toString() == caption ||
               action->property("caption").toString() == caption || action->text() == caption;
    };
    for (QAction *action : Menu->actions()) {
        if (names(action))
            return action;
        if (QMenu *sub = action->menu())
            for (QAction *inner : sub->actions())
                if (names(inner))
                    return inner;
    }
    return nullptr;
}

// A slot outside the array is ignored here and reads as an empty text in Label. Slots go by grid,
// not by subset.
void TBvGraph::SetLabel(int slot, const QString &label) {
    if (slot >= 0 && slot < int(labels_.size()))
        labels_[size_t(slot)] = label;
}

QString TBvGraph::Label(int slot) const {
    return slot >= 0 && slot < int(labels_.size()) ? labels_[size_t(slot)] : QString();
}

QString TBvGraph::UnitName(int code) const {
    static const char *const distances[] = {"Miles", "Kilometers", "Inches", "Feet", "Yards",
                                            "Millimeters", "Centimeters", "Meters",
                                            "US Survey Feet", "Nautical Miles"};
    static const char *const surveyed[] = {"Links", "Chains", "Rods"};
    static const char *const signal[] = {"dB", "dBm", "dBW", "dB uVolts / meter", "Radians"};
    const char *name = "Unknown";
    if (code >= 0 && code < 10)
        name = distances[code];
    else if (code >= 30 && code <= 32)
        name = surveyed[code - 30];
    else if (code == 64)
        name = "Degrees";
    else if (code == 65)
        name = "User Defined";
    else if (code >= 128 && code <= 132)
        name = signal[code - 128];
    return Tr(QString::fromLatin1(name));
}

// Missing data returns before anything is changed, so the earlier plot stays. A profile of zero
// samples is accepted and gives an empty plot.
void TBvGraph::PlotData(uint8_t kind) {
    switch (kind) {
    case 0:
        if (!histogram_ || !histogram_->bins)
            return;
        PlotHistogram();
        break;
    case 1:
        if (!crossSection_ || crossSection_->grids.empty())
            return;
        PlotCrossSection();
        break;
    case 2:
        if (!profile_ || profileCount_ < 0)
            return;
        PlotProfile();
        break;
    default:
        return;
    }
    // A cross section moves the working axis about, so it is set back to 0 before the legend and
    // the redraw.
    SetWorkingAxis(0);
    FillLegend();
    Redraw();
    update();
}

void TBvGraph::PlotHistogram() {
    const GridHistogram &h = *histogram_;
    const QColor yellow(255, 255, 0);
    SetSubsets(1);
    SetSubsetColor(0, yellow);
    plotKind_ = 1;
    const int bins = int(h.binCount);
    SetPoints(bins);
    // The bins are spread so that the first stands at zMin and the last at zMax: five bins from 0
    // to 10 stand at 0, 2.5, 5, 7.5 and 10. A single bin would divide by zero and is handled
    // apart.
    for (int i = 0; i < bins; ++i) {
        // One bin stands at zmin.
        double x = bins > 1 ? h.zMin + (h.zMax - h.zMin) * i / (bins - 1) : h.zMin;
        SetXData(0, i, x);
        SetYData(0, i, double(h.bins[i]));
        SetPointColor(0, i, yellow);
    }
    SetMultiAxesSubsets({});
    SetMultiAxesProportions({1.0});
    ManualScaleControlX = forms::scAuto;
    SetWorkingAxis(0);
    SetManualScaleControlY(forms::scAuto);
    XAxisLabel = Tr("Node Value");
    SetYAxisLabel(Tr("Frequency"));
    SetSubsetLabel(0, labels_[0]);
    SetSubsetMethod(0, forms::pmStick);
    LastAxis = 0;
    Axes[0] = GraphAxis{65, 0, Tr("Frequency"), ManualMinY(), ManualMaxY()};
    SubsetAxis = {0};
    SubsetOrder = {0};
}

// Works in three passes: give each grid an axis, order the subsets by axis, then write the points.
// A subset number k and a grid number g are therefore different things, linked by SubsetOrder[k].
void TBvGraph::PlotCrossSection() {
    const CrossSectionSet &set = *crossSection_;
    const int grids = int(set.grids.size());
    plotKind_ = 2;
    SetSubsets(grids);
    int points = 0;
    // All subsets have the same number of points, so the longest grid sets it and the shorter ones
    // are filled up with null points.
    for (const CrossSectionGrid &g : set.grids)
        points = std::max(points, int(g.sampleCount));
    SetPoints(points);
    // An earlier plot may have used more axes than this one, so all of them are reset. The loop
    // ends on the last axis, which is why axis 0 is selected again after it.
    for (int a = 0; a < kMostAxes; ++a) {
        SetWorkingAxis(a);
        SetManualScaleControlY(forms::scAuto);
        SetYAxisLabel({});
    }
    SetWorkingAxis(0);

    // Takes its limits from the manual scale of the working axis, so that axis has to be selected
    // before the call. The sample loop then moves the limits with min and max.
    auto startAxis = [&](int a, const CrossSectionGrid &g) {
        Axes[size_t(a)] = GraphAxis{g.zUnitCode, g.unitsCode, QString::fromStdString(g.zUnitText),
                                    ManualMaxY(), ManualMinY()};
    };
    std::vector<int> gridAxis(size_t(grids), 0);
    startAxis(0, set.grids[0]);
    LastAxis = 0;
    SetYAxisLabel(QString::fromStdString(set.grids[0].zUnitText).left(48));
    XAxisLabel = QString::fromStdString(set.xUnitName).left(48);
    SetManualScaleControlY(forms::scManualMinMax);
    for (int i = 1; i < grids; ++i) {
        const CrossSectionGrid &g = set.grids[size_t(i)];
        int found = -1;
        // Two distance units share an axis even when they differ, since the samples are converted
        // later. Other units must match in both the z unit and the coordinate unit code.
        for (int a = 0; a <= LastAxis && found < 0; ++a) {
            const GraphAxis &axis = Axes[size_t(a)];
            if ((IsDistanceUnit(axis.unitCode) && IsDistanceUnit(g.zUnitCode)) ||
                (axis.unitCode == g.zUnitCode && axis.coordUnitCode == g.unitsCode))
                found = a;
        }
        if (found < 0 && LastAxis < kMostAxes - 1) {
            found = ++LastAxis;
            SetWorkingAxis(found);
            startAxis(found, g);
            SetManualScaleControlY(forms::scManualMinMax);
            SetYAxisLabel(QString::fromStdString(g.zUnitText).left(47));
        } else if (found < 0) {
            // When all axes are taken, a grid that matches none of them is drawn on axis 0.
            found = 0;
        }
        gridAxis[size_t(i)] = found;
    }
    // Subsets ordered by axis.
    SubsetOrder.clear();
    // Grids in feet, degrees and metres get axes 0, 1 and 0. The order becomes 0, 2, 1 with axes
    // 0, 0, 1 and counts of 2 and 1, so the subsets of one axis stand next to each other as the
    // counts require.
    SubsetAxis.clear();
    std::vector<int> counts;
    for (int a = 0; a <= LastAxis; ++a) {
        int count = 0;
        for (int g = 0; g < grids; ++g)
            if (gridAxis[size_t(g)] == a) {
                SubsetOrder.push_back(g);
                SubsetAxis.push_back(a);
                ++count;
            }
        counts.push_back(count);
    }
    // With a single axis the list stays empty, as in the other two plots.
    SetMultiAxesSubsets(LastAxis > 0 ? counts : std::vector<int>{});
    SetMultiAxesProportions(std::vector<double>(size_t(LastAxis + 1), 1.0 / 6.0));

    const QColor back = GraphBackColor;
    for (int k = 0; k < grids; ++k) {
        const int g = SubsetOrder[size_t(k)];
        const CrossSectionGrid &grid = set.grids[size_t(g)];
        GraphAxis &axis = Axes[size_t(SubsetAxis[size_t(k)])];
        // The label follows the grid and the colour below follows the subset. The set may hold no
        // more grids than labels_ has slots.
        SetSubsetLabel(k, labels_[size_t(g)].left(48));
        const QColor colour = SubsetColor(k);
        bool previousNull = false;
        for (int j = 0; j < points; ++j) {
            // Past the end of a short grid, or without samples, the point becomes a null. It must
            // not reach the limits below, where -1e36 would swamp the axis range.
            if (j >= grid.sampleCount || !grid.samples) {
                SetXData(k, j, NullDataValueX);
                SetYData(k, j, NullDataValue);
                SetPointColor(k, j, back);
                previousNull = true;
                continue;
            }
            const double x = j * set.spacing;
            double v = grid.samples[j].value;
            if (x <= kNullBelow || v <= kNullBelow) {
                SetXData(k, j, NullDataValueX);
                SetYData(k, j, NullDataValue);
                SetPointColor(k, j, back);
                previousNull = true;
                continue;
            }
            // Axis limits and points are both in the unit of the grid that started the axis, so
            // the value is converted before it is compared. Equal units skip the detour through
            // metres and its rounding.
            if (IsDistanceUnit(axis.unitCode) && axis.unitCode != grid.zUnitCode)
                v = UnitFromMeters(axis.unitCode, MetersFromUnit(grid.zUnitCode, v));
            SetXData(k, j, x);
            SetYData(k, j, v);
            axis.minY = std::min(axis.minY, v);
            axis.maxY = std::max(axis.maxY, v);
            // The first real point after a gap is also painted in the background colour, so that
            // the stroke from the placeholder to it does not show.
            SetPointColor(k, j, previousNull ? back : colour);
            previousNull = false;
        }
    }
    Redraw();
    for (int a = 0; a <= LastAxis; ++a) {
        SetWorkingAxis(a);
        ManualScaleControlX = forms::scAuto;
        // The limits are written while manual scaling is on, and only then does the axis go back
        // to automatic scaling.
        SetManualScaleControlY(forms::scManualMinMax);
        SetManualMinY(Axes[size_t(a)].minY);
        SetManualMaxY(Axes[size_t(a)].maxY);
        SetManualScaleControlY(forms::scAuto);
    }
    SetWorkingAxis(0);
}

// Both subsets take their x from the same distance and share axis 0. The samples are read through
// profile_ at this moment, so it must still point to profileCount_ of them.
void TBvGraph::PlotProfile() {
    plotKind_ = 3;
    SetSubsets(2);
    SetPoints(profileCount_);
    for (int i = 0; i < profileCount_; ++i) {
        const VisibilityProfileSample &p = profile_[i];
        for (int s = 0; s < 2; ++s) {
            SetXData(s, i, p.distance);
            SetPointColor(s, i, SubsetColor(s));
        }
        SetYData(0, i, p.relativeElevation);
        SetYData(1, i, p.relativeViewableElevation);
    }
    SetMultiAxesSubsets({});
    SetMultiAxesProportions({1.0});
    ManualScaleControlX = forms::scAuto;
    SetWorkingAxis(0);
    SetManualScaleControlY(forms::scAuto);
    SetSubsetLabel(0, Tr("Relative Elevation"));
    SetSubsetLabel(1, Tr("Relative Viewable Elevation"));
    LastAxis = 0;
    Axes[0] = GraphAxis{65, 0, Tr("Elevation"), ManualMinY(), ManualMaxY()};
    SubsetAxis = {0, 0};
    SubsetOrder = {0, 1};
}

// A null list detaches the legend; the methods that use it check for that.
void TBvGraph::AttachLegend(forms::TListBox *list, QWidget *splitter) {
    legend_ = list;
    legendSplitter_ = splitter;
    if (!list)
        return;
    // A Qt view does not take ownership of its delegate. The graph is its parent and deletes it.
    list->setItemDelegate(new LegendDelegate(this));
    // Holds because the delegate answers the same size for every row.
    list->setUniformItemSizes(true);
    list->OnDblClick = [this](forms::TObject *) { LegendDoubleClick(); };
}

void TBvGraph::AttachData(QWidget *data, QWidget *splitter) {
    data_ = data;
    dataSplitter_ = splitter;
}

void TBvGraph::FillLegend() {
    if (!legend_)
        return;
    legend_->Clear();
    for (int s = 0; s < Subsets(); ++s)
        legend_->AddItem(SubsetLabel(s));
}

void TBvGraph::ShowLegend(bool on) {
    if (!legend_)
        return;
    legend_->setVisible(on);
    if (legendSplitter_)
        legendSplitter_->setVisible(on);
    if (QAction *entry = MenuEntry("Hide Legend"))
        SetEntryCaption(entry, on ? "Hide Legend" : "Show Legend");
}

void TBvGraph::ShowGraphData(bool on) {
    if (!data_)
        return;
    data_->setVisible(on);
    if (dataSplitter_)
        dataSplitter_->setVisible(on);
    if (QAction *entry = MenuEntry("Hide Graph Data"))
        SetEntryCaption(entry, on ? "Hide Graph Data" : "Show Graph Data");
}

void TBvGraph::SetEntryCaption(QAction *entry, const char *english) {
    entry->setProperty("caption", QString::fromLatin1(english));
    entry->setText(Tr(QString::fromLatin1(english)));
}

// Points carry colours of their own, so a new subset colour has to be written to each one. Null
// points and the first point after a null stay in the background colour, as in PlotCrossSection.
void TBvGraph::RedoPointColor(int subset, const QColor &colour) {
    bool afterNull = false;
    for (int p = 0; p < Points(); ++p) {
        // Compared as float because -1e36 has no exact form: a value that had been through single
        // precision would no longer equal the double.
        const bool null = float(YData(subset, p)) == float(NullDataValue);
        SetPointColor(subset, p, null || afterNull ? GraphBackColor : colour);
        afterNull = null;
    }
}

void TBvGraph::Refresh() {
    Redraw();
    update();
    // The swatches ask the graph for their colour while painting, and no list item has changed, so
    // the list would not repaint by itself.
    if (legend_)
        legend_->viewport()->update();
}

void TBvGraph::LegendDoubleClick() {
    const int subset = legend_ ? legend_->ItemIndex() : -1;
    // Covers a missing legend and no selected row, both below 0, and a row beyond the present
    // subsets.
    if (subset < 0 || subset >= Subsets())
        return;
    forms::TColorDialog &dialog = *pages_->ColorDialog1;
    // The user's custom colours are loaded into an emptied list and stored only after OK, so a
    // cancelled dialog changes nothing.
    dialog.CustomColors.clear();
    forms::LoadCustomColours(dialog);
    dialog.Color = forms::FromQColor(SubsetColor(subset));
    if (!dialog.Execute())
        return;
    forms::StoreCustomColours(dialog);
    const QColor colour = forms::ToQColor(dialog.Color);
    SetSubsetColor(subset, colour);
    RedoPointColor(subset, colour);
    Refresh();
}

void TBvGraph::MenuClick(QAction *entry) {
    if (!entry)
        return;
    // An entry without a tag reads as 0 and opens the pages dialog; tag 2 and unknown tags do
    // nothing.
    switch (entry->property("tag").toInt()) {
    case 0:
        pages_->ShowModal();
        break;
    case 1:
        Print(true);
        break;
    case 3:
        // Zooming is switched off only while the zoom is undone, and is on afterwards whatever it
        // was before.
        AllowZooming = false;
        UndoZoom();
        AllowZooming = true;
        break;
    case 4:
        TPESGraph::ShowMaximized();
        break;
    case 5:
        // Qt also calls a widget invisible when its parent is hidden, so the toggle then asks for
        // it to be shown.
        if (legend_)
            ShowLegend(!legend_->isVisible());
        break;
    case 6:
        if (data_)
            ShowGraphData(!data_->isVisible());
        break;
    case 7:
        ExportBitmap();
        break;
    case 8:
        ExportPicture();
        break;
    case 9:
        ExportData();
        break;
    default:
        break;
    }
}

} // namespace ovdesk
