#include "bv_graph.h"

namespace ovdesk {

TBvGraph::TBvGraph(QWidget *parent, const QString &name) : TPESGraph(parent, name) {
    MainTitle = "Brivane Graph Component";
    GraphBackColor = Qt::black;
    GraphForeColor = QColor(128, 128, 128);
    TextColor = Qt::black;
    GridLinesX = GridLinesY = true;
    Menu = new QMenu(this);
    for (const char *entry : {"Customize Graph...", "Print", "Export", "Undo Zoom", "Maximize",
                              "Hide Legend", "Hide Graph Data"})
        Menu->addAction(QString::fromUtf8(entry));
    QObject::connect(MenuEntry("Undo Zoom"), &QAction::triggered, this, [this] { UndoZoom(); });
    PopupMenu = Menu;
}

QAction *TBvGraph::MenuEntry(const QString &caption) const {
    for (QAction *action : Menu->actions())
        if (action->text() == caption)
            return action;
    return nullptr;
}

void TBvGraph::SetLabel(int slot, const QString &label) {
    if (slot >= 0 && slot < int(labels_.size()))
        labels_[size_t(slot)] = label;
}

QString TBvGraph::Label(int slot) const {
    return slot >= 0 && slot < int(labels_.size()) ? labels_[size_t(slot)] : QString();
}

void TBvGraph::PlotData(uint8_t kind) {
    // The cross-section and profile kinds come with the tools that make their data.
    if (kind != 0 || !histogram_ || !histogram_->bins)
        return;
    const GridHistogram &h = *histogram_;
    const QColor yellow(255, 255, 0);
    SetSubsets(1);
    SetSubsetColor(0, yellow);
    plotKind_ = 1;
    int bins = int(h.binCount);
    SetPoints(bins);
    for (int i = 0; i < bins; ++i) {
        double x = bins > 1 ? h.zMin + (h.zMax - h.zMin) * i / (bins - 1) : h.zMin;
        SetXData(0, i, x);
        SetYData(0, i, double(h.bins[i]));
        SetPointColor(0, i, yellow);
    }
    SetMultiAxesSubsets({});
    ManualScaleControlX = forms::scAuto;
    SetWorkingAxis(0);
    SetManualScaleControlY(forms::scAuto);
    XAxisLabel = "Node Value";
    SetYAxisLabel("Frequency");
    SetSubsetLabel(0, labels_[0]);
    SetSubsetMethod(0, forms::pmStick);
    Redraw();
}

} // namespace ovdesk
