/*
 * Turns typed text into checked numbers, and focus and mouse events into messages for the
 * enclosing form. Both edits read with LeadingReal and write with PrintFixed, so neither direction
 * depends on the locale. The numeric edit reports on losing the focus only when its text fails the
 * check; the in-place edit stores its value first and then reports. SendToForm carries these
 * reports up the parent chain.
 */
#include "ks_controls.h"

#include <QFocusEvent>
#include <QMouseEvent>

#include <array>
#include <charconv>
#include <cstring>

#include "ovforms/form.h"

namespace kestrane {

// The largest double has 309 digits before the point, so 400 characters leave room for a sign, the
// point and 89 decimals. Negative decimals count as 0.
std::string PrintFixed(double value, int decimals) {
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed, std::max(decimals, 0));
    return std::string(buffer.data(), result.ptr);
}

double LeadingReal(const std::string &text) {
    // from_chars takes neither leading blanks nor a plus sign, so both are skipped first. Without
    // a number, v keeps its 0. Trailing text is ignored: " +12.5 m" reads as 12.5.
    const char *p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    if (*p == '+')
        ++p;
    double v = 0.0;
    std::from_chars(p, p + std::strlen(p), v);
    return v;
}

// The search starts at from itself. With a null from, or no form up the chain, nothing is sent and
// the answer is 0.
intptr_t SendToForm(QWidget *from, unsigned message, intptr_t wParam, intptr_t lParam) {
    for (QWidget *w = from; w; w = w->parentWidget())
        if (auto *form = qobject_cast<forms::TForm *>(w))
            return forms::SendMessage(form->Handle(), message, wParam, lParam);
    return 0;
}

namespace {

// A text whose number reads as 0 must spell a zero: "0" or "." first, "." second, then
// zeros only.
bool SpellsZero(const std::string &t) {
    if (t.empty())
        return true;
    if (t[0] != '0' && t[0] != '.')
        return false;
    if (t.size() > 1 && t[1] != '.')
        return false;
    for (size_t i = 2; i < t.size(); ++i)
        if (t[i] != '0')
            return false;
    return true;
}

} // namespace

CKsNumEditCtrl::CKsNumEditCtrl(QWidget *parent, const QString &name, int id)
    : forms::TEdit(parent, name), id_(id) {}

void CKsNumEditCtrl::Check() {
    const std::string text = Text().toStdString();
    const double number = LeadingReal(text);
    // LeadingReal answers 0 both for a zero and for text without a number, and SpellsZero tells
    // them apart. "abc" stops here, with value and inRange left from the last check; "0.00" or an
    // empty text goes on as 0.
    if (number == 0.0 && !SpellsZero(text)) {
        isNumber = false;
        valid = false;
        return;
    }
    isNumber = number != 0.0;
    // The default minimum is a tiny positive number, so 0 and negatives are out of range unless it
    // is lowered or acceptAny is set. Only a valid number reaches value, which otherwise keeps the
    // last good one.
    inRange = acceptAny || (minimum <= number && number <= maximum);
    valid = inRange;
    if (valid)
        value = number;
}

void CKsNumEditCtrl::MarkChanged() {
    const double before = value;
    Check();
    if (value != before)
        changed = true;
}

bool CKsNumEditCtrl::IsNumber() {
    Check();
    return isNumber;
}

bool CKsNumEditCtrl::ReadsAsNumber() const {
    const std::string text = Text().toStdString();
    return LeadingReal(text) != 0.0 || SpellsZero(text);
}

bool CKsNumEditCtrl::IsInRange() {
    Check();
    return inRange;
}

void CKsNumEditCtrl::Reread() {
    if (valid)
        value = LeadingReal(Text().toStdString());
}

void CKsNumEditCtrl::Format() {
    if (!valid)
        return;
    std::string text = PrintFixed(value, precision);
    // With precision 2, -0.001 prints as "-0.00" and becomes "0.00", while "-0.50" keeps its sign
    // because of the 5.
    if (value > -1.0 && value < 0.0 && text.find_first_not_of("-0.") == std::string::npos)
        text = precision > 0 ? "0." + std::string(size_t(precision), '0') : "0";
    SetText(QString::fromStdString(text));
}

void CKsNumEditCtrl::focusOutEvent(QFocusEvent *event) {
    forms::TEdit::focusOutEvent(event);
    Check();
    if (valid) {
        Reread();
        Format();
        SetText(QString::fromStdString(PrintFixed(value, precision)));
    } else {
        SendToForm(parentWidget(), KS_EDIT_INVALID, id_, 0);
    }
}

CKsNotifyEdit::CKsNotifyEdit(QWidget *parent, QWidget *notifyTarget, const QRect &rect)
    : forms::TEdit(parent, "CKsNotifyEdit"), notifyTarget_(notifyTarget) {
    setFrame(true);
    if (parent)
        setFont(parent->font());
    setGeometry(rect);
    Tag = kId;
}

void CKsNotifyEdit::Place(const QRect *rect) {
    if (rect)
        setGeometry(*rect);
    // Gaining the focus runs focusInEvent, which fills in the text and shows the edit, so value
    // must be set before this call.
    setFocus();
}

void CKsNotifyEdit::focusInEvent(QFocusEvent *event) {
    forms::TEdit::focusInEvent(event);
    SetText(QString::fromStdString(PrintFixed(value, decimals)));
    // Cleared after the text is filled in, so that only the user's typing counts as a
    // modification.
    setModified(false);
    show();
}

void CKsNotifyEdit::focusOutEvent(QFocusEvent *event) {
    forms::TEdit::focusOutEvent(event);
    const bool modified = isModified();
    // Untouched text is not read back because it is rounded: 1/3 shows as 0.333333 and would lose
    // digits.
    if (modified)
        value = LeadingReal(Text().toStdString());
    hide();
    if (modified)
        SendToForm(notifyTarget_ ? notifyTarget_ : parentWidget(), KS_NOTIFY_EDIT_DONE, 0, 0);
}

CKsNotifyButton::CKsNotifyButton(QWidget *parent, const QString &name, const QString &caption,
                                 int id)
    : forms::TButton(parent, name, caption), id_(id) {}

void CKsNotifyButton::mousePressEvent(QMouseEvent *event) {
    // The grab brings the release to this button even when the pointer has left it by then.
    if (isVisible())
        grabMouse();
    SendToForm(parentWidget(), KS_BUTTON_DOWN, id_, 0);
    forms::TButton::mousePressEvent(event);
}

void CKsNotifyButton::mouseReleaseEvent(QMouseEvent *event) {
    if (isVisible())
        releaseMouse();
    // The form must not delete the button while handling either message: the base handler still
    // runs on it afterwards.
    if (rect().contains(event->position().toPoint()))
        SendToForm(parentWidget(), KS_WM_COMMAND, id_, reinterpret_cast<intptr_t>(this));
    else
        SendToForm(parentWidget(), KS_BUTTON_UP_OUTSIDE, id_, 0);
    forms::TButton::mouseReleaseEvent(event);
}

CKsSliderCtrl::CKsSliderCtrl(QWidget *parent, const QString &name)
    : forms::TTrackBar(parent, name) {}

void CKsSliderCtrl::focusOutEvent(QFocusEvent *event) {
    forms::TTrackBar::focusOutEvent(event);
    // A drag cut short by the focus change ends once the change is through.
    QMetaObject::invokeMethod(this, [this] { releaseMouse(); }, Qt::QueuedConnection);
}

} // namespace kestrane
