// callVoronoi and its wizard: the table page reads the points of the chosen table once, the
// options page proposes half the mean point spacing as the band width, and "&Finish"
// triangulates the points and has ovfacet build their regions.
#include "voronoi_wizard.h"

#include <cmath>

#include "desk_state.h"
#include "interpolate_page_parts.h"
#include "map_capture.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/application.h"
#include "point_tool_parts.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

using interpolate::HourGlass;
using interpolate::Q;
using interpolate::Str;

namespace {

// Given to the form and to both of its pages, so help opens on the same topic whichever page is
// shown.
constexpr int kHelpContext = 37005;
// Indexed by the Page enum in GoTo: entry 0 belongs to TablePage, entry 1 to OptionsPage. A new
// page needs its caption at the same position.
const char *const kCaptions[] = {"Select Table", "Voronoi Options"};

// Places a button in the bottom row of a page. Rows are built from lefts 148, 230 and 312: each
// button is 75 wide, which leaves gaps of 7, and the last one ends at 387 inside the client width
// of 400.
forms::TButton *Button(forms::TTabSheet *page, const char *name, const char *caption, int left) {
    auto *button = new forms::TButton(page, name, caption);
    button->setGeometry(left, 250, 75, 25);
    return button;
}

} // namespace

// Builds both pages at once and only wires them up; no host table is read here. callVoronoi fills
// the list through ListTables afterwards, and FormShow picks the starting page.
TVoronoiWizard::TVoronoiWizard(QWidget *owner) : TForm(owner, "VoronoiWizard") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(400, 285);
    SetHelpContext(kHelpContext);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(0, 0, 400, 285);
    const char *names[] = {"TableSheet", "OptionsSheet"};
    for (int i = 0; i < PageCount; ++i) {
        Pages[i] = new forms::TTabSheet(PageControl1, names[i], names[i]);
        // With the tabs hidden, GoTo is how the wizard changes page, so the options cannot be
        // reached before TableNextClick has accepted a table.
        Pages[i]->SetTabVisible(false);
        Pages[i]->HelpContext = kHelpContext;
    }

    forms::TTabSheet *t = Pages[TablePage];
    auto *tableLabel = new forms::TLabel(t, "TableLabel", "&Create from table: ");
    tableLabel->setGeometry(8, 8, 250, 16);
    TableList = new forms::TListBox(t, "TableList");
    TableList->setGeometry(8, 26, 380, 210);
    tableLabel->SetFocusControl(TableList);
    TableList->OnClick = Guarded(&TVoronoiWizard::TableListClick);
    TableNext = Button(t, "TableNext", "&Next >>", 230);
    TableNext->SetDefault(true);
    TableNext->OnClick = Guarded(&TVoronoiWizard::TableNextClick);
    TableCancel = Button(t, "TableCancel", "Cancel", 312);
    TableCancel->SetCancel(true);
    TableCancel->OnClick = Guarded(&TVoronoiWizard::CancelClick);

    forms::TTabSheet *o = Pages[OptionsPage];
    auto *fileLabel = new forms::TLabel(o, "FileLabel", "File &name:");
    fileLabel->setGeometry(8, 10, 70, 16);
    FileEdit = new forms::TEdit(o, "FileEdit");
    FileEdit->setGeometry(80, 8, 225, 22);
    FileEdit->SetMaxLength(260);
    fileLabel->SetFocusControl(FileEdit);
    BrowseButton = new forms::TButton(o, "BrowseButton", "Bro&wse...");
    BrowseButton->setGeometry(312, 7, 75, 25);
    BrowseButton->OnClick = Guarded(&TVoronoiWizard::BrowseClick);
    auto *hull = new forms::TGroupBox(o, "HullGroup", "Hull boundary width");
    hull->setGeometry(8, 40, 380, 80);
    UserDefinedButton = new forms::TRadioButton(hull, "UserDefinedButton", "&User defined");
    UserDefinedButton->setGeometry(10, 20, 160, 20);
    // Checked before the click handlers are attached: BoundaryClick uses DistanceLabel and
    // DistanceEdit, which are created further down.
    UserDefinedButton->SetChecked(true);
    SelectRegionButton =
        new forms::TRadioButton(hull, "SelectRegionButton", "&Select region from map");
    SelectRegionButton->setGeometry(10, 48, 180, 20);
    UserDefinedButton->OnClick = Guarded(&TVoronoiWizard::BoundaryClick);
    SelectRegionButton->OnClick = Guarded(&TVoronoiWizard::BoundaryClick);
    DistanceLabel = new forms::TLabel(hull, "DistanceLabel", "&Distance:");
    DistanceLabel->setGeometry(200, 22, 60, 16);
    DistanceEdit = new forms::TDoubleEdit(hull, "DistanceEdit");
    DistanceEdit->setGeometry(262, 20, 105, 22);
    DistanceLabel->SetFocusControl(DistanceEdit);
    DistanceEdit->SetMinValue(0);
    // The comparison includes the minimum itself, so 0 is refused like a negative width, as the
    // message says.
    DistanceEdit->SetMinCompare(forms::dMinLessThanEqualTo);
    DistanceEdit->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Distance must be greater than 0"));
    };
    // A starting value until ReadPoints proposes a width from the points.
    DistanceEdit->ForceValue(1.0);
    SmoothnessGroup = new forms::TRadioGroup(o, "SmoothnessGroup", "Boundary &smoothness");
    SmoothnessGroup->setGeometry(8, 128, 380, 50);
    SmoothnessGroup->SetItems({"&Coarse", "&Medium", "F&ine"});
    SmoothnessGroup->SetColumns(3);
    SmoothnessGroup->SetItemIndex(0);
    RegionStyleButton = new forms::TButton(o, "RegionStyleButton", "Set &Region Style...");
    RegionStyleButton->setGeometry(8, 190, 140, 25);
    RegionStyleButton->OnClick = Guarded(&TVoronoiWizard::RegionStyleClick);
    OptionsBack = Button(o, "OptionsBack", "<< &Back", 148);
    OptionsBack->OnClick = Guarded(&TVoronoiWizard::OptionsBackClick);
    FinishButton = Button(o, "FinishButton", "&Finish", 230);
    FinishButton->SetDefault(true);
    FinishButton->OnClick = Guarded(&TVoronoiWizard::FinishClick);
    OptionsCancel = Button(o, "OptionsCancel", "Cancel", 312);
    OptionsCancel->SetCancel(true);
    OptionsCancel->OnClick = Guarded(&TVoronoiWizard::CancelClick);

    SaveDialog1 = new forms::TSaveDialog(this);
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->DefaultExt = "tab";
}

