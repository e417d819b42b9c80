/*
 * Walks the user from a table and value column to the settings of a grid, and leaves the engine
 * run to the deriving wizard. The Next step checks the choice, has the host table turned into a
 * point file unless the one from the same choice can be reused, and derives the output name and
 * cell size from the header that was read. The method page, the extents page and the size panels
 * all draw on that one PointHeader, so nothing on them holds before a successful read. The file
 * belongs to the wizard and is deleted on hiding, on destruction and before a new read. Button and
 * list handlers run through one exception guard, which reports failures under the tool's name.
 */
#include "smoothing_wizard.h"

#include <cmath>

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "point_tool_parts.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"

namespace ovdesk {

using interpolate::ButtonFaceColour;
using interpolate::HourGlass;
using interpolate::PageButton;
using interpolate::Q;
using interpolate::SizePanel;
using interpolate::Str;
using interpolate::WindowColour;

namespace {

// Cuts a text until it takes at most 31 bytes in a double-byte character set.
QString CutTo31(QString text) {
    // The limit counts bytes while chop removes one character, so the length is measured again
    // after each cut. Twenty double-byte characters take 40 bytes and are cut to fifteen, which
    // take 30. The fields' own SetMaxLength(31) does not cover this, as it limits characters.
    while (AnsiNameLength(Str(text)) > 31)
        text.chop(1);
    return text;
}

} // namespace

// The texts are stored before the body runs because the page builders read them. The structure is
// copied but its members are plain pointers, so the strings must outlive the wizard. No table is
// listed here: ListTables has to be called before the first page is of use.
TSmoothingWizard::TSmoothingWizard(QWidget *owner, const char *name, const Texts &texts)
    : TForm(owner, name), texts_(texts) {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(425, 313);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(0, 0, 425, 313);
    const char *names[] = {"TableSheet", "MethodSheet", "ExtentsSheet"};
    for (int i = 0; i < PageCount; ++i) {
        Pages[i] = new forms::TTabSheet(PageControl1, names[i], names[i]);
        // With the tabs hidden the user cannot jump to a page whose values have not been prepared;
        // pages change through GoTo.
        Pages[i]->SetTabVisible(false);
    }
    BuildTablePage();
    BuildMethodFurniture();
    BuildExtentsPage();
    SaveDialog1 = new forms::TSaveDialog(this);
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Title = "Save Table As";
}

// Repeats the clean-up of FormHide for a wizard that is destroyed without having been hidden.
TSmoothingWizard::~TSmoothingWizard() {
    ForgetPoints();
    delete SaveDialog1;
}

// Wraps a member handler so that a std::exception ends here instead of passing through the event
// dispatch. The progress window goes first, so that it does not stay up beside the message. A new
// handler should be attached through this wrapper too, or its failures leave the form unreported.
forms::TNotifyEvent
TSmoothingWizard::Guarded(void (TSmoothingWizard::*handler)(forms::TObject *)) {
    return [this, handler](forms::TObject *sender) {
        try {
            (this->*handler)(sender);
        } catch (const std::exception &failure) {
            HideProgress();
            ShowToolFailure(texts_.tool, failure.what());
        }
    };
}

int TSmoothingWizard::ActivePageIndex() const {
    return PageControl1->ActivePageIndex();
}

// No selection counts as counting too, so a caller never asks the host for the number of a column
// that is not chosen. The comparison is with the translated text, because ListColumns adds that
// text to the list.
bool TSmoothingWizard::CountOnly() const {
    return ColumnList->ItemIndex() < 0 || ColumnList->Item(ColumnList->ItemIndex()) ==
                                              QString::fromStdString(Tr(kCountPointsOnly));
}

void TSmoothingWizard::GoTo(int page, const char *caption) {
    PageControl1->SetActivePageIndex(page);
    SetCaption(caption);
}

// ---- Table page ------------------------------------------------------------------------

void TSmoothingWizard::BuildTablePage() {
    forms::TTabSheet *p = Pages[TablePage];
    auto *tableLabel = new forms::TLabel(p, "TableLabel", "Select &table to grid:");
    tableLabel->setGeometry(8, 4, 200, 16);
    TableList = new forms::TListBox(p, "TableList");
    TableList->setGeometry(8, 22, 200, 110);
    TableList->OnClick = Guarded(&TSmoothingWizard::TableListClick);
    tableLabel->SetFocusControl(TableList);
    auto *columnLabel = new forms::TLabel(p, "ColumnLabel", texts_.columnCaption);
    columnLabel->setGeometry(216, 4, 200, 16);
    ColumnList = new forms::TListBox(p, "ColumnList");
    ColumnList->setGeometry(216, 22, 200, 110);
    columnLabel->SetFocusControl(ColumnList);
    auto *descriptionLabel = new forms::TLabel(p, "DescriptionLabel", "Enter data &description: ");
    descriptionLabel->setGeometry(8, 146, 160, 16);
    DescriptionEdit = new forms::TEdit(p, "DescriptionEdit");
    DescriptionEdit->setGeometry(170, 144, 240, 22);
    DescriptionEdit->SetMaxLength(31);
    auto *unitLabel = new forms::TLabel(p, "UnitLabel", "&Unit type:");
    unitLabel->setGeometry(8, 176, 100, 16);
    UnitCombo = new forms::TComboBox(p, "UnitCombo");
    UnitCombo->setGeometry(170, 174, 160, 22);
    UnitCombo->OnChange = Guarded(&TSmoothingWizard::UnitComboChange);
    unitLabel->SetFocusControl(UnitCombo);
    UserUnitLabel = new forms::TLabel(p, "UserUnitLabel", "Enter user d&efined type: ");
    UserUnitLabel->setGeometry(8, 206, 160, 16);
    UserUnitEdit = new forms::TEdit(p, "UserUnitEdit");
    UserUnitEdit->setGeometry(170, 204, 240, 22);
    UserUnitEdit->SetMaxLength(31);
    UserUnitLabel->SetFocusControl(UserUnitEdit);
    IgnoreZeroCheck = new forms::TCheckBox(p, "IgnoreZeroCheck", "&Ignore records");
    IgnoreZeroCheck->setGeometry(8, 236, 120, 20);
    auto *zeroLabel = new forms::TLabel(p, "ZeroLabel", "containing zero");
    zeroLabel->setGeometry(130, 238, 120, 16);
    TableNext = PageButton(p, "TableNext", "&Next >>", 260);
    TableNext->SetDefault(true);
    TableNext->OnClick = Guarded(&TSmoothingWizard::TableNextClick);
    TableCancel = PageButton(p, "TableCancel", "Cancel", 340);
    TableCancel->SetCancel(true);
    TableCancel->OnClick = Guarded(&TSmoothingWizard::CancelClick);
}

// Also called directly by ListTables with a null sender, so the sender must stay unused.
void TSmoothingWizard::UnitComboChange(forms::TObject *) {
    bool user = UnitCombo->Text() == Q(Tr("User Defined"));
    UserUnitLabel->setEnabled(user);
    UserUnitEdit->setEnabled(user);
    UserUnitEdit->SetColor(user ? WindowColour() : ButtonFaceColour());
}

int TSmoothingWizard::ListTables(bool mappableOnly) {
    // Forgetting the table makes the next Next read the points again, even when the same name is
    // chosen from the fresh list.
    lastTable_.clear();
    TableList->Clear();
    ColumnList->Clear();
    UnitCombo->SetItemIndex(UnitCombo->IndexOf(Q(Tr("User Defined"))));
    UnitComboChange(nullptr);
    int32_t n = HostEvalInt("numtables()");
    // With no table open the result is 0 without a message; the message below is for open tables
    // that do not qualify.
    if (n == 0)
        return 0;
    if (HostEvalText("SelectionInfo(3)") != "0")
        TableList->AddItem("Selection");
    for (int32_t i = 1; i <= n; ++i) {
        std::string number = std::to_string(i);
        std::string type = HostEvalText("Tableinfo (" + number + ",3)");
        // An empty answer has to be ruled out first, because find reports an empty text at
        // position 0 and the table would pass as valid.
        if (type.empty() || std::string("125").find(type) == std::string::npos)
            continue;
        if (mappableOnly && HostEvalText("tableinfo(" + number + ",5)") != "T")
            continue;
        TableList->AddItem(Q(HostEvalText("Tableinfo(" + number + ",1)")));
    }
    if (TableList->Count() == 0) {
        ShowInfo(Tr("No Valid Tables"));
        return 0;
    }
    TableList->SetItemIndex(0);
    ListColumns();
    return TableList->Count();
}

// The counting entry is added before the table is looked at, so the list has a first item to
// select even when no table is chosen or the table has no numeric column.
void TSmoothingWizard::ListColumns() {
    ColumnList->Clear();
    ColumnList->AddItem(Q(Tr(kCountPointsOnly)));
    if (TableList->ItemIndex() >= 0) {
        std::string table = BareName(Str(TableList->Item(TableList->ItemIndex())));
        int32_t m = HostEvalInt("tableinfo(" + table + ",4)");
        for (int32_t j = 1; j <= m; ++j) {
            // The parenthesis is left open on purpose: the same start, such as "columninfo
            // (Wells,Col3", is completed once with ",3)" for the type and once with ",1)" for the
            // name.
            std::string col = "columninfo (" + table + ",Col" + std::to_string(j);
            std::string type = HostEvalText(col + ",3)");
            if (!type.empty() && std::string("2348").find(type) != std::string::npos)
                ColumnList->AddItem(Q(HostEvalText(col + ",1)")));
        }
    }
    ColumnList->SetItemIndex(0);
}

void TSmoothingWizard::TableListClick(forms::TObject *) {
    ListColumns();
}

// The order matters: MakePointFile sets TempTableUsed and PointHeader, ProposeOutput needs the
// first, and the cell size, its limits and the size panels need the second. If the points cannot
// be read, the wizard stays on the table page.
void TSmoothingWizard::TableNextClick(forms::TObject *) {
    DescriptionEdit->SetText(CutTo31(DescriptionEdit->Text()));
    if (TableList->ItemIndex() < 0) {
        ShowInfo(Tr("Please select a table"));
        return;
    }
    if (ColumnList->ItemIndex() < 0) {
        ShowInfo(Tr("Please select a column"));
        return;
    }
    std::string tableName = Str(TableList->Item(TableList->ItemIndex()));
    std::string table = BareName(tableName);
    // Zero stands for counting points without a value column; the numbers of real columns start at
    // 1.
    int32_t z = 0;
    if (!CountOnly())
        z = HostEvalInt("ColumnInfo (" + table + ", " +
                        BareName(Str(ColumnList->Item(ColumnList->ItemIndex()))) + ", 2)");
    int32_t ignore = IgnoreZeroCheck->Checked() ? -1 : 0;
    // Going back and pressing Next again with the same table, column and zero option keeps the
    // point file. The initial lastZ_ of -1 differs from any column number and from the 0 of
    // counting, so the first pass always reads.
    if (z != lastZ_ || ignore != lastIgnore_ || tableName != lastTable_ || PointFileName.empty()) {
        if (!MakePointFile(tableName, z, ignore))
            return;
    }
    ProposeOutput(tableName);
    ExtentsDiagonal = PointHeader.Diagonal();
    double d = ExtentsDiagonal;
    // A diagonal of 3000 proposes a cell of 10 and allows sizes up to 1500. The comparisons are
    // off while the two limits are replaced and come back once both belong to the new points.
    CellSize->ForceValue(d / 300);
    CellSize->SetMinCompare(forms::dMinNoCompare);
    CellSize->SetMaxCompare(forms::dMaxNoCompare);
    CellSize->SetMinValue(0);
    CellSize->SetMaxValue(d / 2);
    CellSize->SetMinCompare(forms::dMinLessThanEqualTo);
    CellSize->SetMaxCompare(forms::dMaxMoreThanEqualTo);
    // The text is built here and captured by value, since the handler runs long after this call
    // has returned. It is replaced on every Next, so the number in it follows the current points.
    std::string maxMessage = Tr("Cell size must be less than ") + NumberText(d / 2);
    CellSize->OnMinVoid = [](forms::TObject *) { ShowInfo(Tr("Cell size must be greater than 0")); };
    CellSize->OnMaxVoid = [maxMessage](forms::TObject *) { ShowInfo(maxMessage); };
    CellUnitsLabel->SetCaption(Q(PointHeader.units));
    ShowProposedSize(d / 300);
    ProposeMethod();
    GoTo(MethodPage, texts_.methodCaption);
    CellSize->setFocus();
}

// Returns true only when a new point file exists and its header has been read into PointHeader. On
// false the previous file is gone as well, so the next Next starts from nothing.
bool TSmoothingWizard::MakePointFile(const std::string &tableName, int32_t z, int32_t ignore) {
    HourGlass hourGlass;
    // Must come before the read, which overwrites PointFileName; the earlier file could no longer
    // be found and deleted afterwards.
    ForgetPoints();
    std::string source = tableName;
    bool temporary = false;
    // May replace source with the name of a temporary copy and set temporary; from here on source
    // is the table to read, while tableName stays the user's choice.
    if (PrepareTableForPoints(source, 1, 1, z, temporary) != 0)
        return false;
    TempTableUsed = temporary;
    lastTable_ = tableName, lastZ_ = z, lastIgnore_ = ignore;
    // The column number in the table that is actually read: column 5 of the chosen table becomes 1
    // in a copy, and the 0 of counting stays 0.
    int32_t readZ = z;
    if (temporary) {
        // The copy holds the value column first; a copy (a "Selection" may stand for other
        // rows next time) is read again on the next "&Next >>". Counting reads no value, so
        // none is taken that the ignore-zero option could judge.
        if (z != 0)
            readZ = 1;
        lastZ_ = -1;
    }
    if (UnitCombo->Text() != Q(Tr("User Defined"))) {
        ZUnitName = Str(UnitCombo->Text());
        ZUnitCode = UnitCodeFromName(ZUnitName);
    } else {
        // The shortened text goes back into the field, so the user sees the unit name that is
        // written to the point file.
        UserUnitEdit->SetText(CutTo31(UserUnitEdit->Text()));
        ZUnitName = Str(UserUnitEdit->Text());
        ZUnitCode = 65;
    }
    ReadMappablePoints(source, readZ, ignore, Str(DescriptionEdit->Text()), ZUnitName, ZUnitCode,
                       &PointFileName);
    ++PointFilesMade;
    // The copy is removed before the result is looked at, so that it does not stay behind when the
    // read has failed.
    if (temporary)
        DeleteTableFiles(source);
    // The outcome of the read is taken from the desk's shared state, not from a return value, so
    // no other library call may come between the two.
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        ForgetPoints();
        return false;
    }
    std::string error;
    if (!ReadPointFileHead(PointFileName, &PointHeader, &error)) {
        ShowInfo(Tr("Error reading Point file: ") + error);
        ForgetPoints();
        return false;
    }
    FillExtents();
    return true;
}

