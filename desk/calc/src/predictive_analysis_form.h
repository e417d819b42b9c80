// "Predictive Analysis": the numeric grids of the Grid Manager in a sheet (use mark, name,
// user weight, and the grid itself in a hidden column), a teaching table of training regions
// with its class column, the weighting, and the output grid; OK classifies the ticked grids
// through ovaffinity's ovPotentialFunctionsGRD and opens and maps the classified grid. The
// host's macro program opens it with callPA.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovaffinity/ovaffinity.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/form.h"
#include "ovforms/spread.h"

namespace ovdesk {

class TPredictiveAnalysis : public forms::TForm {
public:
    explicit TPredictiveAnalysis(QWidget *owner);
    ~TPredictiveAnalysis() override;

    // Hides the weight and grid columns and lists every numeric grid: false when none is.
    bool ListGrids();
    // The teaching tables and their integer columns.
    void FillTables();

    forms::TvaSpread *vaSpread1;
    forms::TLabel *Label1, *Label2, *Label3;
    forms::TComboBox *ComboBox1, *ComboBox2;
    forms::TRadioGroup *RadioGroup1;
    forms::TEdit *Edit2;
    forms::TButton *BrowseOutputTable, *OkButton, *CancelButton;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

protected:
    void FormShow() override;

private:
    enum Column { kUse = 1, kName = 2, kWeight = 3, kGrid = 4 };
    GridHeader *RowGrid(int row) const;
    void ShowWeights(bool shown);
    void ComboBox1Change(forms::TObject *Sender);
    void RadioGroup1Click(forms::TObject *Sender);
    void BrowseClick(forms::TObject *Sender);
    void OkButtonClick(forms::TObject *Sender);
    void RunClassification();
    // Steps of OK that may keep the dialog open: false then.
    bool CommitTeachingTable(const std::string &table);
    bool ReadWeights(std::vector<double> *weights);
    int weightWidth_ = 70;
};

} // namespace ovdesk
