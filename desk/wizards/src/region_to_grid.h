// TRegiontoGrid: the regions of a mappable base table rasterised into a new grid, each cell
// taking the value of a column of the region that covers it: numeric for a numeric column,
// classified for a character column (bvterra's ovRegionToGridVarA).
#pragma once
#include <string>

#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TRegiontoGrid : public forms::TForm {
public:
    explicit TRegiontoGrid(QWidget *owner);
    ~TRegiontoGrid() override;

    // The mappable base tables; the number listed.
    int ListTables();
    // The chosen table's extents, cell size proposal, columns and unit controls.
    void TableChosen();

    double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    // Set by a typed or browsed output name: the name is no longer proposed.
    bool UserName = false;

    forms::TComboBox *TableCombo, *ColumnCombo, *UnitCombo;
    forms::TDoubleEdit *CellSize;
    forms::TLabel *CellUnitsLabel, *UnitLabel, *CustomUnitLabel;
    forms::TPanel *DimensionsPanel, *FileSizePanel;
    forms::TEdit *DescriptionEdit, *CustomUnitEdit, *FileEdit;
    forms::TButton *BrowseButton, *OkButton, *CancelButton;
    forms::TSaveDialog *SaveDialog1;

protected:
    void FormShow() override;

private:
    forms::TNotifyEvent Guarded(void (TRegiontoGrid::*handler)(forms::TObject *));
    std::string Table() const;
    void ReadExtents();
    void ListColumns();
    void ProposeOutput();
    void EnableUnitsByColumn();
    void TableChange(forms::TObject *);
    void ColumnChange(forms::TObject *);
    void UnitChange(forms::TObject *);
    void FileEnter(forms::TObject *);
    void FileExit(forms::TObject *);
    void FileChange(forms::TObject *);
    void BrowseClick(forms::TObject *);
    void OkClick(forms::TObject *);
    void CancelClick(forms::TObject *);

    std::string enteredName_;
};

} // namespace ovdesk
