/*
 * Builds the table page and the data extents group of an aggregation dialog, and turns the chosen
 * table and column into a point file on disk. ListTables fills the table list and has ListColumns
 * list the columns of the first entry. ReadTablePoints then checks the choice, gets the points
 * written to PointFileName, reads the head into PointHeader and shows it through FillExtents. The
 * last table, column and zero setting are remembered, so an unchanged choice reuses the file. A
 * derived class has to give TableNext its handler and call BuildExtents before the first read.
 */
#include "aggregation_table_page.h"

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "point_tool_parts.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"

namespace ovdesk {

using interpolate::HourGlass;
using interpolate::Q;
using interpolate::Str;

// pages must lie between 1 and 3: pages_ has three slots, and the first sheet is used right after
// the loop. The tabs are hidden, so a derived class changes pages from its buttons.
TAggregationForm::TAggregationForm(QWidget *owner, const char *name, const char *toolName,
                                   int pages)
    : TForm(owner, name), toolName_(toolName) {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(440, 330);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(0, 0, 440, 330);
    for (int i = 0; i < pages; ++i) {
        QString sheet = QString("Sheet%1").arg(i + 1);
        pages_[i] = new forms::TTabSheet(PageControl1, sheet, sheet);
        pages_[i]->SetTabVisible(false);
    }
    forms::TTabSheet *t = pages_[0];
    auto *tableLabel = new forms::TLabel(t, "TableLabel", "Select &table to aggregate:");
    tableLabel->setGeometry(8, 8, 200, 16);
    TableList = new forms::TListBox(t, "TableList");
    TableList->setGeometry(8, 26, 205, 230);
    tableLabel->SetFocusControl(TableList);
    auto *columnLabel = new forms::TLabel(t, "ColumnLabel", "Select c&olumn:");
    columnLabel->setGeometry(225, 8, 200, 16);
    ColumnList = new forms::TListBox(t, "ColumnList");
    ColumnList->setGeometry(225, 26, 205, 230);
    columnLabel->SetFocusControl(ColumnList);
    IgnoreZeroCheck =
        new forms::TCheckBox(t, "IgnoreZeroCheck", "&Ignore records containing zero");
    IgnoreZeroCheck->setGeometry(8, 264, 250, 20);
    TableNext = PageButton(t, "TableNext", "&Next >>", 272);
    TableNext->SetDefault(true);
    TableCancel = PageButton(t, "TableCancel", "Cancel", 354);
    TableCancel->SetCancel(true);
    TableCancel->OnClick = [this](forms::TObject *) { SetModalResult(forms::mrCancel); };
    SaveDialog1 = new forms::TSaveDialog(this);
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->DefaultExt = "tab";
}

// ReadTablePoints deletes the previous point file before it makes the next, so PointFileName is
// the one file left to remove here.
TAggregationForm::~TAggregationForm() {
    DeleteFileIfExists(PointFileName);
    delete SaveDialog1;
}

int TAggregationForm::ActivePageIndex() const {
    return PageControl1->ActivePageIndex();
}

// The closure copies the handler but holds the form by pointer, so the event must not fire once
// the form is gone. Exceptions must not travel through Qt's event loop, which is why they are
// turned into a message here.
forms::TNotifyEvent TAggregationForm::Guarded(std::function<void()> handler) {
    return [this, handler](forms::TObject *) {
        try {
            handler();
        } catch (const std::exception &failure) {
            // The handler may have thrown between its own ShowProgress and HideProgress, so the
            // progress window is taken down before the message appears.
            HideProgress();
            ShowToolFailure(toolName_, failure.what());
        }
    };
}

forms::TButton *TAggregationForm::PageButton(forms::TTabSheet *page, const char *name,
                                             const char *caption, int left) {
    auto *button = new forms::TButton(page, name, caption);
    button->setGeometry(left, 296, 75, 25);
    return button;
}

void TAggregationForm::BuildExtents(forms::TTabSheet *page, int top) {
    auto *group = new forms::TGroupBox(page, "ExtentsGroup", "Data Extents");
    group->setGeometry(230, top, 200, 200);
    const char *names[] = {"XMinPanel", "XMaxPanel", "YMinPanel", "YMaxPanel",
                           "ZMinPanel", "ZMaxPanel", "UnitsPanel"};
    const char *captions[] = {"X-min:", "X-max:", "Y-min:", "Y-max:", "Z-min:", "Z-max:", "Units:"};
    // Names, captions and panel pointers are matched by index, so a new row needs an entry in all
    // three and a higher loop bound. The seventh panel starts at 20 + 25 * 6 = 170 and ends at
    // 190, inside the group's height of 200; an eighth would not fit.
    forms::TPanel **panels[] = {&XMinPanel, &XMaxPanel, &YMinPanel, &YMaxPanel,
                                &ZMinPanel, &ZMaxPanel, &UnitsPanel};
    for (int i = 0; i < 7; ++i) {
        auto *label = new forms::TLabel(group, QString(names[i]) + "Label", captions[i]);
        label->setGeometry(8, 22 + 25 * i, 50, 16);
        *panels[i] = new forms::TPanel(group, names[i]);
        (*panels[i])->setGeometry(60, 20 + 25 * i, 130, 20);
    }
    auto *mean = new forms::TLabel(page, "MeanDistanceLabel", "Mean distance between points:");
    mean->setGeometry(8, top + 170, 200, 16);
    MeanDistancePanel = new forms::TPanel(page, "MeanDistancePanel");
    MeanDistancePanel->setGeometry(8, top + 188, 200, 20);
}

// The panels exist only after BuildExtents, and PointHeader must hold a head that was read
// successfully.
void TAggregationForm::FillExtents() {
    const PointFileHead &h = PointHeader;
    XMinPanel->SetCaption(Q(NumberText(h.xmin)));
    XMaxPanel->SetCaption(Q(NumberText(h.xmax)));
    YMinPanel->SetCaption(Q(NumberText(h.ymin)));
    YMaxPanel->SetCaption(Q(NumberText(h.ymax)));
    ZMinPanel->SetCaption(Q(NumberText(h.zmin)));
    ZMaxPanel->SetCaption(Q(NumberText(h.zmax)));
    UnitsPanel->SetCaption(Q(h.units));
    MeanDistancePanel->SetCaption(Q(NumberText(h.MeanSpacing())));
}

std::string TAggregationForm::TableDirectory(const std::string &table) {
    std::string dir;
    try {
        dir = DirectoryPart(HostEvalText("TableInfo (" + Quote(table) + ", 19)"));
    } catch (const HostError &) {
        // A selection's query has no file of its own.
    }
    // Reached with an empty dir both when the host refused the question and when it gave no path.
    // If LastDirectory is empty too, the result stays empty and a file name appended to it is
    // relative.
    if (dir.empty())
        dir = Desk().LastDirectory;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

int TAggregationForm::ListTables(bool withSelection) {
    TableList->Clear();
    ColumnList->Clear();
    if (withSelection && HostEvalText("SelectionInfo(3)") != "0")
        TableList->AddItem("Selection");
    int32_t n = HostEvalInt("NumTables()");
    for (int32_t i = 1; i <= n; ++i) {
        std::string number = std::to_string(i);
        std::string name = HostEvalText("TableInfo (" + number + ",1)");
        std::string type = HostEvalText("TableInfo (" + number + ",3)");
        std::string mappable = HostEvalText("TableInfo (" + number + ",5)");
        // The type has to be one of the characters of "125": "2" is found at position 1, "3" is
        // not found. Empty text is ruled out first because find would report it at position 0.
        if (!type.empty() && std::string("125").find(type) != std::string::npos &&
            mappable == "T")
            TableList->AddItem(Q(name));
    }
    if (TableList->Count() > 0) {
        TableList->SetItemIndex(0);
        ListColumns();
    }
    return TableList->Count();
}

void TAggregationForm::ListColumns() {
    ColumnList->Clear();
    if (TableList->ItemIndex() < 0)
        return;
    std::string table = BareName(Str(TableList->Item(TableList->ItemIndex())));
    int32_t m = HostEvalInt("tableinfo(" + table + ",4)");
    // Host columns count from 1, so the loop runs from Col1 to Colm. Skipped columns make the list
    // index differ from the column number, and ReadTablePoints therefore asks the host for the
    // number by name.
    for (int32_t j = 1; j <= m; ++j) {
        std::string column = "columninfo (" + table + ",Col" + std::to_string(j);
        std::string type = HostEvalText(column + ",3)");
        if (!type.empty() && std::string("2348").find(type) != std::string::npos)
            ColumnList->AddItem(Q(HostEvalText(column + ",1)")));
    }
    if (ColumnList->Count() > 0)
        ColumnList->SetItemIndex(0);
}

TAggregationForm::PointsRead TAggregationForm::ReadTablePoints(const std::string &description,
                                                               bool headErrorText) {
    if (TableList->ItemIndex() < 0) {
        ShowInfo(Tr("No Table Selected."));
        return PointsRead::Refused;
    }
    if (ColumnList->Count() == 0) {
        ShowInfo(Tr("No valid columns to aggregate."));
        return PointsRead::Refused;
    }
    if (ColumnList->ItemIndex() < 0) {
        ShowInfo(Tr("No column selected."));
        return PointsRead::Refused;
    }
    // tableName keeps the user's choice, while the variable table below may come to name a
    // temporary copy. The comparison with the last choice must use the former.
    std::string tableName = Str(TableList->Item(TableList->ItemIndex()));
    std::string bare = BareName(tableName);
    int32_t z = HostEvalInt("ColumnInfo (" + bare + ", " +
                            BareName(Str(ColumnList->Item(ColumnList->ItemIndex()))) + ", 2)");
    int32_t ignore = IgnoreZeroCheck->Checked() ? -1 : 0;
    // All three settings must match and a file must exist. Going back and forward with column 3
    // reuses the file; ticking the zero box changes ignore from 0 to -1 and makes a new one.
    if (z == lastZ_ && ignore == lastIgnore_ && tableName == lastTable_ && !PointFileName.empty())
        return PointsRead::Unchanged;

    HourGlass hourGlass;
    std::string table = tableName;
    bool temporary = false;
    // A refusal here leaves the earlier point file in place, but lastZ_ = -1 matches no column
    // number, so the next attempt reads the points again.
    if (PrepareTableForPoints(table, 0, 0, z, temporary) != 0) {
        lastZ_ = -1;
        return PointsRead::Refused;
    }
    TempTableUsed = temporary;
    lastTable_ = tableName, lastIgnore_ = ignore, lastZ_ = z;
    if (temporary) {
        // The copy's column is its first, and the copy goes once read.
        z = 1;
        lastZ_ = -1;
    }
    // The old file goes first, because the next call receives the address of PointFileName and the
    // old path could be lost.
    DeleteFileIfExists(PointFileName);
    ReadMappablePoints(table, z, ignore, description, "", 0, &PointFileName);
    ++PointFilesMade;
    if (temporary) {
        DeleteTableFiles(table);
        if (tableName == "Selection")
            HostDo("Close Table (selectionInfo(2))");
    }
    // Checked after the temporary copy is removed, so a failed read does not leave it behind.
    // Clearing the name as well as lastZ_ keeps the destructor from working on a file already
    // deleted.
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        DeleteFileIfExists(PointFileName);
        PointFileName.clear();
        lastZ_ = -1;
        return PointsRead::Refused;
    }
    std::string error;
    if (!ReadPointFileHead(PointFileName, &PointHeader, &error)) {
        ShowInfo(headErrorText ? Tr("Error reading Point file: ") + error
                               : Tr("Error reading Points"));
        DeleteFileIfExists(PointFileName);
        PointFileName.clear();
        lastZ_ = -1;
        return PointsRead::Refused;
    }
    FillExtents();
    return PointsRead::Made;
}

} // namespace ovdesk