// ForgetPoints clears up for the paths that leave the point file in place, such as Cancel or an
// engine without ovVoronoi.
TVoronoiWizard::~TVoronoiWizard() {
    ForgetPoints();
    delete SaveDialog1;
}

// Wraps a member function as an event handler that turns a std::exception into a message instead
// of letting it leave the event. The handler holds a bare this, so it must not be called after the
// wizard is gone.
forms::TNotifyEvent TVoronoiWizard::Guarded(void (TVoronoiWizard::*handler)(forms::TObject *)) {
    return [this, handler](forms::TObject *sender) {
        try {
            (this->*handler)(sender);
        } catch (const std::exception &failure) {
            // FinishClick can throw while the progress form is up; it has to go before the message
            // is shown.
            HideProgress();
            ShowToolFailure("Voronoi", failure.what());
        }
    };
}

int TVoronoiWizard::ActivePageIndex() const {
    return PageControl1->ActivePageIndex();
}

// Shared by FinishClick and PickStep, so both ways of bounding the regions read the same radio
// group.
double TVoronoiWizard::Smoothness() const {
    return SmoothnessOfItem(SmoothnessGroup->ItemIndex());
}

// Refills the list from the host, whose tables are numbered from 1 to NumTables(). The count
// returned is that of the tables accepted, not of those open.
int TVoronoiWizard::ListTables() {
    TableList->Clear();
    int32_t n = HostEvalInt("NumTables()");
    for (int32_t i = 1; i <= n; ++i) {
        std::string number = std::to_string(i);
        std::string name = HostEvalText("TableInfo (" + number + ",1)");
        std::string type = HostEvalText("TableInfo (" + number + ",3)");
        std::string mappable = HostEvalText("TableInfo (" + number + ",5)");
        // rfind with position 0 only tests the start of the text: a type beginning with 1 or 5
        // passes, one beginning with 2 does not. The table must also be mappable.
        if ((type.rfind('1', 0) == 0 || type.rfind('5', 0) == 0) && mappable == "T")
            TableList->AddItem(Q(name));
    }
    return TableList->Count();
}

