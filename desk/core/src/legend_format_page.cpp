// The legend generator's "Format" page: the tick lines (their pens picked in the host's line
// style dialog, their lengths), the frames, the scale intervals, the distance unit and the
// size of the colour boxes.
#include "legend_form.h"
#include "legend_style_picker.h"

namespace ovdesk {

namespace {

// Builds the controls for ticks, frames, scale, unit and box size, and keeps the lengths in step
// with the chosen unit. The numbers live in the edits themselves, always in the unit shown, and
// Layout reads them from there together with the unit. The caption of LabelLength doubles as the
// record of the current unit: the radio button handlers compare it to decide whether a conversion
// is due, then ShowUnitCaptions changes it and ConvertUnits rescales the edits. Pens go straight
// into pens_, which Layout copies.
constexpr double kCentimetresPerInch = 2.54;
// These two texts are compared as well as shown, so LabelLength must carry exactly one of them;
// with any other caption neither radio button would convert.
const QString kLengthCm = QStringLiteral("L&ength  (cm)");
const QString kLengthIn = QStringLiteral("L&ength  (in)");

void Bounded(forms::TDoubleEdit &edit, double minimum, double maximum) {
    // A minus sign is allowed only when the range reaches below 0; the fields bounded on this page
    // start at 0 or 1 and so take none.
    edit.AllowNegative = minimum < 0;
    edit.SetMinValue(minimum);
    edit.SetMinCompare(forms::dMinLessThan);
    edit.SetMaxValue(maximum);
    edit.SetMaxCompare(forms::dMaxMoreThan);
}

} // namespace

void TLegends::CreateFormatPage() {
    GroupBoxTick = new forms::TGroupBox(TabSheet3, "GroupBoxTick", "Tick line style");
    GroupBoxTick->setGeometry(8, 8, 216, 120);
    LabelLength = new forms::TLabel(GroupBoxTick, "LabelLength", kLengthCm);
    LabelLength->setGeometry(96, 16, 110, 16);
    // The button and the edit are passed as references to member pointers, so each call fills the
    // members that Layout and the handlers use later.
    auto tickRow = [&](forms::TButton *&button, forms::TDoubleEdit *&length, const char *name,
                       const char *caption, const char *lengthName, int y) {
        button = new forms::TButton(GroupBoxTick, name, caption);
        button->setGeometry(8, y, 80, 25);
        // The three buttons share one handler, which tells them apart by Sender.
        button->OnClick = Bind(&TLegends::PenButtonClick);
        length = new forms::TDoubleEdit(GroupBoxTick, lengthName);
        length->setGeometry(96, y + 1, 80, 22);
        // Zero stays allowed, as it stands for no visible tick.
        Bounded(*length, 0, 99999);
    };
    tickRow(Button6, DoubleEdit9, "Button6", "&Value", "DoubleEdit9", 34);
    tickRow(Button7, DoubleEdit10, "Button7", "&Percent", "DoubleEdit10", 62);
    tickRow(Button8, DoubleEdit11, "Button8", "S&cale", "DoubleEdit11", 90);

    GroupBoxFrames = new forms::TGroupBox(TabSheet3, "GroupBoxFrames", "Frames");
    GroupBoxFrames->setGeometry(232, 8, 220, 70);
    CheckBoxBorder = new forms::TCheckBox(GroupBoxFrames, "CheckBoxBorder", "Le&gend");
    CheckBoxBorder->setGeometry(8, 20, 200, 20);
    CheckBoxColourGradient =
        new forms::TCheckBox(GroupBoxFrames, "CheckBoxColourGradient", "Colour &Ramp");
    CheckBoxColourGradient->setGeometry(8, 44, 200, 20);

    GroupBoxScale = new forms::TGroupBox(TabSheet3, "GroupBoxScale", "Scale intervals");
    GroupBoxScale->setGeometry(8, 136, 216, 110);
    ScaleCheckBox = new forms::TCheckBox(GroupBoxScale, "ScaleCheckBox", "Sh&ow scale");
    ScaleCheckBox->setGeometry(8, 20, 200, 20);
    ScaleCheckBox->OnClick = Bind(&TLegends::ScaleCheckBoxClick);
    LabelStart = new forms::TLabel(GroupBoxScale, "LabelStart", "Start &at:");
    LabelStart->setGeometry(8, 50, 80, 16);
    DoubleEdit12 = new forms::TDoubleEdit(GroupBoxScale, "DoubleEdit12");
    DoubleEdit12->setGeometry(96, 46, 100, 22);
    // Grid values may lie below zero, so the scale may start there.
    DoubleEdit12->AllowNegative = true;
    LabelStart->SetFocusControl(DoubleEdit12);
    LabelStep = new forms::TLabel(GroupBoxScale, "LabelStep", "Step b&y:");
    LabelStep->setGeometry(8, 78, 80, 16);
    DoubleEdit13 = new forms::TDoubleEdit(GroupBoxScale, "DoubleEdit13");
    DoubleEdit13->setGeometry(96, 74, 100, 22);
    // The field accepts a minus sign, but DrawOnOk refuses a step of 0 or less while the scale is
    // switched on.
    DoubleEdit13->AllowNegative = true;
    LabelStep->SetFocusControl(DoubleEdit13);

    GroupBoxUnits = new forms::TGroupBox(TabSheet3, "GroupBoxUnits", "Units");
    GroupBoxUnits->setGeometry(232, 86, 220, 70);
    RadioButton1 = new forms::TRadioButton(GroupBoxUnits, "RadioButton1", "Centi&meters");
    RadioButton1->setGeometry(8, 20, 200, 20);
    // Checked before its handler is bound, in line with the centimetre captions set on this page.
    // The defaults from FormCreate are centimetres too.
    RadioButton1->SetChecked(true);
    RadioButton1->OnClick = Bind(&TLegends::RadioButton1Click);
    RadioButton2 = new forms::TRadioButton(GroupBoxUnits, "RadioButton2", "&Inches");
    RadioButton2->setGeometry(8, 44, 200, 20);
    RadioButton2->OnClick = Bind(&TLegends::RadioButton2Click);

    GroupBoxBox = new forms::TGroupBox(TabSheet3, "GroupBoxBox", "Colour ramp box size");
    GroupBoxBox->setGeometry(232, 164, 220, 82);
    LabelHeight = new forms::TLabel(GroupBoxBox, "LabelHeight", "Heigh&t (cm)");
    LabelHeight->setGeometry(8, 24, 100, 16);
    DoubleEdit14 = new forms::TDoubleEdit(GroupBoxBox, "DoubleEdit14");
    DoubleEdit14->setGeometry(112, 20, 96, 22);
    Bounded(*DoubleEdit14, 1, 99999);
    LabelHeight->SetFocusControl(DoubleEdit14);
    LabelWidth = new forms::TLabel(GroupBoxBox, "LabelWidth", "&Width (cm)");
    LabelWidth->setGeometry(8, 52, 100, 16);
    DoubleEdit15 = new forms::TDoubleEdit(GroupBoxBox, "DoubleEdit15");
    DoubleEdit15->setGeometry(112, 48, 96, 22);
    Bounded(*DoubleEdit15, 1, 99999);
    LabelWidth->SetFocusControl(DoubleEdit15);
}

void TLegends::PenButtonClick(forms::TObject *Sender) {
    // The index matches pens_ as Layout reads it: 0 value, 1 percentile, 2 scale. A sender other
    // than these buttons gives -1 and is ignored.
    const int kind = Sender == Button6 ? 0 : Sender == Button7 ? 1 : Sender == Button8 ? 2 : -1;
    // PickStyle gets the address of the one clause to replace, so the other two pens are not
    // touched.
    if (kind >= 0)
        PickStyle(this, "CurrentPen()", kLineStyleDialog, &pens_[kind]);
}

void TLegends::ShowUnitCaptions(bool centimetres) {
    // This caption is also the unit record that the radio button handlers test, so it may not
    // change without the values being converted.
    LabelLength->SetCaption(centimetres ? kLengthCm : kLengthIn);
    LabelHeight->SetCaption(centimetres ? "Heigh&t (cm)" : "Heigh&t (in)");
    LabelWidth->SetCaption(centimetres ? "&Width (cm)" : "&Width (in)");
}

void TLegends::ConvertUnits(double factor) {
    // Covers what is measured on the map: three tick lengths, the box height and width, and three
    // label offsets. Scale start and step are grid values and the rotations are degrees, so they
    // stay out. A new length field has to be added here, or it would keep its old number under the
    // new unit.
    for (forms::TDoubleEdit *edit : {DoubleEdit9, DoubleEdit10, DoubleEdit11, DoubleEdit14,
                                     DoubleEdit15, DoubleEdit3, DoubleEdit4, DoubleEdit5})
        edit->ForceValue(edit->Value() * factor);
}

void TLegends::RadioButton1Click(forms::TObject *) {
    // Sets the button itself, so that a direct call from code has the same effect as a click.
    RadioButton1->SetChecked(true);
    // Without this test a second click on the active unit would scale again: 3 cm would become
    // 7.62.
    if (LabelLength->Caption() != kLengthIn)
        return;
    ShowUnitCaptions(true);
    ConvertUnits(kCentimetresPerInch);
}

void TLegends::RadioButton2Click(forms::TObject *) {
    RadioButton2->SetChecked(true);
    // The counterpart of the test in RadioButton1Click: converts only while centimetres are shown.
    if (LabelLength->Caption() != kLengthCm)
        return;
    ShowUnitCaptions(false);
    // A box width of 3 cm becomes about 1.1811 in, and switching back multiplies by 2.54 to give 3
    // again, apart from floating-point rounding.
    ConvertUnits(1 / kCentimetresPerInch);
}

} // namespace ovdesk
