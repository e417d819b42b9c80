// TComplexPointAgg: the points of a table that lie close together aggregated by forward
// stepping, cluster density or square cells into a new table of points with the chosen
// statistics, and on request a table of aggregation regions and one of standard-deviation
// ellipses, all written by ovblend. Three pages: the table, the coincident points, the
// technique.
#pragma once
#include <cstdint>

#include "aggregation_table_page.h"
#include "ovblend/ovblend.h"
#include "ovforms/double_edit.h"

namespace ovdesk {

class TComplexPointAgg : public TAggregationForm {
public:
    enum Page { TablePage, CoincidentPage, TechniquePage };
    static constexpr int kStatisticCount = 10;

    explicit TComplexPointAgg(QWidget *owner);

    // The record "&Finish" hands ovblend, from the pages as they stand.
    ComplexAggregationParams Params(const std::string &aggregationFile) const;

    forms::TCheckBox *NoCoincidentCheck;
    forms::TRadioGroup *AveragingGroup;
    forms::TLabel *CoincidentDistanceLabel;
    forms::TDoubleEdit *CoincidentDistanceEdit;
    forms::TButton *CoincidentBack, *CoincidentNext, *CoincidentCancel;
    forms::TRadioGroup *TechniqueGroup;
    forms::TDoubleEdit *AggregationDistanceEdit;
    forms::TCheckBox *StatisticChecks[kStatisticCount];
    forms::TCheckBox *RegionsCheck, *EllipseCheck;
    forms::TEdit *FileEdit;
    forms::TButton *BrowseButton, *TechniqueBack, *FinishButton, *TechniqueCancel;

protected:
    void FormShow() override;

private:
    void GoTo(int page);
    void ProposeOutput(bool keepWithoutColumn);
    void TableNextClick();
    void NoCoincidentClick();
    void TechniqueClick();
    // The warning when an aggregation distance reaches past a tenth of the larger extent.
    void WarnOfLongDistance(double distance) const;
    void FinishClick();
    // The result tables of base ("…/pts_Agg"): the points, regions and ellipses.
    static void DeleteResults(const std::string &base);
};

} // namespace ovdesk
