/*
 * Builds a logical query over the open grids on a three-page modal dialog and has the library
 * write the result as a new grid. A condition row holds its display text, the connector to the
 * next row and a short list of logic codes; a clause code is an index into a separate slot table
 * that holds the clause records. The row commands change rows and slots together and then redraw
 * the list from them. The extents page works on one shared set of bounds and cell size, which
 * grows as grids join the query. Finish checks the brackets, flattens the rows into one code list,
 * runs the query, stores the condition texts as metadata and maps the new table.
 */
#include "grid_select_form.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "desk_state.h"
#include "dialog_openers.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/float_format.h"
#include "ovforms/modal_driver.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

// Rows keep a clause code in one byte, so slot 245 is the last that fits; one more would wrap
// round to a low code and be read as something else.
constexpr int kMaxClauseSlots = 246; // codes 10 to 255
// Lies above the limit of 32000 that CellSizeVerify applies, so a failed division is refused there
// without a separate test.
constexpr int kIllegalSide = 33000;  // a side whose division failed

// Counts the whole cells along an extent. An extent of 100 with cells of 30 gives 3, or 4 with
// plusOne, since the one is added before truncation.
int Side(double extent, double cellSize, bool plusOne) {
    // Written as a negated comparison so that a NaN cell size is caught along with zero and
    // negative ones.
    if (!(cellSize > 0))
        return kIllegalSide;
    double n = std::trunc(extent / cellSize + (plusOne ? 1 : 0));
    // The range is tested before the conversion because turning a double outside the int range
    // into an int is undefined.
    return std::isfinite(n) && n >= 0 && n < 1e9 ? int(n) : kIllegalSide;
}

// A value as single precision holds it (beyond its range: the largest single).
double SingleRounded(double value) {
    // Clamping comes first, as converting a double beyond the float range is undefined.
    constexpr double kMax = std::numeric_limits<float>::max();
    return double(float(std::clamp(value, -kMax, kMax)));
}

forms::TButton *PageButton(QWidget *page, const char *name, const char *caption, int x, int y,
                           int w = 80) {
    auto *button = new forms::TButton(page, name, caption);
    button->setGeometry(x, y, w, 25);
    return button;
}

// Makes one row of the extents page: a label and a number field that accepts negatives, as
// coordinates need. The label is tied to the field so that its shortcut letter leads there.
forms::TDoubleEdit *ExtentEdit(QWidget *page, const char *name, const char *caption, int y) {
    auto *label = new forms::TLabel(page, QString(name) + "Label", caption);
    label->setGeometry(8, y + 3, 100, 16);
    auto *edit = new forms::TDoubleEdit(page, name);
    edit->setGeometry(110, y, 160, 22);
    edit->AllowNegative = true;
    label->SetFocusControl(edit);
    return edit;
}

} // namespace

// The controls are built once, while the grid lists, colours and rows are set in FormShow. The
// condition dialog is also made once and reused for each condition that is added or edited.
TGridSelect::TGridSelect(QWidget *owner) : TForm(owner, "GridSelect") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(520, 340);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(0, 0, 520, 340);
    ConditionsPage = new forms::TTabSheet(PageControl1, "ConditionsPage", "Conditions");
    OutputPage = new forms::TTabSheet(PageControl1, "OutputPage", "Output");
    ExtentsPage = new forms::TTabSheet(PageControl1, "ExtentsPage", "Extents");
    // With the tabs hidden the user changes pages through the buttons, which go through ShowPage;
    // that keeps the caption right and refills the extents fields.
    for (forms::TTabSheet *page : {ConditionsPage, OutputPage, ExtentsPage})
        page->SetTabVisible(false);
    BuildConditionsPage();
    BuildOutputPage();
    BuildExtentsPage();
    BuildMenus();
    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->DefaultExt = "tab";
    condition_ = new TSelectCondition(this);
}

TGridSelect::~TGridSelect() = default;

void TGridSelect::BuildConditionsPage() {
    forms::TTabSheet *p = ConditionsPage;
    auto *gridsLabel = new forms::TLabel(p, "GridsLabel", "&Grids:");
    gridsLabel->setGeometry(8, 8, 190, 16);
    GridsView = new forms::TListView(p, "GridsView");
    GridsView->setGeometry(8, 26, 190, 200);
    GridsView->AddColumn("Grid Name", 130);
    GridsView->AddColumn("Type", 50);
    gridsLabel->SetFocusControl(GridsView);
    auto *conditionsLabel = new forms::TLabel(p, "ConditionsLabel", "C&onditions:");
    conditionsLabel->setGeometry(206, 8, 306, 16);
    ConditionsView = new forms::TListView(p, "ConditionsView");
    ConditionsView->setGeometry(206, 26, 306, 200);
    ConditionsView->AddColumn("Where", 236);
    ConditionsView->AddColumn("And / Or", 60);
    // Bracketing needs two or more rows selected at once.
    ConditionsView->SetMultiSelect(true);
    // The row buttons and menu items are enabled from the selection, so they are brought up to
    // date on each change of it.
    ConditionsView->OnSelectItem = [this](forms::TObject *) { FollowSelection(); };
    conditionsLabel->SetFocusControl(ConditionsView);

    NewBtn = PageButton(p, "NewBtn", "Ne&w...", 8, 236);
    NewBtn->OnClick = Bind(&TGridSelect::New1Click);
    InsertBtn = PageButton(p, "InsertBtn", "&Insert...", 92, 236);
    InsertBtn->OnClick = Bind(&TGridSelect::InsertClause1Click);
    EditBtn = PageButton(p, "EditBtn", "&Edit...", 176, 236);
    EditBtn->OnClick = Bind(&TGridSelect::EditClause1Click);
    RemoveBtn = PageButton(p, "RemoveBtn", "Re&move", 260, 236);
    RemoveBtn->OnClick = Bind(&TGridSelect::RemoveClause1Click);
    ClearBtn = PageButton(p, "ClearBtn", "&Clear", 344, 236);
    ClearBtn->OnClick = Bind(&TGridSelect::Clear1Click);
    AndOrBtn = PageButton(p, "AndOrBtn", "&And / Or", 428, 236, 84);
    AndOrBtn->OnClick = Bind(&TGridSelect::ChangetoOR1Click);
    BracketBtn = PageButton(p, "BracketBtn", "&(             )", 8, 268, 164);
    BracketBtn->OnClick = Bind(&TGridSelect::N2Click);
    ExtentsBtn1 = PageButton(p, "ExtentsBtn1", "E&xtents...", 176, 268);
    ExtentsBtn1->OnClick = Bind(&TGridSelect::ExtentsClick);
    VerifyBtn = PageButton(p, "VerifyBtn", "&Verify", 260, 268);
    VerifyBtn->OnClick = Bind(&TGridSelect::Button5Click);
    NextBtn = PageButton(p, "NextBtn", "&Next >>", 344, 306);
    NextBtn->OnClick = Bind(&TGridSelect::NextClick);
    CancelBtn1 = PageButton(p, "CancelBtn1", "Cancel", 428, 306, 84);
    CancelBtn1->ModalResult = forms::mrCancel;
}

