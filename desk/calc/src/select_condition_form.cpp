/*
 * Edits one clause of a grid query: a grid, an operator and a number or class. SetGrids comes
 * first, so that SetGrid can find its grid in the list; SetGrid then sets the mode, which decides
 * the operators offered and which of two overlapping value controls is visible. ShowClause builds
 * on SetGrid to load an existing clause. OK stores the texts, while OperatorCode and ClauseValue
 * read the controls at the time of the call, so they need the form to be still alive.
 */
#include "select_condition_form.h"

#include "desk_state.h"
#include "messages.h"
#include "ovforms/float_format.h"
#include "result_display.h"

namespace ovdesk {

// The position in this array is the operator code. Codes 0 to 5 take a value and 6 and 7 do not,
// and FollowOperator and OKBtnClick test for that split by number, so the order must stay. The
// texts are English here and translated when shown.
const char *const kQueryOperators[8] = {"=", "!=", "<", ">", "<=", ">=", "Any Value", "Null Value"};

namespace {

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}
QString Shown(const char *english) {
    return Q(Tr(english));
}

// Fixed format writes the limit without thousands separators, unlike the number format used in the
// two z panels.
QString Bound(double value) {
    return forms::FloatToStrF(value, forms::ffFixed, 15, Desk().DecimalPlaces);
}

} // namespace

TSelectCondition::TSelectCondition(QWidget *owner) : TForm(owner, "SelectCondition") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poOwnerFormCenter);
    SetClientSize(330, 200);
    GridLabel = new forms::TLabel(this, "GridLabel", "&Grid:");
    GridLabel->setGeometry(8, 12, 70, 16);
    GridCombo = new forms::TComboBox(this, "GridCombo");
    GridCombo->setGeometry(84, 10, 238, 22);
    GridCombo->OnChange = Bind(&TSelectCondition::GridComboChange);
    GridLabel->SetFocusControl(GridCombo);
    OperatorLabel = new forms::TLabel(this, "OperatorLabel", "&Operator:");
    OperatorLabel->setGeometry(8, 44, 70, 16);
    OperatorCombo = new forms::TComboBox(this, "OperatorCombo");
    OperatorCombo->setGeometry(84, 42, 238, 22);
    OperatorCombo->OnChange = Bind(&TSelectCondition::OperatorComboChange);
    OperatorLabel->SetFocusControl(OperatorCombo);
    ValueLabel = new forms::TLabel(this, "ValueLabel", "&Value:");
    ValueLabel->setGeometry(8, 76, 70, 16);
    ValueEdit = new forms::TDoubleEdit(this, "ValueEdit");
    ValueEdit->setGeometry(84, 74, 238, 22);
    ValueEdit->AllowNegative = true;
    // Both comparisons include the bound itself, so the z minimum that SetGrid puts in is a valid
    // value.
    ValueEdit->SetMinCompare(forms::dMinLessThanEqualTo);
    ValueEdit->SetMaxCompare(forms::dMaxMoreThanEqualTo);
    // The limit is read when the event fires, so the message names the range of the grid chosen
    // last.
    ValueEdit->OnMaxVoid = [this](forms::TObject *) {
        ShowInfo(Tr("Value must be less than or equal to ") +
                 Bound(ValueEdit->MaxValue()).toStdString());
    };
    ValueEdit->OnMinVoid = [this](forms::TObject *) {
        ShowInfo(Tr("Value must be greater than or equal to ") +
                 Bound(ValueEdit->MinValue()).toStdString());
    };
    ClassCombo = new forms::TComboBox(this, "ClassCombo");
    // This takes the same rectangle as ValueEdit; SetGrid makes one of the two visible.
    ClassCombo->setGeometry(84, 74, 238, 22);
    ClassCombo->setVisible(false);
    auto *zMin = new forms::TLabel(this, "ZMinCaption", "Z-min:");
    zMin->setGeometry(8, 110, 70, 16);
    ZMinPanel = new forms::TPanel(this, "ZMinPanel");
    ZMinPanel->setGeometry(84, 106, 238, 22);
    auto *zMax = new forms::TLabel(this, "ZMaxCaption", "Z-max:");
    zMax->setGeometry(8, 138, 70, 16);
    ZMaxPanel = new forms::TPanel(this, "ZMaxPanel");
    ZMaxPanel->setGeometry(84, 134, 238, 22);
    ZMinLabel = zMin;
    ZMaxLabel = zMax;
    OKBtn = new forms::TButton(this, "OKBtn", "OK");
    OKBtn->setGeometry(160, 168, 78, 25);
    OKBtn->SetDefault(true);
    OKBtn->ModalResult = forms::mrOk;
    // The handler just records the clause texts; closing the form is left to ModalResult.
    OKBtn->OnClick = Bind(&TSelectCondition::OKBtnClick);
    CancelBtn = new forms::TButton(this, "CancelBtn", "Cancel");
    CancelBtn->setGeometry(244, 168, 78, 25);
    CancelBtn->SetCancel(true);
    CancelBtn->ModalResult = forms::mrCancel;
}