void TVoronoiWizard::GoTo(int page) {
    PageControl1->SetActivePageIndex(page);
    SetCaption(kCaptions[page]);
}

// Replaces whatever the file box holds. For a table wells stored as C:\data\wells.tab the proposal
// is C:\data\wells_voronoi.tab; nothing is put between folder and name, so DirectoryPart has to
// keep the trailing separator.
void TVoronoiWizard::ProposeOutput(const std::string &table) {
    std::string path = HostEvalText("TableInfo(" + Quote(table) + ",19)");
    FileEdit->SetText(Q(DirectoryPart(path) + table + "_voronoi.tab"));
}

// Returns the wizard to the state before any reading. Both the destructor and ReadPoints call it,
// so it must cope with being run when nothing has been read yet.
void TVoronoiWizard::ForgetPoints() {
    DeleteFileIfExists(PointFileName);
    PointFileName.clear();
    // Only a temporary copy may be deleted: otherwise PreparedSource is the user's own table. The
    // flag is therefore tested before it is reset.
    if (SourceIsCopy)
        DeleteTableFiles(PreparedSource);
    SourceIsCopy = false;
    PreparedSource.clear();
    CachedTable.clear();
}

// Catches for itself because it is an override and does not pass through Guarded.
void TVoronoiWizard::FormShow() {
    try {
        Desk().PickFlags[int(PickWizard::Voronoi)] = false;
        DistanceEdit->SetDigits(Desk().DecimalPlaces);
        DistanceEdit->ForceValue(DistanceEdit->Value());
        if (TableList->Count() > 0) {
            if (TableList->ItemIndex() < 0)
                TableList->SetItemIndex(0);
            ProposeOutput(Str(TableList->Item(0)));
        }
        GoTo(TablePage);
        // Makes the first Next after showing read the points again, even for the table read last.
        // The old files stay until ReadPoints calls ForgetPoints.
        CachedTable.clear();
        TableList->setFocus();
    } catch (const std::exception &failure) {
        ShowToolFailure("Voronoi", failure.what());
    }
}

void TVoronoiWizard::TableListClick(forms::TObject *) {
    if (TableList->ItemIndex() >= 0)
        ProposeOutput(Str(TableList->Item(TableList->ItemIndex())));
}

// Leaves the table page only with points in hand: a table must be selected, must not be in a
// Lat/Long system, and must have been read without error.
void TVoronoiWizard::TableNextClick(forms::TObject *) {
    if (TableList->ItemIndex() < 0) {
        ShowInfo(Tr("Please select a table"));
        return;
    }
    std::string table = Str(TableList->Item(TableList->ItemIndex()));
    if (IsLatLongCoordSys(HostEvalText("TableInfo(" + Quote(table) + ",29)"))) {
        ShowInfo(Tr("Please reproject the table to a non-Lat/Long coordinate system"));
        return;
    }
    // Going Back and then Next with the same table skips the reading, which also keeps a distance
    // the user typed, since ReadPoints overwrites it. An empty file name means the points were
    // used up or lost and have to be read again.
    if (table != CachedTable || PointFileName.empty()) {
        if (!ReadPoints(table))
            return;
    }
    GoTo(OptionsPage);
    SmoothnessGroup->setFocus();
}