void TGridSelect::BuildOutputPage() {
    forms::TTabSheet *p = OutputPage;
    RadioGroup1 = new forms::TRadioGroup(p, "RadioGroup1", "Output format");
    RadioGroup1->setGeometry(8, 4, 504, 44);
    RadioGroup1->SetColumns(2);
    RadioGroup1->SetItems({"Numeric (GR&D)", "Classified (GR&C)"});
    RadioGroup1->SetItemIndex(0);
    RadioGroup1->OnClick = Bind(&TGridSelect::RadioGroup1Click);
    struct Side {
        const char *group, *value, *grid, *null;
        int x;
    } sides[2] = {{"When True", "Use &value", "&Get value from:", "&Use NULL", 8},
                  {"When False", "Use v&alue", "Ge&t value from:", "U&se NULL", 264}};
    // One loop builds both sides. The shortcut letters differ between the two sides because both
    // groups are on the same page.
    for (int s = 0; s < 2; ++s) {
        const char *prefix = s == 0 ? "True" : "False";
        auto *group = new forms::TGroupBox(p, QString(prefix) + "Group", sides[s].group);
        group->setGeometry(sides[s].x, 54, 248, 170);
        auto *valueRadio =
            new forms::TRadioButton(group, QString(prefix) + "ValueRadio", sides[s].value);
        valueRadio->setGeometry(8, 22, 110, 20);
        auto *valueEdit = new forms::TDoubleEdit(group, QString(prefix) + "ValueEdit");
        valueEdit->setGeometry(120, 20, 120, 22);
        valueEdit->AllowNegative = true;
        // Shares its place with the number field; FollowSources shows one or the other, depending
        // on the output format.
        auto *classEdit = new forms::TEdit(group, QString(prefix) + "ClassEdit");
        classEdit->setGeometry(120, 20, 120, 22);
        classEdit->SetMaxLength(31);
        auto *colour = new forms::TBRVBitBtn(group, s == 0 ? "BRVBitBtn1" : "BRVBitBtn2");
        colour->setGeometry(120, 48, 120, 22);
        colour->OnClick = Bind(&TGridSelect::BRVBitBtn1Click);
        auto *gridRadio =
            new forms::TRadioButton(group, QString(prefix) + "GridRadio", sides[s].grid);
        gridRadio->setGeometry(8, 80, 232, 20);
        auto *gridCombo = new forms::TComboBox(group, QString(prefix) + "GridCombo");
        gridCombo->setGeometry(8, 104, 232, 22);
        auto *nullRadio =
            new forms::TRadioButton(group, QString(prefix) + "NullRadio", sides[s].null);
        nullRadio->setGeometry(8, 138, 232, 20);
        for (forms::TRadioButton *radio : {valueRadio, gridRadio, nullRadio})
            radio->OnClick = [this](forms::TObject *) { FollowSources(); };
        // The click handler is already attached at this point. FollowSources returns early while
        // FalseGridCombo is null, and that pointer is the last one the loop sets.
        valueRadio->SetChecked(true);
        (s == 0 ? TrueValueRadio : FalseValueRadio) = valueRadio;
        (s == 0 ? TrueGridRadio : FalseGridRadio) = gridRadio;
        (s == 0 ? TrueNullRadio : FalseNullRadio) = nullRadio;
        (s == 0 ? TrueValueEdit : FalseValueEdit) = valueEdit;
        (s == 0 ? TrueClassEdit : FalseClassEdit) = classEdit;
        (s == 0 ? BRVBitBtn1 : BRVBitBtn2) = colour;
        (s == 0 ? TrueGridCombo : FalseGridCombo) = gridCombo;
    }
    TrueValueEdit->ForceValue(1);
    FalseValueEdit->ForceValue(0);
    // FormShow sets the two numbers again, but the class names get their initial text here.
    TrueClassEdit->SetText(Q(Tr("True")));
    FalseClassEdit->SetText(Q(Tr("False")));
    auto *fileLabel = new forms::TLabel(p, "FileLabel", "File &name:");
    fileLabel->setGeometry(8, 239, 70, 16);
    FileEdit = new forms::TEdit(p, "FileEdit");
    FileEdit->setGeometry(80, 236, 340, 22);
    FileEdit->SetMaxLength(260);
    fileLabel->SetFocusControl(FileEdit);
    BrowseBtn = PageButton(p, "BrowseBtn", "Bro&wse...", 428, 235, 84);
    BrowseBtn->OnClick = [this](forms::TObject *) { BrowseOutputTable(*SaveDialog1, *FileEdit); };
    BackBtn = PageButton(p, "BackBtn", "<< &Back", 8, 306);
    BackBtn->OnClick = [this](forms::TObject *) { ShowPage(ConditionsPage); };
    ExtentsBtn2 = PageButton(p, "ExtentsBtn2", "&Extents...", 92, 306);
    ExtentsBtn2->OnClick = Bind(&TGridSelect::ExtentsClick);
    FinishBtn = PageButton(p, "FinishBtn", "&Finish", 344, 306);
    FinishBtn->SetDefault(true);
    FinishBtn->OnClick = Bind(&TGridSelect::Button16Click);
    CancelBtn2 = PageButton(p, "CancelBtn2", "Cancel", 428, 306, 84);
    CancelBtn2->ModalResult = forms::mrCancel;
}

