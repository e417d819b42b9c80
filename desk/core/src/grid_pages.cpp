// The Grid Manager's five information pages on the current grid: "Info", "Z-units",
// "Meta data", "Legend" and "Histogram".
#include <QHeaderView>
#include <QSignalBlocker>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bv_graph.h"
#include "desk_state.h"
#include "grid_manager_form.h"
#include "grid_table.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "map_capture.h"
#include "messages.h"
#include "ovforms/double_edit.h"
#include "ovforms/float_format.h"
#include "result_display.h"
#include "tree_rows_sort.h"

namespace ovdesk {

namespace {

// Captions and messages of the pages go through the dictionary here. The translated std::string is
// taken as UTF-8, unlike the grid's own texts, which Text() reads in the local 8-bit encoding.
QString QTr(const char *english) {
    return QString::fromStdString(Tr(english));
}

// The quotes belong to the value: SetViewingRadius pastes it into a host expression, where it has
// to arrive as a string literal.
constexpr char kRealPicture[] = "\"###############.###############\"";

// The pages' number format: grouped digits with DecimalPlaces decimals, 15 significant.
QString Number(double value, int decimals) {
    return forms::FloatToStrF(value, forms::ffNumber, 15, decimals);
}

QString Number(double value) {
    return Number(value, Desk().DecimalPlaces);
}

// For the char pointers of a grid's records. A null pointer gives an empty string, so callers can
// pass optional texts without a check.
QString Text(const char *text) {
    return text ? QString::fromLocal8Bit(text) : QString();
}

// Lays a caption and its sunken value box on a grid of 208 by 26 pixels. Row 2, column 1 gives x =
// 212 and y = 58, so the box runs from 324 to 416. The caption's object name is the field's name
// plus "Label"; BuildPages relies on that to find one again.
forms::TPanel *Field(QWidget *page, const char *name, const char *label, int row, int column) {
    // Room for the longest caption and for a northing in metres with four decimals.
    int x = 4 + column * 208, y = 6 + row * 26;
    auto *caption = new forms::TLabel(page, QString(name) + "Label", label);
    caption->setGeometry(x, y + 3, 110, 18);
    auto *value = new forms::TPanel(page, name);
    value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    value->setGeometry(x + 112, y, 92, 22);
    return value;
}

void Put(forms::TPanel *field, const QString &text) {
    // Values are not dictionary keys: they are shown as they are.
    field->SetCaption(text);
}

// Runs a host statement whose failure must not stop the caller. FillMetadataPage uses it to
// declare and drop its host variables.
void Ignoring(const std::string &statement) {
    try {
        HostDo(statement);
    } catch (...) {
    }
}

} // namespace

void TGridManager::BuildPages() {
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    InfoPage = new forms::TTabSheet(PageControl1, "InfoPage", "Info");
    ZUnitsPage = new forms::TTabSheet(PageControl1, "ZUnitsPage", "Z-units");
    MetaDataPage = new forms::TTabSheet(PageControl1, "MetaDataPage", "Meta data");
    LegendPage = new forms::TTabSheet(PageControl1, "LegendPage", "Legend");
    HistogramPage = new forms::TTabSheet(PageControl1, "HistogramPage", "Histogram");
    // The pages get help contexts 12005, 12010, 12015, 12020 and 12025 in the order of the list
    // below, so reordering that list changes which help topic belongs to which page.
    int context = 12005;
    for (forms::TTabSheet *page : {InfoPage, ZUnitsPage, MetaDataPage, LegendPage, HistogramPage}) {
        page->HelpContext = context;
        context += 5;
    }
    PageControl1->SetActivePage(InfoPage);
    PageControl1->OnChange = Bind(&TGridManager::PageControl1Change);

    CellSizeValue = Field(InfoPage, "CellSizeValue", "Cell size:", 0, 0);
    UnitsValue = Field(InfoPage, "UnitsValue", "Units:", 0, 1);
    DimensionsValue = Field(InfoPage, "DimensionsValue", "Dimensions:", 1, 0);
    FileSizeValue = Field(InfoPage, "FileSizeValue", "File size:", 1, 1);
    XMinValue = Field(InfoPage, "XMinValue", "X-min:", 2, 0);
    YMinValue = Field(InfoPage, "YMinValue", "Y-min:", 2, 1);
    XMaxValue = Field(InfoPage, "XMaxValue", "X-max:", 3, 0);
    YMaxValue = Field(InfoPage, "YMaxValue", "Y-max:", 3, 1);
    AzimuthValue = Field(InfoPage, "AzimuthValue", "Shading azimuth:", 4, 0);
    InclinationValue = Field(InfoPage, "InclinationValue", "Shading inclination:", 4, 1);
    CoordSysValue = Field(InfoPage, "CoordSysValue", "Coordinate system name:", 5, 0);
    // This caption is too long for the usual 110 pixels. It is widened to 150 at the position
    // Field gave it (row 5: 6 + 5 * 26 + 3 = 139), and the box is moved right to make room, ending
    // at 416 like the boxes of column 1.
    if (auto *label = InfoPage->findChild<forms::TLabel *>("CoordSysValueLabel"))
        label->setGeometry(4, 139, 150, 18);
    CoordSysValue->setGeometry(156, 136, 260, 22);

    TypeValue = Field(ZUnitsPage, "TypeValue", "Type: ", 0, 0);
    TypeValue->setGeometry(116, 6, 300, 22);
    DescriptionValue = Field(ZUnitsPage, "DescriptionValue", "Description:", 1, 0);
    DescriptionValue->setGeometry(116, 32, 300, 22);
    ZMinValue = Field(ZUnitsPage, "ZMinValue", "Z-min:", 2, 0);
    ZMaxValue = Field(ZUnitsPage, "ZMaxValue", "Z-max:", 2, 1);
    CheckBox1 = new forms::TCheckBox(ZUnitsPage, "CheckBox1", "&Use closest node value");
    CheckBox1->setGeometry(8, 90, 240, 20);
    // A click of the user only: the page's own refresh blocks the signal.
    QObject::connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(CheckBox1); });

    MetaMemo = new forms::TMemo(MetaDataPage, "MetaMemo");
    MetaMemo->setReadOnly(true);
    MetaMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    MetaMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MetaMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MetaMemo->setGeometry(2, 2, 412, 200);

    TreeView1 = new QTreeWidget(LegendPage);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setGeometry(2, 2, 412, 200);
    // This signal also comes when code sets the current item, so filling the tree and selecting
    // its first node runs TreeView1Change without a click.
    QObject::connect(TreeView1, &QTreeWidget::currentItemChanged, this,
                     [this] { TreeView1Change(); });

    BvGraph1 = new TBvGraph(HistogramPage, "BvGraph1");
    BvGraph1->setGeometry(2, 2, 412, 200);
    BvGraph1->OnPopup = [this](forms::TObject *) {
        BvGraph1->MenuEntry("Hide Legend")->setEnabled(false);
        BvGraph1->MenuEntry("Hide Graph Data")->setEnabled(false);
    };
    ListView1 = new QTreeWidget(HistogramPage);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setHeaderLabels({"Class Name", "Count", "Percent", "Area"});
    ListView1->setColumnWidth(2, 60);
    ListView1->setGeometry(2, 2, 412, 200);
    // The list and the graph occupy the same rectangle, so one has to be hidden while the other
    // shows. RefreshPages switches them by the kind of grid.
    ListView1->hide();
    ListView1->header()->setSectionsClickable(true);
    QObject::connect(ListView1->header(), &QHeaderView::sectionClicked, this,
                     [this](int column) { ListView1ColumnClick(column); });
}

