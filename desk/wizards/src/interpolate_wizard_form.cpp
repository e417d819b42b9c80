/*
 * Runs a step-by-step dialog that turns a column of a table open in the host into points and leads
 * on to the page of a gridding method. The constructor builds the pages with hidden tabs, and GoTo
 * shows one at a time. StartNextClick settles InterpolationMethod; TableNextClick makes a point
 * file when the choices differ from the last* fields and then enters the method's page; FinishRun
 * handles the outcome of a run. PointHeader, read back from the point file or from an opened .tri
 * file, supplies the extents. Working files are removed when the form hides, apart from those
 * still needed or meant to be kept.
 */
#include "interpolate_wizard_form.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_kriging_pages.h"
#include "interpolate_page_parts.h"
#include "library_binding.h"
#include "messages.h"
#include "method_pictures.h"
#include "ovdesk/ovdesk.h"
#include "ovfacet/ovfacet.h"
#include "ovfield/ovfield.h"
#include "ovforms/application.h"
#include "ovwin/files.h"
#include "point_tables.h"
#include "progress_form.h"
#include "projection_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"
#include "variogram_display.h"

namespace ovdesk {

using namespace interpolate;

namespace interpolate {

// Only the fixed wording goes through Tr; the number is added afterwards, so one translation
// serves every value.
std::string WithNumber(const char *english, double value) {
    return Tr(english) + NumberText(value);
}

// The top and size are fixed so that buttons on different pages share one row; only the left edge
// varies.
forms::TButton *PageButton(forms::TTabSheet *page, const char *name, const char *caption,
                           int left) {
    auto *button = new forms::TButton(page, name, caption);
    button->setGeometry(left, 280, 75, 25);
    return button;
}

forms::TPanel *SizePanel(forms::TTabSheet *page, const char *name, const char *caption, int top) {
    auto *label = new forms::TLabel(page, QString(name) + "Label", caption);
    label->setGeometry(8, top + 3, 100, 16);
    auto *panel = new forms::TPanel(page, name);
    panel->setGeometry(110, top, 140, 22);
    return panel;
}

} // namespace interpolate

namespace {

// The position in this list is the method's identity: kMethodTexts, kMethodOfItem in
// StartNextClick and the test for item 2 in MethodGroupClick all depend on the same order.
const char *const kMethodItems[] = {"&Triangulation with smoothing",
                                    "&Inverse distance weighting",
                                    "&Natural Neighbour",
                                    "&Rectangular (Bilinear) ",
                                    "&Kriging",
                                    "&Custom Point Estimation"};

const char *const kMethodTexts[] = {
    "A triangular mesh using each data point for the triangle vertices is created. Cell "
    "values are then calculated based on the three data points that make up the triangle in "
    "which the cell falls.",
    "Grid cell values are calculated from data points within a specified search radius. "
    "Points are weighted so that those found closer to the cell have more influence than ones "
    "farther away.",
    "This area stealing method creates natural neighbourhood regions for each data point and "
    "each grid cell.\nCell values are derived using a point-weighting system based on the area "
    "of overlap of the grid cells natural neighbourhood region and the regions of surrounding "
    "data points.",
    "Grid cell values are calculated from the closest data point found in each of the four "
    "quadrants around the cell. For best results, data points must be regularly spaced in a "
    "linear pattern.",
    "Grid cell values are calculated from data points within a specified search radius. These "
    "points are weighted based on distance and geographic orientation to the cell using a "
    "semivariogram to determine directional trends.",
    "Grid cell values are calculated from data points within a specified search radius using "
    "a user-defined math operation. Math operations include sum, minimum, maximum, average, "
    "count and median."};

// The name serves as both object name and tab caption; the caption becomes the form's title, and
// the help number goes to the page and, through GoTo, to the form.
struct PageInfo {
    const char *name;
    const char *caption;
    int help;
};
// Entries are looked up by page constant, here and in GoTo, so their order must follow those
// constants. Moving one entry alone would give a page another page's title and help.
const PageInfo kPages[TInterpolateWizard::PageCount] = {
    {"Start", "Select Interpolation Method", 16005},
    {"Table", "Select Table and Column", 150133},
    {"Extents", "Data Extents", 0},
    {"Rect", "Rectangular Interpolation", 16015},
    {"IDW", "Inverse Distance Weighting Interpolation", 16020},
    {"Tin_1", "TIN Interpolation: Create TRI", 16025},
    {"Tin_2", "TIN Interpolation", 16030},
    {"NN_S", "Simple Natural Neighbour Interpolation", 16050},
    {"NN_1", "Natural Neighbour: Point Aggregation", 16035},
    {"NN_3", "Natural Neighbour: Solution Method", 16045},
    {"NN_2", "Natural Neighbour: Interpolation", 16040},
    {"Kriging_1", "Kriging: Point Aggregation", 16055},
    {"Kriging_2", "Kriging: Interpolation", 334},
    {"Kriging_3", "Kriging: Set Model Parameters", 23},
    {"TabSheet15", "Custom Point Estimation", 16010}};

// ReturnPage numbers and the pages they stand for.
int PageOfReturn(int returnPage) {
    // The reverse of the table in ExtentsClick, which records numbers 1 to 7 and 9. A number
    // without a case leads back to the table page, so the extents page always has somewhere to
    // return to.
    switch (returnPage) {
    case 1:
        return TInterpolateWizard::RectPage;
    case 2:
        return TInterpolateWizard::IdwPage;
    case 3:
        return TInterpolateWizard::Tin2Page;
    case 4:
        return TInterpolateWizard::NnSimplePage;
    case 5:
        return TInterpolateWizard::Nn2Page;
    case 6:
        return TInterpolateWizard::Nn1Page;
    case 7:
        return TInterpolateWizard::Tin1Page;
    case 8:
        return TInterpolateWizard::Kriging2Page;
    case 9:
        return TInterpolateWizard::CustomPage;
    default:
        return TInterpolateWizard::TablePage;
    }
}

// Cuts a text until it takes at most 31 bytes in a double-byte character set.
QString CutTo31(QString text) {
    // The limit is in bytes, not characters: 20 double-byte characters take 40 bytes and are cut
    // one by one to 15, which take 30, because 16 would take 32.
    while (AnsiNameLength(Str(text)) > 31)
        text.chop(1);
    return text;
}

} // namespace

// The sheets must exist before the Build functions run, since each one places its controls on its
// entry in Pages. The starting values come last because they need the controls and dialogs to be
// there.
TInterpolateWizard::TInterpolateWizard(QWidget *owner) : TForm(owner, "InterpolateWizard") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(470, 313);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(0, 0, 470, 313);
    for (int i = 0; i < PageCount; ++i) {
        Pages[i] = new forms::TTabSheet(PageControl1, kPages[i].name, kPages[i].name);
        // With the tabs hidden the user can't jump between pages, so the checks behind the Next
        // buttons can't be skipped that way.
        Pages[i]->SetTabVisible(false);
        Pages[i]->HelpContext = kPages[i].help;
    }
    BuildStartPage();
    BuildTablePage();
    BuildExtentsPage();
    BuildRectPage();
    BuildIdwPage();
    BuildTin1Page();
    BuildTin2Page();
    BuildNnSimplePage();
    BuildNn1Page();
    BuildNn3Page();
    BuildNn2Page();
    BuildCustomPage();
    VariogramDisplay = new TVariogramDisplay(this);
    KrigingPages = new TKrigingPages(*this);
    OpenDialog1 = new forms::TOpenDialog(this);
    SaveDialog1 = new forms::TSaveDialog(this);

