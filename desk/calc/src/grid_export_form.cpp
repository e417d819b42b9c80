/*
 * Lets the user pick an open grid, an export type and a file name, then runs the library's export
 * behind a progress window. One table drives the form: the index of the chosen radio button
 * selects the extension, the filter and the state of the null value box, and is also the type code
 * handed to the library. Choosing a grid resets the type, and choosing a type rewrites the
 * extension of the file name, so control runs from grid to type to name. OK reads the controls
 * again and checks the name before the export starts.
 */
#include "grid_export_form.h"

#include <QRadioButton>

#include "desk_state.h"
#include "dialog_openers.h"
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

constexpr int kHelpContext = 9000;
constexpr int kNameCapacity = 260;

// One export type: its item, extension, filter, whether the null value applies and whether
// a classified grid can take it. The item's index is the type code.
struct ExportType {
    // In captions a single & marks the shortcut letter, and && shows one ampersand.
    const char *caption;
    const char *extension;
    const char *filter;
    // Governs only whether the box can be edited; Button2Click passes its value for every type.
    bool nullValue;
    bool classified;
};
// The order matters: a row's position is both its radio button and the code given to ovExportGrid,
// so moving a row would export another format under its caption.
constexpr ExportType kTypes[] = {
    {"ASCII &point export (.txt)", ".txt", "ASCII Files (*.Txt)|*.txt", false, false},
    {"&DXF point file", ".dxf", "DXF Files (*.dxf)|*.dxf", false, false},
    {"DXF m&esh", ".dxf", "DXF Files (*.dxf)|*.dxf", true, false},
    {"DXF mesh (Micr&ostation)", ".dxf", "DXF Files (*.dxf)|*.dxf", true, false},
    {"&VRML (.wrl)", ".wrl", "VRML Files (*.wrl)|*.wrl", true, false},
    {"&MapInfo point table (.tab)", ".tab", "MapInfo TAB Files (*.tab)|*.tab", false, true},
    {"&Windows bitmap (.bmp && .tab)", ".bmp", "Windows Bitmaps (*.bmp)|*.bmp", false, true},
    {"&ASCII grid export (.txt)", ".txt", "ASCII Files (*.Txt)|*.txt", false, true},
    {"&TIFF (.tif)", ".tif", "TIFF Files (*.tif)|*.tif", false, true},
    {"&USGS DEM", ".DEM", "USGS DEM Files (*.dem)|*.dem", false, false},
};
constexpr int kTypeCount = int(sizeof kTypes / sizeof kTypes[0]);
constexpr int kNumericDefault = 0;
// Index of the first row a classified grid can take; the numeric default, row 0, is disabled for
// such a grid.
constexpr int kClassifiedDefault = 5;

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

} // namespace

TGridExport::TGridExport(QWidget *owner) : TForm(owner, "GridExport") {
    SetCaption("Export Grid");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(kHelpContext);
    SetClientSize(440, 300);

    Label1 = new forms::TLabel(this, "Label1", "&Grid:");
    Label1->setGeometry(8, 12, 60, 16);
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(72, 8, 360, 22);
    Label1->SetFocusControl(ComboBox1);
    ComboBox1->OnChange = Bind(&TGridExport::ComboBox1Change);

    RadioGroup1 = new forms::TRadioGroup(this, "RadioGroup1", "Export Type");
    RadioGroup1->setGeometry(8, 38, 424, 150);
    QStringList items;
    // Adding the captions in table order keeps button i matched to kTypes[i].
    for (const ExportType &type : kTypes)
        items << type.caption;
    RadioGroup1->SetItems(items);
    RadioGroup1->SetColumns(2);
    RadioGroup1->OnClick = Bind(&TGridExport::RadioGroup1Click);

    Label2 = new forms::TLabel(this, "Label2", "&Null value:");
    Label2->setGeometry(8, 201, 80, 16);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(92, 198, 120, 22);
    DoubleEdit1->AllowNegative = true;
    // With both comparisons off and negatives allowed, the null value has no range limit here.
    DoubleEdit1->SetMinCompare(forms::dMinNoCompare);
    DoubleEdit1->SetMaxCompare(forms::dMaxNoCompare);
    DoubleEdit1->SetDigits(4);
    DoubleEdit1->SetValue(-9999);
    Label2->SetFocusControl(DoubleEdit1);
    // The label and box start disabled, and RadioGroup1Click enables them for the mesh and VRML
    // rows.
    Label2->setEnabled(false);
    DoubleEdit1->setEnabled(false);

    Label3 = new forms::TLabel(this, "Label3", "&File name:");
    Label3->setGeometry(8, 233, 80, 16);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(92, 230, 256, 22);
    Edit1->SetMaxLength(kNameCapacity);
    Label3->SetFocusControl(Edit1);
    Button1 = new forms::TButton(this, "Button1", "&Browse...");
    Button1->setGeometry(356, 229, 76, 25);
    Button1->OnClick = Bind(&TGridExport::Button1Click);

    Button2 = new forms::TButton(this, "Button2", "OK");
    Button2->setGeometry(276, 266, 75, 25);
    Button2->SetDefault(true);
    Button2->OnClick = Bind(&TGridExport::Button2Click);
    Button3 = new forms::TButton(this, "Button3", "Cancel");
    Button3->setGeometry(357, 266, 75, 25);
    Button3->ModalResult = forms::mrCancel;
    Button3->SetCancel(true);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->Title = "Export Grid As";
    SaveDialog1->Options = forms::ofOverwritePrompt | forms::ofPathMustExist;

    // The list is filled first, because the current grid can only be selected among items already
    // there.
    FillGridCombo(*ComboBox1, 3);
    SelectCurrentGrid(*ComboBox1);
}