void TGridManager::PrepareGraph() {
    BvGraph1->ExportFolder = QString::fromStdString(Desk().LastDirectory);
    BvGraph1->MainTitle = QTr("Grid Histogram");
}

// Writes the text fields at every call but rebuilds the legend or histogram only for a user's
// click, with the pages shown and that page in front. A page not in front keeps its old content
// until PageControl1Change fills it. Without a current grid the fields stay as they were.
void TGridManager::RefreshPages(bool byClick) {
    GridHeader *grid = Desk().CurrentGrid;
    if (!grid)
        return;
    Put(CellSizeValue, Number(grid->cellSize));
    Put(DimensionsValue, Number(grid->ncols, 0) + " x " + Number(grid->nrows, 0));
    QString na = QTr("N/A");
    QWidget *active = PageControl1->ActivePage();
    // Both conditions matter: the branch dereferences numericInfo, so an unclassified grid without
    // that record takes the other branch and shows "N/A".
    if (grid->gridType != OV_GRID_CLASSIFIED && grid->numericInfo) {
        const NumericGridInfo &info = *grid->numericInfo;
        BvGraph1->show();
        ListView1->hide();
        if (byClick && pagesShown_ && active == LegendPage) {
            FillNumericLegend(*TreeView1, *grid, TreePictures);
            TreeView1->expandAll();
            TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
        }
        if (byClick && pagesShown_ && active == HistogramPage && !LoadAndPlotHistogram())
            return;
        Put(ZMinValue, Number(info.zMin));
        Put(ZMaxValue, Number(info.zMax));
        RefreshShading(*grid);
        {
            QSignalBlocker block(CheckBox1);
            CheckBox1->setEnabled(true);
            CheckBox1->setChecked((grid->displayFlags & OV_DISPLAY_NODE_VALUE) != 0);
        }
        QString type = Text(info.zUnitsText);
        if (info.zUnitsCode == 'A')
            type = QTr("User Defined: ") + type;
        Put(TypeValue, type);
        Put(DescriptionValue, Text(grid->description));
        // SetViewingRadius dereferences the ViewShed window, so this test is its precondition.
        if (Desk().ViewShed)
            SetViewingRadius(grid);
    } else {
        {
            // The box is cleared for display only; the grid's node value flag is written by
            // CheckBox1Click alone on this page, and that runs for user clicks.
            QSignalBlocker block(CheckBox1);
            CheckBox1->setChecked(false);
            CheckBox1->setEnabled(false);
        }
        BvGraph1->hide();
        ListView1->show();
        for (forms::TPanel *field :
             {ZMinValue, ZMaxValue, AzimuthValue, InclinationValue, TypeValue, DescriptionValue})
            Put(field, na);
        if (byClick && pagesShown_ && active == LegendPage)
            FillClassTree(*TreeView1, *grid, TreePictures);
        if (byClick && pagesShown_ && active == HistogramPage)
            FillClassHistogram();
    }
    // The size is calculated, not read from disk. The cast comes before the multiplication so that
    // a large grid is counted in 64 bits. For 1000 x 500 cells of 4 bytes: 2,000,000 + 1028 =
    // 2,001,028 bytes, shown as "1954 k". Stored shading adds one byte per cell, giving 2,501,028
    // bytes or "2442 k". The division drops the remainder.
    uint64_t cells = uint64_t(grid->ncols) * grid->nrows;
    uint64_t bytes = cells * grid->bytesPerValue + 1028;
    if (grid->displayFlags & OV_DISPLAY_SHADE_STORED)
        bytes += cells;
    Put(FileSizeValue, QString::number(bytes / 1024) + " k");
    Put(CoordSysValue, Text(grid->coordSysName));
    Put(XMinValue, Number(grid->xmin));
    Put(YMinValue, Number(grid->ymin));
    Put(XMaxValue, Number(grid->xmax));
    Put(YMaxValue, Number(grid->ymax));
    Put(UnitsValue, Text(grid->unitsName));
    if (Desk().Preferences)
        FillMetadataPage();
}

