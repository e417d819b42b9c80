// "Group Analysis": the correlation matrix of the ticked grids ("<output>_Matrix.tab"), then
// the groups of grids correlated at the similarity or more through ovfactor's ovGroupGRD;
// the matrix is browsed or dropped as the check box says, the groups browsed. The host's
// macro program opens it with callGrouper.
#pragma once
#include "grid_stack_form.h"
#include "ovforms/double_edit.h"

namespace ovdesk {

class Tgrouper : public TGridStackForm {
public:
    explicit Tgrouper(QWidget *owner);

    forms::TLabel *Label2;
    forms::TDoubleEdit *DoubleEdit1;
    forms::TCheckBox *CheckBox1;

protected:
    void RunAnalysis() override;
};

} // namespace ovdesk
