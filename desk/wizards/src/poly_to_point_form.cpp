/*
 * Dialog that turns the nodes of a table's objects into a new point table. The constructor builds
 * the controls; the caller then runs ListTables and ChooseFirstTable before showing it. Choosing a
 * table proposes an output name and shows the distance units. OkClick checks the input, obtains a
 * readable source, which may be a temporary copy, runs the library, removes the copy, and opens
 * the result. The modal result set along the way decides whether the dialog stays open.
 */
#include "poly_to_point_form.h"

#include <cstdint>

#include "desk_state.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "object_tables.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

struct UnitName {
    const char *abbreviation, *name;
};
// Searched from the top by exact text, so the order is free but the abbreviations must match the
// host's spelling and case.
constexpr UnitName kUnitNames[] = {{"degree", "Degrees"},
                                   {"ch", "Chains"},
                                   {"cm", "Centimeters"},
                                   {"ft", "Feet"},
                                   {"in", "Inches"},
                                   {"km", "Kilometers"},
                                   {"li", "Links"},
                                   {"m", "Meters"},
                                   {"mi", "Miles"},
                                   {"mm", "Millimeters"},
                                   {"nm", "Nautical Miles"},
                                   {"rd", "Rods"},
                                   {"su", "U.S. Survey Feet"},
                                   {"yd", "Yards"}};

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

} // namespace

// An abbreviation not in the table, an empty one included, gives "Unavailable". Both outcomes are
// translated here, so callers show the text as it is.
std::string UnitsName(const std::string &abbreviation) {
    for (const UnitName &u : kUnitNames)
        if (abbreviation == u.abbreviation)
            return Tr(u.name);
    return Tr("Unavailable");
}

Tpoly2point::Tpoly2point(QWidget *owner) : TForm(owner, "poly2point") {
    SetCaption("Poly-to-Point");
    SetHelpContext(23000);
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(400, 300);
    auto *tableLabel = new forms::TLabel(this, "TableLabel", "&Select table:");
    tableLabel->setGeometry(8, 8, 180, 16);
    TableList = new forms::TListBox(this, "TableList");
    TableList->setGeometry(8, 26, 180, 130);
    tableLabel->SetFocusControl(TableList);
    TableList->OnClick = [this](forms::TObject *) {
        // A failure while a table is being clicked is shown and the dialog stays open, so another
        // table can be tried. The OK handler below closes the dialog instead.
        try {
            TableClick(false);
        } catch (const std::exception &failure) {
            ShowToolFailure("Poly-to-Point", failure.what());
        }
    };
    auto *kinds = new forms::TGroupBox(this, "KindsGroup", "Extract from");
    kinds->setGeometry(200, 8, 192, 110);
    PointsCheck = new forms::TCheckBox(kinds, "PointsCheck", "Include &existing points");
    PointsCheck->setGeometry(8, 18, 180, 20);
    LinesCheck = new forms::TCheckBox(kinds, "LinesCheck", "&Lines");
    LinesCheck->setGeometry(8, 40, 180, 20);
    PolylinesCheck = new forms::TCheckBox(kinds, "PolylinesCheck", "&Polylines");
    PolylinesCheck->setGeometry(8, 62, 180, 20);
    // Polylines is the one kind ticked at the start, so OK passes the object-type check without
    // further clicks.
    PolylinesCheck->SetChecked(true);
    RegionsCheck = new forms::TCheckBox(kinds, "RegionsCheck", "&Regions");
    RegionsCheck->setGeometry(8, 84, 180, 20);
    auto *spacing = new forms::TGroupBox(this, "SpacingGroup", "Distance between points");
    spacing->setGeometry(200, 122, 192, 100);
    NodesButton = new forms::TRadioButton(spacing, "NodesButton", "Use &nodes only");
    NodesButton->setGeometry(8, 18, 180, 20);
    NodesButton->SetChecked(true);
    MaximumButton = new forms::TRadioButton(spacing, "MaximumButton", "&Set maximum");
    MaximumButton->setGeometry(8, 40, 180, 20);
    // Both buttons share one handler, which reads the resulting state and not which button was
    // pressed.
    for (forms::TRadioButton *b : {NodesButton, MaximumButton})
        b->OnClick = [this](forms::TObject *) { SpacingClick(); };
    DistanceLabel = new forms::TLabel(spacing, "DistanceLabel", "&Distance:");
    DistanceLabel->setGeometry(8, 68, 60, 16);
    DoubleEdit1 = new forms::TDoubleEdit(spacing, "DoubleEdit1");
    DoubleEdit1->setGeometry(70, 66, 70, 22);
    DistanceLabel->SetFocusControl(DoubleEdit1);
    DoubleEdit1->SetMinValue(0);
    // The comparison includes the minimum, so a distance of exactly 0 is refused too, as the
    // message says.
    DoubleEdit1->SetMinCompare(forms::dMinLessThanEqualTo);
    DoubleEdit1->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Distance must be greater than 0"));
    };
    UnitsPanel = new forms::TPanel(spacing, "UnitsPanel");
    UnitsPanel->setGeometry(144, 66, 44, 22);
    auto *fileLabel = new forms::TLabel(this, "FileLabel", "&File name:");
    fileLabel->setGeometry(8, 236, 70, 16);
    FileEdit = new forms::TEdit(this, "FileEdit");
    FileEdit->setGeometry(80, 234, 230, 22);
    FileEdit->SetMaxLength(260);
    fileLabel->SetFocusControl(FileEdit);
    BrowseButton = new forms::TButton(this, "BrowseButton", "&Browse...");
    BrowseButton->setGeometry(316, 234, 76, 22);
    BrowseButton->OnClick = [this](forms::TObject *) {
        BrowseOutputTable(*SaveDialog1, *FileEdit);
    };
    OkButton = new forms::TButton(this, "OkButton", "OK");
    OkButton->setGeometry(236, 268, 75, 25);
    OkButton->OnClick = [this](forms::TObject *) {
        try {
            OkClick();
        } catch (const std::exception &failure) {
            // The exception may have left OkClick while the progress window was up, so it is
            // hidden before the failure is shown. mrCancel then replaces the mrOk that OkClick may
            // already have set.
            HideProgress();
            ShowToolFailure("Poly-to-Point", failure.what());
            SetModalResult(forms::mrCancel);
        }
    };
    CancelButton = new forms::TButton(this, "CancelButton", "Cancel");
    CancelButton->setGeometry(317, 268, 75, 25);
    CancelButton->OnClick = [this](forms::TObject *) { SetModalResult(forms::mrCancel); };
    SaveDialog1 = new forms::TSaveDialog(this);
    SaveDialog1->Title = "Save Table As";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    DoubleEdit1->SetDigits(Desk().DecimalPlaces);
    DoubleEdit1->ForceValue(1000.0);
    // Called once by hand to bring the distance controls in line with the starting choice: "Use
    // nodes only" is checked, so they begin disabled.
    SpacingClick();
}

