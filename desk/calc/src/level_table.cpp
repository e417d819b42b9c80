/*
 * Keeps a table of contiguous value ranges whose bounds live as text in a spreadsheet control, and
 * asks for the figures that fill it. RunIntervals seeds the Intervals dialog from the present
 * rows, shows it and passes the answers to FillLevelTable, which rewrites the rows. Inserting,
 * deleting and editing a row also write the bound shared with its neighbour, so that no gap opens
 * between them. The row hooks run along with the fills, insertions and deletions, to let a derived
 * form keep its own values in step. LevelColour reads no rows and turns one value into a colour.
 */
#include "level_table.h"

#include <cmath>

#include "desk_state.h"
#include "library_binding.h"
#include "messages.h"
#include "ovforms/float_format.h"

namespace ovdesk {

namespace {

// Used for the two z captions, which are not read back, so it can follow the form library's
// display format where Shown must keep to ".".
QString FixedText(double value) {
    return forms::FloatToStrF(value, forms::ffFixed, 15, Desk().DecimalPlaces);
}

} // namespace

// ---- TIntervals -------------------------------------------------------------------------

TIntervals::TIntervals(QWidget *owner) : TForm(owner, "Intervals") {
    SetCaption("Intervals");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(2935);
    SetClientSize(208, 251);
    // Kept for FormShow, which takes the height of the z panel off it in profile mode.
    fullHeight_ = 251;
    Panel1 = new forms::TPanel(this, "Panel1");
    Panel1->setGeometry(0, 0, 208, 55);
    Label2 = new forms::TLabel(Panel1, "Label2", "Z-min:");
    Label2->setGeometry(8, 6, 60, 16);
    Panel3 = new forms::TPanel(Panel1, "Panel3");
    Panel3->setFrameShape(QFrame::Panel);
    Panel3->setFrameShadow(QFrame::Sunken);
    Panel3->setGeometry(72, 4, 128, 20);
    Label3 = new forms::TLabel(Panel1, "Label3", "Z-max:");
    Label3->setGeometry(8, 30, 60, 16);
    Panel4 = new forms::TPanel(Panel1, "Panel4");
    Panel4->setFrameShape(QFrame::Panel);
    Panel4->setFrameShadow(QFrame::Sunken);
    Panel4->setGeometry(72, 28, 128, 20);

    Label1 = new forms::TLabel(this, "Label1", "Mi&nimum:");
    Label1->setGeometry(8, 64, 64, 16);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(80, 62, 120, 21);
    DoubleEdit1->AllowNegative = true;
    DoubleEdit1->SetDigits(4);
    DoubleEdit1->OnVerifyValue = [this](forms::TObject *s, double o, double n, bool &a) {
        DoubleEdit1VerifyValue(s, o, n, a);
    };
    Label1->SetFocusControl(DoubleEdit1);
    Label4 = new forms::TLabel(this, "Label4", "Ma&ximum:");
    Label4->setGeometry(8, 92, 64, 16);
    DoubleEdit2 = new forms::TDoubleEdit(this, "DoubleEdit2");
    DoubleEdit2->setGeometry(80, 90, 120, 21);
    DoubleEdit2->AllowNegative = true;
    DoubleEdit2->SetDigits(4);
    DoubleEdit2->OnVerifyValue = [this](forms::TObject *s, double o, double n, bool &a) {
        DoubleEdit2VerifyValue(s, o, n, a);
    };
    Label4->SetFocusControl(DoubleEdit2);
    GroupBox1 = new forms::TGroupBox(this, "GroupBox1", "Method");
    GroupBox1->setGeometry(8, 118, 192, 48);
    RadioButton1 = new forms::TRadioButton(GroupBox1, "RadioButton1", "&Interval");
    RadioButton1->setGeometry(10, 20, 80, 20);
    RadioButton1->SetChecked(true);
    // The handler is attached after the button is checked, so nothing SetChecked sets off can
    // reach ShowValueKind before DoubleEdit3 exists.
    RadioButton1->OnClick = Bind(&TIntervals::RadioButton1Click);
    RadioButton2 = new forms::TRadioButton(GroupBox1, "RadioButton2", "N&umber");
    RadioButton2->setGeometry(100, 20, 80, 20);
    RadioButton2->OnClick = Bind(&TIntervals::RadioButton2Click);
    Label5 = new forms::TLabel(this, "Label5", "&Value");
    Label5->setGeometry(8, 178, 64, 16);
    DoubleEdit3 = new forms::TDoubleEdit(this, "DoubleEdit3");
    DoubleEdit3->setGeometry(80, 176, 120, 21);
    DoubleEdit3->SetMinValue(0);
    DoubleEdit3->SetMinCompare(forms::dMinLessThanEqualTo);
    DoubleEdit3->OnMinVoid = Bind(&TIntervals::DoubleEdit3MinVoid);
    Label5->SetFocusControl(DoubleEdit3);
    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(24, 216, 75, 25);
    Button1->SetDefault(true);
    Button1->ModalResult = forms::mrOk;
    Button2 = new forms::TButton(this, "Button2", "Cancel");
    Button2->setGeometry(110, 216, 75, 25);
    Button2->SetCancel(true);
    Button2->ModalResult = forms::mrCancel;
}

// A profile has no grid z range to show, so the top panel is hidden and the rest closes up by its
// height of 55, the client height going from 251 to 196. The visibility test keeps a second show
// from moving the controls again.
void TIntervals::FormShow() {
    if (ProfileMode && Panel1->isVisible()) {
        Panel1->setVisible(false);
        // Direct children only: the radio buttons move with their group box and would be shifted
        // twice otherwise.
        for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w != Panel1)
                w->move(w->x(), w->y() - 55);
        SetClientSize(208, fullHeight_ - 55);
    }
    ShowValueKind();
}