    // Creation.
    lastTable_.clear();
    // -1 is no column number, so the comparison in TableNextClick fails and the first Next makes a
    // point file. The same value is used later to force a new one.
    lastZ_ = -1;
    projection_ = new TProjection(this);
    InterpolationMethod = Triangulation;
    MethodGroup->SetItemIndex(0);
    OpenDialog1->FileName = "*.tri";
    OpenDialog1->Filter = "TRI Files (*.tri)|*.tri";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
}

TInterpolateWizard::~TInterpolateWizard() {
    // A wizard freed while it waited for a boundary pick, or after a failed pick run, leaves
    // no aggregation file behind.
    DeleteIfExists(AggregationFileName);
    delete KrigingPages;
    delete OpenDialog1;
    delete SaveDialog1;
}

int TInterpolateWizard::ActivePageIndex() const {
    return PageControl1->ActivePageIndex();
}

forms::TDoubleEdit *TInterpolateWizard::NumberField(forms::TTabSheet *page, const char *name,
                                                    const char *caption, int top) {
    auto *label = new forms::TLabel(page, QString(name) + "Label", caption);
    label->setGeometry(8, top + 3, 200, 16);
    auto *edit = new forms::TDoubleEdit(page, name);
    edit->setGeometry(210, top, 120, 22);
    // Ties the label to the field, so that a shortcut letter marked with & in the caption moves
    // the focus to the edit.
    label->SetFocusControl(edit);
    return edit;
}

// Both messages are copied into the handlers because these run long after the caller's strings are
// gone. Translation happens when a message is shown, not when the bounds are set.
void TInterpolateWizard::Bounds(forms::TDoubleEdit *edit, forms::tMinCompare minCompare,
                                double minValue, forms::tMaxCompare maxCompare, double maxValue,
                                std::string minMessage, std::string maxMessage) {
    // The upper bound is opened first so that a new minimum is never held against the old
    // maximum (nor the other way round).
    edit->SetMinCompare(forms::dMinNoCompare);
    edit->SetMaxCompare(forms::dMaxNoCompare);
    edit->SetMinValue(minValue);
    edit->SetMaxValue(maxValue);
    // The comparisons are switched on only after both limits are in place, so the field is checked
    // against the new pair and never against a mixture.
    edit->SetMinCompare(minCompare);
    edit->SetMaxCompare(maxCompare);
    edit->OnMinVoid = [minMessage](forms::TObject *) { ShowInfo(Tr(minMessage)); };
    edit->OnMaxVoid = [maxMessage](forms::TObject *) { ShowInfo(Tr(maxMessage)); };
}

// Wraps a member function as an event handler and turns a std::exception into a message, so that
// it doesn't escape into the event loop. The closure holds this, so it must not be called after
// the wizard is gone.
forms::TNotifyEvent
TInterpolateWizard::Guarded(void (TInterpolateWizard::*handler)(forms::TObject *)) {
    return [this, handler](forms::TObject *sender) {
        try {
            (this->*handler)(sender);
        } catch (const std::exception &failure) {
            // The exception may have come from between ShowProgress and HideProgress, in which
            // case the handler's own HideProgress was skipped.
            HideProgress();
            ShowToolFailure("Interpolate", failure.what());
        }
    };
}

// ---- Start page ------------------------------------------------------------------------

