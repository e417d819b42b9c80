// The vocabulary every form and component of the forms layer shares: modal results with
// the numbers the dialogs of the system compare against, notify events, colours kept as
// 0x00BBGGRR, key codes and shift states, and the two small interfaces through which the
// modal driver sets controls and the translation dictionary re-labels them.
#pragma once
#include <QColor>
#include <QObject>
#include <QString>

class QWidget;

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#define OVFORMS_API __attribute__((visibility("default")))

namespace forms {

using TObject = QObject;

// What becomes of a failure thrown from an event handler: as the platform's application
// object does, it is shown and the event loop goes on, so that nothing is thrown through the
// toolkit's own dispatch (which would leave a modal form modal with no loop to end it). The
// handler set here shows it; without one a message box does. SetExceptionHandler answers the
// handler it replaces.
using TExceptionHandler = std::function<void(const std::string &reason)>;
OVFORMS_API TExceptionHandler SetExceptionHandler(TExceptionHandler handler);
OVFORMS_API void HandleException(std::exception_ptr failure) noexcept;

namespace detail {
// Handlers called from handlers: only the outermost call, the one the toolkit made, catches,
// so a handler that calls another still sees its failure.
OVFORMS_API int &EventDepth();
} // namespace detail

// An event property of a form or control: set from any callable, tested for being set,
// called as a function. A failure that leaves the outermost call goes to HandleException.
template <class... Args> class TEvent {
public:
    TEvent() = default;
    TEvent(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TEvent> &&
                                                std::is_invocable_v<F &, Args...>>>
    TEvent(F f) : fn_(std::move(f)) {}

    explicit operator bool() const { return static_cast<bool>(fn_); }

    void operator()(Args... args) const {
        if (!fn_)
            return;
        int &depth = detail::EventDepth();
        if (depth > 0) {
            fn_(std::forward<Args>(args)...);
            return;
        }
        ++depth;
        try {
            fn_(std::forward<Args>(args)...);
        } catch (...) {
            --depth;
            HandleException(std::current_exception());
            return;
        }
        --depth;
    }

private:
    std::function<void(Args...)> fn_;
};

using TNotifyEvent = TEvent<TObject *>;

// Modal results. mrOk and mrCancel equal the dialog answers IDOK and IDCANCEL, so a
// property sheet's DoModal and a form's ShowModal compare alike.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// A colour as the stored files and the registry keep it: 0x00BBGGRR.
using TColor = uint32_t;
OVFORMS_API QColor ToQColor(TColor colour);
OVFORMS_API TColor FromQColor(const QColor &colour);
OVFORMS_API TColor RGBColor(int red, int green, int blue);

// Shift state of a key or mouse event.
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16 };
using TShiftState = unsigned;

// Virtual key numbers of the keys the forms react to.
enum : uint16_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_APPS = 0x5D, // the context-menu key
    VK_F1 = 0x70,
    VK_F10 = 0x79,
};
// The virtual key of a Qt key (letters and digits map to their upper-case character);
// 0 for keys without one.
OVFORMS_API uint16_t VirtualKeyFromQt(int qtKey);
OVFORMS_API TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers);

// Raised where the framework would raise an invalid-operation error, for example
// ShowModal on a form that is already visible.
class OVFORMS_API EInvalidOperation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Raised for an index a list rejects: "List index out of bounds (%d)".
class OVFORMS_API EListError : public std::out_of_range {
public:
    explicit EListError(int index);
};

// A control the modal driver can set from a text, the way a user would: a numeric edit
// takes the text typed and left, a list selects the item, a check box takes "1" or "0".
class OVFORMS_API Scriptable {
public:
    virtual ~Scriptable() = default;
    // false with *error set when the value does not fit the control.
    virtual bool ScriptSet(const QString &value, QString *error) = 0;
};

// A control whose items a script can drag onto another control's items (the modal driver's
// "drag" step).
class OVFORMS_API ScriptDragSource {
public:
    virtual ~ScriptDragSource() = default;
    // Drops item of this control on targetItem of target.
    virtual bool ScriptDrag(const QString &item, QWidget *target, const QString &targetItem,
                            QString *error) = 0;
};

// A control whose design-time texts are English and shown through the active dictionary.
class OVFORMS_API Translatable {
public:
    virtual ~Translatable() = default;
    virtual void Retranslate() = 0;
};

} // namespace forms
