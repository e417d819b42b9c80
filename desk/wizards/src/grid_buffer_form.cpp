/*
 * Turns the objects of a chosen host table into a temporary point file and grids the distance to
 * those points, over two dialog pages. Next extracts the points and derives the proposed cell
 * size, buffer distance and display radius from their extent. Finish stamps the unit code and
 * description into that same point file and hands it to the location profiler. PointFileName and
 * PointHeader carry the first step's result to the second, so Finish depends on a Next that
 * succeeded. The extraction calls leave their outcome in Desk().LastResultCode, which is tested
 * after each of them.
 */
#include "grid_buffer_form.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "bvterra/point_file.h"
#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "library_binding.h"
#include "map_capture.h"
#include "messages.h"
#include "modelling_wizard_form.h"
#include "object_tables.h"
#include "ovdesk/ovdesk.h"
#include "ovfield/ovfield.h"
#include "point_tables.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

namespace {

// A name's position is the unit index kept in UnitIndex and given to UnitConversion and
// MetresPerUnit, so the order is fixed: metres at 2 matches the initial UnitIndex.
const char *const kUnitNames[] = {"kilometres", "miles", "metres", "feet"};

forms::TDoubleEdit *Field(forms::TTabSheet *page, const char *name, const char *caption, int top,
                          forms::TLabel **label = nullptr) {
    auto *l = new forms::TLabel(page, QString(name) + "Label", caption);
    l->setGeometry(8, top + 3, 140, 16);
    auto *edit = new forms::TDoubleEdit(page, name);
    edit->setGeometry(150, top, 110, 22);
    l->SetFocusControl(edit);
    if (label)
        *label = l;
    return edit;
}

} // namespace

// The degree test comes first, so a library code for degrees is not used. Other codes pass only
// from 0 to 254: 9 stays 9, while -1 or the 999 that FinishClick starts with gives 255. A plain
// cast would turn 999 into 231, which looks like a real code.
uint8_t BufferUnitCode(int32_t libraryCode, const std::string &units) {
    if (units == "degree")
        return 7; // Meters
    if (libraryCode < 0 || libraryCode > 254)
        return 255;
    return uint8_t(libraryCode);
}

