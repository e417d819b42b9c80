/*
 * Runs the modelling wizard as one form of six pages whose tabs are hidden, so the buttons move
 * between them. The Start page settles the method, the Table page has the library turn the chosen
 * table into a point file, and the head of that file feeds the extents, the metre scale and the
 * proposals of the location or Huff page. Both parameter pages share the distance mode, the unit
 * index and the grid estimates. The remembered table, columns and flags tell whether the point
 * file still fits the choice or has to be made again.
 */
#include "modelling_wizard_form.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "desk_state.h"
#include "interpolate_page_parts.h"
#include "library_binding.h"
#include "map_capture.h"
#include "messages.h"
#include "modelling_pictures.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/dictionary.h"
#include "point_tables.h"
#include "progress_form.h"
#include "projection_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

namespace {

// The caption here is the form's title while the page is up, set by GoTo; the short captions of
// the hidden tabs are a separate list in the constructor.
struct PageInfo {
    const char *name;
    const char *caption;
    int help;
};
// Subscripted by page number, so the rows must stand in the order of the page constants. A row
// left out would be filled with null names without a compile error.
const PageInfo kPages[TModellingWizard::PageCount] = {
    {"TabSheet1", "Select Modelling Method", 13067},
    {"TabSheet2", "Select Table and Column", 150133},
    {"TabSheet3", "Data Extents", 0},
    {"TabSheet4", "Huff Model", 18025},
    {"TabSheet5", "Location Profiler", 18015},
    {"TabSheet6", "Location Profiler Decay Curves", 18020}};

const char *const kLocationText = "Cell values are calculated as the average distance to all "
                                  "points found inside of a user-defined search radius.";
const char *const kSingleText =
    "The trade area for a selected retail site is calculated using the distance customers live "
    "from the retail site and the ability of the site to attract customers. Cell values "
    "represent the probability of a person patronizing the site.";
const char *const kMultipleText =
    "Trade areas for a selection of retail sites are calculated using the distance customers "
    "live from the retail site and the ability of the site to attract customers.";
// Kept apart from the text above so that each paragraph is translated as its own message;
// MethodClick joins the two with a line break.
const char *const kMultipleText2 =
    "Cell values represent the probability of a person patronizing any one of the sites in the "
    "selection.";

// Metres in a kilometre, a mile, a metre and a foot. The item index of a unit combo is the
// subscript, so the combos must list their units in this order.
constexpr double kMetres[] = {1000, 1609.344, 1, 0.3048};

} // namespace

// Clamping keeps the subscript inside the table: -1, a combo with nothing selected, gives the
// kilometre, and anything above 3 gives the foot.
double MetresPerUnit(int unit) {
    return kMetres[std::clamp(unit, 0, 3)];
}

// The factor that turns a figure in the first unit into the second: mile to foot is 1609.344 /
// 0.3048 = 5280.
double UnitConversion(int from, int to) {
    return MetresPerUnit(from) / MetresPerUnit(to);
}

// The page builders have to run before the lists and charts are filled, because they create the
// widgets that the later lines use.
TModellingWizard::TModellingWizard(QWidget *owner) : TForm(owner, "ModelingWizard") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(425, 313);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(0, 0, 425, 313);
    const char *captions[] = {"Start", "Table", "Extents", "Huff", "Location", "Curves"};
    for (int i = 0; i < PageCount; ++i) {
        Pages[i] = new forms::TTabSheet(PageControl1, kPages[i].name, captions[i]);
        // With the tabs hidden a page is reached through GoTo, so the user can't jump to a
        // parameter page before the Table page has made its point file.
        Pages[i]->SetTabVisible(false);
        Pages[i]->HelpContext = kPages[i].help;
    }
    BuildStartPage();
    BuildTablePage();
    BuildExtentsPage();
    BuildHuffPage();
    BuildLocationPage();
    BuildCurvesPage();
    SaveDialog1 = new forms::TSaveDialog(this);
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";

    // 1 is the straight-line distance and agrees with the CrowFly buttons, which DistanceButton
    // creates already pressed.
    DistanceMode = 1;
    lastTable_.clear();
    lastX_ = lastY_ = 0;
    // 0 already stands for "no weight", so -1 marks that nothing has been read; the first Next on
    // the Table page then makes a point file.
    lastZ_ = -1;
    DecayCurves = ReadCurveFile(Desk().ProgramDirectory + kDecayCurveFile, kDefaultDecay);
    ExclusionCurves =
        ReadCurveFile(Desk().ProgramDirectory + kExclusionCurveFile, kDefaultExclusion);
    DecayList->Clear();
    for (const QString &name : DecayCurves.Names())
        DecayList->AddItem(name);
    // Set once the names are in, since the index refers to an item of the list just filled.
    DecayList->SetItemIndex(DecayCurves.selected);
    ExclusionList->Clear();
    for (const QString &name : ExclusionCurves.Names())
        ExclusionList->AddItem(name);
    ExclusionList->SetItemIndex(ExclusionCurves.selected);
    DecayChart->setPixmap(CurveChart(DecayCurves, true));
    ExclusionChart->setPixmap(CurveChart(ExclusionCurves, false));
    projection_ = new TProjection(this);
}

