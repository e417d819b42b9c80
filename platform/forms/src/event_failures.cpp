// Failures thrown from event handlers: shown, never thrown on through the toolkit.
#include "ovforms/application.h"
#include "ovforms/modal_driver.h"
#include "ovforms/vcl.h"

#include "ovwin/message_box.h"

namespace forms {

namespace {

TExceptionHandler &Handler() {
    static TExceptionHandler handler;
    return handler;
}

} // namespace

namespace detail {

OVFORMS_API int &EventDepth() {
    static int depth = 0;
    return depth;
}

} // namespace detail

OVFORMS_API TExceptionHandler SetExceptionHandler(TExceptionHandler handler) {
    TExceptionHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

OVFORMS_API void HandleException(std::exception_ptr failure) noexcept {
    std::string reason = "unknown failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        reason = e.what();
    } catch (...) {
    }
    try {
        // A copy: the handler may set another while it runs.
        TExceptionHandler handler = Handler();
        if (handler)
            handler(reason);
        else
            ModalDriver::Instance().MessageBox(nullptr, QString::fromStdString(reason),
                                               ApplicationTitle(), win::MB_OK | win::MB_ICONERROR);
    } catch (...) {
        // Showing the failure failed too; the event loop still goes on.
    }
}

} // namespace forms