TGridBuffer::TGridBuffer(QWidget *owner) : TForm(owner, "GridBuffer") {
    SetCaption("Grid Buffer");
    SetHelpContext(28000);
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(400, 260);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(0, 0, 400, 260);
    const char *names[] = {"TabSheet1", "TabSheet2"};
    // With the tabs hidden the user changes pages through the buttons alone, which lets NextClick
    // hold the dialog on the first page until there are points.
    for (int i = 0; i < PageCount; ++i) {
        Pages[i] = new forms::TTabSheet(PageControl1, names[i], names[i]);
        Pages[i]->SetTabVisible(false);
        Pages[i]->HelpContext = 2915;
    }

    forms::TTabSheet *p = Pages[TablePage];
    auto *tableLabel = new forms::TLabel(p, "TableLabel", "Source &table:  ");
    tableLabel->setGeometry(8, 8, 180, 16);
    TableList = new forms::TListBox(p, "TableList");
    TableList->setGeometry(8, 26, 180, 180);
    tableLabel->SetFocusControl(TableList);
    TableList->OnClick = Guarded(&TGridBuffer::TableClick);
    auto *group = new forms::TGroupBox(p, "SpacingGroup", "Distance between points");
    group->setGeometry(196, 26, 196, 110);
    NodesButton = new forms::TRadioButton(group, "NodesButton", "Use n&odes only");
    NodesButton->setGeometry(8, 18, 180, 20);
    MaximumButton = new forms::TRadioButton(group, "MaximumButton", "Use &maximum distance");
    MaximumButton->setGeometry(8, 40, 180, 20);
    // Set before the click handlers are attached, so SpacingClick cannot run while the label and
    // edit it enables do not exist yet.
    MaximumButton->SetChecked(true);
    for (forms::TRadioButton *b : {NodesButton, MaximumButton})
        b->OnClick = Guarded(&TGridBuffer::SpacingClick);
    DistanceLabel = new forms::TLabel(group, "DistanceLabel", "&Distance:");
    DistanceLabel->setGeometry(8, 72, 60, 16);
    DoubleEdit3 = new forms::TDoubleEdit(group, "DoubleEdit3");
    DoubleEdit3->setGeometry(70, 70, 70, 22);
    DistanceLabel->SetFocusControl(DoubleEdit3);
    DoubleEdit3->SetMinValue(0);
    // The compare mode names what is refused: a value less than or equal to the minimum. With a
    // minimum of 0, zero itself is refused too.
    DoubleEdit3->SetMinCompare(forms::dMinLessThanEqualTo);
    DoubleEdit3->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Distance must be greater than 0"));
    };
    DoubleEdit3->ForceValue(1000.0);
    SpacingUnits = new forms::TLabel(group, "SpacingUnits");
    SpacingUnits->setGeometry(144, 72, 48, 16);
    NextButton = PageButton(p, "NextButton", "&Next >>", 236);
    NextButton->setGeometry(236, 226, 75, 25);
    NextButton->OnClick = Guarded(&TGridBuffer::NextClick);
    CancelButton1 = PageButton(p, "CancelButton1", "Cancel", 317);
    CancelButton1->setGeometry(317, 226, 75, 25);
    CancelButton1->OnClick = [this](forms::TObject *) { SetModalResult(forms::mrCancel); };

    p = Pages[GridPage];
    DoubleEdit2 = Field(p, "DoubleEdit2", "Cell &size:", 8);
    DoubleEdit2->OnVerifyValue = [this](forms::TObject *, double, double v, bool &accept) {
        CellVerify(v, accept);
    };
    CellUnits = new forms::TLabel(p, "CellUnits");
    CellUnits->setGeometry(266, 11, 120, 16);
    DoubleEdit1 = Field(p, "DoubleEdit1", "B&uffer distance:", 36);
    DoubleEdit1->SetMinValue(0);
    DoubleEdit1->SetMinCompare(forms::dMinLessThanEqualTo);
    DoubleEdit1->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Buffer Distance must be greater than 0"));
    };
    UnitsLabel = new forms::TLabel(p, "UnitsLabel", "U&nits:");
    UnitsLabel->setGeometry(8, 67, 140, 16);
    UnitCombo = new forms::TComboBox(p, "UnitCombo");
    UnitCombo->setGeometry(150, 64, 110, 22);
    for (const char *name : kUnitNames)
        UnitCombo->AddItem(Q(Tr(name)));
    UnitCombo->OnChange = Guarded(&TGridBuffer::UnitComboChange);
    auto *descriptionLabel = new forms::TLabel(p, "DescriptionLabel", "Enter data &description: ");
    descriptionLabel->setGeometry(8, 97, 140, 16);
    DescriptionEdit = new forms::TEdit(p, "DescriptionEdit");
    DescriptionEdit->setGeometry(150, 94, 240, 22);
    DescriptionEdit->SetMaxLength(31);
    descriptionLabel->SetFocusControl(DescriptionEdit);
    auto *outputLabel = new forms::TLabel(p, "OutputLabel", "Output &grid name:  ");
    outputLabel->setGeometry(8, 127, 140, 16);
    OutputEdit = new forms::TEdit(p, "OutputEdit");
    OutputEdit->setGeometry(8, 146, 300, 22);
    OutputEdit->SetMaxLength(260);
    outputLabel->SetFocusControl(OutputEdit);
    // FinishButton is created further down. The handler reads the member when it runs, so the text
    // must not be changed before that button exists.
    OutputEdit->OnChange = [this](forms::TObject *) { FinishButton->setEnabled(true); };
    BrowseButton = new forms::TButton(p, "BrowseButton", "Bro&wse...");
    BrowseButton->setGeometry(314, 146, 78, 22);
    BrowseButton->OnClick = [this](forms::TObject *) {
        BrowseOutputTable(*SaveDialog1, *OutputEdit);
    };
    BackButton = PageButton(p, "BackButton", "<< &Back", 155);
    BackButton->setGeometry(155, 226, 75, 25);
    BackButton->OnClick = [this](forms::TObject *) {
        PageControl1->SetActivePageIndex(TablePage);
        TableList->setFocus();
    };
    FinishButton = PageButton(p, "FinishButton", "&Finish", 236);
    FinishButton->setGeometry(236, 226, 75, 25);
    FinishButton->setEnabled(false);
    FinishButton->OnClick = Guarded(&TGridBuffer::FinishClick);
    CancelButton2 = PageButton(p, "CancelButton2", "Cancel", 317);
    CancelButton2->setGeometry(317, 226, 75, 25);
    CancelButton2->OnClick = [this](forms::TObject *) { SetModalResult(forms::mrCancel); };
    SaveDialog1 = new forms::TSaveDialog(this);
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
}