TModellingWizard::~TModellingWizard() {
    // A single-site run freed before its site was picked leaves no point file behind.
    DeleteIfExists(Run.pointFile);
    delete SaveDialog1;
}

int TModellingWizard::ActivePageIndex() const {
    return PageControl1->ActivePageIndex();
}

// Places a label and its edit on one row of the page; the label hands its shortcut key to the
// edit. The label's object name is the edit's with "Label" added.
forms::TDoubleEdit *TModellingWizard::NumberField(forms::TTabSheet *page, const char *name,
                                                  const char *caption, int top) {
    auto *label = new forms::TLabel(page, QString(name) + "Label", caption);
    label->setGeometry(8, top + 3, 120, 16);
    auto *edit = new forms::TDoubleEdit(page, name);
    edit->setGeometry(130, top, 110, 22);
    label->SetFocusControl(edit);
    return edit;
}

void TModellingWizard::Bounds(forms::TDoubleEdit *edit, forms::tMinCompare minCompare,
                              double minValue, forms::tMaxCompare maxCompare, double maxValue,
                              std::string minMessage, std::string maxMessage) {
    // The upper bound is opened first so that a new minimum is never held against the old
    // maximum (nor the other way round).
    edit->SetMinCompare(forms::dMinNoCompare);
    edit->SetMaxCompare(forms::dMaxNoCompare);
    edit->SetMinValue(minValue);
    edit->SetMaxValue(maxValue);
    edit->SetMinCompare(minCompare);
    edit->SetMaxCompare(maxCompare);
    // The handlers hold their own copies of the messages, as they run long after this call has
    // returned. An empty message refuses the value silently. The minimum's text is translated
    // here, while the maximum's is shown exactly as passed in.
    edit->OnMinVoid = [minMessage](forms::TObject *) {
        if (!minMessage.empty())
            ShowInfo(Tr(minMessage));
    };
    edit->OnMaxVoid = [maxMessage](forms::TObject *) {
        if (!maxMessage.empty())
            ShowInfo(maxMessage);
    };
}

// Wraps a member handler so that an exception ends in a message and does not travel on into the
// event loop. The result holds a plain pointer to the form, so it must not be called once the form
// is gone.
forms::TNotifyEvent TModellingWizard::Guarded(void (TModellingWizard::*handler)(forms::TObject *)) {
    return [this, handler](forms::TObject *sender) {
        try {
            (this->*handler)(sender);
        } catch (const std::exception &failure) {
            // The handler may have thrown between ShowProgress and its own HideProgress, as
            // MakePointFile could, so the progress window is taken down before the message
            // appears.
            HideProgress();
            ShowToolFailure("Model", failure.what());
        }
    };
}

// The same wrapping for a field's check. The old value that the event also carries is not passed
// on to the check.
forms::TVerifyEvent
TModellingWizard::GuardedVerify(bool (TModellingWizard::*check)(forms::TObject *, double)) {
    return [this, check](forms::TObject *sender, double, double newValue, bool &accept) {
        try {
            accept = (this->*check)(sender, newValue);
        } catch (const std::exception &failure) {
            // A check that throws has not approved the value, so the new value is refused.
            accept = false;
            ShowToolFailure("Model", failure.what());
        }
    };
}

// Switches page, title and help together. Keyboard focus is left to the callers, which set it
// after the switch.
void TModellingWizard::GoTo(int page) {
    PageControl1->SetActivePageIndex(page);
    SetCaption(kPages[page].caption);
    SetHelpContext(kPages[page].help);
}

// ---- Start page ------------------------------------------------------------------------

