// callsvariAnalysis: the semi-variogram of one numeric column of a point table, looked at in
// the variogram display without interpolating.
#include <memory>

#include "desk_state.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovwin/files.h"
#include "point_tables.h"
#include "point_wizard.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"
#include "variogram_analysis.h"
#include "variogram_display.h"

namespace ovdesk {

namespace {

void DeleteIfExists(const std::string &path) {
    // The path is empty until a run has made a point file, and the destructor passes it on in that
    // state as well.
    if (!path.empty() && win::FileExists(path))
        win::DeleteFile(path);
}

} // namespace

TpointVariogramAnalysis::TpointVariogramAnalysis(QWidget *owner)
    : TForm(owner, "pointVariogramAnalysis") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(51);
    SetCaption("Semi-Variogram Analysis");
    SetClientSize(430, 200);
    auto *tableLabel = new forms::TLabel(this, "TableLabel", "Select &table to grid:");
    tableLabel->setGeometry(8, 6, 200, 16);
    TableList = new forms::TListBox(this, "TableList");
    TableList->setGeometry(8, 24, 200, 110);
    tableLabel->SetFocusControl(TableList);
    auto *columnLabel = new forms::TLabel(this, "ColumnLabel", "Select &column:");
    columnLabel->setGeometry(222, 6, 200, 16);
    ColumnList = new forms::TListBox(this, "ColumnList");
    ColumnList->setGeometry(222, 24, 200, 110);
    columnLabel->SetFocusControl(ColumnList);
    IgnoreZeroCheck =
        new forms::TCheckBox(this, "IgnoreZeroCheck", "&Ignore records containing zero");
    IgnoreZeroCheck->setGeometry(8, 142, 250, 20);
    OkButton = new forms::TButton(this, "OkButton", "OK");
    OkButton->setGeometry(266, 168, 75, 25);
    OkButton->SetDefault(true);
    CancelButton = new forms::TButton(this, "CancelButton", "Cancel");
    CancelButton->setGeometry(347, 168, 75, 25);
    CancelButton->ModalResult = forms::mrCancel;
    CancelButton->SetCancel(true);
    TableList->OnClick = [this](forms::TObject *) { ListColumns(); };
    OkButton->OnClick = [this](forms::TObject *) {
        try {
            OkClick();
        } catch (const std::exception &failure) {
            HideProgress();
            ShowToolFailure("Variogram Analysis", failure.what());
        }
    };
    // Filled at construction and not only on showing, because RunVariogramAnalysis looks at the
    // number of tables to decide whether to show the dialog at all.
    ListTables();
}

TpointVariogramAnalysis::~TpointVariogramAnalysis() {
    // The display was given the name of the point file, so it goes before the file is deleted.
    Display.reset();
    DeleteIfExists(PointFileName);
}

void TpointVariogramAnalysis::ListTables() {
    ColumnList->Clear();
    // Without a table to offer, the column list stays empty, and OkClick then stops at its first
    // check.
    if (ListPointTables(*TableList, true))
        ListColumns();
}

void TpointVariogramAnalysis::ListColumns() {
    ListPointColumns(*TableList, *ColumnList, nullptr, nullptr);
}

void TpointVariogramAnalysis::FormShow() {
    // An interpolation wizard that waits for a hull pick is not served any more: it goes
    // with the pick rather than staying hidden until the next interpolation.
    const int interpolation = int(PickWizard::Interpolation);
    if (Desk().PickFlags[interpolation]) {
        EndMapPick(PickWizard::Interpolation);
        Desk().PickWizards[interpolation].Free();
    }
    Desk().PickFlags[interpolation] = false;
    SetCaption("Select Table and Column");
    TableList->setFocus();
    ListTables();
}