TGridBuffer::~TGridBuffer() {
    // The points live while the dialog is open, for a second Finish.
    DeleteIfExists(PointFileName);
    delete SaveDialog1;
}

int TGridBuffer::ActivePageIndex() const {
    return PageControl1->ActivePageIndex();
}

// Wraps a member handler so that a std::exception ends in a message and does not leave the event.
// The progress window is hidden first, because the throw may have skipped the handler's own
// HideProgress.
forms::TNotifyEvent TGridBuffer::Guarded(void (TGridBuffer::*handler)()) {
    return [this, handler](forms::TObject *) {
        try {
            (this->*handler)();
        } catch (const std::exception &failure) {
            HideProgress();
            ShowToolFailure("Grid Buffer", failure.what());
        }
    };
}

bool TGridBuffer::ListTables() {
    ListObjectTables(*TableList, "12");
    return TableList->Count() > 0;
}

// Calls TableClick directly and not through Guarded, so an exception from the host goes on to the
// caller.
void TGridBuffer::ChooseFirstTable() {
    TableList->SetItemIndex(0);
    TableClick();
}

// Selecting a table also fixes units_, which FinishClick later turns into the z-unit code, and
// replaces the output name with one built from the table's name.
void TGridBuffer::TableClick() {
    if (TableList->ItemIndex() < 0)
        return;
    std::string table = BareName(Str(TableList->Item(TableList->ItemIndex())));
    coordSys_ = HostEvalText("TableInfo (" + table + ", 29)");
    OutputEdit->SetText(Q(Desk().LastDirectory + table + "_GridBuffer.tab"));
    units_ = UnitsOfCoordSys(coordSys_);
    SpacingUnits->SetCaption(Q(units_));
    if (units_ == "degree") {
        // The upper limit is off while the value and the maximum change, then on again: in degrees
        // 360 passes and anything above it is refused.
        DoubleEdit3->SetMaxCompare(forms::dMaxNoCompare);
        DoubleEdit3->SetValue(1);
        DoubleEdit3->SetMaxValue(360);
        DoubleEdit3->SetMaxCompare(forms::dMaxMoreThan);
        DoubleEdit3->OnMaxVoid = nullptr; // refused without a message
    } else {
        // Lifts the limit of 360 that a degree table clicked earlier may have left, which would
        // refuse ordinary distances in metres or feet.
        DoubleEdit3->SetMaxCompare(forms::dMaxNoCompare);
    }
}

void TGridBuffer::SpacingClick() {
    bool maximum = MaximumButton->Checked();
    for (QWidget *w : std::initializer_list<QWidget *>{DistanceLabel, DoubleEdit3, SpacingUnits})
        w->setEnabled(maximum);
}

void TGridBuffer::FormShow() {
    try {
        SetCaption("Grid Buffer");
        SaveDialog1->Title = "Save Table As";
        for (forms::TDoubleEdit *edit : {DoubleEdit1, DoubleEdit2, DoubleEdit3})
            edit->SetDigits(Desk().DecimalPlaces);
        PageControl1->SetActivePageIndex(TablePage);
        TableList->setFocus();
        // No table has an empty name and no mode is -1, so the first Next after the dialog is
        // shown extracts points.
        lastTable_.clear();
        lastMode_ = -1;
        lastSpacing_ = -1.0;
    } catch (const std::exception &failure) {
        ShowToolFailure("Grid Buffer", failure.what());
    }
}

