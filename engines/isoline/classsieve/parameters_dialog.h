// Dialog 1001 "GRC Filtering Parameters ": the largest spot and the uniformity level of the
// macro programs' parameter record. Each edit is checked against its range at OK, with the
// dialog framework's standard message; a refused value keeps the dialog open.
#pragma once
#include "ovforms/controls.h"
#include "ovforms/property_sheet.h"

#include "classsieve/classsieve.h"

namespace classsieve {

class CFilterParametersDlg : public forms::CDialog {
public:
    CFilterParametersDlg(QWidget *owner, const FilterParameters &initial);
    forms::TEdit *m_Area;            // 1000
    forms::TEdit *m_Uniformity;      // 1002
    forms::TButton *m_OK, *m_Cancel; // IDOK, IDCANCEL

    // The values accepted at OK.
    FilterParameters Result() const { return result_; }

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    FilterParameters result_;
};

} // namespace classsieve