// Angles are shown only when the grid has numeric information and its shading is displayed. Stored
// shading that is not shown still reads "None".
void TGridManager::RefreshShading(const GridHeader &grid) {
    if (grid.numericInfo && (grid.displayFlags & OV_DISPLAY_SHADE_SHOWN)) {
        Put(AzimuthValue, Number(grid.numericInfo->shadeAzimuth));
        Put(InclinationValue, Number(grid.numericInfo->shadeInclination));
    } else {
        Put(AzimuthValue, QTr("None"));
        Put(InclinationValue, QTr("None"));
    }
}

// Works on the current grid and returns true only after the graph was plotted. A load error is
// reported here, so callers need not report it again; a grid without numeric information returns
// false silently.
bool TGridManager::LoadAndPlotHistogram() {
    GridHeader *grid = Desk().CurrentGrid;
    if (!grid || !grid->numericInfo)
        return false;
    uint32_t rc = lib::LoadHistogram(grid, 8);
    // A zero result without a histogram also counts as a failure. It is recorded as 9999, so that
    // LastResultCode does not hold the success value when the error is shown.
    if (rc != 0 || !grid->numericInfo->histogram) {
        Desk().LastResultCode = rc != 0 ? rc : 9999;
        ShowApiError();
        return false;
    }
    BvGraph1->AttachHistogram(grid->numericInfo->histogram);
    BvGraph1->SetLabel(0, QString::fromStdString(FilePart(grid->path ? grid->path : "")));
    BvGraph1->PlotData(0);
    return true;
}