void TGridSelect::BuildExtentsPage() {
    forms::TTabSheet *p = ExtentsPage;
    CellSizeEdit = ExtentEdit(p, "CellSizeEdit", "&Cell size:", 8);
    XMinEdit = ExtentEdit(p, "XMinEdit", "&X-min:", 38);
    XMaxEdit = ExtentEdit(p, "XMaxEdit", "X-&max:", 68);
    YMinEdit = ExtentEdit(p, "YMinEdit", "&Y-min:", 98);
    YMaxEdit = ExtentEdit(p, "YMaxEdit", "Y-m&ax:", 128);
    // Undoes the setting from ExtentEdit: a cell size has no use for a minus sign.
    CellSizeEdit->AllowNegative = false;
    // The check also stores the accepted cell size and refreshes the dimensions, which is why this
    // field has no OnValueChanged handler like the bounds below.
    CellSizeEdit->OnVerifyValue = [this](forms::TObject *, double, double value, bool &accept) {
        CellSizeVerify(value, accept);
    };
    // A bound that would pass its opposite is refused.
    XMinEdit->OnVerifyValue = [this](forms::TObject *, double, double v, bool &accept) {
        // Equal bounds are refused too: with xmax at 100, an xmin of 100 fails and 99.9 passes.
        accept = v < extents_.xmax;
    };
    XMaxEdit->OnVerifyValue = [this](forms::TObject *, double, double v, bool &accept) {
        accept = v > extents_.xmin;
    };
    YMinEdit->OnVerifyValue = [this](forms::TObject *, double, double v, bool &accept) {
        accept = v < extents_.ymax;
    };
    YMaxEdit->OnVerifyValue = [this](forms::TObject *, double, double v, bool &accept) {
        accept = v > extents_.ymin;
    };
    // An accepted bound goes straight into extents_, where the opposite bound's check and the
    // query read it. Cancel therefore has to restore the earlier set.
    XMinEdit->OnValueChanged = [this](forms::TObject *) { extents_.xmin = XMinEdit->Value(); };
    XMaxEdit->OnValueChanged = [this](forms::TObject *) { extents_.xmax = XMaxEdit->Value(); };
    YMinEdit->OnValueChanged = [this](forms::TObject *) { extents_.ymin = YMinEdit->Value(); };
    YMaxEdit->OnValueChanged = [this](forms::TObject *) { extents_.ymax = YMaxEdit->Value(); };
    const char *names[] = {"ProjectionPanel", "DimensionsPanel", "FileSizePanel"};
    const char *captions[] = {"Projection:", "Dimensions:", "Grid file size:"};
    // Holds the addresses of the member pointers so that the loop can assign the three panels.
    forms::TPanel **panels[] = {&ProjectionPanel, &DimensionsPanel, &FileSizePanel};
    for (int i = 0; i < 3; ++i) {
        auto *label = new forms::TLabel(p, QString(names[i]) + "Label", captions[i]);
        label->setGeometry(8, 171 + 30 * i, 100, 16);
        *panels[i] = new forms::TPanel(p, names[i]);
        (*panels[i])->setGeometry(110, 168 + 30 * i, 402, 22);
    }
    TrimCheck = new forms::TCheckBox(p, "TrimCheck", "&Trim null rows && columns");
    TrimCheck->setGeometry(8, 262, 300, 20);
    TrimCheck->SetChecked(true);
    ExtOkBtn = PageButton(p, "ExtOkBtn", "Ok", 344, 306);
    ExtOkBtn->OnClick = Bind(&TGridSelect::ExtOkClick);
    ExtCancelBtn = PageButton(p, "ExtCancelBtn", "Cancel", 428, 306, 84);
    ExtCancelBtn->OnClick = Bind(&TGridSelect::ExtCancelClick);
}

// The menu items run the same handlers as the buttons and pass the form as Sender, so a handler
// used here must not depend on which control called it.
void TGridSelect::BuildMenus() {
    auto item = [this](QMenu *menu, const char *english,
                       void (TGridSelect::*handler)(forms::TObject *)) {
        QAction *action = menu->addAction(Q(Tr(english)));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(this); });
        return action;
    };
    GridsMenu = new QMenu(this);
    NewClause1 = item(GridsMenu, "New Clause", &TGridSelect::New1Click);
    ConditionsMenu = new QMenu(this);
    ChangetoOR1 = item(ConditionsMenu, "Change to OR", &TGridSelect::ChangetoOR1Click);
    EditClause1 = item(ConditionsMenu, "Edit Clause", &TGridSelect::EditClause1Click);
    InsertClause1 = item(ConditionsMenu, "Insert Clause", &TGridSelect::InsertClause1Click);
    RemoveClause1 = item(ConditionsMenu, "Remove Clause", &TGridSelect::RemoveClause1Click);
    Clear1 = item(ConditionsMenu, "Clear All", &TGridSelect::Clear1Click);
    N2 = item(ConditionsMenu, "(             )", &TGridSelect::N2Click);
    for (forms::TListView *list : {GridsView, ConditionsView}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &at) {
            // The request gives its position in the list's own coordinates, while a pop-up menu is
            // placed in screen coordinates.
            forms::ModalDriver::Instance().PopupMenu(
                list == GridsView ? *GridsMenu : *ConditionsMenu, list->mapToGlobal(at));
        });
    }
}

