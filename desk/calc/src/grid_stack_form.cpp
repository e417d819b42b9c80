/*
 * Builds the common dialog frame and drives its life cycle, leaving the analysis itself to the
 * derived form. RunGridStackExport makes the form, lets ListGrids fill and tick the list, and
 * shows it modally only if that succeeded. OK then runs the derived RunAnalysis, which has the
 * ticked grids, their united extent, the checked output name and the progress-wrapped library call
 * to draw on. The list's item data carries the GridHeader pointers that link these steps, so
 * ListGrids must run before any of them.
 */
#include "grid_stack_form.h"

#include <algorithm>

#include "desk_state.h"
#include "host_bridge.h"
#include "messages.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kWidth = 420;
constexpr int kListHeight = 150;
constexpr int kButtonRow = 36;
constexpr int kNameCapacity = 260;

} // namespace

TGridStackForm::TGridStackForm(QWidget *owner, const QString &name, const QString &caption,
                               int height, bool withOutput, const std::string &defaultTable)
    : TForm(owner, name), defaultTable_(defaultTable) {
    SetCaption(caption);
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    // The size must be set before the output row is placed, because OutputTop works from the
    // current height.
    SetClientSize(kWidth, height);

    Label1 = new forms::TLabel(this, "Label1", "&Grids:");
    Label1->setGeometry(8, 8, 120, 16);
    CheckNListBox1 = new forms::TCheckNListBox(this, "CheckNListBox1");
    CheckNListBox1->SetNumChecks(1);
    CheckNListBox1->setGeometry(8, 26, kWidth - 16, kListHeight);
    Label1->SetFocusControl(CheckNListBox1);
    parametersTop_ = 26 + kListHeight + 10;

    if (withOutput) {
        // For a height of 300 the row starts at 300 - 36 - 32 = 232, just above the buttons.
        const int y = OutputTop();
        FileLabel = new forms::TLabel(this, "FileLabel", "File &name:");
        FileLabel->setGeometry(8, y + 3, 70, 16);
        FileEdit = new forms::TEdit(this, "FileEdit");
        FileEdit->setGeometry(80, y, kWidth - 80 - 96, 22);
        FileEdit->SetMaxLength(kNameCapacity);
        FileLabel->SetFocusControl(FileEdit);
        BrowseButton = new forms::TButton(this, "BrowseButton", "Bro&wse...");
        BrowseButton->setGeometry(kWidth - 88, y - 1, 80, 25);
        BrowseButton->OnClick = Bind(&TGridStackForm::BrowseButtonClick);
        SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
        SaveDialog1->DefaultExt = "tab";
        SaveDialog1->Filter = "MapInfo Tables|*.tab";
        SaveDialog1->Title = "Save Table As";
    }

    OkButton = new forms::TButton(this, "OkButton", "OK");
    OkButton->setGeometry(kWidth - 170, height - kButtonRow + 5, 75, 25);
    OkButton->SetDefault(true);
    // Unlike Cancel, OK gets no ModalResult of its own, since the analysis decides whether the
    // dialog closes.
    OkButton->OnClick = Bind(&TGridStackForm::OkButtonClick);
    CancelButton = new forms::TButton(this, "CancelButton", "Cancel");
    CancelButton->setGeometry(kWidth - 85, height - kButtonRow + 5, 75, 25);
    CancelButton->ModalResult = forms::mrCancel;
    CancelButton->SetCancel(true);
}

TGridStackForm::~TGridStackForm() = default;

int TGridStackForm::OutputTop() const {
    return height() - kButtonRow - 32;
}

bool TGridStackForm::ListGrids() {
    FillGridCombo(*CheckNListBox1, 1);
    const int n = CheckNListBox1->Count();
    for (int i = 0; i < n; ++i)
        CheckNListBox1->SetChecked(i, 1, true);
    if (n == 0)
        return false;
    CheckNListBox1->SetItemIndex(0);
    // FileEdit stays null in a dialog built without the output row, so no name is proposed there.
    if (FileEdit) {
        auto *first = reinterpret_cast<GridHeader *>(CheckNListBox1->ItemData(0));
        std::string folder = DirectoryPart(first && first->path ? first->path : "");
        // An empty folder gets no slash, which would turn the bare default name into a path at the
        // root.
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        FileEdit->SetText(QString::fromStdString(folder + defaultTable_));
    }
    if (SaveDialog1)
        SaveDialog1->Title = QString::fromStdString(Tr("Save Table As"));
    return true;
}

// Needs a dialog built with the output row, as FileEdit is used without a null test.
bool TGridStackForm::CheckedOutput(std::string *name) {
    *name = FileEdit->Text().toStdString();
    const int32_t refused = CheckOutputFileName(*name, "tab");
    // The name goes back into the edit even when refused, so the user sees the text as the check
    // left it.
    FileEdit->SetText(QString::fromStdString(*name));
    return refused == 0;
}

std::vector<GridHeader *> TGridStackForm::TickedGrids() {
    std::vector<GridHeader *> grids;
    for (int i = 0; i < CheckNListBox1->Count(); ++i) {
        if (CheckNListBox1->Checked(i, 1))
            grids.push_back(reinterpret_cast<GridHeader *>(CheckNListBox1->ItemData(i)));
    }
    return grids;
}

ExtentRect TGridStackForm::UnionRect(const std::vector<GridHeader *> &grids) {
    ExtentRect rect{};
    for (size_t i = 0; i < grids.size(); ++i) {
        // The first grid seeds the rectangle; starting from the zeros would pull the origin in.
        // Grids spanning x 100 to 200 and 150 to 300 give 100 to 300, not 0 to 300. An empty list
        // gives all zeros.
        const double xmin = grids[i]->xmin, ymin = grids[i]->ymin;
        const double xmax = grids[i]->xmax, ymax = grids[i]->ymax;
        rect.xmin = i == 0 ? xmin : std::min(rect.xmin, xmin);
        rect.ymin = i == 0 ? ymin : std::min(rect.ymin, ymin);
        rect.xmax = i == 0 ? xmax : std::max(rect.xmax, xmax);
        rect.ymax = i == 0 ? ymax : std::max(rect.ymax, ymax);
    }
    return rect;
}

uint32_t TGridStackForm::RunFactorCall(const std::function<int32_t()> &call) {
    ShowProgress("Analysing Grids");
    const uint32_t result = RunLibraryCall(call);
    HideProgress();
    return result;
}

void TGridStackForm::OpenTable(const std::string &tab) {
    HostDo("Open Table " + Quote(tab));
}

void TGridStackForm::OkButtonClick(forms::TObject *) {
    // Clearing the result first keeps the dialog open unless RunAnalysis sets another one.
    SetModalResult(forms::mrNone);
    RunAnalysis();
}

void TGridStackForm::BrowseButtonClick(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *FileEdit);
}

void RunGridStackExport(const std::string &toolName,
                        const std::function<std::unique_ptr<TGridStackForm>()> &make) {
    RunToolExport(toolName, [&] {
        std::unique_ptr<TGridStackForm> dialog = make();
        if (!dialog->ListGrids()) {
            ShowInfo(Tr("No Open Numeric Grids."));
            return;
        }
        dialog->ShowModal();
    });
}

} // namespace ovdesk