// Sets the radius to the length of the grid's longer side, measured by the host from the corner
// (xmax, ymax). With x from 0 to 300 and y from 0 to 200, the second point is (0, 200) and the
// distance 300. With equal sides the vertical one is used. Latitude/longitude grids are measured
// in metres, because their own coordinate unit is an angle.
void TGridManager::SetViewingRadius(GridHeader *grid) {
    std::string units = IsLatLongCoordSys(grid->coordSys ? grid->coordSys : "")
                            ? "m"
                            : std::string(grid->unitsName ? grid->unitsName : "");
    double p2x = grid->xmin, p2y = grid->ymax;
    if (!(std::fabs(grid->xmax - grid->xmin) > std::fabs(grid->ymax - grid->ymin)))
        p2x = grid->xmax, p2y = grid->ymin;
    // Seventeen significant digits keep a double exact. The number must lose its local formatting
    // before it enters the expression, where a decimal comma would read as an argument separator.
    auto coordinate = [](double v) {
        return DeformatNumber(forms::FloatToStrF(v, forms::ffGeneral, 17, 0).toStdString());
    };
    // The host formats the distance with a fixed picture and then strips the local formatting
    // again, so the answer suits StrToFloatDot, which follows.
    std::string expression = "deformatNumber$(format$(Distance (" + coordinate(grid->xmax) + ", " +
                             coordinate(grid->ymax) + ", " + coordinate(p2x) + ", " +
                             coordinate(p2y) + ", " + Quote(units) + "), " + kRealPicture + "))";
    double radius = StrToFloatDot(HostEvalText(expression));
    if (auto *field = Desk().ViewShed->findChild<forms::TDoubleEdit *>("DoubleEdit8"))
        field->SetValue(radius);
}

// Fills the page just turned to, which RefreshPages leaves alone while it is not in front. The
// histogram's result is ignored because a failure has already been shown.
void TGridManager::PageControl1Change(forms::TObject *) {
    GridHeader *grid = Desk().CurrentGrid;
    if (!grid)
        return;
    QWidget *active = PageControl1->ActivePage();
    bool classified = grid->gridType == OV_GRID_CLASSIFIED;
    if (active == HistogramPage) {
        if (classified)
            FillClassHistogram();
        else
            LoadAndPlotHistogram();
    } else if (active == LegendPage) {
        if (classified)
            FillClassTree(*TreeView1, *grid, TreePictures);
        else
            FillNumericLegend(*TreeView1, *grid, TreePictures);
        TreeView1->expandAll();
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    }
}

// The grid is found through the selected list position, entry i being grid i of OpenGridList, so
// the range check must precede the access.
void TGridManager::CheckBox1Click(forms::TObject *) {
    int selected = CheckNListBox1->ItemIndex();
    const auto &grids = Desk().OpenGridList;
    if (selected < 0 || selected >= int(grids.size()))
        return;
    GridHeader *grid = grids[size_t(selected)];
    // Only the node value bit changes. The complement is computed as an int, hence the cast back
    // to the byte the flags are kept in.
    if (CheckBox1->isChecked())
        grid->displayFlags |= OV_DISPLAY_NODE_VALUE;
    else
        grid->displayFlags &= uint8_t(~OV_DISPLAY_NODE_VALUE);
    grid->dirty = 1;
}

// Walks the metadata of the grid's host table key by key, through three host variables, and writes
// one "key:  value" line for each. A grid for which no table is found leaves the memo empty.
void TGridManager::FillMetadataPage() {
    GridHeader *grid = Desk().CurrentGrid;
    Ignoring("Dim i_traversal as integer ");
    Ignoring("Dim s_keyname as string ");
    Ignoring("Dim s_keyvalue as string ");
    try {
        MetaMemo->clear();
        if (grid) {
            if (int32_t t = FindGridTable(*grid)) {
                HostDo("Metadata Table TableInfo(" + std::to_string(t) + ",1 ) SetTraverse " +
                       Quote("\\") + " Hierarchical Into ID i_traversal");
                // The first key is fetched before the loop and the next at its end, so the test
                // always sees a fresh key. An empty key ends the walk; an empty value does not.
                HostDo("metadata Traverse i_traversal next into key s_keyname into Value "
                       "s_keyvalue");
                std::string key = HostEvalText("s_keyname");
                while (!key.empty()) {
                    std::string value = HostEvalText("s_keyvalue");
                    MetaMemo->appendPlainText(QString::fromStdString(key + ":  " + value));
                    HostDo("MetaData Traverse i_traversal next into key s_keyname into value "
                           "s_keyvalue");
                    key = HostEvalText("s_keyname");
                }
                // The traversal has to be released while i_traversal still holds its ID, before
                // the unDim below.
                HostDo("MetaData traverse i_traversal Destroy");
            }
        }
    } catch (const std::exception &e) {
        ShowInfo(Tr("Error reading Meta Data: ") + e.what());
    }
    // Placed after the catch so that it runs on success and on error alike, leaving the names free
    // for the next refresh's Dim.
    Ignoring("unDim i_traversal unDim s_keyname unDim s_keyvalue ");
}

