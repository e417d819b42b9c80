// The graph of grid data over the forms layer's x/y graph: the histogram of a numeric grid
// (plot kind 0), the cross section of grids along a line (1) and the elevation profile of a
// point-to-point solution (2). The owner attaches the data and the subset labels, then plots.
// Distance values of one axis are converted into that axis's unit; up to six stacked axes.
// Each graph owns its customisation dialog, which also holds its popup menu, save dialog,
// colour dialog and dictionary ("Dictionary2", English and Japanese: every caption, axis
// title and file filter the graph shows is looked up in it by its English text).
#pragma once
#include <QMenu>
#include <QString>

#include <array>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "bvterra/bvterra.h"
#include "ovforms/controls.h"
#include "ovforms/graph.h"

namespace ovdesk {

class TfrmDlgPages;

// One grid of a cross section: its units and the samples the spatial library returned.
struct CrossSectionGrid {
    uint8_t zUnitCode = 0;
    std::string zUnitText;
    int16_t unitsCode = 0;
    std::string unitsName;
    int32_t sampleCount = 0;
    XSectionSample *samples = nullptr;
};

// A cross section in memory; the samples belong to whoever built it.
struct CrossSectionSet {
    uint8_t xUnitCode = 7;
    std::string xUnitName;
    std::vector<CrossSectionGrid> grids;
    double spacing = 0;
};

// One Y axis of the graph: the unit of its values and the range the values took.
struct GraphAxis {
    uint8_t unitCode = 65;
    int16_t coordUnitCode = 0;
    QString title;
    double minY = 0, maxY = 0;
};

constexpr int kMostAxes = 6;
// Units that are lengths: below 10, or 30 to 32.
bool IsDistanceUnit(int code);
double MetersFromUnit(int code, double value);
double UnitFromMeters(int code, double value);

class TBvGraph : public forms::TPESGraph {
public:
    TBvGraph(QWidget *parent, const QString &name);
    ~TBvGraph() override;

    void AttachHistogram(const GridHistogram *histogram) { histogram_ = histogram; }
    void AttachCrossSection(const CrossSectionSet *set) { crossSection_ = set; }
    void AttachProfile(const VisibilityProfileSample *points, int count) {
        profile_ = points;
        profileCount_ = count;
    }
    void SetLabel(int slot, const QString &label);
    QString Label(int slot) const;
    // 0 histogram, 1 cross section, 2 profile.
    void PlotData(uint8_t kind);
    // The kind shown: 1 histogram, 2 cross section, 3 profile, 0 before the first plot.
    int PlotKind() const { return plotKind_; }

    // The legend list (owner-drawn swatches, a double-click recolours its subset) and the
    // controls shown and hidden with it and with the data table.
    void AttachLegend(forms::TListBox *list, QWidget *splitter = nullptr);
    void AttachData(QWidget *data, QWidget *splitter = nullptr);
    void ShowLegend(bool on);
    void ShowGraphData(bool on);
    forms::TListBox *Legend() const { return legend_; }
    // Refills the legend from the subset labels in subset order.
    void FillLegend();

    // The popup entry's action, by its tag (0 to 9).
    void MenuClick(QAction *entry);
    // "Text File": the data as comma-separated text through the save dialog.
    void ExportData();
    void ExportBitmap();
    void ExportPicture();
    // The texts of the files the exports write, for a chosen path (the dialog-free part).
    std::string DataFileText() const;
    // False after the refusal message (an existing table of that name) or a failed write.
    bool WriteBitmapAndTab(const QString &path);

    // Unit names through the graph's dictionary.
    QString UnitName(int code) const;
    // An English text in ovdesk's language through the graph's dictionary.
    QString Tr(const QString &english) const;
    // The popup entries in ovdesk's language now (also before every popup).
    void RetranslateMenu();
    void ShowPopup(const QPoint &screenPoint) override;

    std::array<GraphAxis, kMostAxes> Axes;
    int LastAxis = 0;
    // Subset k: its axis and the grid (or series) it shows.
    std::vector<int> SubsetAxis, SubsetOrder;

    QString ExportFolder;
    QMenu *Menu;
    // A popup entry by its original or current English caption, or by its shown text.
    QAction *MenuEntry(const QString &caption) const;
    TfrmDlgPages *Pages() const { return pages_; }
    // Recolours a subset's points: nulls and the point after each in the background colour.
    void RedoPointColor(int subset, const QColor &colour);
    // Redraws and repaints the legend.
    void Refresh();

private:
    void PlotHistogram();
    void PlotCrossSection();
    void PlotProfile();
    void LegendDoubleClick();
    void SetEntryCaption(QAction *entry, const char *english);

    const GridHistogram *histogram_ = nullptr;
    const CrossSectionSet *crossSection_ = nullptr;
    const VisibilityProfileSample *profile_ = nullptr;
    int profileCount_ = 0;
    std::array<QString, 256> labels_;
    int plotKind_ = 0;
    forms::TListBox *legend_ = nullptr;
    QWidget *legendSplitter_ = nullptr, *data_ = nullptr, *dataSplitter_ = nullptr;
    TfrmDlgPages *pages_ = nullptr;
};

} // namespace ovdesk