void TInterpolateWizard::BuildStartPage() {
    // Simple and Advanced start disabled because they apply to natural neighbour alone;
    // MethodGroupClick enables them when that item is chosen.
    forms::TTabSheet *p = Pages[StartPage];
    MethodGroup = new forms::TRadioGroup(p, "MethodGroup", "Interpolation method");
    MethodGroup->setGeometry(8, 8, 220, 170);
    QStringList items;
    for (const char *item : kMethodItems)
        items << item;
    MethodGroup->SetItems(items);
    MethodGroup->OnClick = Guarded(&TInterpolateWizard::MethodGroupClick);
    SimpleButton = new forms::TRadioButton(p, "SimpleButton", "&Simple");
    SimpleButton->setGeometry(30, 184, 90, 20);
    SimpleButton->SetChecked(true);
    SimpleButton->setEnabled(false);
    AdvancedButton = new forms::TRadioButton(p, "AdvancedButton", "&Advanced");
    AdvancedButton->setGeometry(120, 184, 90, 20);
    AdvancedButton->setEnabled(false);
    MethodPicture = new QLabel(p);
    MethodPicture->setObjectName("MethodPicture");
    MethodPicture->setGeometry(240, 8, 170, 170);
    DescriptionMemo = new forms::TMemo(p, "DescriptionMemo");
    DescriptionMemo->setGeometry(8, 210, 405, 60);
    DescriptionMemo->setReadOnly(true);
    StartNext = new forms::TButton(p, "StartNext", "N&ext >>");
    StartNext->setGeometry(260, 280, 75, 25);
    StartNext->OnClick = Guarded(&TInterpolateWizard::StartNextClick);
    StartCancel = new forms::TButton(p, "StartCancel", "Cancel");
    StartCancel->setGeometry(340, 280, 75, 25);
    StartCancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
}

// Brings the picture, the description and the Simple/Advanced buttons into line with the selected
// item. ShowPages also calls it directly with a null sender, so the sender must stay unused.
void TInterpolateWizard::MethodGroupClick(forms::TObject *) {
    int item = MethodGroup->ItemIndex();
    MethodPicture->setProperty("ImageIndex", item);
    MethodPicture->setPixmap(MethodPictureImage(item));
    DescriptionMemo->clear();
    // With nothing selected the index is -1; the check keeps it from reading outside kMethodTexts
    // and the memo stays empty.
    if (item >= 0 && item < 6)
        DescriptionMemo->SetText(Q(Tr(kMethodTexts[item])));
    // Puts the cursor back at the start so that a long description is shown from its first line.
    DescriptionMemo->moveCursor(QTextCursor::Start);
    bool natural = item == 2;
    SimpleButton->setEnabled(natural);
    AdvancedButton->setEnabled(natural);
}

// Changes page, title and help together. Code that wants a different title has to set it after
// this call, or it is overwritten here.
void TInterpolateWizard::GoTo(int page) {
    PageControl1->SetActivePageIndex(page);
    SetCaption(kPages[page].caption);
    SetHelpContext(kPages[page].help);
}

void TInterpolateWizard::StartNextClick(forms::TObject *) {
    static const int kMethodOfItem[] = {Triangulation, InverseDistance, NaturalNeighbourSimple,
                                        Rectangular,   Kriging,         CustomEstimation};
    // No selection gives -1, which is clamped to 0 and so means triangulation; the index can't run
    // past the six entries of kMethodOfItem.
    int item = std::clamp(MethodGroup->ItemIndex(), 0, 5);
    InterpolationMethod = kMethodOfItem[item];
    // The Advanced button keeps its state when another method is picked, so it counts only when
    // natural neighbour is the selected item.
    if (InterpolationMethod == NaturalNeighbourSimple && AdvancedButton->Checked())
        InterpolationMethod = NaturalNeighbourAdvanced;
    OpenTriButton->setVisible(InterpolationMethod == Triangulation);
    GoTo(TablePage);
    TableList->setFocus();
}

void TInterpolateWizard::CancelClick(forms::TObject *) {
    SetModalResult(forms::mrCancel);
}

// ---- Table page ------------------------------------------------------------------------