// Deletes the file together with the memory of what it was read from. The empty file name alone
// forces a new read in TableNextClick, which is why lastIgnore_ can keep its value.
void TSmoothingWizard::ForgetPoints() {
    DeleteFileIfExists(PointFileName);
    PointFileName.clear();
    lastTable_.clear();
    lastZ_ = -1;
}

void TSmoothingWizard::ProposeOutput(const std::string &table) {
    std::string output;
    // A temporary copy has no lasting place of its own, so the proposal goes to the last used
    // directory: "C:/Maps" gives "C:/Maps/Selection_Density.tab", and an empty directory gives the
    // bare file name. Otherwise the result goes beside the source, "C:/Maps/Wells.tab" becoming
    // "C:/Maps/Wells_Density.tab".
    if (TempTableUsed) {
        output = Desk().LastDirectory;
        if (!output.empty() && output.back() != '/')
            output += '/';
        output += "Selection_Density.tab";
    } else {
        output = ChangeFileExt(HostEvalText("tableinfo(" + BareName(table) + ", 19)"),
                               "_Density.tab");
    }
    FileEdit->SetText(Q(output));
}

// ---- Method page furniture ---------------------------------------------------------------

void TSmoothingWizard::BuildMethodFurniture() {
    forms::TTabSheet *p = Pages[MethodPage];
    auto *fileLabel = new forms::TLabel(p, "FileLabel", "File &name:");
    fileLabel->setGeometry(8, 11, 70, 16);
    FileEdit = new forms::TEdit(p, "FileEdit");
    FileEdit->setGeometry(80, 8, 250, 22);
    FileEdit->SetMaxLength(260);
    fileLabel->SetFocusControl(FileEdit);
    BrowseButton = new forms::TButton(p, "BrowseButton", "Bro&wse...");
    BrowseButton->setGeometry(336, 8, 80, 22);
    BrowseButton->OnClick = Guarded(&TSmoothingWizard::BrowseClick);
    auto *cellLabel = new forms::TLabel(p, "CellSizeLabel", "&Cell size:");
    cellLabel->setGeometry(8, 39, 100, 16);
    CellSize = new forms::TDoubleEdit(p, "CellSize");
    CellSize->setGeometry(130, 36, 120, 22);
    cellLabel->SetFocusControl(CellSize);
    CellUnitsLabel = new forms::TLabel(p, "CellUnitsLabel");
    CellUnitsLabel->setGeometry(256, 39, 80, 16);
    DimensionsPanel = SizePanel(p, "DimensionsPanel", "Dimensions:", 0);
    FileSizePanel = SizePanel(p, "FileSizePanel", "File size:", 0);
    // SizePanel names its label after the panel with "Label" added. The lookup result is used
    // directly, so a renamed panel needs its new name here too.
    p->findChild<forms::TLabel *>("DimensionsPanelLabel")->setGeometry(296, 196, 117, 16);
    DimensionsPanel->setGeometry(296, 212, 117, 22);
    p->findChild<forms::TLabel *>("FileSizePanelLabel")->setGeometry(296, 238, 117, 16);
    FileSizePanel->setGeometry(296, 254, 117, 22);
    ExtentsButton = PageButton(p, "ExtentsButton", "&Extents...", 8);
    ExtentsButton->OnClick = Guarded(&TSmoothingWizard::ExtentsClick);
    MethodBack = PageButton(p, "MethodBack", "<< &Back", 180);
    MethodBack->OnClick = Guarded(&TSmoothingWizard::BackClick);
    FinishButton = PageButton(p, "FinishButton", "&Finish", 260);
    FinishButton->SetDefault(true);
    FinishButton->OnClick = Guarded(&TSmoothingWizard::FinishClick);
    MethodCancel = PageButton(p, "MethodCancel", "Cancel", 340);
    MethodCancel->SetCancel(true);
    MethodCancel->OnClick = Guarded(&TSmoothingWizard::CancelClick);
}

