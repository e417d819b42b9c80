// "Correlation Matrix": the correlation table of the ticked grids through ovfactor's
// ovCorrelationGRD, opened and browsed in the host. The host's macro program opens it with
// callCorrelation.
#pragma once
#include "grid_stack_form.h"

namespace ovdesk {

class Tcorrelation : public TGridStackForm {
public:
    explicit Tcorrelation(QWidget *owner);

protected:
    void RunAnalysis() override;
};

} // namespace ovdesk
