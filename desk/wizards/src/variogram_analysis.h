// TpointVariogramAnalysis: the table and column whose semi-variogram the variogram display
// shows in look-only form ("&Close" instead of "OK" and "Cancel").
#pragma once
#include <memory>
#include <string>

#include "ovforms/controls.h"
#include "ovforms/form.h"

namespace ovdesk {

class TVariogramDisplay;

class TpointVariogramAnalysis : public forms::TForm {
public:
    explicit TpointVariogramAnalysis(QWidget *owner);
    // Frees the display and deletes the run's point file.
    ~TpointVariogramAnalysis() override;

    forms::TListBox *TableList, *ColumnList;
    forms::TCheckBox *IgnoreZeroCheck;
    forms::TButton *OkButton, *CancelButton;

    // The run's point file and its display, made by OK.
    std::string PointFileName;
    std::unique_ptr<TVariogramDisplay> Display;

    void ListTables();
    void ListColumns();

protected:
    void FormShow() override;

private:
    void OkClick();
};

// The dialog, shown only when it lists a table, then the display of its run.
void RunVariogramAnalysis();

} // namespace ovdesk
