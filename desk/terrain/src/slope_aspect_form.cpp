/*
 * Drives the slope and aspect dialog from the choice of a grid to the opened results. Showing the
 * dialog fills the grid list and proposes descriptions and file names, and OK checks those
 * entries, writes the requested grids in one library call and opens them. A bit mask, 1 for slope
 * and 2 for aspect, steers the name checks, the library call, the removal of files after a failure
 * and the opening. The outcome of the call is read from Desk().LastResultCode, so it must be
 * examined before anything else runs through the library.
 */
#include "slope_aspect_form.h"

#include "desk_state.h"
#include "dialog_openers.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovwin/files.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kHelpContext = 33000;
constexpr int kNameCapacity = 260;
// The spatial library's refusal of z units that are not a length (its extended value is the
// unit code). Its own text also speaks of view points, which this tool has none of.
constexpr uint32_t kUnitsNotALength = 0x178;

// What the user is told when the grid's z units are no length: which units the grid has, and
// what slope and aspect need.
std::string NotALengthText(const GridHeader *grid) {
    // The grid's own unit text is preferred, and the name for the unit code is looked up only when
    // that text is null or empty. Without a grid or its numeric info the brackets in the message
    // stay empty.
    std::string units;
    if (grid && grid->numericInfo) {
        const NumericGridInfo &info = *grid->numericInfo;
        if (info.zUnitsText)
            units = info.zUnitsText;
        if (units.empty())
            UnitNameFromCode(info.zUnitsCode, units);
    }
    return Tr("The grid's z units (") + units +
           Tr(") are not a length unit. Slope and aspect need a grid whose z units are a "
              "length unit, such as Meters or Feet.");
}

// A label and its edit in a row of a group.
forms::TEdit *LabelledEdit(QWidget *group, forms::TLabel *&label, const char *labelName,
                           const char *caption, const char *editName, int y, int width) {
    // One call supplies two members: the label comes back through the reference and the edit as
    // the result. The focus link lets the & letter in the caption lead to the edit.
    label = new forms::TLabel(group, labelName, caption);
    label->setGeometry(10, y + 3, 84, 16);
    auto *edit = new forms::TEdit(group, editName);
    edit->setGeometry(96, y, width, 22);
    edit->SetMaxLength(kNameCapacity);
    label->SetFocusControl(edit);
    return edit;
}

// The tool's names beside the grid's table: "<dir>/<name>_Slope.tab" for "<dir>/<name>.tab"; a
// path without a four-character extension gets the suffix (and the aspect grid's own spelling)
// appended whole.
void ProposedNames(const std::string &tab, std::string *slope, std::string *aspect) {
    // Only the place of the dot is tested, not the letters after it: "D:/a/dem.tab" gives
    // "D:/a/dem_Slope.tab", and so would "D:/a/dem.grd". The size test comes first because size()
    // - 4 would wrap around for a shorter path.
    if (tab.size() >= 4 && tab[tab.size() - 4] == '.') {
        const std::string base = tab.substr(0, tab.size() - 4);
        *slope = base + "_Slope.tab";
        *aspect = base + "_Aspect.tab";
    } else {
        *slope = tab + "_Slope.tab";
        *aspect = tab + "_Apspect.tab";
    }
}

} // namespace