// Connectors are stored as translated words, and comparing with this one is how the code tells AND
// from OR; a connector with other text is coded as OR. The translation must therefore stay the
// same while rows exist.
std::string TGridSelect::And() const {
    return Tr("AND");
}

// Brings the form to its starting state: the open grids are read afresh, the output settings get
// their defaults and the query is emptied.
void TGridSelect::FormShow() {
    SetCaption("Enter Query Conditions");
    SaveDialog1->Title = "Save Table As";
    int digits = Desk().DecimalPlaces;
    for (forms::TDoubleEdit *edit :
         {TrueValueEdit, FalseValueEdit, CellSizeEdit, XMinEdit, XMaxEdit, YMinEdit, YMaxEdit})
        edit->SetDigits(digits);
    TrueValueEdit->ForceValue(1);
    FalseValueEdit->ForceValue(0);
    GridsView->Clear();
    std::vector<GridHeader *> grids;
    for (GridHeader *grid : Desk().OpenGridList) {
        if (!grid)
            continue;
        // The grid's pointer travels as the item's data and is cast back in ChosenGridAndSlot, so
        // the header must stay valid while the form is shown.
        GridsView->AddItem({Q(FilePart(grid->path ? grid->path : "")),
                            grid->gridType == OV_GRID_CLASSIFIED ? "GRC" : "GRD"},
                           reinterpret_cast<intptr_t>(grid));
        grids.push_back(grid);
    }
    condition_->SetGrids(grids);
    if (GridsView->Count() > 0)
        GridsView->SetItemIndex(0);
    FillSourceLists();
    // Cut to the same 260 characters that the field accepts from typing.
    FileEdit->SetText(Q(Desk().LastDirectory + "GridSelectResults.tab").left(260));
    trueColour_ = 0x0000FF;
    falseColour_ = 0xFF0000;
    BRVBitBtn1->SetColor(forms::ToQColor(trueColour_));
    BRVBitBtn2->SetColor(forms::ToQColor(falseColour_));
    // Clearing also redraws the empty list, which switches off the buttons that need rows.
    Clear1Click(nullptr);
    ShowPage(ConditionsPage);
}

// The slots hold pointers to grid headers, so they are dropped together with the rows that index
// them.
void TGridSelect::FormHide() {
    rows_.clear();
    slots_.clear();
}

// Closing the window on the extents page counts as Ok there: the edits are kept, the form stays
// open and the page it was called from comes back.
void TGridSelect::FormCloseQuery(bool &canClose) {
    if (PageControl1->ActivePage() == ExtentsPage) {
        canClose = false;
        ExtOkClick(nullptr);
    }
}

void TGridSelect::ShowPage(forms::TTabSheet *page) {
    PageControl1->SetActivePage(page);
    SetCaption(page == ConditionsPage ? "Enter Query Conditions"
               : page == OutputPage   ? "Output Results"
                                      : "Extents");
    // The fields are refilled from extents_ on entry, because adding a condition may have changed
    // it since they were last shown.
    if (page == ExtentsPage)
        ShowExtents();
}

// Finds an open grid by its id, passing over null entries in the list; gives null when no open
// grid has that id.
GridHeader *TGridSelect::GridOfId(int32_t gridId) const {
    for (GridHeader *grid : Desk().OpenGridList)
        if (grid && grid->gridId == gridId)
            return grid;
    return nullptr;
}

// --- Rows -----------------------------------------------------------------------------------

std::vector<int> TGridSelect::SelectedRows() const {
    // The result is in ascending order, and the callers rely on that when they take its first
    // entry as the topmost selected row.
    std::vector<int> rows;
    for (int i = 0; i < ConditionsView->Count(); ++i)
        if (ConditionsView->Selected(i))
            rows.push_back(i);
    return rows;
}

// Redraws the list from rows_, which is the master copy, and then restores the given selection.
// Indices outside the list are ignored, so callers may pass a selection made before a change.
void TGridSelect::ShowRows(const std::vector<int> &selected) {
    // Clearing and refilling can raise selection events while the list and rows_ disagree. The
    // flag keeps FollowSelection from indexing rows_ then; it is called once at the end instead.
    following_ = true;
    ConditionsView->Clear();
    for (const Row &row : rows_)
        ConditionsView->AddItem({Q(row.text), Q(row.connector)});
    for (int i : selected)
        if (i >= 0 && i < ConditionsView->Count())
            ConditionsView->SetSelected(i, true);
    following_ = false;
    FollowRows();
    FollowSelection();
}

void TGridSelect::FollowRows() {
    bool any = !rows_.empty();
    for (QWidget *control : {static_cast<QWidget *>(ConditionsView),
                             static_cast<QWidget *>(ClearBtn), static_cast<QWidget *>(ExtentsBtn1),
                             static_cast<QWidget *>(VerifyBtn), static_cast<QWidget *>(NextBtn)})
        control->setEnabled(any);
}

void TGridSelect::FollowSelection() {
    if (following_)
        return;
    std::vector<int> selected = SelectedRows();
    bool one = selected.size() == 1;
    InsertBtn->setEnabled(!selected.empty());
    RemoveBtn->setEnabled(one);
    // Text that starts with "(" marks a merged row, which stands for several clauses and so cannot
    // be opened as one condition. The test for a single selection must come first, as it guards
    // selected[0].
    EditBtn->setEnabled(one && rows_[selected[0]].text.rfind("(", 0) != 0);
    // The last row has no connector, so there is nothing to switch on it.
    AndOrBtn->setEnabled(one && !rows_[selected[0]].connector.empty());
    BracketBtn->setEnabled(selected.size() >= 2);
    // The menu items copy the state of their buttons, which keeps the conditions in one place.
    InsertClause1->setEnabled(InsertBtn->isEnabled());
    RemoveClause1->setEnabled(RemoveBtn->isEnabled());
    EditClause1->setEnabled(EditBtn->isEnabled());
    ChangetoOR1->setEnabled(AndOrBtn->isEnabled());
    N2->setEnabled(BracketBtn->isEnabled());
    Clear1->setEnabled(!rows_.empty());
    ChangetoOR1->setText(
        Q(Tr(one && rows_[selected[0]].connector != And() && !rows_[selected[0]].connector.empty()
                 ? "Change to AND"
                 : "Change to OR")));
}