void TModellingWizard::BuildStartPage() {
    forms::TTabSheet *p = Pages[StartPage];
    auto *group = new forms::TGroupBox(p, "MethodGroup", "Modelling method");
    group->setGeometry(8, 8, 260, 76);
    LocationButton = new forms::TRadioButton(group, "LocationButton", "&Location Profiler");
    LocationButton->setGeometry(10, 20, 200, 20);
    LocationButton->SetChecked(true);
    TradeButton = new forms::TRadioButton(group, "TradeButton", "&Trade Area Analysis");
    TradeButton->setGeometry(10, 46, 200, 20);
    // The site options are a group of their own under the method, outside its box: radio
    // buttons inside the box would all be one choice.
    auto *sites = new QWidget(p);
    sites->setGeometry(36, 120, 220, 24);
    SingleButton = new forms::TRadioButton(sites, "SingleButton", "&Single site");
    SingleButton->setGeometry(0, 0, 110, 20);
    SingleButton->SetChecked(true);
    MultipleButton = new forms::TRadioButton(sites, "MultipleButton", "&Multiple sites");
    MultipleButton->setGeometry(110, 0, 110, 20);
    // One handler serves all four buttons, because it works from their checked states and not from
    // which one was clicked.
    for (forms::TRadioButton *b : {LocationButton, TradeButton, SingleButton, MultipleButton})
        b->OnClick = Guarded(&TModellingWizard::MethodClick);
    MethodPicture = new QLabel(p);
    MethodPicture->setObjectName("MethodPicture");
    MethodPicture->setGeometry(300, 14, kModellingPictureSide, kModellingPictureSide);
    DescriptionMemo = new forms::TMemo(p, "DescriptionMemo");
    DescriptionMemo->setGeometry(8, 150, 405, 110);
    DescriptionMemo->setReadOnly(true);
    StartNext = PageButton(p, "StartNext", "&Next >>", 260);
    StartNext->OnClick = Guarded(&TModellingWizard::StartNextClick);
    StartCancel = PageButton(p, "StartCancel", "Cancel", 340);
    StartCancel->OnClick = Guarded(&TModellingWizard::CancelClick);
}

// The sender is unused, so ShowPages can call this with a null one to bring the page in line with
// the buttons.
void TModellingWizard::MethodClick(forms::TObject *) {
    bool trade = TradeButton->Checked();
    SingleButton->setEnabled(trade);
    MultipleButton->setEnabled(trade);
    // The site choice counts only under trade area analysis: with Location Profiler checked the
    // picture is 0 even if Multiple sites is still ticked, and with Trade Area and Multiple sites
    // it is 2.
    int picture = !trade ? 0 : SingleButton->Checked() ? 1 : 2;
    MethodPicture->setProperty("ImageIndex", picture);
    MethodPicture->setPixmap(ModellingPicture(picture));
    QString text = picture == 0   ? Q(Tr(kLocationText))
                   : picture == 1 ? Q(Tr(kSingleText))
                                  : Q(Tr(kMultipleText)) + "\n" + Q(Tr(kMultipleText2));
    DescriptionMemo->SetText(text);
    // Setting the text may leave the view further down; moving the cursor to the start shows the
    // description from its first line.
    DescriptionMemo->moveCursor(QTextCursor::Start);
}

void TModellingWizard::StartNextClick(forms::TObject *) {
    // Forgetting the last table makes the next Next on the Table page read the points afresh, even
    // for the same table, since the method may have changed.
    lastTable_.clear();
    lastZ_ = -1;
    // Must be set before the lists are filled: ListColumns reads it to choose the column caption
    // and whether to offer "No Weight".
    ModellingMethod = LocationButton->Checked() ? LocationProfiler
                      : SingleButton->Checked() ? SingleSite
                                                : MultipleSites;
    ListTables();
    // A single site is not offered the current selection as its table. The test looks at the first
    // item alone, so it relies on the selection being listed first.
    if (ModellingMethod == SingleSite && TableList->Count() > 0 &&
        TableList->Item(0) == "Selection") {
        // takeItem hands the item over to the caller, which therefore has to delete it. The choice
        // then moves to the new first table.
        delete TableList->takeItem(0);
        if (TableList->Count() > 0)
            TableList->SetItemIndex(0);
    }
    // Filling the table list is not a click by the user, so the columns of the preselected table
    // are listed here explicitly.
    if (TableList->Count() > 0)
        ListColumns();
    bool ignoreShown = ModellingMethod == MultipleSites;
    IgnoreZeroCheck->setVisible(ignoreShown);
    ZeroLabel->setVisible(ignoreShown);
    // The box is out of sight for the other two methods, so it is ticked for them here and a
    // choice left from an earlier multiple-site run can't carry over.
    if (!ignoreShown)
        IgnoreZeroCheck->SetChecked(true);
    GoTo(TablePage);
    TableList->setFocus();
}

void TModellingWizard::CancelClick(forms::TObject *) {
    SetModalResult(forms::mrCancel);
}

// ---- Table page ------------------------------------------------------------------------

