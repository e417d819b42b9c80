// TKernelSmoothing: the points of a host table smoothed by one of six kernels into a density
// grid, with a variance and a bias grid beside it when asked for (ovsmooth's ovKernelSmooth).
#pragma once
#include "smoothing_wizard.h"

namespace ovdesk {

class TKernelSmoothing : public TSmoothingWizard {
public:
    explicit TKernelSmoothing(QWidget *owner);

    // The extra grids ovsmooth writes beside the output "<name>.tab": "<name>_Variance.tab"
    // and "<name>_Bias.tab".
    static std::string VarianceName(const std::string &output);
    static std::string BiasName(const std::string &output);

    forms::TComboBox *KernelCombo;
    forms::TRadioGroup *SolutionGroup;
    forms::TLabel *SearchRadiusLabel, *MinPointsLabel, *ClosestLabel;
    forms::TDoubleEdit *SearchRadius, *MinPoints, *Closest, *AdaptiveExponent;
    forms::TCheckBox *VarianceCheck, *BiasCheck;

protected:
    void FormShow() override;
    void ProposeMethod() override;
    void Finish() override;
    void BackHelp() override;
    void ExtentsClosedHelp() override;

private:
    void SolutionClick(forms::TObject *);
};

} // namespace ovdesk
