// callSimplePointAgg and its dialog: the table page makes the point file, the technique page
// proposes a tenth of the mean point spacing as the coincident distance, and "&Finish" has
// ovfacet merge the points into the output table.
#include "simple_point_agg.h"

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovfacet/ovfacet.h"
#include "point_tool_parts.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

using interpolate::HourGlass;
using interpolate::Q;
using interpolate::Str;

namespace {

struct PageInfo {
    const char *caption;
    int help;
};
// GoTo indexes this by page number, so the rows must stay in the order of TablePage and
// TechniquePage, and a further page needs a row here.
const PageInfo kPages[] = {{"Select Table and Column", 150133},
                           {"Aggregation Technique and Distance", 32010}};

} // namespace

// The base form supplies the table page with its lists and the extents controls; the constructor
// wires those lists to this tool and fills the technique page.
TSimplePointAgg::TSimplePointAgg(QWidget *owner)
    : TAggregationForm(owner, "SimplePointAgg", "Simple Point Aggregation", 2) {
    TableList->OnClick = Guarded([this] {
        // The columns are listed before the name is proposed, because the proposal uses the
        // selected column.
        ListColumns();
        ProposeOutput();
    });
    ColumnList->OnClick = Guarded([this] { ProposeOutput(); });
    TableNext->OnClick = Guarded([this] { TableNextClick(); });

    forms::TTabSheet *p = Sheet(TechniquePage);
    TechniqueGroup = new forms::TRadioGroup(p, "TechniqueGroup", "Averaging technique");
    TechniqueGroup->setGeometry(8, 8, 210, 160);
    // The order of these captions is part of the library call: FinishClick passes the item index
    // as the statistic, from 0 for the minimum to 5 for the sum. Moving a caption changes what is
    // calculated.
    TechniqueGroup->SetItems({"M&inimum value", "&Average value", "Ma&ximum value",
                              "M&edian value", "A&verage of min && max values",
                              "S&um of values"});
    TechniqueGroup->SetItemIndex(1);
    auto *distanceLabel = new forms::TLabel(p, "DistanceLabel", "Coincident &point distance:");
    distanceLabel->setGeometry(8, 222, 150, 16);
    DistanceEdit = new forms::TDoubleEdit(p, "DistanceEdit");
    DistanceEdit->setGeometry(8, 240, 150, 22);
    distanceLabel->SetFocusControl(DistanceEdit);
    DistanceEdit->SetMinValue(0);
    DistanceEdit->SetMinCompare(forms::dMinLessThanEqualTo);
    DistanceEdit->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Distance must be greater than 0"));
    };
    BuildExtents(p, 8);
    auto *fileLabel = new forms::TLabel(p, "FileLabel", "File &name:");
    fileLabel->setGeometry(8, 272, 60, 16);
    FileEdit = new forms::TEdit(p, "FileEdit");
    FileEdit->setGeometry(70, 270, 280, 22);
    FileEdit->SetMaxLength(260);
    fileLabel->SetFocusControl(FileEdit);
    BrowseButton = new forms::TButton(p, "BrowseButton", "Bro&wse...");
    BrowseButton->setGeometry(356, 268, 75, 25);
    BrowseButton->OnClick = Guarded([this] { BrowseOutputTable(*SaveDialog1, *FileEdit); });
    TechniqueBack = PageButton(p, "TechniqueBack", "<< &Back", 190);
    TechniqueBack->OnClick = Guarded([this] {
        GoTo(TablePage);
        TableList->setFocus();
    });
    FinishButton = PageButton(p, "FinishButton", "&Finish", 272);
    FinishButton->SetDefault(true);
    FinishButton->OnClick = Guarded([this] { FinishClick(); });
    TechniqueCancel = PageButton(p, "TechniqueCancel", "Cancel", 354);
    TechniqueCancel->SetCancel(true);
    TechniqueCancel->OnClick = [this](forms::TObject *) { SetModalResult(forms::mrCancel); };
    SaveDialog1->Title = "Save Table As";
}

// Page, caption and help context change together here, so handlers switch pages through this
// method and not through PageControl1.
void TSimplePointAgg::GoTo(int page) {
    PageControl1->SetActivePageIndex(page);
    SetCaption(kPages[page].caption);
    SetHelpContext(kPages[page].help);
}