void TModellingWizard::BuildTablePage() {
    forms::TTabSheet *p = Pages[TablePage];
    TableLabel = new forms::TLabel(p, "TableLabel", "Select &table to grid:");
    TableLabel->setGeometry(8, 4, 200, 16);
    TableList = new forms::TListBox(p, "TableList");
    TableList->setGeometry(8, 22, 200, 90);
    // ListColumns takes no sender and so does not fit Guarded, hence the catch of its own.
    TableList->OnClick = [this](forms::TObject *) {
        try {
            ListColumns();
        } catch (const std::exception &failure) {
            ShowToolFailure("Model", failure.what());
        }
    };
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
    ProjectionButton = new forms::TButton(p, "ProjectionButton", "&Projection...");
    ProjectionButton->setGeometry(8, 142, 100, 22);
    ProjectionButton->OnClick = Guarded(&TModellingWizard::ProjectionButtonClick);
    auto *descriptionLabel = new forms::TLabel(p, "DescriptionLabel", "Enter &data description: ");
    descriptionLabel->setGeometry(8, 172, 160, 16);
    DescriptionEdit = new forms::TEdit(p, "DescriptionEdit");
    DescriptionEdit->setGeometry(170, 170, 240, 22);
    DescriptionEdit->SetMaxLength(31);
    descriptionLabel->SetFocusControl(DescriptionEdit);
    IgnoreZeroCheck = new forms::TCheckBox(p, "IgnoreZeroCheck", "Ignore &records");
    IgnoreZeroCheck->setGeometry(8, 204, 120, 20);
    ZeroLabel = new forms::TLabel(p, "ZeroLabel", "containing zero");
    ZeroLabel->setGeometry(130, 206, 120, 16);
    TableBack = PageButton(p, "TableBack", "<< &Back", 180);
    TableBack->OnClick = Guarded(&TModellingWizard::TableBackClick);
    TableNext = PageButton(p, "TableNext", "&Next >>", 260);
    TableNext->OnClick = Guarded(&TModellingWizard::TableNextClick);
    TableCancel = PageButton(p, "TableCancel", "Cancel", 340);
    TableCancel->OnClick = Guarded(&TModellingWizard::CancelClick);
}

// The column lists belong to the table chosen before and are emptied first; if no table is found
// they stay empty.
void TModellingWizard::ListTables() {
    ColumnList->Clear();
    XCombo->Clear();
    YCombo->Clear();
    ListPointTables(*TableList, false);
}

void TModellingWizard::ListColumns() {
    // A false result means the table's rows have no map points of their own, so the positions must
    // come from an X and a Y column.
    bool unmappable = !ListPointColumns(*TableList, *ColumnList, XCombo, YCombo);
    if (ModellingMethod == LocationProfiler) {
        ColumnLabel->SetCaption(" &Weight Column:");
        // "No Weight" has to stay the first item: TableNextClick recognises it by index 0. The
        // real columns move down by one, which does no harm because they are looked up by name.
        ColumnList->insertItem(0, "No Weight");
        ColumnList->SetItemIndex(0);
    } else {
        ColumnLabel->SetCaption("&Attractiveness Column:");
    }
    if (TableList->ItemIndex() < 0)
        return;
    // More than looks: TableNextClick reads the enabled state of XCombo to learn whether the table
    // is unmappable, so nothing else may switch that combo on or off.
    for (QWidget *w :
         std::initializer_list<QWidget *>{XLabel, YLabel, XCombo, YCombo, ProjectionButton})
        w->setEnabled(unmappable);
    XCombo->SetColor(unmappable ? WindowColour() : ButtonFaceColour());
    YCombo->SetColor(unmappable ? WindowColour() : ButtonFaceColour());
}

void TModellingWizard::ProjectionButtonClick(forms::TObject *) {
    // Nothing is taken over here; TableNextClick reads the chosen clause from the projection form
    // when it needs it.
    projection_->ShowModal();
}

void TModellingWizard::TableBackClick(forms::TObject *) {
    GoTo(StartPage);
    LocationButton->setFocus();
}

