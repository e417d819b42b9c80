// What the four grid-stack dialogs share: the check list of the numeric grids (all ticked,
// the first selected), the output table row with its Browse button, OK and Cancel, the
// ticked grids with the union of their extents, the one run of ovfactor per OK and the
// export frame that opens a dialog only when a numeric grid is listed.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovfactor/ovfactor.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/form.h"

namespace ovdesk {

class TGridStackForm : public forms::TForm {
public:
    // withOutput: the "File &name:" row and its Browse button (all but significance).
    TGridStackForm(QWidget *owner, const QString &name, const QString &caption, int height,
                   bool withOutput, const std::string &defaultTable);
    ~TGridStackForm() override;

    // Fills the list with the numeric grids, ticks them and selects the first; false (the
    // list empty) when none is listed.
    bool ListGrids();
    int ListedCount() const { return CheckNListBox1->Count(); }

    forms::TLabel *Label1;
    forms::TCheckNListBox *CheckNListBox1;
    forms::TLabel *FileLabel = nullptr;
    forms::TEdit *FileEdit = nullptr;
    forms::TButton *BrowseButton = nullptr;
    forms::TButton *OkButton, *CancelButton;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

protected:
    // The y at which the dialog's own controls start, below the list.
    int ParametersTop() const { return parametersTop_; }
    // The y of the output row, near the bottom.
    int OutputTop() const;

    // The output name through CheckOutputFileName, put back into the edit; false (the dialog
    // stays) when it was refused.
    bool CheckedOutput(std::string *name);
    // The ticked grids in list order.
    std::vector<GridHeader *> TickedGrids();
    // The smallest xmin and ymin, the largest xmax and ymax of the grids.
    static ExtentRect UnionRect(const std::vector<GridHeader *> &grids);
    // The dialog's own work on OK; it sets the modal result to close.
    virtual void RunAnalysis() = 0;

    // ShowProgress("Analysing Grids"), the call through RunLibraryCall, the progress hidden:
    // the result (also in LastResultCode).
    static uint32_t RunFactorCall(const std::function<int32_t()> &call);
    // "Open Table" with the file name as the host's literal.
    static void OpenTable(const std::string &tab);

private:
    void OkButtonClick(forms::TObject *Sender);
    void BrowseButtonClick(forms::TObject *Sender);
    int parametersTop_ = 0;
    std::string defaultTable_;
};

// An export's body: the dialog made, shown modally when a numeric grid is listed, else "No
// Open Numeric Grids."; any failure shown as "Error in <tool> Tool: <reason>".
void RunGridStackExport(const std::string &toolName,
                        const std::function<std::unique_ptr<TGridStackForm>()> &make);

} // namespace ovdesk
