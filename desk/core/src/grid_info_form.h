// "Grid Info": the value of every grid of the Grid Manager at one map position, from a click
// of the Grid Info map tool (callGridInfo, tool 1120) or, with "Cursor &tracking", from the
// host's status bar while the pointer moves (TOVAuto). With "&Capture data" every position
// queried is also a row of a host table in a temporary file ("ovCapture", "qmCapture" in the
// Quillmere edition) with one column per grid active when the capture began; the user is
// asked whether to save it when the capture ends. One window lives in Desk().GridInfo; the
// Grid Manager frees it on 12034, posted when it closes.
#pragma once
#include <QTreeWidgetItem>

#include <memory>
#include <string>

#include "automation.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/form.h"
#include "ovforms/list_view.h"

namespace ovdesk {

// The columns of the result list.
enum GridInfoColumn { kGridNameColumn = 0, kValueColumn = 1, kUnitColumn = 2, kDescriptionColumn = 3 };

// The host stops calling a status-bar object (SetCallBack with the host itself).
void CancelStatusCallBack();

class TGridInfo : public forms::TForm {
public:
    explicit TGridInfo(QWidget *owner);
    ~TGridInfo() override;

    // Lists every grid's value at (x, y), given in the front map window's system, and
    // appends the capture row; the target of the status-bar object while tracking.
    void GridInfoAt(TOVAuto *Sender, double X, double Y);

    void CheckBoxCaptureClick(forms::TObject *Sender);
    void CheckBox1Click(forms::TObject *Sender);
    // A click on a column header: ascending, descending, unsorted on the same column.
    void ListView1ColumnClick(int column);
    // -1, 0 or 1 for two rows under the sort column and state.
    int ListView1Compare(QTreeWidgetItem *a, QTreeWidgetItem *b) const;

    // The host holds a table of the capture table's name.
    bool CaptureTableOpen() const;
    // A capture in progress ends (the user is offered to save its table), as when the list
    // of grids changes.
    void EndCapture();
    // The first row of that grid file name goes.
    void DeleteGridRow(const std::string &fileName);

    const std::string &CaptureTable() const { return captureTable_; }
    TOVAuto &Automation() { return automation_; }

    forms::TLabel *LocationLabel;
    forms::TCheckBox *CheckBoxCapture, *CheckBox1;
    forms::TListView *ListView1;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;
    int SortColumn = 0;
    int SortState = 0; // 0 none, 1 ascending, 2 descending

protected:
    void FormShow() override;
    void FormClose(forms::TCloseAction &action) override;

private:
    void SaveCaptureTable();
    void SortRows();
    void ShowSortPicture();

    TOVAuto automation_;
    std::string captureTable_;
};

} // namespace ovdesk