// Gives the first slot that is free again, or the index one past the end, which tells the caller
// to append. With slots 0 and 2 used and 1 free it gives 1; with all three used, 3. It gives -1
// when the 246 slots are taken.
int TGridSelect::FreeSlot() {
    for (size_t k = 0; k < slots_.size(); ++k)
        if (!slots_[k].used)
            return int(k);
    return slots_.size() < size_t(kMaxClauseSlots) ? int(slots_.size()) : -1;
}

// The reference is the coordinate system of the grid that started the query; TakeInGrid sets it
// and Clear1Click empties it.
bool TGridSelect::CoordSysAccepted(const GridHeader &grid) {
    if (lib::ovDoCoordSysMatch(grid.coordSys ? grid.coordSys : "", referenceCoordSys_.c_str()))
        return true;
    ShowInfo(Tr("Grid has a different Coordsys, cannot add this condition"));
    return false;
}

// The first grid sets the reference system and the extents. Later ones widen the bounds to the
// union and keep the finest cell: x from 0 to 100 with cell 50, joined by x from 50 to 300 with
// cell 20, gives 0 to 300 with cell 20.
void TGridSelect::TakeInGrid(const GridHeader &grid, bool first) {
    if (first) {
        referenceCoordSys_ = grid.coordSys ? grid.coordSys : "";
        ProjectionPanel->SetCaption(Q(grid.coordSysName ? grid.coordSysName : ""));
        extents_ = {grid.cellSize, grid.xmin, grid.xmax, grid.ymin, grid.ymax};
        saved_ = extents_;
        return;
    }
    // Copies: the record is packed.
    const Extents g{grid.cellSize, grid.xmin, grid.xmax, grid.ymin, grid.ymax};
    extents_.cellSize = std::min(extents_.cellSize, g.cellSize);
    extents_.xmin = std::min(extents_.xmin, g.xmin);
    extents_.ymin = std::min(extents_.ymin, g.ymin);
    extents_.xmax = std::max(extents_.xmax, g.xmax);
    extents_.ymax = std::max(extents_.ymax, g.ymax);
}

// Runs the condition dialog, prefilled when the slot is already in use. The slot and text are
// written after the last test, so on false the caller's copies are unchanged. With no rows yet
// there is no reference system to compare with, so that check is skipped.
bool TGridSelect::AskCondition(GridHeader *start, bool listHasRows, Slot &slot, std::string &text) {
    if (slot.used)
        condition_->ShowClause(start, slot.clause.operatorCode, slot.clause.value);
    else
        condition_->SetGrid(start);
    if (condition_->ShowModal() != forms::mrOk)
        return false;
    GridHeader *grid = condition_->Grid();
    if (!grid || (listHasRows && !CoordSysAccepted(*grid)))
        return false;
    int code = condition_->OperatorCode();
    slot.used = true;
    slot.grid = grid;
    slot.clause = GridQueryClause{};
    slot.clause.grid = grid->gridId;
    slot.clause.operatorCode = uint16_t(code);
    // Operator codes above this one take no value from the dialog, and their record gets 0.
    slot.clause.value = code <= OV_QUERY_GREATER_EQUAL ? condition_->ClauseValue() : 0;
    text = condition_->ConditionText();
    return true;
}

// Checks what a new clause needs before the dialog opens. The slot is merely looked up here; it
// counts as taken once the caller stores a used record in it.
bool TGridSelect::ChosenGridAndSlot(GridHeader **grid, int *slot) {
    if (GridsView->SelCount() != 1) {
        ShowInfo(Tr("Please select a grid"));
        return false;
    }
    *slot = FreeSlot();
    if (*slot < 0) {
        ShowInfo(Tr("A query takes at most 246 conditions"));
        return false;
    }
    *grid = reinterpret_cast<GridHeader *>(GridsView->ItemData(GridsView->ItemIndex()));
    return true;
}

// Adds a condition at the end of the list. Nothing is stored until the dialog has been confirmed,
// so cancelling leaves rows, slots and extents as they were.
void TGridSelect::New1Click(forms::TObject *) {
    GridHeader *grid = nullptr;
    int k = -1;
    if (!ChosenGridAndSlot(&grid, &k))
        return;
    Slot slot;
    std::string text;
    bool hadRows = !rows_.empty();
    if (!AskCondition(grid, hadRows, slot, text))
        return;
    TakeInGrid(*slot.grid, !hadRows);
    // An index equal to the size is FreeSlot's sign that the table has to grow by one.
    if (k == int(slots_.size()))
        slots_.emplace_back();
    slots_[k] = slot;
    // Read before ShowRows, which clears the list and its selection with it.
    std::vector<int> selected = SelectedRows();
    // The row that was last now has a successor and needs a connector, while the new last row gets
    // an empty one.
    if (hadRows)
        rows_.back().connector = And();
    rows_.push_back({text, "", {uint8_t(OV_LOGIC_CLAUSE + k)}});
    if (selected.empty())
        selected.push_back(int(rows_.size()) - 1);
    ShowRows(selected);
}

// Puts the new condition before the first selected row. It always has a row after it, so it is
// given AND at once.
void TGridSelect::InsertClause1Click(forms::TObject *) {
    std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    GridHeader *grid = nullptr;
    int k = -1;
    if (!ChosenGridAndSlot(&grid, &k))
        return;
    Slot slot;
    std::string text;
    if (!AskCondition(grid, true, slot, text))
        return;
    TakeInGrid(*slot.grid, false);
    if (k == int(slots_.size()))
        slots_.emplace_back();
    slots_[k] = slot;
    rows_.insert(rows_.begin() + selected[0], Row{text, And(), {uint8_t(OV_LOGIC_CLAUSE + k)}});
    // The selected rows all lie at or below the insertion point and move down by one: 1 and 3
    // become 2 and 4, so the same conditions stay selected.
    for (int &row : selected)
        ++row;
    ShowRows(selected);
}

