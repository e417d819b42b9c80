// The grid buffer: the map objects of a host table turned into points (every node, or nodes
// at most a spacing apart), the points into a point file, and the location profiler run with
// one point a node and no decay, so that each cell within the buffer distance holds its
// distance to the nearest point. Two pages: the table and the spacing, then the grid.
#pragma once
#include <string>

#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "point_wizard.h"

namespace ovdesk {

class TGridBuffer : public forms::TForm {
public:
    enum Page { TablePage, GridPage, PageCount };

    explicit TGridBuffer(QWidget *owner);
    // Deletes the point file.
    ~TGridBuffer() override;

    int ActivePageIndex() const;
    // The tables offered; false when there is none.
    bool ListTables();
    // The first table chosen and clicked.
    void ChooseFirstTable();

    std::string PointFileName;
    PointFileHead PointHeader;
    bool LatLong = false;
    double D = 0, Dm = 0, DisplayRadius = 0, ExclusionRadius = 0;
    int UnitIndex = 2;
    uint32_t PointCount = 0;
    // How many times page 1 extracted points.
    int Extractions = 0;

    forms::TPageControl *PageControl1;
    forms::TTabSheet *Pages[PageCount];
    // Page 1
    forms::TListBox *TableList;
    forms::TRadioButton *NodesButton, *MaximumButton;
    forms::TLabel *DistanceLabel, *SpacingUnits;
    forms::TDoubleEdit *DoubleEdit3;
    forms::TButton *NextButton, *CancelButton1;
    // Page 2
    forms::TDoubleEdit *DoubleEdit2, *DoubleEdit1;
    forms::TLabel *CellUnits, *UnitsLabel;
    forms::TComboBox *UnitCombo;
    forms::TEdit *DescriptionEdit, *OutputEdit;
    forms::TButton *BrowseButton, *BackButton, *FinishButton, *CancelButton2;
    forms::TSaveDialog *SaveDialog1;

protected:
    void FormShow() override;

private:
    forms::TNotifyEvent Guarded(void (TGridBuffer::*handler)());
    void TableClick();
    void SpacingClick();
    void NextClick();
    // Page 1's work; false leaves the dialog on page 1 (the reason was shown).
    bool ExtractPoints(const std::string &table);
    void CellVerify(double newValue, bool &accept);
    void UnitComboChange();
    void FinishClick();
    // The point file's z-unit code and description rewritten; false when it cannot be read.
    bool RewriteHeader(uint8_t unitCode, const std::string &description);

    std::string lastTable_;
    int lastMode_ = -1;
    double lastSpacing_ = -1.0;
    std::string coordSys_, units_;
};

// The z-unit code a buffer's distances are in: the code the spatial library gives the table's
// units, metres for degrees (the engine measures longitude/latitude in metres) and 255 for
// units without a code.
uint8_t BufferUnitCode(int32_t libraryCode, const std::string &units);

} // namespace ovdesk