Tpoly2point::~Tpoly2point() {
    delete SaveDialog1;
}

// Only reports whether there is anything to choose; the caller shows the message. ChooseFirstTable
// relies on a true result, since it selects row 0 without a check.
bool Tpoly2point::ListTables() {
    ListObjectTables(*TableList, "15");
    return TableList->Count() > 0;
}

void Tpoly2point::ChooseFirstTable() {
    TableList->SetItemIndex(0);
    TableClick(true);
}

// For a table Roads the proposed output is Roads_ptp.tab in the directory of the source. The name
// is set again on each choice of a table, so one typed earlier is overwritten.
void Tpoly2point::TableClick(bool byName) {
    if (TableList->ItemIndex() < 0)
        return;
    std::string table = BareName(TableList->Item(TableList->ItemIndex()).toStdString());
    std::string path = HostEvalText("TableInfo (" + table + ", 19)");
    FileEdit->SetText(Q(DirectoryPart(path) + table + "_ptp.tab"));
    std::string units = UnitsOfCoordSys(HostEvalText("TableInfo (" + table + ", 29)"));
    // Shown by name when the dialog opens; a table clicked later shows the abbreviation.
    UnitsPanel->SetCaption(Q(byName ? UnitsName(units) : units));
}

// Only the controls are switched. The distance keeps its value while disabled, and OkClick passes
// it to the library either way, with a separate flag telling whether the maximum applies.
void Tpoly2point::SpacingClick() {
    bool maximum = MaximumButton->Checked();
    DistanceLabel->setEnabled(maximum);
    DoubleEdit1->setEnabled(maximum);
}

// The decimal places are read again on showing, so a preference changed after construction takes
// effect.
void Tpoly2point::FormShow() {
    DoubleEdit1->SetDigits(Desk().DecimalPlaces);
}

