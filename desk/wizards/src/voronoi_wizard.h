// TVoronoiWizard: the points of a host table become a table of Voronoi regions, one per
// point, clipped to a band round the points or, through the pick tool, to a region clicked
// on the map (PickStep). Two pages without tabs: the table, the options.
#pragma once
#include <cstdint>
#include <string>

#include "host_bridge.h"
#include "ovfacet/ovfacet.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "point_wizard.h"

namespace ovdesk {

class TVoronoiWizard : public forms::TForm, public PickTarget {
public:
    enum Page { TablePage, OptionsPage, PageCount };

    explicit TVoronoiWizard(QWidget *owner);
    // Deletes the point file and the temporary copy of the table the points came from.
    ~TVoronoiWizard() override;

    // The tables offered: base and linked tables that can be mapped. 0 when none.
    int ListTables();

    // The points last read: from which table, through which source (the table's file or a
    // temporary copy, kept while the wizard lives, since ovVoronoi reads its columns), into
    // which point file.
    std::string CachedTable;
    std::string PreparedSource;
    bool SourceIsCopy = false;
    std::string PointFileName;
    PointFileHead PointHeader;
    std::string PointCoordSys;
    // All zero until "Set &Region Style..." is used.
    RegionStyle Style{};
    // How many point files this wizard made.
    int PointFilesMade = 0;

    int ActivePageIndex() const;
    double Smoothness() const;

    forms::TPageControl *PageControl1;
    forms::TTabSheet *Pages[PageCount];
    forms::TListBox *TableList;
    forms::TButton *TableNext, *TableCancel;
    forms::TEdit *FileEdit;
    forms::TButton *BrowseButton;
    forms::TRadioButton *UserDefinedButton, *SelectRegionButton;
    forms::TLabel *DistanceLabel;
    forms::TDoubleEdit *DistanceEdit;
    forms::TRadioGroup *SmoothnessGroup;
    forms::TButton *RegionStyleButton, *OptionsBack, *FinishButton, *OptionsCancel;
    forms::TSaveDialog *SaveDialog1;

    // The pick tool's click while the wizard waits for its boundary region.
    void PickStep() override;

protected:
    void FormShow() override;

private:
    forms::TNotifyEvent Guarded(void (TVoronoiWizard::*handler)(forms::TObject *));
    void GoTo(int page);
    void ProposeOutput(const std::string &table);
    void ForgetPoints();
    void TableListClick(forms::TObject *);
    void TableNextClick(forms::TObject *);
    bool ReadPoints(const std::string &table);
    void OptionsBackClick(forms::TObject *);
    void BoundaryClick(forms::TObject *);
    void BrowseClick(forms::TObject *);
    void RegionStyleClick(forms::TObject *);
    void FinishClick(forms::TObject *);
    void CancelClick(forms::TObject *);
};

} // namespace ovdesk
