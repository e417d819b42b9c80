// The Grid Manager window. It holds the translation dictionary through which every caption
// and message of ovdesk passes, and the check list of the displayed grids: entry i shows
// Desk().OpenGridList[i], its selected entry is Desk().CurrentGrid.
#pragma once
#include <QMenu>
#include <QPoint>
#include <QTreeWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "legend_tree.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/dictionary.h"
#include "ovforms/form.h"

namespace ovdesk {

// The check columns of an entry, counted from 1.
enum GridColumn { kActiveColumn = 1, kColourColumn = 2, kShadingColumn = 3 };

class TBvGraph;

// The messages other tool windows post when they close, so that the Grid Manager frees them.
enum : unsigned {
    kFreeGridInfo = 12034,
    kFreeCrossSection = 12044,
    kFreeViewShed = 12054,
    kFreePointToPoint = 12064,
    kFreePointToPointSolution = 12074
};

class TGridManager : public forms::TForm {
public:
    explicit TGridManager(QWidget *owner);
    ~TGridManager() override;

    // The dictionary's language: language 1 of the dictionary, primary language 9 (English).
    void SetDictionaryLanguage();

    // The displayed grids. Both throw for a failure; the exports report it.
    void AddGrid(GridHeader *grid);
    void RemoveGrid(GridHeader *grid);
    // Position from 1; false (nothing changed) outside the list.
    bool SetCurrentGrid(uint32_t position);
    // The entries whose Active check is set, in list order; the array stays valid until the
    // next call or until the window goes.
    GridHeader **ActiveGrids(int32_t *count);

    // The selection update: CurrentGrid follows the selected entry. byClick: the user chose it
    // (only then are the legend and histogram pages rebuilt).
    void CheckNListBox1Click(bool byClick);
    void CheckNListBox1ClickCheck(forms::TObject *Sender, int index, int column);
    // Columns 2 and 3 from the grid's display flags (also after its colours were edited).
    void UpdateEntryChecks(int entry, GridHeader *grid);
    void UpdateHorizontalExtent();
    // Every entry written again as full path or file name (the path preference changed).
    void RefreshEntryTexts();
    // Moves an entry with its checks from one position to another, as a drag does.
    void MoveEntry(int from, int to);

    // The list's text of a grid: full path unless the preferences say file names.
    static QString EntryText(const GridHeader *grid);

    // The window: shown by callGridManager and on grid open, hidden by it and its close box.
    void ShowManager();
    void ToggleManager();
    // Enables the menu entries by the kinds of grid the list holds.
    void UpdateMenuStates();
    // "&Info" pressed: the pages shown or hidden (only with an entry selected).
    void InfoButtonClick(forms::TObject *Sender);
    // The pages hidden again as "&Info" hides them.
    void ClosePages();
    bool PagesShown() const { return pagesShown_; }
    // The splitter dragged by dy pixels.
    void DragSplitter(int dy);
    // The entry of a pop-up menu by its caption, or null.
    QAction *MenuEntry(const QString &caption) const;

    // The information pages of the current grid.
    void RefreshPages(bool byClick);
    void PageControl1Change(forms::TObject *Sender);
    void CheckBox1Click(forms::TObject *Sender);
    void FillMetadataPage();
    void FillClassHistogram();
    void ListView1ColumnClick(int column);
    // -1, 0 or 1 for two rows of the class table under the sort column and state.
    int ListView1Compare(QTreeWidgetItem *a, QTreeWidgetItem *b) const;
    void TreeView1Change();
    // The commands on the current grid; each does nothing without a selected entry.
    void CloseGridClick(forms::TObject *Sender);
    void CopyGridClick(forms::TObject *Sender);
    void DeleteGridClick(forms::TObject *Sender);
    void ColourClick(forms::TObject *Sender);
    void ContourClick(forms::TObject *Sender);
    void TrimClick();
    void Run3DViewerClick();
    // Needs no selection: the drape is made by the host's map tool.
    void MakeDrapeClick();
    // After the colours of entry's grid were edited: the Grid Legends window, the entry's
    // checks, and for the current grid its legend tree and shading fields again.
    void RefreshAfterColourEdit(int entry);
    // The "Info" page's shading azimuth and inclination, "None" while no shading is shown.
    void RefreshShading(const GridHeader &grid);
    // The graph's title and export folder, set at every show.
    void PrepareGraph();
    // The line the Point-to-Point Visibility window starts from: x1, y1, x2, y2.
    std::array<double, 4> PointToPointLine{};
    // The "Alter Meta Data" dialog's opener leaves its modal result here.
    int MetaDataResult = 0;
    // The width of the grid's text and its boxes, at least the client width.
    int HorizontalExtent = 0;