// Checks the choices, compares them with those behind the present point file, makes a new file if
// they differ, and then goes on to the parameter page through Propose. Each early return leaves
// the user on this page.
void TModellingWizard::TableNextClick(forms::TObject *) {
    DescriptionEdit->SetText(CutToDescription(DescriptionEdit->Text()));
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
    QString column = ColumnList->Item(ColumnList->ItemIndex());
    bool noWeight = ModellingMethod == LocationProfiler && ColumnList->ItemIndex() == 0;
    // Decay needs a weight to act on, so its settings are open to a weighted location profile and
    // to multiple sites.
    bool weighted =
        (ModellingMethod == LocationProfiler && !noWeight) || ModellingMethod == MultipleSites;
    DecayCheck->setEnabled(weighted);
    SettingsButton->setEnabled(weighted && DecayCheck->Checked());
    // Asks the host for a column's number by its name, so the order of the lists on this page does
    // not matter.
    auto columnNumber = [&](const QString &name) {
        return HostEvalInt("ColumnInfo (" + table + ", " + BareName(Str(name)) + ", 2)");
    };
    bool unmappable = XCombo->isEnabled();
    // Collects every reason to read the table again; it stays false when Back and Next are pressed
    // with nothing changed.
    bool remake = false;
    int32_t x = 0, y = 0;
    if (unmappable) {
        if (weighted) {
            if (projection_->CoordSysClause.empty()) {
                ShowInfo(Tr("Please select the Coordinate System"));
                return;
            }
            // One column can't serve as two of data, X and Y: the points would line up along a
            // diagonal or carry a coordinate as their value.
            if (column == XCombo->Text() || column == YCombo->Text() ||
                XCombo->Text() == YCombo->Text()) {
                ShowInfo(Tr("Data, X Coordinate and Y Coordinate must be different columns!"));
                return;
            }
        }
        x = columnNumber(XCombo->Text());
        y = columnNumber(YCombo->Text());
        if (weighted &&
            (x != lastX_ || y != lastY_ || projection_->CoordSysClause != lastCoordSys_))
            remake = true;
    }
    int32_t z = noWeight ? 0 : columnNumber(column);
    // Without a weight column there is no value that could be zero, so the box is cleared before
    // the flag is taken from it.
    if (z == 0)
        IgnoreZeroCheck->SetChecked(false);
    int32_t ignore = IgnoreZeroCheck->Checked() ? -1 : 0;
    // For example, going from column 4 to column 5 of the same table remakes the file, while a
    // changed description alone does not.
    if (z != lastZ_ || ignore != lastIgnore_ || tableName != lastTable_)
        remake = true;
    if (remake) {
        lastX_ = x, lastY_ = y, lastZ_ = z, lastIgnore_ = ignore, lastTable_ = tableName;
        lastCoordSys_ = projection_->CoordSysClause;
        // Kept as the base of the proposed output file name; see ProposedOutput.
        column_ = Str(column);
        if (!MakePointFile(tableName, unmappable, x, y, z, ignore)) {
            // A refused table never reaches a parameter page: the next Next reads it again.
            lastZ_ = -1;
            return;
        }
    }
    Propose();
}

// Has the library write the points of the table to a file, then reads that file's head into
// PointHeader and fills the Extents page. True means all of this worked. A file refused for its
// head or its count stays until the next call or FormHide deletes it.
bool TModellingWizard::MakePointFile(const std::string &tableName, bool unmappable, int32_t x,
                                     int32_t y, int32_t z, int32_t ignore) {
    HourGlass hourGlass;
    // A copy, because the preparation may put a temporary table's name in its place, while the
    // original name is still needed for the "Selection" test below.
    std::string table = tableName;
    bool temporary = false;
    if (PrepareTableForPoints(table, x, y, z, temporary) != 0)
        return false;
    TempTableUsed = temporary;
    // Must come before the renumbering for a temporary table, which overwrites z.
    if (!unmappable) {
        // The pick finds the clicked row in the table itself, by its own column number.
        PickColumn = z;
        PickIgnore = ignore;
    }
    if (temporary) {
        // The temporary table holds the value, X and Y as columns 1, 2 and 3, so 5, 7, 8 become 1,
        // 2, 3. A z of 0 stays 0 and still means no weight.
        z = z == 0 ? 0 : 1, x = 2, y = 3;
        // A temporary table is a copy of the moment, so the next Next has to read the source again
        // even if the choice is the same.
        lastZ_ = -1;
    }
    // The old file goes before the new one is written, and the name is cleared so that it never
    // points to a deleted file if the call fails.
    DeleteIfExists(PointFileName);
    PointFileName.clear();
    std::string description = Str(DescriptionEdit->Text());

    ShowProgress("Reading Points");
    // Room for 260 characters and the closing zero, which is set again after the call in case the
    // library filled the whole buffer.
    char name[261] = {};
    RunLibraryCall([&]() -> uint32_t {
        if (unmappable) {
            // The library's functions are reached through pointers that may be null, so a missing
            // one is reported as a failure and not called.
            if (!lib::ovGetUnmappableTable3dPoints)
                return kFailureInsideDesk;
            return lib::ovGetUnmappableTable3dPoints(
                table.c_str(), name, projection_->CoordSysClause.c_str(), x, y, z, ignore,
                description.c_str(), "User Defined", 65, &ovUpdateProgress);
        }
        if (!lib::ovGetMappableTable3dPoints)
            return kFailureInsideDesk;
        return lib::ovGetMappableTable3dPoints(table.c_str(), name, z, ignore, description.c_str(),
                                               "User Defined", 65, &ovUpdateProgress);
    });
    HideProgress();
    name[260] = 0;
    PointFileName = Str(QString::fromUtf8(name).trimmed());

    // Done before the result is looked at, so the temporary table's files are removed after a
    // failed call too.
    if (temporary) {
        for (const char *ext : {".tab", ".dat", ".id", ".ind", ".map"})
            DeleteIfExists(ChangeFileExt(table, ext));
        if (tableName == "Selection")
            HostDo("Close Table (selectionInfo(2))");
    }
    // A failed or cancelled call may have left a partly written file, so it is deleted along with
    // its name.
    if (Desk().LastResultCode != 0) {
        DeleteIfExists(PointFileName);
        PointFileName.clear();
        ShowApiError();
        return false;
    }
    std::string error;
    if (!ReadPointFileHead(PointFileName, &PointHeader, &error)) {
        ShowInfo(Tr("Unable to read point"));
        return false;
    }
    // A single point has an extent of zero width and height, which leaves no diagonal to base any
    // proposal on.
    if (PointHeader.count < 2) {
        ShowInfo(Tr("There must be at least 2 points in the table"));
        return false;
    }
    FillExtents();
    return true;
}

