// The classified-to-numeric converter (callGRCtoGRD): dialog 102 "Classified to Numeric Grid
// Converter" gives every class of an open classified grid a value and a colour and runs
// ovReclassGRCtoGRD; dialog 4000 "Table Values for Classes" takes the values from a column of
// a host table. The host is reached only through the automation object received.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/property_sheet.h"
#include "ovforms/spread.h"
#include "ovhost/automation.h"

namespace isoline {

// Runs statements (dispatch id 0x6001000B) and evaluates expressions to text (0x6001000C)
// on the host's automation object; a failure is shown and gives an empty text.
class HostDispatch {
public:
    explicit HostDispatch(ovhost::AutomationObject *host) : host_(host) {}
    bool Run(const std::string &statement);
    std::string Eval(const std::string &expression);

private:
    void Report(int32_t result, const std::string &description);
    ovhost::AutomationObject *host_;
};

class CTableValuesDlg : public forms::CDialog {
public:
    CTableValuesDlg(QWidget *owner, HostDispatch &host, const std::vector<std::string> &tables);
    forms::TListBox *m_Tables;       // 4005
    forms::TComboBox *m_ClassCol;    // 4009
    forms::TComboBox *m_ValueCol;    // 4006
    forms::TButton *m_OK, *m_Cancel; // 4010, 2
    std::string Table, ClassColumn, ValueColumn;

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    void TableChanged();
    HostDispatch &host_;
    std::vector<std::string> tables_;
};

class CGrcToGrdDlg : public forms::CDialog {
public:
    CGrcToGrdDlg(QWidget *owner, HostDispatch &host);
    forms::TComboBox *m_Grids;       // 4002
    forms::TButton *m_SetFromTable;  // 4004
    forms::TvaSpread *m_Sheet;       // 1000
    forms::TEdit *m_FileName;        // 4008
    forms::TButton *m_Browse;        // 4007
    forms::TButton *m_OK, *m_Cancel; // 1003, 2

    // The sheet for a grid; false (with the message) when its dictionary cannot fill it.
    bool FillSheet(GridHeader *grid);
    // The values by class index and the colour ramp of the sheet.
    void Collect(std::vector<float> &values, std::vector<ColourInflection> &ramp) const;
    void SetFromTable();

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    GridHeader *Chosen() const;
    void CellEvent(int col, int row);
    void Browse();
    HostDispatch &host_;
    std::map<std::string, uint16_t> classes_;
};

} // namespace isoline