// One edit field serves both methods: a whole number of rows, or an interval with the preferred
// decimals. Each switch reloads it from Rows or Interval, so a figure typed for the other method
// is dropped.
void TIntervals::ShowValueKind() {
    if (RadioButton2 && RadioButton2->Checked()) {
        DoubleEdit3->SetIntegerMode(true);
        DoubleEdit3->ForceValue(Rows);
    } else {
        DoubleEdit3->SetIntegerMode(false);
        DoubleEdit3->SetDigits(Desk().DecimalPlaces);
        DoubleEdit3->ForceValue(Interval);
    }
}

void TIntervals::RadioButton1Click(forms::TObject *) {
    ShowValueKind();
}

void TIntervals::RadioButton2Click(forms::TObject *) {
    ShowValueKind();
}

void TIntervals::DoubleEdit1VerifyValue(forms::TObject *, double, double newValue, bool &accept) {
    double maximum = DoubleEdit2->Value();
    // Equal bounds are refused too. The test uses the present maximum, so going from 0..10 to
    // 20..30 means changing the maximum first.
    accept = newValue < maximum;
    if (!accept)
        ShowInfo(Tr("Value must be less than " + DoubleEdit2->text().toStdString()));
}

void TIntervals::DoubleEdit2VerifyValue(forms::TObject *, double, double newValue, bool &accept) {
    double minimum = DoubleEdit1->Value();
    accept = newValue > minimum;
    if (!accept)
        ShowInfo(Tr("Value must be greater than " + DoubleEdit1->text().toStdString()));
}

void TIntervals::DoubleEdit3MinVoid(forms::TObject *) {
    ShowInfo(Tr("Interval must be greater than 0"));
}

// ---- TLevelForm -------------------------------------------------------------------------

TLevelForm::TLevelForm(QWidget *owner, const QString &name) : TForm(owner, name) {
    vaSpread1 = new forms::TvaSpread(this, "vaSpread1");
    vaSpread1->OnEditMode = [this](forms::TObject *s, int col, int row, int mode, bool changed) {
        LevelEditMode(s, col, row, mode, changed);
    };
    Intervals = new TIntervals(this);
}

TLevelForm::~TLevelForm() = default;

// Clearing the pointer matters, because RunIntervals tests it and then does nothing.
void TLevelForm::FreeIntervals() {
    delete Intervals;
    Intervals = nullptr;
}

QString TLevelForm::Shown(double value) {
    // The table keeps "." whatever the user's settings, so its texts read back exactly.
    return QString::number(value, 'f', Desk().DecimalPlaces);
}

// The form library's conversion is tried first, then Qt's, which expects "." as Shown writes it.
// Text that neither can read counts as 0.
double TLevelForm::Cell(int col, int row) const {
    double value = 0;
    QString text = vaSpread1->GetText(col, row).trimmed();
    if (!forms::TextToFloat(text, &value)) {
        bool ok = false;
        value = text.toDouble(&ok);
        if (!ok)
            value = 0;
    }
    return value;
}

