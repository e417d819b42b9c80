// What the kernel smoothing and point density wizards share: three pages without tabs (the
// table, the method, the data extents), the points of the chosen table read into a point
// file with X and Y from the table's objects, the proposals of the output name and cell size,
// and the method page's furniture. Each wizard builds its own method fields and runs its own
// engine call.
#pragma once
#include <cstdint>
#include <string>

#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "point_wizard.h"

namespace ovdesk {

class TSmoothingWizard : public forms::TForm {
public:
    enum Page { TablePage, MethodPage, ExtentsPage, PageCount };
    inline static const char *const kCountPointsOnly = "Count Points Only";

    // Deletes the point file.
    ~TSmoothingWizard() override;

    // The tables offered ("Selection" first when rows are selected, then base, query and
    // linked tables, only mappable ones when mappableOnly), the first with its columns.
    // "No Valid Tables" when tables are open but none qualifies. The number listed.
    int ListTables(bool mappableOnly);
    // "Count Points Only", then the current table's numeric columns; the first chosen.
    void ListColumns();

    int ActivePageIndex() const;
    bool CountOnly() const;

    std::string PointFileName;
    PointFileHead PointHeader;
    bool TempTableUsed = false;
    double ExtentsDiagonal = 0;
    std::string ZUnitName;
    uint8_t ZUnitCode = 65;
    // How many point files this wizard made.
    int PointFilesMade = 0;

    forms::TPageControl *PageControl1;
    forms::TTabSheet *Pages[PageCount];
    forms::TListBox *TableList, *ColumnList;
    forms::TEdit *DescriptionEdit, *UserUnitEdit;
    forms::TLabel *UserUnitLabel;
    forms::TComboBox *UnitCombo;
    forms::TCheckBox *IgnoreZeroCheck;
    forms::TButton *TableNext, *TableCancel;

    forms::TEdit *FileEdit;
    forms::TButton *BrowseButton;
    forms::TDoubleEdit *CellSize;
    forms::TLabel *CellUnitsLabel;
    forms::TPanel *DimensionsPanel, *FileSizePanel;
    forms::TButton *ExtentsButton, *MethodBack, *FinishButton, *MethodCancel;

    forms::TPanel *XMinPanel, *XMaxPanel, *YMinPanel, *YMaxPanel, *ZMinPanel, *ZMaxPanel,
        *DensityPanel, *UnitsPanel;
    forms::TButton *ExtentsClose;
    forms::TSaveDialog *SaveDialog1;

protected:
    struct Texts {
        const char *tool;            // "Kernel Smoothing": messages of failures inside
        const char *columnCaption;   // the column list's label
        const char *methodCaption;   // the window's caption on the method page
        const char *extentsCaption;  // and on the extents page
        bool unitsBesideValues;      // unit labels beside the extents, else a "Units:" panel
    };
    TSmoothingWizard(QWidget *owner, const char *name, const Texts &texts);

    forms::TNotifyEvent Guarded(void (TSmoothingWizard::*handler)(forms::TObject *));
    void GoTo(int page, const char *caption);
    void UnitComboChange(forms::TObject *);
    // The cell size's size check by truncated counts; panelsFollow shows an accepted grid.
    void CellVerify(double newValue, bool &accept, bool panelsFollow);
    // "Dimensions:" and "File size:" of a proposed cell size (ceiled counts, plain numbers).
    void ShowProposedSize(double cell);
    // The run's half-written output: the .tab and its grid, those that exist.
    static void DeleteGridFiles(const std::string &tab);

    // The wizard's own proposals, after the output name and the cell size.
    virtual void ProposeMethod() = 0;
    virtual void Finish() = 0;
    // Help contexts a wizard sets on its steps.
    virtual void BackHelp() {}
    virtual void ExtentsClosedHelp() {}

    void FormCloseQuery(bool &canClose) override;
    void FormHide() override;

    const Texts texts_;
    forms::TLabel *UnitLabels[5] = {};

private:
    void BuildTablePage();
    void BuildMethodFurniture();
    void BuildExtentsPage();
    void TableListClick(forms::TObject *);
    void TableNextClick(forms::TObject *);
    bool MakePointFile(const std::string &table, int32_t z, int32_t ignore);
    void ProposeOutput(const std::string &table);
    void FillExtents();
    void BrowseClick(forms::TObject *);
    void ExtentsClick(forms::TObject *);
    void ExtentsCloseClick(forms::TObject *);
    void BackClick(forms::TObject *);
    void FinishClick(forms::TObject *);
    void CancelClick(forms::TObject *);
    void ForgetPoints();

    std::string lastTable_;
    int32_t lastZ_ = -1;
    int32_t lastIgnore_ = 0;
};

} // namespace ovdesk
