/*
 * A numeric edit that keeps an accepted value beside the text on screen. Keys pass through
 * FilterKey and mark the text as typed; Check later parses it, when the value is read or the edit
 * is left, and either accepts the number or restores lastText_. SetValue applies the same bounds
 * and veto to values from code, while ForceValue goes round them. Since typed_ says whether text
 * and value may differ, code that changes either must keep it right.
 */
#include "ovforms/double_edit.h"

#include <QKeyEvent>

#include <cmath>

namespace forms {

TDoubleEdit::TDoubleEdit(QWidget *parent, const QString &name) : TEdit(parent, name) {
    EnabledColor = palette().color(QPalette::Base);
    DisabledColor = palette().color(QPalette::Button);
    setMaxLength(22);
    setContextMenuPolicy(Qt::NoContextMenu);
    setText(QStringLiteral("0") + FormatSettings().DecimalSeparator + QStringLiteral("0000"));
    lastText_ = text();
}

QString TDoubleEdit::Formatted(double value) const {
    return FloatToStrF(value, floatFormat_, precision_, digits_);
}

void TDoubleEdit::Show(double value) {
    setText(Formatted(value));
    lastText_ = text();
}

// Returns 0 for an allowed value, 1 for the maximum and 2 for the minimum, the codes RaiseVoid
// expects. With a maximum of 10, dMaxMoreThan lets 10 in and dMaxMoreThanEqualTo refuses it.
int TDoubleEdit::BoundRefusal(double value) const {
    if ((maxCompare_ == dMaxMoreThan && value > maxValue_) ||
        (maxCompare_ == dMaxMoreThanEqualTo && value >= maxValue_))
        return 1;
    if ((minCompare_ == dMinLessThan && value < minValue_) ||
        (minCompare_ == dMinLessThanEqualTo && value <= minValue_))
        return 2;
    return 0;
}

void TDoubleEdit::RaiseVoid(int refusal) {
    setFocus(Qt::OtherFocusReason);
    const TNotifyEvent &event = refusal == 1 ? OnMaxVoid : OnMinVoid;
    if (event)
        event(this);
}

// Acceptance is the default, so a missing handler, or one that leaves the flag alone, lets the
// value through.
bool TDoubleEdit::Vetoed(double newValue) {
    bool accept = true;
    if (OnVerifyValue)
        OnVerifyValue(this, value_, newValue, accept);
    return !accept;
}

// Reading can run Check, so it may rewrite the text and raise events.
double TDoubleEdit::Value() {
    if (typed_)
        Check();
    return value_;
}

// The step through int64_t makes negative values wrap: -1 becomes 4294967295.
uint32_t TDoubleEdit::IntValue() {
    // Rounded to the nearest integer, halves to the even one.
    return uint32_t(int64_t(std::nearbyint(Value())));
}

// A refused or vetoed value leaves the old value, the text and any pending typing in place. An
// accepted one discards pending typing and raises OnValueChanged even if the number is the same.
void TDoubleEdit::SetValue(double value) {
    if (int refusal = BoundRefusal(value)) {
        RaiseVoid(refusal);
        return;
    }
    if (Vetoed(value))
        return;
    value_ = value;
    typed_ = false;
    Show(value);
    if (OnValueChanged)
        OnValueChanged(this);
}

// Skips the bounds, the veto and OnValueChanged.
void TDoubleEdit::ForceValue(double value) {
    value_ = value;
    typed_ = false;
    Show(value);
}

// Ignored unless below the maximum while that is being compared. With both comparisons on, moving
// a range from 0..10 to 20..30 therefore needs the maximum set first. The current value is not
// checked again.
void TDoubleEdit::SetMinValue(double value) {
    if (maxCompare_ != dMaxNoCompare && !(value < maxValue_))
        return;
    minValue_ = value;
}

// The mirror of SetMinValue: to move a range down, set the minimum first.
void TDoubleEdit::SetMaxValue(double value) {
    if (minCompare_ != dMinNoCompare && !(value > minValue_))
        return;
    maxValue_ = value;
}

// Turning the mode off restores the longer limit, but digits_ stays 0 until SetDigits is called,
// which has no effect while the mode is on.
void TDoubleEdit::SetIntegerMode(bool on) {
    integerMode_ = on;
    if (on) {
        digits_ = 0;
        Show(value_);
        setMaxLength(14);
    } else {
        setMaxLength(22);
    }
}

void TDoubleEdit::SetDigits(int digits) {
    if (integerMode_)
        return;
    int most = floatFormat_ == ffGeneral || floatFormat_ == ffExponent ? 4 : 18;
    if (digits < 0 || digits > most)
        return;
    digits_ = digits;
    Show(value_);
}

void TDoubleEdit::SetPrecision(int precision) {
    if (precision < 1 || precision > 15)
        return;
    precision_ = precision;
    Show(value_);
}

void TDoubleEdit::SetFloatFormat(TFloatFormat format) {
    floatFormat_ = format;
    Show(value_);
}

void TDoubleEdit::Check() {
    // Cleared before any handler runs, so one that reads Value() gets the accepted value and does
    // not enter Check again.
    typed_ = false;
    const TFormatSettings &settings = FormatSettings();
    QString t = text().trimmed();
    // The text the accepted value shows as stands for that value, not for the number its
    // rounded digits make: a proposed value read back unchanged is never refused by the
    // bound it was made from.
    if (t == Formatted(value_).trimmed())
        return;
    // These formats may show separators and a currency sign that are not part of the number: with
    // a comma as separator, "1,234.50" is parsed as "1234.50".
    if (floatFormat_ == ffNumber || floatFormat_ == ffCurrency) {
        t.remove(settings.ThousandSeparator);
        for (QChar c : settings.CurrencyString)
            t.remove(c);
    }
    int e = int(t.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive));
    bool hasExponent = e >= 0;
    if (hasExponent) {
        // Keeps the E and three characters after it, or four when the first is a minus:
        // "1.5E-1234" is cut to "1.5E-123".
        int keep = e + 1 + 3;
        if (e + 1 < t.size() && t[e + 1] == QLatin1Char('-'))
            ++keep;
        t = t.left(keep);
    }
    double number = 0.0;
    if (!TextToFloat(t, &number)) {
        setText(lastText_);
        return;
    }
    if (int refusal = BoundRefusal(number)) {
        // The old text is back before the event, so the handler does not see the refused one.
        setText(lastText_);
        RaiseVoid(refusal);
        return;
    }
    if (Vetoed(number)) {
        setText(lastText_);
        return;
    }
    QString shown = hasExponent ? FloatToStrF(number, ffExponent, 4, precision_)
                                : FloatToStrF(number, floatFormat_, precision_, digits_);
    // A number that shows as infinite is dropped here, before value_ is assigned.
    if (shown == QLatin1String("INF") || shown == QLatin1String("-INF")) {
        setText(lastText_);
        return;
    }
    value_ = number;
    setText(shown);
    lastText_ = shown;
    if (OnValueChanged)
        OnValueChanged(this);
}