// Works on the extents in PointHeader, so it needs a point file that has been read. It only ever
// sets accept to false; an accepted size leaves the caller's value as it was.
void TSmoothingWizard::CellVerify(double newValue, bool &accept, bool panelsFollow) {
    GridSize size = TruncGridSizeCheck(PointHeader.Width(), PointHeader.Height(), newValue);
    if (!size.accepted) {
        accept = false;
        // The refusal is split after its last space so that the fixed wording can be translated
        // and the figure appended as it is: "Too many columns: 40000" would be split before 40000.
        // Without a space, npos + 1 is 0 and the whole text is appended untranslated.
        size_t cut = size.refusal.find_last_of(' ') + 1;
        ShowInfo(Tr(size.refusal.substr(0, cut)) + size.refusal.substr(cut));
        return;
    }
    if (panelsFollow) {
        DimensionsPanel->SetCaption(Q(size.Dimensions()));
        FileSizePanel->SetCaption(Q(size.FileSize()));
    }
}

void TSmoothingWizard::ShowProposedSize(double cell) {
    auto count = [cell](double extent) {
        // An extent of 1000 with cells of 10 gives 101 columns, and 1005 gives 102, as a started
        // cell counts in full.
        double cells = std::ceil(extent / cell + 1);
        // Points that all lie in one place have a diagonal of 0 and so a proposed cell of 0; the
        // division then gives no finite number, and converting that to an integer is undefined.
        // The fixed count is shown in its place.
        return std::isfinite(cells) && cells < 1e12 ? int64_t(cells) : int64_t(33000);
    };
    int64_t cols = count(PointHeader.Width()), rows = count(PointHeader.Height());
    DimensionsPanel->SetCaption(Q(std::to_string(cols) + " x " + std::to_string(rows)));
    // Two bytes a cell and 1028 bytes on top, rounded down to whole kilobytes: 101 x 61 cells take
    // 13350 bytes and show as 13k. The 64-bit counts are needed, since 33000 x 33000 cells already
    // exceed a 32-bit byte count.
    FileSizePanel->SetCaption(Q(std::to_string((cols * rows * 2 + 1028) / 1024) + "k"));
}