// Suggests a table named after the data column: column "Sales" in C:/Data gives C:/Data/Sales.tab.
// When the points came through a temporary table, the last used directory takes the place of the
// source table's.
std::string TModellingWizard::ProposedOutput() const {
    std::string dir;
    if (TempTableUsed)
        dir = Desk().LastDirectory;
    else
        dir = HostEvalText("pathtoDirectory$(tableinfo(" + BareName(lastTable_) + ", 19))");
    // Adds a slash only if neither kind of separator is there. An empty directory stays empty,
    // which leaves a bare file name.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    return dir + column_ + ".tab";
}

// Sets up the measures that the parameter pages work from. D is the diagonal in the table's own
// units, Dm the same in metres for a longitude/latitude table, and Scale the metres per degree:
// 180000 m over 2 degrees gives 90000. For other tables Dm equals D and Scale is 1.
void TModellingWizard::Propose() {
    const PointFileHead &h = PointHeader;
    D = h.Diagonal();
    LatLong = IsLatLongCoordSys(h.coordSys);
    Dm = D;
    Scale = 1;
    if (LatLong) {
        Dm = DiagonalMetres(h);
        // Points that all coincide have a diagonal of 0; the fallback of 1 avoids dividing by it
        // here and again in GridEstimate.
        Scale = D > 0 ? Dm / D : 1;
    }
    // Each new proposal starts in metres, whatever unit was picked before, so the index has to be
    // reset before the page is entered.
    UnitIndex = kMetresUnit;
    if (ModellingMethod == LocationProfiler)
        EnterLocation();
    else
        EnterHuff();
}

// ---- Extents page ----------------------------------------------------------------------

void TModellingWizard::BuildExtentsPage() {
    forms::TTabSheet *p = Pages[ExtentsPage];
    const char *names[] = {"XMinPanel", "XMaxPanel", "YMinPanel",   "YMaxPanel",
                           "ZMinPanel", "ZMaxPanel", "DensityPanel"};
    const char *captions[] = {
        "X-min:", "X-max:", "Y-min:", "Y-max:", "Z-min:", "Z-max:", "Point density:"};
    // Addresses of the members, so that the loop can create each panel and store it in its own
    // field. The three arrays must keep the same order.
    forms::TPanel **panels[] = {&XMinPanel, &XMaxPanel, &YMinPanel,   &YMaxPanel,
                                &ZMinPanel, &ZMaxPanel, &DensityPanel};
    for (int i = 0; i < 7; ++i) {
        auto *label = new forms::TLabel(p, QString(names[i]) + "Label", captions[i]);
        label->setGeometry(8, 10 + 30 * i, 100, 16);
        *panels[i] = new forms::TPanel(p, names[i]);
        (*panels[i])->setGeometry(110, 8 + 30 * i, 180, 22);
    }
    // Rows 4 and 5 are the Z range, which is in the column's values and not in a map unit, so they
    // get no unit label.
    const int rows[] = {0, 1, 2, 3, 6};
    for (int i = 0; i < 5; ++i) {
        ExtentsUnits[i] = new forms::TLabel(p, QString("Units%1").arg(i));
        ExtentsUnits[i]->setGeometry(300, 10 + 30 * rows[i], 110, 16);
    }
    ExtentsClose = PageButton(p, "ExtentsClose", "&Close", 340);
    ExtentsClose->OnClick = Guarded(&TModellingWizard::ExtentsCloseClick);
}

void TModellingWizard::FillExtents() {
    const PointFileHead &h = PointHeader;
    XMinPanel->SetCaption(Q(NumberText(h.xmin)));
    XMaxPanel->SetCaption(Q(NumberText(h.xmax)));
    YMinPanel->SetCaption(Q(NumberText(h.ymin)));
    YMaxPanel->SetCaption(Q(NumberText(h.ymax)));
    ZMinPanel->SetCaption(Q(NumberText(h.zmin)));
    ZMaxPanel->SetCaption(Q(NumberText(h.zmax)));
    DensityPanel->SetCaption(Q(NumberText(h.MeanSpacing())));
    for (forms::TLabel *label : ExtentsUnits)
        label->SetCaption(Q(h.units));
}

