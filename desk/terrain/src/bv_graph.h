// The graph of grid data: here the histogram of a numeric grid (plot kind 0), drawn by the
// forms layer's x/y graph. The owner attaches the data and the subset labels, then plots.
#pragma once
#include <QMenu>
#include <QString>

#include <array>

#include "bvcells/grid_records.h"
#include "ovforms/graph.h"

namespace ovdesk {

class TBvGraph : public forms::TPESGraph {
public:
    TBvGraph(QWidget *parent, const QString &name);

    void AttachHistogram(const GridHistogram *histogram) { histogram_ = histogram; }
    void SetLabel(int slot, const QString &label);
    QString Label(int slot) const;
    // 0: the attached histogram as sticks over the z range.
    void PlotData(uint8_t kind);
    // The kind shown: 1 histogram, 0 before the first plot.
    int PlotKind() const { return plotKind_; }

    QString ExportFolder;
    // "Customize Graph...", "Print", "Export", "Undo Zoom", "Maximize", "Hide Legend",
    // "Hide Graph Data".
    QMenu *Menu;
    QAction *MenuEntry(const QString &caption) const;

private:
    const GridHistogram *histogram_ = nullptr;
    std::array<QString, 256> labels_;
    int plotKind_ = 0;
};

} // namespace ovdesk