TSlopeandAspect::TSlopeandAspect(QWidget *owner) : TForm(owner, "SlopeandAspect") {
    SetCaption("Slope and Aspect");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(kHelpContext);
    SetClientSize(424, 392);

    Label5 = new forms::TLabel(this, "Label5", "&Grid:");
    Label5->setGeometry(8, 12, 40, 16);
    ComboBox3 = new forms::TComboBox(this, "ComboBox3");
    ComboBox3->setGeometry(52, 8, 364, 22);
    Label5->SetFocusControl(ComboBox3);
    ComboBox3->OnChange = Bind(&TSlopeandAspect::ComboBox3Change);

    CheckBox2 = new forms::TCheckBox(this, "CheckBox2", "Create &slope grid");
    CheckBox2->setGeometry(8, 40, 200, 20);
    CheckBox2->SetChecked(true);
    GroupBox1 = new forms::TGroupBox(this, "GroupBox1", "Slope parameters");
    GroupBox1->setGeometry(8, 62, 408, 112);
    Edit1 = LabelledEdit(GroupBox1, Label1, "Label1", "&Description:", "Edit1", 22, 302);
    Edit5 = LabelledEdit(GroupBox1, Label3, "Label3", "&File name:", "Edit5", 52, 220);
    Button2 = new forms::TButton(GroupBox1, "Button2", "&Browse...");
    Button2->setGeometry(322, 51, 76, 25);
    Button2->OnClick = Bind(&TSlopeandAspect::Button2Click);
    CheckBox1 = new forms::TCheckBox(GroupBox1, "CheckBox1", "&Calculate as % grade");
    CheckBox1->setGeometry(10, 84, 220, 20);

    CheckBox3 = new forms::TCheckBox(this, "CheckBox3", "Create &aspect grid");
    CheckBox3->setGeometry(8, 184, 200, 20);
    CheckBox3->SetChecked(true);
    GroupBox2 = new forms::TGroupBox(this, "GroupBox2", "Aspect parameters");
    GroupBox2->setGeometry(8, 206, 408, 140);
    Edit2 = LabelledEdit(GroupBox2, Label2, "Label2", "D&escription:", "Edit2", 22, 302);
    Edit4 = LabelledEdit(GroupBox2, Label4, "Label4", "F&ile name:", "Edit4", 52, 220);
    Button1 = new forms::TButton(GroupBox2, "Button1", "B&rowse...");
    Button1->setGeometry(322, 51, 76, 25);
    Button1->OnClick = Bind(&TSlopeandAspect::Button1Click);
    RadioButton1 = new forms::TRadioButton(GroupBox2, "RadioButton1",
                                           "Calculate aspect relative to &true north");
    RadioButton1->setGeometry(10, 84, 388, 20);
    RadioButton1->SetChecked(true);
    RadioButton2 =
        new forms::TRadioButton(GroupBox2, "RadioButton2", "Calculate aspect relative to &Y-axis");
    RadioButton2->setGeometry(10, 110, 388, 20);

    // Each handler keeps its group enabled exactly while its box is checked. The groups start
    // enabled and the boxes were checked above, so the two agree without a first call.
    CheckBox2->OnClick = Bind(&TSlopeandAspect::CheckBox2Click);
    CheckBox3->OnClick = Bind(&TSlopeandAspect::CheckBox3Click);

    Button3 = new forms::TButton(this, "Button3", "OK");
    Button3->setGeometry(256, 358, 75, 25);
    Button3->SetDefault(true);
    Button3->OnClick = Bind(&TSlopeandAspect::Button3Click);
    Button4 = new forms::TButton(this, "Button4", "Cancel");
    Button4->setGeometry(341, 358, 75, 25);
    // Cancel needs no handler, since its ModalResult ends the dialog. OK sets the modal result
    // only inside Button3Click, which is how a refused entry can leave the dialog open.
    Button4->ModalResult = forms::mrCancel;
    Button4->SetCancel(true);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->Title = "Save Table As";
}

TSlopeandAspect::~TSlopeandAspect() = default;

GridHeader *TSlopeandAspect::SelectedGrid() const {
    // Each row carries the address of its grid header as an integer, which is cast back here.
    // Nothing in the dialog frees the header.
    const int i = ComboBox3->ItemIndex();
    return i < 0 ? nullptr : reinterpret_cast<GridHeader *>(ComboBox3->ItemData(i));
}

int32_t TSlopeandAspect::Outputs() const {
    // The sum works as a bit mask: bit k belongs to entry k of the edits array in Button3Click,
    // and the library receives the same number.
    return (CheckBox2->Checked() ? 1 : 0) + (CheckBox3->Checked() ? 2 : 0);
}

void TSlopeandAspect::FormShow() {
    // The order matters: the list must be filled before a row can be selected, and UpdateGrid
    // reads the selected row.
    FillGridCombo(*ComboBox3, 1);
    SelectCurrentGrid(*ComboBox3);
    UpdateGrid();
    SetCaption(QString::fromStdString(Tr("Slope and Aspect")));
    SaveDialog1->Title = QString::fromStdString(Tr("Save Table As"));
}

void TSlopeandAspect::UpdateGrid() {
    // With no grid chosen the edits keep their contents. Otherwise all four texts are replaced,
    // including what the user typed for the previous grid.
    GridHeader *grid = SelectedGrid();
    if (!grid)
        return;
    const std::string description = grid->description ? grid->description : "";
    Edit1->SetText(QString::fromStdString(Tr("Slope Grid of ") + description));
    Edit2->SetText(QString::fromStdString(Tr("Aspect Grid of ") + description));
    std::string slope, aspect;
    ProposedNames(grid->tabPath ? grid->tabPath : "", &slope, &aspect);
    Edit5->SetText(QString::fromStdString(slope));
    Edit4->SetText(QString::fromStdString(aspect));
    CheckBox1->setFocus();
}

void TSlopeandAspect::ComboBox3Change(forms::TObject *) {
    UpdateGrid();
}

void TSlopeandAspect::CheckBox2Click(forms::TObject *) {
    GroupBox1->setEnabled(CheckBox2->Checked());
}

void TSlopeandAspect::CheckBox3Click(forms::TObject *) {
    GroupBox2->setEnabled(CheckBox3->Checked());
}