void TInterpolateWizard::BuildTablePage() {
    forms::TTabSheet *p = Pages[TablePage];
    TableLabel = new forms::TLabel(p, "TableLabel", "Select &table to grid:");
    TableLabel->setGeometry(8, 4, 200, 16);
    TableList = new forms::TListBox(p, "TableList");
    TableList->setGeometry(8, 22, 200, 90);
    TableList->OnClick = Guarded(&TInterpolateWizard::TableListClick);
    TableLabel->SetFocusControl(TableList);
    ColumnLabel = new forms::TLabel(p, "ColumnLabel", "Select &column:");
    ColumnLabel->setGeometry(216, 4, 200, 16);
    ColumnList = new forms::TListBox(p, "ColumnList");
    ColumnList->setGeometry(216, 22, 200, 90);
    ColumnLabel->SetFocusControl(ColumnList);
    XLabel = new forms::TLabel(p, "XLabel", "&X column:");
    XLabel->setGeometry(8, 118, 70, 16);
    XCombo = new forms::TComboBox(p, "XCombo");
    XCombo->setGeometry(80, 116, 120, 22);
    YLabel = new forms::TLabel(p, "YLabel", "&Y column:");
    YLabel->setGeometry(208, 118, 70, 16);
    YCombo = new forms::TComboBox(p, "YCombo");
    YCombo->setGeometry(280, 116, 120, 22);
    ProjectionButton = new forms::TButton(p, "ProjectionButton", "P&rojection...");
    ProjectionButton->setGeometry(8, 142, 100, 22);
    ProjectionButton->OnClick = Guarded(&TInterpolateWizard::ProjectionButtonClick);
    OpenTableButton = new forms::TButton(p, "OpenTableButton", "&Open table...");
    OpenTableButton->setGeometry(116, 142, 100, 22);
    OpenTableButton->OnClick = Guarded(&TInterpolateWizard::OpenTableButtonClick);
    OpenTriButton = new forms::TButton(p, "OpenTriButton", "Open .tri &file...");
    OpenTriButton->setGeometry(224, 142, 110, 22);
    OpenTriButton->OnClick = Guarded(&TInterpolateWizard::OpenTriButtonClick);
    auto *descriptionLabel = new forms::TLabel(p, "DescriptionLabel", "Enter &data description: ");
    descriptionLabel->setGeometry(8, 172, 160, 16);
    DescriptionEdit = new forms::TEdit(p, "DescriptionEdit");
    DescriptionEdit->setGeometry(170, 170, 240, 22);
    // This limits what can be typed, while TableNextClick cuts the text again by byte length,
    // which is stricter for double-byte characters.
    DescriptionEdit->SetMaxLength(31);
    auto *unitLabel = new forms::TLabel(p, "UnitLabel", "&Unit type:");
    unitLabel->setGeometry(8, 198, 100, 16);
    UnitCombo = new forms::TComboBox(p, "UnitCombo");
    UnitCombo->setGeometry(110, 196, 190, 22);
    UnitCombo->OnChange = Guarded(&TInterpolateWizard::UnitComboChange);
    auto *userUnitLabel = new forms::TLabel(p, "UserUnitLabel", "Enter user d&efined type: ");
    userUnitLabel->setGeometry(8, 224, 160, 16);
    UserUnitEdit = new forms::TEdit(p, "UserUnitEdit");
    UserUnitEdit->setGeometry(170, 222, 240, 22);
    UserUnitEdit->SetMaxLength(31);
    IgnoreZeroCheck = new forms::TCheckBox(p, "IgnoreZeroCheck", "&Ignore records");
    IgnoreZeroCheck->setGeometry(8, 250, 120, 20);
    auto *zeroLabel = new forms::TLabel(p, "ZeroLabel", "containing zero");
    zeroLabel->setGeometry(130, 252, 120, 16);
    TableBack = new forms::TButton(p, "TableBack", "<< &Back");
    TableBack->setGeometry(180, 280, 75, 25);
    TableBack->OnClick = Guarded(&TInterpolateWizard::TableBackClick);
    TableNext = new forms::TButton(p, "TableNext", "&Next >>");
    TableNext->setGeometry(260, 280, 75, 25);
    TableNext->OnClick = Guarded(&TInterpolateWizard::TableNextClick);
    TableCancel = new forms::TButton(p, "TableCancel", "Cancel");
    TableCancel->setGeometry(340, 280, 75, 25);
    TableCancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
}

// The free text field is usable only while "User Defined" is selected, and its colour shows this.
// ListTables calls this directly after setting the selection in code.
void TInterpolateWizard::UnitComboChange(forms::TObject *) {
    bool user = UnitCombo->Text() == Q(Tr("User Defined"));
    UserUnitEdit->setEnabled(user);
    UserUnitEdit->SetColor(user ? WindowColour() : ButtonFaceColour());
}

void TInterpolateWizard::ListTables() {
    ColumnList->Clear();
    XCombo->Clear();
    YCombo->Clear();
    // Each relisting puts the unit back to "User Defined". The combo must already be filled, or
    // IndexOf has nothing to find; ShowPages therefore fills it before calling ListTables.
    UnitCombo->SetItemIndex(UnitCombo->IndexOf(Q(Tr("User Defined"))));
    UnitComboChange(nullptr);
    if (ListPointTables(*TableList, false))
        ListColumns();
}

// Lists the columns of the selected table and enables the X, Y and projection controls only for a
// table without map objects, whose coordinates must come from columns.
void TInterpolateWizard::ListColumns() {
    bool unmappable = !ListPointColumns(*TableList, *ColumnList, XCombo, YCombo);
    // Without a selected table there is nothing to judge, so the controls keep the state they had.
    if (TableList->ItemIndex() < 0)
        return;
    // More than appearance: TableNextClick reads the enabled state of XCombo to decide whether the
    // table is unmappable.
    for (QWidget *w :
         std::initializer_list<QWidget *>{XLabel, YLabel, XCombo, YCombo, ProjectionButton})
        w->setEnabled(unmappable);
    XCombo->SetColor(unmappable ? WindowColour() : ButtonFaceColour());
    YCombo->SetColor(unmappable ? WindowColour() : ButtonFaceColour());
}

void TInterpolateWizard::TableListClick(forms::TObject *) {
    ListColumns();
}

void TInterpolateWizard::ProjectionButtonClick(forms::TObject *) {
    projection_->ShowModal();
}

void TInterpolateWizard::OpenTableButtonClick(forms::TObject *) {
    // The selection is remembered by name because ListTables refills the lists, and a newly opened
    // table can shift the positions.
    QString table = TableList->ItemIndex() >= 0 ? TableList->Item(TableList->ItemIndex()) : "";
    QString column = ColumnList->ItemIndex() >= 0 ? ColumnList->Item(ColumnList->ItemIndex()) : "";
    ovhost::Variant ran;
    std::string failure;
    // A failed command throws before ListTables runs, so the lists and the selection stay as they
    // were.
    if (Host().RunMenuCommand(102, &ran, &failure) != ovhost::kAutomationOk)
        throw HostError(failure);
    ListTables();
    int t = TableList->IndexOf(table);
    // The column is looked up only if its table is still listed, and only after ListColumns has
    // filled the list for that table.
    if (t >= 0) {
        TableList->SetItemIndex(t);
        ListColumns();
        int c = ColumnList->IndexOf(column);
        if (c >= 0)
            ColumnList->SetItemIndex(c);
    }
}