void TGridBuffer::NextClick() {
    if (TableList->ItemIndex() < 0) {
        ShowInfo(Tr("Please select a table"));
        return;
    }
    std::string table = Str(TableList->Item(TableList->ItemIndex()));
    int mode = NodesButton->Checked() ? 0 : 1;
    double spacing = DoubleEdit3->Value();
    // Going Back and then Next with the same table, mode and spacing keeps the point file and
    // whatever was entered on the second page, as ExtractPoints would reset the cell size and
    // buffer distance.
    if (table == lastTable_ && mode == lastMode_ && spacing == lastSpacing_) {
        PageControl1->SetActivePageIndex(GridPage);
        DoubleEdit2->setFocus();
        return;
    }
    lastTable_ = table, lastMode_ = mode, lastSpacing_ = spacing;
    if (!ExtractPoints(table)) {
        // The choice was remembered before the attempt. Mode -1 equals neither 0 nor 1, so
        // pressing Next again with the same choice retries and does not move on without points.
        lastMode_ = -1;
        return;
    }
    PageControl1->SetActivePageIndex(GridPage);
    DoubleEdit2->setFocus();
}

// Works in two library steps: objects into a temporary points table, then that table into a point
// file. The head of the point file then supplies the extent, units and coordinate system from
// which the second page's limits and proposals are set.
bool TGridBuffer::ExtractPoints(const std::string &tableName) {
    std::string table = BareName(tableName);
    OutputEdit->SetText(Q(Desk().LastDirectory + table + "_GridBuffer.tab"));
    std::string type = HostEvalText("Tableinfo (" + table + ",3)");
    ObjectSource source;
    if (MakeObjectTableReadable(table, type, true, "2", &source) != Readable::Ready)
        return false;
    // The points table is a native table of the host's temporary names.
    std::string reserved = HostEvalText("TempFileName$(\"\")");
    // Only the extension differs, so a reserved name x1.tmp gives the table x1.tab. Both the
    // reserved file and the table's files need deleting on each return below.
    std::string points = ChangeFileExt(reserved, ".tab");
    double spacing = DoubleEdit3->Value();
    // The mode goes to the library as a flag: -1 for nodes at most the spacing apart, 0 for the
    // existing nodes only.
    int32_t maximum = MaximumButton->Checked() ? -1 : 0;
    int32_t counts[5] = {0, 0, 0, 0, 0};
    ShowProgress("Extracting Points");
    RunLibraryCall([&]() -> uint32_t {
        // A library entry that is not bound becomes a failure code, so it takes the same clean-up
        // and message path as a call that failed.
        if (!lib::ovPoly2PntVarA)
            return kFailureInsideDesk;
        return lib::ovPoly2PntVarA(source.path.c_str(), points.c_str(), spacing, maximum, -1, -1,
                                   -1, -1, &counts[0], &counts[1], &counts[2], &counts[3],
                                   &counts[4], &ovUpdateProgress);
    });
    ++Extractions;
    // The readable copy is removed before the result is tested, so a failed or cancelled
    // extraction does not leave it behind.
    if (source.temporary)
        DeleteTableFiles(source.path);
    if (Desk().LastResultCode != 0) {
        HideProgress();
        DeleteTableFiles(points);
        DeleteIfExists(reserved);
        ShowApiError();
        return false;
    }

    // The previous point file is given up only after the new objects have been extracted. Clearing
    // the name keeps the destructor from working with a file that is already gone.
    DeleteIfExists(PointFileName);
    PointFileName.clear();
    std::string pointFile;
    if (!MakeTempFileName(pointFile)) {
        HideProgress();
        DeleteTableFiles(points);
        DeleteIfExists(reserved);
        ShowInfo(Tr("Unable to read point"));
        return false;
    }
    // The progress window of the first step is still open; it starts again from zero with a new
    // text for the second.
    ovUpdateProgress(0);
    ovUpdateProgressText(Tr("Reading Points").c_str());
    // The buffer is zeroed and at most 260 of its 261 characters are filled, so the name stays
    // terminated even where strncpy adds no terminator.
    char name[261] = {};
    std::strncpy(name, pointFile.c_str(), 260);
    RunLibraryCall([&]() -> uint32_t {
        if (!lib::ovGetMappableTable3dPoints)
            return kFailureInsideDesk;
        return lib::ovGetMappableTable3dPoints(points.c_str(), name, 0, 0, "Grid Buffer",
                                               "Distance", 65, &ovUpdateProgress);
    });
    HideProgress();
    DeleteTableFiles(points);
    DeleteIfExists(reserved);
    // From here the member owns the file. A failed library call deletes it at once; a file whose
    // head cannot be read stays until the next extraction or the destructor.
    PointFileName = pointFile;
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
    CellUnits->SetCaption(Q(PointHeader.units));
    const PointFileHead &h = PointHeader;
    D = h.Diagonal();
    LatLong = IsLatLongCoordSys(h.coordSys);
    // Proposes about 100 cells along each side of a square extent: 1000 by 1000 has a diagonal of
    // 1414.2, and 1414.2 / 200 * 1.4142 is 10.
    double cell = D / 200 * 1.4142;
    // The limit of an earlier table is lifted until the new diagonal replaces it. A cell size
    // equal to the diagonal is refused as well.
    DoubleEdit2->SetMaxCompare(forms::dMaxNoCompare);
    DoubleEdit2->SetMinValue(0);
    DoubleEdit2->SetMinCompare(forms::dMinLessThanEqualTo);
    DoubleEdit2->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Cell Size must be greater than 0"));
    };
    DoubleEdit2->SetMaxValue(D);
    DoubleEdit2->SetMaxCompare(forms::dMaxMoreThanEqualTo);
    DoubleEdit2->OnMaxVoid = [d = D](forms::TObject *) {
        ShowInfo(Tr("Cell size must be less than ") + NumberText(d));
    };
    DoubleEdit2->ForceValue(cell);
    ExclusionRadius = 0;
    UnitIndex = kMetresUnit;
    // Longitude/latitude points keep the cell size in coordinate units but measure distances in
    // metres, so the buffer starts from the diagonal in metres and the combo goes back to metres
    // to match.
    if (LatLong) {
        Dm = DiagonalMetres(h);
        UnitCombo->setVisible(true);
        UnitCombo->SetItemIndex(kMetresUnit);
        UnitsLabel->SetCaption("U&nits:");
        UnitsLabel->SetFocusControl(UnitCombo);
        // About 0.6 of the diagonal: with Dm at 1000 the display radius is 599.9 and the proposed
        // buffer 1599.9. The radius stays in metres when the user picks another unit; only the
        // buffer field is converted.
        DisplayRadius = Dm / 1.667;
        DoubleEdit1->SetValue(Dm + DisplayRadius);
    } else {
        Dm = D;
        // Other systems use the table's own units for the buffer. The combo is hidden, the label
        // shows the unit name, and FinishClick passes the value on unconverted.
        UnitCombo->setVisible(false);
        UnitsLabel->SetCaption(Q(h.units));
        UnitsLabel->SetFocusControl(nullptr);
        DisplayRadius = D / 1.667;
        DoubleEdit1->SetValue(D + DisplayRadius);
    }
    PointCount = h.count;
    return true;
}

