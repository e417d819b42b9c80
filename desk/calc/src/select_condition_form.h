// `TSelectCondition` ("Select Condition"): the clause editor of the grid query. The query
// dialog fills its grid list, chooses the grid (SetGrid), and after OK reads the condition
// text, the operator and the value or class now chosen.
#pragma once
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TSelectCondition : public forms::TForm {
public:
    explicit TSelectCondition(QWidget *owner);

    // The grids of the list, in the order the query dialog lists them.
    void SetGrids(const std::vector<GridHeader *> &grids);
    // Chooses the grid: numeric grids start at their z minimum within [z minimum, z maximum],
    // classified grids list their classes with the first chosen.
    void SetGrid(GridHeader *grid);
    // The editor as a clause has it: operator code 0 to 7, value or class number.
    void ShowClause(GridHeader *grid, int operatorCode, double value);

    GridHeader *Grid() const { return grid_; }
    int Mode() const { return mode_; } // 1 numeric, 2 classified
    // After OK: the row text, the operator as shown, its code and the value or class number.
    const std::string &ConditionText() const { return conditionText_; }
    const std::string &OperatorText() const { return operatorText_; }
    int OperatorCode() const;
    double ClauseValue();

    forms::TLabel *GridLabel, *OperatorLabel, *ValueLabel, *ZMinLabel, *ZMaxLabel;
    forms::TComboBox *GridCombo, *OperatorCombo, *ClassCombo;
    forms::TDoubleEdit *ValueEdit;
    forms::TPanel *ZMinPanel, *ZMaxPanel;
    forms::TButton *OKBtn, *CancelBtn;

protected:
    void FormShow() override;

private:
    void GridComboChange(forms::TObject *Sender);
    void OperatorComboChange(forms::TObject *Sender);
    void OKBtnClick(forms::TObject *Sender);
    void FillOperators();
    void FollowOperator();

    std::vector<GridHeader *> grids_;
    GridHeader *grid_ = nullptr;
    int mode_ = 1;
    std::vector<int> classNumbers_; // the hidden list beside the class names
    std::string conditionText_, operatorText_;
};

// The operator texts in code order: "=", "!=", "<", ">", "<=", ">=", "Any Value", "Null Value".
extern const char *const kQueryOperators[8];

} // namespace ovdesk
