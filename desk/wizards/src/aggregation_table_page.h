// What the simple and complex point aggregation dialogs share: the table page (table,
// numeric column, ignore zero), the point file made from it only when one of them changed,
// and the data extents group filled from the point file's head.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/form.h"
#include "point_wizard.h"

namespace ovdesk {

class TAggregationForm : public forms::TForm {
public:
    // Deletes the point file.
    ~TAggregationForm() override;

    // The mappable tables of types "125", "Selection" first when asked and rows are
    // selected; the first chosen and its columns listed. The number of entries.
    int ListTables(bool withSelection);
    // The numeric columns of the chosen table, the first chosen.
    void ListColumns();

    bool TempTableUsed = false;
    std::string PointFileName;
    PointFileHead PointHeader;
    // How many point files this dialog made.
    int PointFilesMade = 0;

    int ActivePageIndex() const;

    forms::TPageControl *PageControl1;
    forms::TListBox *TableList, *ColumnList;
    forms::TCheckBox *IgnoreZeroCheck;
    forms::TButton *TableNext, *TableCancel;
    forms::TPanel *XMinPanel, *XMaxPanel, *YMinPanel, *YMaxPanel, *ZMinPanel, *ZMaxPanel,
        *UnitsPanel, *MeanDistancePanel;
    forms::TSaveDialog *SaveDialog1;

protected:
    TAggregationForm(QWidget *owner, const char *name, const char *toolName, int pages);

    forms::TTabSheet *Sheet(int index) const { return pages_[index]; }
    // A handler whose failures are reported as the tool's.
    forms::TNotifyEvent Guarded(std::function<void()> handler);
    forms::TButton *PageButton(forms::TTabSheet *page, const char *name, const char *caption,
                               int left);
    // The data extents group and the mean distance panel on a page.
    void BuildExtents(forms::TTabSheet *page, int top);
    void FillExtents();
    // The folder of a table's file, with its separator; LastDirectory when it has none.
    std::string TableDirectory(const std::string &table);

    enum class PointsRead { Unchanged, Made, Refused };
    // The table page's "&Next >>" up to a point file whose head is read: the refusals of the
    // page, the table prepared and its points read with the description. A head that cannot
    // be read shows "Error reading Points", or with headErrorText "Error reading Point file:"
    // and the reason.
    PointsRead ReadTablePoints(const std::string &description, bool headErrorText);
    // Forget what the point file was made from, so that the next "&Next >>" makes it again.
    void ForgetPointSource() { lastZ_ = -1; }

    std::string toolName_;

private:
    forms::TTabSheet *pages_[3] = {};
    std::string lastTable_;
    int32_t lastZ_ = -1, lastIgnore_ = 0;
};

} // namespace ovdesk
