/*
 * Runs forms modally and answers message boxes, file and colour dialogs and popup menus, either
 * with real Qt dialogs or from a queue of scripted steps. Callers fill steps_ directly or through
 * AddScriptLine; RunModal takes steps from the front and hands them to ApplyFormStep. A dialog
 * opened by such a step takes its answer from the same queue, so steps must stand in the order in
 * which the dialogs appear. A scripted run does not wait for a user: an unanswered dialog is
 * recorded in failures_ and gets a default or a cancel, while log_ traces what was shown.
 */
#include "ovforms/modal_driver.h"

#include "ovforms/application.h"
#include "ovforms/form.h"

#include "ovwin/message_box.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace forms {

namespace {

struct AnswerName {
    const char *name;
    int id;
};
// Read in both directions: AnswerText goes from id to name, AddScriptLine from name to id.
const AnswerName kAnswers[] = {
    {"ok", win::IDOK},       {"cancel", win::IDCANCEL}, {"abort", win::IDABORT},
    {"retry", win::IDRETRY}, {"ignore", win::IDIGNORE}, {"yes", win::IDYES},
    {"no", win::IDNO},
};

QString AnswerText(int id) {
    for (const AnswerName &a : kAnswers) {
        if (a.id == id)
            return QString::fromLatin1(a.name);
    }
    // An id outside the table is shown as its number, so a failure text still says something.
    return QString::number(id);
}

// The answers a message box of a type can give.
std::vector<int> AnswersOf(unsigned type) {
    // The mask leaves the button set and drops icon and other flags. A set not listed here counts
    // as a plain OK box.
    switch (type & win::MB_TYPEMASK) {
    case win::MB_OKCANCEL:
        return {win::IDOK, win::IDCANCEL};
    case win::MB_ABORTRETRYIGNORE:
        return {win::IDABORT, win::IDRETRY, win::IDIGNORE};
    case win::MB_YESNOCANCEL:
        return {win::IDYES, win::IDNO, win::IDCANCEL};
    case win::MB_YESNO:
        return {win::IDYES, win::IDNO};
    case win::MB_RETRYCANCEL:
        return {win::IDRETRY, win::IDCANCEL};
    default:
        return {win::IDOK};
    }
}

bool StartsHeadless() {
    // The driver can be created before the application object, and then only the environment can
    // tell whether there is a display.
    if (QCoreApplication::instance())
        return IsHeadless();
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    // An explicit platform choice outranks the display variables. Only the start is compared,
    // because Qt allows options after the platform name.
    if (platform)
        return QString::fromLatin1(platform).startsWith(QLatin1String("offscreen")) ||
               QString::fromLatin1(platform).startsWith(QLatin1String("minimal"));
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

// The caption a user sees, else the form's name.
QString FormLabel(const QWidget &form) {
    if (!form.windowTitle().isEmpty())
        return form.windowTitle();
    if (!form.objectName().isEmpty())
        return form.objectName();
    // The class name is the last resort, for a form with neither caption nor object name.
    return QString::fromLatin1(form.metaObject()->className());
}

// Reads RRGGBB with an optional "#": "#FF8000" gives red 255, green 128, blue 0. The ok pointer is
// written without a check and must not be null.
QColor ParseColour(const QString &text, bool *ok) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('#')))
        t = t.mid(1);
    uint value = t.toUInt(ok, 16);
    // The length test refuses short forms such as "FFF", which would otherwise parse as a very
    // different colour.
    if (!*ok || t.size() != 6) {
        *ok = false;
        return {};
    }
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Gives the caption as a user sees it. A doubled ampersand stands for a real one and is parked as
// a control character while the mnemonic marks are removed: "Save && E&xit" becomes "Save & Exit".
QString ActionText(const QAction *action) {
    QString text = action->text();
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Searches depth first in menu order and returns the first match. A caption matches without regard
// to case, an object name only exactly.
QAction *FindAction(QMenu &menu, const QString &wanted) {
    for (QAction *action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (ActionText(action).compare(wanted, Qt::CaseInsensitive) == 0 ||
            action->objectName() == wanted)
            return action;
        // The entry that opens a submenu has already been compared itself, so it wins over an item
        // of the same name inside.
        if (QMenu *sub = action->menu()) {
            if (QAction *found = FindAction(*sub, wanted))
                return found;
        }
    }
    return nullptr;
}

// A window known to the process, from the owner a caller gave (a handle or a widget).
QWidget *OwnerWindow(void *owner) {
    if (!owner)
        return ApplicationOwner();
    // The pointer may carry a window handle, so that reading is tried first.
    if (QWidget *byHandle = WindowFromHandle(intptr_t(owner)))
        return byHandle;
    // The pointer is only compared with the live widgets, not followed, so a value that matches
    // none falls through to the application's owner window.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (static_cast<void *>(widget) == owner)
            return widget;
    }
    return ApplicationOwner();
}