// Keeps the pointers without owning them and adds one item per grid, even for a null path, so a
// combo index is also an index into grids_. The current grid does not change until SetGrid is
// called.
void TSelectCondition::SetGrids(const std::vector<GridHeader *> &grids) {
    grids_ = grids;
    GridCombo->Clear();
    for (GridHeader *grid : grids)
        GridCombo->AddItem(Q(FilePart(grid->path ? grid->path : "")));
}

// The grid must not be null. One that is missing from the list still becomes the current grid, but
// the combo box then keeps its earlier selection.
void TSelectCondition::SetGrid(GridHeader *grid) {
    grid_ = grid;
    for (size_t i = 0; i < grids_.size(); ++i)
        if (grids_[i] == grid)
            GridCombo->SetItemIndex(int(i));
    // Every type other than classified is handled as numeric.
    mode_ = grid->gridType == OV_GRID_CLASSIFIED ? 2 : 1;
    // The mode must be known first. Refilling puts the operator back to "=", so an earlier choice
    // does not survive a change of grid.
    FillOperators();
    if (mode_ == 1) {
        // Without numeric information the range collapses to 0 to 0.
        double zMin = grid->numericInfo ? grid->numericInfo->zMin : 0;
        double zMax = grid->numericInfo ? grid->numericInfo->zMax : 0;
        ValueEdit->SetDigits(Desk().DecimalPlaces);
        ValueEdit->SetMinValue(zMin);
        ValueEdit->SetMaxValue(zMax);
        ValueEdit->ForceValue(zMin);
        ZMinPanel->SetCaption(forms::FloatToStrF(zMin, forms::ffNumber, 15, Desk().DecimalPlaces));
        ZMaxPanel->SetCaption(forms::FloatToStrF(zMax, forms::ffNumber, 15, Desk().DecimalPlaces));
    } else {
        ClassCombo->Clear();
        classNumbers_.clear();
        // Class numbers start at 1, highestIndex is included, and empty entries are skipped. With
        // classes 1, 3 and 7 present, classNumbers_ holds 1, 3, 7 and combo item 1 means class 3.
        // A class without a label still gets an item, which keeps the two lists in step.
        if (const ClassDictionary *dictionary = grid->classDictionary)
            for (int i = 1; i <= dictionary->highestIndex; ++i)
                if (const ClassEntry *entry = dictionary->entries[i]) {
                    ClassCombo->AddItem(Q(entry->label ? entry->label : ""));
                    classNumbers_.push_back(i);
                }
        if (ClassCombo->Count() > 0)
            ClassCombo->SetItemIndex(0);
        ZMinPanel->SetCaption(Shown("N/A"));
        ZMaxPanel->SetCaption(Shown("N/A"));
    }
    ValueEdit->setVisible(mode_ == 1);
    ClassCombo->setVisible(mode_ == 2);
    FollowOperator();
}

