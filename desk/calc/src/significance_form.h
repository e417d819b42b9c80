// "Significance Analysis": the significance of each ticked grid on the principal components
// of the stack through ovfactor's ovGridSignificance, listed in "Significance Info". The
// host's macro program opens it with callSignificance.
#pragma once
#include <string>
#include <vector>

#include "grid_stack_form.h"
#include "ovforms/double_edit.h"

namespace ovdesk {

class TSignificance : public TGridStackForm {
public:
    explicit TSignificance(QWidget *owner);

    forms::TLabel *Label2;
    forms::TDoubleEdit *DoubleEdit1;

protected:
    void RunAnalysis() override;
};

// The result window: a read-only memo of the lines and "&Close".
class TSignificanceInfo : public forms::TForm {
public:
    explicit TSignificanceInfo(QWidget *owner);
    forms::TMemo *Memo1;
    forms::TButton *Button1;
};

// The lines the result window shows: the level with `decimals` decimals, then the names of
// the grids whose value came back above -1, in order.
std::vector<std::string> SignificanceLines(double level, int decimals,
                                           const std::vector<std::string> &gridNames,
                                           const std::vector<double> &values);

} // namespace ovdesk