void TInterpolateWizard::TableBackClick(forms::TObject *) {
    GoTo(StartPage);
    MethodGroup->setFocus();
}

// Checks the choices, compares them with those of the last point file and makes a new file only if
// something differs. It then enters the page of the chosen method. Each refused check shows a
// message and leaves the user on this page.
void TInterpolateWizard::TableNextClick(forms::TObject *) {
    // The shortened text is put back into the field, so the user sees the description that is
    // really used.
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
    // Asks the host for a column's number by name. Both names pass through BareName before they go
    // into the expression.
    auto columnNumber = [&](const QString &column) {
        return HostEvalInt("ColumnInfo (" + table + ", " + BareName(Str(column)) + ", 2)");
    };
    bool unmappable = XCombo->isEnabled();
    bool remake = false;
    // For a mappable table these stay at 1 and are not compared, since its coordinates don't come
    // from columns.
    int32_t x = 1, y = 1;
    if (unmappable) {
        // Bare X and Y numbers have no position without a coordinate system, and the clause is
        // handed to the library together with them.
        if (projection_->CoordSysClause.empty()) {
            ShowInfo(Tr("Please select the Coordinate System"));
            return;
        }
        // Compares the names as shown in the lists. With data in Depth, X in East and Y in East,
        // the third test refuses the choice.
        if (ColumnList->Item(ColumnList->ItemIndex()) == XCombo->Text() ||
            ColumnList->Item(ColumnList->ItemIndex()) == YCombo->Text() ||
            XCombo->Text() == YCombo->Text()) {
            ShowInfo(Tr("Data, X Coordinate and Y Coordinate must be different columns!"));
            return;
        }
        x = columnNumber(XCombo->Text());
        y = columnNumber(YCombo->Text());
        if (x != lastX_ || y != lastY_ || projection_->CoordSysClause != lastCoordSys_)
            remake = true;
    }
    int32_t z = columnNumber(ColumnList->Item(ColumnList->ItemIndex()));
    int32_t ignore = IgnoreZeroCheck->Checked() ? -1 : 0;
    // lastZ_ is -1 after a failure or after a temporary copy was used, so this test then asks for
    // a new file even though the user changed nothing.
    if (z != lastZ_ || ignore != lastIgnore_ || tableName != lastTable_)
        remake = true;
    std::string unitName;
    // A user-defined unit keeps code 65 and is identified by its own text; any other choice
    // replaces the code with the one found for its name.
    uint8_t unitCode = 65;
    if (UnitCombo->Text() != Q(Tr("User Defined"))) {
        unitName = Str(UnitCombo->Text());
        unitCode = UnitCodeFromName(unitName);
    } else {
        unitName = Str(CutTo31(UserUnitEdit->Text()));
    }
    std::string description = Str(DescriptionEdit->Text());
    // Description and unit are passed to the call that makes the point file, so changing only one
    // of them still needs a new file.
    if (description != lastDescription_ || unitName != lastUnitName_ || unitCode != lastUnitCode_)
        remake = true;
    // After this function the flag tells whether this Next produced new points, in which case an
    // earlier triangulation no longer fits them.
    TriangulationStale = false;
    bool made = false;
    if (remake) {
        // The fields must be stored before MakePointFile, which reads the description, unit and
        // unit code from them and may set lastZ_ back to -1. Storing them afterwards would pass
        // old texts and undo that reset.
        lastX_ = x, lastY_ = y, lastZ_ = z, lastIgnore_ = ignore, lastTable_ = tableName;
        lastCoordSys_ = projection_->CoordSysClause;
        lastDescription_ = description, lastUnitName_ = unitName, lastUnitCode_ = unitCode;
        column_ = Str(ColumnList->Item(ColumnList->ItemIndex()));
        if (!MakePointFile(tableName, unmappable, x, y, z, ignore)) {
            // Forgets the failed attempt; otherwise pressing Next again with the same choices
            // would skip the work and go on without points.
            lastZ_ = -1;
            return;
        }
        TriangulationStale = true;
        made = true;
    }
    // Called whatever the method, so the kriging pages learn of new points even when another
    // method is entered.
    KrigingPages->TablePageLeft(made);
    switch (InterpolationMethod) {
    case Rectangular:
        EnterRect();
        break;
    case InverseDistance:
        EnterIdw();
        break;
    case Triangulation:
        EnterTin1();
        break;
    case NaturalNeighbourSimple:
        EnterNnSimple();
        break;
    case NaturalNeighbourAdvanced:
        EnterNn1();
        break;
    case Kriging:
        KrigingPages->Enter();
        break;
    case CustomEstimation:
        EnterCustom();
        break;
    default:
        break;
    }
}

