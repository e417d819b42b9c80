/*
 * Shows two edit fields filled from a record and takes the typed values back. The constructor lays
 * out the controls and copies the caller's record into result_, OnInitDialog displays that copy,
 * and OnOK parses both fields and stores them only when both pass. Until then result_ keeps the
 * initial values, so Result() returns those after a cancelled dialog.
 */
#include "parameters_dialog.h"

#include "ovwin/message_box.h"

#include <QString>

#include <cmath>

namespace classsieve {

namespace {

void Refuse(QWidget *owner, forms::TEdit *edit, const QString &text) {
    win::MessageBox(owner, text.toStdString(), "", win::MB_OK | win::MB_ICONWARNING);
    edit->setFocus();
    edit->selectAll();
}

} // namespace

CFilterParametersDlg::CFilterParametersDlg(QWidget *owner, const FilterParameters &initial)
    : CDialog(owner, "GrcFilteringParameters"), result_(initial) {
    SetCaption("GRC Filtering Parameters ");
    SetClientSize(240, 96);
    auto *areaLabel = new forms::TLabel(this, "AreaLabel", "Area (in grid cells)");
    areaLabel->setGeometry(8, 12, 140, 16);
    m_Area = new forms::TEdit(this, "m_Area");
    m_Area->setGeometry(156, 8, 76, 22);
    auto *uniformityLabel =
        new forms::TLabel(this, "UniformityLabel", "Level of Uniformity (in %)");
    uniformityLabel->setGeometry(8, 40, 140, 16);
    m_Uniformity = new forms::TEdit(this, "m_Uniformity");
    m_Uniformity->setGeometry(156, 36, 76, 22);
    m_OK = new forms::TButton(this, "IDOK", "OK");
    m_OK->setGeometry(84, 66, 72, 24);
    m_OK->SetDefault(true);
    m_Cancel = new forms::TButton(this, "IDCANCEL", "Cancel");
    m_Cancel->setGeometry(160, 66, 72, 24);
    BindOkCancel(m_OK, m_Cancel);
}

void CFilterParametersDlg::OnInitDialog() {
    m_Area->SetText(QString::number(result_.areaCells));
    // Fifteen significant digits show a stored 0.1 as 0.1, without the binary tail that seventeen
    // would bring out.
    m_Uniformity->SetText(QString::number(result_.uniformityPercent, 'g', 15));
}

void CFilterParametersDlg::OnOK() {
    bool whole = false;
    const qlonglong area = m_Area->Text().trimmed().toLongLong(&whole);
    // Parsing into 64 bits lets an entry such as 3000000000 reach this range check and be refused
    // instead of wrapping; whatever passes fits int32_t.
    if (!whole || area < 1 || area > 1000000) {
        Refuse(this, m_Area, "Please enter an integer between 1 and 1000000.");
        return;
    }
    bool number = false;
    const double uniformity = m_Uniformity->Text().trimmed().toDouble(&number);
    // NaN fails both range comparisons, so only the isfinite test refuses it.
    if (!number || !std::isfinite(uniformity) || uniformity < 0 || uniformity > 100) {
        Refuse(this, m_Uniformity, "Please enter a number between 0 and 100.");
        return;
    }
    result_.areaCells = static_cast<int32_t>(area);
    result_.uniformityPercent = uniformity;
    EndDialog(forms::IDOK_RESULT);
}

} // namespace classsieve