void TLevelForm::SetCell(int col, int row, double value) {
    vaSpread1->SetText(col, row, Shown(value));
}

void TLevelForm::FillLevelTable(double step, uint32_t count, bool byNumber, double maximum,
                                double minimum) {
    double range = maximum - minimum;
    // By number on a numeric grid, the step comes from the grid's own z range in place of the
    // bounds passed in; the first row still starts at minimum.
    if (!ProfileMode && byNumber && Grid && Grid->numericInfo)
        range = Grid->numericInfo->zMax - Grid->numericInfo->zMin;
    if (byNumber) {
        // Without this return the step would be a division by zero; the table stays as it was.
        if (count == 0)
            return;
        step = range / count;
    } else {
        // A part interval gets a full row: 0 to 10 by 3 gives ceil(3.33) = 4 rows, the last being
        // 9 to 12. A step that is not positive becomes infinity, and that or a negative row count
        // becomes 2049, which the limit below refuses. Testing the range before the cast matters,
        // since converting a double that does not fit is undefined.
        double rows = step > 0 ? std::ceil((maximum - minimum) / step) : INFINITY;
        count = rows >= 0 && rows <= double(kMaxLevels) ? uint32_t(rows) : kMaxLevels + 1u;
    }
    if (count > uint32_t(kMaxLevels)) {
        ShowInfo(Tr(TooManyLevelsText()));
        return;
    }
    vaSpread1->SetMaxRows(int(count));
    // The derived form drops its old row values before AddFilledRow supplies new ones, and each of
    // those calls comes after both bounds of its row are set, so the hook can read them.
    ClearRowValues();
    double v = minimum;
    for (int i = 1; i <= int(count); ++i) {
        SetLower(i, v);
        // The same v is written as the upper bound here and as the lower bound on the next pass,
        // so the two texts match exactly.
        v += step;
        SetUpper(i, v);
        AddFilledRow(i);
    }
    vaSpread1->viewport()->update();
}

void TLevelForm::InsertLevel() {
    if (Rows() >= kMaxLevels) {
        ShowInfo(Tr("Cannot have more than 2048 contour levels"));
        return;
    }
    int q = std::clamp(vaSpread1->Row(), 1, std::max(Rows(), 1));
    double r = Rows() > 0 ? Lower(q) : 0, s = Rows() > 0 ? Upper(q) : 0;
    // A row of 10 to 20 gives 15: the new row q becomes 10 to 15, and the old one, moved down to q
    // + 1, becomes 15 to 20 with its upper bound untouched.
    double middle = s - (s - r) / 2;
    vaSpread1->InsertRow(q);
    SetLower(q, r);
    SetUpper(q, middle);
    SetLower(q + 1, middle);
    AddInsertedRow(q);
    vaSpread1->viewport()->update();
}

void TLevelForm::DeleteLevel() {
    int n = Rows();
    int q = vaSpread1->Row();
    // The last remaining row cannot be deleted, which keeps Lower(1) and Upper(1) available to
    // RunIntervals.
    if (n <= 1 || q < 1 || q > n)
        return;
    // Closes the gap left by an inner row: with 0-10, 10-20 and 20-30, deleting the second leaves
    // 0-20 and 20-30. Deleting the first or last row leaves no gap, so the table just covers less.
    // The copy has to come before DeleteRow, while q still names the old row.
    if (q > 1 && q < n)
        vaSpread1->SetText(2, q - 1, vaSpread1->GetText(2, q));
    vaSpread1->DeleteRow(q);
    RemoveRowValues(q);
    // Deleting the bottom row can leave the active row past the end.
    if (vaSpread1->Row() > Rows())
        vaSpread1->SetRow(Rows());
    vaSpread1->viewport()->update();
}