void TSlopeandAspect::Button1Click(forms::TObject *) {
    // The button numbers run against the layout: Button1 belongs to the aspect group and fills
    // Edit4, while Button2 fills the slope name in Edit5.
    BrowseOutputTable(*SaveDialog1, *Edit4);
}

void TSlopeandAspect::Button2Click(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *Edit5);
}

void TSlopeandAspect::Button3Click(forms::TObject *) {
    // The shortened texts go back into the edits before any check can stop the run, so the user
    // sees the descriptions that the library will be given.
    const std::string slopeDescription = ShortenedToAnsi32(Edit1->Text().toStdString());
    const std::string aspectDescription = ShortenedToAnsi32(Edit2->Text().toStdString());
    Edit1->SetText(QString::fromStdString(slopeDescription));
    Edit2->SetText(QString::fromStdString(aspectDescription));
    const int32_t outputs = Outputs();
    if (outputs == 0) {
        ShowInfo("No output options selected");
        return;
    }
    // Each name asked for is checked in turn; a refused one goes back and the dialog stays.
    forms::TEdit *edits[2] = {Edit5, Edit4};
    // For k = 0 the mask is 1 and the slope name is checked, for k = 1 it is 2 and the aspect
    // name. With outputs at 2 the slope name is skipped and cannot block the run.
    for (int k = 0; k < 2; ++k) {
        if (!(outputs & (1 << k)))
            continue;
        std::string name = edits[k]->Text().toStdString();
        const int32_t refused = CheckOutputFileName(name, "tab");
        edits[k]->SetText(QString::fromStdString(name));
        if (refused != 0)
            return;
    }
    // Read again from the edits, so these are the names as CheckOutputFileName left them.
    const std::string slope = Edit5->Text().toStdString();
    const std::string aspect = Edit4->Text().toStdString();
    // Equal names matter only when both grids are written, because otherwise one of the names is
    // not used.
    if (outputs == 3 && slope == aspect) {
        ShowInfo(Tr("Grids must have different names."));
        return;
    }
    GridHeader *grid = SelectedGrid();
    const int32_t trueNorth = RadioButton1->Checked() ? 1 : 0;
    const int32_t percentGrade = CheckBox1->Checked() ? 1 : 0;
    ShowProgress("Creating Grid(s)");
    RunLibraryCall([&] {
        return lib::ovCalcSlopeAspectVarA(grid, slope.c_str(), aspect.c_str(),
                                          slopeDescription.c_str(), aspectDescription.c_str(),
                                          trueNorth, percentGrade, outputs, &ovUpdateProgress);
    });
    HideProgress();
    // Zero is success. After any other code the requested files are cleaned up and the dialog
    // closes with mrCancel, except after a cancelled run, when it stays open for another try.
    if (Desk().LastResultCode != 0) {
        // Whatever stands under an asked-for name is taken away; a name not asked for is left.
        auto grid = [](const std::string &tab) {
            // An empty name marks a grid that was not asked for and must stay empty, or it would
            // turn into a bare extension.
            return tab.empty() ? tab : ChangeFileExt(tab, ".grd");
        };
        const std::string slopeTab = outputs & 1 ? slope : std::string();
        const std::string aspectTab = outputs & 2 ? aspect : std::string();
        // The low 12 bits hold the code itself and the extended value sits above them, so 0x5178
        // matches as well as 0x178.
        if ((Desk().LastResultCode & 0xFFF) == kUnitsNotALength) {
            // This branch reports the failure itself and bypasses FinishLibraryCall, so it also
            // resets the code and removes the files.
            Desk().LastResultCode = 0;
            for (const std::string &file : {slopeTab, grid(slopeTab), aspectTab, grid(aspectTab)})
                if (!file.empty() && win::FileExists(file))
                    win::DeleteFile(file);
            ShowError(NotALengthText(SelectedGrid()));
            SetModalResult(forms::mrCancel);
            return;
        }
        switch (FinishLibraryCall({slopeTab, grid(slopeTab), aspectTab, grid(aspectTab)})) {
        case RunResult::Cancelled:
            return;
        default:
            SetModalResult(forms::mrCancel);
            return;
        }
    }
    // The grids are already written here, so a failure to open one is shown and the dialog still
    // ends with mrOk. If the slope grid throws, the aspect grid is not opened either.
    try {
        if (outputs & 1)
            OpenGridResult(slope);
        if (outputs & 2)
            OpenGridResult(aspect);
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
    SetModalResult(forms::mrOk);
}

void OpenSlopeAndAspect() {
    if (Desk().OpenGridList.empty())
        return;
    TSlopeandAspect dialog(nullptr);
    dialog.ShowModal();
}

namespace {
// The constant exists for its initializer: the comma expression registers the opener during static
// initialization and then yields true.
const bool registered = (RegisterDialogOpener("TSlopeandAspect", &OpenSlopeAndAspect), true);
} // namespace

} // namespace ovdesk