// Reads the table into a new point file, then loads its header into PointHeader and the extents
// page. Returns false if the table can't be prepared, the library call fails or the header can't
// be read; the caller then stays on the table page.
bool TInterpolateWizard::MakePointFile(const std::string &tableName, bool unmappable, int32_t x,
                                       int32_t y, int32_t z, int32_t ignore) {
    HourGlass hourGlass;
    // A working copy of the name: after PrepareTableForPoints it may stand for a temporary table,
    // while tableName still holds the user's choice for the "Selection" test below.
    std::string table = tableName;
    bool temporary = false;
    if (PrepareTableForPoints(table, x, y, z, temporary) != 0)
        return false;
    TempTableUsed = temporary;
    if (temporary) {
        // A copy's columns are its own; and the copy is gone once the points are read (a
        // "Selection" may stand for other rows next time), so the next Next makes the point
        // file again whatever changed.
        z = 1, x = 2, y = 3;
        lastZ_ = -1;
    }
    // The previous file goes first, and the name is cleared so that an exception further on
    // doesn't leave it pointing to a deleted file.
    DeleteIfExists(PointFileName);
    PointFileName.clear();

    const std::string &unitName = lastUnitName_;
    const std::string &description = lastDescription_;
    uint8_t unitCode = lastUnitCode_;

    ShowProgress("Reading Points");
    // Room for 260 bytes and a terminator. The buffer starts zeroed and its last byte is set to 0
    // again after the call, so reading it as a string always ends inside it.
    char name[261] = {};
    // The code returned by the lambda is not used here directly; the outcome is read from
    // Desk().LastResultCode further down. An entry point that is not bound gives
    // kFailureInsideDesk instead of a call through a null pointer.
    RunLibraryCall([&]() -> uint32_t {
        if (unmappable) {
            if (!lib::ovGetUnmappableTable3dPoints)
                return kFailureInsideDesk;
            return lib::ovGetUnmappableTable3dPoints(
                table.c_str(), name, projection_->CoordSysClause.c_str(), x, y, z, ignore,
                description.c_str(), unitName.c_str(), unitCode, &ovUpdateProgress);
        }
        if (!lib::ovGetMappableTable3dPoints)
            return kFailureInsideDesk;
        return lib::ovGetMappableTable3dPoints(table.c_str(), name, z, ignore, description.c_str(),
                                               unitName.c_str(), unitCode, &ovUpdateProgress);
    });
    HideProgress();
    name[260] = 0;
    PointFileName = Str(QString::fromUtf8(name).trimmed());

    if (temporary) {
        // A MapInfo table is a set of files with one base name, so each possible part is removed.
        // This comes before the result is tested, so a failed read leaves no copy behind either.
        for (const char *ext : {".tab", ".dat", ".id", ".ind", ".map"})
            DeleteIfExists(ChangeFileExt(table, ext));
        if (tableName == "Selection")
            HostDo("Close Table (selectionInfo(2))");
    }
    // Anything but 0 means no usable points. A partly written file is deleted and its name
    // cleared, so no later step picks it up.
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        DeleteIfExists(PointFileName);
        PointFileName.clear();
        return false;
    }
    std::string error;
    // PointFileName stays set when the header can't be read, so the file is still deleted by the
    // next attempt or when the form hides.
    if (!ReadPointFileHead(PointFileName, &PointHeader, &error)) {
        ShowInfo(Tr("Error reading Point file: ") + error);
        return false;
    }
    ++PointFilesMade;
    PointCoordSys = PointHeader.coordSys;
    FillExtents(PointHeader, true);
    return true;
}

// Skips the point file: the extents come from the header of the .tri file itself, and the wizard
// goes straight to the second TIN page.
void TInterpolateWizard::OpenTriButtonClick(forms::TObject *) {
    OpenDialog1->Title = "Open .tri File";
    OpenDialog1->InitialDir = Q(Desk().LastDirectory);
    OpenDialog1->FileName = "*.tri";
    OpenDialog1->FilterIndex = 1;
    if (!OpenDialog1->Execute())
        return;
    std::string file = Str(OpenDialog1->FileName);
    if (!win::FileExists(file))
        return;
    Desk().LastDirectory = DirectoryPart(file);
    SetCaption("TIN Interpolation");
    // This value also protects the user's file, because FormHide deletes TriangleFileName for
    // other methods unless saving is ticked.
    InterpolationMethod = OpenedTriangles;
    TriangleFileName = file;
    PointFileHead head;
    if (!ReadTinFileHead(file, &head)) {
        ShowInfo(Tr("Error reading TRI file"));
        TriangulationStale = true;
        return;
    }
    PointHeader = head;
    // The cell size and its limit both scale with the data: if Diagonal gives 5000, the proposed
    // cell is 10 and the upper bound 2500.
    double d = head.Diagonal();
    Tin2CellSize->ForceValue(d / 500);
    Bounds(Tin2CellSize, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, d / 2,
           "Cell Size must be greater than 0", WithNumber("Cell Size must be less than ", d / 2));
    ShowSize(GridSizeCheck(head.Width(), head.Height(), d / 500), Tin2Dimensions, Tin2FileSize);
    // Swaps the last three characters and keeps the dot, so hill.tri proposes hill.tab. The length
    // test avoids an underflow for names shorter than three characters.
    Tin2FileEdit->SetText(Q(file.substr(0, file.size() >= 3 ? file.size() - 3 : 0) + "tab"));
    FillExtents(head, false);
    GoTo(Tin2Page);
    SetCaption("TIN Interpolation");
    Tin2Finish->setFocus();
    // Matches the case for Tin2Page in PageOfReturn.
    ReturnPage = 3;
}