void TSimplePointAgg::ProposeOutput() {
    if (TableList->ItemIndex() < 0)
        return;
    std::string dir = TableDirectory(Str(TableList->Item(TableList->ItemIndex())));
    if (ColumnList->ItemIndex() < 0)
        FileEdit->SetText(Q(dir + "SimpleAgg.tab"));
    else
        FileEdit->SetText(Q(dir + Str(ColumnList->Item(ColumnList->ItemIndex())) +
                            "_simpleAgg.tab"));
}

void TSimplePointAgg::FormShow() {
    try {
        ForgetPointSource();
        DistanceEdit->SetDigits(Desk().DecimalPlaces);
        ProposeOutput();
        GoTo(TablePage);
        TableList->setFocus();
    } catch (const std::exception &failure) {
        ShowToolFailure(toolName_, failure.what());
    }
}

void TSimplePointAgg::TableNextClick() {
    PointsRead read = ReadTablePoints(Str(FileEdit->Text()), false);
    if (read == PointsRead::Refused)
        return;
    // A new distance is proposed only when the points were made afresh: a mean spacing of 50 gives
    // 5. On any other accepted result the distance already in the edit stays, so going back and
    // forward does not undo what the user typed.
    if (read == PointsRead::Made)
        DistanceEdit->ForceValue(PointHeader.MeanSpacing() / 10);
    GoTo(TechniquePage);
    TechniqueGroup->setFocus();
}

// Checks the output name, runs the engine inside an inner block, then deals with the result
// outside it. The block ends the hourglass and the engine object before messages appear or the
// table is opened. Its early returns skip the HideProgress that follows, so each one calls it
// itself.
void TSimplePointAgg::FinishClick() {
    std::string output = Str(FileEdit->Text());
    int32_t check = CheckOutputFileName(output, "tab");
    FileEdit->SetText(Q(output));
    if (check != 0)
        return;
    double distance = DistanceEdit->Value();
    int16_t statistic = int16_t(TechniqueGroup->ItemIndex());
    uint32_t count = 0;
    {
        HourGlass hourGlass;
        ShowProgress("Aggregating Points");
        EngineLibrary engine("ovfacet.dll");
        auto aggregate = engine.Bind<decltype(&ovSimpleAggregation)>("ovSimpleAggregation");
        if (!aggregate) {
            HideProgress();
            SetModalResult(forms::mrCancel);
            return;
        }
        PointFileHead head;
        std::string error;
        // The head is read for its point count, which the closing message needs, and a point file
        // that cannot be read stops the run before the engine is called.
        if (!ReadPointFileHead(PointFileName, &head, &error)) {
            HideProgress();
            ShowInfo(Tr("Error reading Point file: ") + error);
            SetModalResult(forms::mrCancel);
            return;
        }
        count = head.count;
        // std::string::copy writes no terminator. The array is zeroed and at most 260 of its 261
        // characters are filled, so the name always ends in a null.
        char name[261] = {};
        output.copy(name, 260);
        RunLibraryCall([&] {
            return aggregate(PointFileName.c_str(), name, distance, statistic, 0,
                             &ovUpdateProgress);
        });
    }
    HideProgress();
    if (Desk().LastResultCode != 0) {
        DeleteTableFiles(output);
        if (ShowApiError()) {
            // After a real failure the point file, its name and the remembered source go together,
            // so that nothing still refers to a deleted file.
            DeleteFileIfExists(PointFileName);
            PointFileName.clear();
            ForgetPointSource();
            SetModalResult(forms::mrCancel);
        }
        // A cancelled run keeps the points for another try.
        return;
    }
    SetModalResult(forms::mrOk);
    OpenGridResult(output);
    // Table 0 is the one opened last and attribute 8 its row count, so this must directly follow
    // OpenGridResult, before another table is opened.
    std::string rows = HostEvalText("TableInfo(0,8)");
    ShowInfo(Tr("Aggregation from ") + std::to_string(count) + Tr(" points to ") + rows +
             Tr(" points."));
}

} // namespace ovdesk

extern "C" OVDESK_API void callSimplePointAgg(void) {
    using namespace ovdesk;
    RunToolExport("Simple Point Aggregation", [] {
        TSimplePointAgg dialog(nullptr);
        // Without a usable table the dialog is never shown, so FormShow can count on a filled
        // table list.
        if (dialog.ListTables(true) == 0) {
            ShowInfo(Tr("There are no valid open tables."));
            return;
        }
        dialog.ShowModal();
    });
}
