// "Cross Section": the open numeric grids sampled along a line or polyline of the host (the
// one just drawn with the cross-section map tool, 1121, or the one selected), shown as a
// graph with one series per grid, a table of sample distances and a legend. One window at a
// time lives in Desk().CrossSection; the Grid Manager frees it on 12044, posted when it
// closes. The sample buffers belong to the window until the next section or its closing.
#pragma once
#include <QSplitter>

#include <memory>
#include <vector>

#include "bv_graph.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/string_grid.h"

namespace ovdesk {

// Samples asked of the library per grid: its most, plus the end.
constexpr int32_t kCrossSectionBuffer = 64001;
constexpr size_t kMostCrossSectionGrids = 101;
constexpr int32_t kMostPolylineNodes = 32000;

class TCrossSection : public forms::TForm {
public:
    explicit TCrossSection(QWidget *owner);
    ~TCrossSection() override;

    // Samples every grid taken along the host's aPline and shows the window; false (nothing
    // shown) when no grid was kept.
    bool ComputeAndShow();

    TBvGraph *BvGraph1;
    forms::TListBox *ListBox1;
    forms::TAdvStringGrid *AdvStringGrid1;
    QSplitter *Splitter1, *Splitter2;
    const CrossSectionSet &Section() const { return set_; }

protected:
    void FormShow() override;
    void FormClose(forms::TCloseAction &action) override;

private:
    void FreeSamples();
    // The line's vertices in the system set last; empty after a refusal.
    std::vector<double> ReadVertices(bool *tooMany);
    void FillTable();

    CrossSectionSet set_;
    std::vector<std::unique_ptr<XSectionSample[]>> buffers_;
};

void CrossSectionFromSelection();

} // namespace ovdesk
