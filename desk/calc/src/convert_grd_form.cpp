/*
 * Converts grids chosen in a folder tree and file list. At OK the number of selected files picks
 * the path: ConvertOne takes the edited output name, ConvertSelection asks for a target folder and
 * loops over the files. Both check the output name first and then go through RunConversion, whose
 * outcome they read from Desk().LastResultCode, not from its return value. They also open and
 * close the progress window themselves, so each way out after ShowProgress has to pass
 * HideProgress.
 */
#include "convert_grd_form.h"

#include "bvterra/bvterra.h"
#include "desk_state.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovwin/files.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kNameCapacity = 260;
// ovgate's code for an entry that cannot be found.
constexpr uint32_t kMissingEntry = 381;

using UpdateGridFn = decltype(&::ovUpdateGrid);

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

// One conversion through the loaded spatial library's entry, its result in LastResultCode.
uint32_t RunConversion(const std::string &input, const std::string &output, uint8_t choice) {
    auto convert = reinterpret_cast<UpdateGridFn>(TerraEntry("ovUpdateGrid"));
    // An entry that cannot be found is recorded in LastResultCode like a failed conversion, so the
    // callers need no separate test for it.
    if (!convert) {
        Desk().LastResultCode = kMissingEntry;
        return kMissingEntry;
    }
    return RunLibraryCall(
        [&] { return convert(input.c_str(), output.c_str(), choice, &ovUpdateProgress); });
}

} // namespace

// "dem.grd" has a "." fourth from the end and gives "dem_ov2.Tab"; "dem.grid" has a "g" there, so
// it stays whole and gives "dem.grid_ov2.Tab". The n >= 4 test comes first because n is unsigned
// and n - 4 would wrap for a shorter name.
std::string ConvertedName(const std::string &fileName) {
    const size_t n = fileName.size();
    const std::string stem =
        n >= 4 && fileName[n - 4] == '.' ? fileName.substr(0, n - 4) : fileName;
    return stem + "_ov2.Tab";
}

// An empty folder would give "/name", a path at the root, so both PTShellList1Click and
// Button2Click return before using one.
std::string InFolder(const std::string &folder, const std::string &name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

TConvertGRD::TConvertGRD(QWidget *owner) : TForm(owner, "ConvertGRD") {
    SetCaption("Convert Grid to Version 2.0");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(520, 360);

    PTShellTree1 = new forms::TPTShellTree(this, "PTShellTree1");
    PTShellTree1->setGeometry(8, 8, 248, 250);
    PTShellList1 = new forms::TPTShellList(this, "PTShellList1");
    PTShellList1->setGeometry(264, 8, 248, 250);
    PTShellList1->SetFilter("*.grd;");
    PTShellList1->SetMultiSelect(true);
    PTShellList1->SetShellTree(PTShellTree1);
    PTShellList1->OnClick = Bind(&TConvertGRD::PTShellList1Click);

    Label1 = new forms::TLabel(this, "Label1", "&Grid type:");
    Label1->setGeometry(8, 271, 80, 16);
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(92, 268, 164, 22);
    // The position in this list is the value handed to ovUpdateGrid, from 0 for "User Defined" to
    // 8 for the last item. Inserting or reordering items changes what the library receives;
    // translating them does not.
    for (const char *type : {"User Defined", "Meters", "Centimeters", "Millimeters", "Feet",
                             "Inches", "Yards", "Degrees", "Test Error Message"})
        ComboBox1->AddItem(Q(Tr(type)));
    Label1->SetFocusControl(ComboBox1);

    Label2 = new forms::TLabel(this, "Label2", "&File name:");
    Label2->setGeometry(8, 301, 80, 16);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(92, 298, 336, 22);
    Edit1->SetMaxLength(kNameCapacity);
    Label2->SetFocusControl(Edit1);
    Button1 = new forms::TButton(this, "Button1", "&Browse...");
    Button1->setGeometry(436, 297, 76, 25);
    Button1->OnClick = Bind(&TConvertGRD::Button1Click);

    Button2 = new forms::TButton(this, "Button2", "OK");
    Button2->setGeometry(356, 328, 75, 25);
    Button2->SetDefault(true);
    // Unlike Cancel, OK gets no ModalResult here and its handler sets none, even after a
    // successful conversion.
    Button2->OnClick = Bind(&TConvertGRD::Button2Click);
    Button3 = new forms::TButton(this, "Button3", "Cancel");
    Button3->setGeometry(437, 328, 75, 25);
    Button3->ModalResult = forms::mrCancel;
    Button3->SetCancel(true);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    FolderDialog1 = std::make_unique<forms::TFolderDialog>(this);
}

TConvertGRD::~TConvertGRD() = default;

// Texts are translated and the grid type goes back to the first item at each show, which also
// gives ItemIndex a valid start value for the byte cast at OK.
void TConvertGRD::FormShow() {
    SetCaption(Q(Tr("Convert Grid to Version 2.0")));
    SaveDialog1->Title = Q(Tr("Save Table As"));
    FolderDialog1->Title = Q(Tr("Select Output Directory"));
    ComboBox1->SetItemIndex(0);
    const std::string &last = Desk().LastDirectory;
    // A remembered folder that no longer exists is passed over, leaving the tree at its own
    // starting point.
    if (!last.empty() && win::DirectoryExists(last))
        PTShellTree1->SetSelectedPath(Q(last));
    PTShellTree1->setFocus();
}

// The name row applies to exactly one selected file. With several, it is disabled, because
// ConvertSelection derives the names itself; with none, it stays as it was. Each click on a single
// file replaces the text, including a name typed by hand.
void TConvertGRD::PTShellList1Click(forms::TObject *) {
    const QString folder = PTShellList1->Folder();
    const QStringList files = PTShellList1->SelectedFiles();
    if (folder.isEmpty() || files.isEmpty())
        return;
    const bool single = files.size() == 1;
    const QPalette::ColorRole role = single ? QPalette::Base : QPalette::Button;
    QPalette palette = Edit1->palette();
    palette.setColor(QPalette::Base, palette.color(role));
    Edit1->setPalette(palette);
    Edit1->setEnabled(single);
    Label2->setEnabled(single);
    Button1->setEnabled(single);
    if (single)
        Edit1->SetText(Q(InFolder(folder.toStdString(), ConvertedName(files[0].toStdString()))));
}

void TConvertGRD::Button1Click(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *Edit1);
}