// The first two refusals come before the modal result is set and leave the dialog open. From there
// on each early return closes it, unless the path sets mrNone again.
void Tpoly2point::OkClick() {
    if (!PolylinesCheck->Checked() && !RegionsCheck->Checked() && !PointsCheck->Checked() &&
        !LinesCheck->Checked()) {
        ShowInfo(Tr("Select Object Type to Extract Points From."));
        return;
    }
    if (TableList->ItemIndex() < 0) {
        ShowInfo(Tr("Please select a table"));
        return;
    }
    std::string table = BareName(TableList->Item(TableList->ItemIndex()).toStdString());
    std::string type = HostEvalText("Tableinfo (" + table + ",3)");
    SetModalResult(forms::mrOk); // the refusals below close the dialog
    if (HostEvalText("TableInfo (" + table + ",5)") == "F") {
        ShowInfo(Tr("No map objects in table."));
        return;
    }
    if (type == "3" || type == "4") {
        ShowInfo(Tr("Cannot work with View or Image Tables"));
        return;
    }
    ObjectSource source;
    // The source may now be a temporary copy. Each path from here on that returns or goes on to
    // the result has to delete it when source.temporary is set.
    if (MakeObjectTableReadable(table, type, false, "25", &source) != Readable::Ready)
        return;
    std::string output = FileEdit->Text().toStdString();
    if (CheckOutputFileName(output, "tab") != 0) {
        FileEdit->SetText(Q(output));
        // The copy is made again for the next try.
        if (source.temporary)
            DeleteTableFiles(source.path);
        // Takes back the mrOk set above, so the dialog stays open and the name can be corrected.
        SetModalResult(forms::mrNone);
        return;
    }
    // Checked options go to the library as -1 and unchecked ones as 0, the same form as the
    // maximum flag in the call.
    auto flag = [](forms::TCheckBox *check) { return check->Checked() ? -1 : 0; };
    double distance = DoubleEdit1->Value();
    // Starts at zero because the library fills it through pointers. The slots follow the call's
    // argument order, which differs from the order of the final message, so the two must be
    // matched by index.
    int32_t counts[5] = {0, 0, 0, 0, 0}; // points, regions, polylines, lines, total
    ShowProgress("Extracting Points");
    // The returned code is not used here; FinishLibraryCall below gives the outcome. The lambda
    // captures by reference, which lets the library write straight into counts.
    RunLibraryCall([&]() -> uint32_t {
        if (!lib::ovPoly2PntVarA)
            return kFailureInsideDesk;
        return lib::ovPoly2PntVarA(
            source.path.c_str(), output.c_str(), distance, MaximumButton->Checked() ? -1 : 0,
            flag(PolylinesCheck), flag(RegionsCheck), flag(PointsCheck), flag(LinesCheck),
            &counts[0], &counts[1], &counts[2], &counts[3], &counts[4], &ovUpdateProgress);
    });
    // Done before the outcome is examined, so the copy goes after a success, a cancel and a
    // failure alike.
    if (source.temporary)
        DeleteTableFiles(source.path);
    HideProgress();
    // A failed extraction leaves no table behind, not even a part of one.
    switch (FinishLibraryCall({output, ChangeFileExt(output, ".dat"), ChangeFileExt(output, ".id"),
                               ChangeFileExt(output, ".ind"), ChangeFileExt(output, ".map")})) {
    case RunResult::Succeeded:
        break;
    case RunResult::Cancelled:
        // A cancelled run returns to the open dialog with its settings kept. A failed one leaves
        // mrOk in place, so the dialog closes.
        SetModalResult(forms::mrNone);
        return;
    case RunResult::Failed:
        return;
    }
    // The points open and map as a grid result does.
    OpenGridResult(output);
    // The label is looked up for translation with its padding spaces, so changing the spaces here
    // also changes the text that is looked up.
    auto line = [](const char *label, int32_t count) { return Tr(label) + std::to_string(count); };
    ShowInfo(Tr("Objects Processed: ") + "\n" + line("Points:    ", counts[0]) + "\n" +
             line("Lines:     ", counts[3]) + "\n" + line("Polylines: ", counts[2]) + "\n" +
             line("Regions:   ", counts[1]) + "\n" + line("Total Points Created: ", counts[4]));
}

} // namespace ovdesk
