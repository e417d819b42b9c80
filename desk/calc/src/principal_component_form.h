// "Principal Components": the principal components of the ticked grids through ovfactor's
// ovPrincipalComponents into four tables named after the output ("_Eigen.tab",
// "_Weight.tab", the output, "_Cor.tab"); the correlation and eigen tables are browsed or
// dropped as the check boxes say, the weights and the variance browsed. The host's macro
// program opens it with callPC.
#pragma once
#include "grid_stack_form.h"
#include "ovforms/double_edit.h"

namespace ovdesk {

class TPrincipalComponent : public TGridStackForm {
public:
    explicit TPrincipalComponent(QWidget *owner);

    forms::TGroupBox *GroupBox1;
    forms::TLabel *Label2, *Label3, *Label4, *Label5;
    forms::TDoubleEdit *DoubleEdit1, *DoubleEdit2, *DoubleEdit3;
    forms::TCheckBox *CheckBox1, *CheckBox2;

protected:
    void FormShow() override;
    void RunAnalysis() override;
};

} // namespace ovdesk