    // Layout.
    forms::TPanel *HeaderPanel;
    forms::TLabel *ActiveImage, *ColourImage, *ShadingImage;
    QWidget *Splitter1 = nullptr;
    forms::TPanel *ToolBarPanel, *SmallButtons, *LargeButtons;
    forms::TButton *OpenGridButton, *CloseGridButton, *CopyGridButton, *DeleteGridButton;
    forms::TButton *InfoButton, *ColourButton, *View3DButton, *ContourButton, *AnalysisButton,
        *ToolsButton;
    QMenu *AnalysisMenu, *ToolsMenu, *View3DMenu;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

    // The pages.
    forms::TPageControl *PageControl1;
    forms::TTabSheet *InfoPage, *ZUnitsPage, *MetaDataPage, *LegendPage, *HistogramPage;
    forms::TPanel *CellSizeValue, *UnitsValue, *DimensionsValue, *FileSizeValue, *XMinValue,
        *YMinValue, *XMaxValue, *YMaxValue, *AzimuthValue, *InclinationValue, *CoordSysValue;
    forms::TPanel *TypeValue, *DescriptionValue, *ZMinValue, *ZMaxValue;
    forms::TCheckBox *CheckBox1;
    forms::TMemo *MetaMemo;
    QTreeWidget *TreeView1;
    LegendPictures TreePictures;
    TBvGraph *BvGraph1;
    QTreeWidget *ListView1;
    LegendPictures ListPictures;
    int SortColumn = 0;
    int SortState = 0; // 0 none, 1 ascending, 2 descending

    forms::TTranslationDictionary Dictionary;
    forms::TCheckNListBox *CheckNListBox1 = nullptr;
    GridHeader *PreviousGrid = nullptr;
    std::vector<GridHeader *> ActiveGridArray;
    // The entry under the pointer at the last mouse-down in the list, -1 for none.
    int DragStart = -1;

    intptr_t MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormShow() override;
    void FormHide() override;
    void FormClose(forms::TCloseAction &action) override;
    void FormKeyDown(uint16_t &key, forms::TShiftState shift) override;

private:
    void BuildLayout();
    void BuildPages();
    void BuildMenus();
    void Stack();
    void PopUp(QMenu *menu, forms::TButton *button);
    void RunEntry(const QString &caption);
    void PrepareInspection(const char *formClass);
    void ContourClasses(GridHeader *grid);
    void PointToPointClick();
    void AlterMetaDataClick();
    bool LoadAndPlotHistogram();
    void SetViewingRadius(GridHeader *grid);
    void SelectEntry(int index);
    int EntryAt(const QPoint &point) const;

    bool pagesShown_ = false;
    int listHeight_ = 120;
    int splitterStart_ = 0;
    bool splitterDown_ = false;
};

// Grid Info's part in the list's changes (its window comes with its own code): ending a
// capture in progress and deleting the row of a grid that leaves. Unset hooks do nothing.
struct GridInfoHooks {
    void (*EndCapture)() = nullptr;
    void (*DeleteGridRow)(const std::string &fileName) = nullptr;
};
GridInfoHooks &GridInfoLink();

} // namespace ovdesk
