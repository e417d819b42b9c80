// The legend generator's "Range" page: the legend entries of a numeric grid (value,
// percentile and the two flags drawn as check boxes), their editing, the class list of a
// classified grid, the orientation buttons and the two "Show" boxes.
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <cmath>

#include "desk_state.h"
#include "legend_form.h"
#include "library_binding.h"
#include "messages.h"
#include "ovforms/float_format.h"
#include "result_display.h"

namespace ovdesk {

namespace {

// The flag accessors refuse rows from this number on, and Insert adds no row once the grid holds
// this many.
constexpr int kMaxRows = 129;
constexpr uint32_t kHistogramBins = 65536;
// These are check columns of CheckNListBox1, one higher than the grid columns 2 and 3 that show
// them. LoadSettings uses the same 3 and 4 as plain numbers.
constexpr int kValueFlag = 3, kPercentileFlag = 4;
const QString kNotAvailable = QStringLiteral("N/A");

// Columns 2 and 3: the row's flag as the platform's check box, centred in the cell.
class FlagCellDelegate : public QStyledItemDelegate {
public:
    // The form is the QObject parent, so it deletes the delegate; the view does not take ownership
    // of one set for a column.
    FlagCellDelegate(TLegends *legends, int column)
        : QStyledItemDelegate(legends), legends_(legends), column_(column) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem plain = option;
        plain.text.clear();
        // The base class paints the cell's background and selection first, and the indicator is
        // then drawn over them.
        QStyledItemDelegate::paint(painter, plain, index);
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        QStyleOptionButton box;
        const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box);
        // The indicator keeps the style's own size and is shifted back by half of it: a cell
        // centre of 20 and a width of 14 put its left edge at 13.
        box.rect = QRect(option.rect.center().x() - indicator.width() / 2,
                         option.rect.center().y() - indicator.height() / 2, indicator.width(),
                         indicator.height());
        // The state is asked from the form at each paint and is not held in the grid's model, so
        // code that changes a flag must also update the viewport.
        const bool on = column_ == 2 ? legends_->ValueFlag(index.row())
                                     : legends_->PercentileFlag(index.row());
        box.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
    }

private:
    TLegends *legends_;
    int column_;
};

// The space key on a selected flag cell toggles it.
class FlagKeyFilter : public QObject {
public:
    explicit FlagKeyFilter(TLegends *legends) : QObject(legends), legends_(legends) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
            forms::TAdvStringGrid *grid = legends_->AdvStringGrid1;
            if (grid->Col() == 2 || grid->Col() == 3) {
                legends_->ToggleFlagCell(grid->Col(), grid->Row());
                // Returning true swallows the key, so the grid does not also act on the space. In
                // the other columns the key goes on as usual.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TLegends *legends_;
};

void Enable(std::initializer_list<QWidget *> widgets, bool on) {
    for (QWidget *w : widgets)
        w->setEnabled(on);
}

} // namespace

// Gives the share of grid values up to v in percent, or -1 when v lies outside the histogram,
// which callers show as N/A. It throws when there is no histogram of the expected size, so callers
// wrap it in a try block.
double PercentileOfValue(const GridHeader &grid, double v) {
    const GridHistogram *histogram = grid.numericInfo ? grid.numericInfo->histogram : nullptr;
    if (!histogram || !histogram->bins || histogram->binCount != kHistogramBins)
        throw std::runtime_error("the grid has no histogram of 65536 bins");
    const double zmin = histogram->zMin, zmax = histogram->zMax;
    if (v < zmin || v > zmax)
        return -1;
    // Both bounds are answered before the division below. A histogram whose zmin equals its zmax
    // therefore never divides by zero, since a number is then either outside it or equal to a
    // bound.
    if (v == zmin)
        return 0;
    if (v == zmax)
        return 100;
    if (histogram->count == 0)
        throw std::runtime_error("the grid has no values");
    // The span is spread over bins 1 to 65535: with zmin 0 and zmax 100, the value 50 gives 32767
    // + 1 = 32768. Bin 0 takes no part in the sum.
    const auto k = uint32_t(std::floor((v - zmin) * 65534 / (zmax - zmin))) + 1;
    double sum = 0;
    // The bin that holds v is counted whole, so the result is no finer than one bin.
    for (uint32_t i = 1; i <= k && i < kHistogramBins; ++i)
        sum += histogram->bins[i];
    return sum * 100 / histogram->count;
}

