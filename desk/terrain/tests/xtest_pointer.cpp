/*
 * Sends synthetic pointer and keyboard input to an X server, with the Display hidden behind a void
 * pointer. Xlib buffers requests, so each input function ends with XFlush; without it an event
 * could wait on the client side.
 */
#include "xtest_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xtest {

void *OpenDisplay() {
    return XOpenDisplay(nullptr);
}

void CloseDisplay(void *display) {
    if (display)
        XCloseDisplay(static_cast<Display *>(display));
}

void MovePointer(void *display, int x, int y) {
    // Screen -1 means the screen the pointer is already on.
    XTestFakeMotionEvent(static_cast<Display *>(display), -1, x, y, CurrentTime);
    XFlush(static_cast<Display *>(display));
}

void PressButton(void *display, bool down) {
    XTestFakeButtonEvent(static_cast<Display *>(display), 1, down ? True : False, CurrentTime);
    XFlush(static_cast<Display *>(display));
}

bool PressKey(void *display, const char *keysym, bool down) {
    auto *d = static_cast<Display *>(display);
    KeySym sym = XStringToKeysym(keysym);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XFlush(d);
    return true;
}

} // namespace xtest