// The file dialog filter of the forms ("Name|*.a;*.b|...") in Qt's form.
QStringList QtFilters(const QString &filter) {
    // "Text|*.txt;*.log|All|*.*" becomes "Text (*.txt *.log)" and "All (*)".
    QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Names and patterns come in pairs, so a trailing name without a pattern is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (name.isEmpty() && patterns.isEmpty())
            continue;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // As a wildcard "*.*" asks for a dot in the name; "*" also takes names without one.
        patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
        filters << name + QLatin1String(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

} // namespace

// Writes the step back in script syntax for failure messages. The text an answer must find and the
// custom colours are left out, and a Call step has no script form.
QString ModalDriver::Step::Describe() const {
    switch (kind) {
    case Set:
        return QStringLiteral("set %1 %2").arg(target, value);
    case Type:
        return QStringLiteral("type %1 %2").arg(target, value);
    case Click:
        return QStringLiteral("click %1").arg(target);
    case Drag:
        return QStringLiteral("drag %1 %2|%3 %4").arg(target, value, dropTarget, dropValue);
    case Answer:
        return QStringLiteral("answer %1").arg(AnswerText(answer));
    case File:
        return QStringLiteral("file %1").arg(paths.join(QLatin1Char('|')));
    case FileCancel:
        return QStringLiteral("file-cancel");
    case Colour:
        return QStringLiteral("colour %1").arg(colour.name());
    case ColourCancel:
        return QStringLiteral("colour-cancel");
    case Menu:
        return QStringLiteral("menu %1").arg(target);
    case MenuCancel:
        return QStringLiteral("menu-cancel");
    case Close:
        return QStringLiteral("close");
    case Call:
        return QStringLiteral("(test step)");
    }
    return {};
}

// This sets the starting mode: scripted where no display is found, since nobody could answer a
// real dialog there.
ModalDriver::ModalDriver() : mode_(StartsHeadless() ? Mode::Scripted : Mode::Interactive) {}

ModalDriver &ModalDriver::Instance() {
    // Created at the first call, so the environment is examined then.
    static ModalDriver driver;
    return driver;
}

// May be called repeatedly; the hook is set once. It captures nothing and reaches the driver
// through Instance(), and the id it returns is the box's answer.
void ModalDriver::Install() {
    if (installed_)
        return;
    installed_ = true;
    win::SetMessageBoxHook(
        [](void *owner, const std::string &text, const std::string &caption, unsigned type) {
            return Instance().MessageBox(owner, QString::fromStdString(text),
                                         QString::fromStdString(caption), type);
        });
}

// Only queues, as do the recording methods after it. The control is looked up when the step runs,
// so it need not exist yet.
void ModalDriver::Set(const QString &control, const QString &value) {
    Step s(Step::Set);
    s.target = control;
    s.value = value;
    Push(std::move(s));
}

// Unlike Set, this is replayed as single key presses, so the control's key handling takes part.
void ModalDriver::Type(const QString &control, const QString &text) {
    Step s(Step::Type);
    s.target = control;
    s.value = text;
    Push(std::move(s));
}

void ModalDriver::Click(const QString &button) {
    Step s(Step::Click);
    s.target = button;
    Push(std::move(s));
}

void ModalDriver::Drag(const QString &control, const QString &item, const QString &targetControl,
                       const QString &targetItem) {
    Step s(Step::Drag);
    s.target = control;
    s.value = item;
    s.dropTarget = targetControl;
    s.dropValue = targetItem;
    Push(std::move(s));
}

// An empty mustContain accepts any box. A text that is not found is recorded as a failure, but the
// answer is still given.
void ModalDriver::Answer(int id, const QString &mustContain) {
    Step s(Step::Answer);
    s.answer = id;
    s.value = mustContain;
    Push(std::move(s));
}

void ModalDriver::ChooseFile(const QString &path) {
    ChooseFiles({path});
}

// The paths of one call answer a single dialog; several dialogs need a step each.
void ModalDriver::ChooseFiles(const QStringList &paths) {
    Step s(Step::File);
    s.paths = paths;
    Push(std::move(s));
}

void ModalDriver::CancelFile() {
    Push(Step(Step::FileCancel));
}

// The custom colours count only when there are exactly sixteen; with another number ColourDialog
// keeps those of the request.
void ModalDriver::ChooseColour(const QColor &colour, const std::vector<QColor> &customColours) {
    Step s(Step::Colour);
    s.colour = colour;
    s.customColours = customColours;
    Push(std::move(s));
}

void ModalDriver::CancelColour() {
    Push(Step(Step::ColourCancel));
}

void ModalDriver::ChooseMenu(const QString &itemText) {
    Step s(Step::Menu);
    s.target = itemText;
    Push(std::move(s));
}

void ModalDriver::CancelMenu() {
    Push(Step(Step::MenuCancel));
}

void ModalDriver::CloseForm() {
    Push(Step(Step::Close));
}

// The function gets whichever form is running when the step reaches the front of the queue.
void ModalDriver::Run(std::function<void(TForm &form)> step) {
    Step s(Step::Call);
    s.call = std::move(step);
    Push(std::move(s));
}

// Turns one line into one step, or returns false with a reason and queues nothing. The first word
// is matched without regard to case, and error may be null.
bool ModalDriver::AddScriptLine(const QString &line, QString *error) {
    QString text = line.trimmed();
    int blank = text.indexOf(QLatin1Char(' '));
    QString word = (blank < 0 ? text : text.left(blank)).toLower();
    QString rest = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Splits rest at its first blank, so "Edit1 a b" gives the target "Edit1" and the value "a b".
    // It reads rest at the time of the call, which lets the drag branch shorten it first.
    auto targetAndValue = [&](QString *target, QString *value) {
        int b = rest.indexOf(QLatin1Char(' '));
        *target = b < 0 ? rest : rest.left(b);
        *value = b < 0 ? QString() : rest.mid(b + 1);
        return !target->isEmpty();
    };
    QString target, value;
    if (word == QLatin1String("set") || word == QLatin1String("type")) {
        if (!targetAndValue(&target, &value))
            return fail(QStringLiteral("\"%1\" needs a control name").arg(word));
        word == QLatin1String("set") ? Set(target, value) : Type(target, value);
    } else if (word == QLatin1String("drag")) {
        // The first bar ends the source part, so the dragged item's text cannot contain one; the
        // text of the item dropped on can.
        const int bar = rest.indexOf(QLatin1Char('|'));
        if (bar < 0)
            return fail(QStringLiteral("drag needs <control> <item>|<control> <item>"));
        const QString to = rest.mid(bar + 1).trimmed();
        // Cut down to the source part, because targetAndValue works on rest.
        rest = rest.left(bar).trimmed();
        QString dropTarget, dropValue;
        if (!targetAndValue(&target, &value))
            return fail(QStringLiteral("drag needs a control name"));
        const int b = to.indexOf(QLatin1Char(' '));
        dropTarget = b < 0 ? to : to.left(b);
        dropValue = b < 0 ? QString() : to.mid(b + 1);
        if (dropTarget.isEmpty())
            return fail(QStringLiteral("drag needs the control dropped on"));
        Drag(target, value, dropTarget, dropValue);
    } else if (word == QLatin1String("click")) {
        if (rest.isEmpty())
            return fail(QStringLiteral("click needs a button name"));
        Click(rest);
    } else if (word == QLatin1String("answer")) {
        // The result can be ignored: an empty target matches no answer name and ends in the error
        // below.
        targetAndValue(&target, &value);
        for (const AnswerName &a : kAnswers) {
            if (target.compare(QLatin1String(a.name), Qt::CaseInsensitive) == 0) {
                // What follows the name is text the box must contain: "answer yes Overwrite" gives
                // Yes and expects "Overwrite" in the message.
                Answer(a.id, value);
                return true;
            }
        }
        return fail(QStringLiteral("\"%1\" is not a message box answer").arg(target));
    } else if (word == QLatin1String("file")) {
        if (rest.isEmpty())
            return fail(QStringLiteral("file needs a path"));
        ChooseFiles(rest.split(QLatin1Char('|')));
    } else if (word == QLatin1String("file-cancel")) {
        CancelFile();
    } else if (word == QLatin1String("colour") || word == QLatin1String("color")) {
        // The first word is the colour; after it may come a list of custom colours separated by
        // commas.
        targetAndValue(&target, &value);
        bool ok = false;
        QColor colour = ParseColour(target, &ok);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a colour RRGGBB").arg(target));
        std::vector<QColor> custom;
        if (!value.isEmpty()) {
            for (const QString &c : value.split(QLatin1Char(','))) {
                custom.push_back(ParseColour(c, &ok));
                if (!ok)
                    return fail(QStringLiteral("\"%1\" is not a colour RRGGBB").arg(c));
            }
            // The custom colours are replaced as a full set or not at all, so a list of another
            // length is refused here.
            if (custom.size() != 16)
                return fail(QStringLiteral("the custom colours are sixteen"));
        }
        ChooseColour(colour, custom);
    } else if (word == QLatin1String("colour-cancel") || word == QLatin1String("color-cancel")) {
        CancelColour();
    } else if (word == QLatin1String("menu")) {
        if (rest.isEmpty())
            return fail(QStringLiteral("menu needs an item text"));
        ChooseMenu(rest);
    } else if (word == QLatin1String("menu-cancel")) {
        CancelMenu();
    } else if (word == QLatin1String("close")) {
        CloseForm();
    } else {
        return fail(QStringLiteral("\"%1\" is not a dialog step").arg(word));
    }
    return true;
}

// Swapping empties the stored list, so the next call returns only what was added since. TakeLog
// works the same way.
QStringList ModalDriver::TakeFailures() {
    QStringList taken;
    taken.swap(failures_);
    return taken;
}

QStringList ModalDriver::TakeLog() {
    QStringList taken;
    taken.swap(log_);
    return taken;
}

// Does not stop the run. The text is printed at once as well, so it is seen even if the failures
// are never taken.
void ModalDriver::Fail(const QString &what) {
    failures_ << what;
    std::fprintf(stderr, "modal driver: %s\n", what.toLocal8Bit().constData());
}

// Tells the steps that answer a nested dialog from those that act on a form. The two kinds share a
// queue, and RunModal must not apply the first kind to a form.
bool ModalDriver::IsDialogStep(const Step &step) const {
    switch (step.kind) {
    case Step::Answer:
    case Step::File:
    case Step::FileCancel:
    case Step::Colour:
    case Step::ColourCancel:
    case Step::Menu:
    case Step::MenuCancel:
        return true;
    default:
        return false;
    }
}

// Shows the form and returns its modal result. Both loops end alike: the form is hidden, or a
// result is set and still stands after CloseModal. A result reset to mrNone there means that the
// form refused to close.
int ModalDriver::RunModal(TForm &form) {
    Install();
    // A form can be shown more than once, so the result of an earlier run must not end this one.
    form.modalResult_ = mrNone;
    form.modal_ = true;
    form.setWindowModality(Qt::ApplicationModal);
    // A form often gives itself its caption as it is shown; the entry waits for it and names
    // the form when it has none.
    const qsizetype entry = log_.size();
    const QString placeholder = QStringLiteral("form: ") + FormLabel(form);
    log_ << placeholder;
    ++depth_;
    // The handlers of the form's own loop are called by the toolkit: the outermost again.
    struct DepthRestore {
        // Sets the event depth to zero for the nested loop. The destructor puts the old value back
        // on every way out, exceptions included.
        int saved = std::exchange(detail::EventDepth(), 0);
        ~DepthRestore() { detail::EventDepth() = saved; }
    } depthRestore;
    form.show();
    // Handlers that run during show() may add to the log or take it away, so the entry is renamed
    // only if it is still in its place.
    if (entry < log_.size() && log_[entry] == placeholder)
        log_[entry] = QStringLiteral("form: ") + FormLabel(form);
    if (!IsHeadless())
        form.raise();
    // Active, so that focus moves between its controls as a user's clicks move it. Without a
    // display nothing would activate it, so the driver does.
    form.activateWindow();
    if (Scripted()) {
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
        // Compiled only for Qt before 6.5, where this call is not yet deprecated.
        QApplication::setActiveWindow(&form);
#endif
        // Lets the events of showing and activation arrive before the first step is applied.
        QCoreApplication::processEvents();
    }

    if (!Scripted()) {
        QEventLoop loop;
        // The previous loop pointer is kept and put back afterwards, so an outer use of the form
        // finds its own loop again.
        QEventLoop *outer = form.loop_;
        form.loop_ = &loop;
        while (form.modal_) {
            // A handler may have hidden the form or set a result while it was being shown.
            // Entering the loop then could wait for an end that has already happened.
            if (form.isVisible() && form.modalResult_ == mrNone && !QuitRequested())
                loop.exec(QEventLoop::DialogExec);
            if (!form.isVisible()) {
                // A form that vanished without a result counts as cancelled.
                if (form.modalResult_ == mrNone)
                    form.modalResult_ = mrCancel;
                break;
            }
            // On shutdown the form is cancelled without being asked through CloseModal, so it
            // cannot hold up the exit.
            if (QCoreApplication::closingDown() || QuitRequested()) {
                form.modalResult_ = mrCancel;
                break;
            }
            if (form.modalResult_ != mrNone) {
                form.CloseModal();
                // If the form took its result back, the outer loop goes round and waits for the
                // user again.
                if (form.modalResult_ != mrNone)
                    break;
            }
        }
        form.loop_ = outer;
    } else {
        // Each round first handles pending events, then looks for an end, and applies at most one
        // step, so a step sees the effects of the one before.
        while (true) {
            QCoreApplication::processEvents();
            if (!form.isVisible()) {
                if (form.modalResult_ == mrNone)
                    form.modalResult_ = mrCancel;
                break;
            }
            if (form.modalResult_ != mrNone) {
                form.CloseModal();
                if (form.modalResult_ != mrNone)
                    break;
                continue;
            }
            // With no steps left nobody could end the form, so it is cancelled and a failure
            // recorded.
            if (steps_.empty()) {
                Fail(QStringLiteral("no answer for the form \"%1\": cancelled")
                         .arg(form.windowTitle()));
                form.modalResult_ = mrCancel;
                form.CloseModal();
                // A form that refuses even this gets the cancel result by force, since the loop
                // could not end otherwise.
                if (form.modalResult_ == mrNone) {
                    Fail(
                        QStringLiteral("the form \"%1\" refused to close").arg(form.windowTitle()));
                    form.modalResult_ = mrCancel;
                }
                break;
            }
            // Taken off the queue before it is applied: the step may open a message box or another
            // form, which must find its own step at the front.
            Step step = std::move(steps_.front());
            steps_.pop_front();
            // An answer that comes up here belongs to a dialog that did not open. It is recorded
            // and dropped, and the run goes on with the next step.
            if (IsDialogStep(step)) {
                Fail(QStringLiteral("\"%1\" given while the form \"%2\" waited for its own steps")
                         .arg(step.Describe(), form.windowTitle()));
                continue;
            }
            ApplyFormStep(form, step);
        }
    }
    --depth_;
    form.modal_ = false;
    // Hidden, not destroyed, so the caller can still read its controls after the result is back.
    if (form.isVisible())
        form.hide();
    form.setWindowModality(Qt::NonModal);
    return form.modalResult_;
}

// Finds the control a step names, makes sure that a user could reach it, and acts on it. Problems
// go to Fail and the run continues with the next step.
void ModalDriver::ApplyFormStep(TForm &form, const Step &step) {
    // Only a type step right after another one goes on in the same control.
    QPointer<QWidget> typedBefore = lastTyped_;
    // Cleared before the early returns, so that a step of another kind, or one that fails, also
    // ends a run of typing.
    lastTyped_.clear();
    // Close and Call steps name no control and must be handled before the lookup.
    if (step.kind == Step::Close) {
        form.Close();
        return;
    }
    if (step.kind == Step::Call) {
        step.call(form);
        return;
    }
    // Pages of a sheet may reuse a control's name: the one the user can see is meant.
    QWidget *control = nullptr;
    // The first match is kept until a visible one turns up: with a hidden and a shown "Edit1" the
    // shown one is used. If both are hidden, the first is reported as hidden.
    for (QWidget *candidate : form.findChildren<QWidget *>(step.target))
        if (!control || (candidate->isVisibleTo(&form) && !control->isVisibleTo(&form)))
            control = candidate;
    QString where = QStringLiteral(" on the form \"%1\"").arg(form.windowTitle());
    if (!control) {
        Fail(QStringLiteral("%1: no control named %2%3").arg(step.Describe(), step.target, where));
        return;
    }
    if (!control->isVisibleTo(&form)) {
        Fail(QStringLiteral("%1: %2 is hidden%3").arg(step.Describe(), step.target, where));
        return;
    }
    if (!control->isEnabled()) {
        Fail(QStringLiteral("%1: %2 is disabled%3").arg(step.Describe(), step.target, where));
        return;
    }
    QString error;
    bool ok = true;
    switch (step.kind) {
    case Step::Drag: {
        // A control offers dragging by implementing ScriptDragSource; it interprets both item
        // texts itself.
        auto *gestures = dynamic_cast<ScriptDragSource *>(control);
        QWidget *target = form.findChild<QWidget *>(step.dropTarget);
        if (!gestures) {
            error = QStringLiteral("not a control with items to drag");
            ok = false;
        } else if (!target || !target->isVisibleTo(&form) || !target->isEnabled()) {
            error = QStringLiteral("no shown, enabled control named %1").arg(step.dropTarget);
            ok = false;
        } else {
            ok = gestures->ScriptDrag(step.value, target, step.dropValue, &error);
        }
        break;
    }
    case Step::Click: {
        auto *button = qobject_cast<QAbstractButton *>(control);
        if (!button) {
            error = QStringLiteral("not a button");
            ok = false;
            break;
        }
        // The press takes the focus first, so that the control left runs its exit check. A
        // check that takes the focus back (to report a refused value) swallows the click.
        bool takesFocus = (button->focusPolicy() & Qt::ClickFocus) && form.isActiveWindow();
        // Without click focus, or in an inactive form, the button would not receive the focus, so
        // the check below is skipped as well.
        if (takesFocus)
            button->setFocus(Qt::MouseFocusReason);
        // Exit checks that react through queued events get their turn before the focus is
        // examined.
        QCoreApplication::processEvents();
        // The swallowed click is no failure, since a user's click would have been lost in the same
        // way.
        if (takesFocus && QApplication::focusWidget() != button)
            break;
        // The events just handled may have disabled or hidden the button; the click is then left
        // out without a failure.
        if (button->isEnabled() && button->isVisible())
            button->click();
        break;
    }
    case Step::Type: {
        // Going to another control selects its text, as Tab does, so that typing replaces
        // it; further typing into the same control goes on from the caret.
        if (control != typedBefore) {
            control->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            if (auto *edit = qobject_cast<QLineEdit *>(control))
                edit->selectAll();
        }
        for (QChar c : step.value) {
            // Qt's codes for Latin letters and digits equal their upper-case character, so "a" is
            // sent as 65, Qt::Key_A. Other characters carry only their text.
            int key = c.isLetterOrNumber() ? int(c.toUpper().unicode()) : 0;
            // Backspace works through its key code, not through its text.
            if (c == QLatin1Char('\b'))
                key = Qt::Key_Backspace;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            // Delivered directly and at once to the named control, wherever the focus is.
            QCoreApplication::sendEvent(control, &press);
            QCoreApplication::sendEvent(control, &release);
        }
        // Lets a Type step that follows directly continue at the caret instead of selecting the
        // text again.
        lastTyped_ = control;
        break;
    }
    case Step::Set: {
        // The control's own ScriptSet comes first, so it can give the value a meaning of its own;
        // the plain Qt types are handled after it.
        if (auto *scriptable = dynamic_cast<Scriptable *>(control)) {
            ok = scriptable->ScriptSet(step.value, &error);
        } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            edit->setText(step.value);
            // setText does not send this signal, so it is sent by hand for handlers that wait for
            // the end of an edit.
            emit edit->editingFinished();
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            // "1" and "true" in any case mean on, other values off.
            bool on = step.value == QLatin1String("1") ||
                      step.value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            // A click, unlike setChecked, also sends the clicked signal. It is made only when the
            // state differs, because it toggles.
            if (button->isCheckable() && button->isChecked() != on)
                button->click();
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            // Compares the whole text without regard to case.
            int index = combo->findText(step.value, Qt::MatchFixedString);
            if (index < 0) {
                error = QStringLiteral("no item \"%1\"").arg(step.value);
                ok = false;
            } else {
                combo->setCurrentIndex(index);
                // Qt sends activated only for a user's choice, so it is sent by hand for handlers
                // that listen to it.
                emit combo->activated(index);
            }
        } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
            spin->setValue(step.value.toInt(&ok));
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(control)) {
            text->setPlainText(step.value);
        } else {
            error = QStringLiteral("the control cannot be set");
            ok = false;
        }
        break;
    }
    default:
        break;
    }
    if (!ok)
        Fail(QStringLiteral("%1: %2%3").arg(step.Describe(), error, where));
}