void TGridSelect::EditClause1Click(forms::TObject *) {
    std::vector<int> selected = SelectedRows();
    if (selected.size() != 1 || rows_[selected[0]].text.rfind("(", 0) == 0)
        return;
    Row &row = rows_[selected[0]];
    // A row that is not bracketed holds exactly one code, and that code gives its slot.
    int k = row.codes[0] - OV_LOGIC_CLAUSE;
    // The dialog works on a copy, so cancelling keeps the old clause.
    Slot slot = slots_[k];
    GridHeader *grid = slot.grid ? slot.grid : GridOfId(slot.clause.grid);
    if (!grid)
        return;
    std::string text;
    if (!AskCondition(grid, true, slot, text))
        return;
    // The clause goes back into the same slot, so the row's code remains right.
    slots_[k] = slot;
    row.text = text;
    ShowRows(selected);
}

void TGridSelect::RemoveClause1Click(forms::TObject *) {
    std::vector<int> selected = SelectedRows();
    if (selected.size() != 1)
        return;
    int at = selected[0];
    // A merged row may hold several clauses, and each of their slots is freed. Codes below
    // OV_LOGIC_CLAUSE are brackets and connectors. The slots are blanked and not erased, because
    // erasing would shift the indices that other rows use.
    for (uint8_t code : rows_[at].codes)
        if (code >= OV_LOGIC_CLAUSE)
            slots_[code - OV_LOGIC_CLAUSE] = Slot{};
    // The row above becomes the last one and must lose its connector.
    if (at == int(rows_.size()) - 1 && at > 0)
        rows_[at - 1].connector.clear();
    rows_.erase(rows_.begin() + at);
    if (rows_.size() == 1)
        rows_[0].connector.clear();
    // Going through Clear1Click also drops the reference system and extents, so the next condition
    // may start from a grid in another system.
    if (rows_.empty()) {
        Clear1Click(nullptr);
        return;
    }
    ShowRows({});
}

void TGridSelect::Clear1Click(forms::TObject *) {
    rows_.clear();
    slots_.clear();
    referenceCoordSys_.clear();
    ProjectionPanel->SetCaption({});
    extents_ = saved_ = Extents{};
    ShowRows({});
}

// Merges the selected rows into one bracketed row. Rows "A" AND and "B" OR become "( A AND B )"
// with the connector OR, and the codes become open, A, AND, B, close. A merged row can be merged
// again, which nests the brackets.
void TGridSelect::N2Click(forms::TObject *) {
    std::vector<int> selected = SelectedRows();
    if (selected.size() < 2)
        return;
    size_t first = size_t(selected[0]), count = selected.size();
    if (first + count > rows_.size())
        return;
    Row merged;
    merged.text = "( ";
    merged.codes.push_back(OV_LOGIC_OPEN);
    for (size_t i = first; i < first + count; ++i) {
        const Row &row = rows_[i];
        merged.codes.insert(merged.codes.end(), row.codes.begin(), row.codes.end());
        if (i + 1 < first + count) {
            merged.text += row.text + " " + row.connector + " ";
            merged.codes.push_back(row.connector == And() ? OV_LOGIC_AND : OV_LOGIC_OR);
        } else {
            merged.text += row.text + " )";
            // The last row's connector links to whatever follows the bracket, so it passes to the
            // merged row and stays out of the text and codes.
            merged.connector = row.connector;
        }
    }
    merged.codes.push_back(OV_LOGIC_CLOSE);
    rows_.erase(rows_.begin() + long(first), rows_.begin() + long(first + count));
    rows_.insert(rows_.begin() + long(first), merged);
    ShowRows({int(first)});
}

void TGridSelect::ChangetoOR1Click(forms::TObject *) {
    std::vector<int> selected = SelectedRows();
    if (selected.size() != 1 || rows_[selected[0]].connector.empty())
        return;
    std::string &connector = rows_[selected[0]].connector;
    // The connector is held as a translated word, so OR has to come from the same translation as
    // the one displayed.
    connector = connector == And() ? Tr("OR") : And();
    ShowRows(selected);
}

// --- Logic ----------------------------------------------------------------------------------

std::vector<uint16_t> TGridSelect::LogicCodes() const {
    // The whole query is wrapped in one outer pair of brackets, so VerifyLogic can treat it like
    // an inner one. Two rows joined by AND give open, clause, AND, clause, close, end.
    std::vector<uint16_t> codes{OV_LOGIC_OPEN};
    for (size_t i = 0; i < rows_.size(); ++i) {
        codes.insert(codes.end(), rows_[i].codes.begin(), rows_[i].codes.end());
        // A connector is written between rows, not after the last one.
        if (i + 1 < rows_.size())
            codes.push_back(rows_[i].connector == And() ? OV_LOGIC_AND : OV_LOGIC_OR);
    }
    codes.push_back(OV_LOGIC_CLOSE);
    codes.push_back(OV_LOGIC_END);
    return codes;
}

