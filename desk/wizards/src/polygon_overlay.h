// TpolygonOverlay: a numeric column of one region table (the data table) apportioned over the
// regions of another (the table to update) by the cells they share, written into an existing
// floating-point column of the update table or a new one (ovcensus's ovPolygonOverlay); on
// request with a table of the data regions too small or thin for the cell size
// (ovPolygonsException), which "&Advise" counts alone.
#pragma once
#include <cstdint>
#include <string>

#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

// The overlay's progress callback: the gauge follows, one waiting input event of the
// progress window is taken (its Cancel works), the tray tip stays; 0 once Cancel was asked.
int32_t OverlayProgress(int32_t percent);

class TpolygonOverlay : public forms::TForm {
public:
    explicit TpolygonOverlay(QWidget *owner);

    // The tables that can be updated: mappable base and linked tables, which have a file of
    // their own. The number listed.
    int ListUpdateTables();
    // The update table's extents, cell size, units and columns of type 8.
    void UpdateTableChosen();
    // The data lists by FillTableList: 0 filled, 1 no table, 2 none listed, 3 no column.
    int32_t FillDataLists();
    // The units of the data table's system beside the cell size.
    void ShowDataUnits();

    double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    std::string DataCoordSys;

    forms::TComboBox *DataTableCombo, *DataColumnCombo, *UpdateTableCombo, *ExistingColumnCombo;
    forms::TRadioButton *ExistingButton, *NewButton;
    forms::TEdit *NewColumnEdit;
    forms::TDoubleEdit *CellSize;
    forms::TLabel *UnitsLabel;
    forms::TCheckBox *ProblemCheck;
    forms::TButton *AdviseButton, *OkButton, *CancelButton;

private:
    forms::TNotifyEvent Guarded(void (TpolygonOverlay::*handler)(forms::TObject *));
    void ShowUnits(const std::string &coordSys);
    void ApplyColumnChoice();
    void DataTableChange(forms::TObject *);
    void DataColumnChange(forms::TObject *);
    void UpdateTableChange(forms::TObject *);
    void ColumnChoiceClick(forms::TObject *);
    void AdviseClick(forms::TObject *);
    void OkClick(forms::TObject *);
    void CancelClick(forms::TObject *);
    // The steps of "OK" after the names are checked; false keeps the dialog open.
    bool RunOverlay(const std::string &newName);
};

} // namespace ovdesk