// Reads the chosen column into a point file and computes a first variogram from it. A missing
// choice or a failed read leaves the dialog open for another attempt; an unreadable header or a
// failed computation closes it as cancelled.
void TpointVariogramAnalysis::OkClick() {
    if (TableList->ItemIndex() < 0) {
        ShowInfo(Tr("Please select a table"));
        return;
    }
    if (ColumnList->ItemIndex() < 0) {
        ShowInfo(Tr("Please select a column"));
        return;
    }
    std::string tableName = TableList->Item(TableList->ItemIndex()).toStdString();
    std::string bare = BareName(tableName);
    int32_t column =
        HostEvalInt("ColumnInfo (" + bare + ", " +
                    BareName(ColumnList->Item(ColumnList->ItemIndex()).toStdString()) + ", 2)");
    std::string table = tableName;
    bool temporary = false;
    if (PrepareTableForPoints(table, 1, 1, column, temporary) != 0)
        return;
    // A temporary copy holds the value column first, so the number found in the chosen table, say
    // 5, no longer applies.
    if (temporary)
        column = 1;
    int32_t ignore = IgnoreZeroCheck->Checked() ? -1 : 0;
    ShowProgress("Reading Points");
    char name[261] = {};
    RunLibraryCall([&]() -> uint32_t {
        // The library entry is a pointer that may be unset; the failure code then takes the same
        // way through LastResultCode as an error of the call itself.
        if (!lib::ovGetMappableTable3dPoints)
            return kFailureInsideDesk;
        return lib::ovGetMappableTable3dPoints(table.c_str(), name, column, ignore, "", "", 65,
                                               &ovUpdateProgress);
    });
    HideProgress();
    // Makes sure the text ends inside the buffer before it is read as a string.
    name[260] = 0;
    // The file of an earlier OK has to go before its name is overwritten, or nothing would delete
    // it.
    DeleteIfExists(PointFileName);
    PointFileName = QString::fromUtf8(name).trimmed().toStdString();
    // The copy is cleared away before the result is checked, so a failed read leaves none of its
    // files behind.
    if (temporary) {
        for (const char *ext : {".tab", ".dat", ".id", ".ind", ".map"})
            DeleteIfExists(ChangeFileExt(table, ext));
        if (tableName == "Selection")
            HostDo("Close Table (selectionInfo(2))");
    }
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        DeleteIfExists(PointFileName);
        PointFileName.clear();
        return;
    }
    PointFileHead head;
    std::string error;
    if (!ReadPointFileHead(PointFileName, &head, &error)) {
        ShowInfo(Tr("Error reading Point file: ") + error);
        SetModalResult(forms::mrCancel);
        return;
    }
    // Made without an owner window because it is shown after this dialog has closed; the
    // unique_ptr keeps and frees it.
    Display = std::make_unique<TVariogramDisplay>(nullptr);
    Display->Button3->setVisible(false);
    Display->Button4->setVisible(false);
    Display->Button5->setVisible(true);
    Display->VariogramComputed = false;
    Display->PointFileName = PointFileName;
    Display->PointHeader = head;
    // The first lag is a 250th of the diagonal of the points, so a diagonal of 5000 gives 20. It
    // must be set, like the file name and header above, before the computation uses it.
    Display->SetLagDistance(head.Diagonal() / 250, false);
    Display->ComputeVariogram();
    // The display is shown once this dialog has gone (callsvariAnalysis); a failed first
    // computation closes the dialog all the same.
    SetModalResult(Display->VariogramComputed ? forms::mrOk : forms::mrCancel);
}

// The dialog object stays alive while its display is shown, since its destructor deletes the point
// file and frees the display. Both happen when this function returns.
void RunVariogramAnalysis() {
    TpointVariogramAnalysis dialog(nullptr);
    if (dialog.TableList->Count() == 0)
        return;
    int result = dialog.ShowModal();
    if (result == forms::mrOk && dialog.Display && dialog.Display->VariogramComputed)
        dialog.Display->ShowModal();
}

} // namespace ovdesk

// A failure that escapes is shown with its message alone.
extern "C" OVDESK_API void callsvariAnalysis(void) {
    using namespace ovdesk;
    // C++ exceptions must not cross the C interface to the host, so a std::exception raised
    // outside the OK handler, for instance while the library is loaded or the display is open,
    // ends here.
    try {
        if (!EnsureLoaded())
            return;
        RunVariogramAnalysis();
    } catch (const std::exception &failure) {
        HideProgress();
        ShowInfo(failure.what());
    }
}