void TGridBuffer::CellVerify(double newValue, bool &accept) {
    const PointFileHead &h = PointHeader;
    // Whole cells along one side: an extent of 1000 with a cell of 300 gives 3. A zero or tiny
    // cell gives an infinite or enormous quotient, which becomes 33000 so that the comparisons
    // work on an ordinary number.
    auto cells = [newValue](double extent) {
        double n = std::trunc(extent / newValue);
        return std::isfinite(n) && n <= 1e12 ? n : 33000.0;
    };
    double cols = cells(h.Width()), rows = cells(h.Height());
    if (cols > kMaxGridSide || rows > kMaxGridSide) {
        accept = false;
        // The longer side reaches the cell limit first, so it alone decides the smallest size
        // named in the message.
        ShowInfo(Tr("Cell Size must be greater than ") +
                 NumberText(std::max(h.Width(), h.Height()) / double(kMaxGridSide)));
    } else if (cols == 1 || rows == 1) {
        accept = false;
        ShowInfo(Tr("Cell Size must be less than ") + NumberText(std::min(h.Width(), h.Height())));
    }
}

void TGridBuffer::UnitComboChange() {
    int unit = UnitCombo->ItemIndex();
    if (unit < 0 || unit == UnitIndex)
        return;
    // Keeps the distance and changes only its number: 1500 metres becomes 1.5 on a change to
    // kilometres. UnitIndex is the unit converted from, so it must be updated after this line.
    DoubleEdit1->ForceValue(DoubleEdit1->Value() * UnitConversion(UnitIndex, unit));
    UnitIndex = unit;
}