// Gives the id of the pressed button. In scripted mode the answer is the front step, if it is an
// Answer that this box can give, and otherwise the box's default.
int ModalDriver::MessageBox(void *owner, const QString &text, const QString &caption,
                            unsigned type) {
    log_ << QStringLiteral("message: %1: %2").arg(caption, text);
    if (!Scripted())
        return InteractiveMessageBox(owner, text, caption, type);
    int answer = win::DefaultMessageBoxAnswer(type);
    // A step of another kind stays in the queue: the box came unexpectedly, and the step still
    // belongs to what follows.
    if (steps_.empty() || steps_.front().kind != Step::Answer) {
        Fail(QStringLiteral("message box \"%1\" not answered: %2 taken")
                 .arg(text, AnswerText(answer)));
        return answer;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    // A wrong text is recorded, but the step is used all the same, so the steps after it stay
    // aligned.
    if (!step.value.isEmpty() && !text.contains(step.value))
        Fail(QStringLiteral("message box \"%1\" does not say \"%2\"").arg(text, step.value));
    // An answer must match a button of the box: "yes" for an OK/Cancel box is recorded as a
    // failure and the default returned. The step has been used up by then.
    std::vector<int> allowed = AnswersOf(type);
    if (std::find(allowed.begin(), allowed.end(), step.answer) == allowed.end()) {
        Fail(QStringLiteral("message box \"%1\" has no %2 button: %3 taken")
                 .arg(text, AnswerText(step.answer), AnswerText(answer)));
        return answer;
    }
    return step.answer;
}

int ModalDriver::InteractiveMessageBox(void *owner, const QString &text, const QString &caption,
                                       unsigned type) {
    QMessageBox box(OwnerWindow(owner));
    box.setWindowTitle(caption.isEmpty() ? ApplicationTitle() : caption);
    box.setText(text);
    switch (type & win::MB_ICONMASK) {
    case win::MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case win::MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case win::MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case win::MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Map {
        int id;
        QMessageBox::StandardButton button;
    };
    // Used twice: to turn the ids of the box into Qt buttons, and to turn the pressed button back
    // into an id.
    const Map kMap[] = {
        {win::IDOK, QMessageBox::Ok},         {win::IDCANCEL, QMessageBox::Cancel},
        {win::IDABORT, QMessageBox::Abort},   {win::IDRETRY, QMessageBox::Retry},
        {win::IDIGNORE, QMessageBox::Ignore}, {win::IDYES, QMessageBox::Yes},
        {win::IDNO, QMessageBox::No},
    };
    std::vector<int> answers = AnswersOf(type);
    int defaultAnswer = win::DefaultMessageBoxAnswer(type);
    for (int id : answers) {
        for (const Map &m : kMap) {
            if (m.id != id)
                continue;
            box.addButton(m.button);
            // The default button is the one a scripted run would take, so both modes agree on it.
            if (id == defaultAnswer)
                box.setDefaultButton(m.button);
        }
    }
    int chosen = box.exec();
    // exec() returns the value of the standard button, which leads back to the id.
    for (const Map &m : kMap) {
        if (m.button == chosen)
            return m.id;
    }
    // Closed without a button: the framework answers Cancel where there is one.
    bool hasCancel = std::find(answers.begin(), answers.end(), int(win::IDCANCEL)) != answers.end();
    // A Yes/No box has no Cancel, so closing its window gives the default answer.
    return hasCancel ? win::IDCANCEL : defaultAnswer;
}

// Returns true with the paths in chosen, or false on a cancel or a refused path. After a refusal
// chosen may hold paths accepted before it, so it counts only with true. The filterIndex pointer
// may be null, chosen may not.
bool ModalDriver::FileDialog(const FileDialogRequest &request, QStringList *chosen,
                             int *filterIndex) {
    log_ << QStringLiteral("file dialog: ") + request.title;
    chosen->clear();
    if (!Scripted()) {
        QFileDialog dialog(request.owner ? request.owner : ApplicationOwner(), request.title,
                           request.initialDir);
        QStringList filters = QtFilters(request.filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // The index counts from one, so 2 selects filters[1]. A value out of range leaves the
            // dialog's own choice.
            if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
                dialog.selectNameFilter(filters[request.filterIndex - 1]);
        }
        if (!request.defaultExt.isEmpty())
            dialog.setDefaultSuffix(request.defaultExt);
        switch (request.kind) {
        case FileDialogRequest::Open:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            // Choosing several files implies that they exist; fileMustExist matters only for a
            // single one.
            dialog.setFileMode(request.allowMultiSelect ? QFileDialog::ExistingFiles
                               : request.fileMustExist  ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
            break;
        case FileDialogRequest::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // Qt asks before overwriting unless told not to.
            if (!request.overwritePrompt)
                dialog.setOption(QFileDialog::DontConfirmOverwrite);
            break;
        case FileDialogRequest::Folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            break;
        }
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *chosen = dialog.selectedFiles();
        // Back to counting from one; a filter that is not in the list gives 0.
        if (filterIndex)
            *filterIndex = int(QtFilters(request.filter).indexOf(dialog.selectedNameFilter())) + 1;
        return !chosen->isEmpty();
    }

    // A front step of another kind is left in the queue, as in MessageBox.
    if (steps_.empty() ||
        (steps_.front().kind != Step::File && steps_.front().kind != Step::FileCancel)) {
        Fail(QStringLiteral("file dialog \"%1\" not answered: cancelled").arg(request.title));
        return false;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.kind == Step::FileCancel)
        return false;
    QStringList paths = step.paths;
    // Too many paths are a failure, but the first is still used.
    if (!request.allowMultiSelect && paths.size() > 1) {
        Fail(QStringLiteral("file dialog \"%1\" takes one file").arg(request.title));
        paths = paths.mid(0, 1);
    }
    for (QString path : paths) {
        if (path == QLatin1String("=")) {
            // The name the dialog proposes, as Save pressed without typing takes it.
            path = request.fileName;
            // A proposed name without a folder is placed in the dialog's start folder: "a.txt"
            // with "/work" becomes "/work/a.txt".
            if (QFileInfo(path).isRelative() && !request.initialDir.isEmpty())
                path = QDir(request.initialDir).filePath(path);
        }
        QFileInfo info(path);
        if (request.kind == FileDialogRequest::Folder) {
            if (!info.isDir()) {
                Fail(QStringLiteral("folder dialog \"%1\": no folder %2").arg(request.title, path));
                return false;
            }
        } else {
            // The default extension is added only to a name without one: with "txt", "report"
            // becomes "report.txt" and "report.doc" stays.
            if (!request.defaultExt.isEmpty() && info.suffix().isEmpty())
                path += QLatin1Char('.') + request.defaultExt;
            // Read again because the path may just have gained its extension, and the checks below
            // must look at the final name.
            info = QFileInfo(path);
            if (request.fileMustExist && !info.isFile()) {
                Fail(QStringLiteral("file dialog \"%1\": no file %2").arg(request.title, path));
                return false;
            }
            if (request.pathMustExist && !info.dir().exists()) {
                Fail(QStringLiteral("file dialog \"%1\": no folder for %2")
                         .arg(request.title, path));
                return false;
            }
        }
        *chosen << path;
    }
    // A script step cannot pick a filter, so the requested one is reported back.
    if (filterIndex)
        *filterIndex = request.filterIndex;
    return !chosen->isEmpty();
}

// The request carries the colours in and out, and a cancel leaves it unchanged.
bool ModalDriver::ColourDialog(ColourDialogRequest &request) {
    log_ << (request.title.isEmpty() ? QStringLiteral("colour dialog")
                                     : QStringLiteral("colour dialog ") + request.title);
    if (!Scripted()) {
        // Qt keeps the custom colours for the whole process, not per dialog, so they are loaded
        // before the dialog is built and copied back once it is accepted.
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, request.customColours[i]);
        QColorDialog dialog(request.colour, request.owner ? request.owner : ApplicationOwner());
        if (!request.title.isEmpty())
            dialog.setWindowTitle(request.title);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        request.colour = dialog.selectedColor();
        for (int i = 0; i < 16; ++i)
            request.customColours[i] = QColorDialog::customColor(i);
        return true;
    }
    if (steps_.empty() ||
        (steps_.front().kind != Step::Colour && steps_.front().kind != Step::ColourCancel)) {
        Fail(QStringLiteral("colour dialog not answered: cancelled"));
        return false;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.kind == Step::ColourCancel)
        return false;
    request.colour = step.colour;
    // A step without a full set changes just the colour and keeps the caller's custom colours.
    if (step.customColours.size() == 16) {
        for (int i = 0; i < 16; ++i)
            request.customColours[i] = step.customColours[size_t(i)];
    }
    return true;
}

// Returns the chosen action, or null when the menu is dismissed, unanswered, or lacks an enabled
// item of that name.
QAction *ModalDriver::PopupMenu(QMenu &menu, const QPoint &screenPoint) {
    log_ << QStringLiteral("menu: ") + menu.title();
    if (!Scripted())
        return menu.exec(screenPoint);
    if (steps_.empty() ||
        (steps_.front().kind != Step::Menu && steps_.front().kind != Step::MenuCancel)) {
        Fail(QStringLiteral("popup menu not answered: dismissed"));
        return nullptr;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.kind == Step::MenuCancel)
        return nullptr;
    // Submenus are searched too, so a step names the item itself and not the path to it.
    QAction *action = FindAction(menu, step.target);
    if (!action) {
        Fail(QStringLiteral("menu: no item \"%1\"").arg(step.target));
        return nullptr;
    }
    if (!action->isEnabled()) {
        Fail(QStringLiteral("menu: item \"%1\" is disabled").arg(step.target));
        return nullptr;
    }
    // A real menu triggers the chosen action itself, so the scripted path does it by hand; its
    // handlers have run before this returns.
    action->trigger();
    return action;
}

} // namespace forms