// Builds the proposed name from the folder, the data column and the extension, which must bring
// its own dot: C:/Data, Depth and ".tab" give C:/Data/Depth.tab. It relies on lastTable_ and
// column_, so it is meaningful only after TableNextClick has stored them. When the points came
// from a temporary copy, the last used directory replaces the table's own folder.
std::string TInterpolateWizard::ProposedOutput(const std::string &extension) const {
    std::string dir;
    if (TempTableUsed) {
        dir = Desk().LastDirectory;
    } else {
        dir = HostEvalText("pathtoDirectory$(tableinfo(" + BareName(lastTable_) + ", 19))");
    }
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    return dir + column_ + extension;
}

// ---- Extents page ----------------------------------------------------------------------

void TInterpolateWizard::BuildExtentsPage() {
    forms::TTabSheet *p = Pages[ExtentsPage];
    const char *names[] = {"XMinPanel", "XMaxPanel", "YMinPanel",   "YMaxPanel",
                           "ZMinPanel", "ZMaxPanel", "DensityPanel"};
    const char *captions[] = {
        "X-min:", "X-max:", "Y-min:", "Y-max:", "Z-min:", "Z-max:", "Point density:"};
    forms::TPanel **panels[] = {&XMinPanel, &XMaxPanel, &YMinPanel,   &YMaxPanel,
                                &ZMinPanel, &ZMaxPanel, &DensityPanel};
    for (int i = 0; i < 7; ++i) {
        auto *label = new forms::TLabel(p, QString(names[i]) + "Label", captions[i]);
        label->setGeometry(8, 10 + 30 * i, 100, 16);
        *panels[i] = new forms::TPanel(p, names[i]);
        (*panels[i])->setGeometry(110, 8 + 30 * i, 180, 22);
    }
    forms::TLabel **units[] = {&XMinUnits, &XMaxUnits,    &YMinUnits,
                               &YMaxUnits, &DensityUnits, &ZUnitsLabel};
    // Gives the row of each label in units, which is not in row order: the fifth, DensityUnits,
    // goes to row 6 at height 190, and the sixth, ZUnitsLabel, to row 4 beside Z-min. The Z-max
    // row has no unit label.
    int rows[] = {0, 1, 2, 3, 6, 4};
    for (int i = 0; i < 6; ++i) {
        *units[i] = new forms::TLabel(p, QString("Units%1").arg(i));
        (*units[i])->setGeometry(300, 10 + 30 * rows[i], 110, 16);
    }
    ExtentsClose = new forms::TButton(p, "ExtentsClose", "&Close");
    ExtentsClose->setGeometry(340, 280, 75, 25);
    ExtentsClose->OnClick = Guarded(&TInterpolateWizard::ExtentsCloseClick);
}

// Without units the labels are cleared, not left alone, so an opened .tri file doesn't show the
// unit of an earlier table.
void TInterpolateWizard::FillExtents(const PointFileHead &head, bool withUnits) {
    XMinPanel->SetCaption(Q(NumberText(head.xmin)));
    XMaxPanel->SetCaption(Q(NumberText(head.xmax)));
    YMinPanel->SetCaption(Q(NumberText(head.ymin)));
    YMaxPanel->SetCaption(Q(NumberText(head.ymax)));
    ZMinPanel->SetCaption(Q(NumberText(head.zmin)));
    ZMaxPanel->SetCaption(Q(NumberText(head.zmax)));
    DensityPanel->SetCaption(Q(NumberText(head.MeanSpacing())));
    QString units = withUnits ? Q(head.units) : QString();
    for (forms::TLabel *label :
         {XMinUnits, XMaxUnits, YMinUnits, YMaxUnits, DensityUnits, ZUnitsLabel})
        label->SetCaption(units);
}

// Records which page asked for the extents so that Close, or closing the window, can return there.
// A page missing from the table leaves ReturnPage as it was.
void TInterpolateWizard::ExtentsClick(forms::TObject *Sender) {
    int page = ActivePageIndex();
    static const std::pair<int, int> kReturn[] = {{RectPage, 1},     {IdwPage, 2},   {Tin2Page, 3},
                                                  {NnSimplePage, 4}, {Nn2Page, 5},   {Nn1Page, 6},
                                                  {Tin1Page, 7},     {CustomPage, 9}};
    for (auto [p, r] : kReturn)
        if (p == page)
            ReturnPage = r;
    (void)Sender;
    GoTo(ExtentsPage);
}

void TInterpolateWizard::ExtentsCloseClick(forms::TObject *) {
    GoTo(PageOfReturn(ReturnPage));
}

void TInterpolateWizard::BackToTableClick(forms::TObject *) {
    GoTo(TablePage);
    TableList->setFocus();
}

void TInterpolateWizard::ShowSize(const GridSize &size, forms::TPanel *dimensions,
                                  forms::TPanel *fileSize) {
    dimensions->SetCaption(Q(size.Dimensions()));
    fileSize->SetCaption(Q(size.FileSize()));
}

// Shows the size if it is acceptable, otherwise explains the refusal. accept is only ever set to
// false, so the caller must start it at true and a failure found earlier is kept.
bool TInterpolateWizard::VerifiedSize(const GridSize &size, forms::TPanel *dimensions,
                                      forms::TPanel *fileSize, bool &accept) {
    if (!size.accepted) {
        accept = false;
        // Splits off the last word, usually the part that varies, so that only the wording is
        // translated: "Limit is 500" becomes "Limit is " and "500". Without a space, npos + 1
        // wraps to 0 and the whole text is shown untranslated.
        size_t cut = size.refusal.find_last_of(' ') + 1;
        ShowInfo(Tr(size.refusal.substr(0, cut)) + size.refusal.substr(cut));
        return false;
    }
    ShowSize(size, dimensions, fileSize);
    return true;
}