// Builds the page's controls and ties them to their handlers. The grid starts with no rows;
// FillLegendEntries or LoadSettings fills it later.
void TLegends::CreateRangePage() {
    AdvStringGrid1 = new forms::TAdvStringGrid(TabSheet1, "AdvStringGrid1");
    AdvStringGrid1->setGeometry(8, 24, 250, 220);
    AdvStringGrid1->SetColCount(4);
    AdvStringGrid1->SetFixedCols(0);
    AdvStringGrid1->SetFixedRows(0);
    AdvStringGrid1->SetRowCount(0);
    AdvStringGrid1->OnSelectCell = [this](forms::TObject *s, int c, int r, bool &can) {
        AdvStringGrid1SelectCell(s, c, r, can);
    };
    InstallCheckCells();
    LabelHeading = new forms::TLabel(TabSheet1, "LabelHeading", "Value");
    LabelHeading->setGeometry(8, 6, 120, 16);
    // The class list occupies the same rectangle as the grid and starts hidden, so only one of the
    // two should be shown at a time.
    ListBoxGrc = new forms::TListBox(TabSheet1, "ListBoxGrc");
    ListBoxGrc->setGeometry(8, 24, 250, 220);
    ListBoxGrc->hide();
    // This list is never meant to be seen here: it is the store for the two flags of each row,
    // which the delegates paint and the settings file saves.
    CheckNListBox1 = new forms::TCheckNListBox(TabSheet1, "CheckNListBox1");
    CheckNListBox1->SetNumChecks(6);
    CheckNListBox1->hide();

    GroupBoxEdit = new forms::TGroupBox(TabSheet1, "GroupBoxEdit", "Edit");
    GroupBoxEdit->setGeometry(268, 16, 184, 110);
    LabelValueEdit = new forms::TLabel(GroupBoxEdit, "LabelValueEdit", "&Value");
    LabelValueEdit->setGeometry(8, 24, 70, 16);
    DoubleEdit1 = new forms::TDoubleEdit(GroupBoxEdit, "DoubleEdit1");
    DoubleEdit1->setGeometry(80, 20, 96, 22);
    DoubleEdit1->AllowNegative = true;
    DoubleEdit1->OnValueChanged = Bind(&TLegends::DoubleEdit1Change);
    LabelValueEdit->SetFocusControl(DoubleEdit1);
    LabelPercentileEdit = new forms::TLabel(GroupBoxEdit, "LabelPercentileEdit", "&Percentile");
    LabelPercentileEdit->setGeometry(8, 52, 70, 16);
    DoubleEdit2 = new forms::TDoubleEdit(GroupBoxEdit, "DoubleEdit2");
    DoubleEdit2->setGeometry(80, 48, 96, 22);
    DoubleEdit2->SetMinValue(0);
    DoubleEdit2->SetMinCompare(forms::dMinLessThan);
    DoubleEdit2->SetMaxValue(100);
    DoubleEdit2->SetMaxCompare(forms::dMaxMoreThan);
    DoubleEdit2->OnValueChanged = Bind(&TLegends::DoubleEdit2Change);
    LabelPercentileEdit->SetFocusControl(DoubleEdit2);
    ButtonInsert = new forms::TButton(GroupBoxEdit, "ButtonInsert", "&Insert");
    ButtonInsert->setGeometry(8, 78, 80, 25);
    ButtonInsert->OnClick = Bind(&TLegends::ButtonInsertClick);
    ButtonDelete = new forms::TButton(GroupBoxEdit, "ButtonDelete", "&Delete");
    ButtonDelete->setGeometry(96, 78, 80, 25);
    ButtonDelete->OnClick = Bind(&TLegends::ButtonDeleteClick);

    BRVBitBtn1 = new forms::TBRVBitBtn(TabSheet1, "BRVBitBtn1", "V&ertical");
    BRVBitBtn1->setGeometry(268, 136, 88, 28);
    // Vertical is the initial orientation. The click handlers set both buttons, so a change to one
    // must be matched on the other.
    BRVBitBtn1->SetDown(true);
    BRVBitBtn1->OnClick = Bind(&TLegends::BRVBitBtn1Click);
    BRVBitBtn2 = new forms::TBRVBitBtn(TabSheet1, "BRVBitBtn2", "H&orizontal");
    BRVBitBtn2->setGeometry(364, 136, 88, 28);
    BRVBitBtn2->OnClick = Bind(&TLegends::BRVBitBtn2Click);
    CheckBoxValue = new forms::TCheckBox(TabSheet1, "CheckBoxValue", "Show V&alue");
    CheckBoxValue->setGeometry(268, 176, 184, 20);
    CheckBoxValue->OnClick = Bind(&TLegends::CheckBoxValueClick);
    CheckBoxPercent = new forms::TCheckBox(TabSheet1, "CheckBoxPercent", "Show P&ct.");
    CheckBoxPercent->setGeometry(268, 200, 184, 20);
    CheckBoxPercent->OnClick = Bind(&TLegends::CheckBoxPercentClick);
}

