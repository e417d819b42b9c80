// "Resizer": a copy of an open grid at another cell size through the spatial library's
// ovResizeGrid, opened and mapped in the host. The Grid Manager's "Resi&zer" opens it for
// the grid selected in its list.
#pragma once
#include <memory>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TResizerForm : public forms::TForm {
public:
    explicit TResizerForm(QWidget *owner);
    ~TResizerForm() override;

    // The grid chosen in the list; null when the list is empty.
    GridHeader *SelectedGrid() const;

    forms::TLabel *Label1;
    forms::TComboBox *ComboBox1;
    forms::TLabel *Label2;
    forms::TPanel *Panel6;
    forms::TLabel *Label6;
    forms::TLabel *Label3;
    forms::TDoubleEdit *DoubleEdit1;
    forms::TLabel *Label7;
    forms::TLabel *Label4;
    forms::TPanel *Panel3;
    forms::TLabel *Label5;
    forms::TPanel *Panel2;
    forms::TLabel *Label8;
    forms::TEdit *Edit3;
    forms::TButton *Button4, *Button6, *Button7;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

protected:
    void FormShow() override;

private:
    void ComboBox1Change(forms::TObject *Sender);
    void DoubleEdit1VerifyValue(forms::TObject *Sender, double oldValue, double newValue,
                                bool &accept);
    void Button4Click(forms::TObject *Sender);
    void Button6Click(forms::TObject *Sender);
    void ShowLattice(int64_t columns, int64_t rows);
};

// The Grid Manager's opener: the dialog for one use, shown modally.
void OpenResizer();

} // namespace ovdesk
