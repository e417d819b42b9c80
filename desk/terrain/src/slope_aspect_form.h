// "Slope and Aspect": a slope grid, an aspect grid or both from a numeric grid, through the
// spatial library's ovCalcSlopeAspectVarA, opened and mapped in the host (slope first). The
// Grid Manager's "Create &Slope && Aspect" opens it for the grid selected in its list.
#pragma once
#include <memory>
#include <string>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/form.h"

namespace ovdesk {

class TSlopeandAspect : public forms::TForm {
public:
    explicit TSlopeandAspect(QWidget *owner);
    ~TSlopeandAspect() override;

    // The grid chosen in the list; null when the list is empty.
    GridHeader *SelectedGrid() const;
    // The outputs asked for: 1 slope, 2 aspect, 3 both.
    int32_t Outputs() const;

    forms::TLabel *Label5;
    forms::TComboBox *ComboBox3;
    forms::TCheckBox *CheckBox2;
    forms::TGroupBox *GroupBox1;
    forms::TLabel *Label1, *Label3;
    forms::TEdit *Edit1, *Edit5;
    forms::TButton *Button2;
    forms::TCheckBox *CheckBox1;
    forms::TCheckBox *CheckBox3;
    forms::TGroupBox *GroupBox2;
    forms::TLabel *Label2, *Label4;
    forms::TEdit *Edit2, *Edit4;
    forms::TButton *Button1;
    forms::TRadioButton *RadioButton1, *RadioButton2;
    forms::TButton *Button3, *Button4;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

protected:
    void FormShow() override;

private:
    void Button1Click(forms::TObject *Sender);
    void Button2Click(forms::TObject *Sender);
    void Button3Click(forms::TObject *Sender);
    void CheckBox2Click(forms::TObject *Sender);
    void CheckBox3Click(forms::TObject *Sender);
    void ComboBox3Change(forms::TObject *Sender);
    // Descriptions and file names proposed for the chosen grid.
    void UpdateGrid();
};

// The Grid Manager's opener: the dialog for one use, shown modally.
void OpenSlopeAndAspect();

} // namespace ovdesk