void TLegends::InstallCheckCells() {
    AdvStringGrid1->setItemDelegateForColumn(2, new FlagCellDelegate(this, 2));
    AdvStringGrid1->setItemDelegateForColumn(3, new FlagCellDelegate(this, 3));
    // Qt reports row before column while ToggleFlagCell takes column before row, hence the swap.
    QObject::connect(AdvStringGrid1, &QTableWidget::cellClicked, this,
                     [this](int row, int col) { ToggleFlagCell(col, row); });
    // The filter sits on the grid itself because the grid, not its viewport, receives the key
    // events while it has the focus.
    AdvStringGrid1->installEventFilter(new FlagKeyFilter(this));
}

bool TLegends::ValueFlag(int row) const {
    return row >= 0 && row < kMaxRows && CheckNListBox1->Checked(row, kValueFlag);
}

bool TLegends::PercentileFlag(int row) const {
    return row >= 0 && row < kMaxRows && CheckNListBox1->Checked(row, kPercentileFlag);
}

// The column is a check column, 3 or 4, not a grid column. A row outside the store is ignored
// without notice, which lets callers loop without testing the range.
void TLegends::SetFlag(int row, int column, bool on) {
    if (row >= 0 && row < kMaxRows)
        CheckNListBox1->SetChecked(row, column, on);
}

// Mouse clicks and the space key both end here. Other columns and rows beyond the grid's present
// row count are turned away, even though the flag store has room for 129 rows.
void TLegends::ToggleFlagCell(int col, int row) {
    if ((col != 2 && col != 3) || row < 0 || row >= AdvStringGrid1->RowCount())
        return;
    const int column = col == 2 ? kValueFlag : kPercentileFlag;
    SetFlag(row, column, !CheckNListBox1->Checked(row, column));
    // The flag lives outside the grid's model, so no model signal would repaint the cell.
    AdvStringGrid1->viewport()->update();
}

void TLegends::FillLegendEntries() {
    NumericGridInfo &info = *grid_->numericInfo;
    // PercentileOfValue works with 65536 bins only, so a missing histogram or one of another size
    // is replaced before the first row is filled.
    if (!info.histogram || info.histogram->binCount != kHistogramBins) {
        lib::UnLoadHistogram(grid_);
        lib::LoadHistogram(grid_, 16);
    }
    AdvStringGrid1->SetRowCount(std::min<int>(info.inflectionCount, kMaxRows));
    for (int i = 0; i < std::min<int>(info.inflectionCount, OV_MAX_INFLECTIONS); ++i) {
        SetFlag(i, kValueFlag, true);
        SetFlag(i, kPercentileFlag, true);
        const double v = info.inflections[i].value;
        AdvStringGrid1->SetCells(0, i, QString::fromStdString(ShownNumber(v)));
        QString percentile = kNotAvailable;
        try {
            double p = PercentileOfValue(*grid_, v);
            // The test for -1 is exact because PercentileOfValue returns it as a literal. A value
            // outside the histogram, or a failure caught below, leaves the row at N/A and the loop
            // goes on.
            if (p != -1)
                percentile = QString::fromStdString(ShownNumber(p));
        } catch (const std::exception &) {
            Desk().LastResultCode = kFailureInsideDesk;
        }
        AdvStringGrid1->SetCells(1, i, percentile);
    }
}