TGridExport::~TGridExport() = default;

// Each item's data holds the grid's pointer as an integer. Without a selection the result is null,
// which the callers test for.
GridHeader *TGridExport::SelectedGrid() const {
    const int i = ComboBox1->ItemIndex();
    return i < 0 ? nullptr : reinterpret_cast<GridHeader *>(ComboBox1->ItemData(i));
}

// Runs the change handler by hand so that the type, file name and null value box match the grid
// preselected in the constructor.
void TGridExport::FormShow() {
    SetCaption(Q(Tr("Export Grid")));
    SaveDialog1->Title = Q(Tr("Export Grid As"));
    ComboBox1->setFocus();
    ComboBox1Change(nullptr);
}

// Resets the form for the chosen grid. A numeric grid at "relief.tab" gets type 0 and the name
// "relief.txt"; a classified one starts at type 5 with the unsuitable buttons disabled. Any name
// typed before is replaced.
void TGridExport::ComboBox1Change(forms::TObject *) {
    GridHeader *grid = SelectedGrid();
    if (!grid)
        return;
    const bool classified = grid->gridType == OV_GRID_CLASSIFIED;
    for (int i = 0; i < kTypeCount; ++i)
        RadioGroup1->Button(i)->setEnabled(!classified || kTypes[i].classified);
    const int chosen = classified ? kClassifiedDefault : kNumericDefault;
    RadioGroup1->SetItemIndex(chosen);
    Edit1->SetText(Q(ChangeFileExt(grid->path ? grid->path : "", kTypes[chosen].extension)));
    // Called directly so that extension_, the dialog filter and the null value box follow the type
    // just set.
    RadioGroup1Click(nullptr);
}

// Carries the chosen row into the other controls. Going from a DXF type to VRML turns "relief.dxf"
// into "relief.wrl", while an empty name stays empty.
void TGridExport::RadioGroup1Click(forms::TObject *) {
    const int i = RadioGroup1->ItemIndex();
    if (i < 0 || i >= kTypeCount)
        return;
    extension_ = kTypes[i].extension;
    SaveDialog1->Filter = kTypes[i].filter;
    const std::string name = Edit1->Text().toStdString();
    if (!name.empty())
        Edit1->SetText(Q(ChangeFileExt(name, extension_)));
    Label2->setEnabled(kTypes[i].nullValue);
    DoubleEdit1->setEnabled(kTypes[i].nullValue);
}

void TGridExport::Button1Click(forms::TObject *) {
    const std::string current = Edit1->Text().toStdString();
    const std::string dir = DirectoryPart(current);
    // Starts in the directory of the typed name if it exists, otherwise in the last one used.
    SaveDialog1->InitialDir =
        Q(!dir.empty() && win::DirectoryExists(dir) ? dir : Desk().LastDirectory);
    SaveDialog1->FileName = Q(FilePart(current));
    if (!SaveDialog1->Execute())
        return;
    const std::string chosen = SaveDialog1->FileName.toStdString();
    // The type decides the extension, so one typed in the dialog is replaced by that of the chosen
    // row.
    Edit1->SetText(Q(ChangeFileExt(chosen, extension_)));
    Desk().LastDirectory = DirectoryPart(chosen);
}

void TGridExport::Button2Click(forms::TObject *) {
    GridHeader *grid = SelectedGrid();
    const int type = RadioGroup1->ItemIndex();
    if (!grid || type < 0 || type >= kTypeCount)
        return;
    extension_ = kTypes[type].extension;
    std::string output = Edit1->Text().toStdString();
    const int32_t refused = CheckOutputFileName(output, extension_);
    // Written back before the result is tested, so the box shows the name as the check left it
    // even when it is refused.
    Edit1->SetText(Q(output));
    if (refused != 0)
        return;
    const double nullValue = DoubleEdit1->Value();
    ShowProgress("Exporting Grid");
    RunLibraryCall([&] {
        return lib::ovExportGrid(grid, type, output.c_str(), nullValue, &ovUpdateProgress);
    });
    // The progress window is closed before the result of the call is dealt with.
    HideProgress();
    // A cancelled export sets no modal result, so the dialog stays open with its entries for
    // another try.
    if (FinishLibraryCall({output}) == RunResult::Cancelled)
        return;
    SetModalResult(forms::mrOk);
}

// With no grid open there is nothing to export, and the dialog is not built.
void OpenGridExport() {
    if (Desk().OpenGridList.empty())
        return;
    TGridExport dialog(nullptr);
    dialog.ShowModal();
}

namespace {
// The comma expression registers the opener during static initialisation and yields true, so the
// constant exists only for that side effect.
const bool registered = (RegisterDialogOpener("TGridExport", &OpenGridExport), true);
} // namespace

} // namespace ovdesk