void TModellingWizard::ExtentsClick(forms::TObject *) {
    GoTo(ExtentsPage);
    ExtentsClose->setFocus();
}

// Goes back by the method and not by a note of who opened the page, as each method has a single
// parameter page. FormCloseQuery calls it too, with a null sender.
void TModellingWizard::ExtentsCloseClick(forms::TObject *) {
    if (ModellingMethod == LocationProfiler) {
        GoTo(LocationPage);
        DoubleEdit1->setFocus();
    } else {
        GoTo(HuffPage);
        DoubleEdit4->setFocus();
    }
}

// Clears nothing, so an unchanged choice can go forward again with the same point file, unless
// that came from a temporary table.
void TModellingWizard::BackToTableClick(forms::TObject *) {
    GoTo(TablePage);
    TableList->setFocus();
}

void TModellingWizard::BrowseClick(forms::TObject *Sender) {
    BrowseOutputTable(*SaveDialog1, Sender == HuffBrowse ? *HuffFileEdit : *LocationFileEdit);
}

// ---- What both parameter pages share ---------------------------------------------------

forms::TBRVBitBtn *TModellingWizard::DistanceButton(QWidget *group, const char *name,
                                                    const char *caption, int top) {
    // The end of the object name decides both the glyph and the initial state, so a straight-line
    // button must have a name ending in "CrowFly".
    bool crowFly = QString(name).endsWith("CrowFly");
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    {
        // The painter has a block of its own so that it has finished with the pixmap before the
        // button is given it.
        QPainter painter(&glyph);
        painter.setPen(QPen(QColor(40, 40, 40), 2));
        if (crowFly) {
            painter.drawLine(2, 14, 14, 2);
        } else {
            painter.drawLine(2, 14, 14, 14);
            painter.drawLine(14, 14, 14, 2);
        }
    }
    auto *button = new forms::TBRVBitBtn(group, name, caption);
    button->SetBitmap(glyph);
    button->SetLayout(forms::blGlyphLeft);
    button->setGeometry(6, top, 100, 24);
    button->SetDown(crowFly);
    button->OnClick = Guarded(&TModellingWizard::DistanceClick);
    return button;
}

// Both pages' button pairs are set whichever page was clicked, so the single DistanceMode and all
// four buttons agree.
void TModellingWizard::DistanceClick(forms::TObject *Sender) {
    DistanceMode = Sender == LocationManhattan || Sender == HuffManhattan ? 0 : 1;
    for (forms::TBRVBitBtn *b : {LocationCrowFly, HuffCrowFly})
        b->SetDown(DistanceMode == 1);
    for (forms::TBRVBitBtn *b : {LocationManhattan, HuffManhattan})
        b->SetDown(DistanceMode == 0);
}

void TModellingWizard::UnitComboChange(forms::TObject *Sender) {
    auto *combo = static_cast<forms::TComboBox *>(Sender);
    int unit = combo->ItemIndex();
    // Nothing selected, or the unit already in force: converting again would change nothing.
    if (unit < 0 || unit == UnitIndex)
        return;
    // From metres to kilometres the factor is 0.001, so 2500 becomes 2.5 and the distance itself
    // stays the same.
    double factor = UnitConversion(UnitIndex, unit);
    if (combo == LocationUnitCombo) {
        for (forms::TDoubleEdit *edit : {DoubleEdit2, DoubleEdit3, DoubleEdit8})
            edit->ForceValue(edit->Value() * factor);
    } else {
        DoubleEdit5->ForceValue(DoubleEdit5->Value() * factor);
    }
    // Updated last, because the factor above needs the unit the fields were in.
    UnitIndex = unit;
}

// Converts only for a longitude/latitude table: 2.5 with kilometres chosen gives 2500. For other
// tables the figure is already in the table's units and comes back unchanged.
double TModellingWizard::ToMetres(double shown) const {
    return LatLong ? shown * MetresPerUnit(UnitIndex) : shown;
}

// The grid covers the extent plus the display radius on both sides: a width of 1000, a cell of 10
// and a radius of 50 give 100 + 10 = 110 columns. For longitude/latitude the radius goes through
// metres to degrees, so 9 km at a Scale of 90000 is 0.1. The cell is in the units of the extents.
void TModellingWizard::GridEstimate(double cell, double display, double *cols, double *rows) const {
    // A longitude/latitude display radius is in the unit shown; the extents are degrees.
    double reach = LatLong ? ToMetres(display) / Scale : display;
    *cols = PointHeader.Width() / cell + 2 * reach / cell;
    *rows = PointHeader.Height() / cell + 2 * reach / cell;
}