// Copies a row into the two edit boxes. Without a percentile in the row the percentile box is
// disabled but keeps its old number, so its content means nothing until it is enabled again.
void TLegends::SelectRow(int row) {
    if (row < 0 || row >= AdvStringGrid1->RowCount())
        return;
    double v = 0;
    if (forms::TextToFloat(AdvStringGrid1->Cells(0, row), &v))
        DoubleEdit1->ForceValue(v);
    const QString percentile = AdvStringGrid1->Cells(1, row);
    double p = 0;
    if (percentile != kNotAvailable && forms::TextToFloat(percentile, &p)) {
        DoubleEdit2->ForceValue(p);
        DoubleEdit2->setEnabled(true);
    } else {
        DoubleEdit2->setEnabled(false);
    }
}

void TLegends::AdvStringGrid1SelectCell(forms::TObject *, int, int row, bool &) {
    SelectRow(row);
}

// Carries an edited value into the current row and works out its percentile. An empty box is
// ignored, so clearing it to type a new number does not blank the cell.
void TLegends::DoubleEdit1Change(forms::TObject *) {
    const int row = AdvStringGrid1->Row();
    if (AdvStringGrid1->RowCount() == 0 || DoubleEdit1->Text().isEmpty() || row < 0 || !grid_)
        return;
    AdvStringGrid1->SetCells(0, row, DoubleEdit1->Text());
    double p = -1;
    try {
        p = PercentileOfValue(*grid_, DoubleEdit1->Value());
    } catch (const std::exception &) {
        Desk().LastResultCode = kFailureInsideDesk;
    }
    // Outside the histogram, or after a failure, the value stays in its cell but there is no
    // percentile to edit.
    if (p == -1) {
        AdvStringGrid1->SetCells(1, row, kNotAvailable);
        DoubleEdit2->setEnabled(false);
        return;
    }
    DoubleEdit2->ForceValue(p);
    DoubleEdit2->setEnabled(true);
    // The cell takes the box's text, not p itself, so both show the same digits.
    AdvStringGrid1->SetCells(1, row, DoubleEdit2->Text());
}

// The reverse of DoubleEdit1Change: the percentile is looked up in the histogram and the value
// found replaces the one in the row. With no histogram the percentile is still written and the
// value stays as it was.
void TLegends::DoubleEdit2Change(forms::TObject *) {
    const int row = AdvStringGrid1->Row();
    if (AdvStringGrid1->RowCount() == 0 || row < 0 || !grid_ || !grid_->numericInfo)
        return;
    AdvStringGrid1->SetCells(1, row, DoubleEdit2->Text());
    GridHistogram *histogram = grid_->numericInfo->histogram;
    if (!histogram) {
        Desk().LastResultCode = kFailureInsideDesk;
        return;
    }
    DoubleEdit1->ForceValue(lib::ovGetValueForPercentile(histogram, float(DoubleEdit2->Value())));
    AdvStringGrid1->SetCells(0, row, DoubleEdit1->Text());
}

void TLegends::ButtonInsertClick(forms::TObject *) {
    const int rows = AdvStringGrid1->RowCount();
    if (rows > kMaxRows - 1 || !grid_ || !grid_->numericInfo)
        return;
    // An empty grid, or one whose first value is blank, gets the lowest grid value at percentile 0
    // as its first row. In all other cases the new row is inserted blank below the current one.
    if (rows == 0 || AdvStringGrid1->Cells(0, 0).isEmpty()) {
        if (rows == 0)
            AdvStringGrid1->SetRowCount(1);
        GridHistogram *histogram = grid_->numericInfo->histogram;
        if (!histogram) {
            Desk().LastResultCode = kFailureInsideDesk;
            return;
        }
        const double lowest = lib::ovGetValueForPercentile(histogram, 0);
        AdvStringGrid1->SetCells(0, 0, QString::fromStdString(ShownNumber(lowest)));
        AdvStringGrid1->SetCells(1, 0, QStringLiteral("0"));
        return;
    }
    const int row = AdvStringGrid1->Row();
    // With no current row the index is negative and nothing is inserted.
    if (row >= 0 && row < kMaxRows)
        AdvStringGrid1->InsertRows(row + 1, 1);
}

