// "Grid Splicer": open grids of one kind and coordinate system joined into one new grid
// through the spatial library's ovAreGridsJoinable and ovSpliceGrids, in the order of the
// process list, stamped or merged by a statistic. The Grid Manager's "&Splicer" opens it.
#pragma once
#include <memory>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovforms/brv_bit_btn.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/form.h"

namespace ovdesk {

class TGridSplicerForm : public forms::TForm {
public:
    explicit TGridSplicerForm(QWidget *owner);
    ~TGridSplicerForm() override;

    GridHeader *StartGrid() const;
    // The process list's grids in list order.
    std::vector<GridHeader *> ProcessGrids();
    // The code ovSpliceGrids is given for the mode and statistic chosen.
    int32_t MethodCode() const;
    // A drop of the process list's entry source at position target (Count() past the end):
    // the entry moves there; the first entry neither moves nor is passed.
    void ProcessDrop(int source, int target);

    forms::TLabel *Label1;
    forms::TComboBox *ComboBox1; // begin splicing with
    forms::TLabel *Label2;
    forms::TPanel *Panel1; // the start grid's coordinate system
    forms::TLabel *Label3;
    forms::TListBox *ListBox1;                             // spliceable grids
    forms::TButton *Button3, *Button4, *Button5, *Button6; // add, add all, remove, remove all
    forms::TLabel *Label4;
    forms::TListBox *ListBox2;                  // the process list
    forms::TBRVBitBtn *BRVBitBtn1, *BRVBitBtn2; // stamp, merge
    forms::TComboBox *ComboBox2;                // merge statistic
    forms::TLabel *Label5;                      // the note on overlapping areas
    forms::TLabel *Label6;
    forms::TEdit *Edit1;
    forms::TButton *Button7, *Button1, *Button2; // browse, OK, cancel
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

protected:
    void FormShow() override;

private:
    void ComboBox1Change(forms::TObject *Sender);
    void ComboBox2Change(forms::TObject *Sender);
    void BRVBitBtn1Click(forms::TObject *Sender);
    void BRVBitBtn2Click(forms::TObject *Sender);
    void AddClick(forms::TObject *Sender);
    void AddAllClick(forms::TObject *Sender);
    void RemoveClick(forms::TObject *Sender);
    void RemoveAllClick(forms::TObject *Sender);
    void Button7Click(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void ResetProcessList();
    void AppendToProcess(int spliceableIndex);
    void ShowMergeNote();
    bool stamp_ = false;
};

void OpenGridSplicer();

} // namespace ovdesk
