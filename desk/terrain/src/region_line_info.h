// The region and line information map tools (callRegionInfo, callLineInfo): statistics of the
// current grid inside the region or along the line clicked in a map window, computed by the
// spatial library from the table file and shown in a report window, "Region Info" or
// "Line Info". An object of the cosmetic layer or of a query is reported from a temporary copy.
#pragma once
#include <string>

#include <QStringList>

#include "bvterra/bvterra.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"

namespace ovdesk {

// A report: the memo filling the window above the "&Close" button (and, for regions, the note
// above the button).
class TInfoReport : public forms::TForm {
public:
    forms::TMemo *Memo1;
    forms::TLabel *Label1 = nullptr;
    forms::TButton *Button1;

protected:
    TInfoReport(QWidget *owner, const char *name, const char *caption, int minWidth,
                int minHeight, bool note);
    void FormShow() override;
    void FormResize() override;

private:
    const char *englishCaption_;
};

class TRegionInfoF : public TInfoReport {
public:
    explicit TRegionInfoF(QWidget *owner);
};

class TLineInfo : public TInfoReport {
public:
    explicit TLineInfo(QWidget *owner);
};

// The report lines of a grid's statistics, with decimals places for the numbers.
QStringList RegionInfoLines(const GridHeader &grid, const RegionStatistics &stats, int decimals);
QStringList LineInfoLines(const GridHeader &grid, const LineStatistics &stats, int decimals);

} // namespace ovdesk