void TSmoothingWizard::DeleteGridFiles(const std::string &tab) {
    DeleteFileIfExists(tab);
    DeleteFileIfExists(ChangeFileExt(tab, ".grd"));
}

void TSmoothingWizard::BrowseClick(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *FileEdit);
}

// The point file and the remembered choice are kept, so returning without a change costs no second
// read.
void TSmoothingWizard::BackClick(forms::TObject *) {
    GoTo(TablePage, "Select Table and Column");
    BackHelp();
    TableList->setFocus();
}

// Gives the virtual Finish the signature that Guarded takes, so a failure in a wizard's engine run
// is reported like those of the other buttons.
void TSmoothingWizard::FinishClick(forms::TObject *) {
    Finish();
}

void TSmoothingWizard::CancelClick(forms::TObject *) {
    SetModalResult(forms::mrCancel);
}

// ---- Extents page ------------------------------------------------------------------------

void TSmoothingWizard::BuildExtentsPage() {
    forms::TTabSheet *p = Pages[ExtentsPage];
    const char *names[] = {"XMinPanel", "XMaxPanel", "YMinPanel",   "YMaxPanel",
                           "ZMinPanel", "ZMaxPanel", "DensityPanel"};
    const char *captions[] = {
        "X-min:", "X-max:", "Y-min:", "Y-max:", "Z-min:", "Z-max:", "Point density:"};
    // Addresses of the members, so that one loop can both create the panels and store them. The
    // three arrays must stay in the same order, because the index also decides the row on the
    // page.
    forms::TPanel **panels[] = {&XMinPanel, &XMaxPanel, &YMinPanel,   &YMaxPanel,
                                &ZMinPanel, &ZMaxPanel, &DensityPanel};
    for (int i = 0; i < 7; ++i) {
        auto *label = new forms::TLabel(p, QString(names[i]) + "Label", captions[i]);
        label->setGeometry(8, 10 + 30 * i, 100, 16);
        *panels[i] = new forms::TPanel(p, names[i]);
        (*panels[i])->setGeometry(110, 8 + 30 * i, 180, 22);
    }
    // Exactly one of UnitsPanel and UnitLabels is filled in, and FillExtents tells them apart by
    // null, so the pointer must be cleared even when no panel is made.
    UnitsPanel = nullptr;
    if (texts_.unitsBesideValues) {
        // The rows of X, Y and the density. The two Z rows are passed over, because the labels
        // show the unit of the coordinates and not that of the values.
        int rows[] = {0, 1, 2, 3, 6};
        for (int i = 0; i < 5; ++i) {
            UnitLabels[i] = new forms::TLabel(p, QString("Units%1").arg(i));
            UnitLabels[i]->setGeometry(300, 10 + 30 * rows[i], 110, 16);
        }
    } else {
        auto *label = new forms::TLabel(p, "UnitsPanelLabel", "Units:");
        label->setGeometry(8, 220, 100, 16);
        UnitsPanel = new forms::TPanel(p, "UnitsPanel");
        UnitsPanel->setGeometry(110, 218, 180, 22);
    }
    ExtentsClose = PageButton(p, "ExtentsClose", "&Close", 340);
    ExtentsClose->OnClick = Guarded(&TSmoothingWizard::ExtentsCloseClick);
}