// Reduces the code list from the inside out: the first closing bracket and the nearest opening one
// before it are checked and replaced by one operand, until a single code is left. For ( ( a AND b
// ) OR c ) the steps are ( T OR c ) and then T.
bool TGridSelect::VerifyLogic() {
    std::vector<uint16_t> codes = LogicCodes();
    // The end mark belongs to no bracket, and with it the list could not shrink to one code.
    codes.pop_back();
    while (codes.size() > 1) {
        size_t close = 0;
        while (close < codes.size() && codes[close] != OV_LOGIC_CLOSE)
            ++close;
        size_t open = close;
        while (open > 0 && codes[open - 1] != OV_LOGIC_OPEN)
            --open;
        // Either no closing bracket is left, or none opens before the one found.
        if (close == codes.size() || open == 0) {
            ShowInfo(Tr("Error: Brackets not paired!!"));
            return false;
        }
        --open;
        // Operands alternate with connectors, and the connectors of one bracket are alike.
        std::vector<uint16_t> inside(codes.begin() + long(open) + 1, codes.begin() + long(close));
        // Operands joined by connectors make an odd count: three operands and two connectors are
        // five codes.
        bool valid = !inside.empty() && inside.size() % 2 == 1;
        // Each connector is compared with the first. a AND b OR c fails here, whereas ( a AND b )
        // OR c passes because the inner pair has already become one operand.
        for (size_t i = 1; valid && i < inside.size(); i += 2)
            valid = inside[i] == inside[1];
        if (!valid) {
            ShowInfo(Tr("Error evaluating substring"));
            return false;
        }
        // The replacement is a mere placeholder, since the form is checked and not the result. At
        // least three codes become one, so each pass shortens the list and the loop ends.
        codes.erase(codes.begin() + long(open), codes.begin() + long(close) + 1);
        codes.insert(codes.begin() + long(open), OV_LOGIC_TRUE);
    }
    return true;
}

void TGridSelect::Button5Click(forms::TObject *) {
    if (VerifyLogic())
        ShowInfo(Tr("No Errors"));
}

void TGridSelect::NextClick(forms::TObject *) {
    if (rows_.empty()) {
        ShowInfo(Tr("There are no conditions entered"));
        return;
    }
    ShowPage(OutputPage);
}

// --- Output ---------------------------------------------------------------------------------

void TGridSelect::FillSourceLists() {
    bool classified = RadioGroup1->ItemIndex() == 1;
    trueSources_.clear();
    TrueGridCombo->Clear();
    FalseGridCombo->Clear();
    for (GridHeader *grid : Desk().OpenGridList)
        if (grid && (grid->gridType == OV_GRID_CLASSIFIED) == classified) {
            // The pointers are stored in the same order as the combo entries, so a combo index
            // also finds its grid. A classified output takes classified grids and a numeric output
            // takes the others.
            trueSources_.push_back(grid);
            TrueGridCombo->AddItem(Q(FilePart(grid->path ? grid->path : "")));
            FalseGridCombo->AddItem(Q(FilePart(grid->path ? grid->path : "")));
        }
    falseSources_ = trueSources_;
    for (forms::TComboBox *combo : {TrueGridCombo, FalseGridCombo})
        if (combo->Count() > 0)
            combo->SetItemIndex(0);
    FollowSources();
}

void TGridSelect::FollowSources() {
    // The radio handlers can fire while the output page is still being built; this pointer is set
    // last there.
    if (!FalseGridCombo)
        return;
    bool classified = RadioGroup1->ItemIndex() == 1;
    bool any = !trueSources_.empty();
    for (forms::TRadioButton *radio : {TrueGridRadio, FalseGridRadio}) {
        // A side must not stay on a choice that is about to be disabled, so it falls back to the
        // fixed value.
        if (!any && radio->Checked())
            (radio == TrueGridRadio ? TrueValueRadio : FalseValueRadio)->SetChecked(true);
        radio->setEnabled(any);
    }
    TrueGridCombo->setEnabled(any);
    FalseGridCombo->setEnabled(any);
    TrueValueEdit->setVisible(!classified);
    FalseValueEdit->setVisible(!classified);
    TrueClassEdit->setVisible(classified);
    FalseClassEdit->setVisible(classified);
    BRVBitBtn1->setEnabled(TrueValueRadio->Checked());
    BRVBitBtn2->setEnabled(FalseValueRadio->Checked());
    // At most one side gives no value.
    FalseNullRadio->setEnabled(!TrueNullRadio->Checked());
    TrueNullRadio->setEnabled(!FalseNullRadio->Checked());
}

// The other format accepts other source grids, so both lists are refilled and start at their first
// entry again.
void TGridSelect::RadioGroup1Click(forms::TObject *) {
    FillSourceLists();
}

// Serves both colour buttons and tells them apart by Sender. Cancelling the dialog keeps the old
// colour and leaves the custom colours unstored.
void TGridSelect::BRVBitBtn1Click(forms::TObject *Sender) {
    bool isTrue = Sender == BRVBitBtn1;
    forms::TColorDialog dialog(this);
    dialog.Color = isTrue ? trueColour_ : falseColour_;
    forms::LoadCustomColours(dialog);
    if (!dialog.Execute())
        return;
    forms::StoreCustomColours(dialog);
    (isTrue ? trueColour_ : falseColour_) = dialog.Color;
    (isTrue ? BRVBitBtn1 : BRVBitBtn2)->SetColor(forms::ToQColor(dialog.Color));
}

// --- Extents --------------------------------------------------------------------------------

void TGridSelect::ExtentsClick(forms::TObject *) {
    // The page and the extents are noted before the switch: Ok and Cancel both return to this
    // page, and Cancel puts these extents back.
    returnPage_ = PageControl1->ActivePage();
    saved_ = extents_;
    ShowPage(ExtentsPage);
}

void TGridSelect::ShowExtents() {
    CellSizeEdit->ForceValue(extents_.cellSize);
    XMinEdit->ForceValue(extents_.xmin);
    XMaxEdit->ForceValue(extents_.xmax);
    YMinEdit->ForceValue(extents_.ymin);
    YMaxEdit->ForceValue(extents_.ymax);
    ShowDimensions(Side(extents_.xmax - extents_.xmin, extents_.cellSize, false),
                   Side(extents_.ymax - extents_.ymin, extents_.cellSize, false));
}

// The size is two bytes per cell plus 1028, in whole k: 500 x 400 gives 401028 bytes, shown as 391
// k. The factor 2LL makes the product 64 bits wide, as two sides of 33000 would already overflow
// an int.
void TGridSelect::ShowDimensions(int columns, int rows) {
    DimensionsPanel->SetCaption(QStringLiteral("%1 x %2").arg(columns).arg(rows));
    long long bytes = 2LL * columns * rows + 1028;
    FileSizePanel->SetCaption(QStringLiteral("%1 k").arg(bytes / 1024));
}