void TModellingWizard::EstimateCounts(double cell, double display, bool proposal, int64_t *cols,
                                      int64_t *rows) const {
    double c = 0, r = 0;
    GridEstimate(cell, display, &c, &r);
    // A proposal rounds up; an accepted value of a longitude/latitude table is truncated.
    auto count = [&](double v) {
        // A cell of zero gives an infinite or undefined count, and converting that to an integer
        // is undefined in C++, so such values are replaced before the cast.
        if (!std::isfinite(v) || v > 1e12)
            return int64_t(33000);
        // An estimate of 110.4 becomes 111 in a proposal or for a projected table, and 110 for an
        // accepted longitude/latitude value.
        return int64_t(proposal || !LatLong ? std::ceil(v) : std::trunc(v));
    };
    *cols = count(c);
    *rows = count(r);
}

// Checks and shows with the same rounding, so the size displayed is the one that was tested. A
// refused cell leaves both panels as they were.
bool TModellingWizard::CellEstimateAccepted(double cell, double display, forms::TPanel *dimensions,
                                            forms::TPanel *fileSize) {
    int64_t cols = 0, rows = 0;
    EstimateCounts(cell, display, false, &cols, &rows);
    if (cols > kMaxGridSide || rows > kMaxGridSide) {
        ShowInfo(Tr("Cell Size too small"));
        return false;
    }
    ShowEstimate(cell, display, false, dimensions, fileSize, true);
    return true;
}

void TModellingWizard::ShowEstimate(double cell, double display, bool proposal,
                                    forms::TPanel *dimensions, forms::TPanel *fileSize,
                                    bool spacedK) {
    int64_t cols = 0, rows = 0;
    EstimateCounts(cell, display, proposal, &cols, &rows);
    dimensions->SetCaption(QString::number(cols) + " x " + QString::number(rows));
    // Two for each cell plus 1028, in whole k: 110 x 90 gives 20828 / 1024, shown as 20. The flag
    // affects nothing but the space before the "k".
    fileSize->SetCaption(QString::number((2 * cols * rows + 1028) / 1024) + (spacedK ? " k" : "k"));
}

// The check may adjust the name, so the text is written back to the field even when it is refused,
// and the caller gets the same string.
bool TModellingWizard::CheckOutput(forms::TEdit *edit, std::string *output) {
    *output = Str(edit->Text());
    int32_t check = CheckOutputFileName(*output, "tab");
    edit->SetText(Q(*output));
    return check == 0;
}

// Success closes the form and opens the result, failure closes it as cancelled, and a run the user
// stopped leaves the form open with its values for another try.
void TModellingWizard::FinishRun(const std::string &output) {
    HideProgress();
    switch (FinishLibraryCall({output, ChangeFileExt(output, ".grd")})) {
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

void TModellingWizard::FormShow() {
    // This takes no sender and so can't go through Guarded; it catches for itself.
    try {
        ShowPages();
    } catch (const std::exception &failure) {
        ShowToolFailure("Model", failure.what());
    }
}

void TModellingWizard::ShowPages() {
    Desk().PickFlags[int(PickWizard::Modelling)] = false;
    GoTo(StartPage);
    SaveDialog1->Title = "Save Table As";
    // Has to follow GoTo, which has just set the title from kPages.
    SetCaption("Select Modeling Method");
    // Read at each showing, so a changed number of decimal places takes effect the next time the
    // form opens.
    for (forms::TDoubleEdit *edit : {DoubleEdit1, DoubleEdit2, DoubleEdit3, DoubleEdit4,
                                     DoubleEdit5, DoubleEdit6, DoubleEdit7, DoubleEdit8})
        edit->SetDigits(Desk().DecimalPlaces);
    for (forms::TDoubleEdit *edit :
         {DoubleEdit1, DoubleEdit4, DoubleEdit2, DoubleEdit3, DoubleEdit5})
        edit->ForceValue(1.0);
    DoubleEdit6->ForceValue(2.0);
    DoubleEdit7->ForceValue(1.0);
    DoubleEdit8->ForceValue(0.0);
    // Showing the form does not reset the radio buttons, so the picture, the text and the site
    // options are brought in line with whatever is checked.
    MethodClick(nullptr);
    LocationButton->setFocus();
}

// The remembered choice can stay although its file is gone: the next showing begins on the Start
// page, whose Next clears it and forces a new read.
void TModellingWizard::FormHide() {
    DeleteIfExists(PointFileName);
}

void TModellingWizard::FormCloseQuery(bool &canClose) {
    // Closing the window on the data extents goes back to the parameter page.
    if ((ModalResult() == forms::mrNone || ModalResult() == forms::mrCancel) &&
        ActivePageIndex() == ExtentsPage) {
        canClose = false;
        // Without this reset the form would keep the cancel result although it stays open.
        SetModalResult(forms::mrNone);
        ExtentsCloseClick(nullptr);
    }
}

} // namespace ovdesk
