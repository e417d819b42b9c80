// TPointDensity ("Region Area"): the area of each point's Voronoi region, clipped to a band
// round the points or, through the pick tool, to a region clicked on the map (PickStep),
// written by ovfacet into a new Float column of the point table itself. Two pages without
// tabs: the table, the settings.
#pragma once
#include <cstdint>
#include <string>

#include "host_bridge.h"
#include "ovfacet/ovfacet.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "point_wizard.h"

namespace ovdesk {

// The style the areas' regions are computed with; they are never drawn.
inline constexpr RegionStyle kAreaRegionStyle{1, 2, 0, 2, 0xFFFFFF, 0xFFFFFF};

class TPointDensity : public forms::TForm, public PickTarget {
public:
    enum Page { TablePage, SettingsPage, PageCount };

    explicit TPointDensity(QWidget *owner);
    ~TPointDensity() override;

    // Base and linked tables that can be mapped and written. 0 when none.
    int ListTables();

    std::string CachedTable;
    std::string PointFileName;
    std::string TinFileName;
    PointFileHead PointHeader;
    int PointFilesMade = 0;

    int ActivePageIndex() const;
    double Smoothness() const;

    forms::TPageControl *PageControl1;
    forms::TTabSheet *Pages[PageCount];
    forms::TListBox *TableList;
    forms::TButton *TableNext, *TableCancel;
    forms::TEdit *ColumnNameEdit;
    forms::TRadioGroup *SmoothnessGroup;
    forms::TRadioButton *UserDefinedButton, *SelectRegionButton;
    forms::TLabel *WidthLabel;
    forms::TDoubleEdit *WidthEdit;
    forms::TButton *SettingsBack, *FinishButton, *SettingsCancel;

    void PickStep() override;

protected:
    void FormShow() override;
    void FormHide() override;

private:
    forms::TNotifyEvent Guarded(void (TPointDensity::*handler)(forms::TObject *));
    void GoTo(int page);
    void DeleteFiles();
    // The chosen table prepared for reading: its file, or false after the reason was shown
    // (a table that can only be read through a temporary copy cannot take the areas).
    bool PreparedTable(const std::string &table, std::string *source);
    // A new point file of the source; false after the failure was shown.
    bool ReadPoints(const std::string &source, int32_t ignoreZero, const std::string &description,
                    const std::string &unitName, uint8_t unitCode);
    void TableNextClick(forms::TObject *);
    void SettingsBackClick(forms::TObject *);
    void BoundaryClick(forms::TObject *);
    void ColumnNameKeyPress(forms::TObject *, QChar &key);
    // The column name as "&Finish" takes it, checked and written back; empty when refused.
    std::string CheckedColumnName(const std::string &table);
    void FinishClick(forms::TObject *);
    void CancelClick(forms::TObject *);
};

// Adds the area column and closes the table in the host; false after a refused statement was
// shown.
bool AddAreaColumnAndClose(const std::string &table, const std::string &column);

} // namespace ovdesk