void TLegends::ButtonDeleteClick(forms::TObject *) {
    const int row = AdvStringGrid1->Row();
    if (row >= 0 && row < AdvStringGrid1->RowCount())
        AdvStringGrid1->RemoveRows(row, 1);
}

void TLegends::CheckBoxValueClick(forms::TObject *) {
    const bool on = CheckBoxValue->Checked();
    // All 129 flags are set, not only those of rows now shown, so rows added later start with the
    // same state. Flags toggled one by one before are overwritten.
    for (int i = 0; i < kMaxRows; ++i)
        SetFlag(i, kValueFlag, on);
    AdvStringGrid1->viewport()->update();
    Enable({BRVBitBtn3, LabelFontValue, ComboBoxvalue, LabelPosValue, DoubleEdit3, DoubleEdit6,
            Button6, DoubleEdit9},
           on);
}

void TLegends::CheckBoxPercentClick(forms::TObject *) {
    // A classified legend has no percentiles.
    const bool on = CheckBoxPercent->Checked() && !Classified();
    for (int i = 0; i < kMaxRows; ++i)
        SetFlag(i, kPercentileFlag, on);
    AdvStringGrid1->viewport()->update();
    // The controls follow the same condition as the flags, so on a classified grid they stay
    // disabled even with the box checked.
    Enable({BRVBitBtn4, LabelFontPercentile, ComboBoxPercentile, DoubleEdit4, DoubleEdit7,
            LabelPosPercentile, Button7, DoubleEdit10},
           on);
}

// The scale has no flags per row, so only its controls change. It needs a numeric grid, as
// DrawLegend draws no scale for a classified one.
void TLegends::ScaleCheckBoxClick(forms::TObject *) {
    const bool on = ScaleCheckBox->Checked() && !Classified();
    Enable({Button8, DoubleEdit11, ComboBoxScale, DoubleEdit5, DoubleEdit8, BRVBitBtn5,
            DoubleEdit12, DoubleEdit13, LabelFontScale, LabelPosScale, LabelStart, LabelStep},
           on);
}

// Index 0 means left or bottom and index 1 right or top. Value and percentile labels start at 1
// and the scale at 0, on the opposite side. Choices made before are lost.
void TLegends::FillPlacementLists(bool vertical) {
    const char *first = vertical ? "Left" : "Bottom";
    const char *second = vertical ? "Right" : "Top";
    for (forms::TComboBox *list : {ComboBoxvalue, ComboBoxPercentile, ComboBoxScale}) {
        list->Clear();
        list->AddItem(QString::fromStdString(Tr(first)));
        list->AddItem(QString::fromStdString(Tr(second)));
    }
    ComboBoxvalue->SetItemIndex(1);
    ComboBoxPercentile->SetItemIndex(1);
    ComboBoxScale->SetItemIndex(0);
    // Every click swaps, also on a button already pressed.
    const double height = DoubleEdit14->Value(), width = DoubleEdit15->Value();
    // Both sizes were read before either was written; a height of 2 and a width of 10 become 10
    // and 2.
    DoubleEdit14->ForceValue(width);
    DoubleEdit15->ForceValue(height);
}

void TLegends::BRVBitBtn1Click(forms::TObject *) {
    BRVBitBtn1->SetDown(true);
    BRVBitBtn2->SetDown(false);
    FillPlacementLists(true);
}

void TLegends::BRVBitBtn2Click(forms::TObject *) {
    BRVBitBtn2->SetDown(true);
    BRVBitBtn1->SetDown(false);
    FillPlacementLists(false);
}

} // namespace ovdesk
