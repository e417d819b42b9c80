// TPointDensity2: the density of the points of a mappable host table gridded by a circular
// search area around each node, the count of the points in it or the median of a column's
// values (ovsmooth's ovCustomEstimator with an in-radius search).
#pragma once
#include "smoothing_wizard.h"

namespace ovdesk {

class TPointDensity2 : public TSmoothingWizard {
public:
    explicit TPointDensity2(QWidget *owner);

    // The fixed unit list of the table page, in its order.
    static const char *const kUnits[20];

    forms::TDoubleEdit *SearchArea;
    forms::TLabel *SearchAreaUnitsLabel;

protected:
    void FormShow() override;
    void ProposeMethod() override;
    void Finish() override;
};

} // namespace ovdesk