// Refuses a cell size that makes a side longer than 32000 cells or just one cell long. For an
// extent of 1000, a cell of 10 gives 101 and passes, 0.03 gives 33334 and 2000 gives 1, which both
// fail.
void TGridSelect::CellSizeVerify(double value, bool &accept) {
    int columns = Side(extents_.xmax - extents_.xmin, value, true);
    int rows = Side(extents_.ymax - extents_.ymin, value, true);
    if (columns > 32000 || rows > 32000 || columns == 1 || rows == 1) {
        ShowInfo(Tr("Changing this value results in an illegal cell size"));
        accept = false;
        return;
    }
    extents_.cellSize = value;
    ShowDimensions(columns, rows);
}

// The edits are already in extents_ by now, so Ok just goes back to the page that opened this one.
void TGridSelect::ExtOkClick(forms::TObject *) {
    ShowPage(returnPage_ ? returnPage_ : ConditionsPage);
}

void TGridSelect::ExtCancelClick(forms::TObject *) {
    extents_ = saved_;
    ShowPage(returnPage_ ? returnPage_ : ConditionsPage);
}

// --- Finish ---------------------------------------------------------------------------------

void TGridSelect::Button16Click(forms::TObject *) {
    // Finish runs its checks from cheap to costly, and a failed one leaves the form open with its
    // settings intact.
    if (rows_.empty()) {
        ShowInfo(Tr("There are no conditions entered"));
        return;
    }
    if (!VerifyLogic())
        return;
    std::string output = FileEdit->Text().toStdString();
    int32_t checked = CheckOutputFileName(output, "tab");
    // The name goes back into the field before the result is tested, so the user sees it as
    // checked even when it is refused.
    FileEdit->SetText(Q(output));
    if (checked != 0)
        return;
    auto kind = [](forms::TRadioButton *value, forms::TRadioButton *grid) {
        return value->Checked()  ? OV_QUERY_CONSTANT
               : grid->Checked() ? OV_QUERY_GRID_VALUE
                                 : OV_QUERY_NO_RESULT;
    };
    int32_t trueKind = kind(TrueValueRadio, TrueGridRadio);
    int32_t falseKind = kind(FalseValueRadio, FalseGridRadio);
    auto source = [](forms::TComboBox *combo, const std::vector<GridHeader *> &grids) {
        int i = combo->ItemIndex();
        return i >= 0 && i < int(grids.size()) ? grids[i] : nullptr;
    };
    // A grid is passed for a side that takes its values from one; otherwise the pointer is null,
    // as it is when nothing is chosen in the list.
    GridHeader *trueGrid =
        trueKind == OV_QUERY_GRID_VALUE ? source(TrueGridCombo, trueSources_) : nullptr;
    GridHeader *falseGrid =
        falseKind == OV_QUERY_GRID_VALUE ? source(FalseGridCombo, falseSources_) : nullptr;
    // The evaluator stores single-precision values: the values are rounded so beforehand.
    double trueValue = SingleRounded(TrueValueEdit->Value());
    double falseValue = SingleRounded(FalseValueEdit->Value());
    std::string trueLabel = TrueClassEdit->Text().toStdString();
    std::string falseLabel = FalseClassEdit->Text().toStdString();
    // Freed slots keep a blank record, because the logic codes refer to clauses by slot number.
    // With slots 0 and 2 in use three records are passed; closing the gap would make the code for
    // slot 2 point past the end.
    std::vector<GridQueryClause> clauses(slots_.size());
    for (size_t k = 0; k < slots_.size(); ++k)
        if (slots_[k].used)
            clauses[k] = slots_[k].clause;
    std::vector<uint16_t> logic = LogicCodes();
    ShowProgress("Selecting From Grids");
    RunLibraryCall([&] {
        return lib::ovGridQuery(
            output.c_str(), "Test Conditional Select", extents_.cellSize, extents_.xmin,
            extents_.xmax, extents_.ymin, extents_.ymax, logic.data(), int32_t(clauses.size()),
            clauses.data(), RadioGroup1->ItemIndex() == 1 ? 1 : 0, TrimCheck->Checked() ? 1 : 0,
            trueKind, trueValue, trueGrid, trueLabel.c_str(), int32_t(trueColour_), falseKind,
            falseValue, falseGrid, falseLabel.c_str(), int32_t(falseColour_), &ovUpdateProgress);
    });
    // Hidden before the result is examined, so the progress window does not stand beside an error
    // message.
    HideProgress();
    if (Desk().LastResultCode != 0) {
        // The answer of ShowApiError decides whether the form closes as cancelled or stays open
        // for another try.
        if (ShowApiError())
            SetModalResult(forms::mrCancel);
        return;
    }
    // Keeps the query with its result: the rows are stored as shown in the list, numbered from 1,
    // with a merged row as one entry.
    for (size_t n = 0; n < rows_.size(); ++n)
        lib::ovAddMetaData(output.c_str(),
                           ("\\ov\\Grid Query\\Condition " + std::to_string(n + 1)).c_str(),
                           rows_[n].text.c_str());
    // The grid has been written by this point, so a failure in the host is reported and the form
    // still closes with OK.
    try {
        HostDo("Open Table " + Quote(output));
        // TableInfo with table number 0 refers to the table opened last, which is why this must
        // directly follow Open Table; attribute 1 is its name.
        HostDo("Map from TableInfo(0,1)");
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
    SetModalResult(forms::mrOk);
}

// Without an open grid there is nothing to query, so the dialog is not shown.
void OpenGridSelect() {
    if (Desk().OpenGridList.empty())
        return;
    TGridSelect dialog(nullptr);
    dialog.ShowModal();
}

namespace {
// The comma expression exists to run the registration while static objects are initialised; from
// then on the opener can be found by its name.
const bool registered = (RegisterDialogOpener("TGridSelect", &OpenGridSelect), true);
} // namespace

} // namespace ovdesk