void TSelectCondition::ShowClause(GridHeader *grid, int operatorCode, double value) {
    // This must come before the clause is loaded, because it rebuilds the lists and resets both
    // operator and value.
    SetGrid(grid);
    // The item is found by its translated text because positions and codes differ: in the numeric
    // list "<" has code 2 but stands at index 3. A code outside 0 to 7 leaves "=" selected.
    if (operatorCode >= 0 && operatorCode < 8)
        OperatorCombo->SetItemIndex(OperatorCombo->IndexOf(Shown(kQueryOperators[operatorCode])));
    if (mode_ == 1) {
        ValueEdit->ForceValue(value);
    } else {
        // For a classified grid the value is a class number, not a list index. If no class
        // matches, the first one stays selected.
        for (size_t i = 0; i < classNumbers_.size(); ++i)
            if (classNumbers_[i] == int(value))
                ClassCombo->SetItemIndex(int(i));
    }
    FollowOperator();
}

void TSelectCondition::FillOperators() {
    OperatorCombo->Clear();
    static const int kNumeric[] = {0, 1, 3, 2, 4, 5, 6, 7};
    // Classified grids are offered equality, "Any Value" and "Null Value", without the ordering
    // comparisons.
    static const int kClassified[] = {0, 1, 6, 7};
    if (mode_ == 1)
        for (int code : kNumeric)
            OperatorCombo->AddItem(Shown(kQueryOperators[code]));
    else
        for (int code : kClassified)
            OperatorCombo->AddItem(Shown(kQueryOperators[code]));
    OperatorCombo->SetItemIndex(0);
}

// Turns the shown text back into a code, since the item position is not the code. The loop stops
// before 7, which is the answer for "Null Value" and for any unmatched text. Two operators with
// the same translation would both give the lower code.
int TSelectCondition::OperatorCode() const {
    std::string text = OperatorCombo->Text().toStdString();
    for (int code = 0; code < 7; ++code)
        if (text == Tr(kQueryOperators[code]))
            return code;
    return 7;
}

double TSelectCondition::ClauseValue() {
    if (mode_ == 2) {
        int index = ClassCombo->ItemIndex();
        // With no class selected the result is 0, which is no class number because SetGrid starts
        // at 1.
        return index >= 0 && index < int(classNumbers_.size()) ? classNumbers_[index] : 0;
    }
    return ValueEdit->Value();
}

// Enables the value control just when the operator uses it: codes 0 to 5 for numbers, 0 and 1 for
// classes. With "Any Value", code 6, both controls are disabled. It has to run after each change
// of mode or operator.
void TSelectCondition::FollowOperator() {
    int code = OperatorCode();
    ValueEdit->setEnabled(mode_ == 1 && code <= 5);
    ClassCombo->setEnabled(mode_ == 2 && code <= 1);
}

void TSelectCondition::FormShow() {
    SetCaption("Select Condition");
    FollowOperator();
}

void TSelectCondition::GridComboChange(forms::TObject *) {
    int index = GridCombo->ItemIndex();
    if (index >= 0 && index < int(grids_.size()))
        SetGrid(grids_[index]);
}

void TSelectCondition::OperatorComboChange(forms::TObject *) {
    FollowOperator();
}

void TSelectCondition::OKBtnClick(forms::TObject *) {
    operatorText_ = OperatorCombo->Text().toStdString();
    conditionText_ = GridCombo->Text().toStdString() + " " + operatorText_;
    int code = OperatorCode();
    if (mode_ == 1 && code <= 5) {
        ValueEdit->Value(); // a typed value is checked before it is taken
        conditionText_ += ' ';
        conditionText_ += ValueEdit->Text().toStdString();
    } else if (mode_ == 2 && code <= 1) {
        conditionText_ += ' ';
        conditionText_ += ClassCombo->Text().toStdString();
    }
}

} // namespace ovdesk