// Reads the fixed-size header, changes two fields and writes it back in place, leaving the points
// behind it untouched. An empty description keeps the text the file already has.
bool TGridBuffer::RewriteHeader(uint8_t unitCode, const std::string &description) {
    std::fstream file(PointFileName, std::ios::in | std::ios::out | std::ios::binary);
    PointFileHeader header;
    if (!file || !file.read(reinterpret_cast<char *>(&header), sizeof header))
        return false;
    header.zUnitCode = unitCode;
    if (!description.empty()) {
        // Clearing the whole field first removes the rest of a longer earlier text, and copying at
        // most one byte less than its size keeps a terminating zero.
        std::memset(header.description, 0, sizeof header.description);
        std::memcpy(header.description, description.data(),
                    std::min(description.size(), sizeof header.description - 1));
    }
    // The read left the position behind the header. The seek returns to the start, and a file
    // stream needs one between reading and writing.
    file.seekp(0);
    return bool(file.write(reinterpret_cast<const char *>(&header), sizeof header));
}

void TGridBuffer::FinishClick() {
    std::string output = Str(OutputEdit->Text());
    if (CheckOutputFileName(output, "tab") != 0) {
        OutputEdit->SetText(Q(output));
        return;
    }
    double cell = DoubleEdit2->Value();
    double buffer = DoubleEdit1->Value();
    // Only here can the user pick a unit, and the engine takes metres: 5 kilometres goes in as
    // 5000. The cell size is not converted.
    if (LatLong)
        buffer *= MetresPerUnit(UnitIndex);
    QString description = CutToDescription(DescriptionEdit->Text());
    ShowProgress("Creating Grid");
    EngineLibrary engine("ovfield.dll");
    auto run = engine.Bind<ovLocationProfilerFn>("ovLocationProfiler");
    if (!run) {
        HideProgress();
        SetModalResult(forms::mrCancel);
        return;
    }
    // 999 lies outside the codes BufferUnitCode accepts, so when the lookup is not bound the file
    // is marked with 255, unless the units are degrees.
    int32_t code = 999;
    if (lib::ovGetUnitsNumFromCoordSys)
        lib::ovGetUnitsNumFromCoordSys(PointHeader.coordSys.c_str(), &code);
    // Has to happen before the run, because the profiler is given this file by name and receives
    // neither the unit code nor the description as an argument.
    if (!RewriteHeader(BufferUnitCode(code, units_), Str(description))) {
        HideProgress();
        ShowInfo(Tr("Unable to read point"));
        SetModalResult(forms::mrCancel);
        return;
    }
    RunLibraryCall([&] {
        // The exclusion radius is the 0 set by ExtractPoints, and the two number triples equal
        // kNoDecay and kNoExclusion, so distance neither weakens nor excludes a point.
        return run(PointFileName.c_str(), output.c_str(), cell, buffer, DisplayRadius, 1, 1,
                   ExclusionRadius, 1, 0.99999, 0.01, -200000, 0.01, 0.01, 99, &ovUpdateProgress);
    });
    HideProgress();
    // A cancelled run leaves the dialog open with its point file, so Finish can be pressed again
    // with other settings. Success and failure both close it. The modal result is set before the
    // grid is opened, so the dialog closes even if opening throws.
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

} // namespace ovdesk