void TLevelForm::LevelEditMode(forms::TObject *, int col, int row, int mode, bool changeMade) {
    if (col != 1 && col != 2)
        return;
    // Mode 1 marks the start of an edit; the value is remembered so that a refused entry can be
    // put back.
    if (mode == 1) {
        editValue_ = Cell(col, row);
        return;
    }
    if (!changeMade)
        return;
    int n = Rows();
    double value = Cell(col, row);
    bool hasPrevious = !(row == 1 && col == 1);
    bool hasNext = !(row == n && col == 2);
    double low = 0, high = 0;
    if (col == 1) {
        if (hasPrevious)
            low = Upper(row - 1);
        high = Upper(row);
        hasNext = true;
    } else {
        low = Lower(row);
        hasPrevious = true;
        if (hasNext)
            high = Lower(row + 1);
    }
    // The comparisons are negated so that a NaN is refused as well. They are strict, so a row
    // cannot shrink to nothing: in a row of 0 to 10 a lower bound of 10 is put back.
    if ((hasPrevious && !(value > low)) || (hasNext && !(value < high))) {
        SetCell(col, row, editValue_);
        return;
    }
    // Rewrites the typed text in the table's own format, then the neighbour's copy of the bound
    // gets the same value.
    SetCell(col, row, value);
    if (col == 1 && row > 1)
        SetUpper(row - 1, value);
    if (col == 2 && row < n)
        SetLower(row + 1, value);
}

void TLevelForm::RunIntervals() {
    int n = Rows();
    if (!Intervals || n < 1)
        return;
    // Has to be set before ShowModal, because FormShow lays the dialog out by it.
    Intervals->ProfileMode = ProfileMode;
    double minimum = Lower(1), maximum = IntervalsMaximum();
    // The width of the first row stands for the interval, even when the rows differ in width.
    Intervals->Interval = Upper(1) - Lower(1);
    Intervals->Rows = uint32_t(n);
    Intervals->DoubleEdit1->ForceValue(minimum);
    Intervals->DoubleEdit2->ForceValue(maximum);
    if (!ProfileMode && Grid && Grid->numericInfo) {
        Intervals->Panel3->SetCaption(FixedText(Grid->numericInfo->zMin));
        Intervals->Panel4->SetCaption(FixedText(Grid->numericInfo->zMax));
    }
    if (Intervals->ShowModal() != forms::mrOk)
        return;
    bool byNumber = Intervals->RadioButton2->Checked();
    // One field gives both figures and FillLevelTable uses only the one that fits the method: by
    // number it works out the step, by interval the count.
    double step = byNumber ? 0 : Intervals->DoubleEdit3->Value();
    uint32_t count = Intervals->DoubleEdit3->IntValue();
    FillLevelTable(step, count, byNumber, Intervals->DoubleEdit2->Value(),
                   Intervals->DoubleEdit1->Value());
}

void TLevelForm::LevelColour(double value, uint8_t &red, uint8_t &green, uint8_t &blue) const {
    red = green = blue = 255;
    if (!ProfileMode) {
        if (!Grid || !Grid->numericInfo || !lib::ovGetRGBColorForValue)
            return;
        // The call writes to locals, so one that fails halfway cannot leave a mixed colour in the
        // results, which stay white.
        uint8_t r = 255, g = 255, b = 255;
        try {
            if (lib::ovGetRGBColorForValue(Grid->numericInfo, value, &r, &g, &b) != 0)
                return;
        } catch (...) {
            return;
        }
        red = r, green = g, blue = b;
        return;
    }
    if (Stops.empty())
        return;
    size_t d = 0;
    // Finds the first stop not below the value, which relies on Stops being in ascending order.
    // Values outside the stops take the colour of the nearest end.
    while (d < Stops.size() && Stops[d].value < value)
        ++d;
    const ColourStop *stop = nullptr;
    if (d == 0)
        stop = &Stops.front();
    else if (d == Stops.size())
        stop = &Stops.back();
    else if (Stops[d - 1].value == Stops[d].value)
        stop = &Stops[d];
    if (stop) {
        red = stop->red, green = stop->green, blue = stop->blue;
        return;
    }
    const ColourStop &a = Stops[d - 1], &b = Stops[d];
    // The share of the way from a to b: between stops at 0 and 10 the value 2.5 gives 0.25, so red
    // going from 200 to 100 becomes 175. The channels are subtracted as int because the difference
    // may be negative.
    double t = (value - a.value) / (double(b.value) - a.value);
    auto mix = [&](uint8_t ca, uint8_t cb) { return uint8_t(int(ca + t * (int(cb) - int(ca)))); };
    red = mix(a.red, b.red);
    green = mix(a.green, b.green);
    blue = mix(a.blue, b.blue);
}

} // namespace ovdesk