// Runs after a new header has been read. When Next reuses the point file the captions still match
// it and are left alone.
void TSmoothingWizard::FillExtents() {
    const PointFileHead &h = PointHeader;
    XMinPanel->SetCaption(Q(NumberText(h.xmin)));
    XMaxPanel->SetCaption(Q(NumberText(h.xmax)));
    YMinPanel->SetCaption(Q(NumberText(h.ymin)));
    YMaxPanel->SetCaption(Q(NumberText(h.ymax)));
    ZMinPanel->SetCaption(Q(NumberText(h.zmin)));
    ZMaxPanel->SetCaption(Q(NumberText(h.zmax)));
    DensityPanel->SetCaption(Q(NumberText(h.MeanSpacing())));
    if (UnitsPanel)
        UnitsPanel->SetCaption(Q(h.units));
    for (forms::TLabel *label : UnitLabels)
        if (label)
            label->SetCaption(Q(h.units));
}

void TSmoothingWizard::ExtentsClick(forms::TObject *) {
    GoTo(ExtentsPage, texts_.extentsCaption);
    ExtentsClose->setFocus();
}

// Also the way back when the window is closed on this page: FormCloseQuery calls it with a null
// sender.
void TSmoothingWizard::ExtentsCloseClick(forms::TObject *) {
    GoTo(MethodPage, texts_.methodCaption);
    ExtentsClosedHelp();
    CellSize->setFocus();
}

// ---- Closing -----------------------------------------------------------------------------

void TSmoothingWizard::FormCloseQuery(bool &canClose) {
    // Closing the window on the data extents only goes back to the method page.
    if ((ModalResult() == forms::mrNone || ModalResult() == forms::mrCancel) &&
        ActivePageIndex() == ExtentsPage) {
        canClose = false;
        // Clears an mrCancel that came with the close request, so that the dialog stays open with
        // no result pending.
        SetModalResult(forms::mrNone);
        ExtentsCloseClick(nullptr);
    }
}

// The point file lives only while the window is up. A wizard that is shown again has to read its
// points anew.
void TSmoothingWizard::FormHide() {
    ForgetPoints();
}

} // namespace ovdesk