void TConvertGRD::Button2Click(forms::TObject *) {
    const std::string folder = PTShellList1->Folder().toStdString();
    const QStringList files = PTShellList1->SelectedFiles();
    if (folder.empty() || files.isEmpty())
        return;
    // The selection is read afresh here, so the choice of path does not depend on what the last
    // list click left in the name row.
    if (files.size() == 1)
        ConvertOne(folder, files[0].toStdString());
    else
        ConvertSelection(folder, files);
}

void TConvertGRD::ConvertOne(const std::string &folder, const std::string &file) {
    std::string output = Edit1->Text().toStdString();
    const int32_t refused = CheckOutputFileName(output, "tab");
    // The name is written back before the result is tested, so the box shows the text as it stands
    // after the check, also when it was refused.
    Edit1->SetText(Q(output));
    if (refused != 0)
        return;
    const std::string input = InFolder(folder, ChangeFileExt(file, ".grd"));
    const auto choice = static_cast<uint8_t>(ComboBox1->ItemIndex());
    ShowProgress("Converting Grid ");
    RunConversion(input, output, choice);
    // The progress window goes away before either message box comes up.
    HideProgress();
    if (Desk().LastResultCode != 0)
        ShowApiError();
    else
        ShowInfo(Tr("File Converted."));
}

void TConvertGRD::ConvertSelection(const std::string &folder, const QStringList &files) {
    // The folder dialog starts in the source folder, so accepting it unchanged ends in the refusal
    // below.
    FolderDialog1->Directory = Q(folder);
    if (!FolderDialog1->Execute())
        return;
    const std::string target = FolderDialog1->Directory.toStdString();
    if (target == folder) {
        ShowInfo(Tr("You cannot convert these files in the same directory"));
        return;
    }
    const auto choice = static_cast<uint8_t>(ComboBox1->ItemIndex());
    ShowProgress("");
    // After a failure the window stays hidden for the rest of the selection.
    bool shown = true;
    for (const QString &file : files) {
        const std::string name = file.toStdString();
        const std::string input = InFolder(folder, ChangeFileExt(name, ".grd"));
        std::string output = InFolder(target, name);
        // A refused name skips this file alone; the rest of the selection still runs.
        if (CheckOutputFileName(output, "tab") != 0)
            continue;
        if (shown)
            ShowProgress(Tr("Converting Grid ") + input);
        RunConversion(input, output, choice);
        // A failure is reported with the file's path and the loop goes on, so one bad grid does
        // not end the batch.
        if (Desk().LastResultCode != 0) {
            HideProgress();
            shown = false;
            ShowInfo(Tr("Error for Grid: ") + input);
            ShowApiError();
        }
    }
    HideProgress();
    ShowInfo(Tr("Files Converted."));
}

} // namespace ovdesk

OVDESK_API void callConvertGrid(void) {
    ovdesk::RunToolExport("Convert Grid", [] {
        ovdesk::TConvertGRD dialog(nullptr);
        dialog.ShowModal();
    });
}