// The text on entry is what a refused input returns to.
void TDoubleEdit::DoEnter() {
    lastText_ = text();
    TEdit::DoEnter();
}

void TDoubleEdit::DoExit() {
    if (typed_)
        Check();
    const QChar sep = FormatSettings().DecimalSeparator;
    QString t = text().trimmed();
    // Text that is only the start of a number, such as "-" or "0.", gives way to the accepted
    // value.
    if (t.isEmpty() || t == QLatin1String("-") || t == QString(sep) ||
        t == QLatin1Char('0') + QString(sep))
        setText(Formatted(value_));
    TEdit::DoExit();
}

// Judges the key against the text as it is before the key takes effect. For a selection the caret
// is its start, because the typed character replaces it.
bool TDoubleEdit::FilterKey(QChar key) const {
    const QChar sep = FormatSettings().DecimalSeparator;
    const QString t = text();
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    const bool wholeSelected = hasSelectedText() && selectedText() == t;
    const int e = int(t.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive));
    const int p = int(t.indexOf(sep));

    // Nothing may go in front of a leading minus, unless the whole text is selected and will be
    // replaced.
    if (caret == 0 && t.startsWith(QLatin1Char('-')) && !wholeSelected)
        return false;
    if (key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9')))
        return true;
    if (key == sep) {
        if (integerMode_)
            return false;
        // A first separator may not follow the E. A second is allowed only when the selection it
        // replaces contains the existing one.
        if (p < 0)
            return !(e >= 0 && caret > e);
        return selectedText().contains(sep);
    }
    if (key == QLatin1Char('-')) {
        if (AllowNegative && (wholeSelected || t.isEmpty() || caret == 0))
            return true;
        // This minus belongs to the exponent, as after "1.5E", so AllowNegative does not matter.
        if (t.endsWith(QLatin1Char('E'), Qt::CaseInsensitive))
            return true;
    }
    if (integerMode_)
        return false;
    if (key == QLatin1Char('E') || key == QLatin1Char('e')) {
        if (e >= 0)
            return false;
        // The E must come after the separator: in "12.5" a caret at 2 is refused and one at 3 is
        // accepted.
        if (p >= 0 && caret <= p)
            return false;
        return true;
    }
    return false;
}

void TDoubleEdit::keyPressEvent(QKeyEvent *event) {
    // Set even for arrows and refused keys; Check returns early if the text is still the accepted
    // value's own.
    typed_ = true;
    const int key = event->key();
    QString text = event->text();
    // Gives Backspace the character FilterKey looks for, whatever text the event carried.
    if (key == Qt::Key_Backspace)
        text = QStringLiteral("\b");
    // Keys without a character (arrows, Delete, Home) and the dialog keys pass on.
    if (text.isEmpty() || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
        key == Qt::Key_Tab || key == Qt::Key_Backtab || IsEditingShortcut(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QChar ch = text.at(0);
    if (OnKeyPress) {
        // The handler may replace the character, or set it to null to drop the key. A replacement
        // still has to pass FilterKey.
        OnKeyPress(this, ch);
        if (ch.isNull())
            return;
    }
    if (!FilterKey(ch))
        return;
    if (ch == QLatin1Char('e'))
        ch = QLatin1Char('E');
    if (ch == QLatin1Char('\b') || ch == text.at(0)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The line edit inserts the event's text, so a changed character needs a new event: a typed
    // 'e' arrives as 'E'.
    QKeyEvent replaced(event->type(), key, event->modifiers(), QString(ch));
    QLineEdit::keyPressEvent(&replaced);
}

void TDoubleEdit::changeEvent(QEvent *event) {
    TEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        SetColor(isEnabled() ? EnabledColor : DisabledColor);
}

// Follows the path of a user's entry: DoEnter saves the text to fall back on, and DoExit runs
// Check because typed_ is set before it. FilterKey is not consulted. True means the text was
// entered, not that Check accepted the number.
bool TDoubleEdit::ScriptSet(const QString &value, QString *error) {
    if (isReadOnly()) {
        if (error)
            *error = QStringLiteral("the edit is read-only");
        return false;
    }
    DoEnter();
    setText(value.left(maxLength()));
    typed_ = true;
    DoExit();
    return true;
}

} // namespace forms