// Reads the table into a new point file and sets the proposals that depend on it. On false the
// page does not change and CachedTable stays empty, so the next try starts afresh.
bool TVoronoiWizard::ReadPoints(const std::string &table) {
    HourGlass hourGlass;
    // The points and the copy of another table go before anything new is made.
    ForgetPoints();
    std::string source = table;
    bool copy = false;
    if (PrepareTableForPoints(source, 0, 0, 0, copy) != 0)
        return false;
    // ovVoronoi reads the columns of the regions from the table the points came from: a
    // temporary copy stays until the wizard goes.
    PreparedSource = source;
    // Recorded before the reading, so that a copy is still found and deleted by ForgetPoints when
    // a later step fails.
    SourceIsCopy = copy;
    ReadMappablePoints(source, 0, -1, "", "", 0, &PointFileName);
    ++PointFilesMade;
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        DeleteFileIfExists(PointFileName);
        PointFileName.clear();
        return false;
    }
    std::string error;
    if (!ReadPointFileHead(PointFileName, &PointHeader, &error)) {
        ShowInfo("Error reading points");
        DeleteFileIfExists(PointFileName);
        PointFileName.clear();
        return false;
    }
    // An empty table closes the wizard rather than returning to the list; the point file is left
    // to the destructor.
    if (PointHeader.count == 0) {
        ShowInfo(Tr("There are no valid points in the table."));
        SetModalResult(forms::mrCancel);
        return false;
    }
    // PickStep brings the picked region into this system, so it has to be that of the points just
    // read.
    PointCoordSys = PointHeader.coordSys;
    // Half the mean spacing. Four points on the corners of a 1 x 1 square have a mean spacing of
    // sqrt(1 x 1 / 4) = 0.5, which proposes 0.25.
    DistanceEdit->SetValue(PointHeader.MeanSpacing() / 2);
    // Set last, so that only a complete reading counts as cached.
    CachedTable = table;
    return true;
}

void TVoronoiWizard::OptionsBackClick(forms::TObject *) {
    GoTo(TablePage);
    TableList->setFocus();
}

// Runs for both radio buttons and looks at one of them, as they exclude each other. Disabling the
// distance does not clear it: PickStep still hands its value to ovVoronoi.
void TVoronoiWizard::BoundaryClick(forms::TObject *) {
    bool own = UserDefinedButton->Checked();
    DistanceLabel->setEnabled(own);
    DistanceEdit->setEnabled(own);
}

void TVoronoiWizard::BrowseClick(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *FileEdit);
}

// Lets the user choose a style through the host's own command, then reads the host's current brush
// and pen back into Style, which FinishClick and PickStep pass to the engine.
void TVoronoiWizard::RegionStyleClick(forms::TObject *) {
    // Makes this form the owner of the dialogs the host opens, so that they come up in front of
    // the modal wizard; the same statement below sets the window again once the command is over.
    HostDo("Set application window " + std::to_string(forms::WindowHandle(this)));
    ovhost::Variant result;
    std::string description;
    Host().RunMenuCommand(502, &result, &description);
    HostDo("Set application window systeminfo(9)");
    try {
        HostDo("dim rectangle as object");
    } catch (const HostError &) {
        // Left from an earlier style: the variable is there already.
    }
    // The rectangle only carries a pen: it is created with the host's current style for closed
    // objects, and its pen is then made the current one, so that CurrentPen() below reports it.
    HostDo("Create rect into variable rectangle (20, 20) (30,30)set style pen "
           "objectinfo(rectangle, 2)");
    // A failure here does no harm, since the dim above accepts a variable that still exists.
    try {
        HostDo("undim rectangle");
    } catch (const HostError &) {
    }
    RegionStyle style{};
    // Style changes only when brush and pen could both be turned into a style; otherwise the
    // earlier choice stays.
    if (RegionStyleFromHost(HostEvalText("currentBrush()"), HostEvalText("CurrentPen()"), &style))
        Style = style;
}

void TVoronoiWizard::CancelClick(forms::TObject *) {
    SetModalResult(forms::mrCancel);
}