// One handler serves the Browse buttons of several pages and finds the field by comparing the
// sender. An unlisted sender falls through to Tin2FileEdit, so a new button needs its own line
// here.
void TInterpolateWizard::BrowseClick(forms::TObject *Sender) {
    forms::TEdit *edit = Sender == RectBrowse     ? RectFileEdit
                         : Sender == IdwBrowse    ? IdwFileEdit
                         : Sender == NnsBrowse    ? NnsFileEdit
                         : Sender == Nn2Browse    ? Nn2FileEdit
                         : Sender == CustomBrowse ? CustomFileEdit
                                                  : Tin2FileEdit;
    BrowseOutputTable(*SaveDialog1, *edit);
}

// ---- Runs ------------------------------------------------------------------------------

bool TInterpolateWizard::CheckOutput(forms::TEdit *edit, std::string *output) {
    *output = Str(edit->Text());
    // The name goes back into the field as the check leaves it, even when it is refused, so the
    // field and the output string agree.
    int32_t check = CheckOutputFileName(*output, "tab");
    edit->SetText(Q(*output));
    return check == 0;
}

// Success closes the wizard and opens the grid, and failure closes it as cancelled. A cancelled
// run leaves the modal result alone, so the wizard stays open for another try.
void TInterpolateWizard::FinishRun(const std::string &output, bool withMif) {
    HideProgress();
    // Drops the three letters of the extension but keeps the dot: depth.tab leaves "depth.", which
    // becomes depth.mif and depth.mid.
    std::string base = output.substr(0, output.size() >= 3 ? output.size() - 3 : 0);
    RunResult result =
        withMif
            ? FinishLibraryCall({output, ChangeFileExt(output, ".grd"), base + "mif", base + "mid"})
            : FinishLibraryCall({output, ChangeFileExt(output, ".grd")});
    switch (result) {
    case RunResult::Succeeded:
        SetModalResult(forms::mrOk);
        OpenGridResult(output);
        break;
    case RunResult::Cancelled:
        break;
    case RunResult::Failed:
        SetModalResult(forms::mrCancel);
        break;
    }
}

// ---- Showing, hiding, closing ----------------------------------------------------------

void TInterpolateWizard::FormShow() {
    // This doesn't pass through Guarded, which wraps only handlers taking a sender, so it needs
    // its own catch.
    try {
        ShowPages();
    } catch (const std::exception &failure) {
        ShowToolFailure("Interpolate", failure.what());
    }
}

void TInterpolateWizard::ShowPages() {
    // Showing the form again ends any wait for a boundary pick. From here on, FormHide may delete
    // the aggregation file.
    Desk().PickFlags[int(PickWizard::Interpolation)] = false;
    GoTo(StartPage);
    SetCaption("Select Interpolation Method");
    MethodGroup->setFocus();
    OpenDialog1->Title = "Open .tri File";
    SaveDialog1->Title = "Save Table As";
    // Applied at each showing, not in the constructor, so the fields follow the current
    // DecimalPlaces setting.
    for (forms::TDoubleEdit *edit : {RectCellSize,     RectSearchRadius,
                                     IdwCellSize,      IdwSearchRadius,
                                     IdwDisplayRadius, IdwExponent,
                                     IdwOrientation,   IdwMultiplier,
                                     TriMaxSide,       TriCoincident,
                                     Tin2CellSize,     Tin2Weight,
                                     Tin2Exponent,     NnsAggregationDistance,
                                     NnsCellSize,      Nn1AggregationDistance,
                                     Nn3Skewness,      Nn3Weight,
                                     Nn3Exponent,      Nn2TriangleLimit,
                                     Nn2HullWidth,     Nn2CellSize})
        edit->SetDigits(Desk().DecimalPlaces);
    KrigingPages->SetDigits(Desk().DecimalPlaces);
    UnitCombo->Clear();
    FillUnitsCombo(*UnitCombo, false);
    ListTables();
    // No click has happened yet, so the picture and description for the selected method are filled
    // in by hand.
    MethodGroupClick(nullptr);
}

void TInterpolateWizard::FormHide() {
    DeleteIfExists(PointFileName);
    // While a boundary pick is pending the form is hidden only for a time, and the aggregation
    // file is still needed when it comes back.
    if (!Desk().PickFlags[int(PickWizard::Interpolation)])
        DeleteIfExists(AggregationFileName);
    // The triangulation survives if the user ticked the save box or opened the file himself;
    // otherwise it is a working file.
    if (!TriSaveCheck->Checked() && InterpolationMethod != OpenedTriangles)
        DeleteIfExists(TriangleFileName);
    KrigingPages->DeleteFiles();
}

void TInterpolateWizard::FormCloseQuery(bool &canClose) {
    // Finish and the method pages' Cancel close the wizard; closing the window on the data
    // extents only goes back to the method page.
    if (ModalResult() == forms::mrNone || ModalResult() == forms::mrCancel) {
        if (ActivePageIndex() == ExtentsPage) {
            canClose = false;
            // The cancel result is cleared as well as the close refused, so the wizard carries on
            // as if nothing had been chosen.
            SetModalResult(forms::mrNone);
            GoTo(PageOfReturn(ReturnPage));
        } else if (ActivePageIndex() == Kriging3Page) {
            canClose = false;
            SetModalResult(forms::mrNone);
            // Closing the window on this page leaves only the page: the kriging object handles the
            // return itself, so PageOfReturn is not used.
            KrigingPages->RestoreAndReturn();
        }
    }
}

} // namespace ovdesk
