// TSimplePointAgg: the points of a table closer than a distance merged into one point each,
// with the minimum, average, maximum, median, average of minimum and maximum or sum of their
// values, written by ovfacet as a new table of points. Two pages: the table, the technique.
#pragma once
#include "aggregation_table_page.h"
#include "ovforms/double_edit.h"

namespace ovdesk {

class TSimplePointAgg : public TAggregationForm {
public:
    enum Page { TablePage, TechniquePage };

    explicit TSimplePointAgg(QWidget *owner);

    forms::TRadioGroup *TechniqueGroup;
    forms::TDoubleEdit *DistanceEdit;
    forms::TEdit *FileEdit;
    forms::TButton *BrowseButton, *TechniqueBack, *FinishButton, *TechniqueCancel;

protected:
    void FormShow() override;

private:
    void GoTo(int page);
    void ProposeOutput();
    void TableNextClick();
    void FinishClick();
};

} // namespace ovdesk