// Checks the output name, then either waits for a region from the map or runs ovfacet twice:
// points to triangles, triangles to regions. The modal result is set only where the wizard should
// close.
void TVoronoiWizard::FinishClick(forms::TObject *) {
    std::string output = Str(FileEdit->Text());
    int32_t check = CheckOutputFileName(output, "tab");
    // Written back before the check is evaluated, so the box shows the name as the check left it,
    // also when it was refused.
    FileEdit->SetText(Q(output));
    if (check != 0)
        return;
    // Nothing is triangulated yet. PickStep does that after the click and reads the table, file
    // name, distance, smoothness and style from this same object, which must still be alive then.
    if (SelectRegionButton->Checked()) {
        ArmMapPick(PickWizard::Voronoi, "Use the Pick Tool to pick the Hull Boundary");
        return;
    }
    double distance = DistanceEdit->Value();
    HourGlass hourGlass;
    const std::string tin = ChangeFileExt(PointFileName, ".tri");
    ShowProgress("Creating TRI file");
    EngineLibrary engine("ovfacet.dll");
    auto triangulate = engine.Bind<decltype(&ovGetTriangles)>("ovGetTriangles");
    // No triangle file exists at this point, so there is none to delete; the point file goes with
    // the wizard.
    if (!triangulate) {
        HideProgress();
        SetModalResult(forms::mrCancel);
        return;
    }
    RunLibraryCall([&] {
        return triangulate(PointFileName.c_str(), tin.c_str(), PointHeader.Diagonal(), 0.0, 0,
                           &ovUpdateProgress);
    });
    // Without triangles there is nothing to build on. The point file is given up along with them,
    // so its name and the cached table are cleared to match.
    if (FinishLibraryCall({PointFileName, tin}) != RunResult::Succeeded) {
        PointFileName.clear();
        CachedTable.clear();
        SetModalResult(forms::mrCancel);
        return;
    }
    auto voronoi = engine.Bind<ovVoronoiFn>("ovVoronoi");
    if (!voronoi) {
        HideProgress();
        DeleteFileIfExists(tin);
        SetModalResult(forms::mrCancel);
        return;
    }
    ShowProgress("Creating Voronoi Diagram");
    const RegionStyle style = Style;
    // PreparedSource goes along because the engine takes the columns of the regions from it. Where
    // PickStep passes the table and row of the picked region, this call names none and the
    // distance sets the band.
    RunLibraryCall([&] {
        return voronoi(tin.c_str(), output.c_str(), PreparedSource.c_str(), 0, distance, 0, 0,
                       Smoothness(), &style, "", 0, &ovUpdateProgress);
    });
    HideProgress();
    // Deleted before the result is looked at, so the triangles go after success and failure alike;
    // another try makes them again from the point file.
    DeleteFileIfExists(tin);
    if (Desk().LastResultCode != 0) {
        // The point file stays for another try; a table written in part goes.
        DeleteTableFiles(output);
        // When ShowApiError returns false the wizard stays open, and with PointFileName and
        // CachedTable untouched Finish can be pressed again at once.
        if (ShowApiError())
            SetModalResult(forms::mrCancel);
        return;
    }
    // The points have served their purpose. A temporary copy of the table is kept until the
    // destructor runs.
    DeleteFileIfExists(PointFileName);
    PointFileName.clear();
    CachedTable.clear();
    SetModalResult(forms::mrOk);
    OpenGridResult(output);
}

} // namespace ovdesk

// Runs the wizard modally, one at a time. It is made on the heap and held by the desk's slot,
// because a wizard waiting for a map pick has to outlive this call.
extern "C" OVDESK_API void callVoronoi(void) {
    using namespace ovdesk;
    RunToolExport("Voronoi", [] {
        auto &slot = Desk().PickWizards[int(PickWizard::Voronoi)];
        // An earlier wizard may still sit here, waiting for its pick or hidden after a failed
        // PickStep. It is freed before the new one takes the slot.
        slot.Free();
        Desk().PickFlags[int(PickWizard::Voronoi)] = false;
        // Declared before the wizard is made, so its destructor runs on every way out of the
        // lambda: after the modal loop, on the early return without tables, and on an exception.
        struct Release {
            ~Release() { ReleaseWizardAfterModal(PickWizard::Voronoi); }
        } release;
        auto *wizard = new TVoronoiWizard(nullptr);
        slot.Set(wizard);
        if (wizard->ListTables() == 0) {
            ShowInfo(Tr("There are no valid open tables."));
            return;
        }
        // FormShow proposes the output name from item 0, so the same item is selected here.
        wizard->TableList->SetItemIndex(0);
        wizard->ShowModal();
    });
}
