// The classified grid filter dialog `TGridFilter` ("&Classified Grid Filter" of the Grid
// Manager): an open classified grid, the largest spot to remove and the neighbour rule go to
// ClassSieve's ovClassSieve; the filtered grid opens in the host.
#pragma once
#include <memory>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TGridFilter : public forms::TForm {
public:
    explicit TGridFilter(QWidget *owner);
    ~TGridFilter() override;

    forms::TLabel *Label1, *Label2, *Label3, *Label4, *Label7;
    forms::TComboBox *ComboBox1;
    forms::TDoubleEdit *DoubleEdit1, *DoubleEdit2;
    forms::TCheckBox *CheckBox1;
    forms::TEdit *Edit1;
    forms::TButton *Button8, *Button5, *Button6;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

    // The grid chosen in ComboBox1 (the Grid Manager's record; not owned).
    GridHeader *Grid() const { return grid_; }

    void ComboBox1Change(forms::TObject *Sender);
    void CheckBox1Click(forms::TObject *Sender);
    void Button5Click(forms::TObject *Sender);

protected:
    void FormShow() override;

private:
    void ChooseGrid(GridHeader *grid);
    void Button8Click(forms::TObject *Sender);
    GridHeader *grid_ = nullptr;
};

// The Grid Manager's opener: the dialog shown modally and freed.
void OpenGridFilter();

} // namespace ovdesk