void TGridManager::FillClassHistogram() {
    GridHeader *grid = Desk().CurrentGrid;
    BvGraph1->hide();
    ListView1->show();
    if (!grid || !grid->classDictionary)
        return;
    const ClassDictionary &dictionary = *grid->classDictionary;
    // The counts are indexed by class, with slot 0 for the null cells, so highestIndex 3 needs 4
    // slots. The library receives a bare pointer without a length; a smaller array would be
    // overrun.
    std::vector<uint32_t> counts(size_t(dictionary.highestIndex) + 1, 0);
    // Emptied before the library is asked, so a failed count leaves an empty list and not the rows
    // of another grid.
    ListView1->clear();
    ListPictures.RemoveSwatches();
    uint32_t rc = lib::ovGetGRCHistogram(grid, counts.data());
    if (rc != 0) {
        Desk().LastResultCode = rc;
        ShowApiError();
        return;
    }
    // Converted before multiplying, so the product cannot wrap in integer arithmetic.
    double cells = double(grid->ncols) * grid->nrows;
    // Appends a row; the item belongs to the list through its constructor. With 250 of 1000 cells
    // and a cell size of 10, the percentage is 25 and the area 250 * 10 * 10 = 25,000.
    auto row = [&](const QString &name, uint32_t count) {
        auto *item = new QTreeWidgetItem(ListView1);
        item->setText(0, name);
        item->setText(1, QString::number(count));
        item->setText(2, Number(cells > 0 ? count / cells * 100 : 0, 2));
        item->setText(3, Number(count * grid->cellSize * grid->cellSize));
        return item;
    };
    row("Null Cells", counts[0]);
    // Slot 0 already has its own row above. Indices may have gaps: one without an entry gets no
    // row.
    for (int index = 1; index <= dictionary.highestIndex; ++index) {
        const ClassEntry *entry = dictionary.entries ? dictionary.entries[index] : nullptr;
        if (!entry)
            continue;
        QTreeWidgetItem *item = row(ClassLabel(*entry), counts[index]);
        int swatch = ListPictures.AddSwatch(entry->red, entry->green, entry->blue);
        item->setIcon(0, QIcon(ListPictures.At(swatch)));
    }
    ListView1->setCurrentItem(ListView1->topLevelItem(0));
}

// A new column starts ascending, and further clicks on it alternate descending and ascending. Once
// a column was clicked, the state does not return to 0.
void TGridManager::ListView1ColumnClick(int column) {
    if (column == SortColumn && SortState != 0)
        SortState = SortState == 1 ? 2 : 1;
    else
        SortColumn = column, SortState = 1;
    ListView1->header()->setSortIndicatorShown(true);
    ListView1->header()->setSortIndicator(SortColumn, SortState == 1 ? Qt::AscendingOrder
                                                                     : Qt::DescendingOrder);
    // Column and state must be set before this, as the comparison reads them. The sort is stable:
    // after sorting by name and then by count, rows with equal counts stay in name order.
    StableSortTopLevelItems(ListView1, [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return ListView1Compare(a, b) < 0;
    });
}

int TGridManager::ListView1Compare(QTreeWidgetItem *a, QTreeWidgetItem *b) const {
    if (SortState == 0)
        return 0;
    // Swapping the operands reverses the order while equal rows still compare as 0, so they keep
    // their places in descending order too.
    if (SortState == 2)
        std::swap(a, b);
    if (SortColumn == 0) {
        QString x = a->text(0).toUpper(), y = b->text(0).toUpper();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // The cells hold display text with grouped digits, so the separators go before parsing:
    // "25,000.00" is compared as 25000. Comparing the texts would put "9" after "10".
    auto read = [this](const QTreeWidgetItem *item, double *value) {
        QString text = item->text(SortColumn);
        text.remove(forms::FormatSettings().ThousandSeparator);
        return forms::TextToFloat(text, value);
    };
    double x = 0, y = 0;
    if (!read(a, &x))
        return -1;
    if (!read(b, &y))
        return 1;
    return x > y ? 1 : (x < y ? -1 : 0);
}

// Puts the selected node's picture into slot 0 of the tree's pictures; a node with picture 2
// supplies picture 3 instead. There is no current item while the tree is emptied, hence the null
// check.
void TGridManager::TreeView1Change() {
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    int picture = NodePicture(*node);
    TreePictures.Set(0, TreePictures.At(picture == 2 ? 3 : picture));
}

} // namespace ovdesk
