// The grid query: `TGridSelect` turns a logical expression over cell conditions of open grids
// into a new grid, "true" where it holds and "false" elsewhere, through bvterra's
// ovGridQuery. Three pages switched by buttons: the conditions (rows joined by AND / OR,
// groups in brackets), the output (kind, true and false results, file) and the extents.
//
// Each row carries its logic codes: 10 + k for clause slot k, or for a group the codes of its
// members with their brackets (2, 3) and inner connectors (4 AND, 5 OR). A clause code is one
// byte, so slots run from 0 to 245; a further condition is refused.
#pragma once
#include <QAction>
#include <QMenu>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "bvterra/bvterra.h"
#include "ovforms/brv_bit_btn.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/list_view.h"
#include "select_condition_form.h"

namespace ovdesk {

class TGridSelect : public forms::TForm {
public:
    explicit TGridSelect(QWidget *owner);
    ~TGridSelect() override;

    // The logic codes of the rows with the outer brackets and the final 7.
    std::vector<uint16_t> LogicCodes() const;
    // Shows "Error: Brackets not paired!!" or "Error evaluating substring" and gives false;
    // true for a valid expression.
    bool VerifyLogic();
    int SlotCount() const { return int(slots_.size()); }
    const GridQueryClause &Clause(int slot) const { return slots_[slot].clause; }

    TSelectCondition *Condition() const { return condition_; }

    forms::TPageControl *PageControl1;
    forms::TTabSheet *ConditionsPage, *OutputPage, *ExtentsPage;
    // Conditions page.
    forms::TListView *GridsView, *ConditionsView;
    forms::TButton *NewBtn, *InsertBtn, *EditBtn, *RemoveBtn, *ClearBtn, *AndOrBtn, *BracketBtn,
        *ExtentsBtn1, *VerifyBtn, *NextBtn, *CancelBtn1;
    // Output page.
    forms::TRadioGroup *RadioGroup1;
    // Null until made: the radio buttons report their first state while the page is built.
    forms::TRadioButton *TrueValueRadio = nullptr, *TrueGridRadio = nullptr,
                        *TrueNullRadio = nullptr;
    forms::TRadioButton *FalseValueRadio = nullptr, *FalseGridRadio = nullptr,
                        *FalseNullRadio = nullptr;
    forms::TDoubleEdit *TrueValueEdit = nullptr, *FalseValueEdit = nullptr;
    forms::TEdit *TrueClassEdit = nullptr, *FalseClassEdit = nullptr;
    forms::TBRVBitBtn *BRVBitBtn1 = nullptr, *BRVBitBtn2 = nullptr;
    forms::TComboBox *TrueGridCombo = nullptr, *FalseGridCombo = nullptr;
    forms::TEdit *FileEdit;
    forms::TButton *BrowseBtn, *BackBtn, *ExtentsBtn2, *FinishBtn, *CancelBtn2;
    // Extents page.
    forms::TDoubleEdit *CellSizeEdit, *XMinEdit, *XMaxEdit, *YMinEdit, *YMaxEdit;
    forms::TPanel *ProjectionPanel, *DimensionsPanel, *FileSizePanel;
    forms::TCheckBox *TrimCheck;
    forms::TButton *ExtOkBtn, *ExtCancelBtn;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;
    // The pop-up menus of the two lists.
    QMenu *GridsMenu, *ConditionsMenu;
    QAction *NewClause1, *ChangetoOR1, *EditClause1, *InsertClause1, *RemoveClause1, *Clear1, *N2;

protected:
    void FormShow() override;
    void FormHide() override;
    void FormCloseQuery(bool &canClose) override;

private:
    struct Row {
        std::string text;
        std::string connector; // as shown; empty for the last row
        std::vector<uint8_t> codes;
    };
    struct Slot {
        bool used = false;
        GridQueryClause clause{};
        GridHeader *grid = nullptr;
    };
    struct Extents {
        double cellSize = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    };

    void BuildConditionsPage();
    void BuildOutputPage();
    void BuildExtentsPage();
    void BuildMenus();
    void ShowPage(forms::TTabSheet *page);
    void ShowRows(const std::vector<int> &selected);
    std::vector<int> SelectedRows() const;
    void FollowSelection();
    void FollowRows();
    void FollowSources();
    void FillSourceLists();
    GridHeader *GridOfId(int32_t gridId) const;
    std::string And() const;

    // Runs the condition editor for a new clause on the grid chosen in "Grids:"; false when
    // nothing is to be added. The grid, text and clause come back in the out-arguments.
    bool AskCondition(GridHeader *start, bool listHasRows, Slot &slot, std::string &text);
    bool CoordSysAccepted(const GridHeader &grid);
    void TakeInGrid(const GridHeader &grid, bool first);
    int FreeSlot();
    // The one grid chosen in the grid list and a free clause slot; false after the message
    // when either is missing.
    bool ChosenGridAndSlot(GridHeader **grid, int *slot);
    void ShowExtents();
    void ShowDimensions(int columns, int rows);

    void New1Click(forms::TObject *Sender);
    void InsertClause1Click(forms::TObject *Sender);
    void EditClause1Click(forms::TObject *Sender);
    void RemoveClause1Click(forms::TObject *Sender);
    void Clear1Click(forms::TObject *Sender);
    void N2Click(forms::TObject *Sender);
    void ChangetoOR1Click(forms::TObject *Sender);
    void Button5Click(forms::TObject *Sender);
    void NextClick(forms::TObject *Sender);
    void ExtentsClick(forms::TObject *Sender);
    void ExtOkClick(forms::TObject *Sender);
    void ExtCancelClick(forms::TObject *Sender);
    void RadioGroup1Click(forms::TObject *Sender);
    void BRVBitBtn1Click(forms::TObject *Sender);
    void Button16Click(forms::TObject *Sender);
    void CellSizeVerify(double newValue, bool &accept);

    TSelectCondition *condition_;
    std::vector<Row> rows_;
    std::vector<Slot> slots_;
    std::vector<GridHeader *> trueSources_, falseSources_;
    std::string referenceCoordSys_;
    forms::TColor trueColour_ = 0x0000FF, falseColour_ = 0xFF0000;
    Extents extents_, saved_;
    forms::TTabSheet *returnPage_ = nullptr;
    bool following_ = false;
};

// The Grid Manager's "Grid &Query": the dialog made, shown modally and freed.
void OpenGridSelect();

} // namespace ovdesk
