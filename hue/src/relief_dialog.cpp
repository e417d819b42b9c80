/*
 * Lets the user edit the azimuth, inclination, contrast and brightness of the relief shading. The
 * constructor copies the given settings into public members and builds one row of label, edit and
 * spin button for each. The edit's text is what counts: a spin button only writes into its edit,
 * and OkClick reads the edits. The members change only when all four texts pass, so after Cancel
 * they still hold the values passed in.
 */
#include "relief_dialog.h"

#include "dialog_units.h"

#include "ovforms/dictionary.h"

#include "ovwin/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hue {

namespace {

// Drops trailing zeros, so 45.0 shows as "45" and 22.5 as "22.5".
QString Shown(double value) {
    return QString::asprintf("%.15g", value);
}

// The number typed into edit, or a message and the focus back on it.
bool ReadNumber(forms::TForm& form, forms::TEdit* edit, double low, double high, bool integer,
                double* value) {
    // Blanks around the number are allowed. A character outside Latin-1 turns into a question mark
    // here and so fails as a number.
    const QByteArray text = edit->Text().trimmed().toLatin1();
    char* end = nullptr;
    const double number = std::strtod(text.constData(), &end);
    // The whole text must be used up, so "12 kg" is refused. The finite test turns away "inf",
    // "nan" and numbers too large for a double.
    const bool isNumber = !text.isEmpty() && end == text.constData() + text.size() &&
                          std::isfinite(number);
    QString message;
    // Judged by value and not by spelling: "30.0" and "3e1" both pass as the integer 30, while
    // "30.5" does not. Both limits are allowed values.
    if (integer && (!isNumber || number != std::trunc(number) || number < low || number > high))
        message = low == 0 && high == 255
                      ? forms::Translate(QStringLiteral("Please enter an integer between 0 and 255."))
                      : forms::Translate(QStringLiteral("Please enter an integer between %1 and %2."))
                            .arg(low).arg(high);
    else if (!integer && !isNumber)
        message = forms::Translate(QStringLiteral("Please enter a number."));
    else if (!integer && (number < low || number > high))
        message = forms::Translate(QStringLiteral("Please enter a number between %1 and %2."))
                      .arg(low).arg(high);
    if (message.isEmpty()) {
        *value = number;
        return true;
    }
    win::MessageBox(reinterpret_cast<void*>(form.Handle()), message.toStdString(),
                    form.Caption().toStdString(), win::MB_OK | win::MB_ICONWARNING);
    // The refused text is selected, so typing replaces it at once. *value has not been written.
    edit->setFocus();
    edit->selectAll();
    return false;
}

}  // namespace

ReliefShadingDialog::ReliefShadingDialog(QWidget* owner, double azimuthIn, double inclinationIn,
                                         uint8_t brightnessIn, uint8_t contrastIn)
    : HueForm(owner, QStringLiteral("ReliefShadingDialog"), 45),
      azimuth(azimuthIn), inclination(inclinationIn), brightness(brightnessIn),
      contrast(contrastIn) {
    SetCaption(QStringLiteral("Relief Shading Properties"));
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poOwnerFormCenter);
    SetClientSize(Du::X(201), Du::Y(74));
    // One entry per row, from top to bottom. The pointers lead to the dialog's members, which the
    // loop below fills with the new controls.
    struct Row {
        const char* label;
        forms::TEdit** edit;
        forms::TSpinEdit** spin;
        const char* editName;
        const char* spinName;
        // Limits of the spin button only. OkClick checks the typed text against its own copy of
        // the same numbers, so change both together.
        int low, high;
        double value;
    } rows[] = {
        {"&Azimuth:", &Ctl1006, &Ctl1011, "Ctl1006", "Ctl1011", 0, 359, azimuth},
        {"&Inclination:", &Ctl1007, &Ctl1012, "Ctl1007", "Ctl1012", 0, 90, inclination},
        {"&Contrast:", &Ctl1008, &Ctl1013, "Ctl1008", "Ctl1013", 0, 255, double(contrast)},
        {"&Brightness:", &Ctl1010, &Ctl1014, "Ctl1010", "Ctl1014", 0, 255, double(brightness)},
    };
    int y = 7;
    for (Row& row : rows) {
        auto* label = new forms::TLabel(this, QString::fromLatin1(row.editName) + "Label",
                                        QString::fromLatin1(row.label));
        Du::Place(label, 7, y + 2, 50, 8);
        *row.edit = new forms::TEdit(this, QString::fromLatin1(row.editName));
        Du::Place(*row.edit, 60, y, 60, 12);
        (*row.edit)->SetText(Shown(row.value));
        label->SetFocusControl(*row.edit);
        // The spin button sets the edit's integer text.
        *row.spin = new forms::TSpinEdit(this, QString::fromLatin1(row.spinName), row.low, row.high);
        Du::Place(*row.spin, 121, y, 12, 12);
        (*row.spin)->SetValue(int(std::clamp(row.value, double(row.low), double(row.high))));
        // Copies of the pointers for the handler, because the row table is gone when the
        // constructor returns.
        forms::TEdit* edit = *row.edit;
        forms::TSpinEdit* spin = *row.spin;
        // Attached after SetValue, so setting the spin button at the start cannot replace the
        // text. An azimuth of 22.5 stays "22.5" in the edit while the spin button holds 22.
        spin->OnChange = [edit, spin](forms::TObject*) { edit->SetText(QString::number(spin->Value())); };
        // The rows start at 7, 22, 37 and 52 units, and the last edit ends at 64 of the 74 units
        // of height.
        y += 15;
    }
    Ctl1 = new forms::TButton(this, QStringLiteral("Ctl1"), QStringLiteral("OK"));
    Du::Place(Ctl1, 144, 7, 50, 14);
    Ctl1->ModalResult = forms::mrOk;
    Ctl1->SetDefault(true);
    Ctl1->OnClick = Bind(&ReliefShadingDialog::OkClick);
    Ctl2 = new forms::TButton(this, QStringLiteral("Ctl2"), QStringLiteral("Cancel"));
    Du::Place(Ctl2, 144, 24, 50, 14);
    Ctl2->ModalResult = forms::mrCancel;
    Ctl2->SetCancel(true);
}

// Reads into locals first, so a bad fourth field leaves the first three settings unchanged as
// well.
void ReliefShadingDialog::OkClick(forms::TObject*) {
    double a = 0, i = 0, c = 0, b = 0;
    // Stops at the first bad field, so the user gets one message at a time. Angles may have
    // decimals; contrast and brightness must be whole numbers.
    if (!ReadNumber(*this, Ctl1006, 0, 359, false, &a) ||
        !ReadNumber(*this, Ctl1007, 0, 90, false, &i) ||
        !ReadNumber(*this, Ctl1008, 0, 255, true, &c) ||
        !ReadNumber(*this, Ctl1010, 0, 255, true, &b)) {
        // Takes back the button's mrOk, so that the dialog stays open for a correction.
        SetModalResult(forms::mrNone);
        return;
    }
    azimuth = a;
    inclination = i;
    // The casts lose nothing, as ReadNumber has limited both to whole numbers from 0 to 255.
    contrast = uint8_t(c);
    brightness = uint8_t(b);
}

}  // namespace hue
