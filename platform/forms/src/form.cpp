/*
 * Gives Qt dialogs the behaviour of forms with window messages, virtual keys, close actions and
 * modal results. Messages reach a form's MessageReceived either at once through SendMessage or
 * through Qt's event queue after PostMessage. Closing requests from the title bar, from done() and
 * from callers all meet in Close, which for a modal form only sets a result and otherwise asks
 * CloseQuery and FormClose. The modal loop is run by ModalDriver; a form ends it through
 * SetModalResult or by being hidden. Keys pass the application-wide event filter first, where
 * PreviewKey can stop or replace them.
 */
#include "ovforms/form.h"

#include <cctype>
#include <map>
#include <mutex>

#include "ovforms/application.h"
#include "ovforms/controls.h"
#include "ovforms/dictionary.h"
#include "ovforms/help.h"
#include "ovforms/modal_driver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

namespace forms {

// Letters, digits and function keys are runs in both numberings, so an offset converts them: Key_C
// is two past Key_A and gives 'C'. Keys without an entry give 0.
OVFORMS_API uint16_t VirtualKeyFromQt(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint16_t('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return uint16_t('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint16_t(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    // Backtab is Qt's separate code for Shift+Tab; here it is plain tab, and the shift shows up in
    // the shift state.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Menu:
        return VK_APPS;
    default:
        return 0;
    }
}

// Modifiers other than these three, such as the keypad flag, are dropped, so a state of 0 does not
// mean that Qt reported none.
OVFORMS_API TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers) {
    TShiftState state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= ssShift;
    if (modifiers & Qt::AltModifier)
        state |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        state |= ssCtrl;
    return state;
}

namespace {

// A posted window message on its way to a form.
class MessageEvent : public QEvent {
public:
    static QEvent::Type Kind() {
        // registerEventType hands out a new number on each call, so the result is kept; all
        // message events must share one type for TForm::event to know them.
        static const int kind = QEvent::registerEventType();
        return QEvent::Type(kind);
    }
    // The parameters are carried as bare numbers. If one holds a pointer, what it points to must
    // live until the event has been delivered.
    MessageEvent(unsigned message, intptr_t wParam, intptr_t lParam)
        : QEvent(Kind()), message_(message), wParam_(wParam), lParam_(lParam) {}
    unsigned message_;
    intptr_t wParam_, lParam_;
};

TForm *FormOf(intptr_t window) {
    return qobject_cast<TForm *>(WindowFromHandle(window));
}

} // namespace

// True means queued, not handled. Only forms can receive posted messages; other message targets
// are reached through SendMessage alone.
OVFORMS_API bool PostMessage(intptr_t window, unsigned message, intptr_t wParam, intptr_t lParam) {
    TForm *form = FormOf(window);
    if (!form)
        return false;
    // The event queue takes ownership of the event and deletes it after delivery, so it has to be
    // allocated on the heap.
    QCoreApplication::postEvent(form, new MessageEvent(message, wParam, lParam));
    return true;
}

// Calls the receiver directly and returns its answer; 0 also stands for a window that is neither a
// form nor a message target.
OVFORMS_API intptr_t SendMessage(intptr_t window, unsigned message, intptr_t wParam,
                                 intptr_t lParam) {
    if (TForm *form = FormOf(window))
        return form->MessageReceived(message, wParam, lParam);
    if (auto *target = dynamic_cast<TMessageTarget *>(WindowFromHandle(window)))
        return target->MessageReceived(message, wParam, lParam);
    return 0;
}

TMessageTarget::~TMessageTarget() = default;

// Gives the same number for the same name, ignoring case. The first name gets 0xC000, the next new
// one 0xC001, up to 0xFFFF; an empty name or a full range gives 0.
OVFORMS_API unsigned RegisterWindowMessage(const std::string &name) {
    if (name.empty())
        return 0;
    static std::mutex lock;
    static std::map<std::string, unsigned> numbers;
    std::string key = name;
    for (char &c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Held over both the search and the insertion, so two threads registering one new name cannot
    // get different numbers.
    const std::lock_guard<std::mutex> hold(lock);
    const auto found = numbers.find(key);
    if (found != numbers.end())
        return found->second;
    // Entries are never removed, so the map's size is also the next free offset.
    const unsigned number = 0xC000u + unsigned(numbers.size());
    if (number > 0xFFFFu)
        return 0;
    numbers.emplace(key, number);
    return number;
}

// The type check makes the cast valid, because only MessageEvent uses that registered type. The
// handler's return value is dropped, as the poster is no longer waiting.
bool TForm::event(QEvent *event) {
    if (event->type() == MessageEvent::Kind()) {
        auto *m = static_cast<MessageEvent *>(event);
        MessageReceived(m->message_, m->wParam_, m->lParam_);
        return true;
    }
    return QDialog::event(event);
}

// owner_ is read back from parentWidget(), so it holds the application's owner when none was
// passed.
TForm::TForm(QWidget *owner, const QString &name)
    : QDialog(owner ? owner : ApplicationOwner()), owner_(parentWidget()) {
    setObjectName(name);
    // Closing must not destroy the form; deletion happens only through the caFree action in Close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    SetBorderStyle(bsSizeable);
    // The filter sits on the application because keys go to the focused child control, not to the
    // form.
    qApp->installEventFilter(this);
    ModalDriver::Instance().Install();
}

TForm::~TForm() {
    // qApp is null when the form outlives the application object.
    if (qApp)
        qApp->removeEventFilter(this);
}

void TForm::SetCaption(const QString &english) {
    // The untranslated text is kept so that Retranslate can translate it again after a language
    // change, rather than translating a translation.
    caption_ = english;
    setWindowTitle(Translate(english));
}

void TForm::Retranslate() {
    setWindowTitle(Translate(caption_));
    for (QWidget *child : findChildren<QWidget *>()) {
        // Translatable is found by dynamic_cast among the child widgets at all depths; the others
        // are passed over.
        if (auto *translatable = dynamic_cast<Translatable *>(child))
            translatable->Retranslate();
    }
}

int TForm::ShowModal() {
    // Throws before anything changes, so a form already on screen or already modal stays as it
    // was.
    if (modal_ || isVisible())
        throw EInvalidOperation("Cannot make a visible window modal");
    return ModalDriver::Instance().RunModal(*this);
}

void TForm::Show() {
    // The platform's modal loop shuts out only the windows that were there when it began; a
    // window shown during it (the progress of a computation the modal window started) comes
    // up in front of it and takes the user's input. Qt shuts out every window that does not
    // belong to the modal one, so this one is made to belong to it for the time it is shown.
    QWidget *modal = QApplication::activeModalWidget();
    // A form that is an ancestor of the modal window is left out, since making it belong to its
    // own descendant would close a circle. Embedded forms have no window of their own to link.
    const bool over = modal && modal != this && !isAncestorOf(modal) && isWindow();
    if (over) {
        // create() makes the native window, without which windowHandle() would be null before the
        // first show.
        create();
        if (QWindow *own = windowHandle())
            own->setTransientParent(modal->windowHandle());
    }
    show();
    // Linked a second time, so that the link also holds if showing the dialog set another
    // transient parent.
    if (over)
        if (QWindow *own = windowHandle())
            own->setTransientParent(modal->windowHandle());
    if (!IsHeadless())
        raise();
}

void TForm::Hide() {
    hide();
}

void TForm::Close() {
    if (modal_) {
        // A modal form is not hidden here. The query and FormClose for that case are in
        // CloseModal.
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    // caHide is what happens unless FormClose picks another action.
    TCloseAction action = caHide;
    FormClose(action);
    switch (action) {
    case caNone:
        break;
    case caHide:
        hide();
        break;
    case caMinimize:
        showMinimized();
        break;
    case caFree:
        hide();
        // Deletion waits for the event loop, so the form still exists while the current call,
        // often one of its own handlers, returns.
        deleteLater();
        break;
    }
}

bool TForm::CloseQuery() {
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

// A refusal, from the query or by FormClose setting caNone, puts the result back to mrNone, the
// value that stands for no decision. Otherwise the result already set is kept.
void TForm::CloseModal() {
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        FormClose(action);
    }
    if (action == caNone)
        modalResult_ = mrNone;
}

void TForm::SetModalResult(int result) {
    modalResult_ = result;
    // mrNone never ends the loop, and outside a modal run the value is just stored.
    if (modal_ && result != mrNone && loop_)
        loop_->exit();
}

bool TForm::InModalLoop() const {
    return modal_;
}

void TForm::SetKeyPreview(bool on) {
    keyPreview_ = on;
}

void TForm::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    Qt::WindowFlags flags;
    switch (style) {
    case bsNone:
        flags = Qt::Dialog | Qt::FramelessWindowHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case bsDialog:
    case bsSingle:
        flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case bsSizeable:
        flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                Qt::WindowMinMaxButtonsHint;
        break;
    }
    if (formStyle_ == fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // setWindowFlags hides a visible window, so the state is read first and the form shown again
    // afterwards. The call also replaces all flags, which is why the stay-on-top hint is added
    // again each time.
    bool visible = isVisible();
    setWindowFlags(flags);
    setSizeGripEnabled(style == bsSizeable || style == bsSizeToolWin);
    if (visible)
        show();
}

void TForm::SetFormStyle(TFormStyle style) {
    formStyle_ = style;
    // The style takes effect by rebuilding the window flags.
    SetBorderStyle(borderStyle_);
}

intptr_t TForm::Handle() {
    return WindowHandle(this);
}

void TForm::SetBounds(int left, int top, int width, int height) {
    // In Qt the position includes the window frame while the size does not.
    move(left, top);
    resize(width, height);
}

void TForm::Place() {
    QRect area;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
        // On a 1920 by 1080 screen the centre is (959, 539), so a 400 by 300 form lands at (759,
        // 389). Without a screen the form stays where it is.
        if (area.isValid())
            move(area.center() - QPoint(width() / 2, height() / 2));
        break;
    case poOwnerFormCenter:
        if (owner_)
            move(owner_->geometry().center() - QPoint(width() / 2, height() / 2));
        else if (area.isValid())
            move(area.center() - QPoint(width() / 2, height() / 2));
        break;
    case poDesigned:
    case poDefault:
        break;
    }
}

void TForm::showEvent(QShowEvent *event) {
    // Placement happens on the first show only, so a position the user chose survives hiding and
    // showing again.
    if (!placed_) {
        placed_ = true;
        Place();
    }
    // Freezes the size the form has at this moment, so resizing has to be done before the show.
    if (borderStyle_ == bsDialog || borderStyle_ == bsSingle || borderStyle_ == bsToolWindow)
        setFixedSize(size());
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and do
    // not count as showing the form.
    if (!event->spontaneous())
        FormShow();
}

void TForm::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // Minimising also arrives as a hide; returning here keeps it from ending a modal loop.
    if (event->spontaneous())
        return;
    FormHide();
    // Hiding a modal form ends its modal loop.
    if (modal_) {
        // A modal form hidden without a decision counts as cancelled.
        if (modalResult_ == mrNone)
            modalResult_ = mrCancel;
        if (loop_)
            loop_->exit();
    }
}

void TForm::closeEvent(QCloseEvent *event) {
    // Ignoring the event stops Qt from hiding the window on its own; Close then decides.
    event->ignore();
    Close();
}

void TForm::done(int result) {
    // QDialog::done is not called, so its own hiding and result code stay out of play. Any result
    // but Accepted counts as cancel.
    if (modal_)
        SetModalResult(result == QDialog::Accepted ? mrOk : mrCancel);
    else
        Close();
}

TButton *TForm::CancelButton() const {
    for (TButton *button : findChildren<TButton *>()) {
        // isVisibleTo ignores whether the form itself is on screen, but a button on a hidden page
        // does not qualify.
        if (button->Cancel() && button->isVisibleTo(this) && button->isEnabled())
            return button;
    }
    return nullptr;
}

void TForm::reject() {
    // Escape presses the cancel button; without one it does nothing.
    if (TButton *cancel = CancelButton())
        cancel->Click();
}

void TForm::keyPressEvent(QKeyEvent *event) {
    QDialog::keyPressEvent(event);
}

void TForm::keyReleaseEvent(QKeyEvent *event) {
    QDialog::keyReleaseEvent(event);
}

void TForm::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TForm::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    // The event is sent on losing activation too; isActiveWindow leaves only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

// Returns true when the key must not travel on to the control.
bool TForm::PreviewKey(QKeyEvent *event, bool down) {
    uint16_t key = VirtualKeyFromQt(event->key());
    TShiftState shift = ShiftStateFromQt(event->modifiers());
    // Help on a bare F1 comes before the keyPreview_ test, so it works on forms that do not
    // preview keys.
    if (down && key == VK_F1 && helpContext_ != 0 && shift == 0) {
        ShowHelpTopic(helpContext_, this);
        return true;
    }
    if (!keyPreview_)
        return false;
    if (down) {
        FormKeyDown(key, shift);
        if (key == 0)
            return true;
        QString text = event->text();
        // Arrows, function keys and the like carry no text, so they get no FormKeyPress.
        if (text.isEmpty())
            return false;
        QChar ch = text.at(0);
        QChar original = ch;
        FormKeyPress(ch);
        // Clearing the character in FormKeyPress swallows the key.
        if (ch.isNull())
            return true;
        if (ch != original) {
            // The handler replaced the character: deliver the replacement instead.
            QKeyEvent replaced(QEvent::KeyPress, event->key(), event->modifiers(), QString(ch),
                               event->isAutoRepeat(), ushort(event->count()));
            QWidget *target = focusWidget() ? focusWidget() : this;
            // The replacement passes through the application filter again; the flag lets it
            // through there, otherwise it would be previewed a second time. If 'a' was turned into
            // 'A', the control sees a press with the text "A" and the original stops here.
            previewing_ = true;
            QCoreApplication::sendEvent(target, &replaced);
            previewing_ = false;
            return true;
        }
        return false;
    }
    FormKeyUp(key, shift);
    return key == 0;
}

// Each form installs this filter, so each sees the events of the whole application and has to pick
// out its own keys.
bool TForm::eventFilter(QObject *watched, QEvent *event) {
    if (previewing_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return QDialog::eventFilter(watched, event);
    // Only the first delivery, to the control that has the focus, is previewed; the
    // propagation of an ignored key to the parents is not.
    QWidget *target = focusWidget() ? focusWidget() : this;
    // The window() check keeps out a focus widget that sits in another top-level window.
    if (watched != target || !target->isVisible() || target->window() != this)
        return QDialog::eventFilter(watched, event);
    if (PreviewKey(static_cast<QKeyEvent *>(event), event->type() == QEvent::KeyPress))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace forms
